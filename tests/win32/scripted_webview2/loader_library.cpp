// A test-only WebView2Loader.dll: the scripted runtime behind the loader's two entry points, driven over a
// loopback TCP connection to the port in KELVO_SCRIPTED_WEBVIEW2_PORT. Each record the runtime makes goes
// out as a JSON line ({"kind": "call"|"unexpected"|"violation"|"problem", "method", "text", "frame", "view"}); each
// JSON line that comes in is a command ({"cmd": …}), run on the UI thread, and answered with
// {"kind": "done", "cmd": …, …what it decided}. A command with {view} (0, 1, … in creation order) addresses
// that web view from then on; until one does, commands address the web view made last. Commands:
//   complete_environment, complete_controller, complete_scripts
//   navigate {uri}  navigation_starting {uri, user_initiated}  content_loading  dom_content_loaded
//   navigation_completed {success}
//   response_received {uri, csp} (WebResourceResponseReceived; csp: a Content-Security-Policy value, if any)
//   web_message {source, text} (no text: a JSON message {json})
//   frame_created {name, parent} → {frame}   frame_navigation_starting {frame, uri} → {cancelled}
//   frame_content_loading {frame}   frame_destroyed {frame}
//   frame_web_message {frame, source, text}
//   process_failed {kind, reason, exit_code}   browser_process_exited {exit_code, environments_first}
//   fail_controller_once {status}   clearing_status {status} (what the next creations complete with)
//   new_window {uri, user_initiated} → {handled, new_window_set}
//   permission {uri, kind} → {state}
//   move_focus {reason} → {handled}
//   navigate_in_history {uri, kind} → {cancelled}   (kind: COREWEBVIEW2_NAVIGATION_KIND)
//   context_menu {place} → {shown, entries}   (place: scripted_webview2::MenuPlace's number)
//   dpi_changed {dpi, left, top, right, bottom} (WM_DPICHANGED sent to the web view's window, with that
//     suggested rectangle)
//   close (WM_CLOSE to the web view's window)
//   press_key {key, control, shift, alt} → {handled, browser_key_enabled} (a key pressed in the page, with
//     those modifiers held, reaches AcceleratorKeyPressed as the key down of the runtime's input)
//   report → {problems: […], outside_references: […]}
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <WebView2.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "held_keys.hpp"
#include "scripted_runtime.hpp"

namespace kelvo::scripted_webview2 {
namespace {

constexpr UINT command_message = WM_APP + 7;

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

class Driver {
 public:
  // Made on the first entry point call and kept for the process's life: the program may still hold
  // objects of the runtime while it exits.
  static Driver& get() {
    static Driver* driver = new Driver();
    return *driver;
  }

  ScriptedRuntime runtime;

  // On the UI thread, as the program creates its environment: the window commands are posted to, then
  // the connection.
  void attach_to_ui_thread() {
    if (window_ != nullptr) return;
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &Driver::window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"KelvoScriptedWebView2";
    RegisterClassExW(&window_class);
    window_ = CreateWindowExW(0, window_class.lpszClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              window_class.hInstance, nullptr);
    connect();
  }

 private:
  Driver() {
    runtime.set_observer([this](std::string_view kind, const Call& call) {
      send({{"kind", kind}, {"method", call.method}, {"text", call.text}, {"frame", call.frame}, {"view", call.view}});
    });
  }

  void connect() {
    const char* port = std::getenv("KELVO_SCRIPTED_WEBVIEW2_PORT");
    if (port == nullptr) return;  // nothing drives this run: the runtime only records
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(std::atoi(port)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      closesocket(socket_);
      socket_ = INVALID_SOCKET;
      return;
    }
    std::thread([this] { read_commands(); }).detach();
  }

  void send(const nlohmann::json& line) {
    std::lock_guard lock(mutex_);
    if (socket_ == INVALID_SOCKET) return;
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    ::send(socket_, text.data(), static_cast<int>(text.size()), 0);
  }

  // The connection's own thread: each line goes to the UI thread, where the runtime's objects live.
  void read_commands() {
    std::string pending;
    char buffer[4096];
    for (;;) {
      const int count = recv(socket_, buffer, sizeof buffer, 0);
      if (count <= 0) return;
      pending.append(buffer, static_cast<std::size_t>(count));
      for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        PostMessageW(window_, command_message, 0, reinterpret_cast<LPARAM>(new std::string(pending.substr(0, end))));
        pending.erase(0, end + 1);
      }
    }
  }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != command_message) return DefWindowProcW(window, message, wparam, lparam);
    std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(lparam));
    Driver& driver = get();
    nlohmann::json answer{{"kind", "done"}};
    try {
      const auto command = nlohmann::json::parse(*line);
      answer["cmd"] = command.at("cmd");
      driver.run(command, answer);
    } catch (const std::exception& failure) {
      answer["error"] = failure.what();
    }
    driver.send(answer);
    return 0;
  }

  void run(const nlohmann::json& command, nlohmann::json& answer) {
    const std::string name = command.at("cmd");
    // A command naming a web view addresses it from then on; the one made last otherwise.
    if (command.contains("view")) {
      const int view = command.at("view").get<int>();
      if (view < 0 || view >= runtime.view_count()) throw std::out_of_range("no web view " + std::to_string(view));
      runtime.address_view(view);
    }
    auto text_of = [&](const char* key) { return widen(command.value(key, std::string())); };
    auto message_text = [&]() -> std::optional<std::wstring> {
      if (!command.contains("text")) return std::nullopt;
      return widen(command.at("text").get<std::string>());
    };
    if (name == "complete_environment") {
      answer["ran"] = runtime.complete_environment();
    } else if (name == "complete_controller") {
      answer["ran"] = runtime.complete_controller();
    } else if (name == "complete_scripts") {
      answer["ran"] = runtime.complete_scripts();
    } else if (name == "navigate") {
      answer["cancelled"] = runtime.navigate(text_of("uri"));
    } else if (name == "navigation_starting") {
      answer["cancelled"] = runtime.navigation_starting(text_of("uri"), command.value("user_initiated", false)).cancelled;
    } else if (name == "content_loading") {
      runtime.content_loading();
    } else if (name == "dom_content_loaded") {
      runtime.dom_content_loaded();
    } else if (name == "navigation_completed") {
      runtime.navigation_completed(command.value("success", true));
    } else if (name == "response_received") {
      std::vector<std::pair<std::wstring, std::wstring>> headers{{L"Content-Type", L"text/html"}};
      if (command.contains("csp")) headers.emplace_back(L"Content-Security-Policy", text_of("csp"));
      runtime.web_resource_response_received(text_of("uri"), std::move(headers));
    } else if (name == "web_message") {
      runtime.web_message(text_of("source"), message_text(), widen(command.value("json", std::string("{}"))));
      // Within the same turn of the UI thread: the page moves on before the shell has run the call.
      if (command.contains("then_navigate")) runtime.navigate(widen(command.at("then_navigate").get<std::string>()));
    } else if (name == "frame_created") {
      answer["frame"] = runtime.frame_created(text_of("name"), command.value("parent", 0));
    } else if (name == "frame_navigation_starting") {
      answer["cancelled"] = runtime.frame_navigation_starting(command.at("frame"), text_of("uri")).cancelled;
    } else if (name == "frame_content_loading") {
      runtime.frame_content_loading(command.at("frame"));
    } else if (name == "frame_destroyed") {
      runtime.frame_destroyed(command.at("frame"));
    } else if (name == "frame_web_message") {
      runtime.frame_web_message(command.at("frame"), text_of("source"), message_text(),
                                widen(command.value("json", std::string("{}"))));
    } else if (name == "process_failed") {
      runtime.process_failed(command.at("kind"), command.value("reason", 0), command.value("exit_code", 0));
    } else if (name == "browser_process_exited") {
      runtime.browser_process_exited(command.value("exit_code", 0), command.value("environments_first", false));
    } else if (name == "fail_controller_once") {
      runtime.script().controller_fails_once = command.at("status").get<long>();
    } else if (name == "clearing_status") {
      runtime.script().clearing_status = command.at("status").get<long>();
    } else if (name == "new_window") {
      const auto outcome = runtime.new_window_requested(text_of("uri"), command.value("user_initiated", true));
      answer["handled"] = outcome.handled;
      answer["new_window_set"] = outcome.new_window_set;
    } else if (name == "permission") {
      answer["state"] = runtime.permission_requested(text_of("uri"), command.at("kind")).state;
    } else if (name == "move_focus") {
      answer["handled"] = runtime.move_focus_requested(command.at("reason"));
    } else if (name == "navigate_in_history") {
      answer["cancelled"] = runtime.navigate_in_history(text_of("uri"), command.at("kind"));
    } else if (name == "context_menu") {
      const auto menu = runtime.context_menu_requested(static_cast<MenuPlace>(command.at("place").get<int>()));
      answer["shown"] = menu.shown;
      answer["entries"] = menu.entries;
    } else if (name == "dpi_changed") {
      const auto dpi = command.at("dpi").get<WORD>();
      RECT suggested{command.at("left").get<LONG>(), command.at("top").get<LONG>(),
                     command.at("right").get<LONG>(), command.at("bottom").get<LONG>()};
      SendMessageW(static_cast<HWND>(runtime.parent_window()), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                   reinterpret_cast<LPARAM>(&suggested));
    } else if (name == "close") {
      answer["posted"] = PostMessageW(static_cast<HWND>(runtime.parent_window()), WM_CLOSE, 0, 0) != FALSE;
    } else if (name == "press_key") {
      const bool alt = command.value("alt", false);
      std::vector<BYTE> modifiers;
      if (command.value("control", false)) modifiers.push_back(VK_CONTROL);
      if (command.value("shift", false)) modifiers.push_back(VK_SHIFT);
      if (alt) modifiers.push_back(VK_MENU);
      const HeldKeys held(modifiers);
      // A key with Alt held comes as a system key, its context bit set.
      const auto outcome = runtime.accelerator_key_pressed(alt ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN
                                                               : COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN,
                                                           command.at("key").get<unsigned>(), alt ? 1 << 29 : 1);
      answer["handled"] = outcome.handled;
      answer["browser_key_enabled"] = outcome.browser_accelerator_key_enabled;
    } else if (name == "report") {
      answer["problems"] = runtime.problems();
      answer["outside_references"] = runtime.outside_references();
    } else {
      answer["error"] = "unknown command " + name;
    }
  }

  HWND window_ = nullptr;
  std::mutex mutex_;
  SOCKET socket_ = INVALID_SOCKET;
};

using CreateEnvironment = decltype(&CreateCoreWebView2EnvironmentWithOptions);
using BrowserVersion = decltype(&GetAvailableCoreWebView2BrowserVersionString);

}  // namespace
}  // namespace kelvo::scripted_webview2

using kelvo::scripted_webview2::Driver;
using kelvo::scripted_webview2::ScriptedRuntime;

STDAPI CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                ICoreWebView2EnvironmentOptions* options,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  Driver& driver = Driver::get();
  driver.attach_to_ui_thread();
  auto create = reinterpret_cast<kelvo::scripted_webview2::CreateEnvironment>(ScriptedRuntime::create_environment_entry());
  return create(browser_folder, user_data_folder, options, handler);
}

STDAPI GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder, LPWSTR* version) {
  Driver::get();  // the runtime the answer comes from
  auto available = reinterpret_cast<kelvo::scripted_webview2::BrowserVersion>(ScriptedRuntime::browser_version_entry());
  return available(browser_folder, version);
}

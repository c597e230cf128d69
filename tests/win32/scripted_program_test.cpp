// The unchanged program against the scripted runtime's loader library beside it: a page session as a page
// would hold it, driven over loopback. The library reports what the program does as JSON lines and runs
// the commands it is sent on the program's UI thread.
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "started_program.hpp"

namespace {

using nlohmann::json;

// The SDK's numbers, as the library reports and takes them.
constexpr int move_focus_programmatic = 0;  // COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC
constexpr int render_process_exited = 1;    // COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED
constexpr long failed = static_cast<long>(0x80004005);  // E_FAIL
constexpr long aborted = static_cast<long>(0x80004004);  // E_ABORT

// Only a bound on a wait, so that a program that stopped talking fails the test rather than hanging it.
constexpr auto patience = std::chrono::seconds(60);

// The test's end of the connection: the library connects to it once the program creates its environment.
class Loopback {
 public:
  Loopback() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    int length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Loopback() {
    if (connection_ != INVALID_SOCKET) closesocket(connection_);
    closesocket(listener_);
  }

  [[nodiscard]] int port() const { return port_; }

  bool accept_connection() {
    if (!readable(listener_)) return false;
    connection_ = accept(listener_, nullptr, nullptr);
    return connection_ != INVALID_SOCKET;
  }

  void send_command(const json& command) {
    const std::string line = command.dump() + "\n";
    send(connection_, line.data(), static_cast<int>(line.size()), 0);
  }

  // Reads records until one satisfies `wanted`; every record read is kept. None when the connection ends.
  std::optional<json> wait_for(const std::function<bool(const json&)>& wanted) {
    for (;;) {
      auto end = pending_.find('\n');
      while (end == std::string::npos) {
        char buffer[4096];
        if (!readable(connection_)) return std::nullopt;
        const int count = recv(connection_, buffer, sizeof buffer, 0);
        if (count <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(count));
        end = pending_.find('\n');
      }
      json record = json::parse(pending_.substr(0, end));
      pending_.erase(0, end + 1);
      records_.push_back(record);
      if (wanted(record)) return record;
    }
  }

  std::optional<json> wait_for_call(const std::string& method) {
    return wait_for([&](const json& r) { return r["kind"] == "call" && r["method"] == method; });
  }

  // Sends a command and waits for the library to say it ran it.
  std::optional<json> run(json command) {
    const std::string name = command["cmd"];
    send_command(command);
    return wait_for([&](const json& r) { return r["kind"] == "done" && r["cmd"] == name; });
  }

  // Reads to the end of the connection, which the program's exit closes.
  void drain() {
    wait_for([](const json&) { return false; });
  }

  [[nodiscard]] const std::vector<json>& records() const { return records_; }

  [[nodiscard]] std::vector<std::string> texts_of(const std::string& method) const {
    std::vector<std::string> texts;
    for (const auto& r : records_) {
      if (r["kind"] == "call" && r["method"] == method) texts.push_back(r["text"]);
    }
    return texts;
  }

  // The last records, for a failure's message.
  [[nodiscard]] std::string tail(std::size_t count = 12) const {
    std::string text;
    for (std::size_t i = records_.size() > count ? records_.size() - count : 0; i < records_.size(); ++i) {
      text += records_[i].dump().substr(0, 300) + "\n";
    }
    return text;
  }

  // Unexpected calls, calls on the wrong thread and reference slips the library reported.
  [[nodiscard]] std::vector<std::string> problems() const {
    std::vector<std::string> found;
    for (const auto& r : records_) {
      if (r["kind"] != "call" && r["kind"] != "done") found.push_back(r.dump());
    }
    return found;
  }

 private:
  static bool readable(SOCKET socket) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval limit{static_cast<long>(patience.count()), 0};
    return select(0, &set, nullptr, nullptr, &limit) == 1;
  }

  SOCKET listener_ = INVALID_SOCKET;
  SOCKET connection_ = INVALID_SOCKET;
  int port_ = 0;
  std::string pending_;
  std::vector<json> records_;
};

// A started program whose web view the test has created and navigated to the page it asked for.
struct Session {
  Session() : program((set_port(loopback.port()), KELVO_SCRIPTED_PROGRAM)) {}

  static int set_port(int port) {
    SetEnvironmentVariableW(L"KELVO_SCRIPTED_WEBVIEW2_PORT", std::to_wstring(port).c_str());
    return port;
  }

  // Creation as the runtime completes it, then the first page; answers the invoke key the page was given.
  std::string open_page() {
    if (!loopback.accept_connection()) return {};
    if (!loopback.wait_for_call("CreateCoreWebView2EnvironmentWithOptions")) return {};
    if (!loopback.run({{"cmd", "complete_environment"}})) return {};
    if (!loopback.run({{"cmd", "complete_controller"}})) return {};
    if (!loopback.run({{"cmd", "complete_scripts"}})) return {};
    const auto navigations = loopback.texts_of("ICoreWebView2.Navigate");
    if (navigations.empty()) return {};
    page = navigations.front();
    if (!loopback.run({{"cmd", "navigate"}, {"uri", page}})) return {};
    // The key is in the page world's script, as the page's own bridge reads it.
    static const std::regex key_line(R"re(const invokeKey = "([^"]+)";)re");
    for (const auto& script : loopback.texts_of("ICoreWebView2.AddScriptToExecuteOnDocumentCreated")) {
      std::smatch match;
      if (std::regex_search(script, match, key_line)) return match[1];
    }
    return {};
  }

  static std::string message(const std::string& key, const std::string& command, const json& payload, int callback,
                             int error) {
    return json{{"cmd", command}, {"callback", callback}, {"error", error},
                {"payload", payload}, {"options", json::object()}, {"key", key}}
        .dump();
  }

  // A call as the page's bridge posts it; answers the text the shell posted back to the page.
  std::optional<json> call(const std::string& source, const std::string& key, const std::string& command,
                           const json& payload, int callback, int error) {
    // The answer may come while the message is handled or later, from the UI thread's queue.
    loopback.send_command(
        {{"cmd", "web_message"}, {"source", source}, {"text", message(key, command, payload, callback, error)}});
    return next_post("ICoreWebView2.PostWebMessageAsString");
  }

  // The next text the shell posts through `method`, read as JSON.
  std::optional<json> next_post(const std::string& method) {
    auto posted = loopback.wait_for_call(method);
    if (!posted) return std::nullopt;
    return json::parse((*posted)["text"].get<std::string>());
  }

  // Waits for the program to end with `code`; the runtime must have seen nothing amiss meanwhile.
  void expect_end(DWORD code) {
    const auto ended = program.wait_for_exit(patience);
    ASSERT_TRUE(ended) << "still running";
    EXPECT_EQ(*ended, code) << program.standard_error();
    loopback.drain();
    for (const auto& problem : loopback.problems()) ADD_FAILURE() << problem;
  }

  Loopback loopback;
  StartedProgram program;
  std::string page;
};

TEST(ScriptedProgram, APageCallIsAnsweredItsForeignTwinRefusedAndProcessExitEndsTheProgramWithItsCode) {
  Session session;
  const std::string key = session.open_page();
  ASSERT_FALSE(key.empty()) << "no invoke key in the page scripts";

  const auto version = session.call(session.page, key, "plugin:app|version", json::object(), 11, 12);
  ASSERT_TRUE(version) << session.loopback.tail();
  EXPECT_EQ((*version)["id"], 11);
  EXPECT_EQ((*version)["value"], "0.1.0");

  // A message from another site than the document shown is no call of this document's: nothing answers it,
  // and the next call's answer is the next one posted.
  session.loopback.send_command(
      {{"cmd", "web_message"},
       {"source", "https://elsewhere.example/"},
       {"text", Session::message(key, "plugin:app|version", json::object(), 21, 22)}});
  const auto after = session.call(session.page, key, "plugin:app|version", json::object(), 23, 24);
  ASSERT_TRUE(after) << session.loopback.tail();
  EXPECT_EQ((*after)["id"], 23) << "the foreign message was answered";

  session.loopback.send_command({{"cmd", "web_message"},
                                 {"source", session.page},
                                 {"text", json{{"cmd", "plugin:process|exit"},
                                               {"callback", 31},
                                               {"error", 32},
                                               {"payload", {{"code", 7}}},
                                               {"options", json::object()},
                                               {"key", key}}
                                              .dump()}});
  session.expect_end(7);
}

TEST(ScriptedProgram, ClosingTheWindowClosesTheWebViewAndEndsTheProgramWithZero) {
  Session session;
  ASSERT_FALSE(session.open_page().empty());
  const auto window = session.program.wait_for_window(L"Kelvo", patience);
  ASSERT_TRUE(window) << "no window titled Kelvo";
  PostMessageW(*window, WM_CLOSE, 0, 0);
  session.expect_end(0);
  EXPECT_EQ(session.loopback.texts_of("ICoreWebView2Controller.Close").size(), 1u);
}

// Log-off or shutdown: the session's end is agreed to, then goes through the loop as a close does.
TEST(ScriptedProgram, TheSessionsEndRunsThePagesExitListenerClosesTheWebViewAndEndsWithZero) {
  Session session;
  const std::string key = session.open_page();
  ASSERT_FALSE(key.empty()) << "no invoke key in the page scripts";
  const auto listening = session.call(session.page, key, "plugin:app|register_listener",
                                      {{"event", "exitRequested"}, {"handler", "__CHANNEL__:4"}}, 11, 12);
  ASSERT_TRUE(listening) << session.loopback.tail();
  EXPECT_EQ((*listening)["id"], 11);
  const auto window = session.program.wait_for_window(L"Kelvo", patience);
  ASSERT_TRUE(window) << "no window titled Kelvo";

  DWORD_PTR agreed = FALSE;
  ASSERT_TRUE(SendMessageTimeoutW(*window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 30000, &agreed));
  EXPECT_EQ(agreed, static_cast<DWORD_PTR>(TRUE));
  PostMessageW(*window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  const auto heard = session.next_post("ICoreWebView2.PostWebMessageAsString");
  ASSERT_TRUE(heard) << session.loopback.tail();
  EXPECT_EQ((*heard)["channel"], 4);
  EXPECT_EQ((*heard)["message"]["event"], "exitRequested");
  EXPECT_EQ((*heard)["message"]["payload"]["code"], 0);
  session.expect_end(0);
  EXPECT_EQ(session.loopback.texts_of("ICoreWebView2Controller.Close").size(), 1u);
  EXPECT_NE(session.program.standard_error().find("INFO kelvo::process: ending on session end"), std::string::npos)
      << session.program.standard_error();
}

// The session's end reaches a window of the loop's own, never shown, that is there with or without the
// shell's windows: it ends the program as a close does.
TEST(ScriptedProgram, TheSessionsEndHeardByTheLoopsOwnWindowEndsTheProgramCleanly) {
  Session session;
  const std::string key = session.open_page();
  ASSERT_FALSE(key.empty()) << "no invoke key in the page scripts";
  const auto listening = session.call(session.page, key, "plugin:app|register_listener",
                                      {{"event", "exitRequested"}, {"handler", "__CHANNEL__:4"}}, 11, 12);
  ASSERT_TRUE(listening) << session.loopback.tail();
  const HWND loop_window = FindWindowW(L"KelvoMessageWindow", nullptr);
  ASSERT_NE(loop_window, nullptr) << "the loop has no top-level window to hear the session's end";
  EXPECT_FALSE(IsWindowVisible(loop_window));

  DWORD_PTR agreed = FALSE;
  ASSERT_TRUE(SendMessageTimeoutW(loop_window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_ABORTIFHUNG, 30000,
                                  &agreed));
  EXPECT_EQ(agreed, static_cast<DWORD_PTR>(TRUE));
  PostMessageW(loop_window, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
  const auto heard = session.next_post("ICoreWebView2.PostWebMessageAsString");
  ASSERT_TRUE(heard) << session.loopback.tail();
  EXPECT_EQ((*heard)["message"]["event"], "exitRequested");
  session.expect_end(0);
  EXPECT_EQ(session.loopback.texts_of("ICoreWebView2Controller.Close").size(), 1u);
}

// The page source answers a document with a CSP sandbox: on its own address, the document is another site's,
// whether its calls come before the runtime reports the response or after.
TEST(ScriptedProgram, ADocumentTheServerSandboxesIsRefusedWhatThePageMayDo) {
  Session session;
  const std::string key = session.open_page();
  ASSERT_FALSE(key.empty()) << "no invoke key in the page scripts";
  const auto before = session.call(session.page, key, "plugin:app|version", json::object(), 11, 12);
  ASSERT_TRUE(before) << session.loopback.tail();
  EXPECT_EQ((*before)["id"], 11);

  ASSERT_TRUE(session.loopback.run({{"cmd", "navigation_starting"}, {"uri", session.page}}));
  ASSERT_TRUE(session.loopback.run({{"cmd", "content_loading"}}));
  session.loopback.send_command(
      {{"cmd", "web_message"},
       {"source", session.page},
       {"text", Session::message(key, "plugin:app|version", json::object(), 21, 22)}});
  ASSERT_TRUE(session.loopback.run(
      {{"cmd", "response_received"}, {"uri", session.page}, {"csp", "sandbox allow-scripts"}}));
  const auto refused = session.next_post("ICoreWebView2.PostWebMessageAsString");
  ASSERT_TRUE(refused) << session.loopback.tail();
  EXPECT_EQ((*refused)["id"], 22);
  EXPECT_EQ((*refused)["value"], "Command plugin:app|version not allowed by ACL");
  ASSERT_TRUE(session.loopback.run({{"cmd", "navigation_completed"}}));
  ASSERT_TRUE(session.loopback.run({{"cmd", "close"}}));
  session.expect_end(0);
}

// The program's end closes the web view while its window is there, and only then destroys the window: the
// runtime closes a web view whose window went by itself (the program's Close after that fails), and
// completes a creation still under way with E_ABORT inside DestroyWindow, which must not turn into a failure.
TEST(ScriptedProgram, TheEndClosesTheWebViewBeforeItsWindowGoes) {
  Session session;
  const std::string key = session.open_page();
  ASSERT_FALSE(key.empty()) << "no invoke key in the page scripts";
  session.loopback.send_command(
      {{"cmd", "web_message"},
       {"source", session.page},
       {"text", Session::message(key, "plugin:process|exit", {{"code", 3}}, 11, 12)}});
  session.expect_end(3);
  EXPECT_EQ(session.loopback.texts_of("ICoreWebView2Controller.Close").size(), 1u);
}

TEST(ScriptedProgram, ASessionEndWhileTheWebViewIsBeingCreatedEndsWithZero) {
  Session session;
  ASSERT_TRUE(session.loopback.accept_connection());
  ASSERT_TRUE(session.loopback.wait_for_call("CreateCoreWebView2EnvironmentWithOptions"));
  ASSERT_TRUE(session.loopback.run({{"cmd", "complete_environment"}}));
  ASSERT_EQ(session.loopback.texts_of("ICoreWebView2Environment.CreateCoreWebView2Controller").size(), 1u);
  const auto window = session.program.wait_for_window(L"Kelvo", patience);
  ASSERT_TRUE(window) << "no window titled Kelvo";
  DWORD_PTR agreed = FALSE;
  ASSERT_TRUE(SendMessageTimeoutW(*window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 30000,
                                  &agreed));
  PostMessageW(*window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  session.expect_end(0);
  EXPECT_EQ(session.loopback.texts_of("CreateCoreWebView2Controller completed inside DestroyWindow").size(),
            1u)
      << session.loopback.tail();
  EXPECT_TRUE(session.loopback.texts_of("ICoreWebView2Controller.Close").empty());
}

// The window moved to a monitor of another scale: it takes the rectangle the system suggests, and the web
// view the window's new client area.
TEST(ScriptedProgram, AChangeOfScaleTakesTheSuggestedRectangleAndTheWebViewFollows) {
  Session session;
  ASSERT_FALSE(session.open_page().empty());
  const auto window = session.program.wait_for_window(L"Kelvo", patience);
  ASSERT_TRUE(window) << "no window titled Kelvo";
  RECT before{};
  ASSERT_TRUE(GetWindowRect(*window, &before));
  // From a monitor at 100 % to one at 75 %, within the screen Xvfb has.
  const RECT suggested{before.left + 16, before.top + 8,
                       before.left + 16 + (before.right - before.left) * 3 / 4,
                       before.top + 8 + (before.bottom - before.top) * 3 / 4};
  ASSERT_TRUE(session.loopback.run({{"cmd", "dpi_changed"},
                                    {"dpi", 72},
                                    {"left", suggested.left},
                                    {"top", suggested.top},
                                    {"right", suggested.right},
                                    {"bottom", suggested.bottom}}));
  RECT now{};
  ASSERT_TRUE(GetWindowRect(*window, &now));
  EXPECT_EQ((std::vector<LONG>{now.left, now.top, now.right, now.bottom}),
            (std::vector<LONG>{suggested.left, suggested.top, suggested.right, suggested.bottom}));
  RECT client{};
  ASSERT_TRUE(GetClientRect(*window, &client));
  const auto bounds = session.loopback.texts_of("ICoreWebView2Controller.put_Bounds");
  ASSERT_FALSE(bounds.empty());
  EXPECT_EQ(bounds.back(), "0,0," + std::to_string(client.right) + "," + std::to_string(client.bottom));
  session.loopback.run({{"cmd", "close"}});
  session.expect_end(0);
}

// Events and channel messages come back the way answers do; a frame is refused; an answer for a document the
// page has left is dropped.
TEST(ScriptedProgram, EventsReachTheirListenerFramesAreRefusedAndLateAnswersAreDropped) {
  Session session;
  const std::string key = session.open_page();
  ASSERT_FALSE(key.empty()) << "no invoke key in the page scripts";

  const auto listening = session.call(session.page, key, "plugin:event|listen",
                                      {{"event", "ping"}, {"handler", "__CHANNEL__:50"}}, 41, 42);
  ASSERT_TRUE(listening) << session.loopback.tail();
  EXPECT_EQ((*listening)["id"], 41);
  // The listener's message and the emit's answer, in either order.
  const auto first =
      session.call(session.page, key, "plugin:event|emit", {{"event", "ping"}, {"payload", {{"n", 1}}}}, 43, 44);
  const auto second = session.next_post("ICoreWebView2.PostWebMessageAsString");
  ASSERT_TRUE(first && second) << session.loopback.tail();
  const json& heard = first->contains("channel") ? *first : *second;
  const json& answered = first->contains("channel") ? *second : *first;
  EXPECT_EQ(answered["id"], 43);
  EXPECT_EQ(heard["channel"], 50);
  EXPECT_EQ(heard["index"], 0);
  EXPECT_EQ(heard["message"]["event"], "ping");
  EXPECT_EQ(heard["message"]["payload"]["n"], 1);

  // A frame on the page's own address: the runtime names no origin for it, so the shell refuses it.
  const auto frame = session.loopback.run({{"cmd", "frame_created"}, {"name", "inner"}});
  ASSERT_TRUE(frame) << session.loopback.tail();
  session.loopback.run({{"cmd", "frame_navigation_starting"},
                        {"frame", (*frame)["frame"]},
                        {"uri", session.page + "inner.html"}});
  session.loopback.run({{"cmd", "frame_content_loading"}, {"frame", (*frame)["frame"]}});
  session.loopback.send_command({{"cmd", "frame_web_message"},
                                 {"frame", (*frame)["frame"]},
                                 {"source", session.page + "inner.html"},
                                 {"text", Session::message(key, "plugin:app|version", json::object(), 51, 52)}});
  const auto refused = session.next_post("ICoreWebView2Frame2.PostWebMessageAsString");
  ASSERT_TRUE(refused) << session.loopback.tail();
  EXPECT_EQ((*refused)["id"], 52);
  EXPECT_EQ((*refused)["value"], "Command plugin:app|version not allowed by ACL");

  // The page moves on before the shell runs its call: the answer is for nobody.
  session.loopback.send_command({{"cmd", "web_message"},
                                 {"source", session.page},
                                 {"text", Session::message(key, "plugin:app|version", json::object(), 61, 62)},
                                 {"then_navigate", session.page}});
  const auto next = session.call(session.page, key, "plugin:app|name", json::object(), 71, 72);
  ASSERT_TRUE(next) << session.loopback.tail();
  EXPECT_EQ((*next)["id"], 71) << "the late answer reached the new document";
  EXPECT_EQ((*next)["value"], "Kelvo");

  session.loopback.run({{"cmd", "close"}});
  session.expect_end(0);
}

// Calls as large as a page can make them reach the shell's reader through the runtime's message path: the
// key and the gate are read before the arguments, so a call without the key or with a refused command is
// dropped or refused on its head, and arguments nested past the bound are refused without being walked.
TEST(ScriptedProgram, DeepAndMillionMemberCallsAreRefusedOrAnsweredOnTheirHead) {
  Session session;
  const std::string key = session.open_page();
  ASSERT_FALSE(key.empty()) << "no invoke key in the page scripts";
  std::string million = "[";
  for (int member = 0; member < 1'000'000; ++member) million += member == 0 ? "{}" : ",{}";
  million += "]";
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  const auto text = [](const std::string& command, int callback, const std::string& call_key,
                       const std::string& payload) {
    return R"({"cmd":")" + command + R"(","callback":)" + std::to_string(callback) + R"(,"error":)" +
           std::to_string(callback + 1) + R"(,"options":{},"key":")" + call_key + R"(","payload":)" + payload + "}";
  };
  struct Case {
    const char* what;
    std::string command;
    std::string payload;
    json answer;  // id and value
  };
  const Case cases[] = {
      {"nested 100,000 deep", "plugin:app|version", R"({"a":)" + deep + "}",
       {{"id", 102}, {"value", "invalid args: nested deeper than 128 levels"}}},
      {"1,000,000 members, refused", "plugin:window|set_title", million,
       {{"id", 112}, {"value", "Command plugin:window|set_title not allowed by ACL"}}},
      {"1,000,000 members, allowed", "plugin:app|version", R"({"a":)" + million + "}",
       {{"id", 121}, {"value", "0.1.0"}}},
      // Read whole first, this call would be dropped as malformed rather than refused.
      {"1,000,000 members never closed, refused", "plugin:window|set_title", million.substr(0, million.size() - 1),
       {{"id", 132}, {"value", "Command plugin:window|set_title not allowed by ACL"}}},
  };
  int callback = 101;
  for (const Case& sent : cases) {
    session.loopback.send_command(
        {{"cmd", "web_message"}, {"source", session.page}, {"text", text(sent.command, callback, key, sent.payload)}});
    const auto answered = session.next_post("ICoreWebView2.PostWebMessageAsString");
    ASSERT_TRUE(answered) << sent.what << session.loopback.tail();
    EXPECT_EQ(*answered, sent.answer) << sent.what;
    callback += 10;
  }
  // Without the run's key the call is dropped: the next call's answer is the next one posted.
  session.loopback.send_command(
      {{"cmd", "web_message"}, {"source", session.page}, {"text", text("plugin:app|version", 141, "stale", million)}});
  const auto after = session.call(session.page, key, "plugin:app|name", json::object(), 151, 152);
  ASSERT_TRUE(after) << session.loopback.tail();
  EXPECT_EQ((*after)["id"], 151) << "the call without the key was answered";
  session.loopback.run({{"cmd", "close"}});
  session.expect_end(0);
}

// A page process that ends is reloaded, three times a minute at most, then the shell's own page says so; a
// minimised window hides the page and the restored one shows it; the page has the keyboard from the start.
TEST(ScriptedProgram, AnEndedPageIsReloadedBoundedAndTheWindowHidesThePageWhileMinimised) {
  Session session;
  ASSERT_FALSE(session.open_page().empty());
  const auto focus_moves = session.loopback.texts_of("ICoreWebView2Controller.MoveFocus");
  ASSERT_FALSE(focus_moves.empty()) << "the page never got the keyboard";
  EXPECT_EQ(focus_moves[0], std::to_string(move_focus_programmatic));

  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(session.loopback.run({{"cmd", "process_failed"}, {"kind", render_process_exited}}));
  }
  EXPECT_EQ(session.loopback.texts_of("ICoreWebView2.Navigate").size(), 4u) << "the first page and three reloads";
  EXPECT_EQ(session.loopback.texts_of("ICoreWebView2.NavigateToString").size(), 1u);

  const auto window = session.program.wait_for_window(L"Kelvo", patience);
  ASSERT_TRUE(window);
  ShowWindowAsync(*window, SW_MINIMIZE);
  ASSERT_TRUE(session.loopback.wait_for([](const json& r) {
    return r["method"] == "ICoreWebView2Controller.put_IsVisible" && r["text"] == "0";
  })) << session.loopback.tail();
  ShowWindowAsync(*window, SW_RESTORE);
  ASSERT_TRUE(session.loopback.wait_for([](const json& r) {
    return r["method"] == "ICoreWebView2Controller.put_IsVisible" && r["text"] == "1";
  })) << session.loopback.tail();

  // The window gets the focus back (as on activation): so does the page. The window moves: the runtime hears.
  PostMessageW(*window, WM_SETFOCUS, 0, 0);
  ASSERT_TRUE(session.loopback.wait_for([&](const json& r) {
    return r["method"] == "ICoreWebView2Controller.MoveFocus" &&
           session.loopback.texts_of("ICoreWebView2Controller.MoveFocus").size() > focus_moves.size();
  })) << session.loopback.tail();
  SetWindowPos(*window, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_ASYNCWINDOWPOS);
  ASSERT_TRUE(session.loopback.wait_for_call("ICoreWebView2Controller.NotifyParentWindowPositionChanged"))
      << session.loopback.tail();

  PostMessageW(*window, WM_CLOSE, 0, 0);
  session.expect_end(0);
}

// The runtime completes the creation the program asked for last: environment, controller, page scripts.
bool complete_creation(Loopback& loopback) {
  return loopback.run({{"cmd", "complete_environment"}}) && loopback.run({{"cmd", "complete_controller"}}) &&
         loopback.run({{"cmd", "complete_scripts"}});
}

// Each time the browser process ends, the program makes a new web view, set up as the first and on the page
// source, and goes on; the fourth time within minutes it ends with the reason, once in its log.
TEST(ScriptedProgram, ABrowserProcessThatEndsGetsANewWebViewOnThePageSourceThreeTimesThenTheProgramEnds) {
  Session session;
  const std::string key = session.open_page();
  ASSERT_FALSE(key.empty()) << "no invoke key in the page scripts";
  for (int time = 1; time <= 3; ++time) {
    SCOPED_TRACE(time);
    ASSERT_TRUE(session.loopback.run({{"cmd", "browser_process_exited"}}));
    ASSERT_TRUE(session.loopback.wait_for_call("CreateCoreWebView2EnvironmentWithOptions")) << session.loopback.tail();
    ASSERT_TRUE(complete_creation(session.loopback)) << session.loopback.tail();
    const auto navigations = session.loopback.texts_of("ICoreWebView2.Navigate");
    ASSERT_EQ(navigations.size(), static_cast<std::size_t>(time + 1)) << session.loopback.tail();
    EXPECT_EQ(navigations.back(), session.page);
    EXPECT_EQ(session.loopback.texts_of("ICoreWebView2.AddScriptToExecuteOnDocumentCreated").size(),
              static_cast<std::size_t>(2 * (time + 1)));
    // The new web view's page is the app's: its call is answered.
    ASSERT_TRUE(session.loopback.run({{"cmd", "navigate"}, {"uri", session.page}}));
    const auto version = session.call(session.page, key, "plugin:app|version", json::object(), 10 + time, 20 + time);
    ASSERT_TRUE(version) << session.loopback.tail();
    EXPECT_EQ((*version)["id"], 10 + time);
  }
  ASSERT_TRUE(session.loopback.run({{"cmd", "browser_process_exited"}}));
  session.expect_end(101);
  const std::string& log = session.program.standard_error();
  std::size_t making_again = 0;
  for (auto at = log.find("making the web view again"); at != std::string::npos;
       at = log.find("making the web view again", at + 1)) {
    ++making_again;
  }
  EXPECT_EQ(making_again, 3u) << log;
  EXPECT_NE(log.find("giving up"), std::string::npos) << log;
  EXPECT_EQ(session.loopback.texts_of("CreateCoreWebView2EnvironmentWithOptions").size(), 4u);
}

// A controller creation that fails once is asked for again from a new environment, and the program runs; a
// clearing of the profile that the runtime interrupts counts as done.
TEST(ScriptedProgram, AControllerThatFailsOnceAndAnInterruptedClearingLeaveStartUpGoingOn) {
  Session session;
  ASSERT_TRUE(session.loopback.accept_connection());
  ASSERT_TRUE(session.loopback.wait_for_call("CreateCoreWebView2EnvironmentWithOptions"));
  ASSERT_TRUE(session.loopback.run({{"cmd", "fail_controller_once"}, {"status", failed}}));
  ASSERT_TRUE(session.loopback.run({{"cmd", "clearing_status"}, {"status", aborted}}));
  ASSERT_TRUE(complete_creation(session.loopback));
  // Asked for inside the failed controller's completion.
  ASSERT_EQ(session.loopback.texts_of("CreateCoreWebView2EnvironmentWithOptions").size(), 2u) << session.loopback.tail();
  ASSERT_TRUE(complete_creation(session.loopback)) << session.loopback.tail();
  EXPECT_EQ(session.loopback.texts_of("ICoreWebView2Profile2.ClearBrowsingData").size(), 1u);
  const auto navigations = session.loopback.texts_of("ICoreWebView2.Navigate");
  ASSERT_EQ(navigations.size(), 1u) << session.loopback.tail();
  const auto window = session.program.wait_for_window(L"Kelvo", patience);
  ASSERT_TRUE(window) << "no window titled Kelvo";
  PostMessageW(*window, WM_CLOSE, 0, 0);
  session.expect_end(0);
  const std::string& log = session.program.standard_error();
  EXPECT_NE(log.find("trying once more"), std::string::npos) << log;
  EXPECT_NE(log.find("was interrupted"), std::string::npos) << log;
}

// The program as shipped (no developer tools): the runtime's back and forward leave the page where it is,
// a reload stays, and the default menu offers only what edits text.
TEST(ScriptedProgram, TheShippedProgramKeepsItsPageThroughHistoryAndItsMenuToEditing) {
  constexpr int back_or_forward = 1;  // COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD
  constexpr int reload = 0;           // COREWEBVIEW2_NAVIGATION_KIND_RELOAD
  constexpr int page_place = 0, text_field_place = 2;  // scripted_webview2::MenuPlace
  Session session;
  ASSERT_FALSE(session.open_page().empty());
  const std::string other = session.page + "devices";
  ASSERT_TRUE(session.loopback.run({{"cmd", "navigate"}, {"uri", other}}));
  const auto back = session.loopback.run({{"cmd", "navigate_in_history"}, {"uri", session.page}, {"kind", back_or_forward}});
  ASSERT_TRUE(back) << session.loopback.tail();
  EXPECT_EQ((*back)["cancelled"], true);
  const auto reloaded = session.loopback.run({{"cmd", "navigate_in_history"}, {"uri", other}, {"kind", reload}});
  ASSERT_TRUE(reloaded) << session.loopback.tail();
  EXPECT_EQ((*reloaded)["cancelled"], false);

  const auto page_menu = session.loopback.run({{"cmd", "context_menu"}, {"place", page_place}});
  ASSERT_TRUE(page_menu) << session.loopback.tail();
  EXPECT_EQ((*page_menu)["shown"], false) << *page_menu;
  const auto field_menu = session.loopback.run({{"cmd", "context_menu"}, {"place", text_field_place}});
  ASSERT_TRUE(field_menu) << session.loopback.tail();
  EXPECT_EQ((*field_menu)["shown"], true);
  EXPECT_EQ((*field_menu)["entries"], json::parse(R"(["cut", "copy", "paste", "pasteAndMatchStyle", "selectAll"])"));

  ASSERT_TRUE(session.loopback.run({{"cmd", "close"}}));
  session.expect_end(0);
}

// The window's menu bar as a page makes it: File with one item, its shortcut Ctrl+K; its choices go to
// channel 7. Answers the menu's resource id.
std::optional<json> make_menu_bar(Session& session, const std::string& key) {
  const json open{{"id", "open"}, {"text", "Open"}, {"accelerator", "CmdOrCtrl+K"}};
  const json file{{"text", "File"}, {"items", json::array({open})}};
  const auto made = session.call(session.page, key, "plugin:menu|new",
                                 {{"kind", "Menu"}, {"handler", "__CHANNEL__:7"}, {"options", {{"items", json::array({file})}}}},
                                 11, 12);
  if (!made || !(*made)["value"].is_array()) return std::nullopt;
  const json rid = (*made)["value"][0];
  const auto shown = session.call(session.page, key, "plugin:menu|set_as_window_menu", {{"rid", rid}}, 13, 14);
  if (!shown || (*shown)["id"] != 13) return std::nullopt;
  return rid;
}

// A shortcut of the window's menu pressed in the page (the runtime's event comes while the loop runs) chooses
// its item as a click would; the same key without Ctrl is the page's.
TEST(ScriptedProgram, AMenuShortcutPressedInThePageReachesItsItemsHandler) {
  Session session;
  const std::string key = session.open_page();
  ASSERT_FALSE(key.empty()) << "no invoke key in the page scripts";
  ASSERT_TRUE(make_menu_bar(session, key)) << session.loopback.tail();

  const auto pressed = session.loopback.run({{"cmd", "press_key"}, {"key", 'K'}, {"control", true}});
  ASSERT_TRUE(pressed) << session.loopback.tail();
  EXPECT_EQ((*pressed)["handled"], true) << "the page got the menu's shortcut";
  const auto heard = session.next_post("ICoreWebView2.PostWebMessageAsString");
  ASSERT_TRUE(heard) << session.loopback.tail();
  EXPECT_EQ((*heard)["channel"], 7);
  EXPECT_EQ((*heard)["message"]["id"], "open");

  const auto plain = session.loopback.run({{"cmd", "press_key"}, {"key", 'K'}});
  ASSERT_TRUE(plain) << session.loopback.tail();
  EXPECT_EQ((*plain)["handled"], false);
  const auto next = session.call(session.page, key, "plugin:app|name", json::object(), 21, 22);
  ASSERT_TRUE(next) << session.loopback.tail();
  EXPECT_EQ((*next)["id"], 21) << "a plain key chose the item";

  session.loopback.run({{"cmd", "close"}});
  session.expect_end(0);
}

// The web view shows the window's theme's background from before the first navigation, and follows the
// window's theme when the page sets one.
TEST(ScriptedProgram, TheWebViewsBackgroundIsTheThemesFromBeforeTheFirstNavigation) {
  Session session;
  const std::string key = session.open_page();
  ASSERT_FALSE(key.empty()) << "no invoke key in the page scripts";
  const std::string dark = "255,22,25,30";
  const std::string light = "255,244,245,247";
  const auto colours = session.loopback.texts_of("ICoreWebView2Controller2.put_DefaultBackgroundColor");
  ASSERT_FALSE(colours.empty()) << session.loopback.tail();
  // The system's setting, which tests of other programs in the same Wine prefix may change meanwhile.
  EXPECT_TRUE(colours.front() == dark || colours.front() == light) << colours.front();
  const auto& records = session.loopback.records();
  const auto first = [&](const std::string& method) {
    return std::find_if(records.begin(), records.end(), [&](const json& r) { return r["method"] == method; });
  };
  EXPECT_LT(first("ICoreWebView2Controller2.put_DefaultBackgroundColor"), first("ICoreWebView2.Navigate"));

  const auto set = session.call(session.page, key, "plugin:window|set_theme", {{"theme", "dark"}}, 31, 32);
  ASSERT_TRUE(set) << session.loopback.tail();
  EXPECT_EQ((*set)["id"], 31) << set->dump();
  EXPECT_EQ(session.loopback.texts_of("ICoreWebView2Controller2.put_DefaultBackgroundColor").back(), dark);
  const auto other = session.call(session.page, key, "plugin:window|set_theme", {{"theme", "light"}}, 33, 34);
  ASSERT_TRUE(other) << session.loopback.tail();
  EXPECT_EQ(session.loopback.texts_of("ICoreWebView2Controller2.put_DefaultBackgroundColor").back(), light);

  session.loopback.run({{"cmd", "close"}});
  session.expect_end(0);
}

// The page reloads while one of its menus is open (the runtime's navigation comes inside the menu's own loop):
// the tray icon's, or a popup the page opened. The new document sees nothing of the old one's, and the
// user's Quit in the menu still ends the program.
TEST(ScriptedProgram, ANavigationInsideAMenusLoopLeavesTheUsersChoiceStanding) {
  for (const bool tray_menu : {true, false}) {
    SCOPED_TRACE(tray_menu ? "tray menu" : "popup menu");
    Session session;
    const std::string key = session.open_page();
    ASSERT_FALSE(key.empty()) << "no invoke key in the page scripts";
    const auto menu = session.call(session.page, key, "plugin:menu|new",
                                   {{"kind", "Menu"}, {"options", {{"items", json::array({{{"item", "Quit"}}})}}}}, 41, 42);
    ASSERT_TRUE(menu && (*menu)["value"].is_array()) << session.loopback.tail();
    const json menu_rid = (*menu)["value"][0];
    // Where the menu's keys go: the window it is shown for.
    std::optional<HWND> owner;
    if (tray_menu) {
      const auto tray = session.call(session.page, key, "plugin:tray|new",
                                     {{"handler", "__CHANNEL__:5"}, {"menu", menu_rid}}, 43, 44);
      ASSERT_TRUE(tray && (*tray)["id"] == 43) << (tray ? tray->dump() : session.loopback.tail());
      owner = session.program.message_window(L"KelvoMessageWindow");
      ASSERT_TRUE(owner) << "no message window";
      // The right button let go over the icon (the program's first, 1) opens its menu.
      PostMessageW(*owner, WM_APP + 3, 1, WM_RBUTTONUP);
    } else {
      owner = session.program.wait_for_window(L"Kelvo", patience);
      ASSERT_TRUE(owner) << "no window titled Kelvo";
      // Answered once the menu has closed: by then its document is gone, and so is the answer.
      session.loopback.send_command(
          {{"cmd", "web_message"},
           {"source", session.page},
           {"text", Session::message(key, "plugin:menu|popup", {{"rid", menu_rid}, {"at", {{"x", 20}, {"y", 20}}}}, 43,
                                     44)}});
    }
    ASSERT_TRUE(session.program.wait_for_window(nullptr, patience, L"#32768")) << "no menu opened";
    ASSERT_TRUE(session.loopback.run({{"cmd", "navigate"}, {"uri", session.page}}));
    const auto old_menu = session.call(session.page, key, "plugin:menu|items", {{"rid", menu_rid}}, 45, 46);
    ASSERT_TRUE(old_menu) << session.loopback.tail();
    EXPECT_EQ((*old_menu)["id"], 46) << "the new document reached the old one's menu: " << old_menu->dump();
    // The user picks Quit.
    PostMessageW(*owner, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(*owner, WM_KEYDOWN, VK_RETURN, 0);
    session.expect_end(0);
  }
}

}  // namespace

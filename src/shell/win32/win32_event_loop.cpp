#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string_view>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/wide_text.hpp"
#include "shell/native_event_loop.hpp"
#include "shell/theme_background.hpp"
#include "shell/win32/webview_engine.hpp"
#include "shell/win32/win32_icon.hpp"
#include "shell/win32/win32_native_ui.hpp"
#include "shell/win32/win32_native_windows.hpp"
#include "shell/win32/win32_system_theme.hpp"
#include "shell/win32/win32_window.hpp"

namespace kelvo::shell {
namespace {

constexpr UINT run_task_message = WM_APP + 1;
constexpr UINT wake_message = WM_APP + 2;
constexpr wchar_t window_class_name[] = L"KelvoWindow";
constexpr wchar_t message_window_class_name[] = L"KelvoMessageWindow";

class Win32EventLoop final : public EventLoop {
 public:
  static Result<std::unique_ptr<EventLoop>> create() {
    // The web view's objects live in a single-threaded apartment on this thread for the program's life
    // (WebView2.idl, CreateCoreWebView2EnvironmentWithOptions); so do the shell's dialogs and drops.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(com)) return fail("cannot initialise COM on the UI thread: " + platform::hresult_text(com));
    ComApartment apartment;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // No class brush: each window erases in its own theme's background (WM_ERASEBKGND).
    window_class.hbrBackground = nullptr;
    window_class.lpszClassName = window_class_name;
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      return fail("cannot register the window class: " + platform::system_error_text(GetLastError()));
    }
    WNDCLASSEXW message_class{};
    message_class.cbSize = sizeof message_class;
    message_class.lpfnWndProc = window_procedure;
    message_class.hInstance = instance;
    message_class.lpszClassName = message_window_class_name;
    if (RegisterClassExW(&message_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      return fail("cannot register the window class: " + platform::system_error_text(GetLastError()));
    }
    std::unique_ptr<Win32EventLoop> loop(new Win32EventLoop(std::move(apartment)));
    // Tasks go to a window of the loop's own rather than the thread queue, so modal loops (dialogs, window
    // dragging) do not drop them. It is a top-level window, never shown, rather than a message-only one:
    // only top-level windows hear that the session ends, and this one is there before, between and after
    // the shell's windows.
    loop->message_window_ = CreateWindowExW(WS_EX_TOOLWINDOW, message_window_class_name, L"", WS_POPUP, 0, 0, 0, 0,
                                            nullptr, nullptr, instance, loop.get());
    if (loop->message_window_ == nullptr) {
      return fail("cannot create the message window: " + platform::system_error_text(GetLastError()));
    }
    loop->ui_ = make_win32_native_ui(*loop, loop->message_window_);
    loop->native_windows_ = make_win32_native_windows(*loop);
    return std::unique_ptr<EventLoop>(std::move(loop));
  }

  ~Win32EventLoop() override {
    ui_.reset();  // its tray icons leave the notification area while the message window still exists
    if (message_window_ != nullptr) DestroyWindow(message_window_);
  }  // the apartment goes last

  void post(std::function<void()> task) override {
    auto* posted = new std::function<void()>(std::move(task));
    if (!PostMessageW(message_window_, run_task_message, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
  }

  // A timer of the message window per task: its WM_TIMER comes through modal loops as the posted tasks do.
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    const UINT_PTR id = ++last_timer_;
    const auto wait = static_cast<UINT>(std::clamp<std::chrono::milliseconds::rep>(delay.count(), USER_TIMER_MINIMUM,
                                                                                   USER_TIMER_MAXIMUM));
    if (SetTimer(message_window_, id, wait, nullptr) == 0) return;
    timers_.emplace(id, std::move(task));
  }

  Result<std::unique_ptr<NativeWindow>> create_native_window(const config::WindowConfig& entry,
                                                             WebviewSetup setup) override {
    if (auto runtime = ensure_webview_runtime(); !runtime) return error_of(runtime);
    DWORD style = WS_OVERLAPPEDWINDOW;
    // A window that may not be resized may not be maximised either, as on GTK.
    if (!entry.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
    if (!entry.maximizable) style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
    if (!entry.minimizable) style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
    if (!entry.decorations) style = WS_POPUP | WS_CLIPCHILDREN;
    DWORD extended_style = 0;
    if (entry.always_on_top) extended_style |= WS_EX_TOPMOST;
    if (entry.skip_taskbar) extended_style |= WS_EX_TOOLWINDOW;

    // The configured size is the client area's, in logical pixels.
    const double scale = static_cast<double>(GetDpiForSystem()) / USER_DEFAULT_SCREEN_DPI;
    RECT frame{0, 0, static_cast<LONG>(entry.width * scale), static_cast<LONG>(entry.height * scale)};
    AdjustWindowRectEx(&frame, style, FALSE, extended_style);
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    if (entry.x && entry.y) {
      x = static_cast<int>(*entry.x * scale);
      y = static_cast<int>(*entry.y * scale);
    }
    HWND window = CreateWindowExW(extended_style, window_class_name, platform::widen(entry.title).c_str(), style, x,
                                  y, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), this);
    if (window == nullptr) return fail("cannot create the window: " + platform::system_error_text(GetLastError()));
    if (!entry.closable) EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    size_for_its_monitor(window, entry, style, extended_style);

    // The window has no icon of its own: it shows the program's default icon.
    if (!icon_) icon_ = icon_from_rgba(setup.icon);
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.get()));
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.get()));

    if (entry.center) center(window);
    // The frame follows the system's light or dark setting from the start, unless a theme is chosen.
    std::optional<Theme> chosen;
    if (entry.theme) chosen = *entry.theme == config::Theme::Dark ? Theme::Dark : Theme::Light;
    apply_title_bar_theme(window, chosen.value_or(win32_system_theme()));
    auto engine = create_webview_engine(
        window, entry, std::make_shared<const WebviewSetup>(std::move(setup)),
        {.guard = [this](const std::function<void()>& handler) { guarded(handler); },
         .documents_replaced = [this, label = entry.label] { notify_documents_replaced(label); },
         .post = [this](std::function<void()> task) { post(std::move(task)); },
         .post_after = [this](std::chrono::milliseconds delay,
                              std::function<void()> task) { post_after(delay, std::move(task)); },
         .key_pressed = [this, label = entry.label](const PressedKey& key) {
           return ui_ && ui_->key_pressed(label, key);
         }});
    if (!engine) {
      DestroyWindow(window);
      return error_of(engine);
    }
    // Before the controller completes, so before the first navigation (builds without one make none).
    if (*engine) (*engine)->set_background(chosen.value_or(win32_system_theme()));
    auto native = std::make_unique<Win32WindowRecord>();
    native->window = window;
    native->engine = std::move(*engine);
    native->chosen_theme = chosen;
    return std::unique_ptr<NativeWindow>(std::move(native));
  }

  void show_native_window(NativeWindow& native, const config::WindowConfig& entry) override {
    const HWND window = static_cast<Win32WindowRecord&>(native).window;
    if (entry.visible) {
      ShowWindow(window, entry.maximized ? SW_SHOWMAXIMIZED : (entry.focus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE));
      UpdateWindow(window);
    }
  }

 protected:
  void run_impl(std::function<void()> on_ready) override {
    post(std::move(on_ready));
    MSG message;
    while (!quit_) {
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got <= 0) break;  // the queue is quitting: the loop ends with 0
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    for (auto& [label, record] : take_windows_for_teardown())
      close_and_destroy(static_cast<Win32WindowRecord&>(*record));
  }

  void post_to_document(std::string_view webview_label, const std::string& document_id,
                        const std::string& message) override {
    const auto* native = windows().find<Win32WindowRecord>(webview_label);
    if (native != nullptr && native->engine) native->engine->post_to_document(document_id, message);
  }

  NativeUi* native_ui() override { return ui_.get(); }
  NativeWindows* native_windows() override { return native_windows_.get(); }

  void pump_until_exit(std::chrono::milliseconds limit) override {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    MSG message;
    while (!quit_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      while (!quit_ && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
          quit_ = true;
          break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    for (auto& [label, record] : take_windows_for_teardown())
      close_and_destroy(static_cast<Win32WindowRecord&>(*record));
  }

  void quit_impl() override {
    quit_ = true;
    PostMessageW(message_window_, wake_message, 0, 0);
  }

 private:
  // The UI thread's membership of its apartment, left when the loop goes.
  struct ComApartment {
    bool joined = true;
    ComApartment() = default;
    ComApartment(ComApartment&& other) noexcept : joined(std::exchange(other.joined, false)) {}
    ComApartment& operator=(ComApartment&&) = delete;
    ~ComApartment() {
      if (joined) CoUninitialize();
    }
  };

  explicit Win32EventLoop(ComApartment apartment) : apartment_(std::move(apartment)) {}

  void theme_setting_changed() {
    const Theme theme = win32_system_theme();
    if (theme == theme_) return;
    theme_ = theme;
    // Frames without a theme of their own follow the system.
    for (const auto& [label, record] : windows().records()) {
      const auto& native = static_cast<const Win32WindowRecord&>(*record);
      if (native.chosen_theme) continue;
      apply_title_bar_theme(native.window, theme);
      if (native.engine) native.engine->set_background(theme);
      InvalidateRect(native.window, nullptr, TRUE);
    }
    notify_theme_changed(theme);
  }

  static void center(HWND window) {
    RECT bounds;
    GetWindowRect(window, &bounds);
    MONITORINFO monitor{sizeof(MONITORINFO), {}, {}, 0};
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* loop = reinterpret_cast<Win32EventLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (loop == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    // Menu commands and tray icon callbacks belong to the menus and tray icons.
    if (LRESULT handled = 0; loop->ui_ && loop->ui_->handle_message(window, message, wparam, lparam, handled)) {
      return handled;
    }
    switch (message) {
      case run_task_message: {
        std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
        loop->guarded(*task);
        return 0;
      }
      case WM_TIMER:
        if (window == loop->message_window_) {
          loop->timer_fired(static_cast<UINT_PTR>(wparam));
          return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
      case WM_SIZE:
        loop->resize_webview(window, wparam);
        return 0;
      // The window went to a monitor of another scale (or the scale changed): the system suggests the
      // rectangle that keeps its logical size there; the web view follows.
      case WM_DPICHANGED: {
        if (window == loop->message_window_) return 0;
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        if (!IsIconic(window)) loop->place_webview(window);
        return 0;
      }
      // Before the page's first paint and where the window grows faster than the page redraws.
      case WM_ERASEBKGND:
        if (window == loop->message_window_) return DefWindowProcW(window, message, wparam, lparam);
        loop->erase_background(window, reinterpret_cast<HDC>(wparam));
        return 1;
      case WM_MOVE:
        if (auto* engine = loop->engine_of(window)) engine->parent_moved();
        return 0;
      case WM_SETFOCUS:
        // Activating the window (a click on its frame, Alt+Tab) gives the keyboard back to the page.
        if (auto* engine = loop->engine_of(window)) engine->focus();
        return 0;
      case WM_SETTINGCHANGE:
        // Windows announces a change of the light or dark app setting under this name.
        if (lparam != 0 && std::wstring_view(reinterpret_cast<const wchar_t*>(lparam)) == L"ImmersiveColorSet") {
          loop->guarded([loop] { loop->theme_setting_changed(); });
        }
        return DefWindowProcW(window, message, wparam, lparam);
      // Log-off, shutdown, the Restart Manager: the session may end, then ends; Windows may end the process
      // as soon as WM_ENDSESSION returns, so the end is finished before. Each top-level window of ours hears
      // it; the first one ends the program.
      case WM_QUERYENDSESSION:
        return TRUE;
      case WM_ENDSESSION:
        if (wparam != FALSE && !std::exchange(loop->session_ending_, true)) {
          loop->guarded([loop] { loop->session_ends(); });
        }
        return 0;
      case WM_DESTROY:
        if (window != loop->message_window_) loop->guarded([&] { loop->native_window_destroyed(window); });
        return 0;
      default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
  }

  // The label and record of a window of ours; null when it is not (yet) in the registry.
  std::pair<std::string, Win32WindowRecord*> record_of(HWND window) const {
    for (const auto& [label, record] : windows().records()) {
      auto& native = static_cast<Win32WindowRecord&>(*record);
      if (native.window == window) return {label, &native};
    }
    return {{}, nullptr};
  }

  void erase_background(HWND window, HDC context) {
    const auto [label, native] = record_of(window);
    const Theme theme = native != nullptr && native->chosen_theme ? *native->chosen_theme : theme_;
    const Rgb colour = theme_background(theme);
    RECT client;
    GetClientRect(window, &client);
    HBRUSH brush = CreateSolidBrush(RGB(colour.red, colour.green, colour.blue));
    FillRect(context, &client, brush);
    DeleteObject(brush);
  }

  WebviewEngine* engine_of(HWND window) const {
    const auto [label, native] = record_of(window);
    return native != nullptr ? native->engine.get() : nullptr;
  }

  // A minimised window's page is hidden, so the runtime stops drawing it; restoring shows it again.
  void resize_webview(HWND window, WPARAM kind) {
    WebviewEngine* engine = engine_of(window);
    if (engine == nullptr) return;
    engine->set_visible(kind != SIZE_MINIMIZED);
    if (kind == SIZE_MINIMIZED) return;
    place_webview(window);
  }

  void place_webview(HWND window) {
    WebviewEngine* engine = engine_of(window);
    if (engine == nullptr) return;
    RECT client;
    GetClientRect(window, &client);
    engine->resize(client);
  }

  // The configured size is the client area's in logical pixels, at the DPI of the monitor the window is
  // on: its first size went by the system's DPI, which another monitor may not have.
  static void size_for_its_monitor(HWND window, const config::WindowConfig& entry, DWORD style,
                                   DWORD extended_style) {
    const UINT dpi = GetDpiForWindow(window);
    if (dpi == 0) return;
    const double scale = static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI;
    RECT frame{0, 0, static_cast<LONG>(entry.width * scale), static_cast<LONG>(entry.height * scale)};
    if (!AdjustWindowRectExForDpi(&frame, style, FALSE, extended_style, dpi)) return;
    RECT now{};
    GetWindowRect(window, &now);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    if (width == now.right - now.left && height == now.bottom - now.top) return;
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // The web view closes while its window is still there, and before it: DestroyWindow makes the runtime
  // close a web view itself and answer a creation under way with E_ABORT inside the call, which then must
  // find the engine gone.
  static void close_and_destroy(Win32WindowRecord& native) {
    native.engine.reset();
    DestroyWindow(native.window);
  }

  // Each timer runs its task once.
  void timer_fired(UINT_PTR id) {
    KillTimer(message_window_, id);
    const auto found = timers_.find(id);
    if (found == timers_.end()) return;
    auto task = std::move(found->second);
    timers_.erase(found);
    guarded(task);
  }

  void native_window_destroyed(HWND window) {
    const auto [label, native] = record_of(window);
    if (native != nullptr) window_destroyed(label);
  }

  ComApartment apartment_;  // first member: left after everything else is gone
  HWND message_window_ = nullptr;
  std::unique_ptr<Win32NativeUi> ui_;
  std::unique_ptr<NativeWindows> native_windows_;
  IconHandle icon_;
  bool quit_ = false;
  bool session_ending_ = false;
  std::map<UINT_PTR, std::function<void()>> timers_;
  UINT_PTR last_timer_ = 0;
  Theme theme_ = win32_system_theme();
};

}  // namespace

Result<std::unique_ptr<EventLoop>> make_native_event_loop() { return Win32EventLoop::create(); }

}  // namespace kelvo::shell

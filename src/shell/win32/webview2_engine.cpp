// The WebView2 web view: built when the Windows build has the WebView2 SDK. Every call follows the
// contract in the SDK's WebView2.idl: all objects on the UI thread, in its single-threaded apartment;
// events and completions arrive there, later, through the thread's message loop.
#include <windows.h>
#include <shlwapi.h>

#include <WebView2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "net/url.hpp"
#include "platform/default_browser.hpp"
#include "platform/wide_text.hpp"
#include "shell/browser_hand_off.hpp"
#include "shell/bridge/page_scripts.hpp"
#include "shell/foreign_origins.hpp"
#include "shell/internal_origin_request.hpp"
#include "shell/main_window.hpp"
#include "shell/menu/virtual_key.hpp"
#include "shell/message_source.hpp"
#include "shell/page_policy.hpp"
#include "shell/page_source_recovery.hpp"
#include "shell/random_id.hpp"
#include "shell/runtime_recovery.hpp"
#include "shell/setup_failure.hpp"
#include "shell/top_document_origin.hpp"
#include "shell/theme_background.hpp"
#include "shell/win32/com_object.hpp"
#include "shell/win32/com_ptr.hpp"
#include "shell/win32/webview2_browser_controls.hpp"
#include "shell/win32/webview2_engine.hpp"
#include "shell/win32/webview2_message.hpp"
#include "shell/win32/webview2_options.hpp"
#include "shell/win32/webview2_runtime.hpp"
#include "shell/zoom_keys.hpp"
#include "util/lifetime.hpp"
#include "util/log.hpp"

namespace kelvo::generated {
extern const std::string_view webview2_relay_js;
}  // namespace kelvo::generated

namespace kelvo::shell {
namespace {

// A new reference to `object` as `Wanted`, or none when it does not implement it (an older runtime).
template <class Wanted, class Object>
ComPtr<Wanted> query(Object* object, REFIID iid) {
  void* found = nullptr;
  if (object == nullptr || FAILED(object->QueryInterface(iid, &found))) return nullptr;
  return ComPtr<Wanted>(static_cast<Wanted*>(found));
}

// A completion or event handler of the SDK backed by a callable.
template <class Interface, class... Arguments>
class Handler final : public ComObject<Interface> {
 public:
  using Function = std::function<HRESULT(Arguments...)>;
  Handler(REFIID iid, Function function) : ComObject<Interface>(iid), function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override { return function_(arguments...); }

 private:
  Function function_;
};

// The handler, owned by the returned pointer: the runtime takes references of its own.
template <class Interface, class... Arguments, class Function>
ComPtr<Interface> make_handler(REFIID iid, Function function) {
  return ComPtr<Interface>(new Handler<Interface, Arguments...>(iid, std::move(function)));
}

std::wstring take_co_string(LPWSTR text) {
  std::wstring value = text ? text : L"";
  CoTaskMemFree(text);
  return value;
}

// A step of making the web view that the runtime refused; setup_step decides what it costs.
struct StepFailure : std::runtime_error {
  StepFailure(const std::string& why, HRESULT result_) : std::runtime_error(why), result(result_) {}
  HRESULT result;
};

void check(HRESULT result, const char* what) {
  if (FAILED(result)) {
    throw StepFailure(std::string(what) + ": " + platform::hresult_text(result), result);
  }
}

RuntimeRecovery::CreationFailure creation_failure(HRESULT result) {
  if (result == HRESULT_FROM_WIN32(ERROR_INVALID_STATE)) return RuntimeRecovery::CreationFailure::refused;
  if (result == E_ABORT) return RuntimeRecovery::CreationFailure::aborted;
  return RuntimeRecovery::CreationFailure::other;
}

PagePermission page_permission(COREWEBVIEW2_PERMISSION_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA: return PagePermission::camera;
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE: return PagePermission::microphone;
    case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION: return PagePermission::geolocation;
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS: return PagePermission::notifications;
    case COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ: return PagePermission::clipboard;
    default: return PagePermission::other;
  }
}

// A frame's security origin is not reported with its messages, so a sandboxed frame on the page's own
// address could not be told from the page: every frame counts as opaque, which the gate never admits
// as local.
constexpr std::string_view frame_origin = "null";

// How long the exit waits for other sites' data to be cleared, handling the loop's messages meanwhile.
constexpr ULONGLONG foreign_clearing_wait_ms = 1000;

class WebView2Engine final : public WebviewEngine {
 public:
  WebView2Engine(HWND parent, const config::WindowConfig& window, std::shared_ptr<const WebviewSetup> setup,
                 WebviewHooks hooks)
      : parent_(parent),
        window_(window),
        setup_(std::move(setup)),
        hooks_(std::move(hooks)),
        recovery_(setup_->url,
                  {.load = [this](const std::string& address) {
                     if (webview_) webview_->Navigate(platform::widen(address).c_str());
                   },
                   .show = [this](const std::string& page) {
                     if (webview_) webview_->NavigateToString(platform::widen(page).c_str());
                   },
                   .after = [this](std::chrono::milliseconds delay, std::function<void()> task) {
                     hooks_.post_after(delay, [alive = alive_.watch(), task = std::move(task)] {
                       if (alive) task();
                     });
                   }}) {}

  Result<void> start(const WebView2Loader& loader) {
    loader_ = loader;
    if (setup_->data_folder && setup_->keeps_site_data) {
      // What the app's page source is may have changed since: its site is never cleared.
      const ForeignOrigins listed = read_foreign_origins(*setup_->data_folder);
      for (const auto& origin : listed.origins()) {
        foreign_origins_.note(origin, setup_->keeps_site_data);
      }
    }
    const HRESULT result = create_environment();
    if (FAILED(result)) return fail("cannot start the WebView2 environment: " + platform::hresult_text(result));
    return {};
  }

  ~WebView2Engine() override {
    alive_.end();  // completions and posted calls still in flight find the engine gone
    clear_foreign_origins_at_exit();
    if (controller_) controller_->Close();
  }

  void resize(const RECT& client) override {
    if (controller_) controller_->put_Bounds(client);
  }

  // Every resize reports a size kind; only a change of it reaches the runtime (a web view made later is
  // told in attach()).
  void set_visible(bool visible) override {
    if (visible == visible_) return;
    visible_ = visible;
    if (controller_) controller_->put_IsVisible(visible ? TRUE : FALSE);
  }

  void parent_moved() override {
    if (controller_) controller_->NotifyParentWindowPositionChanged();
  }

  void focus() override {
    if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }

  void post_to_document(const std::string& document_id, const std::string& message) override {
    // A message posted to a document that is being replaced is discarded by the runtime, so the one
    // check needed here is that the document is still the one the message was meant for.
    if (webview_ && !document_id.empty() && document_id == document_id_) {
      webview_->PostWebMessageAsString(platform::widen(message).c_str());
    }
  }

  [[nodiscard]] RECT bounds() const override {
    RECT bounds{};
    if (controller_) {
      controller_->get_Bounds(&bounds);
    } else {
      GetClientRect(parent_, &bounds);  // where attach() puts it
    }
    return bounds;
  }

  // The tools open on request without turning on F12 and the context menu's entry for the rest of the run.
  Result<void> open_devtools() override {
    if (!webview_) return fail("the web view is not ready yet");
    const HRESULT result = webview_->OpenDevToolsWindow();
    if (FAILED(result)) return fail("cannot open the developer tools: " + platform::hresult_text(result));
    return {};
  }

  void set_color_scheme(std::optional<Theme> theme) override {
    color_scheme_ = theme;
    color_scheme_set_ = true;
    apply_color_scheme();
  }

  void set_background(Theme theme) override {
    background_ = theme;
    apply_background();
  }

 private:
  // A step of creation. At start-up what it throws ends start-up with its text, once, and the steps after it
  // never run; once the web view had to be made again, a refused step loses that web view instead.
  void setup_step(const std::function<void()>& step) {
    if (setup_failed_) return;
    hooks_.guard([&] {
      try {
        step();
      } catch (const StepFailure& failure) {
        if (!recreating_) {
          setup_failed_ = true;
          throw SetupFailure(failure.what());
        }
        drop_web_view(true);
        // A creation aborted as its window went: the program is ending, and there is nothing to show.
        if (failure.result != E_ABORT) web_view_lost(failure.what());
      } catch (...) {
        setup_failed_ = true;
        throw;
      }
    });
  }

  // Every creation starts from a new environment (after a runtime update the old one's version may be gone).
  // Completions of an attempt given up find a later one under way and do nothing.
  HRESULT create_environment() {
    const std::wstring data_folder = setup_->data_folder ? setup_->data_folder->wstring() : std::wstring();
    ComPtr<ICoreWebView2EnvironmentOptions> options(make_webview2_options(platform::widen(setup_->browser_arguments)));
    auto on_environment =
        make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [this, alive = alive_.watch(), attempt = attempt_](HRESULT status,
                                                               ICoreWebView2Environment* environment) -> HRESULT {
              if (!alive || attempt != attempt_) return S_OK;
              setup_step([&] {
                check(environment == nullptr && SUCCEEDED(status) ? E_POINTER : status,
                      "cannot start the WebView2 environment");
                environment->AddRef();
                environment_.reset(environment);
                create_controller();
              });
              return S_OK;
            });
    return loader_.create_environment(nullptr, data_folder.empty() ? nullptr : data_folder.c_str(), options.get(),
                                      on_environment.get());
  }

  void create_controller() {
    auto on_controller =
        make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
            [this, alive = alive_.watch(), attempt = attempt_](HRESULT status,
                                                               ICoreWebView2Controller* controller) -> HRESULT {
              if (!alive || attempt != attempt_) return S_OK;
              setup_step([&] {
                if (FAILED(status) && retry_creation(status)) return;
                check(controller == nullptr && SUCCEEDED(status) ? E_POINTER : status,
                      "cannot create the WebView2 controller");
                attach(controller);
              });
              return S_OK;
            });
    const HRESULT asked = environment_->CreateCoreWebView2Controller(parent_, on_controller.get());
    if (FAILED(asked) && retry_creation(asked)) return;
    check(asked, "cannot create the WebView2 controller");
  }

  // A controller that could not be made may be tried once more, from a new environment; true when it is.
  bool retry_creation(HRESULT status) {
    if (!runtime_recovery_.retry_creation(creation_failure(status),
                                          "cannot create the WebView2 controller: " + platform::hresult_text(status))) {
      return false;
    }
    environment_.reset();
    ++attempt_;
    check(create_environment(), "cannot start the WebView2 environment");
    return true;
  }

  void attach(ICoreWebView2Controller* controller) {
    controller->AddRef();
    controller_.reset(controller);
    runtime_recovery_.created();
    ICoreWebView2* webview = nullptr;
    check(controller->get_CoreWebView2(&webview), "the WebView2 controller has no web view");
    if (webview == nullptr) check(E_POINTER, "the WebView2 controller has no web view");
    webview_.reset(webview);

    RECT client;
    GetClientRect(parent_, &client);
    check(controller->put_Bounds(client), "cannot place the web view");
    apply_background();
    read_profile();
    configure_settings();
    watch_focus();
    watch_keys();
    keep_drops_from_the_page();

    watch_top_document();
    watch_processes();
    watch_top_document_responses();
    listen_to_top_document();
    listen_to_frames();
    serve_internal_origin();
    keep_the_page_an_app();
    keep_the_context_menu_to_editing();
    if (color_scheme_set_) apply_color_scheme();
    if (!visible_) check(controller_->put_IsVisible(FALSE), "cannot hide the web view");
    if (window_.focus) focus();
    prepare_then_navigate();
  }

  void configure_settings() {
    ICoreWebView2Settings* raw = nullptr;
    check(webview_->get_Settings(&raw), "cannot read the web view's settings");
    ComPtr<ICoreWebView2Settings> settings(raw);
    const bool devtools = devtools_enabled(window_);
    check(settings->put_IsScriptEnabled(!window_.javascript_disabled), "cannot set the web view's settings");
    check(settings->put_IsWebMessageEnabled(TRUE), "cannot set the web view's settings");
    check(settings->put_IsZoomControlEnabled(window_.zoom_hotkeys_enabled), "cannot set the web view's settings");
    check(settings->put_AreDevToolsEnabled(devtools), "cannot set the web view's settings");
    if (auto with_user_agent = query<ICoreWebView2Settings2>(settings.get(), IID_ICoreWebView2Settings2);
        with_user_agent && window_.user_agent) {
      check(with_user_agent->put_UserAgent(platform::widen(*window_.user_agent).c_str()),
            "cannot set the web view's settings");
    }
    // Reload, back and forward keys would tear the app down; they stay for those who debug the page.
    if (auto with_keys = query<ICoreWebView2Settings3>(settings.get(), IID_ICoreWebView2Settings3)) {
      check(with_keys->put_AreBrowserAcceleratorKeysEnabled(devtools), "cannot set the web view's settings");
    }
    if (auto with_swipe = query<ICoreWebView2Settings6>(settings.get(), IID_ICoreWebView2Settings6)) {
      check(with_swipe->put_IsSwipeNavigationEnabled(
                history_navigation_allowed(NavigationKind::back_or_forward, devtools)),
            "cannot set the web view's settings");
    }
    // A runtime that cannot cut its default menu down shows it whole or not at all.
    if (!query<ICoreWebView2_11>(webview_.get(), IID_ICoreWebView2_11)) {
      check(settings->put_AreDefaultContextMenusEnabled(whole_context_menu_shown(devtools)),
            "cannot set the web view's settings");
    }
  }

  // The page holds the keyboard focus: Tab past its last element comes round to its first rather than
  // leaving for a window that has no other control.
  void watch_focus() {
    auto on_move = make_handler<ICoreWebView2MoveFocusRequestedEventHandler, ICoreWebView2Controller*,
                                ICoreWebView2MoveFocusRequestedEventArgs*>(
        IID_ICoreWebView2MoveFocusRequestedEventHandler,
        [this, alive = alive_.watch()](ICoreWebView2Controller*, ICoreWebView2MoveFocusRequestedEventArgs* arguments) {
          COREWEBVIEW2_MOVE_FOCUS_REASON reason = COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT;
          if (!alive || FAILED(arguments->get_Reason(&reason))) return S_OK;
          arguments->put_Handled(TRUE);
          hooks_.post([this, alive, reason] {
            if (alive && controller_) controller_->MoveFocus(reason);
          });
          return S_OK;
        });
    EventRegistrationToken token;
    check(controller_->add_MoveFocusRequested(on_move.get(), &token), "cannot watch the web view's focus");
  }

  // Keys pressed in the page go to the browser process, not to the window: the runtime hands each that may
  // be a shortcut to this event, inside the message loop, and waits for the answer. A shortcut of the
  // window's menu is taken before the page sees it (its choice runs later); the zoom keys, which release
  // builds turn off with the browser's other keys, stay on where the window wants them.
  void watch_keys() {
    auto on_key = make_handler<ICoreWebView2AcceleratorKeyPressedEventHandler, ICoreWebView2Controller*,
                               ICoreWebView2AcceleratorKeyPressedEventArgs*>(
        IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
        [this, alive = alive_.watch()](ICoreWebView2Controller*,
                                       ICoreWebView2AcceleratorKeyPressedEventArgs* arguments) -> HRESULT {
          COREWEBVIEW2_KEY_EVENT_KIND kind{};
          UINT key = 0;
          INT lparam = 0;
          if (!alive || FAILED(arguments->get_KeyEventKind(&kind)) ||
              (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN && kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN) ||
              FAILED(arguments->get_VirtualKey(&key)) || FAILED(arguments->get_KeyEventLParam(&lparam))) {
            return S_OK;
          }
          const PressedKey pressed = pressed_key(key, lparam);
          bool taken = false;
          if (hooks_.key_pressed) hooks_.guard([&] { taken = hooks_.key_pressed(pressed); });
          if (taken) {
            arguments->put_Handled(TRUE);
          } else if (window_.zoom_hotkeys_enabled && zoom_step_of(pressed)) {
            if (auto with_browser_keys = query<ICoreWebView2AcceleratorKeyPressedEventArgs2>(
                    arguments, IID_ICoreWebView2AcceleratorKeyPressedEventArgs2)) {
              with_browser_keys->put_IsBrowserAcceleratorKeyEnabled(TRUE);
            }
          }
          return S_OK;
        });
    EventRegistrationToken token;
    check(controller_->add_AcceleratorKeyPressed(on_key.get(), &token), "cannot watch the page's keys");
  }

  // The runtime reports the key alone: the modifiers are the thread's keyboard state (WebView2.idl,
  // VirtualKey), Alt also the message's context bit.
  static PressedKey pressed_key(UINT key, INT lparam) {
    PressedKey pressed{.modifiers = 0, .names = accelerator_names_of_virtual_key(key)};
    const auto held = [](int virtual_key) { return GetKeyState(virtual_key) < 0; };
    if (held(VK_CONTROL)) pressed.modifiers |= Accelerator::Control;
    if (held(VK_SHIFT)) pressed.modifiers |= Accelerator::Shift;
    if (held(VK_MENU) || (static_cast<unsigned>(lparam) & (1U << 29)) != 0) pressed.modifiers |= Accelerator::Alt;
    if (held(VK_LWIN) || held(VK_RWIN)) pressed.modifiers |= Accelerator::Super;
    return pressed;
  }

  // Best effort: a runtime without the colour (or refusing it) shows its white, which is no failure.
  void apply_background() {
    if (!controller_ || !background_) return;
    auto with_colour = query<ICoreWebView2Controller2>(controller_.get(), IID_ICoreWebView2Controller2);
    if (!with_colour) return;
    const Rgb colour = theme_background(*background_);
    const HRESULT result = with_colour->put_DefaultBackgroundColor({255, colour.red, colour.green, colour.blue});
    if (FAILED(result) && !std::exchange(background_refusal_logged_, true)) {
      util::log(util::LogLevel::Warn, "kelvo::webview",
                "the web view refused its background colour: " + platform::hresult_text(result));
    }
  }

  // Something dragged in from elsewhere never reaches the runtime while the shell takes drops, since the
  // runtime would load a dropped file in place of the page; the page's own drag and drop stays.
  void keep_drops_from_the_page() {
    if (auto with_drop = query<ICoreWebView2Controller4>(controller_.get(), IID_ICoreWebView2Controller4)) {
      check(with_drop->put_AllowExternalDrop(engine_takes_drop(DropSource::elsewhere, window_.drag_drop_enabled)),
            "cannot keep drops from the page");
    }
  }

  // The first navigation waits for every step before it: scripts take effect only once their completion has
  // run (so the bridge is in place before the page's own first script), and what earlier runs left in the
  // profile must be gone before the page is asked for.
  void prepare_then_navigate() {
    auto clearing = profile_cleared_ ? nullptr : profile_clearing();
    const std::string relay = relay_script(generated::webview2_relay_js);
    const std::string_view scripts[] = {setup_->page_script, relay};
    steps_before_navigation_ = std::size(scripts) + (clearing ? 1 : 0);
    if (clearing) clear_what_is_not_kept(clearing.get());
    if (!std::exchange(foreign_origins_cleared_, true)) clear_foreign_origins();
    for (const auto script : scripts) {
      auto on_added = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>(
          IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
          [this, alive = alive_.watch(), attempt = attempt_](HRESULT status, LPCWSTR) -> HRESULT {
            if (!alive || attempt != attempt_) return S_OK;
            setup_step([&] {
              check(status, "cannot add the page scripts");
              step_before_navigation_done();
            });
            return S_OK;
          });
      check(webview_->AddScriptToExecuteOnDocumentCreated(platform::widen(script).c_str(), on_added.get()),
            "cannot add the page scripts");
    }
  }

  // A web view made again goes back to the page source, through its recovery.
  void step_before_navigation_done() {
    if (--steps_before_navigation_ != 0) return;
    if (std::exchange(navigated_, true)) {
      recovery_.web_view_replaced();
      return;
    }
    recovery_.first_load_asked();
    check(webview_->Navigate(platform::widen(setup_->url).c_str()), "cannot navigate to the page");
  }

  // The web view's profile (its colour scheme, its clearing), read once; runtimes older than the profile
  // interface have none.
  void read_profile() {
    auto with_profile = query<ICoreWebView2_13>(webview_.get(), IID_ICoreWebView2_13);
    if (!with_profile) return;
    ICoreWebView2Profile* raw = nullptr;
    check(with_profile->get_Profile(&raw), "cannot read the web view's profile");
    profile_.reset(raw);
  }

  // The profile's clearing, on runtimes that have it; older ones keep what earlier runs left.
  ComPtr<ICoreWebView2Profile2> profile_clearing() const {
    return query<ICoreWebView2Profile2>(profile_.get(), IID_ICoreWebView2Profile2);
  }

  // Workers and stored responses do not outlive a run: whatever once answered on the page's address never
  // answers for it again. What the page keeps for itself stays.
  void clear_what_is_not_kept(ICoreWebView2Profile2* profile) {
    constexpr std::pair<COREWEBVIEW2_BROWSING_DATA_KINDS, StoredData> kinds[] = {
        {COREWEBVIEW2_BROWSING_DATA_KINDS_SERVICE_WORKERS, StoredData::service_workers},
        {COREWEBVIEW2_BROWSING_DATA_KINDS_DISK_CACHE, StoredData::http_cache},
        {COREWEBVIEW2_BROWSING_DATA_KINDS_CACHE_STORAGE, StoredData::cache_storage},
        {COREWEBVIEW2_BROWSING_DATA_KINDS_FILE_SYSTEMS, StoredData::other},
        {COREWEBVIEW2_BROWSING_DATA_KINDS_WEB_SQL, StoredData::other},
        {COREWEBVIEW2_BROWSING_DATA_KINDS_LOCAL_STORAGE, StoredData::local_storage},
        {COREWEBVIEW2_BROWSING_DATA_KINDS_INDEXED_DB, StoredData::indexed_db},
        {COREWEBVIEW2_BROWSING_DATA_KINDS_COOKIES, StoredData::cookies},
    };
    int cleared = 0;
    for (const auto& [kind, data] : kinds) {
      if (!keep_between_runs(data)) cleared |= kind;
    }
    auto on_cleared = make_handler<ICoreWebView2ClearBrowsingDataCompletedHandler, HRESULT>(
        IID_ICoreWebView2ClearBrowsingDataCompletedHandler,
        [this, alive = alive_.watch(), attempt = attempt_](HRESULT status) -> HRESULT {
          if (!alive || attempt != attempt_) return S_OK;
          setup_step([&] {
            using Clearing = RuntimeRecovery::Clearing;
            const Clearing outcome = SUCCEEDED(status) ? Clearing::done
                                     : status == E_ABORT ? Clearing::interrupted
                                                         : Clearing::failed;
            if (!RuntimeRecovery::clearing_done(outcome)) check(status, "cannot clear what earlier runs left in the profile");
            profile_cleared_ = true;
            step_before_navigation_done();
          });
          return S_OK;
        });
    check(profile->ClearBrowsingData(static_cast<COREWEBVIEW2_BROWSING_DATA_KINDS>(cleared), on_cleared.get()),
          "cannot clear what earlier runs left in the profile");
  }

  // What other sites stored, one origin at a time: the profile's own clearing takes no origin. Each call
  // completes on its own; none holds the first navigation, since none touches the page source's site.
  struct ForeignClearing {
    std::size_t pending = 0;
    std::vector<std::string> cleared;
    bool failure_logged = false;  // once a run
    void failed(HRESULT status) {
      if (std::exchange(failure_logged, true)) return;
      util::log(util::LogLevel::Warn, "kelvo::page", "cannot clear what other sites stored: " + platform::hresult_text(status));
    }
  };

  void clear_foreign_origins() {
    if (!webview_) return;
    for (const auto& origin : foreign_origins_.origins()) {
      auto on_cleared = make_handler<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler, HRESULT, LPCWSTR>(
          IID_ICoreWebView2CallDevToolsProtocolMethodCompletedHandler,
          [clearing = foreign_clearing_, origin](HRESULT status, LPCWSTR) -> HRESULT {
            --clearing->pending;
            if (FAILED(status)) clearing->failed(status);
            else clearing->cleared.push_back(origin);
            return S_OK;
          });
      const HRESULT called = webview_->CallDevToolsProtocolMethod(
          L"Storage.clearDataForOrigin", platform::widen(origin_clearing_parameters(origin)).c_str(), on_cleared.get());
      if (FAILED(called)) foreign_clearing_->failed(called);
      else ++foreign_clearing_->pending;
    }
  }

  // Before the web view closes, with the loop's messages handled meanwhile (the completions come through
  // them), for a short while only; what is not cleared then stays in the file for the next start.
  void clear_foreign_origins_at_exit() {
    if (!setup_->data_folder || foreign_origins_.origins().empty()) return;
    foreign_clearing_ = std::make_shared<ForeignClearing>();  // what start-up cleared was stored again since
    clear_foreign_origins();
    const ULONGLONG until = GetTickCount64() + foreign_clearing_wait_ms;
    bool quit = false;
    WPARAM quit_code = 0;
    for (ULONGLONG now = GetTickCount64(); foreign_clearing_->pending != 0 && now < until; now = GetTickCount64()) {
      MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(until - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
          quit = true;
          quit_code = message.wParam;
          continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    if (quit) PostQuitMessage(static_cast<int>(quit_code));
    // Whatever another window noted since stays listed: the file is read again.
    ForeignOrigins left;
    const ForeignOrigins listed = read_foreign_origins(*setup_->data_folder);
    for (const auto& origin : listed.origins()) {
      if (std::ranges::find(foreign_clearing_->cleared, origin) == foreign_clearing_->cleared.end()) {
        left.note(origin, setup_->keeps_site_data);
      }
    }
    write_foreign_origins(*setup_->data_folder, left);
  }

  // A document of another site is listed before its request leaves, so that a run killed after it still
  // has its data cleared.
  void note_document(const std::string& address) {
    if (!setup_->data_folder || !foreign_origins_.note(address, setup_->keeps_site_data)) return;
    ForeignOrigins listed = read_foreign_origins(*setup_->data_folder);
    for (const auto& origin : foreign_origins_.origins()) listed.note(origin, setup_->keeps_site_data);
    if (!write_foreign_origins(*setup_->data_folder, listed) && !std::exchange(foreign_list_failure_logged_, true)) {
      util::log(util::LogLevel::Warn, "kelvo::page",
                "cannot list another site in the profile folder: its data is cleared at exit only");
    }
  }

  // A page call. The runtime reports the sending document's address itself, which page scripts cannot
  // choose; the document's id is the engine's own, renewed whenever its frame shows another document.
  // The call runs after the runtime's handler has returned: a command may open modal UI (a menu popup),
  // which must not run inside it. `shown` is the address of the document its frame shows now, as the
  // runtime's navigation events reported it: a message may arrive after the document that sent it left.
  // `origin`: the top document's, which may have to wait for its response; none for a frame's message.
  void take_message(ICoreWebView2WebMessageReceivedEventArgs* arguments, std::string_view shown,
                    CallingDocument document, std::function<void(std::string)> deliver,
                    TopDocumentOrigin* origin = nullptr) {
    auto message = read_web_message(arguments);
    if (!message) return;
    if (!sent_by_document(message->document, shown)) {
      util::log(util::LogLevel::Warn, "kelvo::webview",
                "dropped a page message of a document the web view no longer shows");
      return;
    }
    document.url = std::move(message->document);
    auto run = [this, alive = alive_.watch(), document = std::move(document), text = std::move(message->text),
                deliver = std::move(deliver)](std::string_view known_origin) mutable {
      if (!known_origin.empty()) document.origin = known_origin;
      // Posted also when the origin became known inside another runtime event.
      hooks_.post([this, alive, document = std::move(document), text = std::move(text),
                   deliver = std::move(deliver)]() mutable {
        if (alive) setup_->on_message(document, text, std::move(deliver));
      });
    };
    if (origin != nullptr) {
      origin->when_known(std::move(run));
    } else {
      run({});
    }
  }

  // The top document: a new one on every navigation, and what the old one held goes with it. Its navigations
  // go to the page source recovery: started (a redirect belongs to the navigation it redirects), answered,
  // done or failed.
  void watch_top_document() {
    auto on_starting = make_handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                    ICoreWebView2NavigationStartingEventArgs*>(
        IID_ICoreWebView2NavigationStartingEventHandler,
        [this, alive = alive_.watch()](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* arguments) -> HRESULT {
          BOOL redirected = FALSE;
          LPWSTR uri = nullptr;
          UINT64 id = 0;
          if (!alive || FAILED(arguments->get_IsRedirected(&redirected)) || FAILED(arguments->get_NavigationId(&id)) ||
              FAILED(arguments->get_Uri(&uri))) {
            return S_OK;
          }
          const std::string address = platform::narrow(take_co_string(uri));
          // A navigation the page policy cancels (keep_the_page_an_app) never replaces the one under way.
          if ((setup_->may_load && !setup_->may_load(address)) || history_refused(arguments)) return S_OK;
          top_origin_.navigation_starting(id, address);
          if (redirected != FALSE) return S_OK;
          navigation_id_ = id;
          hooks_.guard([&] { recovery_.started(address); });
          return S_OK;
        });
    EventRegistrationToken token;
    check(webview_->add_NavigationStarting(on_starting.get(), &token), "cannot watch the page's documents");

    auto on_content = make_handler<ICoreWebView2ContentLoadingEventHandler, ICoreWebView2*,
                                   ICoreWebView2ContentLoadingEventArgs*>(
        IID_ICoreWebView2ContentLoadingEventHandler,
        [this, alive = alive_.watch()](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* arguments) -> HRESULT {
          if (!alive) return S_OK;
          document_id_ = random_id().value_or(std::string());
          top_document_ = top_source();
          hooks_.guard(hooks_.documents_replaced);
          // The runtime's own error page is no answer of the server's.
          BOOL error_page = FALSE;
          UINT64 shown = 0;
          arguments->get_NavigationId(&shown);
          const bool answered = SUCCEEDED(arguments->get_IsErrorPage(&error_page)) && error_page == FALSE;
          top_origin_.document_shown(shown, answered && reports_responses_ && has_server_response(top_document_));
          if (answered) {
            hooks_.guard([&] { (void)recovery_.answered(0); });
          }
          return S_OK;
        });
    check(webview_->add_ContentLoading(on_content.get(), &token), "cannot watch the page's documents");

    // A new site's document replaces the old one before its ContentLoading: from here on, messages of the
    // old one are late.
    auto on_source = make_handler<ICoreWebView2SourceChangedEventHandler, ICoreWebView2*,
                                  ICoreWebView2SourceChangedEventArgs*>(
        IID_ICoreWebView2SourceChangedEventHandler,
        [this, alive = alive_.watch()](ICoreWebView2*, ICoreWebView2SourceChangedEventArgs*) -> HRESULT {
          if (alive) top_document_ = top_source();
          return S_OK;
        });
    check(webview_->add_SourceChanged(on_source.get(), &token), "cannot watch the page's documents");

    auto on_completed = make_handler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                     ICoreWebView2NavigationCompletedEventArgs*>(
        IID_ICoreWebView2NavigationCompletedEventHandler,
        [this, alive = alive_.watch()](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* arguments) -> HRESULT {
          UINT64 id = 0;
          if (!alive || FAILED(arguments->get_NavigationId(&id))) return S_OK;
          top_origin_.navigation_completed(id);
          if (id != navigation_id_) return S_OK;
          hooks_.guard([&] { navigation_completed(arguments); });
          return S_OK;
        });
    check(webview_->add_NavigationCompleted(on_completed.get(), &token), "cannot watch the page's documents");
  }

  // What NavigationCompleted says, for the recovery: an HTTP status (0 when none was received, or on runtimes
  // without it), else the failure's web error status. A navigation given up for another one is no failure;
  // one that received an answer (a 4xx, a page that called window.stop()) is the page's, but a 5xx.
  void navigation_completed(ICoreWebView2NavigationCompletedEventArgs* arguments) {
    BOOL success = FALSE;
    COREWEBVIEW2_WEB_ERROR_STATUS error = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    int status = 0;
    arguments->get_IsSuccess(&success);
    arguments->get_WebErrorStatus(&error);
    if (auto with_status = query<ICoreWebView2NavigationCompletedEventArgs2>(
            arguments, IID_ICoreWebView2NavigationCompletedEventArgs2)) {
      with_status->get_HttpStatusCode(&status);
    }
    if (success == FALSE && status == 0) {
      if (error != COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) (void)recovery_.failed(web_error_text(error));
      return;
    }
    if (recovery_.answered(status)) recovery_.loaded();
  }

  // The top document's address as the runtime reports it; none when it does not say.
  std::string top_source() {
    LPWSTR uri = nullptr;
    if (FAILED(webview_->get_Source(&uri))) {
      CoTaskMemFree(uri);
      return {};
    }
    return platform::narrow(take_co_string(uri));
  }

  static std::string web_error_text(COREWEBVIEW2_WEB_ERROR_STATUS error) {
    switch (error) {
      case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT: return "cannot connect to the server";
      case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED: return "the connection was aborted";
      case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET: return "the connection was reset";
      case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED: return "the network connection was lost";
      case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT: return "the server did not answer in time";
      case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE: return "the server is unreachable";
      case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED: return "the host name was not found";
      case COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED: return "a redirect failed (or went round in a loop)";
      case COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE: return "the server's answer was invalid";
      default: return "web error status " + std::to_string(static_cast<int>(error));
    }
  }

  // A document the server answered, whose response the runtime reports (the internal origin's are the
  // shell's own, with no sandbox).
  static bool has_server_response(std::string_view address) {
    auto url = net::Url::parse(address);
    return url && (url->scheme() == "http" || url->scheme() == "https") && !names_internal_host(address);
  }

  // The top document's response may sandbox it (its CSP): the runtime reports responses apart from
  // navigations, in no promised order, so the top document's calls wait for it (TopDocumentOrigin).
  void watch_top_document_responses() {
    auto with_responses = query<ICoreWebView2_2>(webview_.get(), IID_ICoreWebView2_2);
    if (!with_responses) return;
    auto on_response = make_handler<ICoreWebView2WebResourceResponseReceivedEventHandler, ICoreWebView2*,
                                    ICoreWebView2WebResourceResponseReceivedEventArgs*>(
        IID_ICoreWebView2WebResourceResponseReceivedEventHandler,
        [this, alive = alive_.watch()](ICoreWebView2*, ICoreWebView2WebResourceResponseReceivedEventArgs* arguments) {
          if (alive) response_received(arguments);
          return S_OK;
        });
    EventRegistrationToken token;
    check(with_responses->add_WebResourceResponseReceived(on_response.get(), &token),
          "cannot watch the page's documents");
    reports_responses_ = true;
  }

  void response_received(ICoreWebView2WebResourceResponseReceivedEventArgs* arguments) {
    ICoreWebView2WebResourceRequest* raw_request = nullptr;
    LPWSTR uri = nullptr;
    if (FAILED(arguments->get_Request(&raw_request)) || raw_request == nullptr) return;
    ComPtr<ICoreWebView2WebResourceRequest> request(raw_request);
    if (FAILED(request->get_Uri(&uri))) return;
    const std::string address = platform::narrow(take_co_string(uri));
    ICoreWebView2WebResourceResponseView* raw_response = nullptr;
    ICoreWebView2HttpResponseHeaders* raw_headers = nullptr;
    // A response the runtime cannot show is taken as sandboxed: the document is never trusted on less.
    std::string policies = "sandbox";
    if (SUCCEEDED(arguments->get_Response(&raw_response)) && raw_response != nullptr) {
      ComPtr<ICoreWebView2WebResourceResponseView> response(raw_response);
      if (SUCCEEDED(response->get_Headers(&raw_headers)) && raw_headers != nullptr) {
        ComPtr<ICoreWebView2HttpResponseHeaders> headers(raw_headers);
        if (auto read = content_security_policies(headers.get())) policies = std::move(*read);
      }
    }
    top_origin_.response_received(address, policies);
  }

  // The response's Content-Security-Policy values joined with ","; none when they cannot be read or are
  // more than a document's response could reasonably carry.
  static std::optional<std::string> content_security_policies(ICoreWebView2HttpResponseHeaders* headers) {
    constexpr std::size_t max_values = 64, max_bytes = 256 * 1024;
    ICoreWebView2HttpHeadersCollectionIterator* raw = nullptr;
    if (FAILED(headers->GetHeaders(L"Content-Security-Policy", &raw)) || raw == nullptr) return std::nullopt;
    ComPtr<ICoreWebView2HttpHeadersCollectionIterator> values(raw);
    std::string joined;
    BOOL more = FALSE;
    for (std::size_t count = 0; SUCCEEDED(values->get_HasCurrentHeader(&more)) && more != FALSE; ++count) {
      LPWSTR name = nullptr, value = nullptr;
      if (count == max_values || FAILED(values->GetCurrentHeader(&name, &value))) {
        CoTaskMemFree(name);
        CoTaskMemFree(value);
        return std::nullopt;
      }
      CoTaskMemFree(name);
      if (!joined.empty()) joined += ',';
      joined += platform::narrow(take_co_string(value));
      if (joined.size() > max_bytes) return std::nullopt;
      BOOL next = FALSE;
      if (FAILED(values->MoveNext(&next))) return std::nullopt;
    }
    return joined;
  }

  void listen_to_top_document() {
    auto on_message = make_handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                   ICoreWebView2WebMessageReceivedEventArgs*>(
        IID_ICoreWebView2WebMessageReceivedEventHandler,
        [this, alive = alive_.watch()](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* arguments) -> HRESULT {
          if (!alive) return S_OK;
          // The answer goes to the document that asked, or nowhere.
          take_message(arguments, top_document_,
                       {.url = {}, .origin = {}, .id = document_id_, .main_frame = true},
                       [this, alive, asked = document_id_](std::string answer) {
                         if (alive) post_to_document(asked, answer);
                       },
                       &top_origin_);
          return S_OK;
        });
    EventRegistrationToken token;
    check(webview_->add_WebMessageReceived(on_message.get(), &token), "cannot listen to the page");
  }

  // Frames post to a channel of their own; runtimes without frame events keep frames off the bridge.
  void listen_to_frames() {
    auto with_frames = query<ICoreWebView2_4>(webview_.get(), IID_ICoreWebView2_4);
    if (!with_frames) return;
    auto on_frame = make_handler<ICoreWebView2FrameCreatedEventHandler, ICoreWebView2*,
                                 ICoreWebView2FrameCreatedEventArgs*>(
        IID_ICoreWebView2FrameCreatedEventHandler,
        [this, alive = alive_.watch()](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* arguments) -> HRESULT {
          if (alive) watch_frame(arguments);
          return S_OK;
        });
    EventRegistrationToken token;
    check(with_frames->add_FrameCreated(on_frame.get(), &token), "cannot listen to the page's frames");
  }

  // Inside a runtime event: a frame the runtime cannot wire is one that stays off the bridge. The engine
  // alone holds the frame, until the frame or the engine goes; answers find it through its key.
  void watch_frame(ICoreWebView2FrameCreatedEventArgs* arguments) {
    ICoreWebView2Frame* created = nullptr;
    if (FAILED(arguments->get_Frame(&created)) || created == nullptr) return;
    ComPtr<ICoreWebView2Frame> frame(created);
    const std::uint64_t key = ++last_frame_key_;
    EventRegistrationToken token;
    auto on_destroyed = make_handler<ICoreWebView2FrameDestroyedEventHandler, ICoreWebView2Frame*, IUnknown*>(
        IID_ICoreWebView2FrameDestroyedEventHandler, [this, alive = alive_.watch(), key](ICoreWebView2Frame*, IUnknown*) {
          if (alive) frames_.erase(key);
          return S_OK;
        });
    frame->add_Destroyed(on_destroyed.get(), &token);
    if (auto messaging = query<ICoreWebView2Frame2>(frame.get(), IID_ICoreWebView2Frame2)) {
      // The frame's next document is the last address its navigation reached (redirects included)...
      auto on_starting = make_handler<ICoreWebView2FrameNavigationStartingEventHandler, ICoreWebView2Frame*,
                                      ICoreWebView2NavigationStartingEventArgs*>(
          IID_ICoreWebView2FrameNavigationStartingEventHandler,
          [this, alive = alive_.watch(), key](ICoreWebView2Frame*,
                                              ICoreWebView2NavigationStartingEventArgs* navigation) {
            if (!alive) return S_OK;
            LPWSTR uri = nullptr;
            const auto found = frames_.find(key);
            if (found == frames_.end() || FAILED(navigation->get_Uri(&uri))) {
              CoTaskMemFree(uri);
              return S_OK;
            }
            found->second.next_address = platform::narrow(take_co_string(uri));
            return S_OK;
          });
      messaging->add_NavigationStarting(on_starting.get(), &token);
      // ...and each document the frame shows gets an id of its own.
      auto on_content = make_handler<ICoreWebView2FrameContentLoadingEventHandler, ICoreWebView2Frame*,
                                     ICoreWebView2ContentLoadingEventArgs*>(
          IID_ICoreWebView2FrameContentLoadingEventHandler,
          [this, alive = alive_.watch(), key](ICoreWebView2Frame*, ICoreWebView2ContentLoadingEventArgs*) -> HRESULT {
            if (!alive) return S_OK;
            if (auto found = frames_.find(key); found != frames_.end()) {
              found->second.document_id = random_id().value_or(std::string());
              found->second.address = std::exchange(found->second.next_address, std::string());
            }
            return S_OK;
          });
      messaging->add_ContentLoading(on_content.get(), &token);
      auto on_message = make_handler<ICoreWebView2FrameWebMessageReceivedEventHandler, ICoreWebView2Frame*,
                                     ICoreWebView2WebMessageReceivedEventArgs*>(
          IID_ICoreWebView2FrameWebMessageReceivedEventHandler,
          [this, alive = alive_.watch(), key](ICoreWebView2Frame*, ICoreWebView2WebMessageReceivedEventArgs* message) {
            if (!alive) return S_OK;
            const auto found = frames_.find(key);
            if (found == frames_.end()) return S_OK;
            const std::string asked = found->second.document_id;
            take_message(message, found->second.address,
                         {.url = {}, .origin = std::string(frame_origin), .id = asked, .main_frame = false},
                         [this, alive, key, asked](std::string answer) {
                           // Only to the frame's document that asked, while the frame is there.
                           if (!alive) return;
                           const auto target = frames_.find(key);
                           if (target != frames_.end() && target->second.document_id == asked) {
                             target->second.messaging->PostWebMessageAsString(platform::widen(answer).c_str());
                           }
                         });
            return S_OK;
          });
      messaging->add_WebMessageReceived(on_message.get(), &token);
      frames_.emplace(key, FrameRecord{.messaging = std::move(messaging),
                                       .document_id = random_id().value_or(std::string()),
                                       .address = {},
                                       .next_address = {}});
    }
    // Frames inside frames, where the runtime reports them.
    if (auto parent = query<ICoreWebView2Frame7>(frame.get(), IID_ICoreWebView2Frame7)) {
      auto on_child = make_handler<ICoreWebView2FrameChildFrameCreatedEventHandler, ICoreWebView2Frame*,
                                   ICoreWebView2FrameCreatedEventArgs*>(
          IID_ICoreWebView2FrameChildFrameCreatedEventHandler,
          [this, alive = alive_.watch()](ICoreWebView2Frame*, ICoreWebView2FrameCreatedEventArgs* child) -> HRESULT {
            if (alive) watch_frame(child);
            return S_OK;
          });
      parent->add_FrameCreated(on_child.get(), &token);
    }
  }

  void watch_processes() {
    auto on_failed = make_handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                                  ICoreWebView2ProcessFailedEventArgs*>(
        IID_ICoreWebView2ProcessFailedEventHandler,
        [this, alive = alive_.watch()](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* arguments) -> HRESULT {
          COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
          if (!alive || FAILED(arguments->get_ProcessFailedKind(&kind))) return S_OK;
          std::optional<COREWEBVIEW2_PROCESS_FAILED_REASON> reason;
          if (auto with_reason = query<ICoreWebView2ProcessFailedEventArgs2>(arguments,
                                                                             IID_ICoreWebView2ProcessFailedEventArgs2)) {
            COREWEBVIEW2_PROCESS_FAILED_REASON given{};
            if (SUCCEEDED(with_reason->get_Reason(&given))) reason = given;
          }
          hooks_.guard([&] { page_process_failed(kind, reason); });
          return S_OK;
        });
    EventRegistrationToken token;
    check(webview_->add_ProcessFailed(on_failed.get(), &token), "cannot watch the page's processes");
  }

  // Only a page process that ended loses the page: what its documents held goes, and the page is loaded
  // again a bounded number of times before the shell's own page says what happened. A page that is busy
  // (unresponsive) keeps everything: it may well come back. A frame's own process takes only its frames,
  // which hold nothing here (their calls are refused). Without its browser process the web view is closed
  // for good: a new one is made, a bounded number of times.
  void page_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                           std::optional<COREWEBVIEW2_PROCESS_FAILED_REASON> reason) {
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
      drop_web_view(false);  // the runtime closed it
      web_view_lost("the WebView2 browser process ended");
      return;
    }
    if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) return;
    document_id_.clear();
    hooks_.documents_replaced();
    recovery_.process_ended("render process exited, " + process_failed_reason_text(reason));
  }

  // Lets go of the web view and of what its documents held; `close` when the runtime has not closed it.
  void drop_web_view(bool close) {
    ++attempt_;
    if (close && controller_) controller_->Close();
    frames_.clear();
    profile_.reset();
    webview_.reset();
    controller_.reset();
    environment_.reset();
    document_id_.clear();
    top_document_.clear();
    navigation_id_ = 0;
    hooks_.documents_replaced();
  }

  // The web view is gone: a new one from a new environment, later, or the end of the loop with the reason.
  void web_view_lost(std::string_view why) {
    recreating_ = true;
    auto step = runtime_recovery_.web_view_lost(why, RuntimeRecovery::Clock::now());
    if (!step.recreate) throw std::runtime_error(step.end_reason);
    hooks_.post_after(step.delay, [this, alive = alive_.watch()] {
      if (!alive || !IsWindow(parent_)) return;
      hooks_.guard([&] {
        if (const HRESULT result = create_environment(); FAILED(result)) {
          web_view_lost("cannot start the WebView2 environment: " + platform::hresult_text(result));
        }
      });
    });
  }

  static std::string process_failed_reason_text(std::optional<COREWEBVIEW2_PROCESS_FAILED_REASON> reason) {
    if (!reason) return "no reason given";
    switch (*reason) {
      case COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED: return "unexpected";
      case COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE: return "unresponsive";
      case COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED: return "terminated";
      case COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED: return "crashed";
      case COREWEBVIEW2_PROCESS_FAILED_REASON_LAUNCH_FAILED: return "launch failed";
      case COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY: return "out of memory";
      default: return "reason " + std::to_string(static_cast<int>(*reason));
    }
  }

  // The scheme belongs to the web view's profile, which runtimes older than the profile interface lack.
  void apply_color_scheme() {
    if (!profile_) return;
    COREWEBVIEW2_PREFERRED_COLOR_SCHEME scheme = COREWEBVIEW2_PREFERRED_COLOR_SCHEME_AUTO;
    if (color_scheme_) {
      scheme = *color_scheme_ == Theme::Dark ? COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK
                                             : COREWEBVIEW2_PREFERRED_COLOR_SCHEME_LIGHT;
    }
    profile_->put_PreferredColorScheme(scheme);
  }

  // Requests under the internal origin never leave the process: the shell answers them itself, for
  // every source (frames and workers included) where the runtime can say so. Older runtimes report only
  // the top document and its same-origin frames; there no frame may go to the internal origin's host.
  void serve_internal_origin() {
    // Made now, so that a request whose own answer cannot be made still gets one and never goes on to the
    // network, which would hand it to whatever listens on this machine.
    ICoreWebView2WebResourceResponse* failure = nullptr;
    check(environment_->CreateWebResourceResponse(nullptr, internal_failure_status,
                                                  platform::widen(internal_failure_reason).c_str(), L"", &failure),
          "cannot serve the internal origin");
    internal_failure_.reset(failure, [](ICoreWebView2WebResourceResponse* response) { response->Release(); });
    const std::wstring filter = platform::widen(internal_origin_request_filter(window_.use_https_scheme));
    if (auto with_sources = query<ICoreWebView2_22>(webview_.get(), IID_ICoreWebView2_22)) {
      check(with_sources->AddWebResourceRequestedFilterWithRequestSourceKinds(
                filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL),
            "cannot serve the internal origin");
    } else {
      check(webview_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
            "cannot serve the internal origin");
      auto on_frame_navigation = make_handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                              ICoreWebView2NavigationStartingEventArgs*>(
          IID_ICoreWebView2NavigationStartingEventHandler,
          [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* arguments) -> HRESULT {
            LPWSTR uri = nullptr;
            if (SUCCEEDED(arguments->get_Uri(&uri)) && names_internal_host(platform::narrow(take_co_string(uri)))) {
              arguments->put_Cancel(TRUE);
            }
            return S_OK;
          });
      EventRegistrationToken token;
      check(webview_->add_FrameNavigationStarting(on_frame_navigation.get(), &token),
            "cannot serve the internal origin");
    }
    auto on_request = make_handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                   ICoreWebView2WebResourceRequestedEventArgs*>(
        IID_ICoreWebView2WebResourceRequestedEventHandler,
        [this, alive = alive_.watch(), failure = internal_failure_](
            ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* arguments) -> HRESULT {
          if (alive && environment_ && answer_internal(arguments)) return S_OK;
          util::log(util::LogLevel::Error, "kelvo::page", "a request of the internal origin could not be answered");
          arguments->put_Response(failure.get());
          return S_OK;
        });
    EventRegistrationToken token;
    check(webview_->add_WebResourceRequested(on_request.get(), &token), "cannot serve the internal origin");
  }

  // False when no answer could be given.
  bool answer_internal(ICoreWebView2WebResourceRequestedEventArgs* arguments) {
    ICoreWebView2WebResourceRequest* raw = nullptr;
    if (FAILED(arguments->get_Request(&raw)) || raw == nullptr) return false;
    ComPtr<ICoreWebView2WebResourceRequest> request(raw);
    LPWSTR uri = nullptr;
    if (FAILED(request->get_Uri(&uri))) return false;
    const std::string address = platform::narrow(take_co_string(uri));
    const InternalResponse answer =
        answer_internal_request(setup_->assets, address, window_.use_https_scheme, range_of(request.get()));
    // The stream holds its own copy: the runtime reads it after the handler has returned.
    ComPtr<IStream> body(SHCreateMemStream(answer.body.data(), static_cast<UINT>(answer.body.size())));
    if (!body) return false;
    const std::wstring headers = platform::widen(internal_response_headers(answer));
    ICoreWebView2WebResourceResponse* response = nullptr;
    if (FAILED(environment_->CreateWebResourceResponse(body.get(), answer.status,
                                                       platform::widen(answer.reason).c_str(), headers.c_str(),
                                                       &response))) {
      return false;
    }
    ComPtr<ICoreWebView2WebResourceResponse> held(response);
    return SUCCEEDED(arguments->put_Response(held.get()));
  }

  // The request's Range header; empty when it has none or it cannot be read.
  static std::string range_of(ICoreWebView2WebResourceRequest* request) {
    ICoreWebView2HttpRequestHeaders* raw = nullptr;
    if (FAILED(request->get_Headers(&raw)) || raw == nullptr) return {};
    ComPtr<ICoreWebView2HttpRequestHeaders> headers(raw);
    BOOL present = FALSE;
    LPWSTR value = nullptr;
    if (FAILED(headers->Contains(L"Range", &present)) || !present || FAILED(headers->GetHeader(L"Range", &value))) {
      return {};
    }
    // A header far longer than any one range is no range the shell takes.
    std::string range = platform::narrow(take_co_string(value));
    return range.size() <= 256 ? range : std::string();
  }

  // What a page may open or ask is the shell's to decide, not the runtime's: the documents it loads, new
  // windows, permissions and downloads.
  void keep_the_page_an_app() {
    // Raised for the top document and, as FrameNavigationStarting, for every frame, before the request
    // leaves (redirects included); cancelled, nothing of the document is loaded.
    auto on_navigation = make_handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                      ICoreWebView2NavigationStartingEventArgs*>(
        IID_ICoreWebView2NavigationStartingEventHandler,
        [this, alive = alive_.watch()](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* arguments) -> HRESULT {
          if (!alive) return S_OK;
          if (history_refused(arguments)) {
            arguments->put_Cancel(TRUE);
            if (!std::exchange(history_refusal_logged_, true)) {
              util::log(util::LogLevel::Warn, "kelvo::page", "a history navigation was refused: the window keeps its page");
            }
            return S_OK;
          }
          LPWSTR uri = nullptr;
          if (FAILED(arguments->get_Uri(&uri))) return S_OK;
          const std::string address = platform::narrow(take_co_string(uri));
          if (setup_->may_load && !setup_->may_load(address)) {
            arguments->put_Cancel(TRUE);
            // Once per window: a page that keeps trying would otherwise fill the log.
            if (!std::exchange(refusal_logged_, true)) {
              util::log(util::LogLevel::Warn, "kelvo::page",
                        "a document of the page source's host on another port or scheme was not loaded");
            }
            return S_OK;
          }
          note_document(address);
          return S_OK;
        });
    EventRegistrationToken loading;
    check(webview_->add_NavigationStarting(on_navigation.get(), &loading), "cannot watch the page's navigations");
    check(webview_->add_FrameNavigationStarting(on_navigation.get(), &loading), "cannot watch the page's navigations");

    auto on_new_window = make_handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                      ICoreWebView2NewWindowRequestedEventArgs*>(
        IID_ICoreWebView2NewWindowRequestedEventHandler,
        [this, alive = alive_.watch()](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* arguments) -> HRESULT {
          // Handled with no new window set: the runtime opens none of its own.
          arguments->put_Handled(TRUE);
          LPWSTR uri = nullptr;
          BOOL user_initiated = FALSE;
          if (!alive || FAILED(arguments->get_Uri(&uri))) return S_OK;
          std::string address = platform::narrow(take_co_string(uri));
          arguments->get_IsUserInitiated(&user_initiated);
          hooks_.post([this, alive, address = std::move(address), user_initiated, now = BrowserHandOff::Clock::now()] {
            if (!alive) return;
            if (auto target = hand_off_.take(address, user_initiated != FALSE, now)) {
              platform::open_in_default_browser(*target);
            }
          });
          return S_OK;
        });
    EventRegistrationToken token;
    check(webview_->add_NewWindowRequested(on_new_window.get(), &token), "cannot keep new windows from the page");

    auto on_permission = make_handler<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                                      ICoreWebView2PermissionRequestedEventArgs*>(
        IID_ICoreWebView2PermissionRequestedEventHandler,
        [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* arguments) -> HRESULT {
          COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
          arguments->get_PermissionKind(&kind);
          // Answered here, so the runtime asks nobody.
          arguments->put_State(grant_permission(page_permission(kind)) ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                                                       : COREWEBVIEW2_PERMISSION_STATE_DENY);
          return S_OK;
        });
    check(webview_->add_PermissionRequested(on_permission.get(), &token), "cannot answer the page's permission requests");

    if (auto with_downloads = query<ICoreWebView2_4>(webview_.get(), IID_ICoreWebView2_4)) {
      auto on_download = make_handler<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
                                      ICoreWebView2DownloadStartingEventArgs*>(
          IID_ICoreWebView2DownloadStartingEventHandler,
          [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* arguments) -> HRESULT {
            // Decided before the runtime picks a file: a cancelled download writes nothing.
            if (!allow_download()) {
              arguments->put_Cancel(TRUE);
              arguments->put_Handled(TRUE);
            }
            return S_OK;
          });
      check(with_downloads->add_DownloadStarting(on_download.get(), &token), "cannot keep downloads from the page");
    }
  }

  // Whether the browser's history would take a document away (the top one or a frame's), against the policy.
  bool history_refused(ICoreWebView2NavigationStartingEventArgs* arguments) const {
    return !history_navigation_allowed(webview2_navigation_kind(arguments), devtools_enabled(window_));
  }

  // The runtime's default context menu keeps what edits text; runtimes without the event have theirs set in
  // configure_settings.
  void keep_the_context_menu_to_editing() {
    auto with_menus = query<ICoreWebView2_11>(webview_.get(), IID_ICoreWebView2_11);
    if (!with_menus) return;
    auto on_menu = make_handler<ICoreWebView2ContextMenuRequestedEventHandler, ICoreWebView2*,
                                ICoreWebView2ContextMenuRequestedEventArgs*>(
        IID_ICoreWebView2ContextMenuRequestedEventHandler,
        [devtools = devtools_enabled(window_)](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* arguments) {
          keep_context_menu_entries(arguments, devtools);
          return S_OK;
        });
    EventRegistrationToken token;
    check(with_menus->add_ContextMenuRequested(on_menu.get(), &token), "cannot keep the page's context menu");
  }

  HWND parent_;
  config::WindowConfig window_;
  std::shared_ptr<const WebviewSetup> setup_;
  WebviewHooks hooks_;
  std::string document_id_;  // the top document's; a new one with every document the web view shows
  std::string top_document_;  // its address, as the runtime reported it last
  // The page's frames that can message the shell, each with its current document's id and address (none
  // until the runtime reports the frame's first navigation).
  struct FrameRecord {
    ComPtr<ICoreWebView2Frame2> messaging;
    std::string document_id;
    std::string address;
    std::string next_address;  // where the frame's navigation under way has got to
  };
  std::map<std::uint64_t, FrameRecord> frames_;
  std::uint64_t last_frame_key_ = 0;
  PageSourceRecovery recovery_;
  TopDocumentOrigin top_origin_;
  bool reports_responses_ = false;  // the runtime reports each response (ICoreWebView2_2)
  std::uint64_t navigation_id_ = 0;  // the top document's current navigation
  BrowserHandOff hand_off_;
  bool refusal_logged_ = false;  // of a document the window may not load
  bool history_refusal_logged_ = false;
  Lifetime alive_;
  bool setup_failed_ = false;
  std::size_t steps_before_navigation_ = 0;
  WebView2Loader loader_;
  RuntimeRecovery runtime_recovery_;
  std::uint64_t attempt_ = 0;      // of making the web view; a new one when an attempt is given up
  bool recreating_ = false;        // the first web view was lost: start-up is over
  bool navigated_ = false;         // to the page, once
  bool profile_cleared_ = false;   // once a run
  ForeignOrigins foreign_origins_;  // of other sites' documents, this run's and those listed by earlier ones
  std::shared_ptr<ForeignClearing> foreign_clearing_ = std::make_shared<ForeignClearing>();
  bool foreign_list_failure_logged_ = false;
  bool foreign_origins_cleared_ = false;  // at start, once a run
  ComPtr<ICoreWebView2Environment> environment_;
  // The answer of an internal-origin request whose own answer failed; the request handler, which the runtime
  // may hold past the engine, keeps it too.
  std::shared_ptr<ICoreWebView2WebResourceResponse> internal_failure_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  ComPtr<ICoreWebView2Profile> profile_;
  bool visible_ = true;  // as the runtime makes a controller
  std::optional<Theme> color_scheme_;
  bool color_scheme_set_ = false;  // until then the profile keeps whatever it has
  std::optional<Theme> background_;
  bool background_refusal_logged_ = false;
};

}  // namespace

bool webview2_runtime_available(const WebView2Loader& loader) {
  LPWSTR version = nullptr;
  const HRESULT found = loader.available_browser_version(nullptr, &version);
  const bool usable = SUCCEEDED(found) && version != nullptr && *version != L'\0';
  CoTaskMemFree(version);
  return usable;
}

// The runtime is there when the loader finds it: the registry alone would refuse runtimes the loader
// finds (a fixed-version folder, a channel named by policy).
Result<void> ensure_webview_runtime() {
  auto loader = load_webview2_loader();
  if (!loader) return error_of(loader);
  if (!webview2_runtime_available(*loader)) {
    show_missing_webview2_runtime_dialog();
    return fail("the WebView2 Runtime is not installed");
  }
  return {};
}

Result<std::unique_ptr<WebviewEngine>> create_webview2_engine(const WebView2Loader& loader, HWND parent,
                                                              const config::WindowConfig& window,
                                                              std::shared_ptr<const WebviewSetup> setup,
                                                              WebviewHooks hooks) {
  auto engine = std::make_unique<WebView2Engine>(parent, window, std::move(setup), std::move(hooks));
  if (auto started = engine->start(loader); !started) return error_of(started);
  return std::unique_ptr<WebviewEngine>(std::move(engine));
}

Result<std::unique_ptr<WebviewEngine>> create_webview_engine(HWND parent, const config::WindowConfig& window,
                                                             std::shared_ptr<const WebviewSetup> setup,
                                                             WebviewHooks hooks) {
  auto loader = load_webview2_loader();
  if (!loader) return error_of(loader);
  return create_webview2_engine(*loader, parent, window, std::move(setup), std::move(hooks));
}

}  // namespace kelvo::shell

// The WebView2 web view: built when the Windows build has the WebView2 SDK.
#include <windows.h>
#include <shlwapi.h>

#include <WebView2.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/wide_text.hpp"
#include "shell/internal_origin_request.hpp"
#include "shell/win32/com_object.hpp"
#include "shell/own_pages.hpp"
#include "shell/page_recovery.hpp"
#include "shell/random_id.hpp"
#include "shell/win32/webview2_loader.hpp"
#include "shell/win32/webview2_message.hpp"
#include "shell/win32/webview2_options.hpp"
#include "shell/win32/webview2_runtime.hpp"
#include "shell/win32/webview2_engine.hpp"

namespace kelvo::generated {
extern const std::string_view webview2_relay_js;
}  // namespace kelvo::generated

namespace kelvo::shell {
namespace {

template <class T>
struct ComRelease {
  void operator()(T* object) const {
    if (object != nullptr) object->Release();
  }
};
template <class T>
using ComPtr = std::unique_ptr<T, ComRelease<T>>;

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

class WebView2Engine final : public WebviewEngine {
 public:
  WebView2Engine(HWND parent, const config::WindowConfig& window, std::shared_ptr<const WebviewSetup> setup,
                 WebviewHooks hooks)
      : parent_(parent), window_(window), setup_(std::move(setup)), hooks_(std::move(hooks)) {}

  Result<void> start(const WebView2Loader& loader) {
    const std::wstring data_folder = setup_->data_folder ? setup_->data_folder->wstring() : std::wstring();
    ComPtr<ICoreWebView2EnvironmentOptions> options(make_webview2_options(platform::widen(setup_->browser_arguments)));
    auto on_environment =
        make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [this, alive = alive_](HRESULT status, ICoreWebView2Environment* environment) -> HRESULT {
              if (!*alive) return S_OK;
              if (FAILED(status) || environment == nullptr) {
                fail_setup("cannot start the WebView2 environment", status);
                return S_OK;
              }
              environment->AddRef();
              environment_.reset(environment);
              create_controller();
              return S_OK;
            });
    const HRESULT result = loader.create_environment(nullptr, data_folder.empty() ? nullptr : data_folder.c_str(),
                                                      options.get(), on_environment.get());
    if (FAILED(result)) return fail("cannot start the WebView2 environment: " + platform::hresult_text(result));
    return {};
  }

  ~WebView2Engine() override {
    *alive_ = false;  // completions still in flight find the engine gone
    if (controller_) controller_->Close();
  }

  void resize(const RECT& client) override {
    if (controller_) controller_->put_Bounds(client);
  }

  [[nodiscard]] void* controller() const override { return controller_.get(); }

  void evaluate_script(const std::string& script) override {
    if (webview_) webview_->ExecuteScript(platform::widen(script).c_str(), nullptr);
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

  Result<void> open_devtools() override {
    if (!webview_) return fail("the web view is not ready yet");
    // The tools open on request even where the settings keep F12 and the context menu from opening them.
    ICoreWebView2Settings* settings = nullptr;
    if (SUCCEEDED(webview_->get_Settings(&settings))) {
      settings->put_AreDevToolsEnabled(TRUE);
      settings->Release();
    }
    const HRESULT result = webview_->OpenDevToolsWindow();
    if (FAILED(result)) return fail("cannot open the developer tools: " + platform::hresult_text(result));
    return {};
  }

  void set_color_scheme(std::optional<Theme> theme) override {
    color_scheme_ = theme;
    color_scheme_set_ = true;
    apply_color_scheme();
  }

 private:
  // Start-up ends here when the runtime cannot make the web view after all: the loop ends with 101 and
  // the reason, as for a runtime that is missing.
  void fail_setup(const std::string& what, HRESULT status) {
    hooks_.guard([&] { throw std::runtime_error("Failed to setup app: " + what + ": " + platform::hresult_text(status)); });
  }

  void create_controller() {
    auto on_controller =
        make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
            [this, alive = alive_](HRESULT status, ICoreWebView2Controller* controller) -> HRESULT {
              if (!*alive) return S_OK;
              if (FAILED(status) || controller == nullptr) {
                fail_setup("cannot create the WebView2 controller", status);
                return S_OK;
              }
              hooks_.guard([&] { attach(controller); });
              return S_OK;
            });
    const HRESULT result = environment_->CreateCoreWebView2Controller(parent_, on_controller.get());
    if (FAILED(result)) fail_setup("cannot create the WebView2 controller", result);
  }

  void attach(ICoreWebView2Controller* controller) {
    controller->AddRef();
    controller_.reset(controller);
    ICoreWebView2* webview = nullptr;
    if (FAILED(controller->get_CoreWebView2(&webview)) || webview == nullptr) {
      throw std::runtime_error("Failed to setup app: the WebView2 controller has no web view");
    }
    webview_.reset(webview);

    RECT client;
    GetClientRect(parent_, &client);
    controller->put_Bounds(client);

    ICoreWebView2Settings* settings = nullptr;
    if (SUCCEEDED(webview->get_Settings(&settings))) {
      settings->put_IsScriptEnabled(!window_.javascript_disabled);
      settings->put_IsWebMessageEnabled(TRUE);
      settings->put_IsZoomControlEnabled(window_.zoom_hotkeys_enabled);
#ifdef NDEBUG
      settings->put_AreDevToolsEnabled(window_.devtools.value_or(false));
#else
      settings->put_AreDevToolsEnabled(window_.devtools.value_or(true));
#endif
      settings->Release();
    }

    // Both scripts run before the page's own in every document, frames included.
    webview->AddScriptToExecuteOnDocumentCreated(platform::widen(setup_->page_script).c_str(), nullptr);
    webview->AddScriptToExecuteOnDocumentCreated(platform::widen(generated::webview2_relay_js).c_str(), nullptr);

    watch_top_document(webview);
    watch_processes(webview);
    listen_to_top_document(webview);
    listen_to_frames(webview);
    serve_internal_origin(webview);
    if (color_scheme_set_) apply_color_scheme();
    webview->Navigate(platform::widen(setup_->url).c_str());
  }

  // A page call: the runtime reports the sending document's address itself, which page scripts cannot
  // choose; the document's id is the engine's own, renewed whenever its frame shows another document. The
  // runtime reports no security origin, so the address alone classes the caller. The answer goes back to
  // the sending frame only.
  void take_message(ICoreWebView2WebMessageReceivedEventArgs* arguments, const std::string& document_id,
                    bool main_frame, std::function<void(std::string)> deliver) {
    auto message = read_web_message(arguments);
    if (!message) return;
    const CallingDocument document{.url = message->document, .origin = {}, .id = document_id, .main_frame = main_frame};
    hooks_.guard([&] { setup_->on_message(document, message->text, std::move(deliver)); });
  }

  // The top document: a new one on every navigation, and what the old one held goes with it.
  void watch_top_document(ICoreWebView2* webview) {
    auto on_content = make_handler<ICoreWebView2ContentLoadingEventHandler, ICoreWebView2*,
                                   ICoreWebView2ContentLoadingEventArgs*>(
        IID_ICoreWebView2ContentLoadingEventHandler,
        [this, alive = alive_](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) -> HRESULT {
          if (!*alive) return S_OK;
          document_id_ = random_id().value_or(std::string());
          hooks_.guard(hooks_.documents_replaced);
          return S_OK;
        });
    EventRegistrationToken token;
    webview->add_ContentLoading(on_content.get(), &token);
  }

  // The page's process ended: what its documents held goes, and the page is loaded again a bounded number
  // of times before the shell's own page says what happened. Without its browser process the web view is
  // gone for good, and so is the program's purpose: the loop ends with the reason.
  void watch_processes(ICoreWebView2* webview) {
    auto on_failed = make_handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                                  ICoreWebView2ProcessFailedEventArgs*>(
        IID_ICoreWebView2ProcessFailedEventHandler,
        [this, alive = alive_](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* arguments) -> HRESULT {
          COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
          if (!*alive || FAILED(arguments->get_ProcessFailedKind(&kind))) return S_OK;
          hooks_.guard([&] { page_process_failed(kind); });
          return S_OK;
        });
    EventRegistrationToken token;
    webview->add_ProcessFailed(on_failed.get(), &token);
  }

  void page_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
      throw std::runtime_error("the WebView2 browser process ended: the web view cannot show the page any more");
    }
    if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED &&
        kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
      return;  // a helper process or a frame's: the runtime recovers those itself
    }
    hooks_.documents_replaced();
    LPWSTR source = nullptr;
    webview_->get_Source(&source);
    const std::string address = platform::narrow(take_co_string(source));
    if (recovery_.on_process_ended(PageRecovery::Clock::now()) == PageRecovery::Step::Reload) {
      webview_->Navigate(platform::widen(address).c_str());
    } else {
      webview_->NavigateToString(platform::widen(page_process_ended_page(address)).c_str());
    }
  }

  void listen_to_top_document(ICoreWebView2* webview) {
    auto on_message = make_handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                   ICoreWebView2WebMessageReceivedEventArgs*>(
        IID_ICoreWebView2WebMessageReceivedEventHandler,
        [this, alive = alive_](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* arguments) -> HRESULT {
          if (!*alive) return S_OK;
          take_message(arguments, document_id_, true, [this, alive](std::string answer) {
            if (*alive && webview_) webview_->PostWebMessageAsString(platform::widen(answer).c_str());
          });
          return S_OK;
        });
    EventRegistrationToken token;
    webview->add_WebMessageReceived(on_message.get(), &token);
  }

  // Frames post to a channel of their own; runtimes without frame messages keep frames off the bridge.
  void listen_to_frames(ICoreWebView2* webview) {
    auto with_frames = query<ICoreWebView2_4>(webview, IID_ICoreWebView2_4);
    if (!with_frames) return;
    auto on_frame = make_handler<ICoreWebView2FrameCreatedEventHandler, ICoreWebView2*,
                                 ICoreWebView2FrameCreatedEventArgs*>(
        IID_ICoreWebView2FrameCreatedEventHandler,
        [this, alive = alive_](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* arguments) -> HRESULT {
          if (*alive) watch_frame(arguments);
          return S_OK;
        });
    EventRegistrationToken token;
    with_frames->add_FrameCreated(on_frame.get(), &token);
  }

  void watch_frame(ICoreWebView2FrameCreatedEventArgs* arguments) {
    ICoreWebView2Frame* created = nullptr;
    if (FAILED(arguments->get_Frame(&created)) || created == nullptr) return;
    ComPtr<ICoreWebView2Frame> frame(created);
    if (auto messaging = query<ICoreWebView2Frame2>(frame.get(), IID_ICoreWebView2Frame2)) {
      // Each document the frame shows gets an id of its own.
      auto document_id = std::make_shared<std::string>(random_id().value_or(std::string()));
      auto on_content = make_handler<ICoreWebView2FrameContentLoadingEventHandler, ICoreWebView2Frame*,
                                     ICoreWebView2ContentLoadingEventArgs*>(
          IID_ICoreWebView2FrameContentLoadingEventHandler,
          [document_id](ICoreWebView2Frame*, ICoreWebView2ContentLoadingEventArgs*) -> HRESULT {
            *document_id = random_id().value_or(std::string());
            return S_OK;
          });
      EventRegistrationToken token;
      messaging->add_ContentLoading(on_content.get(), &token);
      auto on_message = make_handler<ICoreWebView2FrameWebMessageReceivedEventHandler, ICoreWebView2Frame*,
                                     ICoreWebView2WebMessageReceivedEventArgs*>(
          IID_ICoreWebView2FrameWebMessageReceivedEventHandler,
          [this, alive = alive_, document_id](ICoreWebView2Frame* sender,
                                              ICoreWebView2WebMessageReceivedEventArgs* message) {
            if (!*alive) return S_OK;
            auto reply_to = query<ICoreWebView2Frame2>(sender, IID_ICoreWebView2Frame2);
            if (!reply_to) return S_OK;
            std::shared_ptr<ICoreWebView2Frame2> target(reply_to.release(), ComRelease<ICoreWebView2Frame2>());
            take_message(message, *document_id, false, [alive, target](std::string answer) {
              // A frame that has gone since refuses the post; nothing else receives it.
              if (*alive) target->PostWebMessageAsString(platform::widen(answer).c_str());
            });
            return S_OK;
          });
      messaging->add_WebMessageReceived(on_message.get(), &token);
    }
    // Frames inside frames, where the runtime reports them.
    if (auto parent = query<ICoreWebView2Frame7>(frame.get(), IID_ICoreWebView2Frame7)) {
      auto on_child = make_handler<ICoreWebView2FrameChildFrameCreatedEventHandler, ICoreWebView2Frame*,
                                   ICoreWebView2FrameCreatedEventArgs*>(
          IID_ICoreWebView2FrameChildFrameCreatedEventHandler,
          [this, alive = alive_](ICoreWebView2Frame*, ICoreWebView2FrameCreatedEventArgs* child) -> HRESULT {
            if (*alive) watch_frame(child);
            return S_OK;
          });
      EventRegistrationToken token;
      parent->add_FrameCreated(on_child.get(), &token);
    }
  }

  // The scheme belongs to the web view's profile, which runtimes older than the profile interface lack.
  void apply_color_scheme() {
    auto with_profile = query<ICoreWebView2_13>(webview_.get(), IID_ICoreWebView2_13);
    if (!with_profile) return;
    ICoreWebView2Profile* profile = nullptr;
    if (FAILED(with_profile->get_Profile(&profile)) || profile == nullptr) return;
    COREWEBVIEW2_PREFERRED_COLOR_SCHEME scheme = COREWEBVIEW2_PREFERRED_COLOR_SCHEME_AUTO;
    if (color_scheme_) {
      scheme = *color_scheme_ == Theme::Dark ? COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK
                                             : COREWEBVIEW2_PREFERRED_COLOR_SCHEME_LIGHT;
    }
    profile->put_PreferredColorScheme(scheme);
    profile->Release();
  }

  // Requests under the internal origin never leave the process: the shell answers them itself.
  void serve_internal_origin(ICoreWebView2* webview) {
    const std::wstring filter = platform::widen(internal_origin_request_filter(window_.use_https_scheme));
    webview->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    auto on_request = make_handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                   ICoreWebView2WebResourceRequestedEventArgs*>(
        IID_ICoreWebView2WebResourceRequestedEventHandler,
        [this, alive = alive_](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* arguments) -> HRESULT {
          if (!*alive || !environment_) return S_OK;
          ICoreWebView2WebResourceRequest* request = nullptr;
          if (FAILED(arguments->get_Request(&request)) || request == nullptr) return S_OK;
          LPWSTR uri = nullptr;
          request->get_Uri(&uri);
          request->Release();
          const InternalResponse answer = answer_internal_request(
              setup_->assets, platform::narrow(take_co_string(uri)), window_.use_https_scheme);
          IStream* body = SHCreateMemStream(answer.body.data(), static_cast<UINT>(answer.body.size()));
          const std::wstring headers = L"Content-Type: " + platform::widen(answer.content_type);
          ICoreWebView2WebResourceResponse* response = nullptr;
          environment_->CreateWebResourceResponse(body, answer.status, platform::widen(answer.reason).c_str(),
                                                  headers.c_str(), &response);
          if (body) body->Release();
          if (response) {
            arguments->put_Response(response);
            response->Release();
          }
          return S_OK;
        });
    EventRegistrationToken token;
    webview->add_WebResourceRequested(on_request.get(), &token);
  }

  HWND parent_;
  config::WindowConfig window_;
  std::shared_ptr<const WebviewSetup> setup_;
  WebviewHooks hooks_;
  std::string document_id_;  // the top document's; a new one with every document the web view shows
  PageRecovery recovery_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  std::optional<Theme> color_scheme_;
  bool color_scheme_set_ = false;  // until then the profile keeps whatever it has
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

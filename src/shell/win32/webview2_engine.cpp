// The WebView2 web view. Compiled only when the build is given the WebView2 SDK (KELVO_WEBVIEW2_SDK).
#include <windows.h>
#include <initguid.h>  // defines the SDK's interface ids in this one unit
#include <shlwapi.h>

#include <WebView2.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "main_window.hpp"
#include "platform/environment.hpp"
#include "platform/wide_text.hpp"
#include "shell/win32/webview_engine.hpp"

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

// A completion or event handler of the SDK backed by a callable. COM reference counting, nothing else.
template <class Interface, class... Arguments>
class Handler final : public Interface {
 public:
  using Function = std::function<HRESULT(Arguments...)>;
  Handler(REFIID iid, Function function) : iid_(iid), function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, iid_) || IsEqualIID(riid, IID_IUnknown)) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override { return function_(arguments...); }

 private:
  IID iid_;
  Function function_;
  std::atomic<ULONG> references_ = 1;
};

template <class Interface, class... Arguments, class Function>
Interface* make_handler(REFIID iid, Function function) {
  return new Handler<Interface, Arguments...>(iid, std::move(function));
}

std::wstring take_co_string(LPWSTR text) {
  std::wstring value = text ? text : L"";
  CoTaskMemFree(text);
  return value;
}

class WebView2Engine final : public WebviewEngine {
 public:
  WebView2Engine(HWND parent, const config::WindowConfig& window, std::shared_ptr<const WebviewSetup> setup,
                 HandlerGuard guard)
      : parent_(parent), window_(window), setup_(std::move(setup)), guard_(std::move(guard)) {}

  Result<void> start() {
    // Browser arguments travel in the variable the runtime documents for them.
    platform::set_environment_variable("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", setup_->browser_arguments);
    const std::wstring data_folder = setup_->data_folder ? setup_->data_folder->wstring() : std::wstring();
    const HRESULT result = CreateCoreWebView2EnvironmentWithOptions(
        nullptr, data_folder.empty() ? nullptr : data_folder.c_str(), nullptr,
        make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [this](HRESULT status, ICoreWebView2Environment* environment) -> HRESULT {
              if (FAILED(status) || environment == nullptr) return status;
              environment->AddRef();
              environment_.reset(environment);
              return environment->CreateCoreWebView2Controller(
                  parent_, make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                            ICoreWebView2Controller*>(
                               IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                               [this](HRESULT created, ICoreWebView2Controller* controller) -> HRESULT {
                                 if (FAILED(created) || controller == nullptr) return created;
                                 guard_([&] { attach(controller); });
                                 return S_OK;
                               }));
            }));
    if (FAILED(result)) return fail("cannot start the WebView2 environment (HRESULT " + std::to_string(result) + ")");
    return {};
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
    if (FAILED(result)) return fail("cannot open the developer tools (HRESULT " + std::to_string(result) + ")");
    return {};
  }

  void set_color_scheme(std::optional<Theme> theme) override {
    color_scheme_ = theme;
    color_scheme_set_ = true;
    apply_color_scheme();
  }

 private:
  void attach(ICoreWebView2Controller* controller) {
    controller->AddRef();
    controller_.reset(controller);
    ICoreWebView2* webview = nullptr;
    controller->get_CoreWebView2(&webview);
    webview_.reset(webview);

    RECT client;
    GetClientRect(parent_, &client);
    controller->put_Bounds(client);

    ICoreWebView2Settings* settings = nullptr;
    if (SUCCEEDED(webview->get_Settings(&settings))) {
      settings->put_IsScriptEnabled(!window_.javascript_disabled);
      settings->put_IsZoomControlEnabled(window_.zoom_hotkeys_enabled);
#ifdef NDEBUG
      settings->put_AreDevToolsEnabled(window_.devtools.value_or(false));
#else
      settings->put_AreDevToolsEnabled(window_.devtools.value_or(true));
#endif
      settings->Release();
    }

    webview->AddScriptToExecuteOnDocumentCreated(platform::widen(setup_->page_script).c_str(), nullptr);
    webview->AddScriptToExecuteOnDocumentCreated(platform::widen(generated::webview2_relay_js).c_str(), nullptr);

    EventRegistrationToken token;
    webview->add_WebMessageReceived(
        make_handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                     ICoreWebView2WebMessageReceivedEventArgs*>(
            IID_ICoreWebView2WebMessageReceivedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* arguments) -> HRESULT {
              LPWSTR source = nullptr;
              LPWSTR message = nullptr;
              arguments->get_Source(&source);
              if (FAILED(arguments->TryGetWebMessageAsString(&message))) {
                CoTaskMemFree(source);
                return S_OK;
              }
              // The runtime reports the sending document's address; page scripts cannot choose it.
              const std::string document = platform::narrow(take_co_string(source));
              const std::string text = platform::narrow(take_co_string(message));
              guard_([&] {
                setup_->on_message({.url = document, .origin = {}, .id = {}, .main_frame = true}, text,
                                   [this](std::string answer) {
                  if (webview_) webview_->PostWebMessageAsString(platform::widen(answer).c_str());
                });
              });
              return S_OK;
            }),
        &token);

    serve_internal_origin(webview);
    if (color_scheme_set_) apply_color_scheme();
    webview->Navigate(platform::widen(setup_->url).c_str());
  }

  // The scheme belongs to the web view's profile, which runtimes older than the profile interface lack.
  void apply_color_scheme() {
    if (!webview_) return;
    ICoreWebView2_13* with_profile = nullptr;
    if (FAILED(webview_->QueryInterface(IID_ICoreWebView2_13, reinterpret_cast<void**>(&with_profile)))) return;
    ICoreWebView2Profile* profile = nullptr;
    if (SUCCEEDED(with_profile->get_Profile(&profile)) && profile != nullptr) {
      COREWEBVIEW2_PREFERRED_COLOR_SCHEME scheme = COREWEBVIEW2_PREFERRED_COLOR_SCHEME_AUTO;
      if (color_scheme_) {
        scheme = *color_scheme_ == Theme::Dark ? COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK
                                               : COREWEBVIEW2_PREFERRED_COLOR_SCHEME_LIGHT;
      }
      profile->put_PreferredColorScheme(scheme);
      profile->Release();
    }
    with_profile->Release();
  }

  // Requests under the internal origin are answered from the embedded page files, or with 404.
  void serve_internal_origin(ICoreWebView2* webview) {
    const std::wstring filter = platform::widen(internal_origin(window_.use_https_scheme).href() + "*");
    webview->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    EventRegistrationToken token;
    webview->add_WebResourceRequested(
        make_handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                     ICoreWebView2WebResourceRequestedEventArgs*>(
            IID_ICoreWebView2WebResourceRequestedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* arguments) -> HRESULT {
              ICoreWebView2WebResourceRequest* request = nullptr;
              arguments->get_Request(&request);
              LPWSTR uri = nullptr;
              request->get_Uri(&uri);
              request->Release();
              const std::string address = platform::narrow(take_co_string(uri));
              auto parsed = util::Url::parse(address);
              const auto found =
                  parsed && setup_->assets ? find_asset(*setup_->assets, parsed->pathname()) : std::nullopt;
              ICoreWebView2WebResourceResponse* response = nullptr;
              if (found) {
                IStream* stream = SHCreateMemStream(found->bytes->data(), static_cast<UINT>(found->bytes->size()));
                environment_->CreateWebResourceResponse(stream, 200, L"OK", L"", &response);
                if (stream) stream->Release();
              } else {
                environment_->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", &response);
              }
              arguments->put_Response(response);
              if (response) response->Release();
              return S_OK;
            }),
        &token);
  }

  HWND parent_;
  config::WindowConfig window_;
  std::shared_ptr<const WebviewSetup> setup_;
  HandlerGuard guard_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  std::optional<Theme> color_scheme_;
  bool color_scheme_set_ = false;  // until then the profile keeps whatever it has
};

}  // namespace

Result<std::unique_ptr<WebviewEngine>> create_webview_engine(HWND parent, const config::WindowConfig& window,
                                                             std::shared_ptr<const WebviewSetup> setup,
                                                             HandlerGuard guard) {
  auto engine = std::make_unique<WebView2Engine>(parent, window, std::move(setup), std::move(guard));
  if (auto started = engine->start(); !started) return std::unexpected(started.error());
  return std::unique_ptr<WebviewEngine>(std::move(engine));
}

}  // namespace kelvo::shell

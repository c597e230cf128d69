/*
 * Builds the COM options object that carries the browser arguments and target runtime version to
 * the WebView2 runtime. One private class keeps the settings as wide strings: its setters replace
 * them, and its getters pass a fresh copy through co_string, so a caller never holds a pointer
 * into the object. Single sign-on with the system account is fixed at off.
 */
#include "shell/win32/webview2_options.hpp"

#include <cstring>
#include <utility>

#include "shell/win32/com_object.hpp"

namespace kelvo::shell {
namespace {

// The runtime copies each text it reads; COM hands them over in task memory.
HRESULT co_string(const std::wstring& text, LPWSTR* value) {
  if (value == nullptr) return E_POINTER;
  // The extra character is the terminator: "ab" needs (2 + 1) * 2 = 6 bytes. The caller owns the
  // block and frees it with CoTaskMemFree.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *value = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*value == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*value, text.c_str(), bytes);
  return S_OK;
}

class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
 public:
  explicit EnvironmentOptions(std::wstring arguments)
      : ComObject(IID_ICoreWebView2EnvironmentOptions),
        arguments_(std::move(arguments)),
        target_version_(webview2_target_version()) {}

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return co_string(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    // A null pointer clears the text, since a std::wstring must not be assigned from null.
    arguments_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return co_string(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    language_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return co_string(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    target_version_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  // Accepts either value but stores nothing, so the getter goes on answering FALSE.
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return S_OK; }

 private:
  std::wstring arguments_;
  std::wstring language_;
  std::wstring target_version_;
};

}  // namespace

ICoreWebView2EnvironmentOptions* make_webview2_options(std::wstring browser_arguments) {
  return new EnvironmentOptions(std::move(browser_arguments));
}

// Set by the build from the SDK's own header, which this toolchain cannot include whole.
const wchar_t* webview2_target_version() { return KELVO_WEBVIEW2_TARGET_VERSION; }

}  // namespace kelvo::shell

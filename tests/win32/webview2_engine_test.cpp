// The parts of the WebView2 engine that are the shell's own, against the real loader library where one
// is needed; no web view runtime runs here.
#include <gtest/gtest.h>
#include <windows.h>

#include <WebView2.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>

#include "shell/win32/webview2_loader.hpp"
#include "shell/win32/webview2_message.hpp"
#include "shell/win32/webview2_options.hpp"

namespace kelvo::shell {
namespace {

template <class T>
struct Released {
  void operator()(T* object) const { object->Release(); }
};

std::wstring take(LPWSTR text) {
  std::wstring value = text ? text : L"";
  CoTaskMemFree(text);
  return value;
}

TEST(WebView2Options, HandTheRuntimeTheBrowserArgumentsAndTheSdksTargetVersion) {
  const std::wstring arguments =
      L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required "
      L"--proxy-server=http://proxy.test:3128";
  std::unique_ptr<ICoreWebView2EnvironmentOptions, Released<ICoreWebView2EnvironmentOptions>> options(
      make_webview2_options(arguments));
  LPWSTR text = nullptr;
  ASSERT_EQ(options->get_AdditionalBrowserArguments(&text), S_OK);
  EXPECT_EQ(take(text), arguments);
  ASSERT_EQ(options->get_TargetCompatibleBrowserVersion(&text), S_OK);
  const std::wstring version = take(text);
  EXPECT_EQ(version, webview2_target_version());
  EXPECT_TRUE(std::regex_match(version, std::wregex(L"[1-9][0-9]*\\.[0-9]+\\.[0-9]+\\.[0-9]+"))) << version.size();
  ASSERT_EQ(options->get_Language(&text), S_OK);
  EXPECT_EQ(take(text), L"");  // the system's language
  BOOL single_sign_on = TRUE;
  ASSERT_EQ(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&single_sign_on), S_OK);
  EXPECT_FALSE(single_sign_on);
  EXPECT_EQ(options->get_AdditionalBrowserArguments(nullptr), E_POINTER);
}

TEST(WebView2Options, AnswerOnlyTheirOwnInterfaceAndCountReferences) {
  ICoreWebView2EnvironmentOptions* options = make_webview2_options(L"");
  void* found = nullptr;
  ASSERT_EQ(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions, &found), S_OK);
  EXPECT_EQ(found, options);
  ASSERT_EQ(options->QueryInterface(IID_IUnknown, &found), S_OK);
  // Later option interfaces are not offered: the runtime then keeps its defaults for them.
  EXPECT_EQ(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions2, &found), E_NOINTERFACE);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(options->Release(), 2u);
  EXPECT_EQ(options->Release(), 1u);
  EXPECT_EQ(options->Release(), 0u);
}

// The loader is looked for in one folder only, and its absence is a plain error.
TEST(WebView2Loader, LoadsFromTheGivenFolderOnlyAndSaysWhyItCannot) {
  const std::filesystem::path shipped = std::filesystem::path(KELVO_WEBVIEW2_LOADER).parent_path();
  auto loader = load_webview2_loader(shipped);
  ASSERT_TRUE(loader) << loader.error().message;
  EXPECT_NE(loader->create_environment, nullptr);
  EXPECT_NE(loader->available_browser_version, nullptr);

  const auto empty = std::filesystem::temp_directory_path() / "kelvo-no-loader";
  std::filesystem::create_directories(empty);
  auto missing = load_webview2_loader(empty);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("cannot load the WebView2 loader"), std::string::npos);
  EXPECT_NE(missing.error().message.find("WebView2Loader.dll"), std::string::npos) << missing.error().message;

  const auto broken = std::filesystem::temp_directory_path() / "kelvo-broken-loader";
  std::filesystem::create_directories(broken);
  std::ofstream(broken / "WebView2Loader.dll", std::ios::binary) << "not a library";
  EXPECT_FALSE(load_webview2_loader(broken));
}

// Without a runtime the real loader finds none: the shell then tells the user instead of opening a
// window that can never show the page.
TEST(WebView2Loader, FindsNoRuntimeWhereNoneIsInstalled) {
  auto loader = load_webview2_loader(std::filesystem::path(KELVO_WEBVIEW2_LOADER).parent_path());
  ASSERT_TRUE(loader) << loader.error().message;
  LPWSTR version = nullptr;
  const HRESULT found = loader->available_browser_version(nullptr, &version);
  EXPECT_TRUE(FAILED(found) || version == nullptr) << std::hex << found;
  CoTaskMemFree(version);
}

// COM objects are deleted by their own Release, never through an interface pointer: the interfaces
// have no virtual destructor by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// A message as the runtime hands it over: the sender's address and either text or other JSON.
class Message final : public ICoreWebView2WebMessageReceivedEventArgs {
 public:
  Message(const wchar_t* source, const wchar_t* text) : source_(source), text_(text) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return copy(source_, source); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override { return copy(L"{}", json); }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    *text = nullptr;
    return text_ ? copy(text_, text) : E_INVALIDARG;  // what the runtime answers for a message that is not text
  }

 private:
  static HRESULT copy(const wchar_t* from, LPWSTR* to) {
    if (from == nullptr) return E_FAIL;
    const std::size_t bytes = (std::wcslen(from) + 1) * sizeof(wchar_t);
    *to = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    std::memcpy(*to, from, bytes);
    return S_OK;
  }
  const wchar_t* source_;
  const wchar_t* text_;
};
#pragma GCC diagnostic pop

TEST(WebView2Message, TextFromANamedSenderBecomesACallAndNothingElseDoes) {
  Message call(L"http://127.0.0.1:5173/frames/inner.html", L"{\"cmd\":\"plugin:app|name\",\"caf\u00e9\":1}");
  const auto read = read_web_message(&call);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->document, "http://127.0.0.1:5173/frames/inner.html");
  EXPECT_EQ(read->text, "{\"cmd\":\"plugin:app|name\",\"caf\xc3\xa9\":1}");

  Message not_text(L"http://127.0.0.1:5173/", nullptr);
  EXPECT_FALSE(read_web_message(&not_text));
  Message no_sender(nullptr, L"{}");
  EXPECT_FALSE(read_web_message(&no_sender));
  Message empty_sender(L"", L"{}");
  EXPECT_FALSE(read_web_message(&empty_sender));
  EXPECT_FALSE(read_web_message(nullptr));
}

}  // namespace
}  // namespace kelvo::shell

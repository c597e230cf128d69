// The internal origin's answers on WebView2: a request the shell cannot answer fails closed rather than going
// on to the network, and a Range request gets its part.
#include <gtest/gtest.h>
#include <windows.h>

#include <WebView2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_run.hpp"
#include "shell/embedded_assets.hpp"
#include "util/log.hpp"

namespace kelvo::shell {
namespace {

using scripted_webview2::Script;

constexpr wchar_t clip_address[] = L"http://kelvo.localhost/clip.wasm";

// Each byte is the digit of its own offset, so a part's body shows which bytes were taken.
EmbeddedAssets clip_assets() {
  EmbeddedAssets assets;
  const std::string clip = "0123456789";
  assets.files.emplace("clip.wasm", std::vector<std::uint8_t>(clip.begin(), clip.end()));
  return assets;
}

// An engine already showing its page when the constructor returns. The assets are passed by
// pointer, so the tests declare them first and they outlive the run.
struct InternalPage : EngineRun {
  InternalPage(HWND window, const EmbeddedAssets* assets, Script script = {})
      : EngineRun(window, std::move(script), main_window(), assets) {
    complete();
    runtime.navigate(page_address);
  }
};

TEST_F(ScriptedEngine, AnInternalRequestTheShellCannotAnswerFailsClosedAndIsLogged) {
  const EmbeddedAssets assets = clip_assets();
  // The three calls fail at different stages: getting the request, reading its address and
  // building the answer.
  for (const char* failing_call : {"ICoreWebView2WebResourceRequestedEventArgs.get_Request",
                                   "ICoreWebView2WebResourceRequest.get_Uri",
                                   "ICoreWebView2Environment.CreateWebResourceResponse"}) {
    SCOPED_TRACE(failing_call);
    std::vector<std::string> logged;
    util::set_log_sink([&](util::LogLevel, std::string_view, std::string_view text) { logged.emplace_back(text); });
    {
      // The inner scope ends the run while the sink is still set, so lines logged during its
      // teardown are counted too.
      InternalPage run(window_, &assets);
      // Set only once the page is open, so the start runs without the fault. The 500 is expected
      // even where creating a response is itself the call that fails.
      run.runtime.fail_from_now(failing_call, E_OUTOFMEMORY);
      const auto answered = run.runtime.web_resource_requested(clip_address);
      ASSERT_TRUE(answered.response) << "the request went on to the network";
      EXPECT_EQ(answered.response->status, 500);
      EXPECT_EQ(answered.response->body, "");
      run.engine.reset();
      expect_clean(run.runtime);
    }
    util::set_log_sink({});
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "a request of the internal origin could not be answered"), 1);
  }
}

TEST_F(ScriptedEngine, AnInternalRangeRequestGetsItsPartOrUnsatisfiable) {
  const EmbeddedAssets assets = clip_assets();
  InternalPage run(window_, &assets);
  // A null `range` sends no Range header at all; `headers` is the complete expected text, one
  // header to a line.
  struct Row {
    const wchar_t* range;
    int status;
    std::string body;
    std::wstring headers;
  };
  for (const Row& row : {Row{nullptr, 200, "0123456789", L"Content-Type: application/wasm\nAccept-Ranges: bytes"},
                         Row{L"bytes=2-4", 206, "234",
                             L"Content-Type: application/wasm\nAccept-Ranges: bytes\nContent-Range: bytes 2-4/10"},
                         Row{L"bytes=12-", 416, "",
                             L"Content-Type: application/wasm\nAccept-Ranges: bytes\nContent-Range: bytes */10"}}) {
    SCOPED_TRACE(row.range ? std::string(row.range, row.range + wcslen(row.range)) : "no range");
    std::vector<std::pair<std::wstring, std::wstring>> headers;
    // HTTP header names ignore case, so the lower-case spelling has to work as well.
    if (row.range) headers.emplace_back(L"range", row.range);
    const auto answered = run.runtime.web_resource_requested(clip_address, L"GET", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA,
                                                             COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT,
                                                             headers);
    ASSERT_TRUE(answered.response);
    EXPECT_EQ(answered.response->status, row.status);
    EXPECT_EQ(answered.response->body, row.body);
    EXPECT_EQ(answered.response->headers, row.headers);
  }
  // One page answers all the rows in turn, so the engine is ended once, after the last of them,
  // and the runtime is checked then.
  run.engine.reset();
  expect_clean(run.runtime);
}

}  // namespace
}  // namespace kelvo::shell

// A top document whose response's CSP sandboxes it is opaque on WebView2, whatever its address. The runtime
// reports the response apart from the navigation, in no promised order: the document's calls wait for it.
#include <gtest/gtest.h>
#include <windows.h>

#include <WebView2.h>

#include <string>
#include <vector>

#include "engine_run.hpp"

namespace kelvo::shell {
namespace {

using scripted_webview2::Script;

constexpr wchar_t version_call[] = L"{\"cmd\":\"plugin:app|version\"}";
const std::vector<std::pair<std::wstring, std::wstring>> sandboxing{
    {L"Content-Type", L"text/html"}, {L"content-security-policy", L"default-src 'self'"},
    {L"Content-Security-Policy", L"sandbox allow-scripts"}};
const std::vector<std::pair<std::wstring, std::wstring>> plain{{L"Content-Type", L"text/html"}};

// The origins the shell was given for the calls it took, in order.
std::vector<std::string> origins_taken(EngineRun& run) {
  run.run_posted();
  std::vector<std::string> origins;
  for (const auto& call : run.calls) origins.push_back(call.document.origin);
  return origins;
}

TEST_F(ScriptedEngine, ATopDocumentSandboxedByItsResponseIsOpaqueWhicheverComesFirst) {
  enum class Order { response_first, calls_first, redirected };
  for (const Order order : {Order::response_first, Order::calls_first, Order::redirected}) {
    for (const bool sandboxed : {true, false}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(order)) + (sandboxed ? " sandboxed" : " plain"));
      EngineRun run(window_, {});
      run.complete();
      const auto& headers = sandboxed ? sandboxing : plain;
      if (order == Order::redirected) {
        // The redirect's own response says nothing; the page's does.
        run.runtime.navigation_starting(L"http://127.0.0.1:5173/login");
        run.runtime.web_resource_response_received(L"http://127.0.0.1:5173/login", sandboxed ? plain : sandboxing, 302);
        run.runtime.navigation_starting(page_address, false, true);
      } else {
        run.runtime.navigation_starting(page_address);
      }
      if (order != Order::calls_first) run.runtime.web_resource_response_received(page_address, headers);
      run.runtime.content_loading();
      run.runtime.web_message(page_address, version_call);
      if (order == Order::calls_first) {
        EXPECT_TRUE(origins_taken(run).empty()) << "a call was taken on the document's address alone";
        run.runtime.web_resource_response_received(L"http://127.0.0.1:5173/app.js", sandboxing);
        EXPECT_TRUE(origins_taken(run).empty()) << "another resource's response decided";
        run.runtime.web_resource_response_received(page_address, headers);
      }
      EXPECT_EQ(origins_taken(run), std::vector<std::string>{sandboxed ? "null" : ""});
      run.runtime.navigation_completed();
      run.engine.reset();
      expect_clean(run.runtime);
    }
  }
}

TEST_F(ScriptedEngine, WithoutTheResponseTheNavigationsEndDecidesAndAnOlderRuntimeGoesByTheAddress) {
  {
    EngineRun run(window_, {});
    run.complete();
    run.runtime.navigation_starting(page_address);
    run.runtime.content_loading();
    run.runtime.web_message(page_address, version_call);
    EXPECT_TRUE(origins_taken(run).empty());
    run.runtime.navigation_completed();
    EXPECT_EQ(origins_taken(run), std::vector<std::string>{""});
    // Too late to lift nothing, not too late to sandbox: the next call is opaque.
    run.runtime.web_resource_response_received(page_address, sandboxing);
    run.runtime.web_message(page_address, version_call);
    EXPECT_EQ(origins_taken(run), (std::vector<std::string>{"", "null"}));
    run.engine.reset();
    expect_clean(run.runtime);
  }
  {
    Script older;
    older.older_runtime = true;
    EngineRun run(window_, older);
    run.complete();
    run.runtime.navigation_starting(page_address);
    run.runtime.content_loading();
    run.runtime.web_message(page_address, version_call);
    EXPECT_EQ(origins_taken(run), std::vector<std::string>{""});
    run.engine.reset();
    expect_clean(run.runtime);
  }
}

}  // namespace
}  // namespace kelvo::shell

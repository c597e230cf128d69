// What other sites store in the profile lasts one run: the engine has the runtime clear each origin it saw
// a document of, at exit and, for a run that never reached its exit, at the next start.

#include <gtest/gtest.h>
#include <windows.h>

#include <WebView2.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine_run.hpp"
#include "shell/foreign_origins.hpp"
#include "util/log.hpp"

namespace kelvo::shell {
namespace {

// One recorded DevTools call as `texts_of` returns it: the method, a bar, then the JSON
// parameters. Comparing the whole string checks the origin and the storage types together.
constexpr char clear_other_test[] =
    R"(Storage.clearDataForOrigin|{"origin":"https://other.test","storageTypes":"all"})";

// Gives each test its own data folder, named after the running test, so that no test reads the
// list another one wrote.
class ForeignSiteData : public ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    folder_ = std::filesystem::temp_directory_path() /
              ("kelvo-foreign-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // An aborted run may have left this folder behind, and its list would count as an earlier
    // run's; it goes before the test starts.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    ScriptedEngine::TearDown();
  }
  // A run whose profile keeps the page source's site only, in this test's folder.
  std::function<void(WebviewSetup&)> kept_profile() const {
    // The folder is captured by value, so the returned function does not depend on the fixture.
    // The parse result is dereferenced unchecked, so `page_url` must be a valid address.
    return [folder = folder_](WebviewSetup& setup) {
      setup.data_folder = folder;
      setup.keeps_site_data = [](std::string_view site) { return keep_site_data(site, *net::Url::parse(page_url)); };
    };
  }
  // What an earlier run listed and never cleared, as a killed run leaves it.
  void listed_before(const std::vector<std::string>& addresses) const {
    ForeignOrigins listed;
    // The predicate keeps no site, so even an address of the page source's own site gets into the
    // list, which the next-start test relies on.
    for (const auto& address : addresses) listed.note(address, [](std::string_view) { return false; });
    ASSERT_TRUE(write_foreign_origins(folder_, listed));
  }
  std::vector<std::string> listed_now() const { return read_foreign_origins(folder_).origins(); }
  std::filesystem::path folder_;
};

// Two documents of other.test make one entry, and the frame's last document, on the page source's
// host, makes none.
TEST_F(ForeignSiteData, AnotherSitesDocumentIsListedAndItsOriginAloneClearedAtExit) {
  EngineRun run(window_, {}, kept_profile());
  run.complete();
  run.runtime.navigation_starting(page_address);
  const int frame = run.runtime.frame_created(L"other");
  run.runtime.frame_navigation_starting(frame, L"https://other.test/embed.html?id=1");
  run.runtime.frame_navigation_starting(frame, L"https://other.test/again.html");
  run.runtime.frame_navigation_starting(frame, L"http://127.0.0.1:5173/frames/inner.html");
  EXPECT_EQ(listed_now(), std::vector<std::string>{"https://other.test"}) << "listed before the run could be killed";
  EXPECT_TRUE(run.runtime.texts_of("ICoreWebView2.CallDevToolsProtocolMethod").empty()) << "nothing to clear at start";

  run.engine.reset();
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.CallDevToolsProtocolMethod"), std::vector<std::string>{clear_other_test});
  // The clearing goes through the web view, so it has to be called before the controller closes
  // it.
  EXPECT_LT(run.runtime.first_index("ICoreWebView2.CallDevToolsProtocolMethod"),
            run.runtime.first_index("ICoreWebView2Controller.Close"));
  EXPECT_TRUE(listed_now().empty()) << "cleared, no longer listed";
  expect_clean(run.runtime);
}

TEST_F(ForeignSiteData, WhatAKilledRunListedIsClearedAtTheNextStartButNeverThePageSourcesSite) {
  // The second address differs from the page source's in its port alone and still counts as its
  // site: of the two listed origins, one is cleared.
  listed_before({"https://other.test", "http://127.0.0.1:9999"});
  EngineRun run(window_, {}, kept_profile());
  run.complete();
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.CallDevToolsProtocolMethod"), std::vector<std::string>{clear_other_test});
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate"), std::vector<std::string>{page_url});
  // The page was navigated to above while this call was still pending, so the start does not wait
  // for the clearing.
  EXPECT_EQ(run.runtime.complete_devtools_calls(), 1);
  EXPECT_TRUE(run.reported.empty());
  expect_clean(run.runtime);
}

// A clearing can fail in two places: in the call's own return value, or later in the status handed
// to its completion.
TEST_F(ForeignSiteData, AFailedClearingIsLoggedOnceAndTheStartGoesOn) {
  const struct {
    const char* name;
    scripted_webview2::Script script;
  } faults[] = {
      {"the call refused", failing("ICoreWebView2.CallDevToolsProtocolMethod", E_FAIL)},
      {"the call failed later", [] {
         scripted_webview2::Script script;
         script.devtools_status = E_FAIL;
         return script;
       }()},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.name);
    // Two origins make two failures, so a single log line shows that they are reported together.
    // The list is written anew for each fault.
    listed_before({"https://other.test", "https://another.test:8443"});
    std::vector<std::string> logged;
    util::set_log_sink([&](util::LogLevel, std::string_view, std::string_view text) { logged.emplace_back(text); });
    EngineRun run(window_, fault.script, kept_profile());
    run.complete();
    // The later failure arrives here, so the log sink has to stay in place until after this call.
    run.runtime.complete_devtools_calls();
    util::set_log_sink({});
    EXPECT_EQ(std::ranges::count_if(logged, [](const std::string& text) {
                return text.starts_with("cannot clear what other sites stored: ");
              }), 1);
    // One call for each origin: the first failure does not keep the second from being tried.
    EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.CallDevToolsProtocolMethod").size(), 2u);
    EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate"), std::vector<std::string>{page_url});
    EXPECT_TRUE(run.reported.empty());
    run.engine.reset();
    EXPECT_EQ(listed_now().size(), 2u) << "not cleared: listed for the next start";
  }
}

}  // namespace
}  // namespace kelvo::shell

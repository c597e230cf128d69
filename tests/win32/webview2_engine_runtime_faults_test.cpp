// The WebView2 engine when its runtime fails under it, against the scripted runtime: the browser process
// ending (a new web view, set up as the first, on the page source; a bounded number of times), a controller
// creation that fails once, an interrupted clearing, and environments that share one browser process.
#include <gtest/gtest.h>
#include <windows.h>

#include <WebView2.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine_run.hpp"
#include "platform/wide_text.hpp"
#include "shell/win32/com_object.hpp"
#include "shell/win32/com_ptr.hpp"
#include "shell/win32/webview2_options.hpp"

namespace kelvo::shell {
namespace {

using scripted_webview2::Script;

constexpr wchar_t faults_call[] = L"{\"cmd\":\"plugin:app|version\"}";

// The slots every creation sets up, each once per web view.
const char* const set_up_once_per_web_view[] = {
    "ICoreWebView2Controller.put_Bounds",
    "ICoreWebView2Settings.put_IsScriptEnabled",
    "ICoreWebView2Settings.put_IsWebMessageEnabled",
    "ICoreWebView2Settings3.put_AreBrowserAcceleratorKeysEnabled",
    "ICoreWebView2Controller4.put_AllowExternalDrop",
    "ICoreWebView2.add_WebMessageReceived",
    "ICoreWebView2.add_ProcessFailed",
    "ICoreWebView2.add_ContentLoading",
    "ICoreWebView2.add_WebResourceRequested",
    "ICoreWebView2.add_NewWindowRequested",
    "ICoreWebView2.add_PermissionRequested",
    "ICoreWebView2_4.add_FrameCreated",
};

ComPtr<ICoreWebView2Environment5> query_environment5(ICoreWebView2Environment* environment) {
  void* found = nullptr;
  if (FAILED(environment->QueryInterface(IID_ICoreWebView2Environment5, &found))) return nullptr;
  return ComPtr<ICoreWebView2Environment5>(static_cast<ICoreWebView2Environment5*>(found));
}

class ScriptedRuntimeFaults : public ScriptedEngine {
 protected:
  // The browser process ends under a loaded page; the engine makes the new web view after the event.
  static void browser_exits_then_web_view_is_made(EngineRun& run) {
    run.runtime.browser_process_exited();
    ASSERT_TRUE(run.reported.empty()) << run.reported[0];
    ASSERT_TRUE(run.runtime.closed_with_browser_process());
    ASSERT_FALSE(run.runtime.environment_pending()) << "not inside the runtime's event";
    run.run_last_delayed();
    ASSERT_TRUE(run.runtime.environment_pending());
    run.complete();
  }
  static void give_back(EngineRun& run) {
    run.engine.reset();
    run.run_posted();
    for (const auto& held : run.runtime.outside_references()) ADD_FAILURE() << "still held: " << held;
    expect_clean(run.runtime);
  }
};

TEST_F(ScriptedRuntimeFaults, AfterTheBrowserProcessEndsANewWebViewIsSetUpAsTheFirstOnThePageSource) {
  EngineRun run(window_, {});
  run.complete();
  run.runtime.navigate(L"http://127.0.0.1:5173/elsewhere");
  const int frame = run.runtime.frame_created(L"inner");
  run.runtime.frame_navigation_starting(frame, page_address);
  run.runtime.frame_content_loading(frame);
  run.engine->set_visible(false);  // minimised meanwhile: the new web view starts hidden
  const int replaced = run.documents_replaced;

  browser_exits_then_web_view_is_made(run);
  EXPECT_TRUE(run.reported.empty());
  EXPECT_GT(run.documents_replaced, replaced);
  EXPECT_EQ(run.runtime.texts_of("CreateCoreWebView2EnvironmentWithOptions").size(), 2u);
  // The page source, not where the lost web view had got to.
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate"), (std::vector<std::string>{page_url, page_url}));
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.AddScriptToExecuteOnDocumentCreated").size(), 4u);
  for (const char* slot : set_up_once_per_web_view) EXPECT_EQ(run.runtime.texts_of(slot).size(), 2u) << slot;
  EXPECT_EQ(run.runtime.last_text("ICoreWebView2Controller.put_IsVisible"), "0");
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2Profile2.ClearBrowsingData").size(), 1u) << "once a run";
  // The new web view's page is served: a call is answered in its document.
  run.runtime.navigate(page_address);
  run.runtime.web_message(page_address, faults_call);
  run.run_posted();
  ASSERT_EQ(run.calls.size(), 1u);
  run.calls[0].deliver("answer");
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.PostWebMessageAsString"), std::vector<std::string>{"answer"});
  give_back(run);
}

TEST_F(ScriptedRuntimeFaults, ABrowserProcessThatKeepsEndingGetsThreeNewWebViewsThenTheLoopEndsWithTheReason) {
  EngineRun run(window_, {});
  run.complete();
  run.runtime.navigate(page_address);
  for (int time = 0; time < 3; ++time) {
    SCOPED_TRACE(time);
    browser_exits_then_web_view_is_made(run);
    ASSERT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate").size(), static_cast<std::size_t>(time + 2));
  }
  const std::size_t timers = run.delayed.size();
  run.runtime.browser_process_exited();
  ASSERT_EQ(run.reported.size(), 1u);
  EXPECT_NE(run.reported[0].find("browser process ended"), std::string::npos) << run.reported[0];
  EXPECT_NE(run.reported[0].find("giving up"), std::string::npos) << run.reported[0];
  EXPECT_EQ(run.delayed.size(), timers) << "no new web view is asked for";
  EXPECT_EQ(run.runtime.texts_of("CreateCoreWebView2EnvironmentWithOptions").size(), 4u);
  give_back(run);
}

// A web view made again whose environment cannot start is one more loss, until the bound.
TEST_F(ScriptedRuntimeFaults, ANewWebViewThatCannotBeMadeIsTriedAgainLater) {
  EngineRun run(window_, {});
  run.complete();
  run.runtime.navigate(page_address);
  run.runtime.browser_process_exited();
  run.runtime.script().environment_status = E_FAIL;
  run.run_last_delayed();
  const std::size_t timers = run.delayed.size();
  run.runtime.complete_environment();
  EXPECT_TRUE(run.reported.empty()) << run.reported[0];
  ASSERT_EQ(run.delayed.size(), timers + 1);
  EXPECT_GT(run.delayed.back().delay.count(), 0) << "the second try waits";
  run.runtime.script().environment_status = S_OK;
  run.run_last_delayed();
  run.complete();
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate"), (std::vector<std::string>{page_url, page_url}));
  EXPECT_TRUE(run.reported.empty());
  give_back(run);
}

// The window goes while the new web view is being made (the program ends): the creation completes with
// E_ABORT inside DestroyWindow, which is no loss to make good and no failure.
TEST_F(ScriptedRuntimeFaults, ANewWebViewWhoseWindowGoesMeanwhileIsNotMadeAgain) {
  HWND window = make_window();
  ASSERT_NE(window, nullptr);
  EngineRun run(window, {});
  run.complete();
  run.runtime.navigate(page_address);
  run.runtime.browser_process_exited();
  run.run_last_delayed();
  run.runtime.complete_environment();
  ASSERT_TRUE(run.runtime.controller_pending());
  const std::size_t timers = run.delayed.size();
  DestroyWindow(window);
  EXPECT_FALSE(run.runtime.controller_pending());
  EXPECT_TRUE(run.reported.empty()) << run.reported[0];
  EXPECT_EQ(run.delayed.size(), timers) << "a new web view was asked for a window that is gone";
  give_back(run);
}

TEST_F(ScriptedRuntimeFaults, AControllerCreationThatFailsOnceIsTriedOnceMoreFromANewEnvironment) {
  for (const HRESULT failure : {E_FAIL, HRESULT_FROM_WIN32(ERROR_INVALID_STATE), E_ABORT}) {
    SCOPED_TRACE(hex(failure));
    Script script;
    script.controller_fails_once = failure;
    EngineRun run(window_, script);
    run.complete();
    const bool retried = failure == E_FAIL;  // other options elsewhere, or a window that went: no help in trying
    EXPECT_EQ(run.runtime.environment_pending(), retried);
    run.complete();
    EXPECT_EQ(run.runtime.texts_of("CreateCoreWebView2EnvironmentWithOptions").size(), retried ? 2u : 1u);
    if (retried) {
      EXPECT_TRUE(run.reported.empty()) << run.reported[0];
      EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate"), std::vector<std::string>{page_url});
    } else {
      ASSERT_EQ(run.reported.size(), 1u);
      EXPECT_NE(run.reported[0].find(hex(failure)), std::string::npos) << run.reported[0];
    }
    give_back(run);
  }
}

TEST_F(ScriptedRuntimeFaults, AnInterruptedClearingCountsAsDoneAndStartUpGoesOn) {
  Script script;
  script.clearing_status = E_ABORT;
  EngineRun run(window_, script);
  run.complete();
  EXPECT_TRUE(run.reported.empty()) << run.reported[0];
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate"), std::vector<std::string>{page_url});
  give_back(run);
}

// An environment completion handler that keeps what it was given.
class KeptEnvironment final : public ComObject<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> {
 public:
  KeptEnvironment() : ComObject(IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler) {}
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT status, ICoreWebView2Environment* made) override {
    result = status;
    if (made != nullptr) {
      made->AddRef();
      environment.reset(made);
    }
    return S_OK;
  }
  HRESULT result = E_PENDING;
  ComPtr<ICoreWebView2Environment> environment;
};

// A controller completion handler that keeps what it was given.
class KeptController final : public ComObject<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> {
 public:
  KeptController() : ComObject(IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler) {}
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT status, ICoreWebView2Controller* made) override {
    result = status;
    given = made != nullptr;
    return S_OK;
  }
  HRESULT result = E_PENDING;
  bool given = false;
};

// Environments on one user data folder share its browser process, which runs with the options of the first
// web view made: others are refused, at once while it runs, or at their controller when it started after
// they were made. The clearing acts on the profile all of them see.
TEST_F(ScriptedRuntimeFaults, EnvironmentsOnOneFolderShareTheBrowserProcessOnlyWithTheSameOptions) {
  EngineRun run(window_, {});
  run.runtime.complete_environment();  // the engine asks for its controller; no browser process runs yet
  const auto loader = scripted_webview2::scripted_loader();
  ComPtr<ICoreWebView2EnvironmentOptions> other(make_webview2_options(L"--lang=fr"));
  ComPtr<ICoreWebView2EnvironmentOptions> same(make_webview2_options(platform::widen(browser_arguments)));
  {
    ComPtr<KeptEnvironment> early(new KeptEnvironment());
    ASSERT_EQ(loader.create_environment(nullptr, data_folder, other.get(), early.get()), S_OK);
    run.runtime.complete_environment();
    ASSERT_TRUE(early->environment);
    run.runtime.complete_controller();
    run.runtime.complete_scripts();
    ASSERT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate"), std::vector<std::string>{page_url});
    ComPtr<KeptController> refused(new KeptController());
    EXPECT_EQ(early->environment->CreateCoreWebView2Controller(window_, refused.get()), S_OK);
    run.runtime.complete_controller();
    EXPECT_EQ(refused->result, HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
    EXPECT_FALSE(refused->given);
  }
  const struct {
    const wchar_t* folder;
    ICoreWebView2EnvironmentOptions* options;
    HRESULT answer;
  } later[] = {
      {data_folder, other.get(), HRESULT_FROM_WIN32(ERROR_INVALID_STATE)},
      {data_folder, same.get(), S_OK},
      {L"C:\\kelvo-test\\Elsewhere", other.get(), S_OK},
  };
  for (const auto& creation : later) {
    ComPtr<KeptEnvironment> handler(new KeptEnvironment());
    EXPECT_EQ(loader.create_environment(nullptr, creation.folder, creation.options, handler.get()), creation.answer);
    EXPECT_EQ(run.runtime.complete_environment(), SUCCEEDED(creation.answer));
    EXPECT_EQ(handler->result, SUCCEEDED(creation.answer) ? S_OK : E_PENDING);
  }
  EXPECT_NE(run.runtime.profile_cleared_kinds() & COREWEBVIEW2_BROWSING_DATA_KINDS_SERVICE_WORKERS, 0);
  EXPECT_FALSE(run.runtime.closed()) << "the engine's web view goes on";
  give_back(run);
}

// Counts the BrowserProcessExited events an environment raised, and whether the engine had reacted to the
// web view's ProcessFailed by then.
class HeardBrowserExit final : public ComObject<ICoreWebView2BrowserProcessExitedEventHandler> {
 public:
  explicit HeardBrowserExit(const EngineRun& run_)
      : ComObject(IID_ICoreWebView2BrowserProcessExitedEventHandler), run(run_) {}
  HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs* args) override {
    ++heard;
    args->get_BrowserProcessExitKind(&kind);
    engine_had_reacted = !run.delayed.empty();
    return S_OK;
  }
  const EngineRun& run;
  int heard = 0;
  COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL;
  bool engine_had_reacted = false;
};

// Environments on the folder hear the browser process's end before or after the web view's ProcessFailed
// (no order is promised); the engine makes its new web view either way. Once the program's last web view
// is closed the browser process ends, and other options on the folder are taken again.
TEST_F(ScriptedRuntimeFaults, TheEnvironmentsHearTheBrowserProcessEndInEitherOrderAndAClosedOneFreesTheFolder) {
  for (const bool environments_first : {false, true}) {
    SCOPED_TRACE(environments_first ? "environments first" : "web view first");
    EngineRun run(window_, {});
    run.complete();
    run.delayed.clear();  // no navigation ran, so nothing of the page's is waiting
    const auto loader = scripted_webview2::scripted_loader();
    ComPtr<ICoreWebView2EnvironmentOptions> same(make_webview2_options(platform::widen(browser_arguments)));
    {
      ComPtr<KeptEnvironment> created(new KeptEnvironment());
      ASSERT_EQ(loader.create_environment(nullptr, data_folder, same.get(), created.get()), S_OK);
      run.runtime.complete_environment();
      ASSERT_TRUE(created->environment);
      auto with_exit = query_environment5(created->environment.get());
      ASSERT_TRUE(with_exit);
      ComPtr<HeardBrowserExit> heard(new HeardBrowserExit(run));
      EventRegistrationToken token;
      ASSERT_EQ(with_exit->add_BrowserProcessExited(heard.get(), &token), S_OK);
      run.runtime.browser_process_exited(0, environments_first);
      EXPECT_EQ(heard->heard, 1);
      EXPECT_EQ(heard->kind, COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED);
      EXPECT_EQ(heard->engine_had_reacted, !environments_first);
      EXPECT_EQ(with_exit->remove_BrowserProcessExited(token), S_OK);
    }
    ASSERT_TRUE(run.reported.empty()) << run.reported[0];
    run.run_last_delayed();
    run.complete();
    EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate"), (std::vector<std::string>{page_url, page_url}));
    give_back(run);
    ComPtr<ICoreWebView2EnvironmentOptions> other(make_webview2_options(L"--lang=fr"));
    ComPtr<KeptEnvironment> later(new KeptEnvironment());
    EXPECT_EQ(loader.create_environment(nullptr, data_folder, other.get(), later.get()), S_OK);
    EXPECT_TRUE(run.runtime.complete_environment());
  }
}

// The main frame's render process takes the page's frames with it: the engine lets go of them.
TEST_F(ScriptedRuntimeFaults, APageProcessThatEndsDestroysItsFramesAndTheEngineLetsGoOfThem) {
  EngineRun run(window_, {});
  run.complete();
  run.runtime.navigate(page_address);
  run.runtime.frame_created(L"inner");
  run.runtime.frame_created(L"other");
  auto frames_held = [&] {
    int held = 0;
    for (const auto& object : run.runtime.outside_references()) held += object.starts_with("ICoreWebView2Frame ");
    return held;
  };
  ASSERT_EQ(frames_held(), 2);
  run.runtime.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  EXPECT_EQ(frames_held(), 0);
  give_back(run);
}

// The runtime a machine runs the program with is at least the version the SDK targets.
TEST(ScriptedRuntimeVersion, IsAtLeastTheSdksTarget) {
  auto parts = [](std::wstring_view version) {
    std::vector<int> numbers;
    for (std::size_t at = 0; at <= version.size();) {
      const std::size_t dot = std::min(version.find(L'.', at), version.size());
      numbers.push_back(std::stoi(std::wstring(version.substr(at, dot - at))));
      at = dot + 1;
    }
    return numbers;
  };
  const Script script;
  ASSERT_TRUE(script.browser_version);
  EXPECT_GE(parts(*script.browser_version), parts(webview2_target_version()));
}

}  // namespace
}  // namespace kelvo::shell

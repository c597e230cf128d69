// The WebView2 engine created through its seam on a real window, against the scripted runtime: the order
// of creation, what each failing step reports, and an engine that goes while the runtime is still busy.
#include <gtest/gtest.h>
#include <windows.h>

#include <WebView2.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine_run.hpp"

namespace kelvo::shell {
namespace {

using scripted_webview2::Script;
using scripted_webview2::ScriptedRuntime;

// Builds a script whose calls are accepted and whose completions then carry the given statuses,
// unlike failing(), which names the call that is refused. completing_with(S_OK, E_FAIL) lets the
// environment arrive and fails only the controller made from it.
Script completing_with(HRESULT environment, HRESULT controller) {
  Script script;
  script.environment_status = environment;
  script.controller_status = controller;
  return script;
}

// Walks one creation by hand, completion by completion, and reads the runtime's record between the
// steps. The checks in the middle only mean something because nothing completes until the test
// says so; the order of all the calls is compared afterwards from the same record.
TEST_F(ScriptedEngine, CreatesEnvironmentThenControllerThenSettingsAndBothScriptsBeforeTheFirstNavigation) {
  EngineRun run(window_, {});
  ASSERT_TRUE(run.engine) << run.creation_error;
  EXPECT_TRUE(run.runtime.environment_pending());
  EXPECT_EQ(run.runtime.first_index("ICoreWebView2Environment.CreateCoreWebView2Controller"), -1)
      << "nothing before the environment is there";
  run.runtime.complete_environment();
  run.runtime.complete_controller();
  EXPECT_EQ(run.runtime.first_index("ICoreWebView2.Navigate"), -1) << "no page before its scripts are in place";
  // The return value counts the completions delivered. The profile's clearing is among them, so a
  // change that adds or drops an asynchronous step before the first page shows up here as a number
  // other than 3.
  EXPECT_EQ(run.runtime.complete_scripts(), 3) << "two scripts and the profile's clearing";
  EXPECT_TRUE(run.reported.empty()) << run.reported.front();

  // first_index gives a call's place in the record, or -1 if it was never made. With the
  // environment at 0, each later comparison also proves that its call happened: a missing
  // controller would be 0 < -1, which fails.
  const auto& r = run.runtime;
  const int environment = r.first_index("CreateCoreWebView2EnvironmentWithOptions");
  const int controller = r.first_index("ICoreWebView2Environment.CreateCoreWebView2Controller");
  const int settings = r.first_index("ICoreWebView2.get_Settings");
  const int scripts = r.first_index("ICoreWebView2.AddScriptToExecuteOnDocumentCreated");
  const int navigation = r.first_index("ICoreWebView2.Navigate");
  EXPECT_EQ(environment, 0);
  EXPECT_LT(environment, controller);
  EXPECT_LT(controller, settings);
  EXPECT_LT(settings, scripts);
  ASSERT_LT(scripts, navigation);
  const auto added = r.texts_of("ICoreWebView2.AddScriptToExecuteOnDocumentCreated");
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0], page_script);
  // The scripts are told apart by the order in which they were added: the page's own first, the
  // relay second. Swapping them in the engine fails here even though both would still be in place.
  EXPECT_NE(added[1].find("chrome.webview"), std::string::npos) << "the relay";
  EXPECT_NE(added[1].find("allow-top-navigation"), std::string::npos) << "with the frames' sandbox";
  // first_index finds only the first of the two scripts. The loop keeps the index of the last one,
  // so that a navigation slipped in between the two is caught as well.
  int last_script = -1;
  const auto calls = r.calls();
  for (int i = 0; i < static_cast<int>(calls.size()); ++i) {
    if (calls[static_cast<std::size_t>(i)].method == "ICoreWebView2.AddScriptToExecuteOnDocumentCreated") last_script = i;
  }
  EXPECT_LT(last_script, navigation);
  EXPECT_EQ(r.texts_of("ICoreWebView2.Navigate"), std::vector<std::string>{page_url});

  // What the settings and the controller were given.
  EXPECT_EQ(r.last_text("ICoreWebView2Settings.put_IsScriptEnabled"), "1");
  EXPECT_EQ(r.last_text("ICoreWebView2Settings.put_IsWebMessageEnabled"), "1");
  // The expected bounds are read from the real window instead of being written down, since the
  // size of its client area depends on the system. The record holds them as left,top,right,bottom.
  RECT client{};
  GetClientRect(window_, &client);
  EXPECT_EQ(r.last_text("ICoreWebView2Controller.put_Bounds"),
            std::to_string(client.left) + "," + std::to_string(client.top) + "," + std::to_string(client.right) +
                "," + std::to_string(client.bottom));

  // The options reach the runtime through the options interface.
  const auto creation = r.creation();
  EXPECT_EQ(creation.user_data_folder, data_folder);
  ASSERT_TRUE(creation.options_given);
  EXPECT_EQ(creation.additional_browser_arguments, L"--autoplay-policy=no-user-gesture-required");
  EXPECT_FALSE(creation.target_compatible_browser_version.empty());

  // Messages reach the shell with the runtime's record of the sender.
  EXPECT_FALSE(run.runtime.navigate(L"http://127.0.0.1:5173/"));
  run.runtime.web_message(L"http://127.0.0.1:5173/", L"{\"cmd\":\"plugin:app|version\"}");
  // The message is only queued when it arrives; the shell sees the call once the posted work runs.
  // Without this line calls would still be empty.
  run.run_posted();
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].document.url, "http://127.0.0.1:5173/");
  EXPECT_EQ(run.calls[0].text, "{\"cmd\":\"plugin:app|version\"}");
  // The first document counts as a replacement too, so a single navigation gives 1, not 0.
  EXPECT_EQ(run.documents_replaced, 1);
  expect_clean(r);
}

// Runs the same steps on both kinds of runtime. What matters for the older one is that the missing
// interfaces are passed over quietly: no scheme is set, no frame event is subscribed to, yet the
// page loads once and no failure is reported.
TEST_F(ScriptedEngine, TheColourSchemeGoesToTheProfileAndAnOlderRuntimeWithoutOneIsLeftAlone) {
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "older runtime" : "current runtime");
    EngineRun run(window_, older_runtime(older));
    ASSERT_TRUE(run.engine) << run.creation_error;
    run.complete();
    run.engine->set_color_scheme(Theme::Dark);
    const auto schemes = run.runtime.texts_of("ICoreWebView2Profile.put_PreferredColorScheme");
    if (older) {
      EXPECT_TRUE(schemes.empty());
      EXPECT_EQ(run.runtime.first_index("ICoreWebView2_4.add_FrameCreated"), -1);
    } else {
      EXPECT_EQ(schemes, std::vector<std::string>{std::to_string(COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK)});
    }
    EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate"), std::vector<std::string>{page_url});
    EXPECT_TRUE(run.reported.empty());
    run.engine.reset();
    // Has to come after the reset: while the engine lives it rightly holds references to the
    // runtime's objects. Only once it is gone does a remaining one mean a leak.
    EXPECT_TRUE(run.runtime.outside_references().empty());
    expect_clean(run.runtime);
  }
}

// One row of the failure tables: the script that makes a single step fail, and the HRESULT that
// must appear in the report. Rows that leave out creations get 1.
struct FailingStep {
  const char* name;
  Script script;
  HRESULT expected;
  int creations = 1;  // a controller that could not be made is asked for once more, from a new environment
};

// Each step of the chain fails, synchronously or in its completion: setup ends with the reason.
TEST_F(ScriptedEngine, EachFailingStepOfTheCreationChainEndsSetupNamingTheHresult) {
  const FailingStep steps[] = {
      {"environment completed with a failure", completing_with(E_ACCESSDENIED, S_OK), E_ACCESSDENIED},
      {"controller refused",
       failing("ICoreWebView2Environment.CreateCoreWebView2Controller", HRESULT_FROM_WIN32(ERROR_INVALID_STATE)),
       HRESULT_FROM_WIN32(ERROR_INVALID_STATE)},
      {"controller completed with a failure, twice", completing_with(S_OK, E_FAIL), E_FAIL, 2},
      {"the profile's clearing completed with a failure", [] {
         // Only the clearing's status is changed here, so the environment and the controller are
         // made as usual and the failure comes from the last part of the chain.
         Script script;
         script.clearing_status = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
         return script;
       }(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    EngineRun run(window_, step.script);
    ASSERT_TRUE(run.engine) << run.creation_error;
    // Each round completes one whole attempt. For the controller that fails twice, the first round
    // must end without a report and with a new environment asked for, and the second round brings
    // the report; the other rows go round once.
    for (int creation = 0; creation < step.creations; ++creation) {
      // The text after << is evaluated only when the expectation fails, so reported[0] is never
      // read from an empty list.
      EXPECT_TRUE(run.reported.empty()) << run.reported[0];
      run.complete();
    }
    // After the report the engine must have given up: no further environment is on its way, and
    // the number asked for is exactly the number of attempts, 1 or 2.
    EXPECT_FALSE(run.runtime.environment_pending());
    EXPECT_EQ(run.runtime.texts_of("CreateCoreWebView2EnvironmentWithOptions").size(),
              static_cast<std::size_t>(step.creations));
    ASSERT_EQ(run.reported.size(), 1u);
    EXPECT_TRUE(run.reported[0].starts_with("Failed to setup app: ")) << run.reported[0];
    EXPECT_NE(run.reported[0].find(hex(step.expected)), std::string::npos) << run.reported[0];
    EXPECT_EQ(run.runtime.first_index("ICoreWebView2.Navigate"), -1);
    run.engine.reset();
    EXPECT_TRUE(run.runtime.outside_references().empty());
    EXPECT_EQ(run.runtime.handlers_held(), 0);
    expect_clean(run.runtime);
  }
}

// The environment refused at once: creation itself fails with the reason, and nothing is left behind.
TEST_F(ScriptedEngine, AnEnvironmentRefusedAtOnceFailsCreationNamingTheHresult) {
  EngineRun run(window_, failing("CreateCoreWebView2EnvironmentWithOptions", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
  // A refusal inside the call leaves no engine to report through, so the reason comes back in
  // creation_error. The failures of later steps arrive in reported, with the engine still there.
  EXPECT_FALSE(run.engine);
  EXPECT_NE(run.creation_error.find("cannot start the WebView2 environment"), std::string::npos) << run.creation_error;
  EXPECT_NE(run.creation_error.find(hex(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))), std::string::npos)
      << run.creation_error;
  EXPECT_EQ(run.runtime.handlers_held(), 0);
  expect_clean(run.runtime);
}

// A page that cannot get its bridge, its first page or its messages is no app: setup ends there too.
TEST_F(ScriptedEngine, EachFailingCallThatSetsThePageUpEndsSetupNamingTheHresult) {
  // Each row refuses one call by its interface and method name, and everything before it succeeds.
  // A new call that the page cannot do without belongs in this table, with the HRESULT its failure
  // should show.
  const FailingStep steps[] = {
      {"controller without a web view", failing("ICoreWebView2Controller.get_CoreWebView2", E_UNEXPECTED), E_UNEXPECTED},
      {"settings", failing("ICoreWebView2.get_Settings", E_NOINTERFACE), E_NOINTERFACE},
      {"script setting", failing("ICoreWebView2Settings.put_IsScriptEnabled", E_FAIL), E_FAIL},
      {"page scripts", failing("ICoreWebView2.AddScriptToExecuteOnDocumentCreated", E_OUTOFMEMORY), E_OUTOFMEMORY},
      {"focus", failing("ICoreWebView2Controller.add_MoveFocusRequested", E_FAIL), E_FAIL},
      {"new windows", failing("ICoreWebView2.add_NewWindowRequested", E_FAIL), E_FAIL},
      {"permissions", failing("ICoreWebView2.add_PermissionRequested", E_FAIL), E_FAIL},
      {"downloads", failing("ICoreWebView2_4.add_DownloadStarting", E_FAIL), E_FAIL},
      {"drops", failing("ICoreWebView2Controller4.put_AllowExternalDrop", E_FAIL), E_FAIL},
      {"internal origin", failing("ICoreWebView2_22.AddWebResourceRequestedFilterWithRequestSourceKinds", E_FAIL), E_FAIL},
      {"internal origin's failure answer", failing("ICoreWebView2Environment.CreateWebResourceResponse", E_OUTOFMEMORY),
       E_OUTOFMEMORY},
      {"process failures", failing("ICoreWebView2.add_ProcessFailed", E_FAIL), E_FAIL},
      {"clearing the profile", failing("ICoreWebView2Profile2.ClearBrowsingData", E_FAIL), E_FAIL},
      {"messages", failing("ICoreWebView2.add_WebMessageReceived", E_FAIL), E_FAIL},
      {"first navigation", failing("ICoreWebView2.Navigate", E_INVALIDARG), E_INVALIDARG},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    EngineRun run(window_, step.script);
    ASSERT_TRUE(run.engine) << run.creation_error;
    run.complete();
    // Not an ASSERT, which would leave the whole test at the first bad row. Continuing lets the
    // other rows run, and still keeps the lines below from reading reported[0] when there is none.
    // Two reports are as wrong as none: setup ends once.
    if (run.reported.size() != 1) {
      ADD_FAILURE() << "reported " << run.reported.size() << " failures, not one";
      continue;
    }
    EXPECT_TRUE(run.reported[0].starts_with("Failed to setup app: ")) << run.reported[0];
    EXPECT_NE(run.reported[0].find(hex(step.expected)), std::string::npos) << run.reported[0];
    run.engine.reset();
    EXPECT_TRUE(run.runtime.outside_references().empty());
    expect_clean(run.runtime);
  }
}

// The program joins a single-threaded apartment on its UI thread; without one the runtime refuses, and
// creation says why.
TEST(ScriptedEngineApartment, WithoutComOrInAMultiThreadedApartmentCreationFailsNamingTheHresult) {
  // An empty apartment means that the thread never initialises COM at all; otherwise the value is
  // handed to CoInitializeEx.
  struct Case {
    const char* name;
    std::optional<DWORD> apartment;
    HRESULT expected;
  };
  for (const Case& test : {Case{"no COM", std::nullopt, CO_E_NOTINITIALIZED},
                           Case{"multi-threaded apartment", COINIT_MULTITHREADED, RPC_E_CHANGED_MODE}}) {
    SCOPED_TRACE(test.name);
    // A thread of its own, so that no apartment of the test's leaks in.
    std::thread([&] {
      // The ASSERT returns from the thread's function only, not from the test. S_OK and not
      // S_FALSE is asked for because S_FALSE would mean that COM had already been initialised on
      // this thread.
      if (test.apartment) {
        ASSERT_EQ(CoInitializeEx(nullptr, *test.apartment), S_OK);
      }
      // The window is made on this thread because a window belongs to the thread that creates it,
      // and only that thread may destroy it.
      const HWND window = make_window();
      {
        // The inner scope ends the run before the window is destroyed and COM is left, so whatever
        // the run still holds is released while both exist.
        EngineRun run(window, {});
        EXPECT_FALSE(run.engine);
        // The runtime's own answer is checked beside the engine's message, which shows that the
        // HRESULT in the text is the one the runtime gave.
        EXPECT_EQ(run.runtime.creation().answer, test.expected);
        EXPECT_NE(run.creation_error.find(hex(test.expected)), std::string::npos) << run.creation_error;
        EXPECT_EQ(run.runtime.handlers_held(), 0);
        expect_clean(run.runtime);
      }
      DestroyWindow(window);
      if (test.apartment) CoUninitialize();
    }).join();
  }
}

// The window can go while the runtime is still making the web view: its completions then find the engine
// gone, and every reference the engine took is given back.
TEST_F(ScriptedEngine, AnEngineDestroyedDuringCreationIgnoresTheLateCompletionsAndGivesEveryReferenceBack) {
  // The stages differ in what was delivered before the engine goes: nothing, the environment
  // alone, or everything up to the first navigation.
  enum class Stage { BeforeEnvironment, BeforeController, Created };
  for (const Stage stage : {Stage::BeforeEnvironment, Stage::BeforeController, Stage::Created}) {
    SCOPED_TRACE(static_cast<int>(stage));
    EngineRun run(window_, {});
    ASSERT_TRUE(run.engine) << run.creation_error;
    if (stage != Stage::BeforeEnvironment) run.runtime.complete_environment();
    if (stage == Stage::Created) {
      run.runtime.complete_controller();
      run.runtime.complete_scripts();
    }
    run.engine.reset();
    // Counted after the reset, so that calls the engine makes while it goes are not taken for
    // calls made by a late completion.
    const std::size_t calls_when_gone = run.runtime.calls().size();
    // Both completions are delivered at every stage. Gone before the environment, for example, the
    // engine must not ask for a controller when the environment arrives, and the unchanged count
    // shows that it did not.
    run.runtime.complete_environment();
    run.runtime.complete_controller();
    EXPECT_EQ(run.runtime.calls().size(), calls_when_gone) << "a completion ran on after the engine went";
    EXPECT_TRUE(run.reported.empty());
    // Both sides are booleans: a navigation must be on record at the last stage and must be
    // missing at the two earlier ones. The same holds for the closed web view in the next check.
    EXPECT_EQ(run.runtime.first_index("ICoreWebView2.Navigate") != -1, stage == Stage::Created);
    EXPECT_EQ(run.runtime.closed(), stage == Stage::Created);
    // Adds a failure for each reference by name, which tells what leaked; a check for an empty
    // list would only tell that something did.
    for (const auto& held : run.runtime.outside_references()) ADD_FAILURE() << "still held: " << held;
    EXPECT_EQ(run.runtime.handlers_held(), 0);
    expect_clean(run.runtime);
  }
}

// The runtime's own check, so that a quiet record above means something: a call from another thread is
// refused and recorded.
TEST_F(ScriptedEngine, ACallFromAnotherThreadIsRefusedAndRecorded) {
  EngineRun run(window_, {});
  ASSERT_TRUE(run.engine);
  run.complete();
  // Creation has already placed the web view, so the test compares with the count from before the
  // call and not with zero.
  const auto placed = run.runtime.texts_of("ICoreWebView2Controller.put_Bounds").size();
  // The join makes the call finish before the record is read.
  std::thread([&] { run.engine->resize(RECT{0, 0, 10, 10}); }).join();
  const auto violations = run.runtime.thread_violations();
  ASSERT_EQ(violations.size(), 1u);
  EXPECT_TRUE(violations[0].starts_with("ICoreWebView2Controller.put_Bounds on thread ")) << violations[0];
  // The refused call shows up among the violations only. The count of placements stays as it was,
  // so tests that read this record see just the calls that were accepted.
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2Controller.put_Bounds").size(), placed);
}

}  // namespace
}  // namespace kelvo::shell

// The WebView2 engine with the page running, against the scripted runtime: where calls and their answers
// go, what a failed page process costs, what the page may open or ask, the keyboard, and the settings.
#include <gtest/gtest.h>
#include <windows.h>

#include <WebView2.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine_run.hpp"
#include "platform/wide_text.hpp"
#include "shell/main_window.hpp"

namespace kelvo::shell {
namespace {

using scripted_webview2::Script;

constexpr wchar_t call_text[] = L"{\"cmd\":\"plugin:app|version\"}";

// An engine whose page has loaded once.
struct LoadedPage : EngineRun {
  explicit LoadedPage(HWND window, Script script = {}, config::WindowConfig config = main_window())
      : EngineRun(window, std::move(script), std::move(config)) {
    complete();
    runtime.navigate(page_address);
  }
};

class ScriptedPage : public ScriptedEngine {
 protected:
  void expect_all_given_back(EngineRun& run) {
    run.engine.reset();
    run.run_posted();  // work still queued finds the engine gone
    for (const auto& held : run.runtime.outside_references()) ADD_FAILURE() << "still held: " << held;
    expect_clean(run.runtime);
  }
};

TEST_F(ScriptedPage, ACallRunsOnlyAfterTheRuntimesHandlerAndItsAnswerGoesToTheDocumentThatAsked) {
  LoadedPage run(window_);
  run.runtime.web_message(page_address, call_text);
  EXPECT_TRUE(run.calls.empty()) << "the call ran inside the runtime's handler";
  run.run_posted();
  ASSERT_EQ(run.calls.size(), 1u);
  const CallingDocument document = run.calls[0].document;
  EXPECT_EQ(document.url, page_url);
  EXPECT_TRUE(document.main_frame);
  EXPECT_EQ(document.origin, "") << "the top document is classed by the address the runtime reports";
  EXPECT_EQ(document.id.size(), 32u);

  run.calls[0].deliver("answer");
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.PostWebMessageAsString", 0), std::vector<std::string>{"answer"});
  run.engine->post_to_document(document.id, "channel message");
  run.engine->post_to_document("another document", "lost");
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.PostWebMessageAsString", 0),
            (std::vector<std::string>{"answer", "channel message"}));

  // The page moves on: a late answer, or a channel message for the old document, reaches nobody.
  run.runtime.web_message(page_address, call_text);
  run.runtime.navigate(page_address);
  run.run_posted();
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[1].document.id, document.id) << "asked before the page changed";
  run.calls[1].deliver("late answer");
  run.engine->post_to_document(document.id, "late channel message");
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.PostWebMessageAsString", 0).size(), 2u);
  run.runtime.web_message(page_address, call_text);
  run.run_posted();
  ASSERT_EQ(run.calls.size(), 3u);
  EXPECT_NE(run.calls[2].document.id, document.id) << "each document gets an id of its own";
  EXPECT_EQ(run.documents_replaced, 2);
  expect_all_given_back(run);
}

TEST_F(ScriptedPage, AnswersThatArriveAfterTheEngineWentAreDropped) {
  LoadedPage run(window_);
  run.runtime.web_message(page_address, call_text);
  run.run_posted();
  ASSERT_EQ(run.calls.size(), 1u);
  run.runtime.web_message(page_address, call_text);  // queued, not yet run
  auto deliver = run.calls[0].deliver;
  run.engine.reset();
  run.run_posted();
  deliver("too late");
  EXPECT_EQ(run.calls.size(), 1u) << "a queued call ran without its engine";
  EXPECT_TRUE(run.runtime.texts_of("ICoreWebView2.PostWebMessageAsString").empty());
  expect_all_given_back(run);
}

// The runtime reports no origin per message: a frame, sandboxed or not, on the page's own address could not
// be told from the page, so every frame counts as opaque and its answers go back to it alone.
TEST_F(ScriptedPage, AFramesCallIsMarkedOpaqueAndAnsweredInThatFrameOnly) {
  LoadedPage run(window_);
  const int frame = run.runtime.frame_created(L"inner");
  run.runtime.frame_navigation_starting(frame, L"http://127.0.0.1:5173/frames/inner.html");
  run.runtime.frame_content_loading(frame);
  const int nested = run.runtime.frame_created(L"nested", frame);
  run.runtime.frame_navigation_starting(nested, L"http://127.0.0.1:5173/frames/nested.html");
  run.runtime.frame_content_loading(nested);
  run.runtime.frame_web_message(frame, L"http://127.0.0.1:5173/frames/inner.html", call_text);
  run.runtime.frame_web_message(nested, L"http://127.0.0.1:5173/frames/nested.html", call_text);
  run.run_posted();
  ASSERT_EQ(run.calls.size(), 2u);
  for (const auto& call : run.calls) {
    EXPECT_FALSE(call.document.main_frame);
    EXPECT_EQ(call.document.origin, "null");
  }
  EXPECT_EQ(run.calls[0].document.url, "http://127.0.0.1:5173/frames/inner.html");
  EXPECT_NE(run.calls[0].document.id, run.calls[1].document.id);

  run.calls[0].deliver("to the frame");
  run.calls[1].deliver("to the nested frame");
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2Frame2.PostWebMessageAsString", frame),
            std::vector<std::string>{"to the frame"});
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2Frame2.PostWebMessageAsString", nested),
            std::vector<std::string>{"to the nested frame"});
  EXPECT_TRUE(run.runtime.texts_of("ICoreWebView2.PostWebMessageAsString", 0).empty());

  // The frame shows another document: the first one's answers go nowhere. A frame that went gets nothing.
  run.runtime.frame_content_loading(frame);
  run.calls[0].deliver("late");
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2Frame2.PostWebMessageAsString", frame).size(), 1u);
  run.runtime.frame_destroyed(nested);
  run.calls[1].deliver("to a frame that went");
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2Frame2.PostWebMessageAsString", nested).size(), 1u);
  expect_all_given_back(run);
}

// No order is promised between a document's messages and the navigation that replaces it: the last message
// of the page may arrive after another site's document is shown, and is then nobody's. A message of the same
// site counts as that site's.
TEST_F(ScriptedPage, AMessageOfADocumentThatLeftIsNotTakenForAnotherSitesDocument) {
  enum class Arrives {
    before_navigation,
    after_starting,
    after_source_changed,
    after_content_loading,
    after_completed
  };
  struct Case {
    Arrives arrives;
    const wchar_t* next;
    bool taken;
  };
  const Case cases[] = {
      {Arrives::before_navigation, L"https://foreign.example/", true},
      {Arrives::after_starting, L"https://foreign.example/", true},
      {Arrives::after_source_changed, L"https://foreign.example/", false},
      {Arrives::after_content_loading, L"https://foreign.example/", false},
      {Arrives::after_completed, L"https://foreign.example/", false},
      {Arrives::after_content_loading, L"http://127.0.0.1:5173/next.html", true},
  };
  for (const auto& [arrives, next, taken] : cases) {
    SCOPED_TRACE(static_cast<int>(arrives));
    LoadedPage run(window_);
    run.runtime.hold_web_message(call_text);
    auto deliver_at = [&](Arrives point) {
      if (point == arrives) run.runtime.deliver_held_messages();
    };
    deliver_at(Arrives::before_navigation);
    run.runtime.navigation_starting(next);
    deliver_at(Arrives::after_starting);
    run.runtime.source_changed();
    deliver_at(Arrives::after_source_changed);
    run.runtime.content_loading();
    deliver_at(Arrives::after_content_loading);
    run.runtime.navigation_completed();
    deliver_at(Arrives::after_completed);
    run.runtime.web_message(next, call_text);  // the new document's own
    run.run_posted();

    ASSERT_EQ(run.calls.size(), taken ? 2u : 1u);
    const CallingDocument shown = run.calls.back().document;
    EXPECT_EQ(platform::widen(shown.url), next);
    if (taken) {
      EXPECT_EQ(run.calls[0].document.url, page_url);
      if (arrives != Arrives::after_content_loading) {
        EXPECT_NE(run.calls[0].document.id, shown.id) << "sent before the page changed";
      }
    }
    for (auto& call : run.calls) call.deliver("answer");
    EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.PostWebMessageAsString", 0).size(),
              arrives == Arrives::after_content_loading && taken ? 2u : 1u);
    expect_all_given_back(run);
  }
}

// The same for a frame: its late message is weighed against the document its frame shows now.
TEST_F(ScriptedPage, AFramesMessageOfADocumentThatLeftIsDropped) {
  for (const bool late : {false, true}) {
    SCOPED_TRACE(late);
    LoadedPage run(window_);
    const int frame = run.runtime.frame_created(L"inner");
    run.runtime.frame_navigation_starting(frame, L"http://127.0.0.1:5173/frames/inner.html");
    run.runtime.frame_content_loading(frame);
    run.runtime.hold_web_message(call_text, frame);
    if (!late) run.runtime.deliver_held_messages();
    run.runtime.frame_navigation_starting(frame, L"https://foreign.example/ad.html");
    run.runtime.frame_content_loading(frame);
    if (late) run.runtime.deliver_held_messages();
    run.run_posted();
    EXPECT_EQ(run.calls.size(), late ? 0u : 1u);
    expect_all_given_back(run);
  }
}

TEST_F(ScriptedPage, EveryKindOfProcessFailureHasItsOwnAnswer) {
  struct Case {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
    bool page_lost;      // its documents' state goes and the page is loaded again
    bool web_view_lost;  // its documents' state goes, and a new web view is made later
  };
  const Case cases[] = {
      {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, true, false},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, false, false},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, false, false},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, false, false},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED, false, false},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, false, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(static_cast<int>(test.kind));
    LoadedPage run(window_);
    run.runtime.web_message(page_address, call_text);
    run.run_posted();
    ASSERT_EQ(run.calls.size(), 1u);
    const int replaced = run.documents_replaced;
    const std::size_t timers = run.delayed.size();
    run.runtime.process_failed(test.kind);
    const bool lost = test.page_lost || test.web_view_lost;
    EXPECT_EQ(run.documents_replaced - replaced, lost ? 1 : 0);
    EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate").size(), test.page_lost ? 2u : 1u);
    EXPECT_TRUE(run.reported.empty());
    EXPECT_EQ(run.runtime.closed_with_browser_process(), test.web_view_lost);
    EXPECT_EQ(run.delayed.size() - timers, test.web_view_lost ? 1u : 0u) << "the new web view is made after the event";
    // A page that is only busy keeps its document: answers still reach it.
    run.calls[0].deliver("answer");
    EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.PostWebMessageAsString").size(), lost ? 0u : 1u);
    expect_all_given_back(run);
  }
}

TEST_F(ScriptedPage, APageProcessThatKeepsEndingIsReloadedThreeTimesThenTheShellSaysSo) {
  LoadedPage run(window_);
  for (int i = 0; i < 4; ++i) run.runtime.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate"),
            (std::vector<std::string>{page_url, page_url, page_url, page_url}));
  const auto notice = run.runtime.texts_of("ICoreWebView2.NavigateToString");
  ASSERT_EQ(notice.size(), 1u);
  EXPECT_NE(notice[0].find("127.0.0.1:5173"), std::string::npos);
  expect_all_given_back(run);
}

// The page source that does not answer gets the shell's waiting page, and the retry navigates to the page
// source, until it answers.
TEST_F(ScriptedPage, AnUnansweredPageSourceShowsTheWaitingPageAndIsRetried) {
  for (const int status : {COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED}) {
    SCOPED_TRACE(status);
    EngineRun run(window_, {});
    run.complete();
    run.runtime.navigate_unanswered(page_address, status);
    auto shown = run.runtime.texts_of("ICoreWebView2.NavigateToString");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Waiting for the page"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find(status == COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT ? "cannot connect to the server"
                                                                                   : "the connection was aborted"),
              std::string::npos)
        << shown[0];
    EXPECT_NE(shown[0].find("href=\"http://127.0.0.1:5173/\""), std::string::npos) << "its Retry button";
    run.runtime.string_document_loads();
    EXPECT_EQ(run.run_last_delayed(), std::chrono::seconds(1));
    EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate"), (std::vector<std::string>{page_url, page_url}));
    // Down again, then up: the second wait is longer, and the answer ends the retries.
    run.runtime.navigate_unanswered(page_address, status);
    run.runtime.string_document_loads();
    EXPECT_EQ(run.run_last_delayed(), std::chrono::seconds(2));
    EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate").size(), 3u);
    run.runtime.navigate_answered(page_address, 200);
    EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.NavigateToString").size(), 2u);
    while (!run.delayed.empty()) run.run_last_delayed();  // the answered try's patience: nothing
    EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate").size(), 3u);
    EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.NavigateToString").size(), 2u);
    EXPECT_TRUE(run.reported.empty());
    expect_all_given_back(run);
  }
}

TEST_F(ScriptedPage, A5xxForThePageSourceIsAFailureButNotForAnotherAddress) {
  struct AnsweredCase {
    const wchar_t* address;
    int status;
    bool waiting;
  };
  for (const AnsweredCase& test : {AnsweredCase{page_address, 502, true}, AnsweredCase{page_address, 503, true},
                                   AnsweredCase{page_address, 404, false},
                                   AnsweredCase{L"http://127.0.0.1:5173/other.html", 502, false}}) {
    SCOPED_TRACE(test.status);
    EngineRun run(window_, {});
    run.complete();
    run.runtime.navigate_answered(test.address, test.status);
    const auto shown = run.runtime.texts_of("ICoreWebView2.NavigateToString");
    ASSERT_EQ(shown.size(), test.waiting ? 1u : 0u);
    if (test.waiting) {
      EXPECT_NE(shown[0].find("the server answered " + std::to_string(test.status)), std::string::npos) << shown[0];
      run.runtime.string_document_loads();
      run.run_last_delayed();
      EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate"), (std::vector<std::string>{page_url, page_url}));
    }
    expect_all_given_back(run);
  }
}

// A navigation with no answer for a while gets the waiting page; the runtime then reports the navigation it
// gave up as cancelled, which is no failure of its own.
TEST_F(ScriptedPage, APageSourceWithoutAnAnswerGetsTheWaitingPageAfterFiveSeconds) {
  EngineRun run(window_, {});
  run.complete();
  run.runtime.navigation_starting(page_address);
  EXPECT_EQ(run.run_last_delayed(), std::chrono::seconds(5));
  const auto shown = run.runtime.texts_of("ICoreWebView2.NavigateToString");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("no answer within 5 s"), std::string::npos) << shown[0];
  run.runtime.navigation_completed(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0);
  run.runtime.string_document_loads();
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.NavigateToString").size(), 1u);
  EXPECT_EQ(run.run_last_delayed(), std::chrono::seconds(1));
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate"), (std::vector<std::string>{page_url, page_url}));
  expect_all_given_back(run);
}

// The notice and the reloads go to the page source, whatever Source says: another address of the page, or
// the notice's own about:blank once it is shown.
TEST_F(ScriptedPage, TheCrashNoticeLeadsToThePageSourceWhateverSourceSays) {
  LoadedPage run(window_);
  run.runtime.navigate(L"http://127.0.0.1:5173/devices");
  for (int i = 0; i < 4; ++i) {
    run.runtime.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
                               COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED);
  }
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate"), std::vector<std::string>(4, page_url));
  run.runtime.string_document_loads();
  EXPECT_EQ(run.runtime.source(), L"about:blank");
  run.runtime.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
                             COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED);
  const auto notices = run.runtime.texts_of("ICoreWebView2.NavigateToString");
  ASSERT_EQ(notices.size(), 2u);
  for (const auto& notice : notices) {
    EXPECT_NE(notice.find("The page stopped working"), std::string::npos) << notice;
    EXPECT_NE(notice.find("href=\"http://127.0.0.1:5173/\""), std::string::npos) << notice;
    EXPECT_EQ(notice.find("about:blank"), std::string::npos) << notice;
  }
  // It tries again by itself.
  EXPECT_EQ(run.run_last_delayed(), std::chrono::seconds(2));
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate"), std::vector<std::string>(5, page_url));
  expect_all_given_back(run);
}

TEST_F(ScriptedPage, NewWindowsPermissionsAndDownloadsAreTheShellsToDecide) {
  LoadedPage run(window_);
  for (const bool user : {false, true}) {
    // A user's http(s) link goes to the default browser (not observable here); the runtime opens nothing.
    const auto opened = run.runtime.new_window_requested(L"file:///C:/Windows/win.ini", user);
    EXPECT_TRUE(opened.handled);
    EXPECT_FALSE(opened.new_window_set);
  }
  for (const int kind : {COREWEBVIEW2_PERMISSION_KIND_CAMERA, COREWEBVIEW2_PERMISSION_KIND_MICROPHONE,
                         COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS,
                         COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ, COREWEBVIEW2_PERMISSION_KIND_LOCAL_FONTS}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(run.runtime.permission_requested(page_address, kind).state, COREWEBVIEW2_PERMISSION_STATE_DENY);
  }
  const auto download = run.runtime.download_starting(L"http://127.0.0.1:5173/notes.txt");
  EXPECT_TRUE(download.cancelled);
  EXPECT_TRUE(download.handled) << "the runtime shows no download UI";
  EXPECT_EQ(run.runtime.last_text("ICoreWebView2Controller4.put_AllowExternalDrop"), "0");
  run.run_posted();
  expect_all_given_back(run);
}

// A document of the page source's host under another port or scheme would share its cookies: neither the top
// document nor a frame starts loading one, whether asked for or redirected to.
TEST_F(ScriptedPage, ThePageSourcesHostUnderAnotherPortOrSchemeIsNeverLoaded) {
  LoadedPage run(window_);
  const int frame = run.runtime.frame_created(L"inner");
  const struct {
    const wchar_t* address;
    bool loaded;
  } rows[] = {
      {L"http://127.0.0.1:5174/", false},          {L"https://127.0.0.1:5173/", false},
      {L"ws://127.0.0.1:5173/", true},             {L"http://127.0.0.1:5173/other.html", true},
      {L"http://localhost:5174/", true},           {L"https://example.com/", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(platform::narrow(row.address));
    EXPECT_EQ(run.runtime.frame_navigation_starting(frame, row.address).cancelled, !row.loaded);
    EXPECT_EQ(run.runtime.navigation_starting(row.address, /*user_initiated=*/true).cancelled, !row.loaded);
    EXPECT_EQ(run.runtime.navigation_starting(row.address, false, /*redirected=*/true).cancelled, !row.loaded);
  }
  expect_all_given_back(run);
}

// A navigation the policy cancels while the page source's is under way leaves the page source's in charge:
// its failure still gets the waiting page.
TEST_F(ScriptedPage, ACancelledNavigationLeavesThePageSourcesUnderWay) {
  EngineRun run(window_, {});
  run.complete();
  const auto page = run.runtime.navigation_starting(page_address);
  ASSERT_FALSE(page.cancelled);
  ASSERT_TRUE(run.runtime.navigation_starting(L"http://127.0.0.1:5174/").cancelled);
  run.runtime.navigation_completed(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0);
  run.runtime.navigation_completed(false, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, 0, page.navigation_id);
  const auto shown = run.runtime.texts_of("ICoreWebView2.NavigateToString");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Waiting for the page"), std::string::npos) << shown[0];
  expect_all_given_back(run);
}

// The internal origin is answered by the shell for every source of request the runtime can name; a runtime
// that cannot name them keeps frames away from its host altogether.
TEST_F(ScriptedPage, TheInternalOriginIsServedForEverySourceOrKeptFromFrames) {
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "older runtime" : "current runtime");
    LoadedPage run(window_, older_runtime(older));
    const std::string filter = "http://kelvo.localhost/*|" + std::to_string(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (older) {
      EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.AddWebResourceRequestedFilter"), std::vector<std::string>{filter});
      const int frame = run.runtime.frame_created(L"inner");
      EXPECT_TRUE(run.runtime.frame_navigation_starting(frame, L"http://kelvo.localhost/index.html").cancelled);
      EXPECT_TRUE(run.runtime.frame_navigation_starting(frame, L"https://kelvo.localhost:8443/").cancelled);
      EXPECT_FALSE(run.runtime.frame_navigation_starting(frame, L"http://127.0.0.1:5173/frame.html").cancelled);
    } else {
      EXPECT_EQ(run.runtime.texts_of("ICoreWebView2_22.AddWebResourceRequestedFilterWithRequestSourceKinds"),
                std::vector<std::string>{filter + "|" +
                                         std::to_string(static_cast<int>(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL))});
    }
    // A worker's request where the runtime names its source, else the document's own.
    const auto answered = run.runtime.web_resource_requested(
        L"http://kelvo.localhost/app.js", L"GET", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT,
        older ? COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT
              : COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER);
    ASSERT_TRUE(answered.response);
    EXPECT_EQ(answered.response->status, 404) << "nothing is embedded in this build";
    EXPECT_EQ(answered.response->body, "Not found\n") << "the body names nothing the page asked for";
    expect_all_given_back(run);
  }
}

TEST_F(ScriptedPage, ThePageHoldsTheKeyboardFromTheStartAndTabComesRoundInsideIt) {
  LoadedPage run(window_);
  const std::string programmatic = std::to_string(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2Controller.MoveFocus"), std::vector<std::string>{programmatic});
  run.engine->focus();  // the window was activated again
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2Controller.MoveFocus").size(), 2u);

  EXPECT_TRUE(run.runtime.move_focus_requested(COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT));
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2Controller.MoveFocus").size(), 2u) << "not inside the handler";
  run.run_posted();
  EXPECT_EQ(run.runtime.last_text("ICoreWebView2Controller.MoveFocus"),
            std::to_string(COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT));

  // The web view covers the window's client area, and follows it.
  RECT client{};
  GetClientRect(window_, &client);
  const RECT placed = run.engine->bounds();
  EXPECT_TRUE(EqualRect(&client, &placed));
  run.engine->resize(RECT{0, 0, 300, 200});
  EXPECT_EQ(run.engine->bounds().right, 300);

  // Minimised, then restored; the window moved.
  run.engine->set_visible(false);
  run.engine->set_visible(true);
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2Controller.put_IsVisible"), (std::vector<std::string>{"0", "1"}));
  run.engine->parent_moved();
  EXPECT_NE(run.runtime.first_index("ICoreWebView2Controller.NotifyParentWindowPositionChanged"), -1);
  expect_all_given_back(run);
}

TEST_F(ScriptedPage, AWindowThatDoesNotTakeTheFocusLeavesItAlone) {
  config::WindowConfig config = EngineRun::main_window();
  config.focus = false;
  LoadedPage run(window_, {}, config);
  EXPECT_TRUE(run.runtime.texts_of("ICoreWebView2Controller.MoveFocus").empty());
  expect_all_given_back(run);
}

// Browser keys (reload, history, devtools) would tear the app down; they come with the developer tools.
TEST_F(ScriptedPage, SettingsFollowTheWindowAndTheBuildAndOlderRuntimesAreLeftAlone) {
  struct Case {
    const char* name;
    std::optional<bool> devtools;
    bool older;
  };
  for (const Case& test : {Case{"build's default", std::nullopt, false}, Case{"devtools on", true, false},
                           Case{"devtools off", false, false}, Case{"older runtime", true, true}}) {
    SCOPED_TRACE(test.name);
    config::WindowConfig config = EngineRun::main_window();
    config.devtools = test.devtools;
    config.zoom_hotkeys_enabled = false;
    config.user_agent = "KelvoTest/1";
    LoadedPage run(window_, older_runtime(test.older), config);
    const std::string expected = devtools_enabled(config) ? "1" : "0";
    EXPECT_EQ(run.runtime.last_text("ICoreWebView2Settings.put_AreDevToolsEnabled"), expected);
    EXPECT_EQ(run.runtime.last_text("ICoreWebView2Settings.put_IsZoomControlEnabled"), "0");
    const auto keys = run.runtime.last_text("ICoreWebView2Settings3.put_AreBrowserAcceleratorKeysEnabled");
    EXPECT_EQ(run.runtime.last_text("ICoreWebView2Settings2.put_UserAgent"),
              test.older ? std::nullopt : std::optional<std::string>("KelvoTest/1"));
    if (test.older) {
      EXPECT_FALSE(keys);
      EXPECT_FALSE(run.runtime.last_text("ICoreWebView2Controller4.put_AllowExternalDrop"));
    } else {
      EXPECT_EQ(keys, expected);
    }
    // Opening the tools on request leaves F12 and the context menu as they were.
    ASSERT_TRUE(run.engine->open_devtools());
    EXPECT_NE(run.runtime.first_index("ICoreWebView2.OpenDevToolsWindow"), -1);
    EXPECT_EQ(run.runtime.last_text("ICoreWebView2Settings.put_AreDevToolsEnabled"), expected);
    expect_all_given_back(run);
  }
}

// What an earlier run left in the profile that could answer for the page (a worker, a stored response) is
// cleared before the first navigation; what the page keeps for itself stays.
TEST_F(ScriptedPage, WorkersAndStoredResponsesAreClearedBeforeTheFirstNavigation) {
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "older runtime" : "current runtime");
    EngineRun run(window_, older_runtime(older));
    run.runtime.complete_environment();
    run.runtime.complete_controller();
    const auto cleared = run.runtime.texts_of("ICoreWebView2Profile2.ClearBrowsingData");
    if (older) {
      EXPECT_TRUE(cleared.empty());
    } else {
      ASSERT_EQ(cleared.size(), 1u);
      const int kinds = std::stoi(cleared[0]);
      for (const int gone : {COREWEBVIEW2_BROWSING_DATA_KINDS_SERVICE_WORKERS, COREWEBVIEW2_BROWSING_DATA_KINDS_DISK_CACHE,
                             COREWEBVIEW2_BROWSING_DATA_KINDS_CACHE_STORAGE}) {
        EXPECT_NE(kinds & gone, 0) << gone;
      }
      for (const int kept : {COREWEBVIEW2_BROWSING_DATA_KINDS_LOCAL_STORAGE, COREWEBVIEW2_BROWSING_DATA_KINDS_INDEXED_DB,
                             COREWEBVIEW2_BROWSING_DATA_KINDS_COOKIES, COREWEBVIEW2_BROWSING_DATA_KINDS_ALL_PROFILE}) {
        EXPECT_EQ(kinds & kept, 0) << kept;
      }
    }
    EXPECT_EQ(run.runtime.first_index("ICoreWebView2.Navigate"), -1) << "before the page is cleared and bridged";
    run.runtime.complete_scripts();
    EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate"), std::vector<std::string>{page_url});
    EXPECT_TRUE(run.reported.empty());
    expect_all_given_back(run);
  }
}

}  // namespace
}  // namespace kelvo::shell

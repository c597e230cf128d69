// The WebView2 engine against the scripted runtime: the runtime's history, reloads and default context menu
// in the app's window, and a page process that ends before the page was first committed.
#include <gtest/gtest.h>
#include <windows.h>

#include <WebView2.h>

#include <optional>
#include <string>
#include <vector>

#include "engine_run.hpp"
#include "shell/main_window.hpp"

namespace kelvo::shell {
namespace {

using scripted_webview2::MenuPlace;
using scripted_webview2::Script;

constexpr wchar_t other_document[] = L"http://127.0.0.1:5173/devices";

config::WindowConfig window_with_devtools(std::optional<bool> devtools) {
  config::WindowConfig config = EngineRun::main_window();
  config.devtools = devtools;
  return config;
}

// An engine that has shown the page source, then another document of the app.
struct TwoDocuments : EngineRun {
  TwoDocuments(HWND window, std::optional<bool> devtools, Script script = {})
      : EngineRun(window, std::move(script), window_with_devtools(devtools)) {
    complete();
    runtime.navigate(page_address);
    runtime.navigate(other_document);
  }
};

class ScriptedControls : public ScriptedEngine {
 protected:
  void expect_given_back(EngineRun& run) {
    run.engine.reset();
    run.run_posted();
    for (const auto& held : run.runtime.outside_references()) ADD_FAILURE() << "still held: " << held;
    expect_clean(run.runtime);
  }
};

// Back and forward (the mouse's buttons, a swipe, the page's history.back()) never take the app's document
// away without the developer tools, and a refused one leaves the recovery alone; reloads stay.
TEST_F(ScriptedControls, HistoryIsRefusedWithoutTheDeveloperToolsAndReloadsStay) {
  struct Case {
    COREWEBVIEW2_NAVIGATION_KIND kind;
    bool devtools;
    bool cancelled;
  };
  for (const Case& test : {Case{COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD, false, true},
                           Case{COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD, true, false},
                           Case{COREWEBVIEW2_NAVIGATION_KIND_RELOAD, false, false},
                           Case{COREWEBVIEW2_NAVIGATION_KIND_RELOAD, true, false},
                           Case{COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT, false, false}}) {
    SCOPED_TRACE(std::to_string(test.kind) + (test.devtools ? " with the developer tools" : ""));
    TwoDocuments run(window_, test.devtools);
    const int replaced = run.documents_replaced;
    const std::size_t timers = run.delayed.size();
    const auto to = test.kind == COREWEBVIEW2_NAVIGATION_KIND_RELOAD ? other_document : page_address;
    EXPECT_EQ(run.runtime.navigate_in_history(to, test.kind), test.cancelled);
    EXPECT_EQ(run.documents_replaced - replaced, test.cancelled ? 0 : 1);
    EXPECT_EQ(run.runtime.source(), test.cancelled ? other_document : to);
    if (test.cancelled) {
      EXPECT_EQ(run.delayed.size(), timers) << "a refused navigation to the page source was waited for";
    }
    // Swiping is the runtime's history by touch: it follows the same rule.
    EXPECT_EQ(run.runtime.last_text("ICoreWebView2Settings6.put_IsSwipeNavigationEnabled"),
              test.devtools ? "1" : "0");
    EXPECT_TRUE(run.reported.empty());
    expect_given_back(run);
  }
}

// The runtime's own default entries, cut down to what edits text; Inspect and history while debugging.
TEST_F(ScriptedControls, TheDefaultContextMenuKeepsWhatEditsText) {
  using Entries = std::vector<std::string>;
  struct Case {
    MenuPlace place;
    bool devtools;
    Entries shown;  // empty: no menu
  };
  const Entries editing{"cut", "copy", "paste", "pasteAndMatchStyle", "selectAll"};
  Entries spelling{"spellCheck", "spellCheck", "separator", "spellCheck", "separator"};
  spelling.insert(spelling.end(), editing.begin(), editing.end());
  Entries debugging_editing = editing;
  debugging_editing.insert(debugging_editing.end(), {"separator", "inspectElement"});
  const Case cases[] = {
      {MenuPlace::page, false, {}},
      {MenuPlace::page, true, {"back", "forward", "reload", "separator", "inspectElement"}},
      {MenuPlace::text_field, false, editing},
      {MenuPlace::text_field, true, debugging_editing},
      {MenuPlace::misspelt_word, false, spelling},
      {MenuPlace::selected_text, false, {"copy"}},
      {MenuPlace::link, false, {}},
      {MenuPlace::image, false, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(test.place)) + (test.devtools ? " with the developer tools" : ""));
    TwoDocuments run(window_, test.devtools);
    const auto menu = run.runtime.context_menu_requested(test.place);
    EXPECT_EQ(menu.shown, !test.shown.empty());
    if (!test.shown.empty()) {
      EXPECT_EQ(menu.entries, test.shown);
    }
    EXPECT_FALSE(menu.deferred);
    EXPECT_EQ(menu.selected_command, -1) << "a command was run for the user";
    expect_given_back(run);
  }
}

// A runtime without the menu's event cannot cut it down: its default menus go with the developer tools.
TEST_F(ScriptedControls, AnOlderRuntimesMenuIsShownWholeOnlyWhileDebugging) {
  for (const bool devtools : {false, true}) {
    SCOPED_TRACE(devtools);
    TwoDocuments older(window_, devtools, older_runtime(true));
    EXPECT_EQ(older.runtime.last_text("ICoreWebView2Settings.put_AreDefaultContextMenusEnabled"), devtools ? "1" : "0");
    EXPECT_EQ(older.runtime.first_index("ICoreWebView2_11.add_ContextMenuRequested"), -1);
    EXPECT_EQ(older.runtime.context_menu_requested(MenuPlace::page).shown, devtools);
    expect_given_back(older);
    TwoDocuments current(window_, devtools);
    EXPECT_FALSE(current.runtime.last_text("ICoreWebView2Settings.put_AreDefaultContextMenusEnabled"));
    expect_given_back(current);
  }
}

// Before its first navigation the web view shows the runtime's empty document (about:blank): a page process
// that ends then costs nothing, and the page comes with the first navigation, once the bridge and the
// profile are ready. Once asked for, it is loaded again from the page source, never from what Source says.
TEST_F(ScriptedControls, APageProcessThatEndsBeforeTheFirstCommitLoadsThePageSource) {
  EngineRun run(window_, {});
  run.runtime.complete_environment();
  run.runtime.complete_controller();
  EXPECT_EQ(run.runtime.source(), L"about:blank");
  run.runtime.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
                             COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED);
  EXPECT_EQ(run.runtime.first_index("ICoreWebView2.Navigate"), -1) << "before the page is cleared and bridged";
  run.runtime.complete_scripts();
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate"), std::vector<std::string>{page_url});

  // Started, not committed.
  run.runtime.navigation_starting(page_address);
  EXPECT_EQ(run.runtime.source(), L"about:blank");
  run.runtime.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
                             COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED);
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate"), (std::vector<std::string>{page_url, page_url}));
  EXPECT_TRUE(run.runtime.texts_of("ICoreWebView2.NavigateToString").empty());
  EXPECT_TRUE(run.reported.empty());
  expect_given_back(run);
}

}  // namespace
}  // namespace kelvo::shell

// The engine's history and default context menu in the app's window: the one table both backends follow.
#include <gtest/gtest.h>

#include <vector>

#include "shell/browser_controls.hpp"

namespace kelvo::shell {
namespace {

TEST(BrowserControls, HistoryLeavesNoDocumentWithoutTheDeveloperToolsAndReloadsStay) {
  const struct {
    NavigationKind kind;
    bool devtools_on;
    bool allowed;
  } cases[] = {
      {NavigationKind::back_or_forward, false, false}, {NavigationKind::back_or_forward, true, true},
      {NavigationKind::reload, false, true},           {NavigationKind::reload, true, true},
      {NavigationKind::new_document, false, true},     {NavigationKind::new_document, true, true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(static_cast<int>(test.kind));
    EXPECT_EQ(history_navigation_allowed(test.kind, test.devtools_on), test.allowed) << test.devtools_on;
  }
}

using E = ContextMenuEntry;

TEST(BrowserControls, TheContextMenuKeepsTheClipboardAndSpellingAndTidiesItsSeparators) {
  const struct {
    const char* name;
    std::vector<E> offered;
    bool devtools_on;
    std::vector<bool> kept;
  } cases[] = {
      {"a page's menu", {E::back, E::forward, E::reload, E::separator, E::inspect}, false,
       {false, false, false, false, false}},
      {"a page's menu, debugging", {E::back, E::forward, E::reload, E::separator, E::inspect}, true,
       {true, true, true, true, true}},
      {"a text field's",
       {E::cut, E::copy, E::paste, E::other, E::separator, E::select_all, E::separator, E::other, E::other}, false,
       {true, true, true, false, true, true, false, false, false}},
      {"a misspelt word's",
       {E::spelling, E::spelling, E::separator, E::spelling, E::separator, E::paste_as_plain_text, E::separator,
        E::inspect},
       false, {true, true, true, true, true, true, false, false}},
      {"a link's and a selection's", {E::other, E::other, E::separator, E::copy, E::separator, E::stop}, false,
       {false, false, false, true, false, false}},
      {"separators in a row and at either end",
       {E::separator, E::copy, E::separator, E::separator, E::other, E::separator, E::paste, E::separator}, false,
       {false, true, true, false, false, false, true, false}},
      {"nothing", {}, false, {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(context_menu_entries_kept(test.offered, test.devtools_on), test.kept);
  }
  // A menu that cannot be cut down holds history: shown only to those who debug the page.
  EXPECT_FALSE(whole_context_menu_shown(false));
  EXPECT_TRUE(whole_context_menu_shown(true));
}

}  // namespace
}  // namespace kelvo::shell

#pragma once

// The engine's own browser controls in a window that shows one app: its history, its reload and its default
// context menu. Each backend maps what its engine reports onto these kinds and follows the answers.

#include <span>
#include <vector>

namespace kelvo::shell {

// How a navigation came about, as the engine reports it.
enum class NavigationKind {
  new_document,     // a link, a form, `location.href = …`, the shell's own navigation
  reload,           // the same document again
  back_or_forward,  // another entry of the engine's history
};

// Whether a document may be replaced by a navigation of `kind`. Without the developer tools (a release build's
// default) history never takes a document away: the entry before it is an earlier document of the app, one
// of the shell's own pages or another site, and going there tears the app down. A reload keeps the page (the
// page's own `location.reload()` is its business); the engine offers the user none (no key, no menu entry).
// With the developer tools on, history works as in a browser, for those who debug the page.
[[nodiscard]] bool history_navigation_allowed(NavigationKind kind, bool devtools_on);

// An entry of the engine's default context menu, as each backend maps its engine's entries.
enum class ContextMenuEntry {
  cut,
  copy,
  paste,
  paste_as_plain_text,
  select_all,
  spelling,  // a suggested word, "ignore", "learn", or the engine's spelling entries
  separator,
  inspect,   // the developer tools
  back,
  forward,
  reload,
  stop,
  other,     // opening in a new window, saving, downloading, printing, media, input methods, …
};

// Which entries of a default context menu stay, index by index: those that edit text through the clipboard
// and the spelling ones; with the developer tools on, Inspect and the history and loading entries too;
// nothing else, whatever the engine adds. A separator stays only between two entries that stay. No entry
// left: the engine shows no menu.
[[nodiscard]] std::vector<bool> context_menu_entries_kept(std::span<const ContextMenuEntry> entries, bool devtools_on);

// Whether an engine's default context menu that cannot be cut down (an engine too old to say its entries) is
// shown at all: only with the developer tools on, as it holds history and more.
[[nodiscard]] bool whole_context_menu_shown(bool devtools_on);

}  // namespace kelvo::shell

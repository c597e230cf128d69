/*
 * Answers from the kind of navigation or menu entry and the devtools_on flag alone, keeping no
 * state between calls. For a menu, entry_kept judges the single entries, while
 * context_menu_entries_kept places the separators, which depend on their neighbours.
 */
#include "shell/browser_controls.hpp"

#include <utility>

namespace kelvo::shell {

bool history_navigation_allowed(NavigationKind kind, bool devtools_on) {
  return kind != NavigationKind::back_or_forward || devtools_on;
}

namespace {

bool entry_kept(ContextMenuEntry entry, bool devtools_on) {
  switch (entry) {
    case ContextMenuEntry::cut:
    case ContextMenuEntry::copy:
    case ContextMenuEntry::paste:
    case ContextMenuEntry::paste_as_plain_text:
    case ContextMenuEntry::select_all:
    case ContextMenuEntry::spelling:
      return true;
    case ContextMenuEntry::inspect:
    case ContextMenuEntry::back:
    case ContextMenuEntry::forward:
    case ContextMenuEntry::reload:
    case ContextMenuEntry::stop:
      return devtools_on;
    case ContextMenuEntry::separator:
    case ContextMenuEntry::other:
      break;
  }
  // A value the switch does not list ends here as well and is dropped.
  return false;
}

}  // namespace

std::vector<bool> context_menu_entries_kept(std::span<const ContextMenuEntry> entries, bool devtools_on) {
  std::vector<bool> kept(entries.size(), false);
  // The separator waiting for the next entry that stays, if any stayed before it.
  std::size_t pending_separator = entries.size();
  bool any_kept = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i] == ContextMenuEntry::separator) {
      // Of several separators in a row the first is kept waiting. With the tools off, separator,
      // copy, separator, reload, separator, paste keeps indexes 1, 2 and 5.
      if (any_kept && pending_separator == entries.size()) pending_separator = i;
      continue;
    }
    if (!entry_kept(entries[i], devtools_on)) continue;
    // Marks the waiting separator and clears it in one step; one with no kept entry after it is
    // never marked.
    if (pending_separator != entries.size()) kept[std::exchange(pending_separator, entries.size())] = true;
    kept[i] = true;
    any_kept = true;
  }
  return kept;
}

bool whole_context_menu_shown(bool devtools_on) { return devtools_on; }

}  // namespace kelvo::shell

/*
 * Translates what the WebView2 runtime reports into the shell's own enums, and applies the shell's
 * policy to the runtime's default context menu. A starting navigation is classified on its own,
 * and any failed query along the way ends in new_document. A menu is first read whole into a list
 * of entries, then judged in one call to context_menu_entries_kept, and only then cut down in the
 * runtime's own collection. Nothing is remembered between calls.
 */
#include "shell/win32/webview2_browser_controls.hpp"

#include <string_view>
#include <vector>

#include "shell/win32/com_ptr.hpp"

namespace kelvo::shell {
namespace {

// The runtime's names of its entries ("saveAs", "openLinkInNewWindow", …): English labels in lower camel
// case, which no translation changes.
ContextMenuEntry entry_named(std::wstring_view name) {
  constexpr struct {
    std::wstring_view name;
    ContextMenuEntry entry;
  } known[] = {
      {L"cut", ContextMenuEntry::cut},
      {L"copy", ContextMenuEntry::copy},
      {L"paste", ContextMenuEntry::paste},
      {L"pasteAndMatchStyle", ContextMenuEntry::paste_as_plain_text},
      {L"selectAll", ContextMenuEntry::select_all},
      {L"spellCheck", ContextMenuEntry::spelling},
      {L"inspectElement", ContextMenuEntry::inspect},
      {L"back", ContextMenuEntry::back},
      {L"forward", ContextMenuEntry::forward},
      {L"reload", ContextMenuEntry::reload},
      {L"stop", ContextMenuEntry::stop},
  };
  // The match is exact and case-sensitive: L"selectAll" gives select_all, while L"saveAs" is in no
  // row and falls through to other.
  for (const auto& each : known) {
    if (each.name == name) return each.entry;
  }
  return ContextMenuEntry::other;
}

ContextMenuEntry entry_of(ICoreWebView2ContextMenuItem* item) {
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
  if (FAILED(item->get_Kind(&kind))) return ContextMenuEntry::other;
  if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) return ContextMenuEntry::separator;
  // A submenu of the runtime's (writing direction, sharing, …) holds no entry the policy keeps.
  if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) return ContextMenuEntry::other;
  LPWSTR name = nullptr;
  if (FAILED(item->get_Name(&name)) || name == nullptr) {
    // Freeing null does nothing, so this one path serves both a failed call and a missing name.
    CoTaskMemFree(name);
    return ContextMenuEntry::other;
  }
  // The lookup reads the runtime's buffer through a view, so it has to finish before the buffer is
  // freed.
  const ContextMenuEntry entry = entry_named(name);
  CoTaskMemFree(name);
  return entry;
}

}  // namespace

NavigationKind webview2_navigation_kind(ICoreWebView2NavigationStartingEventArgs* arguments) {
  ICoreWebView2NavigationStartingEventArgs3* with_kind = nullptr;
  if (arguments == nullptr ||
      FAILED(arguments->QueryInterface(IID_ICoreWebView2NavigationStartingEventArgs3, reinterpret_cast<void**>(&with_kind))) ||
      with_kind == nullptr) {
    return NavigationKind::new_document;
  }
  // Takes over the reference QueryInterface added, so every return below releases it.
  const ComPtr<ICoreWebView2NavigationStartingEventArgs3> held(with_kind);
  COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
  if (FAILED(held->get_NavigationKind(&kind))) return NavigationKind::new_document;
  switch (kind) {
    case COREWEBVIEW2_NAVIGATION_KIND_RELOAD: return NavigationKind::reload;
    case COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD: return NavigationKind::back_or_forward;
    default: return NavigationKind::new_document;
  }
}

void keep_context_menu_entries(ICoreWebView2ContextMenuRequestedEventArgs* arguments, bool devtools_on) {
  ComPtr<ICoreWebView2ContextMenuItemCollection> items;
  UINT32 count = 0;
  const HRESULT read = arguments->get_MenuItems(out(items));
  if (FAILED(read) || !items || FAILED(items->get_Count(&count))) {
    arguments->put_Handled(TRUE);
    return;
  }
  std::vector<ContextMenuEntry> entries;
  entries.reserve(count);
  for (UINT32 i = 0; i < count; ++i) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    const HRESULT got = items->GetValueAtIndex(i, out(item));
    // An unreadable item still gets a place, as other: entries[i] and kept[i] must both speak of
    // the menu's item i.
    entries.push_back(SUCCEEDED(got) && item ? entry_of(item.get()) : ContextMenuEntry::other);
  }
  const std::vector<bool> kept = context_menu_entries_kept(entries, devtools_on);
  bool any = false;
  // From the end, so the indexes still to come stay where they were.
  for (UINT32 i = count; i-- > 0;) {
    // With three items and only the middle one refused, i goes 2, 1, 0; removing item 1 shifts
    // only old item 2, already dealt with.
    if (kept[i]) {
      any = true;
    } else if (FAILED(items->RemoveValueAtIndex(i))) {
      any = false;  // a menu that keeps what the policy drops is not shown
      break;
    }
  }
  // An empty menu ends here too, since the loop never ran and any is still false.
  if (!any) arguments->put_Handled(TRUE);
}

}  // namespace kelvo::shell

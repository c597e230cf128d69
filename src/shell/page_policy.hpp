#pragma once

// What a page may open or ask of the engine beyond its own document. The window shows one app, not a
// browser tab: each backend asks here, whatever its engine would do by default, and follows the answer.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/url.hpp"

namespace kelvo::shell {

// A request for a new window: `window.open`, or a link or form aimed at another window. The engine never
// opens one. The answer is the address to hand to the user's default browser, or nothing when the request
// is dropped: only an http(s) address without a user name or password, asked for by the user's own gesture,
// leaves. The address handed on is its serialisation, so the browser gets exactly what was checked.
[[nodiscard]] std::optional<std::string> new_window_browser_address(std::string_view address, bool user_initiated);

// Whether the window may load a document, the main frame's or a frame's, from `address`. Not one of the page
// source's host under another port or scheme: cookies ignore both, so that document would read the page
// source's cookies and set cookies the page source and its server receive on every later start.
[[nodiscard]] bool window_may_load(std::string_view address, const net::Url& page_source);

// Whether the window, showing one of the shell's own pages, may leave it for the document at `address`, on
// the request of the document at `initiator` (none: that document withheld its address). Only the shell's
// own pages take the window elsewhere: a frame of another site cannot replace the app, whatever element holds
// it. Addresses that are no web page (`about:`, `data:`) are the engine's own and stay allowed.
[[nodiscard]] bool main_frame_may_leave(std::string_view address, std::optional<std::string_view> initiator,
                                        const std::function<bool(std::string_view address)>& is_local_address);

// What a page can ask the engine for on its own; each backend maps its engine's kinds onto these.
enum class PagePermission {
  camera,
  microphone,
  geolocation,
  notifications,
  clipboard,
  device_info,       // lists of cameras, microphones, speakers
  media_key_system,  // encrypted media
  pointer_lock,
  other,             // whatever else the engine asks about, including kinds added after this list
};

// Whether the engine may give the page what it asked for. Never, and nobody is asked: the page's powers
// come through the bridge and its gate.
[[nodiscard]] bool grant_permission(PagePermission kind);

// Whether a download the page started (an attachment, a response the view cannot show, `<a download>`) may
// go on. Never: it is cancelled before anything is written.
[[nodiscard]] bool allow_download();

// What pages leave in the web view's profile for later runs; each backend maps its engine's kinds onto these.
enum class StoredData {
  service_workers,  // registrations and their scripts
  http_cache,       // responses kept on disk (and in memory) by the engine
  cache_storage,    // the Cache API's responses
  app_cache,        // the old offline application cache
  local_storage,
  cookies,
  indexed_db,
  other,            // whatever else the engine keeps, including kinds added after this list
};

// Whether what pages stored of a kind is still there in the next run. Only what a page keeps for itself is:
// local storage, cookies and IndexedDB. Workers and stored responses are cleared at start-up before the
// first navigation, or kept where no later run looks: whatever once answered on the page's address (another
// project's dev server, an injected script) never answers for it again, and the page source comes from the
// network on every start.
[[nodiscard]] bool keep_between_runs(StoredData kind);

// Whether what the engine keeps in the profile for a site (its name for a group of stored data: a host, or
// the registrable domain that holds it) is the app's own: the site of the page source, the address the
// window shows first. What any other site stored, a foreign page the app navigated to or framed, lasts one
// run: it is cleared at exit, and at start-up before the first navigation unless the last run ended so. The engine groups by host, not
// port: another server on the page source's host shares its group.
[[nodiscard]] bool keep_site_data(std::string_view site, const net::Url& page_source);

// Whether a page's element shown fullscreen takes the window to full screen too. Never: the element fills the
// web view, and the window's own state is the shell's to change, through its gated window commands.
[[nodiscard]] bool page_fullscreen_takes_window();

// Whether a page may open the print dialog, a modal that holds the window until answered. Only when the
// main frame shows one of the shell's own pages: another site's page, or a frame inside one, may not.
[[nodiscard]] bool page_may_print(bool main_frame_local);

// The origins whose documents may call `window.print` at all, as a document reads its own (`self.origin`):
// the page source's and the shell's internal origin. Every other document, a frame inside the app's page
// included, finds it doing nothing. The engines' print requests do not say which frame asked.
[[nodiscard]] std::vector<std::string> printing_origins(const std::optional<net::Url>& page_source,
                                                        const net::Url& internal_origin);

// Whether the developer tools that a page turned on stay available: only while they are open on one of the
// shell's own pages. Once they close, or the main frame leaves for another site's page, the window's own
// setting holds again.
[[nodiscard]] bool page_devtools_stay_on(bool tools_open, bool main_frame_local);

// Where something dropped on a web view was dragged from.
enum class DropSource {
  same_view,  // the page's own drag and drop
  elsewhere,  // another program, or another window of ours: files, links, text
};

// Whether the engine sees a drop at all. The page's own drags always reach it. A drop from elsewhere is the
// shell's while the window's `dragDropEnabled` is on (`shell_takes_drops`): the shell has nothing to do with
// dropped files, so it refuses them before the engine could load the dropped address in place of the page.
// With it off, such drops are the engine's, and the page's, as in a browser.
[[nodiscard]] bool engine_takes_drop(DropSource source, bool shell_takes_drops);

}  // namespace kelvo::shell

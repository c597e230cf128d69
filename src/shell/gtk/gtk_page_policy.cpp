#include "shell/gtk/gtk_page_policy.hpp"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/default_browser.hpp"
#include "shell/browser_controls.hpp"
#include "shell/browser_hand_off.hpp"
#include "shell/gtk/glib_ptr.hpp"
#include "shell/page_policy.hpp"
#include "util/log.hpp"

namespace kelvo::shell {
namespace {

bool main_frame_local(WebKitWebView* view, const GtkPolicyContext& context) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr && context.is_local_address && context.is_local_address(uri);
}

// The policy's context with its view and its hand-offs to the browser. The view owns it: the inspector emits
// "closed" at the latest while the view is being disposed, before the view lets go of this.
struct ViewPolicy {
  GtkPolicyContext context;
  WebKitWebView* view;
  BrowserHandOff hand_off;
  std::set<std::string_view> refusals_logged;
};

// WebKit counts a request as the user's when it comes from a click or key press on a link or form, or
// from a script while the engine handles such an input event: exactly what its own pop-up blocker admits.
void hand_new_window_to_browser(WebKitNavigationAction* action, ViewPolicy& policy) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string requested = uri ? uri : "";
  const bool user_initiated = webkit_navigation_action_is_user_gesture(action) != FALSE;
  policy.context.guard([&] {
    if (const auto address = policy.hand_off.take(requested, user_initiated, BrowserHandOff::Clock::now())) {
      platform::open_in_default_browser(*address);
    }
  });
}

// Runs before WebKit's own handler and lets it go on.
gboolean on_user_input(GtkWidget*, GdkEvent*, gpointer policy) {
  static_cast<ViewPolicy*>(policy)->hand_off.user_input();
  return FALSE;
}

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (headers == nullptr) return false;
  GText disposition;
  if (soup_message_headers_get_content_disposition(headers, out(disposition), nullptr) == FALSE) return false;
  return g_ascii_strcasecmp(disposition.get(), "attachment") == 0;
}

// Once per window and kind: a page that keeps trying would otherwise fill the log.
void log_refusal(ViewPolicy& policy, const char* what) {
  if (policy.refusals_logged.insert(what).second) util::log(util::LogLevel::Warn, "kelvo::page", what);
}

// Whether a response would replace the app's page with another site's on the word of another document: a
// frame's link aimed at the top, its script setting `top.location`, whatever element holds the frame. WebKit
// does not say which frame started a navigation, but its request carries the starting document's address
// (or none, when that document withholds it) as the referrer, and the response says whether it is the main
// frame's. Pages the shell loads itself (its own pages, a failed load's notice) have no network status.
bool replaces_app_from_elsewhere(WebKitWebView* view, WebKitResponsePolicyDecision* decision,
                                 const GtkPolicyContext& context) {
  if (webkit_response_policy_decision_is_main_frame_main_resource(decision) == FALSE) return false;
  if (!main_frame_local(view, context) || !context.is_local_address) return false;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  const char* address = webkit_uri_response_get_uri(response);
  if (address == nullptr || webkit_uri_response_get_status_code(response) == 0) return false;
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(decision);
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  return !main_frame_may_leave(address, referrer ? std::optional<std::string_view>(referrer) : std::nullopt,
                               context.is_local_address);
}

// WebKit tells a form's answer loaded again by history from one loaded again by a reload no better than
// "resubmitted": taken as history, which is what the window meets, never showing a form's answer itself.
NavigationKind navigation_kind(WebKitNavigationAction* action) {
  switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return NavigationKind::back_or_forward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return NavigationKind::reload;
    default:
      return NavigationKind::new_document;
  }
}

// Documents the window may not load, history that would take the page away, and links and forms aimed at
// another window, are decided here;
// `window.open` comes to on_create.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer policy) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // Asked for the main frame and for every frame alike, before the request is sent.
      auto* view_policy = static_cast<ViewPolicy*>(policy);
      auto* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      if (!history_navigation_allowed(navigation_kind(action), view_policy->context.devtools_enabled)) {
        log_refusal(*view_policy, "a history navigation was refused: the window keeps its page");
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      const auto& may_load = view_policy->context.may_load;
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (!may_load || uri == nullptr || may_load(uri)) return FALSE;
      log_refusal(*view_policy, "a document of the page source's host on another port or scheme was not loaded");
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      hand_new_window_to_browser(
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)),
          *static_cast<ViewPolicy*>(policy));
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (replaces_app_from_elsewhere(view, response_decision, static_cast<ViewPolicy*>(policy)->context)) {
        log_refusal(*static_cast<ViewPolicy*>(policy), "a navigation of the app's page that another document started was refused");
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      // What the view cannot show, WebKit would download; ignored, no download is even created.
      const bool shown = webkit_response_policy_decision_is_mime_type_supported(response_decision) != FALSE &&
                         !is_attachment(webkit_response_policy_decision_get_response(response_decision));
      if (shown || allow_download()) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer policy) {
  hand_new_window_to_browser(action, *static_cast<ViewPolicy*>(policy));
  return nullptr;  // no engine window
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  bool granted = false;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    granted = (!webkit_user_media_permission_is_for_video_device(media) || grant_permission(PagePermission::camera)) &&
              (!webkit_user_media_permission_is_for_audio_device(media) ||
               grant_permission(PagePermission::microphone));
  } else if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
    granted = grant_permission(PagePermission::geolocation);
  } else if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    granted = grant_permission(PagePermission::notifications);
  } else if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
    granted = grant_permission(PagePermission::clipboard);
  } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    granted = grant_permission(PagePermission::device_info);
  } else if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
    granted = grant_permission(PagePermission::media_key_system);
  } else if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) {
    granted = grant_permission(PagePermission::pointer_lock);  // WebKit's own default allows it
  } else {
    granted = grant_permission(PagePermission::other);
  }
  if (granted) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

PagePermission permission_named(std::string_view name) {
  if (name == "camera") return PagePermission::camera;
  if (name == "microphone") return PagePermission::microphone;
  if (name == "geolocation") return PagePermission::geolocation;
  if (name == "notifications") return PagePermission::notifications;
  if (name == "clipboard-read" || name == "clipboard-write") return PagePermission::clipboard;
  return PagePermission::other;
}

// The page's navigator.permissions.query learns the answer it would get, rather than "prompt".
gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer) {
  const char* name = webkit_permission_state_query_get_name(query);
  webkit_permission_state_query_finish(
      query, grant_permission(permission_named(name ? name : "")) ? WEBKIT_PERMISSION_STATE_GRANTED
                                                                 : WEBKIT_PERMISSION_STATE_DENIED);
  return TRUE;
}

ContextMenuEntry context_menu_entry(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item) != FALSE) return ContextMenuEntry::separator;
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT: return ContextMenuEntry::cut;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY: return ContextMenuEntry::copy;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE: return ContextMenuEntry::paste;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT: return ContextMenuEntry::paste_as_plain_text;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return ContextMenuEntry::select_all;
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return ContextMenuEntry::spelling;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: return ContextMenuEntry::inspect;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK: return ContextMenuEntry::back;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD: return ContextMenuEntry::forward;
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD: return ContextMenuEntry::reload;
    case WEBKIT_CONTEXT_MENU_ACTION_STOP: return ContextMenuEntry::stop;
    default: return ContextMenuEntry::other;
  }
}

// WebKit's menu for the place clicked, cut down to what the policy keeps; answering shows none at all.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer context) {
  std::vector<WebKitContextMenuItem*> items;
  std::vector<ContextMenuEntry> entries;
  for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
    items.push_back(static_cast<WebKitContextMenuItem*>(item->data));
    entries.push_back(context_menu_entry(items.back()));
  }
  const auto kept =
      context_menu_entries_kept(entries, static_cast<const GtkPolicyContext*>(context)->devtools_enabled);
  bool any = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (kept[i]) {
      any = true;
    } else {
      webkit_context_menu_remove(menu, items[i]);
    }
  }
  return any ? FALSE : TRUE;
}

// A drag started by this view itself is the page's own drag and drop. Our handlers run before WebKit's, and
// answering one stops the signal, so a refused drop never reaches the engine.
DropSource drop_source(GtkWidget* view, GdkDragContext* context) {
  return gtk_drag_get_source_widget(context) == view ? DropSource::same_view : DropSource::elsewhere;
}

bool engine_takes(GtkWidget* view, GdkDragContext* context, gpointer policy) {
  return engine_takes_drop(drop_source(view, context), static_cast<const GtkPolicyContext*>(policy)->shell_takes_drops);
}

gboolean on_drag_motion(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer policy) {
  if (engine_takes(view, context, policy)) return FALSE;
  gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
  return TRUE;
}

gboolean on_drag_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer policy) {
  if (engine_takes(view, context, policy)) return FALSE;
  gtk_drag_finish(context, FALSE, FALSE, time);
  return TRUE;
}

void on_drag_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer policy) {
  if (!engine_takes(view, context, policy)) g_signal_stop_emission_by_name(view, "drag-leave");
}

// Answering stops WebKit from taking the window to full screen; the element still fills the view.
gboolean on_enter_fullscreen(WebKitWebView*, gpointer) { return page_fullscreen_takes_window() ? FALSE : TRUE; }

// Answering stops the print dialog before it opens.
gboolean on_print(WebKitWebView* view, WebKitPrintOperation*, gpointer context) {
  return page_may_print(main_frame_local(view, *static_cast<const GtkPolicyContext*>(context))) ? FALSE : TRUE;
}

// Back to the window's own setting once the tools a page turned on may no longer stay: WebKit would keep them
// available, from the context menu, to every later page.
void settle_devtools(WebKitWebView* view, const GtkPolicyContext& context, bool tools_open) {
  if (context.devtools_enabled || page_devtools_stay_on(tools_open, main_frame_local(view, context))) return;
  if (tools_open) webkit_web_inspector_close(webkit_web_view_get_inspector(view));
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), FALSE);
}

void on_inspector_closed(WebKitWebInspector*, gpointer data) {
  const auto* inspected = static_cast<const ViewPolicy*>(data);
  settle_devtools(inspected->view, inspected->context, /*tools_open=*/false);
}

void on_main_frame_committed(WebKitWebView* view, WebKitLoadEvent event, gpointer context) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const bool open = webkit_web_inspector_get_web_view(webkit_web_view_get_inspector(view)) != nullptr;
  settle_devtools(view, *static_cast<const GtkPolicyContext*>(context), open);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  // Before a destination is decided, so nothing is written.
  if (!allow_download()) webkit_download_cancel(download);
}

// Clearing what sites other than the app's stored: the sites are fetched, then the others removed.
struct SiteClearing {
  std::function<bool(std::string_view)> keep;
  std::function<void(std::optional<std::string>)> done;
  std::function<void(std::size_t)> found;
};

void on_other_sites_removed(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SiteClearing> clearing(static_cast<SiteClearing*>(data));
  GErrorPtr error;
  std::optional<std::string> failure;
  if (webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, out(error)) == FALSE) {
    failure = error ? error->message : "unknown error";
  }
  clearing->done(std::move(failure));
}

void on_sites_fetched(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SiteClearing> clearing(static_cast<SiteClearing*>(data));
  auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(source);
  GErrorPtr error;
  GList* sites = webkit_website_data_manager_fetch_finish(manager, result, out(error));
  if (error) return clearing->done(std::string(error->message));
  GList* others = nullptr;
  for (GList* item = sites; item != nullptr; item = item->next) {
    auto* site = static_cast<WebKitWebsiteData*>(item->data);
    const char* name = webkit_website_data_get_name(site);
    if (!clearing->keep(name ? name : "")) others = g_list_prepend(others, site);
  }
  if (others == nullptr) {
    clearing->done(std::nullopt);
  } else {
    if (clearing->found) clearing->found(g_list_length(others));
    // The engine reads the list before the call returns.
    webkit_website_data_manager_remove(manager, WEBKIT_WEBSITE_DATA_ALL, others, nullptr, on_other_sites_removed,
                                       clearing.release());
  }
  g_list_free(others);
  g_list_free_full(sites, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
}

}  // namespace

WebKitWebsiteDataTypes data_types_of(StoredData kind) {
  switch (kind) {
    case StoredData::service_workers:
      return WEBKIT_WEBSITE_DATA_SERVICE_WORKER_REGISTRATIONS;
    case StoredData::http_cache:
      return static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_DISK_CACHE | WEBKIT_WEBSITE_DATA_MEMORY_CACHE);
    case StoredData::cache_storage:
      return WEBKIT_WEBSITE_DATA_DOM_CACHE;
    case StoredData::app_cache:
      return WEBKIT_WEBSITE_DATA_OFFLINE_APPLICATION_CACHE;
    case StoredData::local_storage:
      return WEBKIT_WEBSITE_DATA_LOCAL_STORAGE;
    case StoredData::cookies:
      return WEBKIT_WEBSITE_DATA_COOKIES;
    case StoredData::indexed_db:
      return WEBKIT_WEBSITE_DATA_INDEXEDDB_DATABASES;
    case StoredData::other:
      break;
  }
  return static_cast<WebKitWebsiteDataTypes>(0);
}

// WebKit's kinds that the policy clears: every kind of the list that is not kept, and whatever of WebKit's
// the list does not name.
WebKitWebsiteDataTypes run_data_types() {
  constexpr StoredData named[] = {StoredData::service_workers, StoredData::http_cache, StoredData::cache_storage,
                                  StoredData::app_cache,       StoredData::local_storage, StoredData::cookies,
                                  StoredData::indexed_db};
  unsigned cleared = keep_between_runs(StoredData::other) ? 0u : static_cast<unsigned>(WEBKIT_WEBSITE_DATA_ALL);
  for (const StoredData kind : named) {
    const auto types = static_cast<unsigned>(data_types_of(kind));
    cleared = keep_between_runs(kind) ? cleared & ~types : cleared | types;
  }
  return static_cast<WebKitWebsiteDataTypes>(cleared);
}

void follow_page_policy(WebKitWebView* view, GtkPolicyContext context) {
  auto* inspected = new ViewPolicy{std::move(context), view, {}, {}};
  g_object_set_data_full(G_OBJECT(view), "kelvo-policy-context", inspected,
                         [](gpointer data) { delete static_cast<ViewPolicy*>(data); });
  GtkPolicyContext* held = &inspected->context;
  // Every request for a window reaches the policy, rather than some being dropped by WebKit's pop-up
  // blocker and the rest by the shell: the shell decides, as it does with the other engine.
  webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(view), TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(
      webkit_web_view_get_settings(view),
      history_navigation_allowed(NavigationKind::back_or_forward, held->devtools_enabled));
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), inspected);
  g_signal_connect(view, "create", G_CALLBACK(on_create), inspected);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_user_input), inspected);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_user_input), inspected);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(view, "query-permission-state", G_CALLBACK(on_query_permission_state), nullptr);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), held);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), held);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), held);
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), nullptr);
  g_signal_connect(view, "print", G_CALLBACK(on_print), held);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), held);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_main_frame_committed), held);
  g_signal_connect(webkit_web_view_get_inspector(view), "closed", G_CALLBACK(on_inspector_closed), inspected);
}

void follow_download_policy(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

void clear_run_data(WebKitWebContext* context, WebKitWebsiteDataTypes types,
                    std::function<void(std::optional<std::string> failure)> done) {
  using Done = std::function<void(std::optional<std::string>)>;
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context);
  webkit_website_data_manager_clear(
      manager, types, 0, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> finished(static_cast<Done*>(data));
        GErrorPtr error;
        std::optional<std::string> failure;
        if (webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, out(error)) == FALSE) {
          failure = error ? error->message : "unknown error";
        }
        (*finished)(std::move(failure));
      },
      new Done(std::move(done)));
}

void clear_other_sites(WebKitWebContext* context, std::function<bool(std::string_view site)> keep,
                       std::function<void(std::optional<std::string> failure)> done,
                       std::function<void(std::size_t sites)> found) {
  webkit_website_data_manager_fetch(webkit_web_context_get_website_data_manager(context), WEBKIT_WEBSITE_DATA_ALL,
                                    nullptr, on_sites_fetched,
                                    new SiteClearing{std::move(keep), std::move(done), std::move(found)});
}

}  // namespace kelvo::shell

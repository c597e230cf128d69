#include "shell/gtk/gtk_webview.hpp"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "permissions/internal_origin.hpp"
#include "shell/bridge/page_scripts.hpp"
#include "shell/bridge/relay_envelope.hpp"
#include "shell/gtk/glib_ptr.hpp"
#include "shell/gtk/gtk_page_policy.hpp"
#include "shell/gtk/gtk_site_storage.hpp"
#include "shell/internal_origin_request.hpp"
#include "shell/gtk/gtk_zoom_keys.hpp"
#include "shell/main_window.hpp"
#include "shell/own_pages.hpp"
#include "shell/page_policy.hpp"
#include "shell/setup_failure.hpp"
#include "shell/page_source_recovery.hpp"
#include "shell/run_storage.hpp"
#include "shell/startup_phases.hpp"
#include "util/lifetime.hpp"
#include "util/log.hpp"

namespace kelvo::generated {
extern const std::string_view relay_js;
}  // namespace kelvo::generated

namespace kelvo::shell {
namespace {

constexpr char relay_world[] = "kelvo-bridge";
constexpr char message_handler[] = "kelvo";

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};

struct MessageContext {
  std::shared_ptr<const WebviewSetup> setup;
  std::function<void(std::function<void()>)> post;
};

// What a web view's signals share; it lives as long as the view, and so does whatever it asked to run later.
struct ViewContext {
  ViewContext(WebKitWebView* view_, WebviewHooks hooks_, const std::string& page_source)
      : view(view_),
        hooks(std::move(hooks_)),
        recovery(page_source,
                 {.load = [this](const std::string& address) {
                    later([this, address] { webkit_web_view_load_uri(view, address.c_str()); });
                  },
                  .show = [this](const std::string& page) {
                    later([this, page] { webkit_web_view_load_html(view, page.c_str(), "about:blank"); });
                  },
                  .after = [this](std::chrono::milliseconds delay, std::function<void()> task) {
                    hooks.post_after(delay, [alive = alive.watch(), task = std::move(task)] {
                      if (alive) task();
                    });
                  }}) {}

  // Loads start once the engine's signal has returned: WebKit does not take a new load from inside one.
  void later(std::function<void()> task) {
    hooks.post([alive = alive.watch(), task = std::move(task)] {
      if (alive) task();
    });
  }

  WebKitWebView* view;
  WebviewHooks hooks;
  PageSourceRecovery recovery;
  Lifetime alive;
};

std::string_view termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "it crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "it exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "the shell ended it";
  }
  return "unknown reason";
}

// The internal origin: embedded page files, looked up as the shell's asset rules say. The failure names
// no part of the request: the address is the page's choice.
void serve_internal_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* assets = static_cast<const EmbeddedAssets*>(data);
  SoupMessageHeaders* asked = webkit_uri_scheme_request_get_http_headers(request);
  const char* range = asked != nullptr ? soup_message_headers_get_one(asked, "Range") : nullptr;
  const InternalResponse answer =
      answer_internal_path(assets, webkit_uri_scheme_request_get_path(request), range != nullptr ? range : "");
  if (answer.status == 404) {
    const GErrorPtr error(
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no embedded page file answers this address"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  // The embedded files outlive every request.
  const GBytesPtr bytes(g_bytes_new_static(answer.body.data(), answer.body.size()));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
  const std::string reason(answer.reason);
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), reason.c_str());
  const std::string type(answer.content_type);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (answer.accepts_ranges) soup_message_headers_append(headers, "Accept-Ranges", "bytes");
  if (!answer.content_range.empty()) {
    soup_message_headers_append(headers, "Content-Range", answer.content_range.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// An engine context and whether clearing from its profile what must not outlive a run has finished, and how;
// until then, first navigations wait.
struct Profile {
  struct Waiting {
    GObjectPtr<WebKitWebView> view;
    std::string address;
    std::function<void(const std::function<void()>&)> guard;  // the view's
  };
  WebKitWebContext* context = nullptr;
  std::optional<std::filesystem::path> folder;  // none for a profile that never reaches the disk
  bool clearing_done = false;
  std::optional<std::string> failure;  // why it could not be cleared
  std::vector<Waiting> waiting;
  std::function<bool(std::string_view site)> keeps_site_data;  // none for a profile that never reaches the disk
};

// Loads a view's first page once the profile is clear. Not cleared, another site's data could be seen by the
// page: the setup fails instead.
void load_when_cleared(const Profile& profile, const Profile::Waiting& first) {
  first.guard([&] {
    if (profile.failure) {
      throw SetupFailure("cannot clear what earlier runs left in the profile: " + *profile.failure);
    }
    static_cast<ViewContext*>(g_object_get_data(G_OBJECT(first.view.get()), "kelvo-view-context"))
        ->recovery.first_load_asked();
    webkit_web_view_load_uri(first.view.get(), first.address.c_str());
  });
}

// The engine's folders for the kinds of data that could answer for the page, each of which the policy lets
// last one run only: inside this run's own folder, where no later run looks (shell/run_storage.hpp).
struct RunFolder {
  StoredData kind;
  const char* property;  // of WebKitWebsiteDataManager
  const char* name;      // inside the run's folder
  const char* earlier;   // where the engine kept it by default, inside the profile folder
};
constexpr RunFolder run_folders[] = {
    {StoredData::service_workers, "service-worker-registrations-directory", "serviceworkers", "serviceworkers"},
    {StoredData::http_cache, "disk-cache-directory", "cache", "cache/WebKitCache"},
    {StoredData::cache_storage, "dom-cache-directory", "CacheStorage", "cache/CacheStorage"},
    {StoredData::app_cache, "offline-application-cache-directory", "applications", "cache/applications"},
};

// A data manager that keeps the profile in `folder`, what lasts one run in a new folder of this run's, and
// removes what earlier runs kept there, beside the start.
WebKitWebsiteDataManager* persistent_data_manager(const std::filesystem::path& folder) {
  const std::string data = folder.string();
  const std::string cache = (folder / "cache").string();
  const std::filesystem::path run = new_run_folder(folder);
  std::vector<std::string> texts{data, cache};
  std::vector<const char*> names{"base-data-directory", "base-cache-directory"};
  std::vector<std::filesystem::path> earlier;
  for (const RunFolder& each : run_folders) {
    if (keep_between_runs(each.kind)) continue;
    names.push_back(each.property);
    texts.push_back((run / each.name).string());
    earlier.push_back(folder / each.earlier);
  }
  std::vector<GValue> values(names.size() + 1);
  for (std::size_t i = 0; i < names.size(); ++i) {
    g_value_init(&values[i], G_TYPE_STRING);
    g_value_set_string(&values[i], texts[i].c_str());
  }
  names.push_back("origin-storage-ratio");
  g_value_init(&values.back(), G_TYPE_DOUBLE);
  g_value_set_double(&values.back(), origin_storage_share(folder));
  auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new_with_properties(
      WEBKIT_TYPE_WEBSITE_DATA_MANAGER, static_cast<guint>(names.size()), names.data(), values.data()));
  for (auto& value : values) g_value_unset(&value);
  remove_earlier_runs(folder, run, std::move(earlier));
  return manager;
}

// The kinds the policy clears that the run's own folder does not already keep from later runs.
WebKitWebsiteDataTypes kinds_left_to_clear() {
  auto types = static_cast<unsigned>(run_data_types());
  for (const RunFolder& each : run_folders) {
    if (!keep_between_runs(each.kind)) types &= ~static_cast<unsigned>(data_types_of(each.kind));
  }
  return static_cast<WebKitWebsiteDataTypes>(types);
}

// One engine context per profile folder, kept for the life of the process.
std::map<std::string, Profile>& profiles() {
  static std::map<std::string, Profile> each;
  return each;
}

Profile& profile_for(const WebviewSetup& setup) {
  auto& profiles = shell::profiles();
  const std::string key = setup.profile_in_memory ? std::string("\0memory", 7)
                          : setup.data_folder     ? setup.data_folder->string()
                                                  : std::string();
  if (auto it = profiles.find(key); it != profiles.end()) return it->second;

  WebKitWebContext* context = nullptr;
  if (setup.profile_in_memory) {
    GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new_ephemeral());
    context = webkit_web_context_new_with_website_data_manager(manager.get());
  } else if (setup.data_folder) {
    GObjectPtr<WebKitWebsiteDataManager> manager(persistent_data_manager(*setup.data_folder));
    const std::string cookies = (*setup.data_folder / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    context = webkit_web_context_new_with_website_data_manager(manager.get());
  } else {
    context = webkit_web_context_new();
  }
  webkit_web_context_register_uri_scheme(context, std::string(permissions::internal_scheme).c_str(), serve_internal_request,
                                         const_cast<EmbeddedAssets*>(setup.assets), nullptr);
  follow_download_policy(context);
  Profile& profile = profiles[key];
  profile.context = context;
  if (!setup.profile_in_memory) profile.keeps_site_data = setup.keeps_site_data;
  if (!setup.profile_in_memory) profile.folder = setup.data_folder;
  if (setup.data_folder && profile.keeps_site_data) {
    watch_site_storage(context, *setup.data_folder, profile.keeps_site_data);
  }
  const auto cleared = [&profile](std::optional<std::string> failure) {
    profile.clearing_done = true;
    profile.failure = std::move(failure);
    for (auto& waiting : std::exchange(profile.waiting, {})) {
      // A window closed meanwhile has let go of its view.
      if (gtk_widget_get_parent(GTK_WIDGET(waiting.view.get())) != nullptr) load_when_cleared(profile, waiting);
    }
  };
  if (profile.folder && take_clean_end_mark(*profile.folder)) {
    // The last run cleared what other sites stored at its end, and the rest cannot answer for the page nor
    // show another site's data: the first navigation goes on beside its clearing.
    cleared(std::nullopt);
    clear_run_data(context, kinds_left_to_clear(), [](std::optional<std::string> failure) {
      if (failure) util::log(util::LogLevel::Warn, "kelvo::page", "cannot clear what earlier runs left in the profile: " + *failure);
      mark_startup_phase(StartupPhase::ProfileCleared);
    });
  } else {
    clear_run_data(context, kinds_left_to_clear(), [&profile, cleared](std::optional<std::string> failure) {
      mark_startup_phase(StartupPhase::ProfileCleared);
      if (failure || !profile.keeps_site_data) return cleared(std::move(failure));
      clear_other_sites(profile.context, profile.keeps_site_data, cleared);
    });
  }
  return profile;
}

void load_first_page(Profile& profile, WebKitWebView* view, const std::string& address,
                     std::function<void(const std::function<void()>&)> guard) {
  Profile::Waiting first{GObjectPtr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref(view))), address, std::move(guard)};
  if (profile.clearing_done) {
    load_when_cleared(profile, first);
  } else {
    profile.waiting.push_back(std::move(first));
  }
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  const auto* context = static_cast<const MessageContext*>(data);
  if (!jsc_value_is_string(value)) return FALSE;
  auto call = [value] {
    const GText text(jsc_value_to_string(value));
    return read_relay_envelope(text.get());
  }();
  if (!call) return FALSE;

  std::shared_ptr<WebKitScriptMessageReply> held(webkit_script_message_reply_ref(reply), ReplyUnref());
  std::shared_ptr<JSCContext> js(static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(value))), GObjectUnref());
  auto deliver = [held, js](std::string answer) {
    GObjectPtr<JSCValue> result(jsc_value_new_string(js.get(), answer.c_str()));
    std::string().swap(answer);  // the engine has its copy: a large answer is not held twice while it is sent
    webkit_script_message_reply_return_value(held.get(), result.get());
    mark_startup_phase(StartupPhase::FirstCallAnswered);
  };
  // The call runs once this signal has returned: a command may open modal UI (a menu popup), which must
  // not run inside the engine's handler.
  context->post([setup = context->setup, call = std::move(*call), deliver = std::move(deliver)]() mutable {
    setup->on_message(call.document, call.message, std::move(deliver));
  });
  return TRUE;
}

void add_script(WebKitUserContentManager* manager, const std::string& source, const char* world) {
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// The top document's loads, as the page source recovery hears of them.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* context = static_cast<ViewContext*>(data);
  context->hooks.guard([&] {
    switch (event) {
      case WEBKIT_LOAD_STARTED: {
        const char* uri = webkit_web_view_get_uri(view);
        context->recovery.started(uri ? uri : "");
        break;
      }
      case WEBKIT_LOAD_COMMITTED:
        mark_startup_phase(StartupPhase::NavigationCommitted);
        context->hooks.documents_replaced();
        (void)context->recovery.answered(0);
        break;
      case WEBKIT_LOAD_FINISHED: context->recovery.loaded(); break;
      case WEBKIT_LOAD_REDIRECTED: break;
    }
  });
}

// The top document's own answer: a 5xx from the page source is taken as the server failing, not shown.
gboolean on_response_decision(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                              gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision) == FALSE) return FALSE;
  auto* context = static_cast<ViewContext*>(data);
  const auto status =
      static_cast<int>(webkit_uri_response_get_status_code(webkit_response_policy_decision_get_response(response_decision)));
  bool shown = true;
  context->hooks.guard([&] { shown = context->recovery.answered(status); });
  if (shown) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The engine's own error page would show the address and reason as markup; ours escapes them. The page
// source's failures go to the recovery, which shows the waiting page.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data) {
  // A load given up for another one, or handed to something other than the page, is no failure to show.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD)) {
    return FALSE;
  }
  auto* context = static_cast<ViewContext*>(data);
  const std::string reason = error ? error->message : "";
  bool recovering = false;
  context->hooks.guard([&] { recovering = context->recovery.failed(reason); });
  if (recovering) return TRUE;
  const std::string page = load_failed_page(failing_uri ? failing_uri : "", reason);
  webkit_web_view_load_alternate_html(view, page.c_str(), failing_uri, nullptr);
  return TRUE;
}

// The page's process ended (it crashed, or was killed): what its documents held goes, and the recovery
// loads the page source again or shows the crash notice.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* context = static_cast<ViewContext*>(data);
  context->hooks.guard([context, reason] {
    context->hooks.documents_replaced();
    context->recovery.process_ended(termination_reason(reason));
  });
}

}  // namespace

WebKitWebView* create_gtk_webview(const config::WindowConfig& window, std::shared_ptr<const WebviewSetup> setup,
                                  WebviewHooks hooks) {
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  add_script(content.get(), setup->page_script, nullptr);
  add_script(content.get(), relay_script(generated::relay_js), relay_world);
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), message_handler,
                                                                         relay_world);
  auto* message_context = new MessageContext{setup, hooks.post};
  g_signal_connect_data(content.get(), "script-message-with-reply-received::kelvo", G_CALLBACK(on_script_message),
                        message_context,
                        [](gpointer data, GClosure*) { delete static_cast<MessageContext*>(data); }, GConnectFlags{});
  mark_startup_phase(StartupPhase::ScriptsInPlace);

  Profile& profile = profile_for(*setup);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", profile.context,
                                            "user-content-manager", content.get(), nullptr));
  mark_startup_phase(StartupPhase::WebviewCreated);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, !window.javascript_disabled);
  webkit_settings_set_enable_developer_extras(settings, devtools_enabled(window));
  if (window.user_agent) webkit_settings_set_user_agent(settings, window.user_agent->c_str());
  if (window.zoom_hotkeys_enabled) follow_zoom_keys(view);
  if (window.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  auto* view_context = new ViewContext(view, std::move(hooks), setup->url);
  g_object_set_data_full(G_OBJECT(view), "kelvo-view-context", view_context,
                         [](gpointer data) { delete static_cast<ViewContext*>(data); });
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), view_context);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), view_context);
  // Before the page policy's handler, which may decide the response and end the signal.
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_response_decision), view_context);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), view_context);
  follow_page_policy(view, {.guard = view_context->hooks.guard,
                            .is_local_address = setup->is_local_address,
                            .may_load = setup->may_load,
                            .devtools_enabled = devtools_enabled(window),
                            .shell_takes_drops = window.drag_drop_enabled});
  load_first_page(profile, view, setup->url, view_context->hooks.guard);
  return view;
}

void clear_profiles_before_exit(std::chrono::milliseconds limit) {
  std::size_t pending = 0;
  for (auto& [key, profile] : profiles()) {
    if (!profile.keeps_site_data) continue;
    ++pending;
    clear_other_sites(profile.context, profile.keeps_site_data, [&pending, &profile](std::optional<std::string> failure) {
      if (failure) {
        util::log(util::LogLevel::Warn, "kelvo::page", "cannot clear what other sites stored: " + *failure);
      } else if (profile.folder) {
        leave_clean_end_mark(*profile.folder);
      }
      --pending;
    });
  }
  bool late = false;
  const guint timer = g_timeout_add(static_cast<guint>(limit.count()), +[](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &late);
  while (pending > 0 && !late) g_main_context_iteration(nullptr, TRUE);
  if (!late) g_source_remove(timer);
  if (pending > 0) util::log(util::LogLevel::Warn, "kelvo::page", "what other sites stored is cleared at the next start");
}

}  // namespace kelvo::shell

#include "shell/gtk/gtk_webview.hpp"

#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/gtk/gobject_ptr.hpp"

namespace kelvo::generated {
extern const std::string_view relay_js;
}  // namespace kelvo::generated

namespace kelvo::shell {
namespace {

constexpr char relay_world[] = "kelvo-bridge";
constexpr char message_handler[] = "kelvo";
constexpr char internal_scheme[] = "kelvo";

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};

struct MessageContext {
  std::shared_ptr<const WebviewSetup> setup;
  std::function<void(const std::function<void()>&)> guard;
};

// The internal origin: embedded page files, looked up as the shell's asset rules say.
void serve_internal_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* assets = static_cast<const EmbeddedAssets*>(data);
  const auto found = assets ? find_asset(*assets, webkit_uri_scheme_request_get_path(request)) : std::nullopt;
  if (!found) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no embedded page file answers %s",
                                webkit_uri_scheme_request_get_path(request));
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GBytes* bytes = g_bytes_new_static(found->bytes->data(), found->bytes->size());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  gchar* mime = g_content_type_guess(found->path.c_str(), nullptr, 0, nullptr);
  webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(found->bytes->size()), mime);
  g_free(mime);
}

// One engine context per profile folder, kept for the life of the process.
WebKitWebContext* web_context_for(const WebviewSetup& setup) {
  static std::map<std::string, WebKitWebContext*> contexts;
  const std::string key = setup.data_folder ? setup.data_folder->string() : std::string();
  if (auto it = contexts.find(key); it != contexts.end()) return it->second;

  WebKitWebContext* context = nullptr;
  if (setup.data_folder) {
    const std::string data = setup.data_folder->string();
    const std::string cache = (*setup.data_folder / "cache").string();
    GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    const std::string cookies = (*setup.data_folder / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    context = webkit_web_context_new_with_website_data_manager(manager.get());
  } else {
    context = webkit_web_context_new();
  }
  webkit_web_context_register_uri_scheme(context, internal_scheme, serve_internal_request,
                                         const_cast<EmbeddedAssets*>(setup.assets), nullptr);
  contexts.emplace(key, context);
  return context;
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  const auto* context = static_cast<const MessageContext*>(data);
  if (!jsc_value_is_string(value)) return FALSE;
  gchar* text = jsc_value_to_string(value);
  auto envelope = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  g_free(text);
  if (!envelope.is_object() || !envelope["url"].is_string() || !envelope["message"].is_string()) return FALSE;

  std::shared_ptr<WebKitScriptMessageReply> held(webkit_script_message_reply_ref(reply), ReplyUnref());
  std::shared_ptr<JSCContext> js(static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(value))),
                                 [](JSCContext* c) { g_object_unref(c); });
  auto deliver = [held, js](std::string answer) {
    GObjectPtr<JSCValue> result(jsc_value_new_string(js.get(), answer.c_str()));
    webkit_script_message_reply_return_value(held.get(), result.get());
  };
  context->guard([&] {
    context->setup->on_message(envelope["url"].get<std::string>(), envelope["message"].get<std::string>(),
                               std::move(deliver));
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

}  // namespace

WebKitWebView* create_gtk_webview(const config::WindowConfig& window, std::shared_ptr<const WebviewSetup> setup,
                                  const std::function<void(const std::function<void()>&)>& guard) {
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  add_script(content.get(), setup->page_script, nullptr);
  add_script(content.get(), std::string(generated::relay_js), relay_world);
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), message_handler,
                                                                         relay_world);
  auto* message_context = new MessageContext{setup, guard};
  g_signal_connect_data(content.get(), "script-message-with-reply-received::kelvo", G_CALLBACK(on_script_message),
                        message_context,
                        [](gpointer data, GClosure*) { delete static_cast<MessageContext*>(data); }, GConnectFlags{});

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_for(*setup),
                                            "user-content-manager", content.get(), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, !window.javascript_disabled);
#ifdef NDEBUG
  constexpr bool devtools_by_default = false;
#else
  constexpr bool devtools_by_default = true;
#endif
  webkit_settings_set_enable_developer_extras(settings, window.devtools.value_or(devtools_by_default));
  if (window.user_agent) webkit_settings_set_user_agent(settings, window.user_agent->c_str());
  if (window.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  webkit_web_view_load_uri(view, setup->url.c_str());
  return view;
}

}  // namespace kelvo::shell

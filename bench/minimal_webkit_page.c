/* The reference for start-up, page load and message round trips: a WebKitGTK program that only shows one
   page in a 1440 x 900 window and answers the page's "raw" messages at once; the message "exit" ends it.
   With KELVO_PHASES set it writes the steps of its start to standard error, timed as the shell's own
   debug records are. Usage: minimal_webkit_page URL */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

static gboolean phases_wanted;

/* Milliseconds since the process started, from the kernel's record of its start. */
static double since_start_ms(void) {
  char text[1024];
  FILE* file = fopen("/proc/self/stat", "r");
  if (file == NULL) return 0;
  const size_t length = fread(text, 1, sizeof text - 1, file);
  fclose(file);
  text[length] = '\0';
  const char* field = strrchr(text, ')');
  for (int skipped = 0; skipped < 20 && field != NULL; ++skipped) field = strchr(field + 1, ' ');
  long long ticks = 0;
  if (field == NULL || sscanf(field + 1, "%lld", &ticks) != 1) return 0;
  struct timespec now;
  clock_gettime(CLOCK_BOOTTIME, &now);
  return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6 - (double)ticks * 1000.0 / (double)sysconf(_SC_CLK_TCK);
}

static void phase(const char* name) {
  static GHashTable* reached;
  if (!phases_wanted) return;
  if (reached == NULL) reached = g_hash_table_new(g_str_hash, g_str_equal);
  if (!g_hash_table_add(reached, (gpointer)name)) return;
  fprintf(stderr, "phase %s at %.1f ms\n", name, since_start_ms());
}

static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  (void)manager;
  (void)data;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    const gboolean ending = strcmp(text, "exit") == 0;
    g_free(text);
    if (ending) {
      gtk_main_quit();
      return FALSE;
    }
  }
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "0.1.0");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  phase("first call answered");
  return TRUE;
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event == WEBKIT_LOAD_COMMITTED) phase("navigation committed");
}

int main(int argc, char** argv) {
  phases_wanted = getenv("KELVO_PHASES") != NULL;
  phase("program entered");
  gtk_init(&argc, &argv);
  phase("loop ready");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Kelvo");
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "raw", NULL);
  g_signal_connect(content, "script-message-with-reply-received::raw", G_CALLBACK(on_message), NULL);
  phase("scripts in place");
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, NULL));
  phase("web view created");
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argc > 1 ? argv[1] : "about:blank");
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  phase("window shown");
  gtk_main();
  return 0;
}

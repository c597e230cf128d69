// A window that offers one address for dragging, as a file manager offers a file: the end-to-end tests drag
// from it onto the shell's window with the pointer. Usage: drag_source ADDRESS X Y. It writes "begin" to
// standard error as a drag starts, and "over WINDOW ACCEPTED" as it ends: the last window taking drags that
// it went over (0 for none) and whether that window would take the drop (1) or not (0).
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

const char* address = nullptr;
unsigned long over = 0;   // the last window taking drags that the pointer was over
int accepted = 0;         // whether that window would take this drop
guint watch = 0;

// GDK forgets the drop target as the drag ends, so it is noted while the drag goes on.
gboolean note_target(gpointer data) {
  auto* context = static_cast<GdkDragContext*>(data);
  if (GdkWindow* target = gdk_drag_context_get_dest_window(context)) {
    over = static_cast<unsigned long>(gdk_x11_window_get_xid(target));
    accepted = gdk_drag_context_get_selected_action(context) != 0 ? 1 : 0;
  }
  return G_SOURCE_CONTINUE;
}

void give_address(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  gchar* uris[] = {const_cast<gchar*>(address), nullptr};
  gtk_selection_data_set_uris(data, uris);
}

void began(GtkWidget*, GdkDragContext* context, gpointer) {
  watch = g_timeout_add(10, note_target, context);
  std::fputs("begin\n", stderr);
  std::fflush(stderr);
}

void ended(GtkWidget*, GdkDragContext*, gpointer) {
  g_source_remove(watch);
  std::fprintf(stderr, "over %lu %d\n", over, accepted);
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 4) return 2;
  address = argv[1];

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 120);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
  GtkWidget* handle = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), handle);

  GtkTargetEntry targets[] = {{const_cast<char*>("text/uri-list"), 0, 0}};
  gtk_drag_source_set(handle, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
  g_signal_connect(handle, "drag-data-get", G_CALLBACK(give_address), nullptr);
  g_signal_connect(handle, "drag-begin", G_CALLBACK(began), nullptr);
  g_signal_connect(handle, "drag-end", G_CALLBACK(ended), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

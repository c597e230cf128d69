// A window that offers one address for dragging, as a file manager offers a file: the end-to-end tests drag
// from it onto the shell's window with the pointer. Usage: drag_source ADDRESS X Y. It writes "begin" and
// "end" lines to standard error as the drag starts and finishes.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

const char* address = nullptr;

void give_address(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  gchar* uris[] = {const_cast<gchar*>(address), nullptr};
  gtk_selection_data_set_uris(data, uris);
}

void say(GtkWidget*, GdkDragContext*, gpointer line) {
  std::fputs(static_cast<const char*>(line), stderr);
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
  g_signal_connect(handle, "drag-begin", G_CALLBACK(say), const_cast<char*>("begin\n"));
  g_signal_connect(handle, "drag-end", G_CALLBACK(say), const_cast<char*>("end\n"));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

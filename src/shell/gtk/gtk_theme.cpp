/*
 * Keeps two things apart: the look the system asks for and the one the application chose over it.
 * Changes in GtkSettings arrive in settings_changed, which stores them, reapplies a chosen theme
 * and reports a switch between light and dark. A choice goes through write, which sets the same
 * properties that are being watched, so writing_ keeps the two from calling each other.
 */
#include "shell/gtk/gtk_theme.hpp"

#include <gtk/gtk.h>

#include "shell/gtk/glib_ptr.hpp"

namespace kelvo::shell {
namespace {

bool name_says_dark(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(g_ascii_tolower(c));
  return lower.ends_with("-dark") || lower.ends_with(":dark");
}

// The theme name with its dark suffix taken off ("Adwaita-dark" → "Adwaita").
std::string light_name(const std::string& name) {
  // Both suffixes that name_says_dark accepts are five characters long, so "Adwaita:dark" also
  // loses exactly its last five.
  return name_says_dark(name) ? name.substr(0, name.size() - 5) : name;
}

}  // namespace

GtkTheme::GtkTheme(std::function<void(Theme)> on_system_change) : on_system_change_(std::move(on_system_change)) {
  settings_changed();
  reported_ = system();
  GtkSettings* settings = gtk_settings_get_default();
  for (const char* signal : {"notify::gtk-theme-name", "notify::gtk-application-prefer-dark-theme"}) {
    g_signal_connect(settings, signal, G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                       static_cast<GtkTheme*>(data)->settings_changed();
                     }),
                     this);
  }
}

// The settings object lives on after this one, and its signals would otherwise call into freed
// memory.
GtkTheme::~GtkTheme() { g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), this); }

Theme GtkTheme::system() const {
  return system_prefers_dark_ || name_says_dark(system_theme_name_) ? Theme::Dark : Theme::Light;
}

void GtkTheme::choose(std::optional<Theme> theme) {
  chosen_ = theme;
  write();
}

void GtkTheme::settings_changed() {
  if (writing_) return;  // our own choice being applied, not the system's
  gboolean prefer_dark = FALSE;
  GText name;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               static_cast<gchar**>(out(name)), nullptr);
  system_prefers_dark_ = prefer_dark != FALSE;
  system_theme_name_ = name ? name.get() : "";
  if (chosen_) write();  // the system changed under a chosen theme: keep showing the chosen one
  const Theme now = system();
  // Different settings can mean the same look, such as a move from one light theme name to
  // another; those are not reported.
  if (now == reported_) return;
  reported_ = now;
  if (on_system_change_) on_system_change_(now);
}

// Starts from the system's values, so with no choice it simply puts them back. Dark needs only the
// preference, but light must clear both signs of dark: a system on "Adwaita-dark" gets "Adwaita"
// and a false preference.
void GtkTheme::write() {
  bool prefer_dark = system_prefers_dark_;
  std::string name = system_theme_name_;
  if (chosen_ == Theme::Dark) prefer_dark = true;
  if (chosen_ == Theme::Light) {
    prefer_dark = false;
    name = light_name(name);
  }
  // Setting a property emits its notify signal before g_object_set returns, so the flag must cover
  // both writes.
  writing_ = true;
  GtkSettings* settings = gtk_settings_get_default();
  g_object_set(settings, "gtk-application-prefer-dark-theme", prefer_dark ? TRUE : FALSE, nullptr);
  GText current;
  g_object_get(settings, "gtk-theme-name", static_cast<gchar**>(out(current)), nullptr);
  if (!current || name != current.get()) g_object_set(settings, "gtk-theme-name", name.c_str(), nullptr);
  writing_ = false;
}

}  // namespace kelvo::shell

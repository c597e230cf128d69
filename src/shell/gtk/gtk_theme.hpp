#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/theme.hpp"

namespace kelvo::shell {

// The light or dark look GTK gives the application's windows and web views, read and set through
// GtkSettings: the dark-variant preference and a theme whose name says dark (WebKit's colour scheme follows
// the same two). A theme set here applies to every window; the system's own choice is still tracked under
// it, and only its real changes are reported. UI thread only.
class GtkTheme {
 public:
  explicit GtkTheme(std::function<void(Theme)> on_system_change);
  ~GtkTheme();
  GtkTheme(const GtkTheme&) = delete;
  GtkTheme& operator=(const GtkTheme&) = delete;

  [[nodiscard]] Theme system() const;
  [[nodiscard]] std::optional<Theme> chosen() const { return chosen_; }
  // Shows `theme` whatever the system says; none follows the system again.
  void choose(std::optional<Theme> theme);

 private:
  void settings_changed();
  void write();

  std::function<void(Theme)> on_system_change_;
  bool system_prefers_dark_ = false;
  std::string system_theme_name_;
  Theme reported_ = Theme::Light;
  std::optional<Theme> chosen_;
  bool writing_ = false;
};

}  // namespace kelvo::shell

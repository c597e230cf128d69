#pragma once

// The shell's windows by label, and the rules every backend shares: one window per label, the texts for a
// label with none, and the menu bar each window shows. Backends keep their toolkit objects in a record of
// their own type derived from NativeWindow and get it back typed.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/menu/menu_node.hpp"
#include "shell/theme.hpp"
#include "util/error.hpp"

namespace kelvo::shell {

// A backend's record of one window and its web view. UI thread only.
struct NativeWindow {
  virtual ~NativeWindow() = default;
  std::shared_ptr<MenuNode> menu_bar;  // the menu the window shows as its bar; none when null
  std::optional<Theme> chosen_theme;   // the theme the page or the configuration chose; none: the system's
};

// What window and web view commands answer for a label with no window.
[[nodiscard]] std::unexpected<Error> window_not_found(std::string_view label);
// What menu commands answer for a label with no window.
[[nodiscard]] std::unexpected<Error> no_window_labelled(std::string_view label);

class WindowRegistry {
 public:
  using Records = std::map<std::string, std::unique_ptr<NativeWindow>, std::less<>>;

  // Fails with the page's text when a window already has `label`.
  [[nodiscard]] Result<void> check_free(std::string_view label) const;
  NativeWindow& add(std::string label, std::unique_ptr<NativeWindow> window);
  // Forgets a window the toolkit has destroyed; false when there was none of that label.
  bool remove(std::string_view label);
  // Every record, handed over as the loop ends; the registry is empty after.
  [[nodiscard]] Records take_all() { return std::move(records_); }

  [[nodiscard]] bool empty() const { return records_.empty(); }
  [[nodiscard]] std::vector<std::string> labels() const;  // in label order
  [[nodiscard]] const Records& records() const { return records_; }

  // The record behind `label` as the backend's type (the only type its backend adds); null when none.
  template <class Record>
  [[nodiscard]] Record* find(std::string_view label) const {
    const auto it = records_.find(label);
    return it == records_.end() ? nullptr : static_cast<Record*>(it->second.get());
  }
  // The same, or `no_window_labelled` for the menu commands.
  template <class Record>
  [[nodiscard]] Result<Record*> require(std::string_view label) const {
    if (Record* record = find<Record>(label)) return record;
    return no_window_labelled(label);
  }

 private:
  Records records_;
};

}  // namespace kelvo::shell

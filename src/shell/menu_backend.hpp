#pragma once

// The menu rules every backend shares, in one place: the window a menu command names is looked up here
// (`no_window_labelled` when there is none), the window's menu bar is kept in its record, and every bar is
// drawn anew once after a change. A backend derives from MenuBackend<its record, its interface> and
// implements hooks that only draw.

#include <memory>
#include <optional>
#include <string_view>

#include "shell/event_loop.hpp"
#include "shell/menu_bar_rebuild.hpp"
#include "shell/native_ui.hpp"

namespace kelvo::shell {

template <class Record, class Interface = NativeUi>
class MenuBackend : public Interface {
 public:
  explicit MenuBackend(EventLoop& loop) : loop_(loop), rebuild_(loop, [this] { draw_every_bar(); }) {}

  Result<void> set_window_menu(std::string_view window_label, std::shared_ptr<MenuNode> menu) final {
    auto native = loop_.windows().template require<Record>(window_label);
    if (!native) return error_of(native);
    (*native)->menu_bar = std::move(menu);
    draw_menu_bar(window_label, **native);
    return {};
  }

  Result<void> popup_menu(std::shared_ptr<MenuNode> menu, std::string_view window_label,
                          std::optional<ClientPoint> at) final {
    auto native = loop_.windows().template require<Record>(window_label);
    if (!native) return error_of(native);
    draw_popup(*menu, window_label, **native, at);
    return {};
  }

  void menus_changed() final { rebuild_.request(); }

  // An item for a window that has gone does nothing.
  void perform(PredefinedItem item, std::string_view window_label) final {
    if (Record* native = loop_.windows().template find<Record>(window_label)) perform_on(item, *native);
  }

 protected:
  // Draws the window's menu bar (its record's `menu_bar`) anew.
  virtual void draw_menu_bar(std::string_view window_label, Record& native) = 0;
  // Shows `menu` at the client point `at` of the window, or at the pointer.
  virtual void draw_popup(const MenuNode& menu, std::string_view window_label, Record& native,
                          std::optional<ClientPoint> at) = 0;
  virtual void perform_on(PredefinedItem item, Record& native) = 0;

  [[nodiscard]] EventLoop& loop() const { return loop_; }

 private:
  void draw_every_bar() {
    for (const auto& [label, record] : loop_.windows().records()) {
      auto& native = static_cast<Record&>(*record);
      if (native.menu_bar) draw_menu_bar(label, native);
    }
  }

  EventLoop& loop_;
  MenuBarRebuild rebuild_;
};

}  // namespace kelvo::shell

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/extension.hpp"
#include "shell/menu/menu_node.hpp"

namespace kelvo::shell {

class EventLoop;

// What the group uses of the application.
struct MenuGroupUses {
  EventLoop& loop;             // its native menus
  std::string main_window;     // the window of the application's menu bar
  std::function<void()> quit;  // what a Quit item does
};

// `plugin:menu|…`: native menus the page builds, edits, reads back, shows as a window's menu bar or pops up.
// Activations reach the page as {id} messages on the handler channel the item was made with.
class MenuGroup final : public Extension {
 public:
  explicit MenuGroup(MenuGroupUses uses);

  [[nodiscard]] std::string_view name() const override { return "menu"; }
  [[nodiscard]] Result<void> initialize(App&, const nlohmann::json&) override { return {}; }
  CommandLookup invoke(CommandCall& call) override;

  // The names of the group's commands, each once.
  [[nodiscard]] static std::vector<std::string_view> command_names();

  // What choosing `item` does: a check item flips, a predefined item does its job, then the page hears of it.
  void activate(const std::shared_ptr<MenuNode>& item, const std::string& window_label) const {
    activate(uses_, item, window_label);
  }

 private:
  static void activate(const MenuGroupUses& uses, const std::shared_ptr<MenuNode>& item,
                       const std::string& window_label);
  std::string next_id() { return std::to_string(++last_id_); }

  MenuGroupUses uses_;
  std::uint64_t last_id_ = 0;
};

}  // namespace kelvo::shell

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/extension.hpp"
#include "shell/menu/menu_node.hpp"

namespace kelvo::shell {

// `plugin:menu|…`: native menus the page builds, edits, reads back, shows as a window's menu bar or pops up.
// Activations reach the page as {id} messages on the handler channel the item was made with.
class MenuGroup final : public Extension {
 public:
  explicit MenuGroup(App& app);

  [[nodiscard]] std::string_view name() const override { return "menu"; }
  [[nodiscard]] Result<void> initialize(App&, const nlohmann::json&) override { return {}; }
  CommandLookup invoke(App& app, Invocation& invocation) override;

  // The names of the group's commands, each once.
  [[nodiscard]] static std::vector<std::string_view> command_names();

  // What choosing `item` does: a check item flips, a predefined item does its job, then the page hears of it.
  static void activate(App& app, const std::shared_ptr<MenuNode>& item, const std::string& window_label);

 private:
  std::string next_id() { return std::to_string(++last_id_); }

  std::uint64_t last_id_ = 0;
};

}  // namespace kelvo::shell

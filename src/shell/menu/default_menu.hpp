#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/menu/menu_node.hpp"

namespace kelvo::shell {

// The menu a window gets when the page asks for a default one: Edit (undo, redo, cut, copy, paste, select
// all), View (full screen) and Window (minimize, maximize, close), all predefined items that do their job.
// `next_id` names each node.
[[nodiscard]] std::shared_ptr<MenuNode> make_default_menu(const std::function<std::string()>& next_id);

}  // namespace kelvo::shell

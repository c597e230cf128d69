#pragma once

#include <string>

#include "config.hpp"

namespace kelvo::shell {

class AppListeners;
template <class Uses>
struct CallWith;
template <class Call>
class CommandTable;

// What the group uses of the application.
struct AppGroupUses {
  AppListeners& listeners;
  const config::PackageInfo& package;
  const std::string& identifier;
};

// `plugin:app|…`: what the page may read about the application, and its listeners of application events.
[[nodiscard]] const CommandTable<CallWith<AppGroupUses>>& app_commands();

}  // namespace kelvo::shell

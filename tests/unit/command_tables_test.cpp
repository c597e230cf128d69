// Each command group's table against the permission catalogue, which is written apart from the groups: a
// command a table has but its catalogue entry lacks can never be granted, and a command an entry's default
// set grants but no table has answers every page "not found".
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "permissions/catalogue.hpp"
#include "process_extension.hpp"
#include "shell/builtin/app_group.hpp"
#include "shell/builtin/event_group.hpp"
#include "shell/builtin/image_group.hpp"
#include "shell/builtin/menu_group.hpp"
#include "shell/builtin/path_group.hpp"
#include "shell/builtin/resources_group.hpp"
#include "shell/builtin/tray_group.hpp"
#include "shell/builtin/webview_group.hpp"
#include "shell/builtin/window_group.hpp"
#include "shell/command_table.hpp"
#include "updater_extension.hpp"

namespace kelvo {
namespace {

TEST(CommandTables, EachGroupsCommandsAreTheCommandsOfItsCatalogueEntry) {
  const struct {
    std::string_view key;
    std::vector<std::string_view> commands;
  } groups[] = {
      {"core:app", shell::app_commands().names()},
      {"core:event", shell::event_commands().names()},
      {"core:image", shell::image_commands().names()},
      {"core:menu", shell::MenuGroup::command_names()},
      {"core:path", shell::path_commands().names()},
      {"core:resources", shell::resources_commands().names()},
      {"core:tray", shell::TrayGroup::command_names()},
      {"core:webview", shell::webview_commands().names()},
      {"core:window", shell::window_commands().names()},
      {"process", ProcessExtension::command_names()},
      {"updater", updater::UpdaterExtension::command_names()},
  };
  const permissions::Catalogue catalogue = permissions::make_catalogue();
  for (const auto& group : groups) {
    SCOPED_TRACE(group.key);
    EXPECT_FALSE(group.commands.empty());
    const auto entry = catalogue.find(group.key);
    ASSERT_NE(entry, catalogue.end());
    for (const std::string_view command : group.commands) {
      EXPECT_TRUE(entry->second.permissions.contains(permissions::allow_permission(command)))
          << "`" << command << "` has no permission";
    }
    ASSERT_TRUE(entry->second.default_set.has_value());
    for (const std::string& granted : entry->second.default_set->references) {
      EXPECT_TRUE(std::ranges::any_of(group.commands, [&](std::string_view command) {
        return permissions::allow_permission(command) == granted;
      })) << "the default set grants `" << granted << "`, which no command answers";
    }
  }
}

}  // namespace
}  // namespace kelvo

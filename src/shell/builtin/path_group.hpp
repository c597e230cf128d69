#pragma once

#include <string>

namespace kelvo::shell {

template <class Uses>
struct CallWith;
template <class Call>
class CommandTable;

// What the group uses of the application: the identifier names the application's own folders.
struct PathGroupUses {
  const std::string& identifier;
};

// `plugin:path|…`: the user's well-known folders, and path text taken apart and put together with the
// platform's own rules (Windows rules on Windows, posix rules elsewhere).
[[nodiscard]] const CommandTable<CallWith<PathGroupUses>>& path_commands();

}  // namespace kelvo::shell

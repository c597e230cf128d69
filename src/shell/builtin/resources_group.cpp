/*
 * Closes the resource numbered `rid` among those the call gives access to; a failed close is
 * returned as the command's error, a successful one as a null result.
 */
#include "shell/builtin/resources_group.hpp"

#include "shell/command_table.hpp"

namespace kelvo::shell {
namespace {

struct Close {
  std::uint32_t rid;
  static constexpr auto fields = std::tuple{field::required<std::uint32_t>("rid")};
};

Result<nlohmann::json> close_resource(CommandCall& call, const Close& args) {
  const auto closed = call.resources().close(args.rid);
  if (!closed) return error_of(closed);
  return nullptr;
}

}  // namespace

const CommandTable<>& resources_commands() {
  static const CommandTable<> table{
      {"close", close_resource},
  };
  return table;
}

}  // namespace kelvo::shell

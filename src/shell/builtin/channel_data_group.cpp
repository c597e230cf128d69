/*
 * Hands a page the channel message stored under an id; the caller comes from the invocation, so
 * the page's arguments supply nothing but the id.
 */
#include "shell/builtin/channel_data_group.hpp"

#include "permissions/gate.hpp"
#include "shell/command_table.hpp"

namespace kelvo::shell {
namespace {

struct Fetch {
  std::string id;
  static constexpr auto fields = std::tuple{field::required<std::string>("id")};
};

Result<nlohmann::ordered_json> fetch(CommandCall& call, const Fetch& args) {
  return call.channels.take(call.invocation.caller, args.id);
}

}  // namespace

const CommandTable<>& channel_data_commands() {
  static const CommandTable<> table{
      {permissions::channel_fetch_command, fetch},
  };
  return table;
}

}  // namespace kelvo::shell

#include "shell/builtin/channel_data_group.hpp"

#include "shell/app.hpp"

namespace kelvo::shell {

CommandLookup ChannelDataGroup::invoke(App& app, Invocation& invocation) {
  if (invocation.command != "fetch") return CommandLookup::NotFound;
  const auto id = invocation.args.find("id");
  if (id == invocation.args.end() || !id->is_number_unsigned()) {
    invocation.responder.reject("invalid args `id` for command `fetch`: command fetch missing required key id");
    return CommandLookup::Found;
  }
  auto data = app.channels().take(id->get<std::uint32_t>());
  if (data) {
    invocation.responder.resolve(std::move(*data));
  } else {
    invocation.responder.reject(data.error().message);
  }
  return CommandLookup::Found;
}

}  // namespace kelvo::shell

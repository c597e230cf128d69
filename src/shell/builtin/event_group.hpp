#pragma once

namespace kelvo::shell {

class EventBus;
template <class Uses>
struct CallWith;
template <class Call>
class CommandTable;

struct EventGroupUses {
  EventBus& events;
};

// `plugin:event|…`: the page's side of the event bus.
[[nodiscard]] const CommandTable<CallWith<EventGroupUses>>& event_commands();

}  // namespace kelvo::shell

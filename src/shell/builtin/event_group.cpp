/*
 * Connects the page's event commands to the event bus. Each command has a struct whose `fields`
 * describe its JSON arguments in the order of the members, and a handler that receives the filled
 * struct and reaches the bus through the call. The id that listen answers with is what unlisten
 * takes back, together with the event name. Events travel to a listener through the channel it
 * registered.
 */
#include "shell/builtin/event_group.hpp"

#include "shell/channel.hpp"
#include "shell/command_table.hpp"
#include "shell/event_bus.hpp"

namespace kelvo::shell {
namespace {

using EventCall = CallWith<EventGroupUses>;

using Json = nlohmann::json;

struct Listen {
  EventName event;
  std::optional<EventTarget> target;
  Channel handler;
  static constexpr auto fields = std::tuple{field::required<EventName>("event"), field::optional<EventTarget>("target"),
                                            field::required<Channel>("handler")};
};

// Without a target the listener is addressed as the calling web view itself; the caller is passed
// to the bus in both cases.
Result<Json> listen(EventCall& call, Listen args) {
  const ListenerAddress address =
      args.target ? ListenerAddress::named(*args.target) : ListenerAddress::of(call.invocation.caller);
  // The callback takes over the channel, so the channel lasts as long as the bus keeps the
  // callback.
  auto id = call.uses.events.listen(
      std::move(args.event.text), address, call.invocation.caller,
      [sender = std::move(args.handler)](const EventMessage& message) { sender.send_text(message.text()); });
  if (!id) return error_of(id);
  return *id;
}

struct Unlisten {
  EventName event;
  std::uint32_t id;
  static constexpr auto fields =
      std::tuple{field::required<EventName>("event"), field::required<std::uint32_t>("eventId")};
};

Result<Json> unlisten(EventCall& call, const Unlisten& args) {
  // Removing a listener that is already gone changes nothing and is no error.
  (void)call.uses.events.unlisten(args.event.text, args.id);
  return nullptr;
}

// An emitted event's payload: null when there is none.
const Json& payload_or_null(const std::optional<const Json*>& payload) {
  // Static because a reference to it is returned and must outlive this call. A default-constructed
  // Json is null.
  static const Json none;
  return payload ? **payload : none;
}

struct Emit {
  EventName event;
  // A pointer, not a copy: the payload belongs to someone else and must outlive the handler's use
  // of it.
  std::optional<const Json*> payload;
  static constexpr auto fields =
      std::tuple{field::required<EventName>("event"), field::optional<const Json*>("payload")};
};

Result<Json> emit(EventCall& call, const Emit& args) {
  if (auto sent = call.uses.events.emit(args.event.text, payload_or_null(args.payload)); !sent) return error_of(sent);
  return nullptr;
}

struct EmitTo {
  EventName event;
  // Required here, unlike in Listen: there is no caller to fall back on as the addressee.
  EventTarget target;
  std::optional<const Json*> payload;
  static constexpr auto fields = std::tuple{field::required<EventName>("event"), field::required<EventTarget>("target"),
                                            field::optional<const Json*>("payload")};
};

Result<Json> emit_to(EventCall& call, const EmitTo& args) {
  if (auto sent = call.uses.events.emit_to(args.target, args.event.text, payload_or_null(args.payload)); !sent) {
    return error_of(sent);
  }
  return nullptr;
}

}  // namespace

const CommandTable<EventCall>& event_commands() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const CommandTable<EventCall> table{
      {"listen", listen},
      {"unlisten", unlisten},
      {"emit", emit},
      {"emit_to", emit_to},
  };
  return table;
}

}  // namespace kelvo::shell

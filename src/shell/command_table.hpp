#pragma once

// A command group's commands: each name written once, next to its handler. A group builds its table once
// and its `invoke` hands every call to it: a name the table lacks is NotFound, a known one runs its handler.

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "shell/application.hpp"
#include "shell/channel.hpp"
#include "shell/command_args.hpp"
#include "shell/extension.hpp"

namespace kelvo::shell {

// One page call as a handler sees it: the application, the call and the reader of its arguments. A group
// whose handlers need more (its own state) derives its call from this one.
struct CommandCall {
  CommandCall(App& application, Invocation& page_call)
      : app(application), invocation(page_call), args(page_call.args, page_call.command) {}

  // The caller's resources (asked for when a handler needs them: asking makes the caller's table).
  [[nodiscard]] ResourceTable& resources() const { return app.resources(invocation.caller); }

  // The channel the argument `key` names, for messages back to the calling document; a malformed reference
  // fails with the argument's error text.
  [[nodiscard]] Result<Channel> channel(std::string_view key) const {
    auto reference = args.required(key);
    if (!reference) return error_of(reference);
    return channel_from(key, **reference);
  }
  // The same for an argument that may be left out.
  [[nodiscard]] Result<std::optional<Channel>> optional_channel(std::string_view key) const {
    const nlohmann::json* reference = args.optional(key);
    if (reference == nullptr) return std::optional<Channel>();
    auto channel = channel_from(key, *reference);
    if (!channel) return error_of(channel);
    return std::optional<Channel>(std::move(*channel));
  }

  App& app;
  Invocation& invocation;
  CommandArgs args;

 private:
  [[nodiscard]] Result<Channel> channel_from(std::string_view key, const nlohmann::json& reference) const {
    auto channel = Channel::from_argument(app, invocation.caller, reference);
    if (!channel) return fail(args.error(key, channel.error().message));
    return channel;
  }
};

template <class Call = CommandCall>
class CommandTable {
 public:
  using Handler = std::function<void(Call&)>;

  // A command and its handler. A handler that returns a Result answers the page with it at once; one that
  // returns nothing answers through `call.invocation.responder` itself, now or later from another thread.
  struct Row {
    template <class Function>
    Row(std::string_view command, Function function) : name(command), handler(answering(std::move(function))) {}

    std::string name;
    Handler handler;
  };

  CommandTable(std::initializer_list<Row> rows) {
    for (const Row& row : rows) {
      if (!handlers_.emplace(row.name, row.handler).second) {
        throw std::logic_error("the command `" + row.name + "` is in the table twice");
      }
    }
  }

  // Runs the call's command, or says that the table has none of that name.
  CommandLookup invoke(Call call) const {
    const auto found = handlers_.find(std::string_view(call.invocation.command));
    if (found == handlers_.end()) return CommandLookup::NotFound;
    found->second(call);
    return CommandLookup::Found;
  }

  [[nodiscard]] std::vector<std::string_view> names() const {
    std::vector<std::string_view> listed;
    for (const auto& [name, handler] : handlers_) listed.emplace_back(name);
    return listed;
  }

 private:
  template <class Function>
  static Handler answering(Function function) {
    if constexpr (std::is_void_v<std::invoke_result_t<Function&, Call&>>) {
      return function;
    } else {
      return [function = std::move(function)](Call& call) { call.invocation.responder.settle(function(call)); };
    }
  }

  std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace kelvo::shell

#pragma once

// A command group's commands: each name written once, next to its handler. A group builds its table once
// and its `invoke` hands every call to it: a name the table lacks is NotFound, a known one runs its handler.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "shell/channel.hpp"
#include "shell/command_args.hpp"
#include "shell/extension.hpp"
#include "shell/page_resources.hpp"

namespace kelvo::shell {

// The fields of a command's argument struct, in the order they are read: each names its key once.
//   struct Unlisten {
//     std::string event;
//     std::uint32_t id;
//     static constexpr auto fields = std::tuple{field::required<std::string>("event"),
//                                               field::required<std::uint32_t>("eventId")};
//   };
namespace field {
template <class T>
struct Required {
  using value_type = T;
  std::string_view key;
};
template <class T>
struct Optional {
  using value_type = std::optional<T>;
  std::string_view key;
};
template <class T>
constexpr Required<T> required(std::string_view key) {
  return {key};
}
// Absent and null both read as not given.
template <class T>
constexpr Optional<T> optional(std::string_view key) {
  return {key};
}
// Required for a plain type, optional for std::optional<T>.
template <class T>
constexpr Required<T> of(std::string_view key) {
  return {key};
}
template <class T>
requires std::same_as<T, std::optional<typename T::value_type>>
constexpr Optional<typename T::value_type> of(std::string_view key) { return {key}; }
}  // namespace field

// A key written in a template's arguments.
template <std::size_t N>
struct ArgumentKey {
  constexpr ArgumentKey(const char (&text)[N]) { std::copy_n(text, N, chars); }
  [[nodiscard]] constexpr std::string_view view() const { return {chars, N - 1}; }
  char chars[N];
};

// The arguments of a setter: the page's object of `rid`, then the one value it changes, under its key.
//   using SetTitle = Setting<TrayIcon, std::optional<std::string>, "title">;
template <class Object, class Value, ArgumentKey key>
struct Setting {
  std::shared_ptr<Object> object;
  Value value;
  static constexpr auto fields =
      std::tuple{field::required<std::shared_ptr<Object>>("rid"), field::of<Value>(key.view())};
};

struct CommandCall;

// A value that only the call can make: it reads the argument and answers with the page's whole error text.
template <class T>
concept CallArgument = requires(const CommandCall& call, std::string_view key, const nlohmann::json& value) {
  { ArgumentValue<T>::read(call, key, value) } -> std::same_as<Result<T>>;
};

// One page call as a handler sees it: the call, the reader of its arguments, and where the objects and
// channels its arguments name live. A group whose handlers need more (its own state, a part of the
// application) derives its call from this one.
struct CommandCall {
  CommandCall(PageResources& page_resources, ChannelHub& channel_hub, Invocation& page_call)
      : pages(page_resources),
        channels(channel_hub),
        invocation(page_call),
        args(page_call.args, page_call.command) {}

  // The caller's resources (asked for when a handler needs them: asking makes the caller's table).
  [[nodiscard]] ResourceTable& resources() const { return pages.of(invocation.caller); }

  template <class T>
  [[nodiscard]] Result<T> read(field::Required<T> field) const {
    if constexpr (CallArgument<T>) {
      auto value = args.present(field.key);
      if (!value) return error_of(value);
      return ArgumentValue<T>::read(*this, field.key, **value);
    } else {
      return args.required<T>(field.key);
    }
  }
  template <class T>
  [[nodiscard]] Result<std::optional<T>> read(field::Optional<T> field) const {
    if constexpr (CallArgument<T>) {
      const nlohmann::json* value = args.find(field.key);
      if (value == nullptr) return std::optional<T>();
      auto read = ArgumentValue<T>::read(*this, field.key, *value);
      if (!read) return error_of(read);
      return std::optional<T>(std::move(*read));
    } else {
      return args.optional<T>(field.key);
    }
  }

  PageResources& pages;
  ChannelHub& channels;
  Invocation& invocation;
  CommandArgs args;
};

// A call that also carries what its group uses of the application (held by the group).
template <class Uses>
struct CallWith : CommandCall {
  CallWith(const CommandCall& call, const Uses& group_uses) : CommandCall(call), uses(group_uses) {}
  const Uses& uses;
};

// The channel an argument names, for messages back to the calling document.
template <>
struct ArgumentValue<Channel> {
  static Result<Channel> read(const CommandCall& call, std::string_view key, const nlohmann::json& value) {
    auto channel =
        Channel::from_argument(call.channels, call.resources().allowances(), call.invocation.caller, value);
    if (!channel) return fail(call.args.error(key, channel.error().message));
    return channel;
  }
};

// A native object the page holds, named by its resource id.
template <std::derived_from<Resource> T>
struct ArgumentValue<std::shared_ptr<T>> {
  static Result<std::shared_ptr<T>> read(const CommandCall& call, std::string_view key, const nlohmann::json& value) {
    auto rid = ArgumentValue<std::uint32_t>::read(value);
    if (!rid) return fail(call.args.error(key, rid.error().message));
    return call.resources().get<T>(*rid);
  }
};

namespace detail {
// What a handler takes: the call alone (`Args` is void), or the call and its argument struct.
template <class Function>
struct HandlerShape : HandlerShape<decltype(&Function::operator())> {};
template <class R, class C>
struct HandlerShape<R (*)(C&)> {
  using Args = void;
};
template <class R, class C, class A>
struct HandlerShape<R (*)(C&, A)> {
  using Args = std::remove_cvref_t<A>;
};
template <class R, class L, class C>
struct HandlerShape<R (L::*)(C&) const> : HandlerShape<R (*)(C&)> {};
template <class R, class L, class C, class A>
struct HandlerShape<R (L::*)(C&, A) const> : HandlerShape<R (*)(C&, A)> {};
}  // namespace detail

// Reads a command's argument struct, field by field in order; the first failure is the answer.
template <class Args>
Result<Args> read_arguments(const CommandCall& call) {
  std::optional<Error> failure;
  auto one = [&]<class Field>(const Field& field) -> std::optional<typename Field::value_type> {
    if (failure) return std::nullopt;
    auto value = call.read(field);
    if (!value) {
      failure = std::move(value.error());
      return std::nullopt;
    }
    return std::optional<typename Field::value_type>(std::move(*value));
  };
  // Braced, so the fields are read left to right.
  auto values = std::apply([&](const auto&... fields) { return std::tuple{one(fields)...}; }, Args::fields);
  if (failure) return std::unexpected(std::move(*failure));
  return std::apply([](auto&... value) { return Args{std::move(*value)...}; }, values);
}

template <class Call = CommandCall>
class CommandTable {
 public:
  using Handler = std::function<void(Call&)>;

  // A command and its handler. A handler takes the call, or the call and its argument struct (read before
  // the handler runs; a malformed argument is the answer). A handler that returns a Result answers the page
  // with it at once; one that returns nothing answers through `call.invocation.responder` itself, now or
  // later from another thread.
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
    using Args = typename detail::HandlerShape<Function>::Args;
    if constexpr (std::is_void_v<Args>) {
      if constexpr (std::is_void_v<std::invoke_result_t<Function&, Call&>>) {
        return function;
      } else {
        return [function = std::move(function)](Call& call) { call.invocation.responder.settle(function(call)); };
      }
    } else {
      return [function = std::move(function)](Call& call) {
        auto args = read_arguments<Args>(call);
        if (!args) return call.invocation.responder.reject(args.error().message);
        if constexpr (std::is_void_v<std::invoke_result_t<Function&, Call&, Args&&>>) {
          function(call, std::move(*args));
        } else {
          call.invocation.responder.settle(function(call, std::move(*args)));
        }
      };
    }
  }

  std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace kelvo::shell

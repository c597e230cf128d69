#pragma once

#include <string_view>
#include <type_traits>

#include "shell/command_table.hpp"
#include "shell/extension.hpp"

namespace kelvo::shell {

// A group that uses nothing of the application beyond what every call carries.
struct NoUses {};

// A group of commands that is nothing but its table: `plugin:<name>|<command>` runs the command's row. The
// parts of the application its handlers use (`Uses`, a struct of references) come with every call.
template <class Uses = NoUses>
class CommandGroup final : public Extension {
 public:
  using Call = std::conditional_t<std::is_same_v<Uses, NoUses>, CommandCall, CallWith<Uses>>;

  CommandGroup(std::string_view name, const CommandTable<Call>& commands, Uses uses = {})
      : name_(name), commands_(commands), uses_(uses) {}

  [[nodiscard]] std::string_view name() const override { return name_; }
  [[nodiscard]] Result<void> initialize(App&, const nlohmann::json&) override { return {}; }
  CommandLookup invoke(CommandCall& call) override {
    if constexpr (std::is_same_v<Uses, NoUses>) {
      return commands_.invoke(call);
    } else {
      return commands_.invoke(Call(call, uses_));
    }
  }

 private:
  std::string_view name_;
  const CommandTable<Call>& commands_;
  Uses uses_;
};

}  // namespace kelvo::shell

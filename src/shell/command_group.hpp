#pragma once

#include <string_view>

#include "shell/command_table.hpp"
#include "shell/extension.hpp"

namespace kelvo::shell {

// A group of commands that is nothing but its table: `plugin:<name>|<command>` runs the command's row.
class CommandGroup final : public Extension {
 public:
  CommandGroup(std::string_view name, const CommandTable<>& commands) : name_(name), commands_(commands) {}

  [[nodiscard]] std::string_view name() const override { return name_; }
  [[nodiscard]] Result<void> initialize(App&, const nlohmann::json&) override { return {}; }
  CommandLookup invoke(App& app, Invocation& invocation) override {
    return commands_.invoke(CommandCall(app, invocation));
  }

 private:
  std::string_view name_;
  const CommandTable<>& commands_;
};

}  // namespace kelvo::shell

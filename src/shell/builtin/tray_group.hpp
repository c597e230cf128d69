#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config.hpp"
#include "shell/extension.hpp"

namespace kelvo::shell {

class EventLoop;
class TrayIcon;
template <class Call>
class CommandTable;

// What the group uses of the application.
struct TrayGroupUses {
  EventLoop& loop;                   // its native tray icons
  const config::Icon& default_icon;  // the icon of a tray the page gave none
};

// `plugin:tray|…`: icons in the system's notification area with a tooltip, a title and a menu; pointer
// clicks reach the page over the handler channel given to `new`.
class TrayGroup final : public Extension {
 public:
  explicit TrayGroup(TrayGroupUses uses) : uses_(uses) {}

  [[nodiscard]] std::string_view name() const override { return "tray"; }
  [[nodiscard]] Result<void> initialize(App&, const nlohmann::json&) override { return {}; }
  CommandLookup invoke(CommandCall& call) override;

  // The names of the group's commands, each once.
  [[nodiscard]] static std::vector<std::string_view> command_names();

 private:
  struct Entry {
    std::weak_ptr<TrayIcon> tray;
    std::uint32_t rid;
  };

  // A call of a tray command: the group's trays come along.
  struct Call;
  static const CommandTable<Call>& commands();

  TrayGroupUses uses_;
  // Trays by id. A tray whose resource the page closed is gone and its entry stale.
  std::map<std::string, Entry, std::less<>> trays_;
  std::uint64_t last_id_ = 0;
};

}  // namespace kelvo::shell

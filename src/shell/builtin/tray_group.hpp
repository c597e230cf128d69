#pragma once

#include <map>
#include <memory>
#include <string>

#include "shell/extension.hpp"

namespace kelvo::shell {

class TrayIcon;

// `plugin:tray|…`: icons in the system's notification area with a tooltip, a title and a menu; pointer
// clicks reach the page over the handler channel given to `new`.
class TrayGroup final : public Extension {
 public:
  [[nodiscard]] std::string_view name() const override { return "tray"; }
  [[nodiscard]] Result<void> initialize(App&, const nlohmann::json&) override { return {}; }
  CommandLookup invoke(App& app, Invocation& invocation) override;

 private:
  struct Entry {
    std::weak_ptr<TrayIcon> tray;
    std::uint32_t rid;
  };

  Result<nlohmann::json> create(App& app, const Invocation& invocation);
  Result<nlohmann::json> update(App& app, const Invocation& invocation);

  // Trays by id. A tray whose resource the page closed is gone and its entry stale.
  std::map<std::string, Entry, std::less<>> trays_;
  std::uint64_t last_id_ = 0;
};

}  // namespace kelvo::shell

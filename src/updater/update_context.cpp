#include "updater/update_context.hpp"

#include <string_view>

#include "config.hpp"
#include "platform/process.hpp"
#include "platform/this_platform.hpp"
#include "updater/platform_key.hpp"

// The packaging step names the kind of package this program ships in.
#ifndef KELVO_BUNDLE_KIND
#define KELVO_BUNDLE_KIND "unknown"
#endif

namespace kelvo::updater {

std::string build_os_name() { return std::string(platform::os_name); }

std::string build_arch() { return std::string(platform::arch); }

std::string build_bundle_kind() {
  constexpr std::string_view stamped = KELVO_BUNDLE_KIND;
  for (const auto kind : bundle_kinds) {
    if (kind == stamped) return std::string(kind);
  }
  return "unknown";
}

UpdateContext make_update_context(UpdaterSettings settings, const config::PackageInfo& package) {
  return UpdateContext{
      .settings = std::move(settings),
      .current_version = package.version,
      .app_name = package.name,
      .os_name = build_os_name(),
      .arch = build_arch(),
      .bundle_kind = build_bundle_kind(),
      .executable_path = platform::executable_path,
      .own_arguments = platform::own_arguments,
  };
}

}  // namespace kelvo::updater

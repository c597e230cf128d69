#pragma once

#include "config.hpp"
#include "permissions/permission_set.hpp"
#include "shell/embedded_assets.hpp"

namespace kelvo::shell {

// Everything built from compiled-in data that the shell needs to run the application.
struct ApplicationContext {
  config::AppConfig config;
  config::PackageInfo package_info;
  config::Icon default_icon;
  permissions::PermissionSet permissions;
  EmbeddedAssets assets;
};

}  // namespace kelvo::shell

#pragma once

#include "permissions/permission_set.hpp"

namespace kelvo::testing {

// The permission set the product ships, made once.
inline const permissions::PermissionSet& shipped_permissions() {
  static const permissions::PermissionSet set = *permissions::make_permission_set();
  return set;
}

}  // namespace kelvo::testing

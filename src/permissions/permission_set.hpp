#pragma once

namespace kelvo::permissions {

// The page's permission set: built once with the configuration, read-only afterwards.
struct PermissionSet {};

}  // namespace kelvo::permissions

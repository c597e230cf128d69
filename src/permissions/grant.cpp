/*
 * Supplies the grant list that make_permission_set resolves: a single local grant without remote
 * address patterns, so entries_of makes one entry from it.
 */
#include "permissions/grant.hpp"

namespace kelvo::permissions {

std::vector<Grant> make_grants() {
  return {Grant{
      .window_patterns = {"main"},
      .webview_patterns = {},
      .local = true,
      .remote_address_patterns = {},
      .permissions = {"core:default", "core:window:allow-set-theme", "updater:default", "process:default"},
  }};
}

}  // namespace kelvo::permissions

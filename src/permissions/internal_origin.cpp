/*
 * Builds the shell's own origin by parsing a composed text in which the internal scheme becomes
 * either the URL scheme or the host's first label.
 */
#include "permissions/internal_origin.hpp"

#include <string>

namespace kelvo::permissions {

net::Url internal_origin(bool use_https_scheme, InternalOriginForm form) {
  const std::string scheme(internal_scheme);
  // Both texts always parse.
  if (form == InternalOriginForm::OwnScheme) return *net::Url::parse(scheme + "://localhost/");
  return *net::Url::parse(std::string(use_https_scheme ? "https" : "http") + "://" + scheme + ".localhost/");
}

}  // namespace kelvo::permissions

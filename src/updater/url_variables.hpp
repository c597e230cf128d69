#pragma once

#include <string>
#include <string_view>

namespace kelvo::updater {

// The values an endpoint address may ask for.
struct UrlVariables {
  std::string current_version;  // canonical; percent-encoded when inserted
  std::string target;
  std::string arch;
  std::string bundle_type;
};

// The version as it goes into an address: C0 controls, '+', DEL and every byte of 0x80 or above become
// "%XX" (upper-case hex), so 1.0.0+7 becomes 1.0.0%2B7.
[[nodiscard]] std::string encode_version_for_url(std::string_view version);

// Replaces, in this order and each everywhere, the percent-encoded forms the URL parser makes of braces in a
// path and then the brace forms kept in a query: current_version, target, arch, bundle_type.
[[nodiscard]] std::string substitute_url_variables(std::string_view endpoint, const UrlVariables& values);

}  // namespace kelvo::updater

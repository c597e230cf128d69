// libFuzzer target: the update manifest reader on any body an endpoint may send, through the same body
// reader as the check, and the URL variables on the input text. A document that is read is copied and
// written as the check does with it; a manifest that reads must write a version that parses back to itself
// and package addresses that read back as themselves. Built by scripts/fuzz.sh.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "updater/manifest.hpp"
#include "updater/url_variables.hpp"

namespace {

using kelvo::updater::Manifest;
using kelvo::updater::PlatformPackages;
using kelvo::updater::ReleasePackage;

[[noreturn]] void broken(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

void check_package(const ReleasePackage& package) {
  const auto again = kelvo::net::Url::parse(package.url.href());
  if (!again || again->href() != package.url.href())
    broken("package address does not read back", package.url.href());
}

void check_manifest(const Manifest& manifest) {
  const std::string version = manifest.version.to_string();
  const auto again = kelvo::util::Version::parse(version);
  if (!again || *again != manifest.version) broken("version does not read back", version);
  if (manifest.pub_date && !manifest.pub_date->to_rfc3339()) broken("date cannot be written", version);
  if (const auto* platforms = std::get_if<PlatformPackages>(&manifest.packages)) {
    for (const auto& [key, package] : *platforms) check_package(package);
  } else {
    check_package(std::get<ReleasePackage>(manifest.packages));
  }
  (void)kelvo::updater::describe(manifest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const auto document = kelvo::updater::parse_manifest_body(input);
  if (document) {
    // As the check's record and the page's summary have it: both walk the whole document.
    const nlohmann::ordered_json copy = *document;
    (void)copy.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    const auto manifest = kelvo::updater::read_manifest(*document);
    if (manifest) {
      check_manifest(*manifest);
    } else if (manifest.error().message.empty()) {
      broken("refused without a reason", input);
    }
  }

  // Substitution must leave no pattern it knows behind when the values hold none. A value with a brace or
  // a percent sign may make one with the text beside it ("…{" then "{arch}}"), which is no fault.
  const kelvo::updater::UrlVariables values{.current_version = std::string(input.substr(0, 16)),
                                            .target = "windows",
                                            .arch = "x86_64",
                                            .bundle_type = "nsis"};
  const std::string substituted = kelvo::updater::substitute_url_variables(input, values);
  const bool version_has_pattern = values.current_version.find_first_of("{}%") != std::string::npos;
  if (!version_has_pattern) {
    for (const char* pattern : {"{{target}}", "{{arch}}", "{{bundle_type}}", "{{current_version}}",
                                "%7B%7Btarget%7D%7D", "%7B%7Barch%7D%7D"}) {
      if (substituted.find(pattern) != std::string::npos) broken("pattern left behind", substituted);
    }
  }
  return 0;
}

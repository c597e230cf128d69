/*
 * Turns a release description into manifest JSON, stopping at the first field that fails. The
 * version is parsed first because the signature of each package is compared with it. Notes, date
 * and packages then fill an updater::Manifest, which is serialised, and the resulting text goes
 * through the updater's own reader before it is returned.
 */
#include "release/manifest_writer.hpp"

#include <nlohmann/json.hpp>

#include "updater/manifest.hpp"
#include "updater/platform_key.hpp"
#include "updater/signature.hpp"
#include "util/base64.hpp"
#include "util/rfc3339.hpp"
#include "util/semver.hpp"
#include "net/url.hpp"

namespace kelvo::release {
namespace {

// The keys this build's installed copies look up, in their order.
constexpr char this_builds_keys[] = "\"windows-x86_64-nsis\", then \"windows-x86_64\"";

// Checks one entry and converts it to the updater's form. `version` must already be in the plain
// form that to_string() gives, since it is compared as text.
Result<updater::ReleasePackage> package_of(const PackageEntry& entry, const std::string& version) {
  const std::string name = entry.platform.empty() ? "the package" : entry.platform;
  const auto url = net::Url::parse(entry.url);
  if (!url) return fail(name + ": the address \"" + entry.url + "\" is not a URL: " + url.error().message);
  if (url->scheme() != "https") return fail(name + ": the address \"" + entry.url + "\" is not https");
  // A key file given for the signature would be published: only a signature file passes.
  const auto comment = updater::signature_trusted_comment(entry.signature_file);
  if (!comment) return fail(name + ": the signature file is not a minisign signature (" + comment.error().message + ")");
  // A trusted comment that names no version passes. One that does must match after leading "v"
  // characters are stripped: signed "v1.4.0" fits the release 1.4.0, while "1.4.1" or something
  // unparsable is refused.
  if (const auto signed_version = updater::signed_release_version(*comment)) {
    const auto parsed = util::Version::parse(util::strip_leading_v(*signed_version));
    if (!parsed || parsed->to_string() != version) {
      return fail(name + ": the package is signed for version " + std::string(*signed_version) + ", not " + version);
    }
  }
  // The whole signature file is encoded, comment lines included, not only its signature line.
  return updater::ReleasePackage{.url = *url, .signature = util::base64_encode(entry.signature_file)};
}

}  // namespace

Result<std::string> write_manifest(const ReleaseDescription& release) {
  // The program reads versions written with leading "v" characters too; the manifest gets the plain form.
  const auto version = util::Version::parse(util::strip_leading_v(release.version));
  if (!version) {
    return fail("the version \"" + release.version + "\" is not a semantic version: " + version.error().message);
  }
  updater::Manifest manifest{.version = *version, .notes = std::nullopt, .pub_date = std::nullopt, .packages = {}};
  // Empty notes and an empty date stay nullopt, so the manifest carries no value for them instead
  // of an empty string.
  if (!release.notes.empty()) manifest.notes = release.notes;
  if (!release.pub_date.empty()) {
    const auto date = util::DateTime::parse(release.pub_date);
    if (!date) return fail("the date \"" + release.pub_date + "\" is not an RFC 3339 date-time: " + date.error().message);
    manifest.pub_date = *date;
  }
  if (release.packages.empty()) return fail("a release needs at least one package");

  // The flat form needs exactly one entry without a platform. One entry with a platform still
  // gives a map with a single key, and two entries of which one lacks its platform take the other
  // branch and fail there.
  const bool flat = release.packages.size() == 1 && release.packages.front().platform.empty();
  if (flat) {
    auto package = package_of(release.packages.front(), version->to_string());
    if (!package) return error_of(package);
    manifest.packages = std::move(*package);
  } else {
    updater::PlatformPackages platforms;
    for (const auto& entry : release.packages) {
      if (entry.platform.empty()) return fail("every package of a platforms manifest needs its platform key");
      if (!updater::is_platform_key(entry.platform)) {
        return fail("installed copies look up no platform \"" + entry.platform + "\": this build's look up " +
                    this_builds_keys + "; others <system>-<architecture>[-<bundle kind>] with the system linux, " +
                    "darwin or windows, the architecture x86, x86_64, arm or aarch64, the bundle kind deb, rpm, " +
                    "appimage, msi or nsis");
      }
      // This has to come before the emplace below, which would keep the first package and silently
      // drop the second.
      if (platforms.contains(entry.platform)) return fail("the platform " + entry.platform + " is named twice");
      auto package = package_of(entry, version->to_string());
      if (!package) return error_of(package);
      platforms.emplace(entry.platform, std::move(*package));
    }
    manifest.packages = std::move(platforms);
  }

  const auto document = updater::write_manifest_json(manifest);
  // A date that was parsed above can still be refused when it is written, so this step has its own
  // error.
  if (!document) return fail("the date \"" + release.pub_date + "\" cannot be written: " + document.error().message);
  std::string text = document->dump(2) + "\n";
  // The final text is parsed again, rather than `document` being handed over, so what the reader
  // accepts is exactly what the caller receives.
  if (auto read = updater::read_manifest(nlohmann::ordered_json::parse(text)); !read) {
    return fail("the program would refuse this manifest: " + read.error().message);
  }
  return text;
}

}  // namespace kelvo::release

/*
 * Reads a manifest with the updater's reader, flattens either of its two forms into one list, and
 * checks each package from a local folder or by download. Unreadable input fails the whole call,
 * while a refused package only marks its own verdict, so the remaining packages are still checked.
 */
#include "release/verify_release.hpp"

#include <nlohmann/json.hpp>

#include "release/release_files.hpp"
#include "updater/download.hpp"
#include "updater/manifest.hpp"
#include "updater/signature.hpp"
#include "util/base64.hpp"

namespace kelvo::release {
namespace {

Result<std::uint64_t> check_local(const updater::ReleasePackage& package, const std::string& pubkey,
                                  const std::string& version, const std::filesystem::path& folder) {
  // The file name is what follows the last slash: "/1.4.0/setup.exe" gives "setup.exe". A path
  // ending in a slash gives an empty name, which is refused before `folder` itself could be read
  // as a file.
  const std::string_view path = package.url.pathname();
  const std::string name(path.substr(path.rfind('/') + 1));
  if (name.empty()) return fail("the address names no file");
  const auto bytes = read_file(folder / name);
  if (!bytes) return error_of(bytes);
  // This is a view into `bytes`, not a copy, so `bytes` has to stay alive until the signature has
  // been checked.
  const auto content = std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  if (auto checked = updater::check_package_signature(content, package.signature, pubkey, version); !checked) {
    return fail(checked.error().message);
  }
  return bytes->size();
}

// Builds just enough of an update and its settings for the updater's download: the version,
// address and signature from the manifest, and the key. Everything else keeps its default.
Result<std::uint64_t> check_download(const updater::ReleasePackage& package, const std::string& pubkey,
                                     const std::string& version) {
  updater::PendingUpdate update;
  update.version = version;
  update.download_url = package.url;
  update.signature = package.signature;
  updater::UpdaterSettings settings;
  settings.pubkey = pubkey;
  const auto downloaded = updater::download_package(settings, update, std::nullopt, std::nullopt, {});
  if (!downloaded) return fail(downloaded.error().message);
  return downloaded->bytes().size();
}

}  // namespace

Result<std::vector<PackageVerdict>> verify_release(const std::string& manifest_text,
                                                   const std::string& public_key_file_text,
                                                   const std::optional<std::filesystem::path>& local_folder) {
  // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
  // line turns into an error.
  const auto document = nlohmann::ordered_json::parse(manifest_text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return fail("the manifest is not JSON");
  auto manifest = updater::read_manifest(document);
  if (!manifest) return fail("the program would refuse this manifest: " + manifest.error().message);
  // The settings hold the key as Base64 of its file; the program decodes it the same way.
  const std::string pubkey = util::base64_encode(public_key_file_text);

  // The flat form's single package is listed under an empty platform name, so one loop serves both
  // forms.
  std::vector<std::pair<std::string, updater::ReleasePackage>> packages;
  if (const auto* platforms = std::get_if<updater::PlatformPackages>(&manifest->packages)) {
    for (const auto& [platform, package] : *platforms) packages.emplace_back(platform, package);
  } else {
    packages.emplace_back("", std::get<updater::ReleasePackage>(manifest->packages));
  }
  // Without this, an empty platforms map would give an empty verdict list, in which nothing
  // appears refused.
  if (packages.empty()) return fail("the manifest names no package");

  const std::string version = manifest->version.to_string();
  std::vector<PackageVerdict> verdicts;
  for (const auto& [platform, package] : packages) {
    // `size` keeps the error of a refused package, so a successful return does not mean that the
    // packages passed: the caller has to look at each verdict.
    verdicts.push_back({.platform = platform,
                        .url = package.url.href(),
                        .size = local_folder ? check_local(package, pubkey, version, *local_folder)
                                             : check_download(package, pubkey, version)});
  }
  return verdicts;
}

}  // namespace kelvo::release

/*
 * Takes a release from finished installers to a folder tree ready for upload, in five steps that
 * each rely on the one before. The installers' bytes are read once and kept in a map by URL, which
 * ties each package entry to the content that is version-checked and signed. The signatures go
 * into the manifest, and the manifest is then verified against the installers. Nothing is put in
 * the output folder until that has passed.
 */
#include "release/publish.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <span>

#include "net/url.hpp"
#include "release/manifest_writer.hpp"
#include "release/pe_version.hpp"
#include "release/release_files.hpp"
#include "release/sign_file.hpp"
#include "release/verify_release.hpp"
#include "util/semver.hpp"

namespace kelvo::release {
namespace {

namespace fs = std::filesystem;

// The installers of a version and the platform keys installed copies find them under: this build is
// stamped as an NSIS build and looks up its own kind first, then the plain key.
struct Installer {
  // A bare file name: it is joined to the installers folder to find the file and resolved against
  // the base address to form its URL.
  std::string file;
  std::string platform;
};

// The order matters: publish requires the first entry and treats the second as optional. Version
// 1.4.0 gives Kelvo-1.4.0-setup.exe and Kelvo-1.4.0.msi.
std::vector<Installer> installers_of(const std::string& version) {
  return {{"Kelvo-" + version + "-setup.exe", "windows-x86_64-nsis"}, {"Kelvo-" + version + ".msi", "windows-x86_64"}};
}

// Where a URL's file lies in the output: <output>/<host>/<path>.
fs::path local_path(const fs::path& output, const net::Url& url) {
  fs::path path = output / std::string(url.hostname());
  const std::string_view pathname = url.pathname();
  // The leading slash is dropped because joining an absolute path would discard everything before
  // it. With the output "out", a path /a/b on a host becomes out/<host>/a/b.
  return path / fs::path(std::string(pathname.substr(1)));
}

Result<void> copy_into(const fs::path& from, const fs::path& to) {
  // With an error_code these calls report failure without throwing. The copy runs only if the
  // folders could be made, so the one check below covers both.
  std::error_code error;
  fs::create_directories(to.parent_path(), error);
  if (!error) fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  if (error) return fail(to.string() + ": " + error.message());
  return {};
}

}  // namespace

// `secret_key` is called at most once, after the installers have been found and checked. The
// result is one line for each host, naming the folder to upload and where it goes.
Result<std::vector<std::string>> publish(const PublishRequest& request,
                                         const std::function<Result<KeyPair>()>& secret_key,
                                         const std::function<void(const std::string&)>& progress) {
  const auto version = util::Version::parse(util::strip_leading_v(request.version));
  if (!version) return fail("the version \"" + request.version + "\" is not a semantic version: " + version.error().message);
  const std::string plain = version->to_string();
  // The final slash matters: resolving a relative name replaces whatever follows the last slash,
  // so without it the version folder would vanish from the package URLs.
  const auto base = net::Url::parse(request.base_url + (request.base_url.ends_with('/') ? "" : "/") + plain + "/");
  if (!base || base->scheme() != "https") return fail("the base address \"" + request.base_url + "\" is not an https URL");
  if (request.endpoints.empty()) return fail("the build names no update endpoint");

  progress("[1/5] finding the installers of " + plain + " in " + request.installers.string());
  ReleaseDescription release{.version = plain, .notes = request.notes, .pub_date = request.pub_date, .packages = {}};
  // Inside this function the name hides the outer Installer, which is why the loop over
  // installers_of uses auto.
  struct Installer {
    fs::path file;
    std::string bytes;  // read once, for the version check and the signature
  };
  std::map<std::string, Installer> installers;  // by URL
  for (const auto& installer : installers_of(plain)) {
    const fs::path file = request.installers / installer.file;
    // A missing file is only skipped here; whether it was a required one is decided after the
    // loop.
    if (!fs::exists(file)) continue;
    const auto url = net::Url::parse(installer.file, &*base);
    if (!url) return fail(installer.file + ": " + url.error().message);
    auto content = read_file(file);
    if (!content) return error_of(content);
    // Only the .exe is read for a version record, as an .msi is not a PE file.
    if (file.extension() == ".exe") {
      // The installer's version record: what installs is the version the manifest announces.
      const auto recorded = pe_product_version(*content);
      if (!recorded) return fail(file.string() + ": " + recorded.error().message);
      if (recorded->major != version->major || recorded->minor != version->minor || recorded->patch != version->patch) {
        return fail(file.string() + ": the installer is version " + std::to_string(recorded->major) + "." +
                    std::to_string(recorded->minor) + "." + std::to_string(recorded->patch) + ", not " + plain);
      }
    }
    // The same href() text is the map key and the package's URL, so the lookup while signing finds
    // its entry.
    installers[url->href()] = {file, std::move(*content)};
    release.packages.push_back({.platform = installer.platform, .url = url->href(), .signature_file = {}});
    progress("      " + installer.platform + "  " + file.string());
  }
  // Packages are added in the order of installers_of, so the NSIS installer, if found, is at the
  // front. An .msi alone is not enough.
  if (release.packages.empty() || release.packages.front().platform != "windows-x86_64-nsis") {
    return fail((request.installers / installers_of(plain).front().file).string() + ": no such file");
  }

  // The key is asked for only now, so a missing or wrong installer ends the run before that.
  const auto pair = secret_key();
  if (!pair) return error_of(pair);
  progress("[2/5] signing " + std::to_string(release.packages.size()) + " package(s)");
  for (auto& package : release.packages) {
    const Installer& installer = installers.at(package.url);
    // Signs the bytes already in memory, the same ones the version record was read from.
    auto signature = signature_file(bytes_of(installer.bytes), *pair,
                                    release_trusted_comment(installer.file.filename().string(), plain));
    if (!signature) return error_of(signature);
    package.signature_file = std::move(*signature);
  }

  progress("[3/5] writing the manifest and reading it back as the program does");
  // The signatures must be filled in by now, because write_manifest refuses a package without a
  // well-formed one.
  const auto manifest = write_manifest(release);
  if (!manifest) return error_of(manifest);

  // The check is given the request's public key file and not the pair that has just signed, so it
  // does not simply compare the signing key with itself.
  progress("[4/5] checking every package as installed copies will");
  // Each package is found by its address's file name, which is the installer's.
  const auto verdicts = verify_release(*manifest, request.trusted_public_key_file, request.installers);
  if (!verdicts) return error_of(verdicts);
  for (const auto& verdict : *verdicts) {
    // `size` holds either the byte count or the reason this package failed; one failure stops the
    // release.
    if (!verdict.size) return fail(verdict.platform + " " + verdict.url + ": " + verdict.size.error().message);
    progress("      ok " + verdict.platform + " (" + std::to_string(*verdict.size) + " bytes)");
  }

  progress("[5/5] laying out " + request.output.string());
  // A set, so a host that serves both packages and manifests gives a single upload line.
  std::set<std::string> hosts;
  for (const auto& [url, installer] : installers) {
    // The result is used unchecked because each key is the href() of a URL that was already
    // parsed.
    const auto parsed = net::Url::parse(url);
    const fs::path to = local_path(request.output, *parsed);
    if (auto copied = copy_into(installer.file, to); !copied) return error_of(copied);
    hosts.insert(std::string(parsed->hostname()));
  }
  for (const auto& endpoint : request.endpoints) {
    const auto url = net::Url::parse(endpoint);
    if (!url) return fail("the endpoint \"" + endpoint + "\" is not a URL");
    // A placeholder, in plain or percent-encoded braces, means the address differs from copy to
    // copy, so there is no single path to write to.
    if (endpoint.find("{{") != std::string::npos || endpoint.find("%7B%7B") != std::string::npos) {
      return fail("the endpoint " + endpoint + " depends on the asking copy: lay its manifests out by hand");
    }
    const fs::path to = local_path(request.output, *url);
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    // Every endpoint gets the same manifest text, the one that was verified above.
    if (auto written = write_file(to, *manifest, Existing::Replace, Access::Everyone); !written) return error_of(written);
    hosts.insert(std::string(url->hostname()));
  }
  // Packages before manifests: a copy that finds the new manifest must find its packages too.
  std::vector<std::string> uploads;
  for (const auto& host : hosts) {
    uploads.push_back((request.output / host).string() + "/  ->  https://" + host + "/");
  }
  return uploads;
}

}  // namespace kelvo::release

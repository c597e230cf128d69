// kelvo-release: the maker's side of the updater. Makes the update key pair, signs packages, writes the
// update manifest of a release and checks a release as the program will (see docs/releasing.md).
#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "release/manifest_writer.hpp"
#include "release/minisign_keys.hpp"
#include "release/password_input.hpp"
#include "release/endpoint_check.hpp"
#include "release/publish.hpp"
#include "release/release_files.hpp"
#include "release/sign_file.hpp"
#include "release/verify_release.hpp"
#include "config.hpp"
#include "updater/signature.hpp"
#include "updater/updater_settings.hpp"
#include "util/base64.hpp"
#include "util/semver.hpp"

namespace kelvo::release {
namespace {

namespace fs = std::filesystem;

constexpr char usage[] = R"(usage:
  kelvo-release keygen -p <public key file> -s <secret key file> [-W] [-f]
      Makes a key pair. The secret key is encrypted with a password (asked twice) unless -W is given;
      -f replaces existing files.
  kelvo-release sign -s <secret key file> (--version <version> | -t <trusted comment>) [-x <signature file>] <file>
      Signs the file (pre-hashed) for that release: the trusted comment names the file and the version, and
      installed copies accept the package only as that version. The signature goes to <file>.sig unless -x
      names another file.
  kelvo-release manifest --version <version> [--notes <text> | --notes-file <file>] [--pub-date <date>|now]
                         (--platform <key> <url> <signature file>)... | (--url <url> --signature <file>)
                         [-o <manifest file>]
      Writes the update manifest (to standard output without -o): a platforms map, or the flat form.
  kelvo-release publish -s <secret key file> --version <version> --base-url <https URL>
                        [--notes <text> | --notes-file <file>] [--pub-date <date>|now]
                        [-p <public key file>] [--endpoint <url>]... <installer folder> <output folder>
      The whole release: signs every installer of the version in the folder (one password prompt), writes
      the manifest, reads it back and checks every package as installed copies will (with the key this
      build trusts, or -p), then lays out the output folder as the hosts serve it: the packages under
      <base URL>/<version>/, the manifest at each endpoint this build asks (or each --endpoint).
  kelvo-release verify -p <public key file> [--local <folder>] <manifest file>
      Reads the manifest as the program does and checks every package's signature as the program does:
      downloaded from its address, or taken from <folder> by the address's file name.
  kelvo-release verify --endpoints [--current-version <version>] [--endpoint <url>]... [-p <public key file>]
      Asks each update endpoint this build asks (or those given) as an installed copy of the version
      (default 0.0.0) does, and fetches and verifies the package each offers with the key this build
      trusts (or -p); says which endpoint answered what.
)";

// 1 means that the work itself failed, such as an unreadable file or a package that does not
// verify; 2 means that the command line was refused, and the usage text follows.
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

// The arguments after the command name, taken one by one.
class Arguments {
 public:
  // Skips the program name and the command, so argc must be at least 2, which main checks first.
  // For `kelvo-release sign -s key file` argc is 5 and the list holds three entries.
  Arguments(int argc, char** argv) : list_(argv + 2, argv + argc) {}
  [[nodiscard]] bool done() const { return next_ == list_.size(); }
  // Does not check the range: the caller must have seen done() return false, as the command loops
  // and value_of do.
  std::string take() { return list_[next_++]; }
  // The value after an option; a missing one is a usage error.
  Result<std::string> value_of(const std::string& option) {
    // Only the end of the list counts as a missing value. A following word is taken as it stands,
    // even one that begins with a dash.
    if (done()) return fail(option + " needs a value");
    return take();
  }

 private:
  std::vector<std::string> list_;
  std::size_t next_ = 0;
};

int failed(const Error& error) {
  std::fprintf(stderr, "kelvo-release: %s\n", error.message.c_str());
  return exit_failure;
}

int usage_error(const std::string& text) {
  std::fprintf(stderr, "kelvo-release: %s\n%s", text.c_str(), usage);
  return exit_usage;
}

// Settles the arguments and the file conflicts first, then asks for the password, makes the pair
// and builds both file texts in memory. Nothing is written until both texts exist.
int keygen(Arguments args) {
  std::optional<fs::path> public_path, secret_path;
  bool with_password = true;
  Existing existing = Existing::Keep;
  while (!args.done()) {
    const std::string option = args.take();
    if (option == "-p" || option == "-s") {
      auto value = args.value_of(option);
      if (!value) return usage_error(value.error().message);
      (option == "-p" ? public_path : secret_path) = *value;
    } else if (option == "-W") {
      with_password = false;
    } else if (option == "-f") {
      existing = Existing::Replace;
    } else {
      return usage_error("keygen: unknown argument " + option);
    }
  }
  if (!public_path || !secret_path) return usage_error("keygen needs -p and -s");
  // Compares resolved paths, so `keys/../a` and `a` count as the same file. The weak form also
  // accepts paths that do not exist yet, the usual case for new keys.
  if (fs::weakly_canonical(*public_path) == fs::weakly_canonical(*secret_path)) {
    return usage_error("keygen: the public and the secret key file must differ");
  }
  // Done ahead of the password prompts, so a run that would be refused ends before the user types
  // anything.
  for (const auto& path : {*public_path, *secret_path}) {
    if (existing == Existing::Keep && fs::exists(path)) return failed({path.string() + ": already exists (give -f to replace it)"});
  }

  std::optional<std::string> password;
  if (with_password) {
    auto first = read_password("Password: ");
    if (!first) return failed(first.error());
    if (first->empty()) return failed({"the password is empty (give -W for a key without a password)"});
    auto again = read_password("Password (again): ");
    if (!again) return failed(again.error());
    // Input is compared because a typing slip would otherwise encrypt the key with a password that
    // nobody knows.
    if (*again != *first) return failed({"the two passwords differ"});
    password = std::move(*first);
  }
  const auto pair = make_key_pair();
  if (!pair) return failed(pair.error());
  const auto secret_text = secret_key_file(*pair, password);
  // Comes before the result is looked at, so the password is wiped when building the secret file
  // failed as well.
  if (password) sodium_memzero(password->data(), password->size());
  if (!secret_text) return failed(secret_text.error());
  const std::string public_text = public_key_file(*pair);
  // The secret key goes first: if this write fails, no public key file is left behind without its
  // other half. If the second write fails, the secret file stays on disk.
  if (auto written = write_file(*secret_path, *secret_text, existing, Access::OwnerOnly); !written) {
    return failed(written.error());
  }
  if (auto written = write_file(*public_path, public_text, existing, Access::Everyone); !written) {
    return failed(written.error());
  }
  std::printf("key id %s\npublic key: %s\nsecret key: %s (%s)\n", key_id_text(pair->key_id).c_str(),
              public_path->string().c_str(), secret_path->string().c_str(),
              with_password ? "encrypted with the password" : "not encrypted: keep it where only you can read it");
  // The whole public key file is encoded, not just its key line; build_updater decodes the setting
  // back into that same file text.
  std::printf("the updater's pubkey setting (Base64 of the public key file):\n%s\n",
              util::base64_encode(public_text).c_str());
  return 0;
}

// Shared by sign and publish. The file itself tells whether it is encrypted, and the password is
// asked for only then, so an unencrypted key works without a prompt.
Result<KeyPair> load_secret_key(const fs::path& path) {
  const auto text = read_file(path);
  if (!text) return error_of(text);
  const auto encrypted = secret_key_is_encrypted(*text);
  if (!encrypted) return fail(path.string() + ": " + encrypted.error().message);
  std::optional<std::string> password;
  if (*encrypted) {
    auto read = read_password("Password: ");
    if (!read) return error_of(read);
    password = std::move(*read);
  }
  auto pair = read_secret_key_file(*text, password);
  // Wiped before the pair is checked, so the path of a wrong password passes through here too.
  if (password) sodium_memzero(password->data(), password->size());
  if (!pair) return fail(path.string() + ": " + pair.error().message);
  return pair;
}

// Signs the file's bytes in memory, checks the signature against the key's own public half, and
// only then writes the signature file. A failure at an earlier step leaves an existing signature
// file as it was.
int sign(Arguments args) {
  std::optional<fs::path> secret_path, signature_path, file;
  std::optional<std::string> trusted_comment, version;
  while (!args.done()) {
    const std::string option = args.take();
    if (option == "-s" || option == "-x" || option == "-t" || option == "--version") {
      auto value = args.value_of(option);
      if (!value) return usage_error(value.error().message);
      if (option == "-s") secret_path = *value;
      if (option == "-x") signature_path = *value;
      if (option == "-t") trusted_comment = *value;
      if (option == "--version") version = *value;
    } else if (option.starts_with("-") || file) {
      return usage_error("sign: unexpected argument " + option);
    } else {
      file = option;
    }
  }
  if (!secret_path || !file) return usage_error("sign needs -s and a file");
  // Equal answers mean that both were given or neither; exactly one of them has to decide the
  // trusted comment.
  if (version.has_value() == trusted_comment.has_value()) return usage_error("sign needs either --version or -t");
  if (version) {
    const auto parsed = util::Version::parse(util::strip_leading_v(*version));
    if (!parsed) return failed({"the version \"" + *version + "\" is not a semantic version: " + parsed.error().message});
    // Built from the parsed version's own text rather than from what was typed, and from the file
    // name without its folder. Text given with -t skips this step and is signed as it stands.
    trusted_comment = release_trusted_comment(file->filename().string(), parsed->to_string());
  }
  // Read before the key is loaded, so a wrong file name is reported without a password prompt.
  const auto content = read_file(*file);
  if (!content) return failed(content.error());
  const auto pair = load_secret_key(*secret_path);
  if (!pair) return failed(pair.error());
  const auto signature = signature_file(bytes_of(*content), *pair, *trusted_comment);
  if (!signature) return failed(signature.error());
  // The program's own check of what was just made, so a broken signature never leaves this tool.
  const std::string pubkey = util::base64_encode(public_key_file(*pair));
  // The public key is derived from the signing pair itself. This shows that the signature fits
  // that pair, not that installed copies trust it; publish and verify compare against a key from
  // elsewhere.
  if (auto checked = updater::check_package_signature(bytes_of(*content), util::base64_encode(*signature), pubkey);
      !checked) {
    return failed({"the new signature does not verify: " + checked.error().message});
  }
  // The ending is appended and does not replace the old one: `setup.exe` gives `setup.exe.sig`.
  const fs::path output = signature_path.value_or(fs::path(file->string() + ".sig"));
  if (auto written = write_file(output, *signature, Existing::Replace, Access::Everyone); !written) {
    return failed(written.error());
  }
  std::printf("%s\n", output.string().c_str());
  return 0;
}

// Gives the time as text such as 2024-05-01T12:00:00Z. That is 20 characters and a terminator,
// well within the buffer of 32.
std::string utc_now() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
#ifdef _WIN32
  // Microsoft's gmtime_s takes the result first and the time second, the reverse of gmtime_r.
  gmtime_s(&parts, &now);
#else
  gmtime_r(&now, &parts);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// Collects one ReleaseDescription from the options and leaves its layout to write_manifest.
// Signature and notes files are read here, so the description holds their contents and not their
// paths.
int manifest(Arguments args) {
  ReleaseDescription release;
  std::optional<fs::path> output;
  std::optional<std::string> flat_url, flat_signature;
  bool have_version = false;
  while (!args.done()) {
    const std::string option = args.take();
    if (option == "--platform") {
      // Handled ahead of the other options because it takes three values where they take one. It
      // may be repeated, and each use adds one package.
      std::string values[3];
      for (auto& value : values) {
        auto taken = args.value_of("--platform (key, URL and signature file)");
        if (!taken) return usage_error(taken.error().message);
        value = *taken;
      }
      const auto signature = read_file(values[2]);
      if (!signature) return failed(signature.error());
      release.packages.push_back({.platform = values[0], .url = values[1], .signature_file = *signature});
      continue;
    }
    // The value is taken before the option's name is looked at. An unknown `-q` at the very end is
    // therefore reported as needing a value, while `-q x` is reported as an unknown argument.
    auto value = args.value_of(option);
    if (!value) return usage_error(value.error().message);
    if (option == "--version") {
      release.version = *value;
      have_version = true;
    } else if (option == "--notes") {
      release.notes = *value;
    } else if (option == "--notes-file") {
      const auto notes = read_file(*value);
      if (!notes) return failed(notes.error());
      release.notes = *notes;
    } else if (option == "--pub-date") {
      release.pub_date = *value == "now" ? utc_now() : *value;
    } else if (option == "--url") {
      flat_url = *value;
    } else if (option == "--signature") {
      flat_signature = *value;
    } else if (option == "-o") {
      output = *value;
    } else {
      return usage_error("manifest: unknown argument " + option);
    }
  }
  if (!have_version) return usage_error("manifest needs --version");
  // Each is useless alone: the one flat package needs both its address and its signature.
  if (flat_url.has_value() != flat_signature.has_value()) return usage_error("--url and --signature go together");
  if (flat_url) {
    if (!release.packages.empty()) return usage_error("give either --platform entries or --url and --signature");
    const auto signature = read_file(*flat_signature);
    if (!signature) return failed(signature.error());
    // The empty platform name stands for the flat form, one package for every platform; verify
    // prints such an entry as "(every platform)".
    release.packages.push_back({.platform = "", .url = *flat_url, .signature_file = *signature});
  }
  const auto text = write_manifest(release);
  if (!text) return failed(text.error());
  // Nothing else goes to standard output in this command, so the manifest can be piped on as it
  // is.
  if (!output) {
    std::fputs(text->c_str(), stdout);
    return 0;
  }
  if (auto written = write_file(*output, *text, Existing::Replace, Access::Everyone); !written) {
    return failed(written.error());
  }
  return 0;
}

// The endpoints and the public key the program is built with.
struct BuildUpdater {
  std::vector<std::string> endpoints;
  // The decoded file text, not the Base64 of the setting; it stays empty when the build has no
  // pubkey string.
  std::string public_key_file;
};

// Reads the same configuration that verify_endpoints starts from. Missing settings, or ones of
// another type, leave their field empty; only a configuration that cannot be made or a key that is
// not Base64 is an error.
Result<BuildUpdater> build_updater() {
  auto config = config::make_app_config(config::build_overrides());
  if (!config) return error_of(config);
  const auto& block = config->plugins.at("updater");
  BuildUpdater updater;
  if (block.contains("endpoints") && block["endpoints"].is_array()) {
    for (const auto& endpoint : block["endpoints"]) {
      if (endpoint.is_string()) updater.endpoints.push_back(endpoint.get<std::string>());
    }
  }
  if (block.contains("pubkey") && block["pubkey"].is_string()) {
    auto decoded = util::base64_decode(block["pubkey"].get<std::string>());
    if (!decoded) return fail("the build's updater key is not Base64");
    updater.public_key_file.assign(decoded->begin(), decoded->end());
  }
  return updater;
}

// Gathers the request and hands the work to publish. What the command line leaves open is filled
// from the build's own updater settings.
int publish_command(Arguments args) {
  PublishRequest request;
  std::optional<fs::path> secret_path, public_path;
  std::vector<std::string> folders, endpoints;
  while (!args.done()) {
    const std::string option = args.take();
    if (!option.starts_with("-")) {
      folders.push_back(option);
      continue;
    }
    auto value = args.value_of(option);
    if (!value) return usage_error(value.error().message);
    if (option == "-s") {
      secret_path = *value;
    } else if (option == "-p") {
      public_path = *value;
    } else if (option == "--version") {
      request.version = *value;
    } else if (option == "--base-url") {
      request.base_url = *value;
    } else if (option == "--endpoint") {
      endpoints.push_back(*value);
    } else if (option == "--notes") {
      request.notes = *value;
    } else if (option == "--notes-file") {
      const auto notes = read_file(*value);
      if (!notes) return failed(notes.error());
      request.notes = *notes;
    } else if (option == "--pub-date") {
      request.pub_date = *value == "now" ? utc_now() : *value;
    } else {
      return usage_error("publish: unknown argument " + option);
    }
  }
  // Needs exactly two folders, and their order matters: installers first, output second. An empty
  // version or base URL counts as not given.
  if (!secret_path || request.version.empty() || request.base_url.empty() || folders.size() != 2) {
    return usage_error("publish needs -s, --version, --base-url, the installer folder and the output folder");
  }
  request.installers = folders[0];
  request.output = folders[1];
  auto updater = build_updater();
  if (!updater) return failed(updater.error());
  // Endpoints from the command line replace the built-in list altogether; they are not added to
  // it.
  request.endpoints = endpoints.empty() ? updater->endpoints : endpoints;
  request.trusted_public_key_file = updater->public_key_file;
  if (public_path) {
    auto text = read_file(*public_path);
    if (!text) return failed(text.error());
    request.trusted_public_key_file = *text;
  }
  // The key is passed as a function, so publish decides when the password prompt appears. Each
  // progress line is flushed, so it shows at once even when the output goes to a pipe.
  const auto uploads = publish(request, [&] { return load_secret_key(*secret_path); }, [](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  if (!uploads) return failed(uploads.error());
  // The order matters to whoever uploads: a manifest that arrives first would send installed
  // copies to packages that are not there yet.
  std::printf("upload, packages before manifests:\n");
  for (const auto& line : *uploads) std::printf("  %s\n", line.c_str());
  return 0;
}

// verify --endpoints: each endpoint's answer, as installed copies get it.
int verify_endpoints(const std::optional<fs::path>& public_path, const std::vector<std::string>& endpoints,
                     const std::string& current_version) {
  const auto version = util::Version::parse(util::strip_leading_v(current_version));
  if (!version) return failed({"the version \"" + current_version + "\" is not a semantic version"});
  auto config = config::make_app_config(config::build_overrides());
  if (!config) return failed(config.error());
  // A copy of the settings block, changed before it is parsed. Endpoints and key from the command
  // line thus pass through the same load_updater_settings as the built-in ones.
  nlohmann::json block = config->plugins.at("updater");
  if (!endpoints.empty()) block["endpoints"] = endpoints;
  if (public_path) {
    const auto text = read_file(*public_path);
    if (!text) return failed(text.error());
    // The setting holds the Base64 of the whole key file, the form that keygen prints, so the
    // file's text is encoded here.
    block["pubkey"] = util::base64_encode(*text);
  }
  const auto settings = updater::load_updater_settings(block);
  if (!settings) return failed({"the updater settings: " + settings.error().message});
  // One bad answer does not stop the loop: every endpoint is reported, and a single failure is
  // enough for exit code 1.
  bool all_good = true;
  for (const auto& answer : ask_endpoints(*settings, *version)) {
    all_good = all_good && answer.ok;
    std::printf("%s %s: %s\n", answer.ok ? "ok     " : "FAILED ", answer.endpoint.c_str(), answer.text.c_str());
  }
  return all_good ? 0 : exit_failure;
}

int verify(Arguments args) {
  std::optional<fs::path> public_path, local_folder, manifest_path;
  bool endpoints_mode = false;
  std::vector<std::string> endpoints;
  // The lowest ordinary version, so that a normal release such as 0.1.0 counts as newer and its
  // package gets fetched.
  std::string current_version = "0.0.0";
  while (!args.done()) {
    const std::string option = args.take();
    if (option == "--endpoints") {
      endpoints_mode = true;
    } else if (option == "--endpoint" || option == "--current-version") {
      auto value = args.value_of(option);
      if (!value) return usage_error(value.error().message);
      if (option == "--endpoint") endpoints.push_back(*value);
      if (option == "--current-version") current_version = *value;
    } else if (option == "-p" || option == "--local") {
      auto value = args.value_of(option);
      if (!value) return usage_error(value.error().message);
      (option == "-p" ? public_path : local_folder) = *value;
    } else if (option.starts_with("-") || manifest_path) {
      return usage_error("verify: unexpected argument " + option);
    } else {
      manifest_path = option;
    }
  }
  // The two modes part here. Endpoint mode gets its manifests from the network, so a manifest file
  // or a local folder is refused rather than ignored.
  if (endpoints_mode) {
    if (manifest_path || local_folder) return usage_error("verify --endpoints takes no manifest file and no --local");
    return verify_endpoints(public_path, endpoints, current_version);
  }
  if (!public_path || !manifest_path) return usage_error("verify needs -p and a manifest file");
  const auto manifest_text = read_file(*manifest_path);
  if (!manifest_text) return failed(manifest_text.error());
  const auto public_text = read_file(*public_path);
  if (!public_text) return failed(public_text.error());
  const auto verdicts = verify_release(*manifest_text, *public_text, local_folder);
  if (!verdicts) return failed({manifest_path->string() + ": " + verdicts.error().message});
  bool all_good = true;
  // size holds either the byte count of a package that passed or the error that stopped it, so it
  // serves as the verdict too. All packages are listed before the exit code is decided.
  for (const auto& verdict : *verdicts) {
    const std::string name = verdict.platform.empty() ? "(every platform)" : verdict.platform;
    if (verdict.size) {
      std::printf("ok      %s %s (%llu bytes)\n", name.c_str(), verdict.url.c_str(),
                  static_cast<unsigned long long>(*verdict.size));
    } else {
      all_good = false;
      std::printf("FAILED  %s %s: %s\n", name.c_str(), verdict.url.c_str(), verdict.size.error().message.c_str());
    }
  }
  return all_good ? 0 : exit_failure;
}

}  // namespace
}  // namespace kelvo::release

int main(int argc, char** argv) {
  using namespace kelvo::release;
  // Must come first: without a command there is no argv[1] to read, and Arguments would start
  // beyond the end of the list.
  if (argc < 2) return usage_error("no command given");
  const std::string command = argv[1];
  const Arguments args(argc, argv);
  if (command == "keygen") return keygen(args);
  if (command == "sign") return sign(args);
  if (command == "manifest") return manifest(args);
  if (command == "publish") return publish_command(args);
  if (command == "verify") return verify(args);
  // Help that was asked for goes to standard output with code 0; the same text after a mistake
  // goes to standard error with code 2.
  if (command == "--help" || command == "help") {
    std::fputs(usage, stdout);
    return 0;
  }
  return usage_error("unknown command " + command);
}

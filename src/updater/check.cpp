#include "updater/check.hpp"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "net/http_headers.hpp"
#include "updater/manifest.hpp"
#include "updater/request_headers.hpp"
#include "updater/updater_client.hpp"
#include "updater/updater_log.hpp"
#include "updater/url_variables.hpp"
#include "util/log.hpp"

namespace kelvo::updater {
namespace {

using Json = nlohmann::ordered_json;

// Replaces a pair in place, so the header keeps its first position but takes the latest spelling
// and value: "X-Key: 1" followed by "x-key: 2" leaves the single pair "x-key: 2".
void put_header(HeaderList& headers, const std::string& name, const std::string& value) {
  const auto existing = std::find_if(headers.begin(), headers.end(), [&](const auto& header) {
    return net::same_header_name(header.first, name);
  });
  if (existing == headers.end()) {
    headers.emplace_back(name, value);
  } else {
    *existing = {name, value};
  }
}

// The body of a successful answer, parsed; a body that is not JSON, or nests too deep, ends the check.
UpdaterResult<Json> parse_body(const std::string& body, const net::Url& url) {
  auto document = parse_manifest_body(body);
  if (!document) {
    return updater_fail(UpdaterErrorKind::HttpClient, "error decoding the response body of " + url.href() +
                                                          ": " + document.error().message);
  }
  return std::move(*document);
}

bool is_success(int status) { return status >= 200 && status <= 299; }

// What one endpoint answered: its status when an answer began, the body of a successful one with content,
// and how the exchange ended.
struct Answer {
  std::optional<int> status;
  std::string body;
  Result<void> received;
};

Answer ask_endpoint(net::HttpClient& client, const net::Url& url, const HeaderList& headers) {
  Answer answer;
  const net::ResponseHandler handler{
      .on_head =
          [&](const net::ResponseHead& head) {
            answer.status = head.status;
            // Only a successful answer with content is read.
            return is_success(head.status) && head.status != 204 ? net::Flow::Continue : net::Flow::Stop;
          },
      .on_chunk =
          [&](std::string_view chunk) {
            answer.body.append(chunk);
            return net::Flow::Continue;
          },
  };
  answer.received = client.get(url, headers, handler);
  return answer;
}

// A check the program's end cut short asks no further endpoint; the caller writes its one record.
bool stopped(const PreparedCheck& check) { return check.cancelled && check.cancelled(); }

std::unexpected<UpdaterError> stopped_failure() {
  return updater_fail(UpdaterErrorKind::HttpClient, "the check was stopped because the program is ending");
}

std::string platform_list(const std::vector<std::string>& keys) {
  std::string list = "[";
  // Two keys give ["linux-x86_64-deb", "linux-x86_64"], and an empty list gives [].
  for (std::size_t i = 0; i < keys.size(); ++i) list += (i == 0 ? "\"" : ", \"") + keys[i] + "\"";
  return list + "]";
}

// Step D.2: the package for this platform, whether or not the release is due.
UpdaterResult<ReleasePackage> find_package(const Manifest& manifest, const PreparedCheck& check) {
  const auto* platforms = std::get_if<PlatformPackages>(&manifest.packages);
  if (platforms == nullptr) return std::get<ReleasePackage>(manifest.packages);

  if (check.target) {
    const auto entry = platforms->find(*check.target);
    if (entry == platforms->end()) {
      return updater_fail(
          UpdaterErrorKind::PlatformNotFound,
          "the platform `" + *check.target + "` was not found in the response `platforms` object");
    }
    return entry->second;
  }

  const UpdateContext& context = *check.context;
  const std::string short_key = context.os_name + "-" + context.arch;
  std::vector<std::string> candidates;
  if (context.bundle_kind != "unknown") candidates.push_back(short_key + "-" + context.bundle_kind);
  candidates.push_back(short_key);
  for (const auto& key : candidates) {
    log_debug("Searching for updater target '" + key + "' in release data");
    const auto entry = platforms->find(key);
    if (entry != platforms->end()) return entry->second;
  }
  return updater_fail(UpdaterErrorKind::PlatformsNotFound,
                      "None of the fallback platforms `" + platform_list(candidates) +
                          "` were found in the response `platforms` object");
}

bool is_due(const util::Version& announced, const PreparedCheck& check) {
  if (check.allow_downgrades) return announced != check.context->current_version;
  return util::compare_including_build(announced, check.context->current_version) > 0;
}

PendingUpdate make_pending_update(Manifest manifest, const Json& document, ReleasePackage package,
                                  std::string target, const PreparedCheck& check) {
  PendingUpdate update;
  update.current_version = check.context->current_version.to_string();
  update.version = manifest.version.to_string();
  update.date = manifest.pub_date;
  update.body = std::move(manifest.notes);
  update.raw_json = document;
  update.download_url = std::move(package.url);
  update.signature = std::move(package.signature);
  update.target = std::move(target);
  update.headers = check.headers;  // a check's time limit is not the download's, and is not kept
  update.proxy = check.proxy;
  return update;
}

}  // namespace

UpdaterResult<PreparedCheck> prepare_check(const CheckOptions& options,
                                          std::shared_ptr<const UpdateContext> shared_context) {
  const UpdateContext& context = *shared_context;
  PreparedCheck check;

  for (const auto& [name, value] : options.headers) {
    if (auto valid = validate_header(name, value); !valid) return error_of(std::move(valid));
    put_header(check.headers, name, value);
  }

  if (options.timeout) {
    constexpr auto longest =
        static_cast<std::uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max());
    check.timeout = std::chrono::milliseconds(
        static_cast<std::chrono::milliseconds::rep>(std::min(*options.timeout, longest)));
  }

  if (options.proxy) {
    auto proxy = net::Url::parse(*options.proxy);
    if (!proxy) return updater_fail(UpdaterErrorKind::BadUrl, std::move(proxy.error().message));
    check.proxy = std::move(*proxy);
  }

  check.target = options.target;
  check.allow_downgrades = options.allow_downgrades.value_or(false);

  if (context.settings.endpoints.empty()) {
    return updater_fail(UpdaterErrorKind::NoEndpoints, "Updater does not have any endpoints set.");
  }

  if (context.os_name.empty()) {
    return updater_fail(UpdaterErrorKind::UnsupportedSystem,
                        "Unsupported OS, expected one of `linux`, `darwin` or `windows`.");
  }
  if (context.arch.empty()) {
    return updater_fail(
        UpdaterErrorKind::UnsupportedArchitecture,
        "Unsupported application architecture, expected one of `x86`, `x86_64`, `arm` or `aarch64`.");
  }

  auto executable = context.executable_path();
  if (!executable) return updater_fail(UpdaterErrorKind::FileSystem, std::move(executable.error().message));
  // A root (or nothing at all) has no folder above it to install into.
  if (executable->empty() || !executable->has_relative_path()) {
    return updater_fail(UpdaterErrorKind::NoInstallFolder,
                        "Failed to determine updater package extract path.");
  }
  check.extract_path = executable->parent_path();

  check.context = std::move(shared_context);
  return check;
}

CheckOutcome run_check(const PreparedCheck& check) {
  const UpdateContext& context = *check.context;

  HeaderList request_headers = check.headers;
  if (!net::has_header(request_headers, "Accept")) request_headers.emplace_back("Accept", "application/json");

  const std::string target = check.target.value_or(context.os_name);
  const UrlVariables variables{.current_version = context.current_version.to_string(),
                               .target = target,
                               .arch = context.arch,
                               .bundle_type = context.bundle_kind};

  std::optional<UpdaterError> last_error;
  std::optional<Manifest> release;
  Json document;

  std::optional<net::HttpClient> client;  // made for the first request, then asked of every endpoint
  for (const auto& endpoint : context.settings.endpoints) {
    if (stopped(check)) return stopped_failure();
    auto url = endpoint.expand(variables);
    if (!url) return updater_fail(UpdaterErrorKind::BadUrl, std::move(url.error().message));

    log_debug("checking for updates " + url->href());
    if (check.proxy) log_debug("using proxy " + check.proxy->href());
    if (!client) {
      auto options = updater_client_options(context.settings, check.timeout, check.proxy);
      options.cancelled = check.cancelled;
      auto made = make_updater_client(std::move(options));
      if (!made) return error_of(std::move(made));
      client.emplace(std::move(*made));
    }

    Answer answer = ask_endpoint(*client, *url, request_headers);
    auto& received = answer.received;
    if (!answer.status) {
      if (stopped(check)) return stopped_failure();
      const std::string message = received ? "no answer from " + url->href() : received.error().message;
      log_error("failed to check for updates: " + message);
      last_error = UpdaterError{UpdaterErrorKind::HttpClient, message};
      continue;
    }
    if (!is_success(*answer.status)) {
      log_error("update endpoint did not respond with a successful status code");
      continue;
    }
    if (*answer.status == 204) {
      log_debug("update endpoint returned 204 No Content");
      return std::nullopt;
    }
    // The answer had begun: a failure now is one of reading its body, and ends the check.
    if (!received) return updater_fail(UpdaterErrorKind::HttpClient, std::move(received.error().message));

    auto parsed = parse_body(answer.body, *url);
    if (!parsed) return error_of(std::move(parsed));
    if (util::log_enabled()) {
      log_debug("update response: " + parsed->dump(-1, ' ', false, Json::error_handler_t::replace));
    }

    auto manifest = read_manifest(*parsed);
    if (!manifest) {
      log_error("failed to deserialize update response: " + manifest.error().message);
      last_error = UpdaterError{UpdaterErrorKind::ManifestInvalid, std::move(manifest.error().message)};
      continue;
    }
    if (util::log_enabled()) log_debug("parsed release response " + describe(*manifest));
    last_error.reset();
    release = std::move(*manifest);
    document = std::move(*parsed);
    break;
  }

  if (last_error) return std::unexpected(std::move(*last_error));
  if (!release) {
    return updater_fail(UpdaterErrorKind::NoRelease, "Could not fetch a valid release JSON from the remote");
  }

  const bool due = is_due(release->version, check);
  auto package = find_package(*release, check);
  if (!package) return error_of(std::move(package));
  if (!due) return std::nullopt;
  return make_pending_update(std::move(*release), document, std::move(*package), target, check);
}

}  // namespace kelvo::updater

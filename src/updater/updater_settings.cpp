#include "updater/updater_settings.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "util/json_reader.hpp"

namespace kelvo::updater {
namespace {

namespace jr = util::json_reader;
using Json = nlohmann::json;
using Object = jr::ObjectReader<Json>;

// In the order of the enumeration; compared exactly, so letter case matters.
constexpr std::array<std::string_view, 3> install_mode_texts = {"basicUi", "quiet", "passive"};
// Paired by position with install_mode_texts: "quiet" is found at index 1, and install_modes[1] is
// InstallMode::Quiet. A new mode must go into both arrays at the same place.
constexpr std::array<InstallMode, 3> install_modes = {InstallMode::BasicUi, InstallMode::Quiet,
                                                      InstallMode::Passive};

std::unexpected<UpdaterError> reading_failed(Error error) {
  return updater_fail(UpdaterErrorKind::Settings, std::move(error.message));
}

// A boolean switch: false when absent.
Result<bool> read_switch(const Object& block, std::string_view key, std::string_view alternative) {
  auto member = block.find(key, alternative);
  if (!member) return error_of(std::move(member));
  // Two layers are checked in turn: the Result says whether the lookup worked, the pointer inside
  // it whether the member is there. Absence is no error here, while a present value still has to
  // pass read_bool.
  if (*member == nullptr) return false;
  return jr::read_bool(**member);
}

// Each endpoint is parsed as an absolute URL as soon as it is read, so the first bad item is the one
// reported.
Result<std::vector<EndpointTemplate>> read_endpoints(const Json& value) {
  if (!value.is_array()) return fail(jr::invalid_type_message(jr::describe(value), "a sequence"));
  std::vector<EndpointTemplate> endpoints;
  endpoints.reserve(value.size());
  for (const auto& item : value) {
    auto text = jr::read_string(item);
    if (!text) return error_of(std::move(text));
    auto endpoint = EndpointTemplate::parse(*text);
    if (!endpoint) return fail(endpoint.error().message + ": " + jr::quoted_text(*text));
    endpoints.push_back(std::move(*endpoint));
  }
  return endpoints;
}

// Both members are optional: an absent one leaves the default of WindowsSettings, which is no
// extra arguments and Passive.
Result<WindowsSettings> read_windows_section(const Json& value) {
  auto section = Object::open(value);
  if (!section) return error_of(std::move(section));
  WindowsSettings windows;

  auto args = section->find("installerArgs", "installer-args");
  if (!args) return error_of(std::move(args));
  if (*args != nullptr) {
    auto list = jr::read_string_list(**args);
    if (!list) return error_of(std::move(list));
    windows.installer_args = std::move(*list);
  }

  auto mode = section->find("installMode", "install-mode");
  if (!mode) return error_of(std::move(mode));
  if (*mode != nullptr) {
    auto index = jr::read_variant(**mode, install_mode_texts);
    if (!index) return error_of(std::move(index));
    // read_variant yields a position in install_mode_texts, which is why it can index
    // install_modes directly.
    windows.install_mode = install_modes[*index];
  }
  return windows;
}

// The members in their documented order; a missing public key is reported once all present members read.
Result<UpdaterSettings> read_block(const Json& value) {
  auto block = Object::open(value);
  if (!block) return error_of(std::move(block));
  UpdaterSettings settings;

  auto insecure =
      read_switch(*block, "dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol");
  if (!insecure) return error_of(std::move(insecure));
  settings.dangerous_insecure_transport_protocol = *insecure;

  auto any_cert = read_switch(*block, "dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs");
  if (!any_cert) return error_of(std::move(any_cert));
  settings.dangerous_accept_invalid_certs = *any_cert;

  auto any_name =
      read_switch(*block, "dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames");
  if (!any_name) return error_of(std::move(any_name));
  settings.dangerous_accept_invalid_hostnames = *any_name;

  // A missing list is accepted and leaves endpoints empty; a present one must parse completely, as
  // a single bad item fails the whole block.
  auto endpoints = block->find("endpoints");
  if (!endpoints) return error_of(std::move(endpoints));
  if (*endpoints != nullptr) {
    auto list = read_endpoints(**endpoints);
    if (!list) return error_of(std::move(list));
    settings.endpoints = std::move(*list);
  }

  auto pubkey = block->find("pubkey");
  if (!pubkey) return error_of(std::move(pubkey));
  if (*pubkey != nullptr) {
    auto text = jr::read_string(**pubkey);
    if (!text) return error_of(std::move(text));
    settings.pubkey = std::move(*text);
  }

  auto windows = block->find_optional("windows");
  if (!windows) return error_of(std::move(windows));
  if (*windows != nullptr) {
    auto section = read_windows_section(**windows);
    if (!section) return error_of(std::move(section));
    // Stays unset without a "windows" section, in which case install_mode() answers Passive.
    settings.windows = std::move(*section);
  }

  // Tested here rather than at the lookup, so a block that lacks the key and also has a malformed
  // "windows" section reports the section.
  if (*pubkey == nullptr) return fail(jr::missing_field_message("pubkey"));
  return settings;
}

}  // namespace

UpdaterResult<UpdaterSettings> load_updater_settings(const nlohmann::json& block) {
  auto settings = read_block(block);
  if (!settings) return reading_failed(std::move(settings.error()));

  if (!settings->dangerous_insecure_transport_protocol) {
    for (const auto& endpoint : settings->endpoints) {
      if (!endpoint.is_https()) {
        return updater_fail(UpdaterErrorKind::InsecureEndpoint,
                            "The configured updater endpoint must use a secure protocol like `https`.");
      }
    }
  }
  return std::move(*settings);
}

}  // namespace kelvo::updater

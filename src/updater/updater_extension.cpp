#include "updater/updater_extension.hpp"

namespace kelvo::updater {

Result<void> UpdaterExtension::initialize(shell::App& /*app*/, const nlohmann::json& settings) {
  if (!settings.is_object()) {
    return fail(std::string("invalid type: ") + settings.type_name() + ", expected struct UpdaterSettings");
  }
  const auto pubkey = settings.find("pubkey");
  if (pubkey == settings.end()) return fail("missing field `pubkey`");
  if (!pubkey->is_string()) {
    return fail(std::string("invalid type: ") + pubkey->type_name() + ", expected a string");
  }
  return {};
}

}  // namespace kelvo::updater

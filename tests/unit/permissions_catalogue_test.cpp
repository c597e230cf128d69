/*
 * Pins the contents of the built-in permission catalogue: its keys, its totals, the pairing of
 * permissions and the order of its default sets. The tests read one shared, constant catalogue
 * through a local accessor, so they can run in any order. Totals are checked apart from structure:
 * one test counts, the next walks the permissions and derives from each command the identifier it
 * must have, and the last compares chosen default sets element by element. An intended change to
 * the catalogue therefore has to be repeated here by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "permissions/catalogue.hpp"

namespace {

using kelvo::permissions::Catalogue;
using kelvo::permissions::make_catalogue;

// Built on the first call and kept for the rest of the run, so references and iterators taken from
// one call stay valid through later ones.
const Catalogue& catalogue() {
  static const Catalogue built = make_catalogue();
  return built;
}

// Returns the keys in the catalogue's own iteration order, so comparing the result with a vector
// also pins that order.
std::vector<std::string> keys_of(const Catalogue& c) {
  std::vector<std::string> keys;
  for (const auto& [key, entry] : c) keys.push_back(key);
  return keys;
}

TEST(PermissionsCatalogue, HoldsThirteenEntriesOf170CommandsAnd340Permissions) {
  EXPECT_EQ(keys_of(catalogue()),
            (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu",
                                      "core:path", "core:resources", "core:tray", "core:webview",
                                      "core:window", "log", "process", "updater"}));
  std::size_t permissions = 0;
  std::size_t commands = 0;
  for (const auto& [key, entry] : catalogue()) {
    permissions += entry.permissions.size();
    // Only allowed commands are counted. The deny half of a pair adds nothing here, which is why
    // 340 permissions give 170 commands.
    for (const auto& [id, permission] : entry.permissions) commands += permission.allowed_commands.size();
    EXPECT_TRUE(entry.further_sets.empty()) << key;
  }
  EXPECT_EQ(commands, 170u);
  EXPECT_EQ(permissions, 340u);
}

// Every command yields exactly an allow/deny pair named after it, and nothing else exists.
TEST(PermissionsCatalogue, EveryPermissionBelongsToAnAllowDenyPair) {
  for (const auto& [key, entry] : catalogue()) {
    for (const auto& [id, permission] : entry.permissions) {
      SCOPED_TRACE(key + ":" + id);
      EXPECT_EQ(permission.identifier, id);
      const bool allow = id.starts_with("allow-");
      // This has to stop the test: past this point anything that is not an allow is treated as a
      // deny.
      ASSERT_TRUE(allow || id.starts_with("deny-"));
      // `own` is the list on the permission's own side and must hold its one command; `other` is
      // the opposite list and must be empty.
      const auto& own = allow ? permission.allowed_commands : permission.denied_commands;
      const auto& other = allow ? permission.denied_commands : permission.allowed_commands;
      ASSERT_EQ(own.size(), 1u);
      EXPECT_TRUE(other.empty());
      // Commands use underscores and identifiers use hyphens, so `set_theme` must appear as
      // `allow-set-theme` and `deny-set-theme`.
      std::string hyphenated = own[0];
      for (char& c : hyphenated) c = c == '_' ? '-' : c;
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + hyphenated);
      const std::string partner = allow ? "deny-" + hyphenated : "allow-" + hyphenated;
      const auto found = entry.permissions.find(partner);
      ASSERT_NE(found, entry.permissions.end()) << partner;
      // The partner keeps the same command in its opposite list: for an allow, the deny's
      // `denied_commands` must equal `own`.
      EXPECT_EQ(allow ? found->second.denied_commands : found->second.allowed_commands, own);
    }
  }
  const auto& theme = catalogue().at("core:window").permissions.at("allow-set-theme");
  EXPECT_EQ(theme.allowed_commands, std::vector<std::string>{"set_theme"});
}

TEST(PermissionsCatalogue, DefaultSetsKeepTheirOrder) {
  // References are compared as vectors, so a changed order fails too. `core` refers to other
  // entries by full name; the other rows use bare identifiers from their own entry.
  const struct {
    std::string key;
    std::vector<std::string> references;
  } cases[] = {
      {"core",
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
        "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
        "core:tray:default"}},
      {"core:app",
       {"allow-version", "allow-name", "allow-vorle-version", "allow-identifier", "allow-bundle-type",
        "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"}},
      {"core:path",
       {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname",
        "allow-extname", "allow-basename", "allow-is-absolute"}},
      {"log", {"allow-log"}},
      {"updater", {"allow-check", "allow-download", "allow-install", "allow-download-and-install"}},
  };
  for (const auto& c : cases) {
    const auto& set = catalogue().at(c.key).default_set;
    ASSERT_TRUE(set.has_value()) << c.key;
    EXPECT_EQ(set->identifier, "default");
    EXPECT_EQ(set->description, "");
    EXPECT_EQ(set->references, c.references) << c.key;
  }
  // `core` has no permissions of its own and consists of references to the default sets of nine
  // other entries.
  EXPECT_TRUE(catalogue().at("core").permissions.empty());
  for (const auto& [key, entry] : catalogue()) EXPECT_TRUE(entry.default_set.has_value()) << key;
}

}  // namespace

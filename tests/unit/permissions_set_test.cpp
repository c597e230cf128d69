/*
 * Checks how grants and the catalogue are resolved into the table of commands a page may call. The
 * shipped permissions are compared with a hand-written list, so a command gained or lost by
 * accident shows up as a difference. The other tests build small sets of their own through
 * `PermissionSet::create`, to cover references that cannot be resolved and commands that several
 * grants reach. Failures come back as an error with a message, and those messages are pinned word
 * for word.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "permissions/permission_set.hpp"
#include "shipped_permissions.hpp"

namespace {

using namespace kelvo::permissions;

using kelvo::testing::shipped_permissions;

// The identifiers the page may call, by extension, as the product defines them.
std::set<std::string> expected_identifiers() {
  // Written out by hand and not derived from the catalogue; deriving it would let a mistake there
  // pass unnoticed. The rows add up to 99 commands, 29 of them under `window`.
  const std::vector<std::pair<std::string, std::vector<std::string>>> rows = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "vorle_version", "version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name",
        "available_monitors",
        "current_monitor",
        "cursor_position",
        "get_all_windows",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "scene_identifier",
        "set_theme",
        "theme",
        "title"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"process", {"exit", "restart"}},
  };
  std::set<std::string> identifiers;
  for (const auto& [extension, commands] : rows) {
    // Builds the form a call uses, for example `plugin:window|title`, whereas the catalogue names
    // its permission `core:window:allow-title`. The extension keeps equal command names apart,
    // such as `new` under `image`, `menu` and `tray`.
    for (const auto& command : commands) identifiers.insert("plugin:" + extension + "|" + command);
  }
  return identifiers;
}

TEST(PermissionsResolvedTables, PermitExactlyTheNinetyNineIdentifiersForTheMainWindowsLocalPage) {
  // Stops here if the shipped grants do not resolve, before the tables built from them are read.
  ASSERT_TRUE(make_permission_set().has_value());
  std::set<std::string> identifiers;
  for (const auto& [identifier, entries] : shipped_permissions().permitted_commands()) {
    identifiers.insert(identifier);
    SCOPED_TRACE(identifier);
    // Exactly one entry must exist before `entries[0]` is read. Two would mean that more than one
    // grant reaches the command.
    ASSERT_EQ(entries.size(), 1u);
    const GrantEntry& entry = entries[0];
    EXPECT_EQ(entry.origin, OriginKind::Local);
    EXPECT_FALSE(entry.remote_address.has_value());
    ASSERT_EQ(entry.window_patterns.size(), 1u);
    EXPECT_EQ(entry.window_patterns[0].text(), "main");
    // With no webview patterns and a single window pattern, the grant is tied to the window `main`
    // alone.
    EXPECT_TRUE(entry.webview_patterns.empty());
    EXPECT_FALSE(entry.scope.has_value());
  }
  EXPECT_EQ(identifiers.size(), 99u);
  // The set comparison names the identifiers that differ; the count above gives the quick answer
  // when the list here and the tables drift together.
  EXPECT_EQ(identifiers, expected_identifiers());
  // The shipped grants deny nothing and carry no scopes, so the permitted table is the whole of
  // the result.
  EXPECT_TRUE(shipped_permissions().denied_commands().empty());
  EXPECT_TRUE(shipped_permissions().command_scopes().empty());
  EXPECT_TRUE(shipped_permissions().global_scopes().empty());
  EXPECT_FALSE(shipped_permissions().gates_own_commands());
}

TEST(PermissionsResolvedTables, RefuseToBuildFromReferencesThatResolveToNothing) {
  // A catalogue of this test's own, because the next line changes it.
  Catalogue catalogue = make_catalogue();
  // Indexing creates the entry `loop`, whose default set refers to itself by its full name. This
  // is the shortest possible cycle.
  catalogue["loop"].default_set = PermissionGroup{"default", "", {"loop:default"}};
  // Each row fails for its own reason: the entry is unknown, the entry exists but the permission
  // does not, no entry is named at all, or a set leads back to itself.
  const struct {
    std::string permission;
    std::string message;
  } cases[] = {
      {"nowhere:default", "unknown permission catalogue entry `nowhere`"},
      {"core:window:allow-fly", "unknown permission `core:window:allow-fly`"},
      {"allow-title", "granted permission `allow-title` names no catalogue entry"},
      {"loop:default", "permission set `loop:default` includes itself"},
  };
  for (const auto& c : cases) {
    // One grant with one permission, so the error can only stem from the reference under test.
    const std::vector<Grant> grants{{.window_patterns = {"main"}, .permissions = {c.permission}}};
    const auto set = PermissionSet::create(catalogue, grants);
    // The error may be read only when there is no value, hence the assertion before the message is
    // compared.
    ASSERT_FALSE(set.has_value()) << c.permission;
    EXPECT_EQ(set.error().message, c.message);
  }
}

// A command reached twice within one grant gets one entry; each further grant adds its own, in grant order.
TEST(PermissionsResolvedTables, ListOneEntryPerGrantAndCommand) {
  // The first grant names `allow-title` besides the default set, and the second names it again for
  // another window. `title` must therefore end with two entries, not three.
  const std::vector<Grant> grants{
      {.window_patterns = {"one"}, .permissions = {"core:window:default", "core:window:allow-title"}},
      {.window_patterns = {"two"}, .permissions = {"core:window:allow-title", "core:window:deny-close"}},
  };
  const auto set = PermissionSet::create(make_catalogue(), grants);
  ASSERT_TRUE(set.has_value()) << set.error().message;
  const auto* title = set->permitted("plugin:window|title");
  ASSERT_NE(title, nullptr);
  ASSERT_EQ(title->size(), 2u);
  EXPECT_EQ((*title)[0].window_patterns[0].text(), "one");
  EXPECT_EQ((*title)[1].window_patterns[0].text(), "two");
  // Counts distinct commands, not entries: `title` counts once despite its two entries, and the
  // denied `close` is kept in the separate table checked next.
  EXPECT_EQ(set->permitted_commands().size(), 28u);
  ASSERT_EQ(set->denied_commands().size(), 1u);
  EXPECT_NE(set->denied("plugin:window|close"), nullptr);
}

}  // namespace

/*
 * Builds the permission vocabulary from constant tables of command names. make_catalogue() walks
 * command_entries and hands the two lists of each row to make_catalogue_entry(), which turns every
 * command into an allow and a deny permission and gathers the allow identifiers of the first list
 * into the default set. The `core` entry comes last and holds only references to the default sets
 * of the built-in entries. Identifiers are spelled in one place, with_prefix(), so the permissions
 * and the references to them agree. The tables are only read, and each call returns a fresh
 * catalogue.
 */
#include "permissions/catalogue.hpp"

#include <array>
#include <ranges>

namespace kelvo::permissions {
namespace {

using Names = std::span<const std::string_view>;

// The command names of each entry: those whose `allow-` permission is in the default set, in set order,
// then the rest.
constexpr std::string_view app_default[] = {"version",         "name",
                                            "vorle_version",   "identifier",
                                            "bundle_type",     "register_listener",
                                            "remove_listener", "supports_multiple_windows"};
// A name in a further list still gets both of its permissions but stays out of the default set, so
// a grant must name it separately. Moving a name to the default list widens what every grant of
// that default set allows.
constexpr std::string_view app_further[] = {
    "app_hide",          "app_show",      "default_window_icon", "fetch_data_store_identifiers",
    "remove_data_store", "set_app_theme", "set_dock_visibility"};
constexpr std::string_view event_default[] = {"listen", "unlisten", "emit", "emit_to"};
constexpr std::string_view image_default[] = {"new", "from_bytes", "from_path", "rgba", "size"};
// Names need to be distinct only within one entry. `new` also stands in the image and tray lists,
// and `set_icon` in the tray and window lists, without a clash, because each entry has its own
// permission map.
constexpr std::string_view menu_default[] = {"new",
                                             "append",
                                             "prepend",
                                             "insert",
                                             "remove",
                                             "remove_at",
                                             "items",
                                             "get",
                                             "popup",
                                             "create_default",
                                             "set_as_app_menu",
                                             "set_as_window_menu",
                                             "text",
                                             "set_text",
                                             "is_enabled",
                                             "set_enabled",
                                             "set_accelerator",
                                             "set_as_windows_menu_for_nsapp",
                                             "set_as_help_menu_for_nsapp",
                                             "is_checked",
                                             "set_checked",
                                             "set_icon"};
constexpr std::string_view path_default[] = {"resolve_directory", "resolve", "normalize", "join",
                                             "dirname",           "extname", "basename",  "is_absolute"};
constexpr std::string_view resources_default[] = {"close"};
constexpr std::string_view tray_default[] = {"new",
                                             "get_by_id",
                                             "remove_by_id",
                                             "set_icon",
                                             "set_menu",
                                             "set_tooltip",
                                             "set_title",
                                             "set_visible",
                                             "set_temp_dir_path",
                                             "set_icon_as_template",
                                             "set_icon_with_as_template",
                                             "set_show_menu_on_left_click"};
// These four and the fourteen further names make 18 commands, hence 36 permissions, of which the
// default set refers to four.
constexpr std::string_view webview_default[] = {"get_all_webviews", "webview_position", "webview_size",
                                                "internal_toggle_devtools"};
constexpr std::string_view webview_further[] = {"clear_all_browsing_data",
                                                "create_webview",
                                                "create_webview_window",
                                                "print",
                                                "reparent",
                                                "set_webview_auto_resize",
                                                "set_webview_background_color",
                                                "set_webview_focus",
                                                "set_webview_position",
                                                "set_webview_size",
                                                "set_webview_zoom",
                                                "webview_close",
                                                "webview_hide",
                                                "webview_show"};
// `internal_toggle_maximize` is a command of its own, apart from `toggle_maximize` in the further
// list: the default set covers `allow-internal-toggle-maximize` but not `allow-toggle-maximize`.
// Likewise `is_enabled` is in the default set and `set_enabled` is not.
constexpr std::string_view window_default[] = {"get_all_windows",    "scale_factor",
                                               "inner_position",     "outer_position",
                                               "inner_size",         "outer_size",
                                               "is_fullscreen",      "is_minimized",
                                               "is_maximized",       "is_focused",
                                               "is_decorated",       "is_resizable",
                                               "is_maximizable",     "is_minimizable",
                                               "is_closable",        "is_visible",
                                               "is_enabled",         "title",
                                               "current_monitor",    "primary_monitor",
                                               "monitor_from_point", "available_monitors",
                                               "cursor_position",    "theme",
                                               "is_always_on_top",   "activity_name",
                                               "scene_identifier",   "internal_toggle_maximize"};
constexpr std::string_view window_further[] = {"center",
                                               "close",
                                               "create",
                                               "destroy",
                                               "hide",
                                               "maximize",
                                               "minimize",
                                               "request_user_attention",
                                               "set_always_on_bottom",
                                               "set_always_on_top",
                                               "set_background_color",
                                               "set_badge_count",
                                               "set_badge_label",
                                               "set_closable",
                                               "set_content_protected",
                                               "set_cursor_grab",
                                               "set_cursor_icon",
                                               "set_cursor_position",
                                               "set_cursor_visible",
                                               "set_decorations",
                                               "set_effects",
                                               "set_enabled",
                                               "set_focus",
                                               "set_focusable",
                                               "set_fullscreen",
                                               "set_icon",
                                               "set_ignore_cursor_events",
                                               "set_max_size",
                                               "set_maximizable",
                                               "set_min_size",
                                               "set_minimizable",
                                               "set_overlay_icon",
                                               "set_position",
                                               "set_progress_bar",
                                               "set_resizable",
                                               "set_shadow",
                                               "set_simple_fullscreen",
                                               "set_size",
                                               "set_size_constraints",
                                               "set_skip_taskbar",
                                               "set_theme",
                                               "set_title",
                                               "set_title_bar_style",
                                               "set_visible_on_all_workspaces",
                                               "show",
                                               "start_dragging",
                                               "start_resize_dragging",
                                               "toggle_maximize",
                                               "unmaximize",
                                               "unminimize"};
constexpr std::string_view log_default[] = {"log"};
constexpr std::string_view process_default[] = {"exit", "restart"};
// `download_and_install` has its own pair of permissions; denying `download` by its deny
// permission names only that command and leaves the combined one untouched.
constexpr std::string_view updater_default[] = {"check", "download", "install", "download_and_install"};

// One row of the table below. The views and spans own nothing; they refer to string literals and
// constant arrays that live as long as the program, so rows can be copied freely.
struct EntrySource {
  std::string_view key;
  Names default_commands;
  Names further_commands;
};

// The array size must follow the number of rows: a row too many fails to compile, but a size too
// large adds rows with an empty key and no commands. The order of rows has no effect on the
// catalogue, which is a map sorted by key. `{}` stands for no further commands.
constexpr std::array<EntrySource, 12> command_entries{{
    {"core:app", app_default, app_further},
    {"core:event", event_default, {}},
    {"core:image", image_default, {}},
    {"core:menu", menu_default, {}},
    {"core:path", path_default, {}},
    {"core:resources", resources_default, {}},
    {"core:tray", tray_default, {}},
    {"core:webview", webview_default, webview_further},
    {"core:window", window_default, window_further},
    {"log", log_default, {}},
    {"process", process_default, {}},
    {"updater", updater_default, {}},
}};

// `core` offers nothing itself; its default set gathers these built-in default sets, in this order.
constexpr std::string_view core_key = "core";
// Each name must have a "core:" row above with at least one default command, or the reference made
// from it would point to a default set that does not exist. A new built-in entry joins the `core`
// default set only when it is listed here too.
constexpr std::string_view core_default_order[] = {"path",  "event",     "window", "webview", "app",
                                                   "image", "resources", "menu",   "tray"};

// Only underscores change, so `set_icon_as_template` with "allow-" gives
// `allow-set-icon-as-template`. The mapping cannot be undone reliably, since a hyphen may have
// been either character; that is why a permission also stores the command name as it was.
std::string with_prefix(std::string_view prefix, std::string_view command) {
  std::string identifier(prefix);
  for (const char c : command) identifier += c == '_' ? '-' : c;
  return identifier;
}

}  // namespace

std::string allow_permission(std::string_view command) { return with_prefix("allow-", command); }
std::string deny_permission(std::string_view command) { return with_prefix("deny-", command); }

// The default set is filled alongside the permissions and attached only at the end. `further_sets`
// stays empty. A command given twice is stored once in the map, but twice in the default set's
// references if both are in the default list.
CatalogueEntry make_catalogue_entry(Names default_commands, Names further_commands) {
  CatalogueEntry entry;
  PermissionGroup defaults{
      .identifier = std::string(default_set_identifier), .description = {}, .references = {}};
  // Both permissions carry the unchanged command name, one in its allowed list and the other in
  // its denied list. For `emit_to` these are `allow-emit-to` and `deny-emit-to`, each naming
  // `emit_to`. Two commands that differ only in '_' and '-' would share identifiers, and the later
  // would replace the earlier.
  const auto add = [&entry](std::string_view command) {
    std::string allow = allow_permission(command);
    std::string deny = deny_permission(command);
    entry.permissions.insert_or_assign(allow, Permission{allow, {std::string(command)}, {}});
    entry.permissions.insert_or_assign(deny, Permission{deny, {}, {std::string(command)}});
  };
  for (const std::string_view command : default_commands) {
    add(command);
    // A bare identifier, because the permission belongs to this same entry. Deny permissions are
    // never referenced here.
    defaults.references.push_back(allow_permission(command));
  }
  for (const std::string_view command : further_commands) add(command);
  // Without default commands the entry has no default set at all, rather than an empty one, so
  // callers can tell the two apart.
  if (!default_commands.empty()) entry.default_set = std::move(defaults);
  return entry;
}

Catalogue make_catalogue() {
  Catalogue catalogue;
  for (const EntrySource& source : command_entries) {
    // emplace() builds the std::string key from the view, and it keeps the first entry if a key
    // occurs twice, so keys in the table must be unique.
    catalogue.emplace(source.key, make_catalogue_entry(source.default_commands, source.further_commands));
  }
  PermissionGroup core_defaults{
      .identifier = std::string(default_set_identifier), .description = {}, .references = {}};
  for (const std::string_view name : core_default_order) {
    // References to other entries need the full key, giving `core:path:default` for the first
    // name. The key contains a colon itself, so the identifier is what follows the last colon, not
    // the first.
    core_defaults.references.push_back(std::string(core_key) + ":" + std::string(name) + ":" +
                                       std::string(default_set_identifier));
  }
  // The twelve table rows plus this entry make the thirteen. It adds no permissions of its own, so
  // the total of 340 comes from the rows alone.
  catalogue.emplace(
      core_key,
      CatalogueEntry{.default_set = std::move(core_defaults), .permissions = {}, .further_sets = {}});
  return catalogue;
}

// The result is a view into `key` and must not outlive the text behind it. Keys without the prefix
// come back whole: `log` stays `log`, and `core` stays `core` because it lacks the colon.
std::string_view extension_of(std::string_view key) {
  constexpr std::string_view builtin_prefix = "core:";
  if (key.starts_with(builtin_prefix)) key.remove_prefix(builtin_prefix.size());
  return key;
}

}  // namespace kelvo::permissions

/*
 * Serves the page's tray commands. `new` builds a native tray icon, wraps it with its allowance in
 * a shared resource, and answers with the resource id and the tray id. Setters then reach the tray
 * by resource id, while the lookup and removal commands go through the group's map by tray id.
 * That map holds only weak pointers, so closing the resource ends the tray and leaves a stale
 * entry, which lookups treat as absent and a later `new` overwrites. Handlers keep no state of
 * their own: the group's map and counter travel with each call.
 */
#include "shell/builtin/tray_group.hpp"

#include "shell/command_table.hpp"
#include "shell/event_loop.hpp"
#include "shell/native_ui.hpp"

namespace kelvo::shell {

// A tray icon the page holds by resource id; what the page set is kept to be read back and reapplied.
class TrayIcon final : public Resource {
 public:
  TrayIcon(std::string id, std::unique_ptr<NativeTray> native, AllowanceHold hold)
      : id_(std::move(id)), native_(std::move(native)), hold_(std::move(hold)) {}

  [[nodiscard]] const std::string& id() const { return id_; }
  // Dereferences without a check, so a tray must be built around a real native icon; `create`
  // builds one only after `create_tray` has succeeded.
  [[nodiscard]] NativeTray& native() { return *native_; }

  // Null while the configured default icon is on show, so null does not mean that the tray has no
  // picture.
  std::shared_ptr<const Image> icon;
  // Shared ownership keeps the menu alive for as long as this tray refers to it; null is a tray
  // without a menu.
  std::shared_ptr<MenuNode> menu;
  // Where icon files would go on platforms that hand icons over as files; the icons here go as pixels.
  std::optional<std::string> temp_dir_path;

 private:
  std::string id_;
  std::unique_ptr<NativeTray> native_;
  AllowanceHold hold_;  // its share of the page's tray icons
};

namespace {

// What a setter sees of its call.
using SetterCall = CallWith<TrayGroupUses>;

ImageData default_icon(const TrayGroupUses& uses) {
  const config::Icon& icon = uses.default_icon;
  return ImageData{{icon.rgba.begin(), icon.rgba.end()}, icon.width, icon.height};
}

// A tray's menu: none, or a menu or submenu.
Result<std::shared_ptr<MenuNode>> tray_menu(const std::optional<std::shared_ptr<MenuNode>>& menu) {
  // Success holding a null pointer means "no menu", which callers must keep apart from the failure
  // below.
  if (!menu) return std::shared_ptr<MenuNode>();
  if (!(*menu)->holds_items()) return fail("a `" + std::string(menu_kind_name((*menu)->kind())) + "` cannot be a tray menu");
  return *menu;
}

// Records the page's image and shows it, or falls back to the configured default when none is
// given. The stored pointer stays null in that case, so the default is never mistaken for
// something the page set.
void show_icon(TrayIcon& tray, const std::optional<Icon>& icon, const TrayGroupUses& uses) {
  tray.icon = icon ? icon->image : nullptr;
  tray.native().set_icon(tray.icon ? tray.icon->data() : default_icon(uses));
}

struct NewTray {
  std::optional<std::string> id;
  Channel handler;
  std::optional<Icon> icon;
  std::optional<std::shared_ptr<MenuNode>> menu;
  std::optional<std::string> tooltip;
  std::optional<std::string> title;
  std::optional<std::string> temp_dir_path;
  std::optional<bool> icon_as_template;
  std::optional<bool> show_menu_on_left_click;
  static constexpr auto fields = std::tuple{
      field::optional<std::string>("id"),           field::required<Channel>("handler"),
      field::optional<Icon>("icon"),                field::optional<std::shared_ptr<MenuNode>>("menu"),
      field::optional<std::string>("tooltip"),      field::optional<std::string>("title"),
      field::optional<std::string>("tempDirPath"),  field::optional<bool>("iconAsTemplate"),
      field::optional<bool>("showMenuOnLeftClick")};
};

// The setters: the tray of `rid`, then what the setter changes.
using SetIcon = Setting<TrayIcon, std::optional<Icon>, "icon">;
// Template icons (tinted by the system) exist on another platform only: the flag is read and nothing more.
struct SetIconWithAsTemplate {
  // Holding the tray shared keeps it alive until the setter returns, even if its resource is
  // closed meanwhile.
  std::shared_ptr<TrayIcon> object;
  std::optional<bool> as_template;
  std::optional<Icon> icon;
  static constexpr auto fields = std::tuple{field::required<std::shared_ptr<TrayIcon>>("rid"),
                                            field::optional<bool>("asTemplate"), field::optional<Icon>("icon")};
};
using SetIconAsTemplate = Setting<TrayIcon, bool, "asTemplate">;
using SetMenu = Setting<TrayIcon, std::optional<std::shared_ptr<MenuNode>>, "menu">;
using SetTooltip = Setting<TrayIcon, std::optional<std::string>, "tooltip">;
using SetTitle = Setting<TrayIcon, std::optional<std::string>, "title">;
using SetVisible = Setting<TrayIcon, bool, "visible">;
using SetTempDirPath = Setting<TrayIcon, std::optional<std::string>, "path">;
using SetShowMenuOnLeftClick = Setting<TrayIcon, bool, "onLeft">;

Result<nlohmann::json> set_menu(CommandCall&, const SetMenu& args) {
  // Checked before the tray is touched: a refused menu leaves both the stored and the native one
  // as they were.
  auto menu = tray_menu(args.value);
  if (!menu) return error_of(menu);
  args.object->menu = *menu;
  args.object->native().set_menu(args.object->menu);
  return nullptr;
}

// A setter that cannot fail once its arguments are read.
template <class Args, class Write>
auto setter(Write write) {
  // Wraps `write` so that the page gets null on success. `Args` has to be named at each use
  // because it cannot be deduced from `write`, and it must have an `object` member pointing to the
  // tray.
  return [write](SetterCall& call, const Args& args) -> Result<nlohmann::json> {
    write(call, *args.object, args);
    return nullptr;
  };
}

struct ById {
  std::string id;
  static constexpr auto fields = std::tuple{field::required<std::string>("id")};
};

}  // namespace

// Deriving from the setters' call type lets one table hold both the plain setters, which see only
// the application's parts, and the commands that need the group's map. `group` is a reference, so
// changes made through it outlast the call.
struct TrayGroup::Call : CallWith<TrayGroupUses> {
  TrayGroup& group;

  // The live tray of the id: its entry, or none.
  std::optional<decltype(trays_)::iterator> live_entry(const std::string& id) const {
    // An expired entry is reported as none but stays in the map. If the page closed the tray
    // "main", `get_by_id` finds nothing and `new` may use "main" again.
    const auto it = group.trays_.find(id);
    if (it == group.trays_.end() || it->second.tray.expired()) return std::nullopt;
    return it;
  }

  Result<nlohmann::json> create(const NewTray& tray_args) const;
};

// The steps that report failure all come before the tray is registered, so an early return leaves
// neither a resource nor a map entry, and the allowance taken on the way is given back when `hold`
// goes out of scope.
Result<nlohmann::json> TrayGroup::Call::create(const NewTray& tray_args) const {
  ResourceTable& page_resources = resources();
  // Counted up before use: the first unnamed tray is "1", the next "2". The number is spent even
  // if a later step fails.
  const std::string tray_id = tray_args.id ? *tray_args.id : std::to_string(++group.last_id_);
  if (live_entry(tray_id)) return fail("a tray icon with the id `" + tray_id + "` already exists");
  auto hold = page_resources.allowances().tray_icons.take();
  if (!hold) return error_of(hold);
  auto menu = tray_menu(tray_args.menu);
  if (!menu) return error_of(menu);
  auto ui = require_native_ui(uses.loop);
  if (!ui) return error_of(ui);
  // The callback copies the id and the channel because `tray_args` is only borrowed for this call.
  // It must not capture the tray itself: the tray owns the native icon, and a shared pointer in
  // the callback would keep it alive for good.
  auto native = (*ui)->create_tray(tray_args.icon ? tray_args.icon->image->data() : default_icon(uses),
                                   [tray_id, channel = tray_args.handler](const TrayEvent& event) {
                                     channel.send(tray_event_json(tray_id, event));
                                   });
  if (!native) return error_of(native);
  auto tray = std::make_shared<TrayIcon>(tray_id, std::move(*native), std::move(*hold));
  // Without an icon of its own the tray already shows the default, and `icon` stays null to say
  // so.
  if (tray_args.icon) tray->icon = tray_args.icon->image;
  tray->menu = *menu;
  tray->temp_dir_path = tray_args.temp_dir_path;
  if (tray_args.tooltip) tray->native().set_tooltip(*tray_args.tooltip);
  if (tray_args.title) tray->native().set_title(*tray_args.title);
  tray->native().set_menu(*menu);
  // A left click opens the menu unless the page says otherwise.
  tray->native().set_show_menu_on_left_click(tray_args.show_menu_on_left_click.value_or(true));
  // Has to come first, since the map entry records the resource id that `add` gives out.
  const std::uint32_t rid = page_resources.add(tray);
  // Assignment replaces a stale entry under the same id, where an insert would keep the old one.
  group.trays_[tray_id] = Entry{tray, rid};
  return nlohmann::json::array({rid, tray_id});
}

// Built on first use and shared by every group, which is why the handlers capture nothing and find
// their group through the call.
const CommandTable<TrayGroup::Call>& TrayGroup::commands() {
  static const CommandTable<Call> table{
      {"new", [](Call& call, const NewTray& args) { return call.create(args); }},
      {"get_by_id",
       [](Call& call, const ById& args) -> Result<nlohmann::json> {
         const auto entry = call.live_entry(args.id);
         // An unknown or closed id is answered with null, not with an error.
         if (!entry) return nullptr;
         return (*entry)->second.rid;
       }},
      {"remove_by_id",
       [](Call& call, const ById& args) -> Result<nlohmann::json> {
         const auto entry = call.live_entry(args.id);
         if (!entry) return nullptr;
         // The tray leaves the notification area once nothing holds it any more.
         (void)call.resources().close((*entry)->second.rid);
         // Erased last, because closing the resource still reads the id through this iterator.
         call.group.trays_.erase(*entry);
         return nullptr;
       }},
      {"set_icon", setter<SetIcon>([](SetterCall& call, TrayIcon& tray, const SetIcon& args) {
         show_icon(tray, args.value, call.uses);
       })},
      {"set_icon_with_as_template",
       setter<SetIconWithAsTemplate>([](SetterCall& call, TrayIcon& tray, const SetIconWithAsTemplate& args) {
         show_icon(tray, args.icon, call.uses);
       })},
      {"set_icon_as_template",
       setter<SetIconAsTemplate>([](CommandCall&, TrayIcon&, const SetIconAsTemplate&) {})},
      {"set_menu", set_menu},
      {"set_tooltip", setter<SetTooltip>([](CommandCall&, TrayIcon& tray, const SetTooltip& args) {
         tray.native().set_tooltip(args.value.value_or(""));
       })},
      {"set_title", setter<SetTitle>([](CommandCall&, TrayIcon& tray, const SetTitle& args) {
         tray.native().set_title(args.value.value_or(""));
       })},
      {"set_visible", setter<SetVisible>([](CommandCall&, TrayIcon& tray, const SetVisible& args) {
         tray.native().set_visible(args.value);
       })},
      {"set_temp_dir_path",
       setter<SetTempDirPath>([](CommandCall&, TrayIcon& tray, const SetTempDirPath& args) {
         // Only remembered; the native tray is not told.
         tray.temp_dir_path = args.value;
       })},
      {"set_show_menu_on_left_click",
       setter<SetShowMenuOnLeftClick>([](CommandCall&, TrayIcon& tray, const SetShowMenuOnLeftClick& args) {
         tray.native().set_show_menu_on_left_click(args.value);
       })},
  };
  return table;
}

// A fresh call object joins the page's call, the application's parts and this group for the length
// of one command.
CommandLookup TrayGroup::invoke(CommandCall& call) { return commands().invoke(Call{{call, uses_}, *this}); }

std::vector<std::string_view> TrayGroup::command_names() { return commands().names(); }

}  // namespace kelvo::shell

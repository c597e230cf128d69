#include "shell/builtin/tray_group.hpp"

#include "shell/application.hpp"
#include "shell/command_table.hpp"
#include "shell/native_ui.hpp"

namespace kelvo::shell {

// A tray icon the page holds by resource id; what the page set is kept to be read back and reapplied.
class TrayIcon final : public Resource {
 public:
  TrayIcon(std::string id, std::unique_ptr<NativeTray> native, AllowanceHold hold)
      : id_(std::move(id)), native_(std::move(native)), hold_(std::move(hold)) {}

  [[nodiscard]] const std::string& id() const { return id_; }
  [[nodiscard]] NativeTray& native() { return *native_; }

  std::shared_ptr<const Image> icon;
  std::shared_ptr<MenuNode> menu;
  // Where icon files would go on platforms that hand icons over as files; the icons here go as pixels.
  std::optional<std::string> temp_dir_path;

 private:
  std::string id_;
  std::unique_ptr<NativeTray> native_;
  AllowanceHold hold_;  // its share of the page's tray icons
};

namespace {

ImageData default_icon(App& app) {
  const auto& icon = app.context().default_icon;
  return ImageData{{icon.rgba.begin(), icon.rgba.end()}, icon.width, icon.height};
}

Result<std::shared_ptr<MenuNode>> menu_argument(ResourceTable& resources, const CommandArgs& args) {
  const nlohmann::json* value = args.optional("menu");
  if (value == nullptr) return std::shared_ptr<MenuNode>();
  auto rid = args.optional_u32("menu");
  if (!rid) return error_of(rid);
  auto menu = resources.get<MenuNode>(**rid);
  if (!menu) return error_of(menu);
  if (!(*menu)->holds_items()) return fail("a `" + std::string(menu_kind_name((*menu)->kind())) + "` cannot be a tray menu");
  return *menu;
}

// Applies the options `new` and the setters share; `present` says which keys a setter call carries.
Result<void> apply_icon(TrayIcon& tray, ResourceTable& resources, const CommandArgs& args, App& app) {
  auto icon = read_image_argument(resources, args, "icon");
  if (!icon) return error_of(icon);
  tray.icon = *icon;
  tray.native().set_icon(tray.icon ? tray.icon->data() : default_icon(app));
  return {};
}

// A setter: the tray of `rid`, then what the setter reads and changes.
template <class Write>
auto setter(Write write) {
  return [write](CommandCall& call) -> Result<nlohmann::json> {
    auto rid = call.args.required_u32("rid");
    if (!rid) return error_of(rid);
    auto tray = call.resources().get<TrayIcon>(*rid);
    if (!tray) return error_of(tray);
    auto written = write(call, **tray);
    if (!written) return error_of(written);
    return nullptr;
  };
}

// A setter of one of the tray's texts, `key`: empty when not given.
auto text_setter(std::string_view key, void (NativeTray::*set)(const std::string&)) {
  return setter([key, set](CommandCall& call, TrayIcon& tray) -> Result<void> {
    auto text = call.args.optional_string(key);
    if (!text) return error_of(text);
    (tray.native().*set)(text->value_or(""));
    return {};
  });
}

// Template icons (tinted by the system) exist on another platform only: the flag is read and nothing more.
Result<void> set_icon_as_template(CommandCall& call, TrayIcon&) {
  auto as_template = call.args.required_bool("asTemplate");
  if (!as_template) return error_of(as_template);
  return {};
}

}  // namespace

struct TrayGroup::Call : CommandCall {
  TrayGroup& group;

  // The live tray of the `id` argument: its entry, or the end of the trays when there is none.
  Result<decltype(trays_)::iterator> live_entry() const {
    auto id = args.required_string("id");
    if (!id) return error_of(id);
    const auto it = group.trays_.find(*id);
    return it == group.trays_.end() || it->second.tray.expired() ? group.trays_.end() : it;
  }

  Result<nlohmann::json> create() const;
};

Result<nlohmann::json> TrayGroup::Call::create() const {
  ResourceTable& page_resources = resources();
  auto id = args.optional_string("id");
  if (!id) return error_of(id);
  const std::string tray_id = *id ? **id : std::to_string(++group.last_id_);
  if (const auto it = group.trays_.find(tray_id); it != group.trays_.end() && !it->second.tray.expired()) {
    return fail("a tray icon with the id `" + tray_id + "` already exists");
  }
  auto handler = channel("handler");
  if (!handler) return error_of(handler);
  auto hold = page_resources.allowances().tray_icons.take();
  if (!hold) return error_of(hold);
  auto icon = read_image_argument(page_resources, args, "icon");
  if (!icon) return error_of(icon);
  auto menu = menu_argument(page_resources, args);
  if (!menu) return error_of(menu);
  auto tooltip = args.optional_string("tooltip");
  if (!tooltip) return error_of(tooltip);
  auto title = args.optional_string("title");
  if (!title) return error_of(title);
  auto temp_dir_path = args.optional_string("tempDirPath");
  if (!temp_dir_path) return error_of(temp_dir_path);
  auto as_template = args.optional_bool("iconAsTemplate");
  if (!as_template) return error_of(as_template);
  auto menu_on_left_click = args.optional_bool("showMenuOnLeftClick");
  if (!menu_on_left_click) return error_of(menu_on_left_click);

  auto ui = require_native_ui(app.loop());
  if (!ui) return error_of(ui);
  auto native = (*ui)->create_tray(*icon ? (*icon)->data() : default_icon(app),
                                   [tray_id, channel = *handler](const TrayEvent& event) {
                                     channel.send(tray_event_json(tray_id, event));
                                   });
  if (!native) return error_of(native);
  auto tray = std::make_shared<TrayIcon>(tray_id, std::move(*native), std::move(*hold));
  tray->icon = *icon;
  tray->menu = *menu;
  tray->temp_dir_path = *temp_dir_path;
  if (*tooltip) tray->native().set_tooltip(**tooltip);
  if (*title) tray->native().set_title(**title);
  tray->native().set_menu(*menu);
  tray->native().set_show_menu_on_left_click(menu_on_left_click->value_or(true));
  const std::uint32_t rid = page_resources.add(tray);
  group.trays_[tray_id] = Entry{tray, rid};
  return nlohmann::json::array({rid, tray_id});
}

const CommandTable<TrayGroup::Call>& TrayGroup::commands() {
  static const CommandTable<Call> table{
      {"new", [](Call& call) { return call.create(); }},
      {"get_by_id",
       [](Call& call) -> Result<nlohmann::json> {
         auto entry = call.live_entry();
         if (!entry) return error_of(entry);
         if (*entry == call.group.trays_.end()) return nullptr;
         return (*entry)->second.rid;
       }},
      {"remove_by_id",
       [](Call& call) -> Result<nlohmann::json> {
         auto entry = call.live_entry();
         if (!entry) return error_of(entry);
         if (*entry == call.group.trays_.end()) return nullptr;
         // The tray leaves the notification area once nothing holds it any more.
         (void)call.resources().close((*entry)->second.rid);
         call.group.trays_.erase(*entry);
         return nullptr;
       }},
      {"set_icon", setter([](CommandCall& call, TrayIcon& tray) {
         return apply_icon(tray, call.resources(), call.args, call.app);
       })},
      {"set_icon_with_as_template", setter([](CommandCall& call, TrayIcon& tray) -> Result<void> {
         auto as_template = call.args.optional_bool("asTemplate");
         if (!as_template) return error_of(as_template);
         return apply_icon(tray, call.resources(), call.args, call.app);
       })},
      {"set_icon_as_template", setter(set_icon_as_template)},
      {"set_menu", setter([](CommandCall& call, TrayIcon& tray) -> Result<void> {
         auto menu = menu_argument(call.resources(), call.args);
         if (!menu) return error_of(menu);
         tray.menu = *menu;
         tray.native().set_menu(tray.menu);
         return {};
       })},
      {"set_tooltip", text_setter("tooltip", &NativeTray::set_tooltip)},
      {"set_title", text_setter("title", &NativeTray::set_title)},
      {"set_visible", setter([](CommandCall& call, TrayIcon& tray) -> Result<void> {
         auto visible = call.args.required_bool("visible");
         if (!visible) return error_of(visible);
         tray.native().set_visible(*visible);
         return {};
       })},
      {"set_temp_dir_path", setter([](CommandCall& call, TrayIcon& tray) -> Result<void> {
         auto path = call.args.optional_string("path");
         if (!path) return error_of(path);
         tray.temp_dir_path = *path;
         return {};
       })},
      {"set_show_menu_on_left_click", setter([](CommandCall& call, TrayIcon& tray) -> Result<void> {
         auto on_left = call.args.required_bool("onLeft");
         if (!on_left) return error_of(on_left);
         tray.native().set_show_menu_on_left_click(*on_left);
         return {};
       })},
  };
  return table;
}

CommandLookup TrayGroup::invoke(App& app, Invocation& invocation) {
  return commands().invoke(Call{{app, invocation}, *this});
}

std::vector<std::string_view> TrayGroup::command_names() { return commands().names(); }

}  // namespace kelvo::shell

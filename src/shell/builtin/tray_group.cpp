#include "shell/builtin/tray_group.hpp"

#include "shell/application.hpp"
#include "shell/command_args.hpp"
#include "shell/native_ui.hpp"

namespace kelvo::shell {

// A tray icon the page holds by resource id; what the page set is kept to be read back and reapplied.
class TrayIcon final : public Resource {
 public:
  TrayIcon(std::string id, std::unique_ptr<NativeTray> native) : id_(std::move(id)), native_(std::move(native)) {}

  [[nodiscard]] const std::string& id() const { return id_; }
  [[nodiscard]] NativeTray& native() { return *native_; }

  std::shared_ptr<const Image> icon;
  std::shared_ptr<MenuNode> menu;
  // Where icon files would go on platforms that hand icons over as files; the icons here go as pixels.
  std::optional<std::string> temp_dir_path;

 private:
  std::string id_;
  std::unique_ptr<NativeTray> native_;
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

}  // namespace

Result<nlohmann::json> TrayGroup::create(App& app, const Invocation& invocation) {
  const CommandArgs args(invocation.args, invocation.command);
  ResourceTable& resources = app.resources(invocation.caller);
  auto id = args.optional_string("id");
  if (!id) return error_of(id);
  const std::string tray_id = *id ? **id : std::to_string(++last_id_);
  if (const auto it = trays_.find(tray_id); it != trays_.end() && !it->second.tray.expired()) {
    return fail("a tray icon with the id `" + tray_id + "` already exists");
  }
  auto handler_value = args.required("handler");
  if (!handler_value) return error_of(handler_value);
  auto handler = Channel::from_argument(app, invocation.caller, **handler_value);
  if (!handler) return fail(args.error("handler", handler.error().message));
  auto icon = read_image_argument(resources, args, "icon");
  if (!icon) return error_of(icon);
  auto menu = menu_argument(resources, args);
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
  auto tray = std::make_shared<TrayIcon>(tray_id, std::move(*native));
  tray->icon = *icon;
  tray->menu = *menu;
  tray->temp_dir_path = *temp_dir_path;
  if (*tooltip) tray->native().set_tooltip(**tooltip);
  if (*title) tray->native().set_title(**title);
  tray->native().set_menu(*menu);
  tray->native().set_show_menu_on_left_click(menu_on_left_click->value_or(true));
  const std::uint32_t rid = resources.add(tray);
  trays_[tray_id] = Entry{tray, rid};
  return nlohmann::json::array({rid, tray_id});
}

Result<nlohmann::json> TrayGroup::update(App& app, const Invocation& invocation) {
  const CommandArgs args(invocation.args, invocation.command);
  ResourceTable& resources = app.resources(invocation.caller);
  const std::string& command = invocation.command;
  auto rid = args.required_u32("rid");
  if (!rid) return error_of(rid);
  auto found = resources.get<TrayIcon>(*rid);
  if (!found) return error_of(found);
  TrayIcon& tray = **found;

  if (command == "set_icon" || command == "set_icon_with_as_template") {
    // Template icons (tinted by the system) exist on another platform only; the icon itself is set.
    if (command == "set_icon_with_as_template") {
      auto as_template = args.optional_bool("asTemplate");
      if (!as_template) return error_of(as_template);
    }
    auto applied = apply_icon(tray, resources, args, app);
    if (!applied) return error_of(applied);
  } else if (command == "set_menu") {
    auto menu = menu_argument(resources, args);
    if (!menu) return error_of(menu);
    tray.menu = *menu;
    tray.native().set_menu(tray.menu);
  } else if (command == "set_tooltip") {
    auto tooltip = args.optional_string("tooltip");
    if (!tooltip) return error_of(tooltip);
    tray.native().set_tooltip(tooltip->value_or(""));
  } else if (command == "set_title") {
    auto title = args.optional_string("title");
    if (!title) return error_of(title);
    tray.native().set_title(title->value_or(""));
  } else if (command == "set_visible") {
    auto visible = args.required_bool("visible");
    if (!visible) return error_of(visible);
    tray.native().set_visible(*visible);
  } else if (command == "set_temp_dir_path") {
    auto path = args.optional_string("path");
    if (!path) return error_of(path);
    tray.temp_dir_path = *path;
  } else if (command == "set_icon_as_template") {
    auto as_template = args.required_bool("asTemplate");
    if (!as_template) return error_of(as_template);
  } else {  // set_show_menu_on_left_click
    auto on_left = args.required_bool("onLeft");
    if (!on_left) return error_of(on_left);
    tray.native().set_show_menu_on_left_click(*on_left);
  }
  return nullptr;
}

CommandLookup TrayGroup::invoke(App& app, Invocation& invocation) {
  static constexpr std::string_view setters[] = {
      "set_icon",         "set_menu",          "set_tooltip",          "set_title",
      "set_visible",      "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
      "set_show_menu_on_left_click"};
  const std::string& command = invocation.command;
  Result<nlohmann::json> result = nullptr;
  if (command == "new") {
    result = create(app, invocation);
  } else if (command == "get_by_id" || command == "remove_by_id") {
    const CommandArgs args(invocation.args, command);
    auto id = args.required_string("id");
    if (!id) {
      result = error_of(id);
    } else if (const auto it = trays_.find(*id); it == trays_.end() || it->second.tray.expired()) {
      result = nullptr;
    } else if (command == "get_by_id") {
      result = it->second.rid;
    } else {
      // The tray leaves the notification area once nothing holds it any more.
      (void)app.resources(invocation.caller).close(it->second.rid);
      trays_.erase(it);
      result = nullptr;
    }
  } else if (std::ranges::find(setters, command) != std::end(setters)) {
    result = update(app, invocation);
  } else {
    return CommandLookup::NotFound;
  }
  invocation.responder.settle(std::move(result));
  return CommandLookup::Found;
}

}  // namespace kelvo::shell

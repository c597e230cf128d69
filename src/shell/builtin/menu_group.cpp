#include "shell/builtin/menu_group.hpp"

#include <functional>
#include <vector>

#include "shell/application.hpp"
#include "shell/command_table.hpp"
#include "shell/menu/default_menu.hpp"
#include "shell/native_ui.hpp"
#include "util/json_reader.hpp"

namespace kelvo::shell {
namespace {

using util::json_reader::describe;
using util::json_reader::invalid_type_message;

// One call of a menu command, with the way to new ids.
struct Call : CommandCall {
  std::function<std::string()> next_id;
};

// The page's handle on a node: {"rid", "kind", "id"}. A node made inside another one (or whose id the page
// closed) gets a resource id when the page first sees it.
nlohmann::json describe_node(ResourceTable& resources, const std::shared_ptr<MenuNode>& node) {
  const auto held = node->rid == 0 ? Result<std::shared_ptr<MenuNode>>(fail("")) : resources.get<MenuNode>(node->rid);
  if (!held || held->get() != node.get()) node->rid = resources.add(node);
  return {{"rid", node->rid}, {"kind", menu_kind_name(node->kind())}, {"id", node->id()}};
}

std::string kind_article(MenuKind kind) { return "a `" + std::string(menu_kind_name(kind)) + "`"; }

Result<std::shared_ptr<MenuNode>> node_argument(Call& call, std::string_view key = "rid") {
  auto rid = call.args.required_u32(key);
  if (!rid) return error_of(rid);
  return call.resources().get<MenuNode>(*rid);
}

Result<std::shared_ptr<MenuNode>> build_node(Call& call, MenuKind kind, const nlohmann::json& options,
                                             const std::optional<Channel>& handler);

// An item given to a menu: the resource id of an existing node or the options of a new one, whose kind
// follows from its keys (`item`: predefined, `items`: submenu, `checked`: check, `icon`: icon item).
Result<std::shared_ptr<MenuNode>> item_argument(Call& call, const nlohmann::json& value, std::string_view key,
                                                const std::optional<Channel>& handler) {
  if (value.is_number()) {
    const nlohmann::json single{{key, value}};
    const CommandArgs one(single, call.invocation.command);
    auto rid = one.required_u32(key);
    if (!rid) return error_of(rid);
    return call.resources().get<MenuNode>(*rid);
  }
  if (!value.is_object()) {
    return fail(call.args.error(key, invalid_type_message(describe(value), "a resource id or item options")));
  }
  MenuKind kind = MenuKind::Normal;
  if (value.contains("item")) {
    kind = MenuKind::Predefined;
  } else if (value.contains("items")) {
    kind = MenuKind::Submenu;
  } else if (value.contains("checked")) {
    kind = MenuKind::Check;
  } else if (value.contains("icon")) {
    kind = MenuKind::Icon;
  }
  return build_node(call, kind, value, handler);
}

// `items`: one item or a sequence of them.
Result<std::vector<std::shared_ptr<MenuNode>>> items_argument(Call& call, const nlohmann::json& value,
                                                              const std::optional<Channel>& handler) {
  std::vector<std::shared_ptr<MenuNode>> items;
  if (!value.is_array()) {
    auto item = item_argument(call, value, "items", handler);
    if (!item) return error_of(item);
    items.push_back(std::move(*item));
    return items;
  }
  for (const auto& element : value) {
    auto item = item_argument(call, element, "items", handler);
    if (!item) return error_of(item);
    items.push_back(std::move(*item));
  }
  return items;
}

Result<std::optional<Accelerator>> accelerator_argument(const CommandArgs& args) {
  auto text = args.optional_string("accelerator");
  if (!text) return error_of(text);
  if (!*text) return std::optional<Accelerator>();
  auto accelerator = parse_accelerator(**text);
  if (!accelerator) return error_of(accelerator);
  return std::optional<Accelerator>(*accelerator);
}

Result<std::shared_ptr<MenuNode>> build_node(Call& call, MenuKind kind, const nlohmann::json& options,
                                             const std::optional<Channel>& handler) {
  const CommandArgs args(options, call.invocation.command);
  auto id = args.optional_string("id");
  if (!id) return error_of(id);
  auto hold = call.resources().allowances().menu_items.take();
  if (!hold) return error_of(hold);
  auto node = std::make_shared<MenuNode>(kind, *id ? **id : call.next_id());
  node->hold = std::move(*hold);
  node->handler = handler;

  if (kind == MenuKind::Predefined) {
    const nlohmann::json* item = args.optional("item");
    const std::string name = item != nullptr && item->is_string() ? item->get<std::string>() : std::string();
    const auto predefined = predefined_item_from_name(name);
    if (!predefined) {
      const std::string found = item == nullptr ? "nothing" : describe(*item);
      return fail(args.error("item", util::json_reader::unknown_variant_message(name.empty() ? found : name,
                                                                                 predefined_item_names())));
    }
    node->predefined = *predefined;
    node->text = std::string(predefined_item_default_text(*predefined));
  }
  if (kind != MenuKind::Menu) {
    auto text = args.optional_string("text");
    if (!text) return error_of(text);
    if (*text) node->text = **text;
  }
  auto enabled = args.optional_bool("enabled");
  if (!enabled) return error_of(enabled);
  node->enabled = enabled->value_or(true);
  if (kind == MenuKind::Check) {
    auto checked = args.optional_bool("checked");
    if (!checked) return error_of(checked);
    node->checked = checked->value_or(false);
  }
  if (kind == MenuKind::Normal || kind == MenuKind::Check || kind == MenuKind::Icon) {
    auto accelerator = accelerator_argument(args);
    if (!accelerator) return error_of(accelerator);
    node->accelerator = *accelerator;
  }
  if (kind == MenuKind::Icon) {
    auto icon = read_image_argument(call.resources(), args, "icon");
    if (!icon) return error_of(icon);
    node->icon = std::move(*icon);
  }
  if (node->holds_items()) {
    if (const nlohmann::json* items = args.optional("items")) {
      auto children = items_argument(call, *items, handler);
      if (!children) return error_of(children);
      for (auto& child : *children) {
        auto added = node->append(std::move(child));
        if (!added) return error_of(added);
      }
    }
  }
  return node;
}

// Adds `items` at `position` (all or none).
Result<void> insert_all(MenuNode& menu, const std::vector<std::shared_ptr<MenuNode>>& items, std::size_t position) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (auto checked = menu.check_insert(*items[i], position); !checked) return checked;
  }
  for (std::size_t i = 0; i < items.size(); ++i) (void)menu.insert(items[i], position + i);
  return {};
}

Result<void> require(const MenuNode& node, bool allowed, std::string_view property) {
  if (allowed) return {};
  return fail(kind_article(node.kind()) + " has no " + std::string(property));
}

bool has_enabled_state(MenuKind kind) {
  return kind == MenuKind::Submenu || kind == MenuKind::Normal || kind == MenuKind::Check || kind == MenuKind::Icon;
}

void menus_changed(App& app) {
  if (NativeUi* ui = app.loop().native_ui()) ui->menus_changed();
}

// The main window: the first window of the configuration.
std::string main_window_label(App& app) {
  const auto& windows = app.context().config.windows;
  return windows.empty() ? std::string("main") : windows.front().label;
}

using Command = std::function<Result<nlohmann::json>(Call&)>;

Result<nlohmann::json> new_node(Call& call) {
  auto kind_name = call.args.required_string("kind");
  if (!kind_name) return error_of(kind_name);
  const auto kind = menu_kind_from_name(*kind_name);
  if (!kind) {
    static constexpr std::string_view kinds[] = {"Menu", "Submenu", "MenuItem", "Check", "Icon", "Predefined"};
    return fail(call.args.error("kind", util::json_reader::unknown_variant_message(*kind_name, kinds)));
  }
  auto handler = call.optional_channel("handler");
  if (!handler) return error_of(handler);
  const nlohmann::json* options = call.args.optional("options");
  static const nlohmann::json no_options = nlohmann::json::object();
  if (options != nullptr && !options->is_object()) {
    return fail(call.args.error("options", invalid_type_message(describe(*options), "a map")));
  }
  auto node = build_node(call, *kind, options != nullptr ? *options : no_options, *handler);
  if (!node) return error_of(node);
  const auto described = describe_node(call.resources(), *node);
  return nlohmann::json::array({described["rid"], described["id"]});
}

Result<nlohmann::json> add_items(Call& call, std::optional<std::size_t> position) {
  auto menu = node_argument(call);
  if (!menu) return error_of(menu);
  auto items_value = call.args.required("items");
  if (!items_value) return error_of(items_value);
  auto items = items_argument(call, **items_value, (*menu)->handler);
  if (!items) return error_of(items);
  auto inserted = insert_all(**menu, *items, position.value_or((*menu)->items().size()));
  if (!inserted) return error_of(inserted);
  menus_changed(call.app);
  return nullptr;
}

Result<nlohmann::json> insert(Call& call) {
  auto position = call.args.required_u32("position");
  if (!position) return error_of(position);
  return add_items(call, *position);
}

Result<nlohmann::json> remove(Call& call) {
  auto menu = node_argument(call);
  if (!menu) return error_of(menu);
  auto item = node_argument(call, "item");
  if (!item) return error_of(item);
  if (!(*menu)->remove(**item)) return fail("item `" + (*item)->id() + "` is not in the menu");
  menus_changed(call.app);
  return nullptr;
}

Result<nlohmann::json> remove_at(Call& call) {
  auto menu = node_argument(call);
  if (!menu) return error_of(menu);
  auto position = call.args.required_u32("position");
  if (!position) return error_of(position);
  auto removed = (*menu)->remove_at(*position);
  if (!removed) return nullptr;
  menus_changed(call.app);
  return describe_node(call.resources(), removed);
}

Result<nlohmann::json> items(Call& call) {
  auto menu = node_argument(call);
  if (!menu) return error_of(menu);
  nlohmann::json list = nlohmann::json::array();
  for (const auto& item : (*menu)->items()) list.push_back(describe_node(call.resources(), item));
  return list;
}

Result<nlohmann::json> get(Call& call) {
  auto menu = node_argument(call);
  if (!menu) return error_of(menu);
  auto id = call.args.required_string("id");
  if (!id) return error_of(id);
  auto found = (*menu)->find(*id);
  if (!found) return nullptr;
  return describe_node(call.resources(), found);
}

Result<nlohmann::json> popup(Call& call) {
  auto menu = node_argument(call);
  if (!menu) return error_of(menu);
  if (auto held = require(**menu, (*menu)->holds_items(), "items to pop up"); !held) return error_of(held);
  auto window = call.args.optional_string("window");
  if (!window) return error_of(window);
  std::optional<ClientPoint> at;
  if (const nlohmann::json* point = call.args.optional("at")) {
    const CommandArgs position(*point, call.invocation.command);
    if (!point->is_object()) return fail(call.args.error("at", invalid_type_message(describe(*point), "a map")));
    auto x = position.optional_f64("x");
    if (!x) return error_of(x);
    auto y = position.optional_f64("y");
    if (!y) return error_of(y);
    at = ClientPoint{x->value_or(0), y->value_or(0)};
  }
  auto ui = require_native_ui(call.app.loop());
  if (!ui) return error_of(ui);
  auto shown = (*ui)->popup_menu(*menu, window->value_or(call.invocation.caller.window_label), at);
  if (!shown) return error_of(shown);
  return nullptr;
}

Result<nlohmann::json> set_window_menu(Call& call, const std::string& window_label) {
  auto menu = node_argument(call);
  if (!menu) return error_of(menu);
  if (auto held = require(**menu, (*menu)->holds_items(), "items to show as a menu bar"); !held) {
    return error_of(held);
  }
  auto ui = require_native_ui(call.app.loop());
  if (!ui) return error_of(ui);
  auto shown = (*ui)->set_window_menu(window_label, *menu);
  if (!shown) return error_of(shown);
  return nullptr;
}

Result<nlohmann::json> set_as_window_menu(Call& call) {
  auto window = call.args.optional_string("window");
  if (!window) return error_of(window);
  return set_window_menu(call, window->value_or(call.invocation.caller.window_label));
}

Result<nlohmann::json> create_default(Call& call) {
  auto handler = call.optional_channel("handler");
  if (!handler) return error_of(handler);
  auto menu = make_default_menu(call.next_id);
  Result<void> held;
  std::function<void(MenuNode&)> attach = [&](MenuNode& node) {
    node.handler = *handler;
    if (auto hold = call.resources().allowances().menu_items.take()) {
      node.hold = std::move(*hold);
    } else {
      held = error_of(hold);
    }
    for (const auto& item : node.items()) attach(*item);
  };
  attach(*menu);
  if (!held) return error_of(held);
  const auto described = describe_node(call.resources(), menu);
  return nlohmann::json::array({described["rid"], described["id"]});
}

// Reads or writes one property of a node whose kind has it.
Command property(std::string_view name, bool (*has)(MenuKind), std::function<nlohmann::json(MenuNode&)> read) {
  return [name, has, read](Call& call) -> Result<nlohmann::json> {
    auto node = node_argument(call);
    if (!node) return error_of(node);
    if (auto allowed = require(**node, has((*node)->kind()), name); !allowed) return error_of(allowed);
    return read(**node);
  };
}

Command setter(std::string_view name, bool (*has)(MenuKind),
               std::function<Result<void>(Call&, MenuNode&)> write) {
  return [name, has, write](Call& call) -> Result<nlohmann::json> {
    auto node = node_argument(call);
    if (!node) return error_of(node);
    if (auto allowed = require(**node, has((*node)->kind()), name); !allowed) return error_of(allowed);
    if (auto written = write(call, **node); !written) return error_of(written);
    menus_changed(call.app);
    return nullptr;
  };
}

bool has_text(MenuKind kind) { return kind != MenuKind::Menu; }
bool has_checked(MenuKind kind) { return kind == MenuKind::Check; }
bool has_icon(MenuKind kind) { return kind == MenuKind::Icon; }
bool has_accelerator(MenuKind kind) {
  return kind == MenuKind::Normal || kind == MenuKind::Check || kind == MenuKind::Icon;
}

const CommandTable<Call>& commands() {
  static const CommandTable<Call> table{
      {"new", new_node},
      {"append", [](Call& call) { return add_items(call, std::nullopt); }},
      {"prepend", [](Call& call) { return add_items(call, 0); }},
      {"insert", insert},
      {"remove", remove},
      {"remove_at", remove_at},
      {"items", items},
      {"get", get},
      {"popup", popup},
      {"create_default", create_default},
      {"set_as_app_menu", [](Call& call) { return set_window_menu(call, main_window_label(call.app)); }},
      {"set_as_window_menu", set_as_window_menu},
      // Menus of the application object of another platform: nothing to do here.
      {"set_as_windows_menu_for_nsapp", property("items", [](MenuKind) { return true; }, [](MenuNode&) { return nlohmann::json(); })},
      {"set_as_help_menu_for_nsapp", property("items", [](MenuKind) { return true; }, [](MenuNode&) { return nlohmann::json(); })},
      {"text", property("text", has_text, [](MenuNode& node) { return nlohmann::json(node.text); })},
      {"set_text", setter("text", has_text,
                          [](Call& call, MenuNode& node) -> Result<void> {
                            auto text = call.args.required_string("text");
                            if (!text) return error_of(text);
                            node.text = *text;
                            return {};
                          })},
      {"is_enabled", property("enabled state", has_enabled_state, [](MenuNode& node) { return nlohmann::json(node.enabled); })},
      {"set_enabled", setter("enabled state", has_enabled_state,
                             [](Call& call, MenuNode& node) -> Result<void> {
                               auto enabled = call.args.required_bool("enabled");
                               if (!enabled) return error_of(enabled);
                               node.enabled = *enabled;
                               return {};
                             })},
      {"set_accelerator", setter("accelerator", has_accelerator,
                                 [](Call& call, MenuNode& node) -> Result<void> {
                                   auto accelerator = accelerator_argument(call.args);
                                   if (!accelerator) return error_of(accelerator);
                                   node.accelerator = *accelerator;
                                   return {};
                                 })},
      {"is_checked", property("checked state", has_checked, [](MenuNode& node) { return nlohmann::json(node.checked); })},
      {"set_checked", setter("checked state", has_checked,
                             [](Call& call, MenuNode& node) -> Result<void> {
                               auto checked = call.args.required_bool("checked");
                               if (!checked) return error_of(checked);
                               node.checked = *checked;
                               return {};
                             })},
      {"set_icon", setter("icon", has_icon,
                          [](Call& call, MenuNode& node) -> Result<void> {
                            auto icon = read_image_argument(call.resources(), call.args, "icon");
                            if (!icon) return error_of(icon);
                            node.icon = std::move(*icon);
                            return {};
                          })},
  };
  return table;
}

}  // namespace

MenuGroup::MenuGroup(App& app) {
  if (NativeUi* ui = app.loop().native_ui()) {
    ui->set_menu_activation([&app](const std::shared_ptr<MenuNode>& item, const std::string& window_label) {
      activate(app, item, window_label);
    });
  }
}

void MenuGroup::activate(App& app, const std::shared_ptr<MenuNode>& item, const std::string& window_label) {
  if (!item->enabled) return;
  const std::string window = window_label.empty() ? main_window_label(app) : window_label;
  if (item->kind() == MenuKind::Check) {
    item->checked = !item->checked;
    menus_changed(app);
  } else if (item->kind() == MenuKind::Predefined) {
    if (item->predefined == PredefinedItem::Quit) {
      app.request_exit(0);
    } else if (NativeUi* ui = app.loop().native_ui()) {
      ui->perform(item->predefined, window);
    }
  }
  if (item->handler) item->handler->send({{"id", item->id()}});
}

CommandLookup MenuGroup::invoke(App& app, Invocation& invocation) {
  return commands().invoke(Call{{app, invocation}, [this] { return next_id(); }});
}

std::vector<std::string_view> MenuGroup::command_names() { return commands().names(); }

}  // namespace kelvo::shell

/*
 * Turns a page's menu commands into changes to trees of `MenuNode` objects and passes these to the
 * native UI. `MenuGroup::invoke` adds the application's parts and an id source to the call, and
 * the command table picks the handler. Nodes are known to the page by resource ids, which
 * `describe_node` gives out when a node is first reported. Handlers that edit a menu call
 * `menus_changed` afterwards so that the native side can follow. Activation runs the other way:
 * the native UI calls `activate`, which updates the item and sends its id to the page's channel.
 */
#include "shell/builtin/menu_group.hpp"

#include <functional>
#include <vector>

#include "shell/command_table.hpp"
#include "shell/event_loop.hpp"
#include "shell/menu/default_menu.hpp"
#include "shell/native_ui.hpp"
#include "util/json_reader.hpp"

namespace kelvo::shell {

using util::json_reader::describe;
using util::json_reader::invalid_type_message;

// A menu's kind as `new` names it.
template <>
struct ArgumentValue<MenuKind> {
  static Result<MenuKind> read(const nlohmann::json& value) {
    auto name = ArgumentValue<std::string>::read(value);
    if (!name) return error_of(name);
    const auto kind = menu_kind_from_name(*name);
    if (kind) return *kind;
    // Used only for the error text; a kind added to `menu_kind_from_name` has to be added here as
    // well.
    static constexpr std::string_view kinds[] = {"Menu", "Submenu", "MenuItem", "Check", "Icon", "Predefined"};
    return fail(util::json_reader::unknown_variant_message(*name, kinds));
  }
};

// A key combination as text ("CmdOrCtrl+Q"); text that names none is refused as it stands.
template <>
struct ArgumentValue<Accelerator> {
  static Result<Accelerator> read(const CommandCall& call, std::string_view key, const nlohmann::json& value) {
    auto text = ArgumentValue<std::string>::read(value);
    // A value of the wrong JSON type is reported together with the argument's key, which the
    // string reader does not know.
    if (!text) return fail(call.args.error(key, text.error().message));
    return parse_accelerator(*text);
  }
};

// A point in a window's client area: {x, y}, either left out for 0.
template <>
struct ArgumentValue<ClientPoint> {
  static Result<ClientPoint> read(const CommandCall& call, std::string_view key, const nlohmann::json& value) {
    if (!value.is_object()) return fail(call.args.error(key, invalid_type_message(describe(value), "a map")));
    // The object gets an argument reader of its own under the same command name, so errors in x or
    // y still name the command. {"x": 12} gives the point (12, 0).
    const CommandArgs position(value, call.args.command());
    auto x = position.optional<double>("x");
    if (!x) return error_of(x);
    auto y = position.optional<double>("y");
    if (!y) return error_of(y);
    return ClientPoint{x->value_or(0), y->value_or(0)};
  }
};

namespace {

// One call of a menu command, with the way to new ids.
struct MenuCall : CallWith<MenuGroupUses> {
  // Supplies an id where the page gave none, and the ids of the default menu's nodes.
  std::function<std::string()> next_id;
};

// The page's handle on a node: {"rid", "kind", "id"}. A node made inside another one (or whose id the page
// closed) gets a resource id when the page first sees it.
nlohmann::json describe_node(ResourceTable& resources, const std::shared_ptr<MenuNode>& node) {
  // A rid of 0 means the node was not given one yet. Otherwise the rid must still lead to this
  // very node: if the page closed it, or the number now belongs to another node, the node is added
  // again under a new one. The empty error text is not shown to anyone; only success or failure
  // counts here.
  const auto held = node->rid == 0 ? Result<std::shared_ptr<MenuNode>>(fail("")) : resources.get<MenuNode>(node->rid);
  if (!held || held->get() != node.get()) node->rid = resources.add(node);
  return {{"rid", node->rid}, {"kind", menu_kind_name(node->kind())}, {"id", node->id()}};
}

std::string kind_article(MenuKind kind) { return "a `" + std::string(menu_kind_name(kind)) + "`"; }

// Declared ahead because it and `item_argument` call each other: the options of a submenu contain
// items, which may be submenus again.
Result<std::shared_ptr<MenuNode>> build_node(MenuCall& call, MenuKind kind, const nlohmann::json& options,
                                             const std::optional<Channel>& handler);

// An item given to a menu: the resource id of an existing node or the options of a new one, whose kind
// follows from its keys (`item`: predefined, `items`: submenu, `checked`: check, `icon`: icon item).
Result<std::shared_ptr<MenuNode>> item_argument(MenuCall& call, const nlohmann::json& value,
                                                std::string_view key, const std::optional<Channel>& handler) {
  if (value.is_number()) return ArgumentValue<std::shared_ptr<MenuNode>>::read(call, key, value);
  if (!value.is_object()) {
    return fail(call.args.error(key, invalid_type_message(describe(value), "a resource id or item options")));
  }
  // The first matching key wins, so options with both `items` and `icon` make a submenu. Only the
  // presence of the key counts: {"checked": false} is still a check item, and {"text": "Open"}
  // alone is a normal one.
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
Result<std::vector<std::shared_ptr<MenuNode>>> items_argument(MenuCall& call, const nlohmann::json& value,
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
    // One bad element ends the whole list; the items made before it are not added to the menu.
    if (!item) return error_of(item);
    items.push_back(std::move(*item));
  }
  return items;
}

Result<std::shared_ptr<MenuNode>> build_node(MenuCall& call, MenuKind kind, const nlohmann::json& options,
                                             const std::optional<Channel>& handler) {
  // Reads the options under the command's name, so that errors in nested items look like those of
  // the command's own arguments.
  const CommandArgs args(options, call.invocation.command);
  auto id = args.optional<std::string>("id");
  if (!id) return error_of(id);
  // Taken for each node built, including nested ones: a submenu with three new items uses four. On
  // any later error the node is dropped together with its hold.
  auto hold = call.resources().allowances().menu_items.take();
  if (!hold) return error_of(hold);
  // `next_id` is called only when the page gave no id.
  auto node = std::make_shared<MenuNode>(kind, *id ? **id : call.next_id());
  node->hold = std::move(*hold);
  // The same handler goes to the children built below, so a whole new tree reports to one channel.
  node->handler = handler;

  if (kind == MenuKind::Predefined) {
    const nlohmann::json* item = args.find("item");
    // A missing or non-string `item` leaves the name empty, and the error below then describes
    // what was found instead of quoting a name.
    const std::string name = item != nullptr && item->is_string() ? item->get<std::string>() : std::string();
    const auto predefined = predefined_item_from_name(name);
    if (!predefined) {
      const std::string found = item == nullptr ? "nothing" : describe(*item);
      return fail(args.error("item", util::json_reader::unknown_variant_message(name.empty() ? found : name,
                                                                                 predefined_item_names())));
    }
    node->predefined = *predefined;
    // Set before the `text` option is read, so that the page's own text replaces the default.
    node->text = std::string(predefined_item_default_text(*predefined));
  }
  if (kind != MenuKind::Menu) {
    auto text = args.optional<std::string>("text");
    if (!text) return error_of(text);
    if (*text) node->text = **text;
  }
  auto enabled = args.optional<bool>("enabled");
  if (!enabled) return error_of(enabled);
  // Read for every kind, also for predefined items, whose state `set_enabled` cannot change later;
  // `activate` checks it on all of them.
  node->enabled = enabled->value_or(true);
  if (kind == MenuKind::Check) {
    auto checked = args.optional<bool>("checked");
    if (!checked) return error_of(checked);
    node->checked = checked->value_or(false);
  }
  // The same kinds as in `has_accelerator`; the two must agree, or an item could be made with a
  // shortcut that `set_accelerator` refuses to change.
  if (kind == MenuKind::Normal || kind == MenuKind::Check || kind == MenuKind::Icon) {
    if (const nlohmann::json* value = args.find("accelerator")) {
      auto accelerator = ArgumentValue<Accelerator>::read(call, "accelerator", *value);
      if (!accelerator) return error_of(accelerator);
      node->accelerator = *accelerator;
    }
  }
  if (kind == MenuKind::Icon) {
    if (const nlohmann::json* value = args.find("icon")) {
      auto icon = ArgumentValue<Icon>::read(call, "icon", *value);
      if (!icon) return error_of(icon);
      node->icon = std::move(icon->image);
    }
  }
  // Children come last and are built completely before the first is appended, so an error in their
  // options leaves this node without any.
  if (node->holds_items()) {
    if (const nlohmann::json* items = args.find("items")) {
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
  // The whole list is checked before the first insert, so a refused item leaves the menu as it
  // was.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (auto checked = menu.check_insert(*items[i], position); !checked) return checked;
  }
  for (std::size_t i = 0; i < items.size(); ++i) (void)menu.insert(items[i], position + i);
  // Counting up from `position` keeps the given order: two items inserted at 2 end up at 2 and 3.
  // Inserting both at 2 would reverse them.
  return {};
}

// Gives errors such as "a `Menu` has no text"; `property` is the wording that ends the sentence.
Result<void> require(const MenuNode& node, bool allowed, std::string_view property) {
  if (allowed) return {};
  return fail(kind_article(node.kind()) + " has no " + std::string(property));
}

bool has_enabled_state(MenuKind kind) {
  return kind == MenuKind::Submenu || kind == MenuKind::Normal || kind == MenuKind::Check || kind == MenuKind::Icon;
}

void menus_changed(const MenuGroupUses& uses) {
  // Without a native UI there is nothing to refresh; the change to the nodes stands all the same.
  if (NativeUi* ui = uses.loop.native_ui()) ui->menus_changed();
}

struct NewNode {
  MenuKind kind;
  std::optional<Channel> handler;
  std::optional<const nlohmann::json*> options;
  static constexpr auto fields = std::tuple{field::required<MenuKind>("kind"), field::optional<Channel>("handler"),
                                            field::optional<const nlohmann::json*>("options")};
};

Result<nlohmann::json> new_node(MenuCall& call, const NewNode& args) {
  // Static, so that `options` can refer to it when the page sends none.
  static const nlohmann::json no_options = nlohmann::json::object();
  const nlohmann::json& options = args.options ? **args.options : no_options;
  if (!options.is_object()) return fail(call.args.error("options", invalid_type_message(describe(options), "a map")));
  auto node = build_node(call, args.kind, options, args.handler);
  if (!node) return error_of(node);
  // The new node gets its resource id here, after building has succeeded, so a failed `new` leaves
  // no entry behind. The children get theirs when the page first asks for them.
  const auto described = describe_node(call.resources(), *node);
  return nlohmann::json::array({described["rid"], described["id"]});
}

// The menu of `rid`, for commands that need nothing more.
struct OfNode {
  std::shared_ptr<MenuNode> node;
  static constexpr auto fields = std::tuple{field::required<std::shared_ptr<MenuNode>>("rid")};
};

struct AddItems {
  std::shared_ptr<MenuNode> menu;
  const nlohmann::json* items;
  static constexpr auto fields =
      std::tuple{field::required<std::shared_ptr<MenuNode>>("rid"), field::required<const nlohmann::json*>("items")};
};

Result<nlohmann::json> add_items(MenuCall& call, MenuNode& menu, const nlohmann::json& given,
                                 std::optional<std::size_t> position) {
  // New items take over the handler of the menu they are added to, as they carry none of their own
  // in these commands.
  auto items = items_argument(call, given, menu.handler);
  if (!items) return error_of(items);
  // No position means the end: a menu of three items gets the new ones from position 3 on.
  auto inserted = insert_all(menu, *items, position.value_or(menu.items().size()));
  if (!inserted) return error_of(inserted);
  menus_changed(call.uses);
  return nullptr;
}

struct Insert {
  std::uint32_t position;
  std::shared_ptr<MenuNode> menu;
  const nlohmann::json* items;
  static constexpr auto fields =
      std::tuple{field::required<std::uint32_t>("position"), field::required<std::shared_ptr<MenuNode>>("rid"),
                 field::required<const nlohmann::json*>("items")};
};

Result<nlohmann::json> insert(MenuCall& call, const Insert& args) {
  return add_items(call, *args.menu, *args.items, args.position);
}

struct Remove {
  std::shared_ptr<MenuNode> menu;
  std::shared_ptr<MenuNode> item;
  static constexpr auto fields = std::tuple{field::required<std::shared_ptr<MenuNode>>("rid"),
                                            field::required<std::shared_ptr<MenuNode>>("item")};
};

Result<nlohmann::json> remove(MenuCall& call, const Remove& args) {
  // The page named a certain item, so its absence is an error; `remove_at` answers null for a
  // position without one.
  if (!args.menu->remove(*args.item)) return fail("item `" + args.item->id() + "` is not in the menu");
  menus_changed(call.uses);
  return nullptr;
}

struct RemoveAt {
  std::shared_ptr<MenuNode> menu;
  std::uint32_t position;
  static constexpr auto fields =
      std::tuple{field::required<std::shared_ptr<MenuNode>>("rid"), field::required<std::uint32_t>("position")};
};

Result<nlohmann::json> remove_at(MenuCall& call, const RemoveAt& args) {
  auto removed = args.menu->remove_at(args.position);
  if (!removed) return nullptr;
  menus_changed(call.uses);
  // The removed node is kept alive by `removed` and gets a resource id if it had none, so the page
  // can insert it elsewhere.
  return describe_node(call.resources(), removed);
}

Result<nlohmann::json> items(MenuCall& call, const OfNode& args) {
  nlohmann::json list = nlohmann::json::array();
  // Listing is not a pure read: items the page has not seen yet are entered in its resource table.
  for (const auto& item : args.node->items()) list.push_back(describe_node(call.resources(), item));
  return list;
}

struct Get {
  std::shared_ptr<MenuNode> menu;
  std::string id;
  static constexpr auto fields =
      std::tuple{field::required<std::shared_ptr<MenuNode>>("rid"), field::required<std::string>("id")};
};

Result<nlohmann::json> get(MenuCall& call, const Get& args) {
  auto found = args.menu->find(args.id);
  if (!found) return nullptr;
  return describe_node(call.resources(), found);
}

struct Popup {
  std::shared_ptr<MenuNode> menu;
  std::optional<std::string> window;
  std::optional<ClientPoint> at;
  static constexpr auto fields = std::tuple{field::required<std::shared_ptr<MenuNode>>("rid"),
                                            field::optional<std::string>("window"), field::optional<ClientPoint>("at")};
};

Result<nlohmann::json> popup(MenuCall& call, const Popup& args) {
  // Checked before the native UI is asked for, so a node of the wrong kind gets its own error even
  // when there is no UI.
  if (auto held = require(*args.menu, args.menu->holds_items(), "items to pop up"); !held) return error_of(held);
  auto ui = require_native_ui(call.uses.loop);
  if (!ui) return error_of(ui);
  // Without a window the menu opens in the caller's. A missing point is passed on as missing, not
  // as (0, 0).
  auto shown = (*ui)->popup_menu(args.menu, args.window.value_or(call.invocation.caller.window_label), args.at);
  if (!shown) return error_of(shown);
  return nullptr;
}

Result<nlohmann::json> set_window_menu(MenuCall& call, const std::shared_ptr<MenuNode>& menu,
                                       const std::string& window_label) {
  if (auto held = require(*menu, menu->holds_items(), "items to show as a menu bar"); !held) return error_of(held);
  auto ui = require_native_ui(call.uses.loop);
  if (!ui) return error_of(ui);
  auto shown = (*ui)->set_window_menu(window_label, menu);
  if (!shown) return error_of(shown);
  return nullptr;
}

struct SetAsWindowMenu {
  std::optional<std::string> window;
  std::shared_ptr<MenuNode> menu;
  static constexpr auto fields =
      std::tuple{field::optional<std::string>("window"), field::required<std::shared_ptr<MenuNode>>("rid")};
};

struct CreateDefault {
  std::optional<Channel> handler;
  static constexpr auto fields = std::tuple{field::optional<Channel>("handler")};
};

Result<nlohmann::json> create_default(MenuCall& call, const CreateDefault& args) {
  auto menu = make_default_menu(call.next_id);
  // `attach` returns nothing, so a refused allowance is noted here and looked at after the walk.
  Result<void> held;
  // The default menu does not come from `build_node`, so its nodes still need the handler and
  // their allowance. The walk goes through the tree recursively, which is why the lambda is stored
  // in a named std::function.
  std::function<void(MenuNode&)> attach = [&](MenuNode& node) {
    node.handler = args.handler;
    if (auto hold = call.resources().allowances().menu_items.take()) {
      node.hold = std::move(*hold);
    } else {
      held = error_of(hold);
    }
    for (const auto& item : node.items()) attach(*item);
  };
  attach(*menu);
  // Tested before `describe_node`, so a menu over the allowance gets no resource id and is dropped
  // with the holds it did get.
  if (!held) return error_of(held);
  const auto described = describe_node(call.resources(), menu);
  return nlohmann::json::array({described["rid"], described["id"]});
}

// Reads one property of a node whose kind has it.
template <class Read>
auto property(std::string_view name, bool (*has)(MenuKind), Read read) {
  // `name` is only a view and the result lives in the static command table, so it must point to
  // text that lasts as long, such as a literal.
  return [name, has, read](MenuCall&, const OfNode& args) -> Result<nlohmann::json> {
    if (auto allowed = require(*args.node, has(args.node->kind()), name); !allowed) return error_of(allowed);
    return read(*args.node);
  };
}

// Writes one property of a node whose kind has it: `Args` is a Setting of the node.
template <class Args, class Write>
auto setter(std::string_view name, bool (*has)(MenuKind), Write write) {
  return [name, has, write](MenuCall& call, const Args& args) -> Result<nlohmann::json> {
    // A node of the wrong kind is refused before anything is written, and the native UI is not
    // told of a change.
    if (auto allowed = require(*args.object, has(args.object->kind()), name); !allowed)
      return error_of(allowed);
    write(*args.object, args.value);
    menus_changed(call.uses);
    return nullptr;
  };
}

using SetText = Setting<MenuNode, std::string, "text">;
using SetEnabled = Setting<MenuNode, bool, "enabled">;
using SetAccelerator = Setting<MenuNode, std::optional<Accelerator>, "accelerator">;
using SetChecked = Setting<MenuNode, bool, "checked">;
using SetIcon = Setting<MenuNode, std::optional<Icon>, "icon">;

bool has_text(MenuKind kind) { return kind != MenuKind::Menu; }
bool has_checked(MenuKind kind) { return kind == MenuKind::Check; }
bool has_icon(MenuKind kind) { return kind == MenuKind::Icon; }
// Submenus and predefined items have none that the page can set.
bool has_accelerator(MenuKind kind) {
  return kind == MenuKind::Normal || kind == MenuKind::Check || kind == MenuKind::Icon;
}

const CommandTable<MenuCall>& commands() {
  static const CommandTable<MenuCall> table{
      {"new", new_node},
      {"append", [](MenuCall& call,
                    const AddItems& args) { return add_items(call, *args.menu, *args.items, std::nullopt); }},
      {"prepend",
       [](MenuCall& call, const AddItems& args) { return add_items(call, *args.menu, *args.items, 0); }},
      {"insert", insert},
      {"remove", remove},
      {"remove_at", remove_at},
      {"items", items},
      {"get", get},
      {"popup", popup},
      {"create_default", create_default},
      {"set_as_app_menu",
       [](MenuCall& call, const OfNode& args) {
         // The application's menu is shown as the menu bar of the main window, whichever window
         // the call comes from.
         return set_window_menu(call, args.node, call.uses.main_window);
       }},
      {"set_as_window_menu",
       [](MenuCall& call, const SetAsWindowMenu& args) {
         return set_window_menu(call, args.menu, args.window.value_or(call.invocation.caller.window_label));
       }},
      // Menus of the application object of another platform: nothing to do here.
      {"set_as_windows_menu_for_nsapp",
       property(
           "items", [](MenuKind) { return true; }, [](MenuNode&) { return nlohmann::json(); })},
      {"set_as_help_menu_for_nsapp",
       property(
           "items", [](MenuKind) { return true; }, [](MenuNode&) { return nlohmann::json(); })},
      {"text", property("text", has_text, [](MenuNode& node) { return nlohmann::json(node.text); })},
      {"set_text",
       setter<SetText>("text", has_text, [](MenuNode& node, const std::string& text) { node.text = text; })},
      {"is_enabled", property("enabled state", has_enabled_state,
                              [](MenuNode& node) { return nlohmann::json(node.enabled); })},
      {"set_enabled", setter<SetEnabled>("enabled state", has_enabled_state,
                                         [](MenuNode& node, bool enabled) { node.enabled = enabled; })},
      {"set_accelerator",
       setter<SetAccelerator>("accelerator", has_accelerator,
                              [](MenuNode& node, const std::optional<Accelerator>& accelerator) {
                                // An empty value removes the shortcut.
                                node.accelerator = accelerator;
                              })},
      {"is_checked",
       property("checked state", has_checked, [](MenuNode& node) { return nlohmann::json(node.checked); })},
      {"set_checked", setter<SetChecked>("checked state", has_checked,
                                         [](MenuNode& node, bool checked) { node.checked = checked; })},
      {"set_icon", setter<SetIcon>("icon", has_icon,
                                   [](MenuNode& node, const std::optional<Icon>& icon) {
                                     // No icon clears the present one.
                                     node.icon = icon ? icon->image : nullptr;
                                   })},
  };
  return table;
}

}  // namespace

// Activation is connected only if the native UI exists by now. The callback holds a copy of
// `uses_` instead of `this`, so it does not depend on the group staying in place; `activate`
// therefore gets all it needs as arguments.
MenuGroup::MenuGroup(MenuGroupUses uses) : uses_(std::move(uses)) {
  if (NativeUi* ui = uses_.loop.native_ui()) {
    ui->set_menu_activation(
        [uses = uses_](const std::shared_ptr<MenuNode>& item, const std::string& window_label) {
          activate(uses, item, window_label);
        });
  }
}

void MenuGroup::activate(const MenuGroupUses& uses, const std::shared_ptr<MenuNode>& item,
                         const std::string& window_label) {
  // A disabled item does nothing at all: no toggle, no action and no message.
  if (!item->enabled) return;
  // An empty label means no particular window, and the main window stands in.
  const std::string& window = window_label.empty() ? uses.main_window : window_label;
  if (item->kind() == MenuKind::Check) {
    // Toggled before the message is sent, so a page that asks for the checked state in its handler
    // gets the new one.
    item->checked = !item->checked;
    menus_changed(uses);
  } else if (item->kind() == MenuKind::Predefined) {
    if (item->predefined == PredefinedItem::Quit) {
      // Quitting goes through the application and not the toolkit, so it works without a native UI
      // too.
      uses.quit();
    } else if (NativeUi* ui = uses.loop.native_ui()) {
      ui->perform(item->predefined, window);
    }
  }
  // Sent for predefined items as well, after their action was started; an item without a handler
  // stays silent.
  if (item->handler) item->handler->send({{"id", item->id()}});
}

CommandLookup MenuGroup::invoke(CommandCall& call) {
  // The ids come from the group itself, so successive calls draw on the same source. The lambda
  // captures `this` and is meant for the duration of the call.
  return commands().invoke(MenuCall{{call, uses_}, [this] { return next_id(); }});
}

std::vector<std::string_view> MenuGroup::command_names() { return commands().names(); }

}  // namespace kelvo::shell

import { Channel, invoke } from "./core.js";
import { Resource } from "./resource.js";

let lastLocalId = 0;

// Item options as the shell reads them: actions stay on the page (keyed by item id), nested items and
// images travel as resource ids or option objects.
function prepare(options, actions) {
  const { action, items, ...rest } = options;
  if (action) {
    if (rest.id === undefined) rest.id = "page-item-" + ++lastLocalId;
    actions.set(rest.id, action);
  }
  if (items !== undefined) rest.items = prepareItems(items, actions);
  return rest;
}

function prepareItems(items, actions) {
  const list = Array.isArray(items) ? items : [items];
  // Anything but an option object goes as it is, for the shell to refuse with its own text.
  return list.map((item) =>
    item instanceof MenuItemBase ? item.rid : item !== null && typeof item === "object" ? prepare(item, actions) : item,
  );
}

// A new native item of `kind` held by an instance of `Type`, whose actions its channel calls.
async function create(Type, kind, options) {
  const actions = new Map();
  const handler = new Channel((event) => actions.get(event.id)?.(event.id));
  const [rid, id] = await invoke("plugin:menu|new", { kind, options: prepare(options ?? {}, actions), handler });
  const item = new Type(rid, id);
  item.actions = actions;
  return item;
}

// A handle made from what the shell reports: {rid, kind, id}.
function wrap(item) {
  if (item === null) return null;
  const classes = { Menu, Submenu, MenuItem, Check: CheckMenuItem, Icon: IconMenuItem, Predefined: PredefinedMenuItem };
  return new classes[item.kind](item.rid, item.id);
}

class MenuItemBase extends Resource {
  #id;
  #kind;
  actions = new Map();

  constructor(rid, id, kind) {
    super(rid);
    this.#id = id;
    this.#kind = kind;
  }

  get id() {
    return this.#id;
  }

  get kind() {
    return this.#kind;
  }

  call(command, args = {}) {
    return invoke("plugin:menu|" + command, { rid: this.rid, kind: this.#kind, ...args });
  }
}

// Menus and submenus: items can be added, removed, listed and looked up by id.
class MenuContainer extends MenuItemBase {
  /** Adds items (handles or option objects) at the end. */
  append(items) {
    return this.call("append", { items: prepareItems(items, this.actions) });
  }

  prepend(items) {
    return this.call("prepend", { items: prepareItems(items, this.actions) });
  }

  insert(items, position) {
    return this.call("insert", { items: prepareItems(items, this.actions), position });
  }

  /** Removes the first occurrence of `item` (a handle or its rid). */
  remove(item) {
    return this.call("remove", { item });
  }

  /** Removes the item at `position` and returns it, or null past the end. */
  async removeAt(position) {
    return wrap(await this.call("remove_at", { position }));
  }

  async items() {
    return (await this.call("items")).map(wrap);
  }

  /** The item with `id` here or in a submenu, or null. */
  async get(id) {
    return wrap(await this.call("get", { id }));
  }

  /** Opens the menu at `at` ({x, y} in the window, logical pixels) or at the pointer. */
  popup(at = null, window = null) {
    return this.call("popup", { at, window });
  }

  /** For another platform's application menus; answers null here. */
  setAsWindowsMenuForNSApp() {
    return this.call("set_as_windows_menu_for_nsapp");
  }

  setAsHelpMenuForNSApp() {
    return this.call("set_as_help_menu_for_nsapp");
  }
}

export class Menu extends MenuContainer {
  constructor(rid, id) {
    super(rid, id, "Menu");
  }

  /** options: { id?, items?: (item | options)[] }; an option object's `action` is called with its id. */
  static async new(options = {}) {
    return create(Menu, "Menu", options);
  }

  /** A menu with Edit, View and Window submenus of predefined items. */
  static async default() {
    const [rid, id] = await invoke("plugin:menu|create_default", {});
    return new Menu(rid, id);
  }

  /** Shows the menu as the menu bar of the main window. */
  setAsAppMenu() {
    return this.call("set_as_app_menu");
  }

  /** Shows the menu as the menu bar of `window` (default: this page's window). */
  setAsWindowMenu(window = null) {
    return this.call("set_as_window_menu", { window });
  }

}

export class Submenu extends MenuContainer {
  constructor(rid, id) {
    super(rid, id, "Submenu");
  }

  /** options: { id?, text, enabled?, items? } */
  static async new(options) {
    return create(Submenu, "Submenu", options);
  }

}

export class MenuItem extends MenuItemBase {
  constructor(rid, id, kind = "MenuItem") {
    super(rid, id, kind);
  }

  /** options: { id?, text, enabled?, accelerator?, action? } */
  static async new(options) {
    return create(MenuItem, "MenuItem", options);
  }

  /** e.g. "CmdOrCtrl+Shift+Q"; null removes it. */
  setAccelerator(accelerator) {
    return this.call("set_accelerator", { accelerator });
  }
}

// Text and enabled state, which submenus and every kind of item share.
for (const kind of [Submenu, MenuItem]) {
  Object.assign(kind.prototype, {
    text() {
      return this.call("text");
    },
    setText(text) {
      return this.call("set_text", { text });
    },
    isEnabled() {
      return this.call("is_enabled");
    },
    setEnabled(enabled) {
      return this.call("set_enabled", { enabled });
    },
  });
}

export class CheckMenuItem extends MenuItem {
  constructor(rid, id) {
    super(rid, id, "Check");
  }

  /** options: { id?, text, checked?, enabled?, accelerator?, action? } */
  static async new(options) {
    return create(CheckMenuItem, "Check", options);
  }

  isChecked() {
    return this.call("is_checked");
  }

  setChecked(checked) {
    return this.call("set_checked", { checked });
  }
}

export class IconMenuItem extends MenuItem {
  constructor(rid, id) {
    super(rid, id, "Icon");
  }

  /** options: { id?, text, icon?: Image, enabled?, accelerator?, action? } */
  static async new(options) {
    return create(IconMenuItem, "Icon", options);
  }

  /** An Image, or null for none. */
  setIcon(icon) {
    return this.call("set_icon", { icon });
  }
}

export class PredefinedMenuItem extends MenuItemBase {
  constructor(rid, id) {
    super(rid, id, "Predefined");
  }

  /** options: { item: "Separator" | "Copy" | "Cut" | "Paste" | "SelectAll" | "Undo" | "Redo" | "Minimize" |
   *  "Maximize" | "Fullscreen" | "Hide" | "HideOthers" | "ShowAll" | "CloseWindow" | "Quit" | "About" |
   *  "Services" | "BringAllToFront", text? } */
  static async new(options) {
    return create(PredefinedMenuItem, "Predefined", options);
  }

  text() {
    return this.call("text");
  }

  setText(text) {
    return this.call("set_text", { text });
  }
}

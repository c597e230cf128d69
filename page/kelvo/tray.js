import { Channel, invoke } from "./core.js";
import { Resource } from "./resource.js";

// The event channel of each tray icon this page made, by tray id: released when the icon goes.
const handlers = new Map();

async function releasingHandler(id, call) {
  try {
    return await call();
  } finally {
    handlers.get(id)?.close();
    handlers.delete(id);
  }
}

/** An icon in the system's notification area. */
export class TrayIcon extends Resource {
  #id;

  constructor(rid, id) {
    super(rid);
    this.#id = id;
  }

  get id() {
    return this.#id;
  }

  /** options: { id?, icon?: Image, menu?: Menu, tooltip?, title?, tempDirPath?, iconAsTemplate?,
   *  showMenuOnLeftClick? (default true), action?: (event) => void } */
  static async new(options = {}) {
    const { action, ...rest } = options;
    const handler = new Channel((event) => action?.(event));
    try {
      const [rid, id] = await invoke("plugin:tray|new", { ...rest, handler });
      handlers.get(id)?.close();
      handlers.set(id, handler);
      return new TrayIcon(rid, id);
    } catch (error) {
      handler.close();
      throw error;
    }
  }

  /** The tray icon with `id`, or null. */
  static async getById(id) {
    const rid = await invoke("plugin:tray|get_by_id", { id });
    return rid === null ? null : new TrayIcon(rid, id);
  }

  /** Takes the tray icon with `id` out of the notification area and releases it. */
  static removeById(id) {
    return releasingHandler(id, () => invoke("plugin:tray|remove_by_id", { id }));
  }

  /** Takes the icon out of the notification area and releases it. */
  close() {
    return releasingHandler(this.#id, () => super.close());
  }

  #call(command, args) {
    return invoke("plugin:tray|" + command, { rid: this.rid, ...args });
  }

  /** An Image, or null for the shell's default icon. */
  setIcon(icon) {
    return this.#call("set_icon", { icon });
  }

  setMenu(menu) {
    return this.#call("set_menu", { menu });
  }

  setTooltip(tooltip) {
    return this.#call("set_tooltip", { tooltip });
  }

  setTitle(title) {
    return this.#call("set_title", { title });
  }

  setVisible(visible) {
    return this.#call("set_visible", { visible });
  }

  /** Where icon files go on platforms that hand icons over as files (none here); stored only. */
  setTempDirPath(path) {
    return this.#call("set_temp_dir_path", { path });
  }

  /** Template icons exist on another platform only: accepted, no effect here. */
  setIconAsTemplate(asTemplate) {
    return this.#call("set_icon_as_template", { asTemplate });
  }

  /** Sets the icon; the template flag has no effect here. */
  setIconWithAsTemplate(icon, asTemplate) {
    return this.#call("set_icon_with_as_template", { icon, asTemplate });
  }

  setShowMenuOnLeftClick(onLeft) {
    return this.#call("set_show_menu_on_left_click", { onLeft });
  }
}

import { currentLabels, invoke } from "./core.js";

// A window of the shell, by label. Positions and sizes are physical pixels.
export class Window {
  constructor(label) {
    this.label = label;
  }

  #get(command, args = {}) {
    return invoke("plugin:window|" + command, { label: this.label, ...args });
  }

  title() { return this.#get("title"); }
  scaleFactor() { return this.#get("scale_factor"); }
  innerPosition() { return this.#get("inner_position"); }
  outerPosition() { return this.#get("outer_position"); }
  innerSize() { return this.#get("inner_size"); }
  outerSize() { return this.#get("outer_size"); }
  isFullscreen() { return this.#get("is_fullscreen"); }
  isMinimized() { return this.#get("is_minimized"); }
  isMaximized() { return this.#get("is_maximized"); }
  isFocused() { return this.#get("is_focused"); }
  isDecorated() { return this.#get("is_decorated"); }
  isResizable() { return this.#get("is_resizable"); }
  isMaximizable() { return this.#get("is_maximizable"); }
  isMinimizable() { return this.#get("is_minimizable"); }
  isClosable() { return this.#get("is_closable"); }
  isVisible() { return this.#get("is_visible"); }
  isEnabled() { return this.#get("is_enabled"); }
  isAlwaysOnTop() { return this.#get("is_always_on_top"); }
  /** The monitor the window is mostly on, or null. */
  currentMonitor() { return this.#get("current_monitor"); }
  /** "light" or "dark": the theme set for the window, or the system's. */
  theme() { return this.#get("theme"); }
  /** "light", "dark", or null to follow the system. */
  setTheme(theme) { return this.#get("set_theme", { theme }); }
  /** Maximises a restored window, restores a maximised one. */
  toggleMaximize() { return this.#get("internal_toggle_maximize"); }
  /** Null: these name other platforms' windowing objects. */
  activityName() { return this.#get("activity_name"); }
  sceneIdentifier() { return this.#get("scene_identifier"); }

  /** The calling page's own window. */
  static current() {
    return new Window(currentLabels().window);
  }

  static async getAll() {
    return (await invoke("plugin:window|get_all_windows")).map((label) => new Window(label));
  }
}

export const availableMonitors = () => invoke("plugin:window|available_monitors");
export const primaryMonitor = () => invoke("plugin:window|primary_monitor");
export const monitorFromPoint = (x, y) => invoke("plugin:window|monitor_from_point", { x, y });
export const cursorPosition = () => invoke("plugin:window|cursor_position");

// Type declarations of the Kelvo desktop page client (kelvo.js).

export { Channel, currentLabels, invoke, isKelvo, transformCallback } from "./kelvo/core.js";
export { app } from "./kelvo/app.js";
export { process } from "./kelvo/process.js";
export { Resource } from "./kelvo/resource.js";
export { updater, Update } from "./kelvo/updater.js";
export { BaseDirectory, path, type BaseDirectoryName } from "./kelvo/path.js";
export { EventTarget, emit, emitTo, listen, once, type Event, type EventTargetValue, type UnlistenFn } from "./kelvo/event.js";
export { Image } from "./kelvo/image.js";
export { CheckMenuItem, IconMenuItem, Menu, MenuItem, PredefinedMenuItem, Submenu } from "./kelvo/menu.js";
export { TrayIcon } from "./kelvo/tray.js";
export {
  Window, availableMonitors, cursorPosition, monitorFromPoint, primaryMonitor,
  type Monitor, type PhysicalPosition, type PhysicalSize, type Theme,
} from "./kelvo/window.js";
export { Webview } from "./kelvo/webview.js";

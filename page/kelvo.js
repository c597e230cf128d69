// Kelvo desktop page client: typed wrappers over the shell's page bridge, one module per command group.
// Every call returns a Promise that rejects with the shell's error text.

export { Channel, currentLabels, invoke, isKelvo, transformCallback } from "./kelvo/core.js";
export { app } from "./kelvo/app.js";
export { process } from "./kelvo/process.js";
export { Resource } from "./kelvo/resource.js";
export { updater, Update } from "./kelvo/updater.js";
export { BaseDirectory, path } from "./kelvo/path.js";
export { EventTarget, emit, emitTo, listen, once } from "./kelvo/event.js";
export { Image } from "./kelvo/image.js";
export { CheckMenuItem, IconMenuItem, Menu, MenuItem, PredefinedMenuItem, Submenu } from "./kelvo/menu.js";
export { TrayIcon } from "./kelvo/tray.js";
export { Window, availableMonitors, cursorPosition, monitorFromPoint, primaryMonitor } from "./kelvo/window.js";
export { Webview } from "./kelvo/webview.js";

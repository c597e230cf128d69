// Type declarations of the Kelvo desktop page client (kelvo.js).

export {
  Channel, currentLabels, invoke, isKelvo, transformCallback,
  type ChannelRef, type CommandArgs, type CommandId, type CommandResult, type Commands, type InvokeOptions, type Rid,
} from "./kelvo/core.js";
export { app, type AppEventName, type AppEventPayloads, type AppListenerMessage } from "./kelvo/app.js";
export { process } from "./kelvo/process.js";
export { Resource } from "./kelvo/resource.js";
export {
  updater, Update, type CheckOptions, type DownloadEvent, type DownloadOptions, type UpdateSummary,
} from "./kelvo/updater.js";
export { BaseDirectory, path, type BaseDirectoryName } from "./kelvo/path.js";
export { EventTarget, emit, emitTo, listen, once, type Event, type EventTargetValue, type UnlistenFn } from "./kelvo/event.js";
export { Image, type ImageBytes } from "./kelvo/image.js";
export {
  CheckMenuItem, IconMenuItem, Menu, MenuItem, PredefinedMenuItem, Submenu,
  type AnyMenuItem, type CheckMenuItemOptions, type IconMenuItemOptions, type MenuItemLike, type MenuItemOptions,
  type MenuItemRef, type MenuKind, type MenuNode, type MenuNodeOptions, type MenuOptions, type Point,
  type PredefinedItemName, type PredefinedMenuItemOptions, type SubmenuOptions,
} from "./kelvo/menu.js";
export { TrayIcon, type TrayIconEvent, type TrayIconOptions } from "./kelvo/tray.js";
export {
  Window, availableMonitors, cursorPosition, monitorFromPoint, primaryMonitor,
  type Monitor, type PhysicalPosition, type PhysicalSize, type Theme,
} from "./kelvo/window.js";
export { Webview } from "./kelvo/webview.js";

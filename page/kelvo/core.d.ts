// Type declarations of the page bridge (kelvo/core.js), with the argument and result types of every command
// the shell permits its pages.

import type { AppListenerMessage, AppEventName } from "./app.js";
import type { Event, EventTargetValue } from "./event.js";
import type { MenuItemRef, MenuKind, MenuNode, MenuNodeOptions, Point } from "./menu.js";
import type { BaseDirectoryName } from "./path.js";
import type { Resource } from "./resource.js";
import type { TrayIconEvent } from "./tray.js";
import type { CheckOptions, DownloadEvent, DownloadOptions, UpdateSummary } from "./updater.js";
import type { Monitor, PhysicalPosition, PhysicalSize, Theme } from "./window.js";

/** A native object as a command argument: its resource id, or the object itself (sent as its id). */
export type Rid = number | Resource;

/** A channel as a command argument: the object, or the text it is sent as. */
export type ChannelRef<T> = Channel<T> | `__CHANNEL__:${number}`;

type NoArgs = Record<string, never>;
type Label = { label?: string | null };
type MenuTarget = { rid: Rid; kind?: MenuKind };
type TrayTarget = { rid: Rid };
type Items = MenuItemRef | MenuItemRef[];

/** Every command a page of the shell may call: its identifier, its argument object and its result. */
export interface Commands {
  "plugin:app|version": { args: NoArgs; result: string };
  "plugin:app|name": { args: NoArgs; result: string };
  "plugin:app|vorle_version": { args: NoArgs; result: string };
  "plugin:app|identifier": { args: NoArgs; result: string };
  "plugin:app|bundle_type": { args: NoArgs; result: string };
  "plugin:app|register_listener": {
    args: { event: AppEventName; handler: ChannelRef<AppListenerMessage> };
    result: number;
  };
  "plugin:app|remove_listener": { args: { event: AppEventName; id: number }; result: null };
  "plugin:app|supports_multiple_windows": { args: NoArgs; result: boolean };

  "plugin:event|listen": {
    args: { event: string; target?: EventTargetValue | string | null; handler: ChannelRef<Event<unknown>> };
    result: number;
  };
  "plugin:event|unlisten": { args: { event: string; eventId: number }; result: null };
  "plugin:event|emit": { args: { event: string; payload?: unknown }; result: null };
  "plugin:event|emit_to": { args: { target: EventTargetValue | string; event: string; payload?: unknown }; result: null };

  "plugin:image|new": { args: { rgba: number[]; width: number; height: number }; result: number };
  "plugin:image|from_bytes": { args: { bytes: number[] }; result: number };
  "plugin:image|from_path": { args: { path: string }; result: number };
  "plugin:image|rgba": { args: { rid: Rid }; result: number[] };
  "plugin:image|size": { args: { rid: Rid }; result: { width: number; height: number } };

  "plugin:menu|new": {
    args: { kind: MenuKind; options?: MenuNodeOptions | null; handler?: ChannelRef<{ id: string }> | null };
    result: [rid: number, id: string];
  };
  "plugin:menu|append": { args: MenuTarget & { items: Items }; result: null };
  "plugin:menu|prepend": { args: MenuTarget & { items: Items }; result: null };
  "plugin:menu|insert": { args: MenuTarget & { items: Items; position: number }; result: null };
  "plugin:menu|remove": { args: MenuTarget & { item: Rid }; result: null };
  "plugin:menu|remove_at": { args: MenuTarget & { position: number }; result: MenuNode | null };
  "plugin:menu|items": { args: MenuTarget; result: MenuNode[] };
  "plugin:menu|get": { args: MenuTarget & { id: string }; result: MenuNode | null };
  "plugin:menu|popup": { args: MenuTarget & { at?: Point | null; window?: string | null }; result: null };
  "plugin:menu|create_default": {
    args: { handler?: ChannelRef<{ id: string }> | null };
    result: [rid: number, id: string];
  };
  "plugin:menu|set_as_app_menu": { args: MenuTarget; result: null };
  "plugin:menu|set_as_window_menu": { args: MenuTarget & { window?: string | null }; result: null };
  "plugin:menu|text": { args: MenuTarget; result: string };
  "plugin:menu|set_text": { args: MenuTarget & { text: string }; result: null };
  "plugin:menu|is_enabled": { args: MenuTarget; result: boolean };
  "plugin:menu|set_enabled": { args: MenuTarget & { enabled: boolean }; result: null };
  "plugin:menu|set_accelerator": { args: MenuTarget & { accelerator: string | null }; result: null };
  "plugin:menu|set_as_windows_menu_for_nsapp": { args: MenuTarget; result: null };
  "plugin:menu|set_as_help_menu_for_nsapp": { args: MenuTarget; result: null };
  "plugin:menu|is_checked": { args: MenuTarget; result: boolean };
  "plugin:menu|set_checked": { args: MenuTarget & { checked: boolean }; result: null };
  "plugin:menu|set_icon": { args: MenuTarget & { icon: Rid | null }; result: null };

  "plugin:path|resolve_directory": {
    args: { directory: BaseDirectoryName | number; path?: string | null };
    result: string;
  };
  "plugin:path|resolve": { args: { paths: string[] }; result: string };
  "plugin:path|normalize": { args: { path: string }; result: string };
  "plugin:path|join": { args: { paths: string[] }; result: string };
  "plugin:path|dirname": { args: { path: string }; result: string };
  "plugin:path|extname": { args: { path: string }; result: string };
  "plugin:path|basename": { args: { path: string; ext?: string | null }; result: string };
  "plugin:path|is_absolute": { args: { path: string }; result: boolean };

  "plugin:resources|close": { args: { rid: Rid }; result: null };

  "plugin:tray|new": {
    args: {
      handler: ChannelRef<TrayIconEvent>;
      id?: string | null;
      icon?: Rid | null;
      menu?: Rid | null;
      tooltip?: string | null;
      title?: string | null;
      tempDirPath?: string | null;
      iconAsTemplate?: boolean | null;
      showMenuOnLeftClick?: boolean | null;
    };
    result: [rid: number, id: string];
  };
  "plugin:tray|get_by_id": { args: { id: string }; result: number | null };
  "plugin:tray|remove_by_id": { args: { id: string }; result: null };
  "plugin:tray|set_icon": { args: TrayTarget & { icon: Rid | null }; result: null };
  "plugin:tray|set_menu": { args: TrayTarget & { menu: Rid | null }; result: null };
  "plugin:tray|set_tooltip": { args: TrayTarget & { tooltip: string | null }; result: null };
  "plugin:tray|set_title": { args: TrayTarget & { title: string | null }; result: null };
  "plugin:tray|set_visible": { args: TrayTarget & { visible: boolean }; result: null };
  "plugin:tray|set_temp_dir_path": { args: TrayTarget & { path: string | null }; result: null };
  "plugin:tray|set_icon_as_template": { args: TrayTarget & { asTemplate: boolean }; result: null };
  "plugin:tray|set_icon_with_as_template": {
    args: TrayTarget & { icon: Rid | null; asTemplate?: boolean | null };
    result: null;
  };
  "plugin:tray|set_show_menu_on_left_click": { args: TrayTarget & { onLeft: boolean }; result: null };

  "plugin:webview|get_all_webviews": { args: NoArgs; result: { label: string; windowLabel: string }[] };
  "plugin:webview|webview_position": { args: Label; result: PhysicalPosition };
  "plugin:webview|webview_size": { args: Label; result: PhysicalSize };
  "plugin:webview|internal_toggle_devtools": { args: Label; result: null };

  "plugin:window|get_all_windows": { args: NoArgs; result: string[] };
  "plugin:window|scale_factor": { args: Label; result: number };
  "plugin:window|inner_position": { args: Label; result: PhysicalPosition };
  "plugin:window|outer_position": { args: Label; result: PhysicalPosition };
  "plugin:window|inner_size": { args: Label; result: PhysicalSize };
  "plugin:window|outer_size": { args: Label; result: PhysicalSize };
  "plugin:window|is_fullscreen": { args: Label; result: boolean };
  "plugin:window|is_minimized": { args: Label; result: boolean };
  "plugin:window|is_maximized": { args: Label; result: boolean };
  "plugin:window|is_focused": { args: Label; result: boolean };
  "plugin:window|is_decorated": { args: Label; result: boolean };
  "plugin:window|is_resizable": { args: Label; result: boolean };
  "plugin:window|is_maximizable": { args: Label; result: boolean };
  "plugin:window|is_minimizable": { args: Label; result: boolean };
  "plugin:window|is_closable": { args: Label; result: boolean };
  "plugin:window|is_visible": { args: Label; result: boolean };
  "plugin:window|is_enabled": { args: Label; result: boolean };
  "plugin:window|title": { args: Label; result: string };
  "plugin:window|current_monitor": { args: Label; result: Monitor | null };
  "plugin:window|primary_monitor": { args: NoArgs; result: Monitor | null };
  "plugin:window|monitor_from_point": { args: { x: number; y: number }; result: Monitor | null };
  "plugin:window|available_monitors": { args: NoArgs; result: Monitor[] };
  "plugin:window|cursor_position": { args: NoArgs; result: PhysicalPosition };
  "plugin:window|theme": { args: Label; result: Theme };
  "plugin:window|is_always_on_top": { args: Label; result: boolean };
  "plugin:window|activity_name": { args: Label; result: null };
  "plugin:window|scene_identifier": { args: Label; result: null };
  "plugin:window|internal_toggle_maximize": { args: Label; result: null };
  "plugin:window|set_theme": { args: Label & { theme?: Theme | null }; result: null };

  "plugin:updater|check": { args: CheckOptions; result: UpdateSummary | null };
  "plugin:updater|download": {
    args: DownloadOptions & { rid: Rid; onEvent: ChannelRef<DownloadEvent> };
    result: number;
  };
  /** Never resolves: on success the shell ends. */
  "plugin:updater|install": { args: { updateRid: Rid; bytesRid: Rid }; result: never };
  /** Never resolves: on success the shell ends. */
  "plugin:updater|download_and_install": {
    args: DownloadOptions & { rid: Rid; onEvent: ChannelRef<DownloadEvent> };
    result: never;
  };

  "plugin:process|exit": { args: { code: number }; result: null };
  "plugin:process|restart": { args: NoArgs; result: null };

  /** Collects a large channel message; the bridge calls it, pages need not. */
  "plugin:__channel__|fetch": { args: { id: number }; result: unknown };
}

/** A command identifier the shell permits, such as "plugin:app|version". */
export type CommandId = keyof Commands;
export type CommandArgs<C extends CommandId> = Commands[C]["args"];
export type CommandResult<C extends CommandId> = Commands[C]["result"];

/** What the bridge passes along with a call; no command reads it yet. */
export type InvokeOptions = Record<string, unknown>;

// Commands whose every argument is optional may be called without an argument object.
type InvokeRest<C extends CommandId> = {} extends CommandArgs<C>
  ? [args?: CommandArgs<C>, options?: InvokeOptions]
  : [args: CommandArgs<C>, options?: InvokeOptions];

/** True when the page runs inside the Kelvo shell. */
export function isKelvo(): boolean;

/**
 * Calls a native command, e.g. invoke("plugin:app|version"). Rejects with the shell's error text (a string),
 * also outside the shell.
 */
export function invoke<C extends CommandId>(cmd: C, ...rest: InvokeRest<C>): Promise<CommandResult<C>>;

/** Registers a page callback the shell can call; returns its id. Throws outside the shell. */
export function transformCallback(callback: (value: unknown) => void, once?: boolean): number;

/** A stream of messages from a native command, delivered one at a time and in order. */
export class Channel<T = unknown> {
  /** Throws outside the shell. */
  constructor(onmessage?: (message: T) => void);
  onmessage: (message: T) => void;
  readonly id: number;
  /** Stops delivering messages to this channel. */
  close(): void;
  toJSON(): `__CHANNEL__:${number}`;
}

/** The labels of the window and web view this page runs in. Throws outside the shell. */
export function currentLabels(): { window: string; webview: string };

declare global {
  interface Window {
    readonly isKelvo?: true;
    readonly __KELVO__?: {
      plugins: Record<string, unknown>;
      metadata: { currentWindow: { label: string }; currentWebview: { label: string } };
      invoke(cmd: string, args?: Record<string, unknown>, options?: InvokeOptions): Promise<unknown>;
      transformCallback(callback: (value: unknown) => void, once?: boolean): number;
      unregisterCallback(id: number): void;
    };
  }
}

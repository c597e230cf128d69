import type { Rid } from "./core.js";
import { Image } from "./image.js";
import { Resource } from "./resource.js";

export type MenuKind = "Menu" | "Submenu" | "MenuItem" | "Check" | "Icon" | "Predefined";
export type PredefinedItemName =
  | "Separator" | "Copy" | "Cut" | "Paste" | "SelectAll" | "Undo" | "Redo" | "Minimize" | "Maximize"
  | "Fullscreen" | "Hide" | "HideOthers" | "ShowAll" | "CloseWindow" | "Quit" | "About" | "Services"
  | "BringAllToFront";

/** A node as the shell reports it in results. */
export interface MenuNode {
  rid: number;
  kind: MenuKind;
  id: string;
}

/** A new node's options as the shell reads them; the kind follows from the keys. */
export interface MenuNodeOptions {
  id?: string;
  text?: string;
  enabled?: boolean;
  checked?: boolean;
  accelerator?: string | null;
  icon?: Rid | null;
  item?: PredefinedItemName;
  items?: MenuItemRef | MenuItemRef[];
}

/** An item as the shell reads it: an existing node's rid, or the options of a new one. */
export type MenuItemRef = Rid | MenuNodeOptions;

export interface MenuItemOptions {
  id?: string;
  text?: string;
  enabled?: boolean;
  /** e.g. "CmdOrCtrl+Shift+Q" */
  accelerator?: string | null;
  /** Called with the item's id when the user chooses it. */
  action?: (id: string) => void;
}
export interface CheckMenuItemOptions extends MenuItemOptions {
  checked?: boolean;
}
export interface IconMenuItemOptions extends MenuItemOptions {
  icon?: Image | number | null;
}
export interface PredefinedMenuItemOptions {
  id?: string;
  item: PredefinedItemName;
  text?: string;
}
export interface SubmenuOptions {
  id?: string;
  text?: string;
  enabled?: boolean;
  items?: MenuItemLike | MenuItemLike[];
}
export interface MenuOptions {
  id?: string;
  items?: MenuItemLike | MenuItemLike[];
}
/** An item where menus take items: a handle, or the options of a new item. */
export type MenuItemLike =
  | AnyMenuItem
  | MenuItemOptions
  | CheckMenuItemOptions
  | IconMenuItemOptions
  | PredefinedMenuItemOptions
  | SubmenuOptions;
export interface Point {
  x: number;
  y: number;
}

/** A handle of any kind, as `items()`, `get()` and `removeAt()` give them. */
export type AnyMenuItem = Menu | Submenu | MenuItem | CheckMenuItem | IconMenuItem | PredefinedMenuItem;

// The two bases are the module's own: not exported, so that nothing imports them.
declare class MenuItemBase extends Resource {
  constructor(rid: number, id: string, kind: MenuKind);
  readonly id: string;
  readonly kind: MenuKind;
  /** The page-side actions of the items made with this node, by item id. */
  actions: Map<string, (id: string) => void>;
  /** Calls `plugin:menu|<command>` about this node. */
  call(command: string, args?: Record<string, unknown>): Promise<unknown>;
}
declare class MenuContainer extends MenuItemBase {
  append(items: MenuItemLike | MenuItemLike[]): Promise<null>;
  prepend(items: MenuItemLike | MenuItemLike[]): Promise<null>;
  insert(items: MenuItemLike | MenuItemLike[], position: number): Promise<null>;
  remove(item: AnyMenuItem | number): Promise<null>;
  removeAt(position: number): Promise<AnyMenuItem | null>;
  items(): Promise<AnyMenuItem[]>;
  get(id: string): Promise<AnyMenuItem | null>;
  popup(at?: Point | null, window?: string | null): Promise<null>;
  /** Another platform's application menus: null here. */
  setAsWindowsMenuForNSApp(): Promise<null>;
  setAsHelpMenuForNSApp(): Promise<null>;
}

export class Menu extends MenuContainer {
  constructor(rid: number, id: string);
  static new(options?: MenuOptions): Promise<Menu>;
  static default(): Promise<Menu>;
  setAsAppMenu(): Promise<null>;
  setAsWindowMenu(window?: string | null): Promise<null>;
}
export class Submenu extends MenuContainer {
  constructor(rid: number, id: string);
  static new(options?: SubmenuOptions): Promise<Submenu>;
  text(): Promise<string>;
  setText(text: string): Promise<null>;
  isEnabled(): Promise<boolean>;
  setEnabled(enabled: boolean): Promise<null>;
}
export class MenuItem extends MenuItemBase {
  constructor(rid: number, id: string, kind?: MenuKind);
  static new(options?: MenuItemOptions): Promise<MenuItem>;
  text(): Promise<string>;
  setText(text: string): Promise<null>;
  isEnabled(): Promise<boolean>;
  setEnabled(enabled: boolean): Promise<null>;
  setAccelerator(accelerator: string | null): Promise<null>;
}
export class CheckMenuItem extends MenuItem {
  constructor(rid: number, id: string);
  static new(options?: CheckMenuItemOptions): Promise<CheckMenuItem>;
  isChecked(): Promise<boolean>;
  setChecked(checked: boolean): Promise<null>;
}
export class IconMenuItem extends MenuItem {
  constructor(rid: number, id: string);
  static new(options?: IconMenuItemOptions): Promise<IconMenuItem>;
  setIcon(icon: Image | number | null): Promise<null>;
}
export class PredefinedMenuItem extends MenuItemBase {
  constructor(rid: number, id: string);
  static new(options: PredefinedMenuItemOptions): Promise<PredefinedMenuItem>;
  text(): Promise<string>;
  setText(text: string): Promise<null>;
}

export {};

import { Image } from "./image.js";
import { Resource } from "./resource.js";

export type MenuKind = "Menu" | "Submenu" | "MenuItem" | "Check" | "Icon" | "Predefined";
export type PredefinedItemName =
  | "Separator" | "Copy" | "Cut" | "Paste" | "SelectAll" | "Undo" | "Redo" | "Minimize" | "Maximize"
  | "Fullscreen" | "Hide" | "HideOthers" | "ShowAll" | "CloseWindow" | "Quit" | "About" | "Services"
  | "BringAllToFront";

export interface MenuItemOptions {
  id?: string;
  text: string;
  enabled?: boolean;
  /** e.g. "CmdOrCtrl+Shift+Q" */
  accelerator?: string | null;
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
export type MenuItemLike =
  | MenuItemBase
  | MenuItemOptions
  | CheckMenuItemOptions
  | IconMenuItemOptions
  | PredefinedMenuItemOptions
  | SubmenuOptions;
export interface SubmenuOptions {
  id?: string;
  text: string;
  enabled?: boolean;
  items?: MenuItemLike[];
}
export interface MenuOptions {
  id?: string;
  items?: MenuItemLike[];
}
export interface Point {
  x: number;
  y: number;
}

declare class MenuItemBase extends Resource {
  readonly id: string;
  readonly kind: MenuKind;
}
declare class MenuContainer extends MenuItemBase {
  append(items: MenuItemLike | MenuItemLike[]): Promise<void>;
  prepend(items: MenuItemLike | MenuItemLike[]): Promise<void>;
  insert(items: MenuItemLike | MenuItemLike[], position: number): Promise<void>;
  remove(item: MenuItemBase): Promise<void>;
  removeAt(position: number): Promise<MenuItemBase | null>;
  items(): Promise<MenuItemBase[]>;
  get(id: string): Promise<MenuItemBase | null>;
  popup(at?: Point | null, window?: string | null): Promise<void>;
}

export class Menu extends MenuContainer {
  static new(options?: MenuOptions): Promise<Menu>;
  static default(): Promise<Menu>;
  setAsAppMenu(): Promise<void>;
  setAsWindowMenu(window?: string | null): Promise<void>;
  /** Another platform's application menus: null here. */
  setAsWindowsMenuForNSApp(): Promise<null>;
  setAsHelpMenuForNSApp(): Promise<null>;
}
export class Submenu extends MenuContainer {
  static new(options: SubmenuOptions): Promise<Submenu>;
  text(): Promise<string>;
  setText(text: string): Promise<void>;
  isEnabled(): Promise<boolean>;
  setEnabled(enabled: boolean): Promise<void>;
  setAsWindowsMenuForNSApp(): Promise<null>;
  setAsHelpMenuForNSApp(): Promise<null>;
}
export class MenuItem extends MenuItemBase {
  static new(options: MenuItemOptions): Promise<MenuItem>;
  text(): Promise<string>;
  setText(text: string): Promise<void>;
  isEnabled(): Promise<boolean>;
  setEnabled(enabled: boolean): Promise<void>;
  setAccelerator(accelerator: string | null): Promise<void>;
}
export class CheckMenuItem extends MenuItem {
  static new(options: CheckMenuItemOptions): Promise<CheckMenuItem>;
  isChecked(): Promise<boolean>;
  setChecked(checked: boolean): Promise<void>;
}
export class IconMenuItem extends MenuItem {
  static new(options: IconMenuItemOptions): Promise<IconMenuItem>;
  setIcon(icon: Image | number | null): Promise<void>;
}
export class PredefinedMenuItem extends MenuItemBase {
  static new(options: PredefinedMenuItemOptions): Promise<PredefinedMenuItem>;
  text(): Promise<string>;
  setText(text: string): Promise<void>;
}

import { Image } from "./image.js";
import { Menu, Submenu } from "./menu.js";
import { Resource } from "./resource.js";

export interface TrayIconEvent {
  type: "Click" | "DoubleClick";
  id: string;
  button: "Left" | "Right" | "Middle";
  /** Clicks only. */
  buttonState?: "Down" | "Up";
  position: { x: number; y: number };
  rect: { position: { x: number; y: number }; size: { width: number; height: number } };
}

export interface TrayIconOptions {
  id?: string;
  icon?: Image | number | null;
  menu?: Menu | Submenu | null;
  tooltip?: string;
  title?: string;
  tempDirPath?: string;
  iconAsTemplate?: boolean;
  showMenuOnLeftClick?: boolean;
  action?: (event: TrayIconEvent) => void;
}

export class TrayIcon extends Resource {
  constructor(rid: number, id: string);
  readonly id: string;
  static new(options?: TrayIconOptions): Promise<TrayIcon>;
  static getById(id: string): Promise<TrayIcon | null>;
  /** Takes the icon out of the notification area and releases it and its event channel. */
  static removeById(id: string): Promise<null>;
  /** Takes the icon out of the notification area and releases it and its event channel. */
  close(): Promise<null>;
  setIcon(icon: Image | number | null): Promise<null>;
  setMenu(menu: Menu | Submenu | null): Promise<null>;
  setTooltip(tooltip: string | null): Promise<null>;
  setTitle(title: string | null): Promise<null>;
  setVisible(visible: boolean): Promise<null>;
  setTempDirPath(path: string | null): Promise<null>;
  setIconAsTemplate(asTemplate: boolean): Promise<null>;
  setIconWithAsTemplate(icon: Image | number | null, asTemplate: boolean): Promise<null>;
  setShowMenuOnLeftClick(onLeft: boolean): Promise<null>;
}

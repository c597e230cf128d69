export interface PhysicalPosition { x: number; y: number }
export interface PhysicalSize { width: number; height: number }
export interface Monitor {
  name: string | null;
  position: PhysicalPosition;
  size: PhysicalSize;
  workArea: { position: PhysicalPosition; size: PhysicalSize };
  scaleFactor: number;
}
export type Theme = "light" | "dark";

export class Window {
  constructor(label: string);
  readonly label: string;
  title(): Promise<string>;
  scaleFactor(): Promise<number>;
  innerPosition(): Promise<PhysicalPosition>;
  outerPosition(): Promise<PhysicalPosition>;
  innerSize(): Promise<PhysicalSize>;
  outerSize(): Promise<PhysicalSize>;
  isFullscreen(): Promise<boolean>;
  isMinimized(): Promise<boolean>;
  isMaximized(): Promise<boolean>;
  isFocused(): Promise<boolean>;
  isDecorated(): Promise<boolean>;
  isResizable(): Promise<boolean>;
  isMaximizable(): Promise<boolean>;
  isMinimizable(): Promise<boolean>;
  isClosable(): Promise<boolean>;
  isVisible(): Promise<boolean>;
  isEnabled(): Promise<boolean>;
  isAlwaysOnTop(): Promise<boolean>;
  currentMonitor(): Promise<Monitor | null>;
  theme(): Promise<Theme>;
  setTheme(theme: Theme | null): Promise<null>;
  toggleMaximize(): Promise<null>;
  activityName(): Promise<null>;
  sceneIdentifier(): Promise<null>;
  static current(): Window;
  static getAll(): Promise<Window[]>;
}

export function availableMonitors(): Promise<Monitor[]>;
export function primaryMonitor(): Promise<Monitor | null>;
export function monitorFromPoint(x: number, y: number): Promise<Monitor | null>;
export function cursorPosition(): Promise<PhysicalPosition>;

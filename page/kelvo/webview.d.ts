import type { PhysicalPosition, PhysicalSize } from "./window.js";

export class Webview {
  constructor(label: string, windowLabel?: string);
  readonly label: string;
  readonly windowLabel: string;
  position(): Promise<PhysicalPosition>;
  size(): Promise<PhysicalSize>;
  toggleDevtools(): Promise<null>;
  static current(): Webview;
  static getAll(): Promise<Webview[]>;
}

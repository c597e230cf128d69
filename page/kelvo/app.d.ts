export const app: {
  getName(): Promise<string>;
  getVersion(): Promise<string>;
  getIdentifier(): Promise<string>;
  getShellVersion(): Promise<string>;
  getBundleType(): Promise<string>;
  supportsMultipleWindows(): Promise<boolean>;
  onExitRequested(handler: (event: { code: number }) => void | Promise<void>): Promise<() => Promise<void>>;
  onThemeChanged(handler: (event: { theme: "light" | "dark" }) => void): Promise<() => Promise<void>>;
};

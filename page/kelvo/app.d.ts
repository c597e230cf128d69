export const app: {
  getName(): Promise<string>;
  getVersion(): Promise<string>;
  getIdentifier(): Promise<string>;
  getShellVersion(): Promise<string>;
  getBundleType(): Promise<string>;
  supportsMultipleWindows(): Promise<boolean>;
};

import { invoke } from "./core.js";

export const app = {
  getName: () => invoke("plugin:app|name"),
  getVersion: () => invoke("plugin:app|version"),
  getIdentifier: () => invoke("plugin:app|identifier"),
  getShellVersion: () => invoke("plugin:app|vorle_version"),
  getBundleType: () => invoke("plugin:app|bundle_type"),
  supportsMultipleWindows: () => invoke("plugin:app|supports_multiple_windows"),
};

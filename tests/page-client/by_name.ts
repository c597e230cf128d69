// A page project that depends on the client by path (node_modules/kelvo-page-client) and imports it by name:
// the package's `exports` lead to the declarations and to the modules.
import { invoke, type DownloadEvent } from "kelvo-page-client";
import { Update } from "kelvo-page-client/kelvo/updater.js";

export const version: Promise<string> = invoke("plugin:app|version");
export const finished: DownloadEvent = { event: "Finished" };
export const make = (rid: number): Update =>
  new Update({ rid, currentVersion: "0.1.0", version: "9.0.0", date: null, body: null, rawJson: {} });

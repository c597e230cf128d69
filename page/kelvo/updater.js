import { Channel, invoke } from "./core.js";
import { Resource } from "./resource.js";

// Runs `call` with a progress channel that is released once the call has settled: the shell sends the
// last event before its answer.
async function withProgress(onEvent, call) {
  const channel = new Channel(onEvent);
  try {
    return await call(channel);
  } finally {
    channel.close();
  }
}

/**
 * An available update, as a check found it. download() fetches and verifies its package, install() hands
 * the downloaded package to its installer (the shell exits), downloadAndInstall() does both at once.
 * Progress arrives as {event: "Started", data: {contentLength}}, {event: "Progress", data: {chunkLength}}
 * and {event: "Finished"}.
 */
export class Update extends Resource {
  #package = null;  // rid of the downloaded, verified package

  constructor(summary) {
    super(summary.rid);
    this.currentVersion = summary.currentVersion;
    this.version = summary.version;
    this.date = summary.date;
    this.body = summary.body;
    this.rawJson = summary.rawJson;
  }

  /** Downloads and verifies the package; options: {headers: [[name, value]], timeout: milliseconds}. */
  async download(onEvent = () => {}, options = {}) {
    const rid = await withProgress(onEvent, (channel) =>
      invoke("plugin:updater|download", { ...options, rid: this.rid, onEvent: channel }),
    );
    if (this.#package !== null) await invoke("plugin:resources|close", { rid: this.#package }).catch(() => {});
    this.#package = rid;
  }

  /** Installs the package download() fetched; on success the shell exits and this never resolves. */
  async install() {
    if (this.#package === null) throw "the update has not been downloaded";
    return invoke("plugin:updater|install", { updateRid: this.rid, bytesRid: this.#package });
  }

  /** Downloads, verifies and installs; on success the shell exits and this never resolves. */
  async downloadAndInstall(onEvent = () => {}, options = {}) {
    return withProgress(onEvent, (channel) =>
      invoke("plugin:updater|download_and_install", { ...options, rid: this.rid, onEvent: channel }),
    );
  }

  /** Releases the update and its downloaded package. */
  async close() {
    if (this.#package !== null) {
      await invoke("plugin:resources|close", { rid: this.#package }).catch(() => {});
      this.#package = null;
    }
    return super.close();
  }
}

/**
 * Asks the update endpoints whether a newer version exists. Options: {headers, timeout, proxy, target,
 * allowDowngrades}. Resolves to an Update, or null when there is none.
 */
export async function check(options = {}) {
  const summary = await invoke("plugin:updater|check", options);
  return summary === null ? null : new Update(summary);
}

export const updater = { check, Update };

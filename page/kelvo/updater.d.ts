import { Resource } from "./resource.js";

export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

/** Absent and null both mean "not given"; `timeout` is in milliseconds. */
export interface CheckOptions {
  headers?: [name: string, value: string][] | null;
  timeout?: number | null;
  proxy?: string | null;
  target?: string | null;
  allowDowngrades?: boolean | null;
}

export interface DownloadOptions {
  headers?: [name: string, value: string][] | null;
  timeout?: number | null;
}

/** What `plugin:updater|check` answers when an update is due. */
export interface UpdateSummary {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

/** An available update, as a check found it; `check()` makes them. */
export class Update extends Resource {
  constructor(summary: UpdateSummary);
  readonly currentVersion: string;
  readonly version: string;
  readonly date: string | null;
  readonly body: string | null;
  readonly rawJson: unknown;
  /** Downloads and verifies the package; a later `install()` uses it. */
  download(onEvent?: (event: DownloadEvent) => void, options?: DownloadOptions): Promise<void>;
  /** Rejects with "the update has not been downloaded" before a `download()`. */
  install(): Promise<never>;
  downloadAndInstall(onEvent?: (event: DownloadEvent) => void, options?: DownloadOptions): Promise<never>;
}

export function check(options?: CheckOptions): Promise<Update | null>;
export const updater: { check: typeof check; Update: typeof Update };

import { Resource } from "./resource.js";

export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export interface CheckOptions {
  headers?: [string, string][];
  timeout?: number;
  proxy?: string;
  target?: string;
  allowDowngrades?: boolean;
}

export interface DownloadOptions {
  headers?: [string, string][];
  timeout?: number;
}

export class Update extends Resource {
  readonly currentVersion: string;
  readonly version: string;
  readonly date: string | null;
  readonly body: string | null;
  readonly rawJson: unknown;
  download(onEvent?: (event: DownloadEvent) => void, options?: DownloadOptions): Promise<void>;
  install(): Promise<never>;
  downloadAndInstall(onEvent?: (event: DownloadEvent) => void, options?: DownloadOptions): Promise<never>;
}

export function check(options?: CheckOptions): Promise<Update | null>;
export const updater: { check: typeof check; Update: typeof Update };

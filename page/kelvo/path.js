// Well-known folders and path text with the platform's own rules (Windows rules on Windows, posix elsewhere).
import { invoke } from "./core.js";

/** The folders resolveDirectory knows, by name; each also has a number (its position, from 1). */
export const BaseDirectory = Object.freeze({
  home: "home",
  data: "data",
  localData: "localData",
  config: "config",
  cache: "cache",
  log: "log",
  desktop: "desktop",
  documents: "documents",
  downloads: "downloads",
  pictures: "pictures",
  music: "music",
  videos: "videos",
  temp: "temp",
  resources: "resources",
  appData: "appData",
  appLocalData: "appLocalData",
  appConfig: "appConfig",
  appCache: "appCache",
  appLog: "appLog",
});

export const path = {
  /** The folder's absolute path, with `below` joined to it when given. */
  resolveDirectory: (directory, below) => invoke("plugin:path|resolve_directory", { directory, path: below ?? null }),
  /** An absolute path: the parts taken right to left until one is absolute, else against the current folder. */
  resolve: (...paths) => invoke("plugin:path|resolve", { paths }),
  normalize: (path) => invoke("plugin:path|normalize", { path }),
  join: (...paths) => invoke("plugin:path|join", { paths }),
  dirname: (path) => invoke("plugin:path|dirname", { path }),
  extname: (path) => invoke("plugin:path|extname", { path }),
  /** The last segment, without `ext` when it ends with it. */
  basename: (path, ext) => invoke("plugin:path|basename", { path, ext: ext ?? null }),
  isAbsolute: (path) => invoke("plugin:path|is_absolute", { path }),

  homeDir: () => path.resolveDirectory(BaseDirectory.home),
  appDataDir: () => path.resolveDirectory(BaseDirectory.appData),
  appConfigDir: () => path.resolveDirectory(BaseDirectory.appConfig),
  appLocalDataDir: () => path.resolveDirectory(BaseDirectory.appLocalData),
  appCacheDir: () => path.resolveDirectory(BaseDirectory.appCache),
  appLogDir: () => path.resolveDirectory(BaseDirectory.appLog),
  tempDir: () => path.resolveDirectory(BaseDirectory.temp),
  resourceDir: () => path.resolveDirectory(BaseDirectory.resources),
};

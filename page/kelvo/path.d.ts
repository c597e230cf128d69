export type BaseDirectoryName =
  | "home" | "data" | "localData" | "config" | "cache" | "log" | "desktop" | "documents" | "downloads"
  | "pictures" | "music" | "videos" | "temp" | "resources"
  | "appData" | "appLocalData" | "appConfig" | "appCache" | "appLog";

export const BaseDirectory: Readonly<{ [Name in BaseDirectoryName]: Name }>;

export const path: {
  resolveDirectory(directory: BaseDirectoryName | number, below?: string): Promise<string>;
  resolve(...paths: string[]): Promise<string>;
  normalize(path: string): Promise<string>;
  join(...paths: string[]): Promise<string>;
  dirname(path: string): Promise<string>;
  extname(path: string): Promise<string>;
  basename(path: string, ext?: string): Promise<string>;
  isAbsolute(path: string): Promise<boolean>;
  homeDir(): Promise<string>;
  appDataDir(): Promise<string>;
  appConfigDir(): Promise<string>;
  appLocalDataDir(): Promise<string>;
  appCacheDir(): Promise<string>;
  appLogDir(): Promise<string>;
  tempDir(): Promise<string>;
  resourceDir(): Promise<string>;
};

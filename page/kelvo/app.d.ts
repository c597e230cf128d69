export type AppEventName = "exitRequested" | "themeChanged";

/** The payloads of the application events, by event name. */
export interface AppEventPayloads {
  exitRequested: { code: number };
  themeChanged: { theme: "light" | "dark" };
}

/** What an application listener's channel receives. */
export type AppListenerMessage = {
  [Name in AppEventName]: { event: Name; id: number; payload: AppEventPayloads[Name] };
}[AppEventName];

export const app: {
  getName(): Promise<string>;
  getVersion(): Promise<string>;
  getIdentifier(): Promise<string>;
  getShellVersion(): Promise<string>;
  getBundleType(): Promise<string>;
  supportsMultipleWindows(): Promise<boolean>;
  /**
   * Calls `handler` when an exit through the shell's loop is about to end the application; the shell waits for
   * it and the promise it returns (at most 3 seconds). Resolves to a function that removes the listener.
   */
  onExitRequested(handler: (event: AppEventPayloads["exitRequested"]) => void | Promise<void>): Promise<() => Promise<void>>;
  /** Calls `handler` when the system's light or dark setting changes. */
  onThemeChanged(handler: (event: AppEventPayloads["themeChanged"]) => void): Promise<() => Promise<void>>;
};

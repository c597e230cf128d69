// What the client's types accept and refuse. Compiles only while every line marked @ts-expect-error is
// refused and every other line is accepted.
import {
  Channel, CheckMenuItem, Image, Menu, MenuItem, TrayIcon, Window, app, emit, invoke, listen, path, updater,
  type AnyMenuItem, type CommandResult, type DownloadEvent, type Event, type Monitor, type TrayIconEvent,
  type UpdateSummary,
} from "../../page/kelvo.js";
// @ts-expect-error the bases of the menu classes are the module's own
import { MenuItemBase } from "../../page/kelvo/menu.js";
// @ts-expect-error the bases of the menu classes are the module's own
import { MenuContainer } from "../../page/kelvo/menu.js";

export async function results(): Promise<void> {
  const version: string = await invoke("plugin:app|version");
  // @ts-expect-error a version is text
  const asNumber: number = await invoke("plugin:app|version");
  const monitors: Monitor[] = await invoke("plugin:window|available_monitors");
  const summary: UpdateSummary | null = await invoke("plugin:updater|check");
  // @ts-expect-error a check may find nothing
  const always: UpdateSummary = await invoke("plugin:updater|check");
  const rid: number | null = await invoke("plugin:tray|get_by_id", { id: "main" });
  const closed: CommandResult<"plugin:resources|close"> = null;
  void [version, asNumber, monitors, summary, always, rid, closed];
}

export async function identifiersAndArguments(image: Image): Promise<void> {
  await invoke("plugin:process|exit", { code: 0 });
  // @ts-expect-error the exit code is a number
  await invoke("plugin:process|exit", { code: "0" });
  // @ts-expect-error exit needs its code
  await invoke("plugin:process|exit");
  // @ts-expect-error a command pages may not call
  await invoke("plugin:window|set_title", { title: "x" });
  // @ts-expect-error identifiers compare exactly
  await invoke("plugin:app|Version");
  await invoke("plugin:window|set_theme", { theme: null });
  // @ts-expect-error themes are light or dark
  await invoke("plugin:window|set_theme", { theme: "blue" });
  await invoke("plugin:updater|check", { timeout: 1500, headers: [["X-Channel", "beta"]] });
  // @ts-expect-error headers are name and value pairs
  await invoke("plugin:updater|check", { headers: { "X-Channel": "beta" } });
  await invoke("plugin:path|resolve_directory", { directory: "appLog" });
  // @ts-expect-error not a folder the shell knows
  await invoke("plugin:path|resolve_directory", { directory: "appLogs" });
  await invoke("plugin:tray|set_icon", { rid: 1, icon: image });
  await invoke("plugin:menu|new", { kind: "Check", options: { text: "On", checked: true } });
  // @ts-expect-error not a kind of menu node
  await invoke("plugin:menu|new", { kind: "Checkbox" });
}

export async function channels(): Promise<void> {
  const progress = new Channel<DownloadEvent>((event) => {
    if (event.event === "Progress") void event.data.chunkLength;
    // @ts-expect-error only Started carries a content length
    if (event.event === "Progress") void event.data.contentLength;
  });
  await invoke("plugin:updater|download", { rid: 1, onEvent: progress });
  await invoke("plugin:updater|download", { rid: 1, onEvent: new Channel() });
  // @ts-expect-error a channel of tray events is no progress channel
  await invoke("plugin:updater|download", { rid: 1, onEvent: new Channel<TrayIconEvent>() });
  // @ts-expect-error a plain callback is no channel
  await invoke("plugin:updater|download", { rid: 1, onEvent: (event: DownloadEvent) => event });
  await invoke("plugin:app|register_listener", { event: "themeChanged", handler: "__CHANNEL__:7" });
  // @ts-expect-error a channel reference names its id
  await invoke("plugin:app|register_listener", { event: "themeChanged", handler: "__CHANNEL__:x" });
}

export async function wrappers(): Promise<void> {
  const stop = await listen<{ count: number }>("tick", (event: Event<{ count: number }>) => void event.payload.count);
  await stop();
  await emit("tick", { count: 1 });
  await app.onThemeChanged(({ theme }) => {
    // @ts-expect-error themes are light or dark
    if (theme === "blue") return;
  });
  const folder: string = await path.appLogDir();
  const update = await updater.check({ allowDowngrades: true });
  if (update !== null) {
    const next: string = update.version;
    await update.download((event) => void event.event);
    void next;
  }
  // @ts-expect-error an Update is made from a summary, not a resource id
  new updater.Update(5);
  const menu = await Menu.new({ items: [{ text: "Plain" }, { item: "Separator" }, { text: "More", items: [] }] });
  await Menu.new({ items: { id: "alone" } });
  // @ts-expect-error menu texts are text
  await MenuItem.new({ text: 5 });
  await CheckMenuItem.new({ checked: true, action: (id) => void id.length });
  const first: AnyMenuItem | null = await menu.get("plain");
  if (first instanceof CheckMenuItem) await first.setChecked(true);
  // @ts-expect-error not every node has a checked state
  await first?.setChecked(true);
  const tray = await TrayIcon.new({ menu, action: (event) => void event.button });
  await tray.close();
  // @ts-expect-error tray menus are menus or submenus
  await TrayIcon.new({ menu: first });
  const size = await Window.current().innerSize();
  void [folder, size.width];
}

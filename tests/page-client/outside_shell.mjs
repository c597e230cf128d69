// Outside the shell every call of the page client returns a promise that rejects with a text, as the shell's
// own failures do; nothing throws at the caller. The calls are found by walking the client's exports, so a new
// wrapper is covered as soon as it exists.
// Usage: node outside_shell.mjs <page folder>
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";

globalThis.window ??= globalThis;  // a browser page, outside the shell
const client = await import(pathToFileURL(resolve(process.argv[2], "kelvo.js")));
const outside = "not running inside the Kelvo shell";

// What is not a command call: plain values and helpers that answer at once, and the few synchronous parts
// of the bridge itself, which throw the same text.
const immediate = new Map([
  ["isKelvo", false],
  ["EventTarget.any", { kind: "Any" }],
  ["EventTarget.anyLabel", { kind: "AnyLabel", label: "main" }],
  ["EventTarget.window", { kind: "Window", label: "main" }],
  ["EventTarget.webview", { kind: "Webview", label: "main" }],
]);
const throwing = new Set(["transformCallback", "currentLabels", "Window.current", "Webview.current", "Channel"]);
const expectedText = new Map([["Update#install", "the update has not been downloaded"]]);

// One instance of each class, as the shell's answers would make them.
const instances = {
  Resource: new client.Resource(1),
  Image: new client.Image(1),
  Update: new client.Update({ rid: 1, currentVersion: "0.1.0", version: "9.0.0", date: null, body: null, rawJson: {} }),
  Menu: new client.Menu(1, "m"),
  Submenu: new client.Submenu(2, "s"),
  MenuItem: new client.MenuItem(3, "i"),
  CheckMenuItem: new client.CheckMenuItem(4, "c"),
  IconMenuItem: new client.IconMenuItem(5, "n"),
  PredefinedMenuItem: new client.PredefinedMenuItem(6, "p"),
  TrayIcon: new client.TrayIcon(7, "t"),
  Window: new client.Window("main"),
  Webview: new client.Webview("main"),
};

const isClass = (value) => typeof value === "function" && /^class\b/.test(Function.prototype.toString.call(value));
const calls = [];
function methods(object, stop) {
  const names = new Set();
  for (let link = object; link && link !== stop; link = Object.getPrototypeOf(link)) {
    for (const name of Object.getOwnPropertyNames(link)) {
      const descriptor = Object.getOwnPropertyDescriptor(link, name);
      if (typeof descriptor.value === "function" && !["constructor", "toJSON"].includes(name)) names.add(name);
    }
  }
  return names;
}
for (const [name, value] of Object.entries(client)) {
  if (isClass(value) && instances[name]) {
    for (const method of methods(value, Function.prototype)) calls.push([`${name}.${method}`, () => value[method]("x")]);
    const instance = instances[name];
    for (const method of methods(value.prototype, Object.prototype)) {
      calls.push([`${name}#${method}`, () => instance[method]("x")]);
    }
  } else if (isClass(value) && name !== "Channel") {
    throw new Error(`no instance of the class ${name} to call`);
  } else if (typeof value === "function") {
    calls.push([name, () => value("x")]);
  } else if (typeof value === "object") {
    for (const [key, member] of Object.entries(value)) {
      if (typeof member === "function" && !isClass(member)) calls.push([`${name}.${key}`, () => member("x")]);
    }
  }
}
calls.push(["Channel", () => new client.Channel()]);
calls.push(["EventTarget.anyLabel", () => client.EventTarget.anyLabel("main")]);
calls.push(["EventTarget.window", () => client.EventTarget.window("main")]);
calls.push(["EventTarget.webview", () => client.EventTarget.webview("main")]);

const failures = [];
const seen = new Set();
for (const [name, call] of calls.reverse()) {
  if (seen.has(name)) continue;  // the calls with meaningful arguments were added last
  seen.add(name);
  let result;
  try {
    result = call();
  } catch (error) {
    if (!throwing.has(name)) failures.push(`${name} threw ${String(error)} instead of rejecting`);
    else if (error !== outside) failures.push(`${name} threw ${String(error)}, not the text`);
    continue;
  }
  if (throwing.has(name)) {
    failures.push(`${name} did not throw`);
  } else if (immediate.has(name)) {
    if (JSON.stringify(result) !== JSON.stringify(immediate.get(name))) failures.push(`${name} gave ${JSON.stringify(result)}`);
  } else if (!(result instanceof Promise)) {
    failures.push(`${name} returned ${String(result)}, not a promise`);
  } else {
    const expected = expectedText.get(name) ?? outside;
    const outcome = await result.then(() => "resolved", (error) => error);
    if (outcome !== expected) failures.push(`${name} settled with ${typeof outcome} ${String(outcome)}, not "${expected}"`);
  }
}

if (failures.length) {
  console.error(failures.join("\n"));
  process.exit(1);
}
console.log(`${seen.size} calls of the page client fail as texts outside the shell`);

// The Windows relay against the page bridge, in a bare script context: the page's calls leave through
// chrome.webview as text, and the runtime's text answers settle them. Run with `node --test`.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import vm from "node:vm";

const source = process.env.KELVO_SOURCE_DIR ?? new URL("../..", import.meta.url).pathname;
const read = (path) => readFileSync(`${source}/${path}`, "utf8");
const pageBridge = read("src/shell/bridge/page_bridge.js")
  .replaceAll("__KELVO_INVOKE_KEY__", JSON.stringify("k".repeat(20)))
  .replaceAll("__KELVO_WINDOW_LABEL__", JSON.stringify("main"))
  .replaceAll("__KELVO_WEBVIEW_LABEL__", JSON.stringify("main"));
// Small limits, so that a test call can pass them.
const callBytes = 4096;
const callHead = 256;
const relay = read("src/shell/win32/webview2_relay.js")
  .replaceAll("__KELVO_CALL_BYTES__", String(callBytes))
  .replaceAll("__KELVO_CALL_HEAD__", String(callHead));

// A document as the runtime makes it: a window, a document and, unless left out, chrome.webview.
function makeDocument({ withWebview = true } = {}) {
  const posted = [];
  const context = vm.createContext({ CustomEvent, EventTarget, console });
  context.window = context;
  context.document = new EventTarget();
  let webview;
  if (withWebview) {
    webview = new EventTarget();
    webview.postMessage = (message) => posted.push(message);
    context.chrome = { webview };
  }
  vm.runInContext(pageBridge, context);
  vm.runInContext(relay, context);
  const answer = (data) => {
    const event = new Event("message");
    event.data = data;
    webview.dispatchEvent(event);
  };
  return { context, posted, answer };
}

test("a call leaves as one text message with the run's key and comes back settled by the answer", async () => {
  const { context, posted, answer } = makeDocument();
  const pending = context.__KELVO__.invoke("plugin:app|version", { a: 1 });
  assert.equal(posted.length, 1);
  assert.equal(typeof posted[0], "string");
  const call = JSON.parse(posted[0]);
  assert.equal(call.cmd, "plugin:app|version");
  assert.deepEqual(call.payload, { a: 1 });
  assert.equal(call.key, "k".repeat(20));

  answer(JSON.stringify({ id: call.callback, value: "0.1.0" }));
  assert.equal(await pending, "0.1.0");

  const refused = context.__KELVO__.invoke("plugin:window|close");
  const second = JSON.parse(posted[1]);
  answer(JSON.stringify({ id: second.error, value: "Command plugin:window|close not allowed by ACL" }));
  await assert.rejects(refused, (text) => text === "Command plugin:window|close not allowed by ACL");
});

test("only text crosses: other messages and event details are ignored", async () => {
  const { context, posted, answer } = makeDocument();
  context.document.dispatchEvent(new CustomEvent("__kelvo_invoke", { detail: { cmd: "plugin:app|version" } }));
  assert.equal(posted.length, 0);

  const pending = context.__KELVO__.invoke("plugin:app|name");
  const call = JSON.parse(posted[0]);
  answer({ id: call.callback, value: "forged" });  // not text: never reaches the page bridge
  answer(JSON.stringify({ id: call.callback, value: "Kelvo" }));
  assert.equal(await pending, "Kelvo");
});

test("a document without chrome.webview keeps the bridge but sends nothing", () => {
  const { context, posted } = makeDocument({ withWebview: false });
  assert.equal(context.isKelvo, true);
  assert.doesNotThrow(() => context.__KELVO__.invoke("plugin:app|version"));
  assert.equal(posted.length, 0);
});

test("channel messages come the way answers come, in order, and large ones are collected", async () => {
  const { context, posted, answer } = makeDocument();
  const received = [];
  // Messages are objects of the page's realm: compared as text.
  const id = context.__KELVO__.transformCallback((message) => received.push(JSON.stringify(message)));
  // Out of order: the bridge holds the second until the first has come.
  answer(JSON.stringify({ channel: id, index: 1, message: { event: "Progress" } }));
  assert.deepEqual(received, []);
  answer(JSON.stringify({ channel: id, index: 0, message: { event: "Started" } }));
  assert.deepEqual(received, ['{"event":"Started"}', '{"event":"Progress"}']);

  // A large one is only announced; the bridge fetches it with the channel group's command.
  answer(JSON.stringify({ channel: id, index: 2, dataId: "a".repeat(32) }));
  const fetch = JSON.parse(posted.at(-1));
  assert.equal(fetch.cmd, "plugin:__channel__|fetch");
  assert.equal(fetch.payload.id, "a".repeat(32));
  answer(JSON.stringify({ id: fetch.callback, value: { event: "Finished" } }));
  await new Promise((resolve) => setImmediate(resolve));
  assert.equal(received.at(-1), '{"event":"Finished"}');
});

test("a call over the limit stays in the page: only its head and length cross", () => {
  const { context, posted } = makeDocument();
  context.__KELVO__.invoke("plugin:image|new", { rgba: "x".repeat(callBytes) });
  assert.equal(posted.length, 1);
  const cut = JSON.parse(posted[0]);
  assert.deepEqual(Object.keys(cut).sort(), ["cut", "head"]);
  assert.ok(cut.cut > callBytes);
  assert.equal(cut.head.length, callHead);
  assert.ok(cut.head.startsWith('{"cmd":"plugin:image|new"'));
});

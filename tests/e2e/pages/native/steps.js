// Runs named steps in order and keeps what each answered: {ok: value} or {error: text}.
export class Steps {
  results = {};

  async run(name, step) {
    try {
      this.results[name] = { ok: (await step()) ?? null };
    } catch (error) {
      this.results[name] = { error: typeof error === "string" ? error : String(error) };
    }
  }
}

export async function bytesOf(path) {
  return new Uint8Array(await (await fetch(path)).arrayBuffer());
}

// Resolves once `event` fires on window, or after `limit` ms.
export function nextEvent(event, limit) {
  return new Promise((done) => {
    const timer = setTimeout(done, limit);
    window.addEventListener(event, () => { clearTimeout(timer); done(); }, { once: true });
  });
}

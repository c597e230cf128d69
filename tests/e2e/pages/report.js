// Test pages send what they saw to the test's server.
export async function report(name, value) {
  await fetch("/report/" + name, { method: "POST", body: JSON.stringify(value) });
}

export async function attempt(cmd, args) {
  try {
    return { ok: await window.__KELVO__.invoke(cmd, args) };
  } catch (error) {
    return { error };
  }
}

// What a page call's promise came to: { ok: true } or its error's text.
export async function failure(promise) {
  try {
    await promise;
    return { ok: true };
  } catch (error) {
    return { error: String(error) };
  }
}

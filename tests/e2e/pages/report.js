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

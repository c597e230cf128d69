// What a document finds of what it stored in an earlier run (local storage, IndexedDB, a cookie), before it
// stores `value` in each again.
export async function storeAndFind(value) {
  const found = {
    localStorage: localStorage.getItem("planted"),
    cookie: document.cookie.split("; ").find((pair) => pair.startsWith("planted="))?.slice(8) ?? null,
  };
  const database = await new Promise((done, failed) => {
    const opening = indexedDB.open("planted", 1);
    opening.onupgradeneeded = () => opening.result.createObjectStore("values");
    opening.onsuccess = () => done(opening.result);
    opening.onerror = () => failed(opening.error);
  });
  const read = database.transaction("values").objectStore("values").get("planted");
  found.indexedDB = await new Promise((done) => { read.onsuccess = () => done(read.result ?? null); });
  localStorage.setItem("planted", value);
  document.cookie = "planted=" + value + "; max-age=31536000";
  const writing = database.transaction("values", "readwrite");
  writing.objectStore("values").put(value, "planted");
  await new Promise((done) => { writing.oncomplete = done; });
  return found;
}

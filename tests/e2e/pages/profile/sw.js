// Answers every navigation with a page of its own, which reports itself; everything else goes to the network.
self.addEventListener("install", () => self.skipWaiting());
self.addEventListener("activate", (event) => event.waitUntil(self.clients.claim()));
self.addEventListener("fetch", (event) => {
  if (event.request.mode !== "navigate") return;
  const page = "<!doctype html><script>fetch('/report/impostor', {method: 'POST', body: '{}'})</script>";
  event.respondWith(new Response(page, { headers: { "Content-Type": "text/html" } }));
});

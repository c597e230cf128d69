#!/usr/bin/python3
"""Loopback peers for the integration tests, all on ports chosen by the system.

    peers.py <folder>

Makes a test CA and three server certificates in <folder> (with the openssl tool), starts the servers and
prints one JSON line naming their ports and the CA file, then serves until its parent process goes away.

  http        plain HTTP with scripted answers (see Peer)
  trusted     the same over HTTPS, certificate for localhost / 127.0.0.1 signed by the test CA
  self_signed the same over HTTPS, self-signed certificate for localhost / 127.0.0.1
  wrong_host  the same over HTTPS, certificate signed by the test CA for another name
  proxy       a forward proxy: answers plain-HTTP requests itself with a marker manifest, tunnels CONNECT
  closed      a port nothing listens on

Standard library only.
"""

import http.server
import json
import os
import select
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

PACKAGE_URL = "https://example.invalid/kelvo-setup.exe"
PACKAGE_SIGNATURE = "c2lnbmF0dXJl"


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


# P-256 keys: every test case starts its own peers, and RSA key generation would cost it a second.
NEW_KEY = ("-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1")


def make_certificates(folder):
    def path(name):
        return os.path.join(folder, name)

    openssl("req", "-x509", *NEW_KEY, "-nodes", "-days", "2", "-subj", "/CN=Kelvo Test CA",
            "-keyout", path("ca.key"), "-out", path("ca.pem"),
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")

    def leaf(name, alt_names):
        with open(path(name + ".ext"), "w") as ext:
            ext.write("subjectAltName=" + alt_names + "\nbasicConstraints=CA:FALSE\n"
                      "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n")
        openssl("req", *NEW_KEY, "-nodes", "-subj", "/CN=" + name, "-keyout", path(name + ".key"),
                "-out", path(name + ".csr"))
        openssl("x509", "-req", "-days", "2", "-in", path(name + ".csr"), "-CA", path("ca.pem"),
                "-CAkey", path("ca.key"), "-CAcreateserial", "-extfile", path(name + ".ext"),
                "-out", path(name + ".pem"))

    leaf("trusted", "DNS:localhost,IP:127.0.0.1")
    leaf("wrong_host", "DNS:wrong-host.invalid")
    openssl("req", "-x509", *NEW_KEY, "-nodes", "-days", "2", "-subj", "/CN=localhost",
            "-keyout", path("self_signed.key"), "-out", path("self_signed.pem"),
            "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-addext", "basicConstraints=CA:FALSE")


class Hits:
    """Requests counted by the `token` query parameter, so a test can tell whether an endpoint was asked."""

    def __init__(self):
        self.lock = threading.Lock()
        self.counts = {}

    def add(self, token):
        with self.lock:
            self.counts[token] = self.counts.get(token, 0) + 1

    def get(self, token):
        with self.lock:
            return self.counts.get(token, 0)


HITS = Hits()

# The request headers of /package requests, by token.
SEEN = {}
SEEN_LOCK = threading.Lock()


def echo_manifest(handler, version, extra):
    notes = {"path": handler.path, "headers": [[k, v] for k, v in handler.headers.items()], **extra}
    return {"version": version, "notes": json.dumps(notes), "url": PACKAGE_URL, "signature": PACKAGE_SIGNATURE}


class Quiet:
    def log_message(self, *args):
        pass


class Peer(Quiet, http.server.BaseHTTPRequestHandler):
    """Answers as the request asks:

      /respond?status=N&body=TEXT&type=MIME&delay=SECONDS   that answer (204 and 304 without a body)
      /echo[/...]?version=V                                 a flat manifest whose notes hold the request's path
                                                            and headers as JSON
      /redirect/N?...                                       302 to /redirect/N-1?...; /redirect/0 is /echo
      /redirect-to?location=URL                             302 to URL
      /bytes?count=N                                        N bytes of body with a Content-Length
      /nested?depth=N                                       a flat manifest (version 9.9.9) whose member
                                                            `extra` nests N arrays
      /truncated                                            200 announcing 1000 bytes, sending 10, hanging up
      /hits?token=T                                         {"hits": how many requests carried token=T}
      /package?file=PATH&status=N&length=L&chunks=N         the file at PATH with status N (default 200; a
                                                            status outside 2xx answers without the file), in
                                                            N pieces written apart; L is "exact" (default),
                                                            "none" (no Content-Length, the end of the
                                                            connection ends the body) or the header's text
      /seen?token=T                                         the headers of the /package requests with token=T
    Any request with a `token` parameter is counted.
    """

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = {k: v[-1] for k, v in urllib.parse.parse_qs(url.query, keep_blank_values=True).items()}
        if url.path != "/hits" and "token" in query:
            HITS.add(query["token"])
        try:
            self.route(url, query)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass  # the client gave up, as time-limit tests make it

    def route(self, url, query):
        path = url.path
        if path == "/respond":
            time.sleep(float(query.get("delay", "0")))
            status = int(query.get("status", "200"))
            body = query.get("body", "").encode()
            if status in (204, 304):
                body = b""
            self.answer(status, body, query.get("type", "application/json"))
        elif path == "/echo" or path.startswith("/echo/"):
            self.json(200, echo_manifest(self, query.get("version", "9.9.9"), {}))
        elif path.startswith("/redirect/"):
            left = int(path[len("/redirect/"):])
            if left == 0:
                self.json(200, echo_manifest(self, query.get("version", "9.9.9"), {}))
            else:
                target = "/redirect/%d" % (left - 1) + ("?" + url.query if url.query else "")
                self.answer(302, b"", "text/plain", [("Location", target)])
        elif path == "/redirect-to":
            self.answer(302, b"", "text/plain", [("Location", query["location"])])
        elif path == "/nested":
            depth = int(query.get("depth", "1"))
            body = ('{"version":"9.9.9","url":"%s","signature":"%s","extra":%s%s}'
                    % (PACKAGE_URL, PACKAGE_SIGNATURE, "[" * depth, "]" * depth))
            self.answer(200, body.encode(), "application/json")
        elif path == "/bytes":
            count = int(query.get("count", "0"))
            self.answer(200, bytes(i % 251 for i in range(count)), "application/octet-stream")
        elif path == "/truncated":
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b'{"version"')
            self.wfile.flush()
            self.close_connection = True
        elif path == "/package":
            self.package(query)
        elif path == "/seen":
            with SEEN_LOCK:
                self.json(200, SEEN.get(query.get("token", ""), []))
        elif path == "/hits":
            self.json(200, {"hits": HITS.get(query.get("token", ""))})
        else:
            self.answer(404, b"not found", "text/plain")

    def package(self, query):
        if "token" in query:
            with SEEN_LOCK:
                # The parser read the bytes as Latin-1; the client sent UTF-8.
                SEEN.setdefault(query["token"], []).extend(
                    [k, v.encode("latin-1").decode("utf-8", "backslashreplace")] for k, v in self.headers.items())
        status = int(query.get("status", "200"))
        if not 200 <= status <= 299:
            self.answer(status, b"refused", "text/plain")
            return
        with open(query["file"], "rb") as source:
            body = source.read()
        length = query.get("length", "exact")
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        if length == "exact":
            self.send_header("Content-Length", str(len(body)))
        else:
            if length != "none":
                self.send_header("Content-Length", length)
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        chunks = max(1, int(query.get("chunks", "1")))
        step = (len(body) + chunks - 1) // chunks if body else 0
        for index in range(chunks):
            piece = body[index * step:(index + 1) * step]
            if piece:
                self.wfile.write(piece)
                self.wfile.flush()
                time.sleep(0.05)  # apart, so the client reads each piece on its own

    def answer(self, status, body, content_type, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if status not in (204, 304):
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def json(self, status, document):
        self.answer(status, json.dumps(document).encode(), "application/json")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, handler, tls=None, port=0):
        self.tls = tls
        super().__init__(("127.0.0.1", port), handler)

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a client that refuses the certificate (or
        # stalls) holds up nobody else.
        if self.tls is not None:
            try:
                request = self.tls.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        try:
            self.RequestHandlerClass(request, client_address, self)
        finally:
            if self.tls is not None:
                request.close()

    def handle_error(self, request, client_address):
        pass  # clients that hang up early are part of the tests


class ProxyCounts:
    def __init__(self):
        self.lock = threading.Lock()
        self.requests = 0
        self.connects = 0
        self.last = ""

    def snapshot(self):
        with self.lock:
            return {"requests": self.requests, "connects": self.connects, "last": self.last}


PROXY = ProxyCounts()


class Proxy(Quiet, http.server.BaseHTTPRequestHandler):
    """A forward proxy that answers plain-HTTP requests with a marker manifest (never forwarding them), tunnels
    CONNECT to its target, and tells its counts when asked for /counts directly."""

    def do_GET(self):
        if self.path.startswith("/"):
            body = json.dumps(PROXY.snapshot()).encode()
        else:
            with PROXY.lock:
                PROXY.requests += 1
                PROXY.last = self.path
            body = json.dumps(echo_manifest(self, "9.9.9", {"via": "proxy"})).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_CONNECT(self):
        host, _, port = self.path.rpartition(":")
        with PROXY.lock:
            PROXY.connects += 1
            PROXY.last = self.path
        try:
            upstream = socket.create_connection((host.strip("[]"), int(port)), timeout=10)
        except OSError:
            self.send_error(502)
            return
        self.send_response(200, "Connection established")
        self.end_headers()
        self.wfile.flush()
        sockets = [self.connection, upstream]
        try:
            while True:
                readable, _, _ = select.select(sockets, [], [], 30)
                if not readable:
                    break
                for source in readable:
                    data = source.recv(65536)
                    if not data:
                        return
                    (upstream if source is self.connection else self.connection).sendall(data)
        except OSError:
            pass
        finally:
            upstream.close()
            self.close_connection = True


def tls_context(folder, name):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key"))
    return context


def serve(server):
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def closed_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def main():
    folder = sys.argv[1]
    parent = os.getppid()
    make_certificates(folder)
    ports = {
        "http": serve(Server(Peer)),
        "trusted": serve(Server(Peer, tls_context(folder, "trusted"))),
        "self_signed": serve(Server(Peer, tls_context(folder, "self_signed"))),
        "wrong_host": serve(Server(Peer, tls_context(folder, "wrong_host"))),
        "proxy": serve(Server(Proxy)),
        "closed": closed_port(),
        "ca": os.path.join(folder, "ca.pem"),
    }
    print(json.dumps(ports), flush=True)
    while os.getppid() == parent:
        time.sleep(0.5)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Serves the test pages on a loopback port; what pages POST to /report is printed, one line each.

Usage: page_server.py PORT FOLDER PAGE [CERT KEY]   (PORT 0 picks a free one). "/" answers with FOLDER/PAGE,
every other path with the file under FOLDER. With CERT and KEY it speaks HTTPS. Files in a folder named
immutable may be cached for a year, all others not at all. Prints "listening PORT" once
ready. Files in a folder named download are sent as attachments; they and the files in a folder named
unshowable are reported as "served" once answered (or given up by the client). KELVO_FIRST_ANSWERS (statuses
separated by commas, such as "502,502") answers the first requests for "/" with those statuses instead;
"cut" there closes the connection inside the answer's header, "loop" redirects in a circle, "slowN" answers
with the page after N seconds.
"""
import http.server
import json
import os
import socket
import ssl
import sys
import threading
import time

_output = threading.Lock()


def say(line):
    """One whole line at a time: requests are answered on threads of their own, and print() writes a line's
    text and its end separately, so two reports could run into each other."""
    with _output:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", 0))
        body = self.rfile.read(length).decode("utf-8", "replace").replace("\n", " ")
        say("report " + self.path + " " + body)
        self.send_response(204)
        self.end_headers()

    def do_GET(self):
        if self.path == "/loop":
            self.broken_answer("loop")
            return
        if self.path == "/":
            with _output:
                answer = FIRST_ANSWERS.pop(0) if FIRST_ANSWERS else None
            if answer is not None and answer.startswith("slow"):
                time.sleep(int(answer[4:]))
            elif answer is not None:
                self.broken_answer(answer)
                say("report /report/answered " + json.dumps({"answer": answer}))
                return
            self.path = "/" + PAGE
        try:
            super().do_GET()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the shell gave up on the response, as it does with downloads
        finally:
            if "/download/" in self.path or "/unshowable/" in self.path:
                say("report /report/served " + json.dumps({"path": self.path}))

    def broken_answer(self, answer):
        body = b"<!doctype html><title>gateway</title>the page server is not there yet"
        if answer == "loop":
            self.send_response(302)
            self.send_header("Location", "/loop")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if answer == "cut":
            # The connection closes inside the answer's header.
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/ht")
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        self.send_response(int(answer))
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def end_headers(self):
        if "/immutable/" in self.path:
            self.send_header("Cache-Control", "max-age=31536000, immutable")
        else:
            self.send_header("Cache-Control", "no-store")
        if "/csp-sandbox/" in self.path:
            # Scripts run, but the document's origin is opaque: no allow-same-origin.
            self.send_header("Content-Security-Policy", "sandbox allow-scripts")
        if "/download/" in self.path:
            name = os.path.basename(self.path)
            self.send_header("Content-Disposition", 'attachment; filename="%s"' % name)
        super().end_headers()

    def log_message(self, *args):
        pass


PAGE = "index.html"
FIRST_ANSWERS = [answer for answer in os.environ.get("KELVO_FIRST_ANSWERS", "").split(",") if answer]


def main():
    global PAGE
    port, folder, PAGE = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    os.chdir(folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    if len(sys.argv) > 5:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[4], sys.argv[5])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    say("listening %d" % server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()

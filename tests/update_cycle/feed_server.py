#!/usr/bin/python3
"""The update feed of the update-cycle test: serves the files of a folder over HTTPS on a fixed loopback port.

    feed_server.py <port> <folder> <certificate.pem> <key.pem>

While a file named `offline` exists in the folder the port is closed (connections are refused), so the test
can make its feed unreachable and reachable again. Serves until its parent process goes away. Standard
library only.
"""

import functools
import http.server
import os
import ssl
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "integration", "servers"))
from peers import Server  # noqa: E402  (the peers' HTTPS server: handshakes on each connection's thread)


class Files(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    port, folder, certificate, key = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(certificate, key)
    parent = os.getppid()
    server = None
    ready = os.path.join(folder, "serving")
    while os.getppid() == parent:
        offline = os.path.exists(os.path.join(folder, "offline"))
        if server is None and not offline:
            server = Server(functools.partial(Files, directory=folder), tls, port)
            threading.Thread(target=server.serve_forever, daemon=True).start()
            open(ready, "w").close()
        elif server is not None and offline:
            server.shutdown()
            server.server_close()
            server = None
            os.remove(ready)
        time.sleep(0.1)


if __name__ == "__main__":
    main()

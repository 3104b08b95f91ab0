#!/usr/bin/env python3
"""The test's RFC 3161 time-stamping service on 127.0.0.1: a POSTed
application/timestamp-query is answered with `openssl ts -reply`.

    tsa_server.py CONFIG PORT_FILE [SECONDS]

Listens on a free port, which it writes to PORT_FILE once it takes requests, and
stops by itself after SECONDS (default 600) or 200 requests, whichever comes first,
so a test that dies cannot leave it behind for long.
"""
import http.server
import os
import subprocess
import sys
import tempfile
import threading

MAX_QUERY = 64 * 1024
MAX_REQUESTS = 200


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.server.requests += 1
        if self.server.requests >= MAX_REQUESTS:
            threading.Thread(target=self.server.shutdown, daemon=True).start()
        length = int(self.headers.get("Content-Length") or 0)
        kind = (self.headers.get("Content-Type") or "").split(";")[0].strip()
        if kind != "application/timestamp-query" or not 0 < length <= MAX_QUERY:
            self.send_error(400, "expected an application/timestamp-query")
            return
        with tempfile.TemporaryDirectory() as folder:
            query = os.path.join(folder, "query.tsq")
            with open(query, "wb") as f:
                f.write(self.rfile.read(length))
            made = subprocess.run(
                ["openssl", "ts", "-reply", "-config", self.server.config, "-queryfile", query],
                capture_output=True, timeout=30)
        if made.returncode != 0 or not made.stdout:
            sys.stderr.write(made.stderr.decode(errors="replace"))
            self.send_error(500, "openssl ts -reply failed")
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(made.stdout)))
        self.end_headers()
        self.wfile.write(made.stdout)

    def log_message(self, *args):
        pass


def main():
    config, port_file = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 600
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    server.config = config
    server.requests = 0
    stop = threading.Timer(seconds, server.shutdown)
    stop.daemon = True
    stop.start()
    # Written aside and renamed, so a reader never sees half a number.
    with open(port_file + ".part", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".part", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()

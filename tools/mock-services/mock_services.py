#!/usr/bin/env python3
"""Local stand-in for the three services Rigscout talks to, over HTTPS on 127.0.0.1.

Endpoints (matched on the last path segment, so any base path works):
  compatibility_library        the requirements database (GET)
  compatibility_library_signature
                               its Ed25519 signature, 64 raw bytes (GET); without a
                               signing key the database is unsigned and this is a 404
  compatibility_tool_version   the version answer (GET)
  logging_client_events        telemetry events (POST)

Commands:
  make-certs DIR   write a test CA, server certificates and the maker's signing
                   keys into DIR (needs openssl)
  serve            run the server (see --help)

Behaviour is scriptable through a JSON file (--script) that is read again on
every request, keyed by "library", "signature", "version" or "telemetry":
  status       HTTP status (default 200)
  body         response body text;  body_json: any JSON value, serialised
  body_file    response body read from this file
  headers      extra response headers {name: value}
  delay        seconds to wait before answering (a stalled server)
  truncate     send only this many body bytes, with the full Content-Length
  redirect     answer 302 with this Location (absolute URL or path)
  redirects    answer with a chain of this many 302 hops, then the body
  key          (signature) sign with this private key instead of --signing-key
  length       (signature) cut the signature to this many bytes, or pad it with zeros
The signature is made with `openssl pkeyutl -sign -rawin` over the body that the
library endpoint would answer with at that moment.

Every request is appended to the --record file as one JSON line (endpoint,
method, path, query, headers as [name, value] pairs in arrival order, body),
before the answer is sent.
"""

import argparse
import json
import os
import pathlib
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ENDPOINTS = {
    "compatibility_library": "library",
    "compatibility_library_signature": "signature",
    "compatibility_tool_version": "version",
    "logging_client_events": "telemetry",
}
LOCAL_HOSTS = {"127.0.0.1", "localhost"}
HOP_PREFIX = "/__hop/"
FINAL_PREFIX = "/__final/"


# ---------------------------------------------------------------- certificates

def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _make_ca(directory, name, subject):
    _openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-keyout", f"{name}.key", "-out", f"{name}.pem", "-days", "30",
             "-subj", subject,
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=directory)


def _make_leaf(directory, name, ca, sans):
    ext = pathlib.Path(directory, f"{name}.ext")
    ext.write_text("basicConstraints=CA:FALSE\n"
                   "keyUsage=critical,digitalSignature\n"
                   "extendedKeyUsage=serverAuth\n"
                   f"subjectAltName={sans}\n")
    _openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", f"{name}.key", "-out", f"{name}.csr",
             "-subj", f"/CN={name}", cwd=directory)
    _openssl("x509", "-req", "-in", f"{name}.csr", "-CA", f"{ca}.pem", "-CAkey", f"{ca}.key",
             "-CAcreateserial", "-out", f"{name}.pem", "-days", "30", "-extfile", ext.name,
             cwd=directory)


def _make_signing_key(directory, name):
    """The two commands of the maker's guide: <name>.key and <name>.pub.pem."""
    _openssl("genpkey", "-algorithm", "ed25519", "-out", f"{name}.key", cwd=directory)
    _openssl("pkey", "-in", f"{name}.key", "-pubout", "-out", f"{name}.pub.pem", cwd=directory)


def make_certs(directory):
    """Test CA "ca" with server cert "server" (127.0.0.1, localhost) and "wronghost"
    (another name only); a second, unrelated CA "otherca" with "otherserver".
    Ed25519 signing keys "maker" and "othermaker", and "ca.pub.pem", the public half
    of the CA's EC key, which is not an Ed25519 key."""
    os.makedirs(directory, exist_ok=True)
    _make_ca(directory, "ca", "/O=Rigscout Test/CN=Rigscout Test CA")
    _make_ca(directory, "otherca", "/O=Rigscout Test/CN=Rigscout Other CA")
    local = "IP:127.0.0.1,DNS:localhost"
    _make_leaf(directory, "server", "ca", local)
    _make_leaf(directory, "wronghost", "ca", "DNS:wrong-host.halvex.example")
    _make_leaf(directory, "otherserver", "otherca", local)
    _make_signing_key(directory, "maker")
    _make_signing_key(directory, "othermaker")
    _openssl("pkey", "-in", "ca.key", "-pubout", "-out", "ca.pub.pem", cwd=directory)


def sign(key, payload):
    """The raw 64-byte Ed25519 signature of payload, made by the openssl command."""
    with tempfile.TemporaryDirectory(prefix="mock-sign-") as work:
        data = pathlib.Path(work, "data")
        data.write_bytes(payload)
        _openssl("pkeyutl", "-sign", "-rawin", "-inkey", os.path.abspath(key), "-in", "data",
                 "-out", "data.sig", cwd=work)
        return pathlib.Path(work, "data.sig").read_bytes()


# ---------------------------------------------------------------- server

class MockState:
    def __init__(self, args):
        self.args = args
        self.record_lock = threading.Lock()

    def behaviour(self, endpoint):
        if not self.args.script:
            return {}
        try:
            with open(self.args.script, encoding="utf-8") as f:
                script = json.load(f)
        except FileNotFoundError:
            return {}
        value = script.get(endpoint, {})
        return value if isinstance(value, dict) else {}

    def payload(self, endpoint, rule):
        """The body an endpoint answers with under its rule."""
        if "body_json" in rule:
            return json.dumps(rule["body_json"]).encode()
        if "body" in rule:
            return rule["body"].encode()
        if "body_file" in rule:
            return pathlib.Path(rule["body_file"]).read_bytes()
        return self.default_body(endpoint, rule)

    def default_body(self, endpoint, rule):
        a = self.args
        if endpoint == "library":
            return pathlib.Path(a.database).read_bytes() if a.database else b"{}"
        if endpoint == "signature":
            key = rule.get("key") or a.signing_key
            if not key:
                return None
            signature = sign(key, self.payload("library", self.behaviour("library")))
            if "length" in rule:
                length = int(rule["length"])
                signature = signature[:length] + bytes(max(0, length - len(signature)))
            return signature
        if endpoint == "version":
            return json.dumps({"version": str(a.version), "download_url": a.download_url}).encode()
        return b'{"success":true}'

    def record(self, entry):
        if not self.args.record:
            return
        line = json.dumps(entry, ensure_ascii=False) + "\n"
        with self.record_lock, open(self.args.record, "a", encoding="utf-8") as f:
            f.write(line)
            f.flush()


class Handler(BaseHTTPRequestHandler):
    server_version = "RigscoutMock/1.0"
    sys_version = ""
    # Keep-alive lets a redirect chain reuse one TLS connection, as a real host would.
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        if self.server.state.args.verbose:
            sys.stderr.write("mock-services: " + (fmt % args) + "\n")

    def do_GET(self):
        self._handle()

    def do_POST(self):
        self._handle()

    def _handle(self):
        state = self.server.state
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""

        path = url.path
        final = False
        hops_left = None
        if path.startswith(HOP_PREFIX):
            rest = path[len(HOP_PREFIX):]
            count, _, target = rest.partition("/")
            hops_left = int(count)
            path = "/" + target
        elif path.startswith(FINAL_PREFIX):
            final = True
            path = "/" + path[len(FINAL_PREFIX):]
        endpoint = ENDPOINTS.get(path.rsplit("/", 1)[-1], "unknown")

        state.record({
            "endpoint": endpoint,
            "method": self.command,
            "path": self.path,
            "query": url.query,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("utf-8", errors="replace"),
        })

        if endpoint == "unknown":
            self._send(404, b"not found\n")
            return
        rule = state.behaviour(endpoint)
        if rule.get("delay"):
            time.sleep(float(rule["delay"]))

        query = ("?" + url.query) if url.query else ""
        if hops_left is not None:
            if hops_left > 0:
                self._redirect(f"{HOP_PREFIX}{hops_left - 1}{path}{query}")
            else:
                self._redirect(f"{FINAL_PREFIX}{path.lstrip('/')}{query}")
            return
        if not final:
            if rule.get("redirect"):
                self._redirect(rule["redirect"])
                return
            hops = int(rule.get("redirects", 0))
            if hops > 0:
                target = (f"{HOP_PREFIX}{hops - 2}{path}{query}" if hops > 1
                          else f"{FINAL_PREFIX}{path.lstrip('/')}{query}")
                self._redirect(target)
                return

        payload = state.payload(endpoint, rule)
        if payload is None:
            self._send(404, b"not found\n")
            return
        self._send(int(rule.get("status", 200)), payload, rule.get("headers", {}),
                   rule.get("truncate"))

    def _redirect(self, location):
        self._send(302, b"moved\n", {"Location": location})

    def _send(self, status, payload, headers=None, truncate=None):
        self.send_response(status)
        if payload[:1] in (b"{", b"["):
            content_type = "application/json"
        elif payload.isascii():
            content_type = "text/plain"
        else:
            content_type = "application/octet-stream"
        self.send_header("Content-Type", content_type)
        if status not in (204, 304):
            self.send_header("Content-Length", str(len(payload)))
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        if truncate is not None:
            self.send_header("Connection", "close")
        self.end_headers()
        if status in (204, 304):
            return
        if truncate is not None:
            payload = payload[:int(truncate)]
        self.wfile.write(payload)
        self.wfile.flush()
        if truncate is not None:
            self.close_connection = True


class TlsServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, context, state):
        super().__init__(address, Handler)
        self.context = context
        self.state = state

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a client that
        # refuses our certificate cannot hold up the others.
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        except (ssl.SSLError, OSError):
            pass
        finally:
            try:
                tls.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        if self.state.args.verbose:
            super().handle_error(request, client_address)


def serve(args):
    if args.host not in LOCAL_HOSTS:
        sys.exit("mock-services: only 127.0.0.1 or localhost may be served")
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    # TLS 1.3 suites are fixed by OpenSSL; only a 1.2-only server makes the
    # client's own cipher list decide the handshake.
    if args.tls12_only:
        context.maximum_version = ssl.TLSVersion.TLSv1_2
    if args.tls13_only:
        context.minimum_version = ssl.TLSVersion.TLSv1_3
    if args.ciphers:
        context.set_ciphers(args.ciphers)
    context.load_cert_chain(args.cert, args.key)
    server = TlsServer((args.host, args.port), context, MockState(args))
    port = server.server_address[1]
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(f"{port}\n")
        os.replace(tmp, args.port_file)
    print(f"mock-services: listening on https://{args.host}:{port}/", flush=True)
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


def default_database():
    candidate = pathlib.Path(__file__).resolve().parents[2] / "ui" / "resources" / "Compatibility.json"
    return str(candidate) if candidate.exists() else None


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)

    certs = sub.add_parser("make-certs", help="generate the test CA and server certificates")
    certs.add_argument("directory")

    run = sub.add_parser("serve", help="run the HTTPS server")
    run.add_argument("--host", default="127.0.0.1")
    run.add_argument("--port", type=int, default=8443, help="0 picks a free port")
    run.add_argument("--port-file", help="write the port here once listening")
    run.add_argument("--cert", required=True, help="server certificate (PEM)")
    run.add_argument("--key", required=True, help="server key (PEM)")
    run.add_argument("--database", default=default_database(),
                     help="body of compatibility_library (default: the compiled-in copy)")
    run.add_argument("--version", default="514619", help="build number in the version answer")
    run.add_argument("--download-url",
                     default="https://www.halvex.example/rigscout/download?build=latest",
                     help="download_url in the version answer")
    run.add_argument("--signing-key",
                     help="Ed25519 private key (PEM) that signs the database (default: unsigned)")
    run.add_argument("--script", help="JSON behaviour file, read on every request")
    run.add_argument("--record", help="append every request here as a JSON line")
    run.add_argument("--verbose", action="store_true")
    versions = run.add_mutually_exclusive_group()
    versions.add_argument("--tls12-only", action="store_true", help="offer TLS 1.2 and nothing newer")
    versions.add_argument("--tls13-only", action="store_true", help="offer TLS 1.3 and nothing older")
    run.add_argument("--ciphers", help="OpenSSL cipher list offered for TLS 1.2 (default: Python's)")

    args = parser.parse_args(argv)
    if args.command == "make-certs":
        if shutil.which("openssl") is None:
            sys.exit("mock-services: the openssl command is needed")
        make_certs(args.directory)
    else:
        serve(args)


if __name__ == "__main__":
    main()

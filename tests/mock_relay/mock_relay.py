#!/usr/bin/env python3
"""A loopback stand-in for the relay service, for tests only.

Usage: mock_relay.py --dir DIR --routes FILE

Makes a test CA and server certificates in DIR with the openssl CLI, listens on
127.0.0.1 (plain HTTP; three HTTPS listeners with a certificate from the test CA; HTTPS with a
certificate from a second, untrusted CA; HTTPS whose certificate names another
host), prints one JSON line with the ports and the CA file, then serves the
routes of FILE until killed. Every request is appended to DIR/requests.jsonl.

FILE is {"routes": {"/path": spec}}; a key "<listener>:/path" (listener as in
the printed line) answers that path on one listener only. The routes file is read again for every
request, so a test may rewrite it. A spec holds:
  status        answer status (200)
  headers       [[name, value], ...] or {name: value}, sent as given
  body          text, or body_b64 bytes, or body_json any JSON value
  encode        "gzip": compress the body and send Content-Encoding: gzip
  length        "declared" (default), "chunked", "none" (ends by closing), or
                a number to declare instead of the real length
  chunk_size, chunk_delay_ms   send the body in pieces
  stall_after   send this many body bytes, then neither send nor close
  close_after   send this many body bytes, then drop the connection
  no_answer     read the request and never answer
  barrier       {"name", "count", "timeout_ms"}: answer only once `count`
                requests have reached the barrier of that name
"""

import argparse
import base64
import gzip
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

STALL_SECONDS = 60


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_ca(directory, name, subject):
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes", "-keyout", f"{name}.key", "-out", f"{name}.pem", "-days", "2",
            "-subj", subject,
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=directory)


def make_server_cert(directory, name, ca, alt_names):
    with open(os.path.join(directory, f"{name}.ext"), "w") as ext:
        ext.write(f"subjectAltName={alt_names}\nbasicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", f"{name}.key", "-out", f"{name}.csr", "-subj", "/CN=loopback relay",
            cwd=directory)
    openssl("x509", "-req", "-in", f"{name}.csr", "-CA", f"{ca}.pem", "-CAkey", f"{ca}.key",
            "-CAcreateserial", "-out", f"{name}.pem", "-days", "2", "-extfile", f"{name}.ext",
            cwd=directory)


class Barriers:
    def __init__(self):
        self.lock = threading.Condition()
        self.arrived = {}

    def wait(self, name, count, timeout):
        with self.lock:
            self.arrived[name] = self.arrived.get(name, 0) + 1
            self.lock.notify_all()
            return self.lock.wait_for(lambda: self.arrived[name] >= count, timeout)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "mock"
    sys_version = ""

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.handle_request("GET")

    # A POST is answered like a GET; its body is logged as "body".
    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.handle_request("POST", self.rfile.read(length).decode("utf-8", "replace"))

    def handle_request(self, method, body=None):
        config = self.server.config
        target = self.path
        proxied = target.startswith("http://") or target.startswith("https://")
        parsed = urllib.parse.urlsplit(target)
        record = {
            "listener": self.server.name,
            "method": method,
            "version": self.request_version,
            "target": target,
            "path": parsed.path,
            "query": parsed.query,
            "proxied": proxied,
            "headers": [[k, v] for k, v in self.headers.items()],
        }
        if body is not None:
            record["body"] = body
        with config["log_lock"]:
            with open(config["log"], "a") as log:
                log.write(json.dumps(record) + "\n")
        with open(config["routes"]) as routes_file:
            routes = json.load(routes_file).get("routes", {})
        spec = routes.get(f"{self.server.name}:{parsed.path}", routes.get(parsed.path))
        if spec is None:
            spec = {"status": 404, "body_json": {"error": "no route"},
                    "headers": [["Content-Type", "application/json"]]}
        self.answer(spec)

    def answer(self, spec):
        if spec.get("no_answer"):
            time.sleep(STALL_SECONDS)
            self.close_connection = True
            return
        barrier = spec.get("barrier")
        if barrier:
            self.server.config["barriers"].wait(barrier["name"], barrier["count"],
                                                barrier.get("timeout_ms", 5000) / 1000)
        if "body_b64" in spec:
            body = base64.b64decode(spec["body_b64"])
        elif "body_json" in spec:
            body = json.dumps(spec["body_json"]).encode()
        else:
            body = spec.get("body", "").encode()
        if spec.get("encode") == "gzip":
            body = gzip.compress(body)
        self.send_response_only(spec.get("status", 200))
        headers = spec.get("headers", [])
        for name, value in headers.items() if isinstance(headers, dict) else headers:
            self.send_header(name, value)
        if spec.get("encode") == "gzip":
            self.send_header("Content-Encoding", "gzip")
        length = spec.get("length", "declared")
        if length == "declared":
            self.send_header("Content-Length", str(len(body)))
        elif length == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
        elif length == "none":
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(int(length)))
        self.end_headers()
        self.wfile.flush()
        self.send_body(body, spec, chunked=(length == "chunked"))

    def send_body(self, body, spec, chunked):
        limit = len(body)
        stop = None
        if "stall_after" in spec:
            limit, stop = min(limit, spec["stall_after"]), "stall"
        elif "close_after" in spec:
            limit, stop = min(limit, spec["close_after"]), "close"
        size = spec.get("chunk_size") or max(limit, 1)
        delay = spec.get("chunk_delay_ms", 0) / 1000
        sent = 0
        try:
            while sent < limit:
                piece = body[sent:min(limit, sent + size)]
                if chunked:
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                else:
                    self.wfile.write(piece)
                self.wfile.flush()
                sent += len(piece)
                if delay and sent < limit:
                    time.sleep(delay)
            if stop == "stall":
                time.sleep(STALL_SECONDS)
            elif stop == "close":
                self.connection.shutdown(socket.SHUT_RDWR)
            elif chunked:
                self.wfile.write(b"0\r\n\r\n")
                self.wfile.flush()
        except OSError:
            pass
        if stop:
            self.close_connection = True


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        if not isinstance(sys.exc_info()[1], OSError):
            super().handle_error(request, client_address)


def serve(name, config, context=None):
    server = Server(("127.0.0.1", 0), Handler)
    server.name = name
    server.config = config
    if context is not None:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    return server.server_address[1]


def tls_context(directory, name):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(directory, f"{name}.pem"),
                            os.path.join(directory, f"{name}.key"))
    return context


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--routes", required=True)
    options = parser.parse_args()
    directory = options.dir
    make_ca(directory, "ca", "/CN=Lumivane loopback test CA")
    make_ca(directory, "rogue-ca", "/CN=Untrusted loopback CA")
    make_server_cert(directory, "server", "ca", "DNS:localhost,IP:127.0.0.1")
    make_server_cert(directory, "rogue", "rogue-ca", "DNS:localhost,IP:127.0.0.1")
    make_server_cert(directory, "wrongname", "ca", "DNS:wrong-name.invalid")
    config = {
        "routes": options.routes,
        "log": os.path.join(directory, "requests.jsonl"),
        "log_lock": threading.Lock(),
        "barriers": Barriers(),
    }
    open(config["log"], "w").close()
    ports = {
        "http": serve("http", config),
        "https": serve("https", config, tls_context(directory, "server")),
        "https2": serve("https2", config, tls_context(directory, "server")),
        "https3": serve("https3", config, tls_context(directory, "server")),
        "https_rogue": serve("https_rogue", config, tls_context(directory, "rogue")),
        "https_wrongname": serve("https_wrongname", config, tls_context(directory, "wrongname")),
        "ca": os.path.join(directory, "ca.pem"),
        "log": config["log"],
    }
    parent = os.getppid()
    print(json.dumps(ports), flush=True)
    # Ends with the test that started it, even when that test crashed.
    try:
        while os.getppid() == parent:
            time.sleep(0.5)
    except KeyboardInterrupt:
        pass
    os._exit(0)


if __name__ == "__main__":
    main()

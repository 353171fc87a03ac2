#!/usr/bin/python3
"""A small HTTP server on loopback for the check of a published page.

  --serve ROOT     serve the files under ROOT (the FTP server's tree: what was just published)
  --body TEXT      answer every request with 200 and TEXT (a stale page)
  --status CODE    answer every request with CODE and a short body (404)
  --redirect PATH  answer 302 to PATH on this server, then serve ROOT (with --serve)
  --redirect-loop  answer every request with 302 to another path, for ever
  --silent         accept connections and never answer
  --endless        answer every request with 200 and a body that never ends (until the
                   client hangs up, 60 s or 16 GiB)

It binds 127.0.0.1 on a free port, prints "PORT <n>" once it listens, and serves until it is
terminated or its standard input closes (so it never outlives the test that started it).
"""

import argparse
import functools
import http.server
import os
import socket
import sys
import threading
import time


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def fixed_handler(code, body):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            data = body.encode("utf-8")
            self.send_response(code)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def log_message(self, *args):
            pass

    return Handler


def redirecting_handler(root, target):
    class Handler(Quiet):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=root, **kwargs)

        def do_GET(self):
            if self.path != target:
                self.send_response(302)
                self.send_header("Location", target)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            super().do_GET()

    return Handler


def looping_handler():
    class Handler(http.server.BaseHTTPRequestHandler):
        count = 0

        def do_GET(self):
            Handler.count += 1
            self.send_response(302)
            self.send_header("Location", "/again-%d" % Handler.count)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def log_message(self, *args):
            pass

    return Handler


def endless_handler():
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Connection", "close")
            self.end_headers()
            block = b"<p>open 127.0.0.4</p>\n" * 2048
            deadline = time.monotonic() + 60
            sent = 0
            try:
                while time.monotonic() < deadline and sent < (16 << 30):
                    self.wfile.write(block)
                    sent += len(block)
            except OSError:
                pass  # the client hung up

        def log_message(self, *args):
            pass

    return Handler


def watch_stdin():
    try:
        while sys.stdin.buffer.read(4096):
            pass
    finally:
        os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--serve")
    parser.add_argument("--body")
    parser.add_argument("--status", type=int)
    parser.add_argument("--redirect")
    parser.add_argument("--redirect-loop", action="store_true")
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--endless", action="store_true")
    args = parser.parse_args()
    threading.Thread(target=watch_stdin, daemon=True).start()

    if args.silent:
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(8)
        print("PORT %d" % listener.getsockname()[1], flush=True)
        held = []
        deadline = time.monotonic() + 600
        listener.settimeout(1.0)
        while time.monotonic() < deadline:
            try:
                held.append(listener.accept()[0])
            except socket.timeout:
                pass
        return

    if args.endless:
        handler = endless_handler()
    elif args.redirect_loop:
        handler = looping_handler()
    elif args.redirect:
        handler = redirecting_handler(args.serve, args.redirect)
    elif args.serve:
        handler = functools.partial(Quiet, directory=args.serve)
    elif args.body is not None:
        handler = fixed_handler(200, args.body)
    else:
        handler = fixed_handler(args.status or 404, "<p>no such page</p>")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever(poll_interval=0.5)


if __name__ == "__main__":
    main()

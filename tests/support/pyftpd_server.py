#!/usr/bin/python3
"""A pyftpdlib server on loopback for the FTP client tests.

It binds 127.0.0.1 on a free port, prints "PORT <n>" on its own line once it
listens, and serves until it is terminated or its standard input closes (so it
never outlives the test process that started it).

The tree under --root is served to one user with full rights; the folder
"readonly" below it may be listed and read but not written. --banner may be
given several times: the greeting then spans several lines ("220-" ... "220 "); a
--banner that begins with "=" is sent without the code, as a plain continuation line.

--certfile and --keyfile turn on explicit TLS (AUTH TLS, PBSZ, PROT; python3-openssl);
--tls-required then refuses USER/PASS before AUTH TLS and data connections before PROT P.
--passive-ports names the ports that PASV may hand out (comma-separated), for a relay
that has to listen on each of them.
"""

import argparse
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", default="orvane")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--banner", action="append", default=[])
    parser.add_argument("--certfile")
    parser.add_argument("--keyfile")
    parser.add_argument("--tls-required", action="store_true")
    parser.add_argument("--passive-ports")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    readonly = os.path.join(args.root, "readonly")
    if os.path.isdir(readonly):
        authorizer.override_perm(args.user, readonly, perm="elr", recursive=True)

    banner_lines = args.banner or ["Orvane test server ready."]

    base = TLS_FTPHandler if args.certfile else FTPHandler

    class Handler(base):
        # pyftpdlib greets with one line; the tests also need a greeting of several.
        def handle(self):
            self.on_connect()
            if self._closed or self._closing:
                return
            for line in banner_lines[:-1]:
                # "=text" is a continuation line without the code, as RFC 959 allows.
                if line.startswith("="):
                    self.push("%s\r\n" % line[1:])
                else:
                    self.push("220-%s\r\n" % line)
            self.respond("220 %s" % banner_lines[-1])

    Handler.authorizer = authorizer
    if args.certfile:
        Handler.certfile = args.certfile
        Handler.keyfile = args.keyfile
        Handler.tls_control_required = args.tls_required
        Handler.tls_data_required = args.tls_required
    if args.passive_ports:
        Handler.passive_ports = [int(p) for p in args.passive_ports.split(",")]
    Handler.permit_foreign_addresses = False
    # pyftpdlib holds back a failed log-in's reply for seconds; the tests need no such pause.
    Handler.auth_failed_timeout = 0.1

    logging.basicConfig(level=logging.WARNING)
    server = FTPServer(("127.0.0.1", 0), Handler)
    port = server.socket.getsockname()[1]
    print("PORT %d" % port, flush=True)

    # The test process holds our standard input open; when it goes away, so do we.
    def watch_stdin():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        finally:
            os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever(timeout=0.5, handle_exit=True)


if __name__ == "__main__":
    main()

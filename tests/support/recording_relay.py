#!/usr/bin/python3
"""A TCP relay that records every byte it carries, for tests that look at the wire.

For each port given, it listens on --listen-host at that port and relays each connection
to the same port on --target-host, in both directions, appending every byte it passes to
--record as it goes. An FTP server on 127.0.0.1 whose passive ports are all given is thus
reached through the relay on another loopback address (127.0.0.3): the client takes the
control connection's peer as the data host, so its data connections pass the relay too.

It prints "READY" once it listens and runs until its standard input closes.
"""

import argparse
import os
import selectors
import socket
import sys
import threading

# No connection of a test lives this long; a relay that outlives it ends on its own.
IDLE_LIMIT = 120.0


def relay(client, target_host, port, record, lock):
    with client:
        try:
            server = socket.create_connection((target_host, port), timeout=10)
        except OSError:
            return
        with server:
            selector = selectors.DefaultSelector()
            selector.register(client, selectors.EVENT_READ, server)
            selector.register(server, selectors.EVENT_READ, client)
            open_sides = 2
            while open_sides:
                events = selector.select(IDLE_LIMIT)
                if not events:
                    return
                for key, _ in events:
                    source, sink = key.fileobj, key.data
                    try:
                        chunk = source.recv(65536)
                    except OSError:
                        chunk = b""
                    if chunk:
                        with lock:
                            record.write(chunk)
                            record.flush()
                        try:
                            sink.sendall(chunk)
                        except OSError:
                            return
                        continue
                    # One side has ended: pass the end on, keep the other direction going.
                    selector.unregister(source)
                    open_sides -= 1
                    try:
                        sink.shutdown(socket.SHUT_WR)
                    except OSError:
                        pass


def serve(listener, target_host, port, record, lock):
    while True:
        client, _ = listener.accept()
        threading.Thread(target=relay, args=(client, target_host, port, record, lock),
                         daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--listen-host", required=True)
    parser.add_argument("--target-host", required=True)
    parser.add_argument("--ports", required=True, help="comma-separated")
    parser.add_argument("--record", required=True)
    args = parser.parse_args()

    record = open(args.record, "ab")
    lock = threading.Lock()
    for port in (int(p) for p in args.ports.split(",")):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((args.listen_host, port))
        listener.listen(4)
        threading.Thread(target=serve, args=(listener, args.target_host, port, record, lock),
                         daemon=True).start()
    print("READY", flush=True)
    # The test process holds our standard input open; when it goes away, so do we.
    while sys.stdin.buffer.read(4096):
        pass
    os._exit(0)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""A relay on 127.0.0.1 that puts a round trip between an FTP client and a server on the
same machine, where no netem is at hand.

Usage: bench/latency_relay.py <server port> <round trip in ms>
Prints "port N" (the control port to connect to) once it listens, and relays until stopped.

Every chunk is held for half the round trip in each direction, in order, on the control
connection and on every data connection. The control connection's 227 (PASV) and 229 (EPSV)
replies are rewritten to a data relay of its own, which forwards to the port the server
named; so every data connection crosses the same delay.

TCP's handshake: the relay accepts a client at once, but connects to the server only 1.5
round trips later (when a server on a real path would have accepted), so the first bytes
reach each side when they would on a real path. What it cannot model is the client's own
connect() returning before that round trip: a client that waits for the connection before
sending its transfer command gains up to one round trip per data connection here.

Active mode (PORT, EPRT) and TLS on the control connection are not relayed (the rewrite
needs the replies in clear).
"""
import asyncio
import re
import sys
import time

CHUNK = 65536
PASSIVE = re.compile(rb"^227 (.*?)(\d+),(\d+),(\d+),(\d+),(\d+),(\d+)(.*)$", re.S)
EXTENDED = re.compile(rb"^229 (.*?)\((.)(.)(.)(\d+)(.)\)(.*)$", re.S)


class Relay:
    def __init__(self, server_port, round_trip):
        self.server_port = server_port
        self.one_way = round_trip / 2

    async def pipe(self, reader, writer, transform=None):
        """Forwards reader to writer, each chunk (or control line) held for the one-way
        delay counted from its arrival."""
        queue = asyncio.Queue()

        async def receive():
            pending = b""
            while True:
                data = await reader.read(CHUNK)
                due = time.monotonic() + self.one_way
                if transform and data:
                    pending += data
                    *lines, pending = pending.split(b"\n")
                    data = b"".join([await transform(line + b"\n") for line in lines])
                    if data:
                        await queue.put((due, data))
                    continue
                if pending:
                    await queue.put((due, pending))
                await queue.put((due, data))
                if not data:
                    return

        async def send():
            while True:
                due, data = await queue.get()
                await asyncio.sleep(max(0.0, due - time.monotonic()))
                if not data:
                    if writer.can_write_eof():
                        writer.write_eof()
                    await writer.drain()
                    return
                writer.write(data)
                await writer.drain()

        try:
            await asyncio.gather(receive(), send())
        except (ConnectionError, OSError):
            pass

    async def join(self, client_reader, client_writer, port, transform=None):
        """One connection: the server side is opened when a server on a real path would
        have accepted (1.5 round trips after the client's connect)."""
        await asyncio.sleep(3 * self.one_way)
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", port)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(self.pipe(client_reader, server_writer),
                             self.pipe(server_reader, client_writer, transform))
        for writer in (client_writer, server_writer):
            writer.close()

    async def data_relay(self, server_port):
        """A listener for one data connection to `server_port`; returns its own port."""
        done = asyncio.get_running_loop().create_future()

        async def accept(reader, writer):
            listener.close()
            if not done.done():
                done.set_result(None)
            await self.join(reader, writer, server_port)

        listener = await asyncio.start_server(accept, "127.0.0.1", 0)
        asyncio.get_running_loop().call_later(60, listener.close)
        return listener.sockets[0].getsockname()[1]

    async def rewrite(self, line):
        """The control connection's replies, with a passive reply pointed at a data relay."""
        match = PASSIVE.match(line)
        if match:
            port = int(match.group(6)) * 256 + int(match.group(7))
            own = await self.data_relay(port)
            return (b"227 " + match.group(1) + b",".join(match.group(i) for i in range(2, 6)) +
                    b",%d,%d" % (own // 256, own % 256) + match.group(8))
        match = EXTENDED.match(line)
        if match:
            own = await self.data_relay(int(match.group(5)))
            return (b"229 " + match.group(1) + b"(" + match.group(2) + match.group(3) +
                    match.group(4) + b"%d" % own + match.group(6) + b")" + match.group(7))
        return line

    async def control(self, reader, writer):
        await self.join(reader, writer, self.server_port, self.rewrite)


async def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    relay = Relay(int(sys.argv[1]), float(sys.argv[2]) / 1000)
    listener = await asyncio.start_server(relay.control, "127.0.0.1", 0)
    print(f"port {listener.sockets[0].getsockname()[1]}", flush=True)
    async with listener:
        await listener.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())

#!/usr/bin/python3
"""A scripted FTP server peer for the behaviour that real servers won't show on demand.

The script comes on standard input, one step a line ("#" starts a comment):

  reply TEXT            send TEXT and CR LF on the control connection
  raw LITERAL           send the bytes of a Python string literal as they are
  long COUNT PREFIX     send PREFIX and COUNT "x" bytes, no line end
  repeat COUNT LITERAL  send the bytes of a Python string literal COUNT times, no line end
  expect TEXT           the next command line must be TEXT exactly
  expect-prefix TEXT    the next command line must begin with TEXT
  pasv [ADDRESS]        listen for a data connection on 127.0.0.1 and announce it in a 227
                        reply with ADDRESS (127.0.0.1 unless given) as the host
  pasv-text TEXT        listen for a data connection, but reply TEXT as it stands
  epsv                  listen for a data connection on 127.0.0.1 and announce its port in a
                        229 reply (|||port|)
  refuse-epsv           read an EPSV command and reply 500, as a server that knows no EPSV
  port                  read a PORT command, note its target, reply 200
  accept                accept the data connection on the passive listener
  connect               connect to the PORT target from 127.0.0.1
  foreign-connect       connect to the PORT target from 127.0.0.2 and wait until the client
                        closes that connection (reported as foreign_closed)
  send-data COUNT       send COUNT pattern bytes (byte i is i % 251) on the data connection
  offer-data COUNT      as send-data, for a client that gives the download up: its closing
                        the data connection ends the step quietly (else a race with its ABOR)
  send-text LITERAL     send the bytes of a Python string literal on the data connection
  recv-data             read the data connection to its end; size and digest are reported
  early-data MS         the accepted data connection must bring bytes within MS, before the
                        script's next reply (data sent without waiting for the preliminary one)
  close-data            close the data connection (under TLS without close_notify, as a cut
                        connection ends)
  tls-data CERT KEY     run TLS on the accepted data connection (the server side, with the PEM
                        certificate and key)
  close                 close the control connection
  reconnect             close the control connection and serve the client's next one
  wait-close            read the control connection to its end; any command is an error
  sleep MS              pause; a client that hangs up on the control connection ends the
                        pause (and the script's wait for it) at once
  tls CERT KEY          run TLS on the control connection (the server side, with the PEM
                        certificate and key); the script goes on over TLS
  watch-pipelining MS   from here on, before each reply wait MS for commands the client sends
                        without waiting for it; those are reported as pipelined
  tls-refused CERT KEY  as tls, but the client must break off the handshake (reported as
                        tls_refused with the reason); a later wait-close reads the bare
                        connection, so that any byte the client still sends is an error

It prints "PORT <n>" once it listens for the control connection, serves one client (one
control connection at a time), and prints a JSON report on exit: errors, the commands
received (and which of them came before the reply to the one before), the PORT argument, the data received, whether a foreign data connection was
closed by the client and why a tls-refused handshake failed. Every wait is
bounded, so a client that misbehaves ends the script with an error, never a hang.
"""

import ast
import hashlib
import json
import os
import select
import socket
import ssl
import sys
import time

STEP_TIMEOUT = 10.0
SCRIPT_DEADLINE = 60.0


class ScriptError(Exception):
    pass


class Peer:
    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(STEP_TIMEOUT)
        self.control = None
        self.pending = b""
        self.data_listener = None
        self.data = None
        self.port_target = None
        self.pipelining_grace = None  # seconds; None: not watched
        self.lines_before_reply = 0  # command lines that had come before the last reply
        self.report = {
            "errors": [],
            "commands": [],
            "pipelined": [],
            "port_argument": "",
            "data": [],
            "foreign_closed": False,
            "data_peer": "",
            "tls_refused": "",
        }

    # --- control connection -------------------------------------------------------------
    def accept_control(self):
        self.control, _ = self.listener.accept()
        self.control.settimeout(STEP_TIMEOUT)

    def send(self, data):
        if self.pipelining_grace is not None:
            # What the client sent before this reply: it did not wait for it.
            deadline = time.monotonic() + self.pipelining_grace
            while (remaining := deadline - time.monotonic()) > 0:
                if not select.select([self.control], [], [], remaining)[0]:
                    break
                chunk = self.control.recv(4096)
                if not chunk:
                    break
                self.pending += chunk
            self.lines_before_reply = self.pending.count(b"\n")
        self.control.sendall(data)

    def read_command(self):
        while b"\n" not in self.pending:
            chunk = self.control.recv(4096)
            if not chunk:
                raise ScriptError("control connection closed while a command was expected")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        text = line.rstrip(b"\r").decode("utf-8", "replace")
        self.report["commands"].append(text)
        if self.lines_before_reply > 0:
            self.lines_before_reply -= 1
            self.report["pipelined"].append(text)
        return text

    def start_tls(self, argument, must_fail):
        if self.pending:
            raise ScriptError("bytes before the TLS handshake: %r" % self.pending)
        cert, _, key = argument.partition(" ")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        wrapped = context.wrap_socket(self.control, server_side=True,
                                      do_handshake_on_connect=False)
        wrapped.settimeout(STEP_TIMEOUT)
        try:
            wrapped.do_handshake()
        except ssl.SSLError as error:
            if not must_fail:
                raise ScriptError("TLS handshake failed: %s" % error)
            self.report["tls_refused"] = str(error.reason or error)
            # Whatever the client sends after breaking off arrives in the bare connection.
            self.control = socket.socket(fileno=os.dup(wrapped.fileno()))
            self.control.settimeout(STEP_TIMEOUT)
            wrapped.close()
            return
        if must_fail:
            raise ScriptError("the client accepted the certificate")
        self.control = wrapped

    def wait_close(self):
        while True:
            try:
                chunk = self.control.recv(4096)
            except (ConnectionResetError, ssl.SSLError):
                break
            if not chunk:
                break
            self.pending += chunk
        if self.pending:
            self.report["commands"].append(self.pending.decode("utf-8", "replace"))
            raise ScriptError("unexpected bytes before close: %r" % self.pending)

    # --- data connection ----------------------------------------------------------------
    def open_passive_listener(self):
        if self.data_listener:
            self.data_listener.close()
        self.data_listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.data_listener.bind(("127.0.0.1", 0))
        self.data_listener.listen(1)
        self.data_listener.settimeout(STEP_TIMEOUT)
        return self.data_listener.getsockname()[1]

    def accept_data(self):
        if not self.data_listener:
            raise ScriptError("accept without pasv")
        self.data, address = self.data_listener.accept()
        self.data.settimeout(STEP_TIMEOUT)
        self.report["data_peer"] = address[0]

    def connect_data(self, source):
        if not self.port_target:
            raise ScriptError("connect without port")
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.settimeout(STEP_TIMEOUT)
        sock.bind((source, 0))
        sock.connect(self.port_target)
        return sock

    def foreign_connect(self):
        sock = self.connect_data("127.0.0.2")
        try:
            # The client must drop a connection that does not come from its server.
            while sock.recv(4096):
                pass
            self.report["foreign_closed"] = True
        except ConnectionResetError:
            self.report["foreign_closed"] = True
        except socket.timeout:
            raise ScriptError("the client kept a data connection from a foreign address")
        finally:
            sock.close()

    def recv_data(self):
        digest = hashlib.sha256()
        size = 0
        while True:
            chunk = self.data.recv(65536)
            if not chunk:
                break
            digest.update(chunk)
            size += len(chunk)
        self.report["data"].append({"size": size, "sha256": digest.hexdigest()})

    def send_pattern(self, count):
        block = bytes(i % 251 for i in range(251 * 64))
        sent = 0
        while sent < count:
            offset = sent % 251
            piece = block[offset:offset + min(count - sent, len(block) - 251)]
            self.data.sendall(piece)
            sent += len(piece)

    def start_data_tls(self, argument):
        cert, _, key = argument.partition(" ")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        wrapped = context.wrap_socket(self.data, server_side=True,
                                      do_handshake_on_connect=False)
        wrapped.settimeout(STEP_TIMEOUT)
        try:
            wrapped.do_handshake()
        except ssl.SSLError as error:
            raise ScriptError("data TLS handshake failed: %s" % error)
        self.data = wrapped

    def close_data(self):
        if self.data:
            self.data.close()
            self.data = None

    # --- the script -----------------------------------------------------------------------
    def run_step(self, verb, argument):
        if verb == "reply":
            self.send(argument.encode("utf-8") + b"\r\n")
        elif verb == "watch-pipelining":
            self.pipelining_grace = int(argument) / 1000
        elif verb == "raw":
            value = ast.literal_eval(argument)
            self.send(value.encode("utf-8") if isinstance(value, str) else value)
        elif verb == "long":
            count, _, prefix = argument.partition(" ")
            self.send(prefix.encode("utf-8") + b"x" * int(count))
        elif verb == "repeat":
            count, _, literal = argument.partition(" ")
            self.send(ast.literal_eval(literal).encode("utf-8") * int(count))
        elif verb == "expect":
            got = self.read_command()
            if got != argument:
                raise ScriptError("expected %r, got %r" % (argument, got))
        elif verb == "expect-prefix":
            got = self.read_command()
            if not got.startswith(argument):
                raise ScriptError("expected a command beginning %r, got %r" % (argument, got))
        elif verb == "pasv":
            port = self.open_passive_listener()
            host = (argument or "127.0.0.1").replace(".", ",")
            self.send(("227 Entering Passive Mode (%s,%d,%d)\r\n"
                       % (host, port // 256, port % 256)).encode())
        elif verb == "epsv":
            port = self.open_passive_listener()
            self.send(("229 Entering Extended Passive Mode (|||%d|)\r\n" % port).encode())
        elif verb == "refuse-epsv":
            got = self.read_command()
            if got != "EPSV":
                raise ScriptError("expected EPSV, got %r" % got)
            self.send(b"500 'EPSV': command not understood.\r\n")
        elif verb == "pasv-text":
            self.open_passive_listener()
            self.send(argument.encode("utf-8") + b"\r\n")
        elif verb == "port":
            got = self.read_command()
            if not got.startswith("PORT "):
                raise ScriptError("expected PORT, got %r" % got)
            numbers = [int(n) for n in got[5:].split(",")]
            if len(numbers) != 6:
                raise ScriptError("PORT argument of %d numbers" % len(numbers))
            self.report["port_argument"] = got[5:]
            self.port_target = (".".join(str(n) for n in numbers[:4]),
                                numbers[4] * 256 + numbers[5])
            self.send(b"200 PORT command successful.\r\n")
        elif verb == "accept":
            self.accept_data()
        elif verb == "connect":
            self.data = self.connect_data("127.0.0.1")
            self.report["data_peer"] = "127.0.0.1"
        elif verb == "foreign-connect":
            self.foreign_connect()
        elif verb == "send-data":
            self.send_pattern(int(argument))
        elif verb == "offer-data":
            try:
                self.send_pattern(int(argument))
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass
        elif verb == "send-text":
            self.data.sendall(ast.literal_eval(argument).encode("utf-8"))
        elif verb == "recv-data":
            self.recv_data()
        elif verb == "early-data":
            if not self.data:
                raise ScriptError("early-data without a data connection")
            if not select.select([self.data], [], [], int(argument) / 1000)[0]:
                raise ScriptError("no data before the preliminary reply")
        elif verb == "tls-data":
            self.start_data_tls(argument)
        elif verb == "close-data":
            self.close_data()
        elif verb == "close":
            self.control.close()
            self.control = None
        elif verb == "reconnect":
            self.control.close()
            self.pending = b""
            self.accept_control()
        elif verb == "wait-close":
            self.wait_close()
        elif verb == "tls":
            self.start_tls(argument, False)
        elif verb == "tls-refused":
            self.start_tls(argument, True)
        elif verb == "sleep":
            self.pause(int(argument) / 1000.0)
        else:
            raise ScriptError("unknown step %r" % verb)

    def pause(self, seconds):
        """Waits, unless the client closes the plain control connection first."""
        end = time.monotonic() + seconds
        sock = self.control
        if sock is None or isinstance(sock, ssl.SSLSocket):
            time.sleep(seconds)
            return
        while (left := end - time.monotonic()) > 0:
            readable, _, _ = select.select([sock], [], [], left)
            if not readable:
                return
            if sock.recv(1, socket.MSG_PEEK) == b"":
                return  # the client hung up
            time.sleep(left)  # a command waits for the next step: sleep out the pause
            return

    def run(self, steps):
        deadline = time.monotonic() + SCRIPT_DEADLINE
        try:
            self.accept_control()
            for number, (verb, argument) in steps:
                if time.monotonic() > deadline:
                    raise ScriptError("script deadline passed")
                try:
                    self.run_step(verb, argument)
                except socket.timeout:
                    raise ScriptError("line %d (%s): timed out" % (number, verb))
                except OSError as error:
                    raise ScriptError("line %d (%s): %s" % (number, verb, error))
        except ScriptError as error:
            self.report["errors"].append(str(error))
        except socket.timeout:
            self.report["errors"].append("no client connected")
        finally:
            self.close_data()
            for sock in (self.control, self.data_listener, self.listener):
                if sock:
                    sock.close()


def parse(text):
    steps = []
    for number, line in enumerate(text.splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        verb, _, argument = line.partition(" ")
        steps.append((number, (verb, argument)))
    return steps


def main():
    steps = parse(sys.stdin.read())
    peer = Peer()
    print("PORT %d" % peer.listener.getsockname()[1], flush=True)
    peer.run(steps)
    print(json.dumps(peer.report), flush=True)


if __name__ == "__main__":
    main()

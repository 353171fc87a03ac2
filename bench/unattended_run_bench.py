#!/usr/bin/python3
"""Whole unattended run: `orvane o` from process start to exit, publishing a 1 KB page
to a local pyftpdlib server, beside `curl -T` uploading the same file to the same server.

Usage: bench/unattended_run_bench.py <path to orvane> [runs]

Prints the median wall time of each and their ratio. Not a test: nothing is asserted.
"""
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

USER, PASSWORD = "bench", "bench-password"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_server(root, port):
    code = (
        "import sys, logging\n"
        "from pyftpdlib.authorizers import DummyAuthorizer\n"
        "from pyftpdlib.handlers import FTPHandler\n"
        "from pyftpdlib.servers import FTPServer\n"
        "logging.disable(logging.CRITICAL)\n"
        "a = DummyAuthorizer()\n"
        f"a.add_user({USER!r}, {PASSWORD!r}, {root!r}, perm='elradfmw')\n"
        "h = FTPHandler\n"
        "h.authorizer = a\n"
        f"FTPServer(('127.0.0.1', {port}), h).serve_forever()\n"
    )
    server = subprocess.Popen(["/usr/bin/python3", "-c", code])
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return server
        except OSError:
            time.sleep(0.05)
    server.kill()
    raise SystemExit("the FTP server did not start")


def timed(command, env=None):
    start = time.perf_counter()
    result = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        raise SystemExit(f"{command[0]} failed ({result.returncode}): {result.stderr.decode()}")
    return elapsed


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    orvane = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    work = tempfile.mkdtemp(prefix="orvane-bench-")
    try:
        root = os.path.join(work, "ftp")
        app = os.path.join(work, "app")
        config = os.path.join(work, "config")
        for folder in (root, app, config):
            os.makedirs(folder)
        port = free_port()
        page = ("<p>%I %D %T</p>\r\n" + "x" * 60 + "\r\n") * 13
        page = page[:1024]
        with open(os.path.join(app, "open.html"), "w", newline="") as f:
            f.write(page)
        with open(os.path.join(app, "Orvane.INI"), "w") as f:
            f.write(f"[User]\nName={USER}\nPassword={PASSWORD}\n[FTP]\nPort={port}\n"
                    "HostName=127.0.0.1\n[File]\nDirectory=/\nRemoteFile=ip.html\n")
        curl_file = os.path.join(work, "page.html")
        with open(curl_file, "w", newline="") as f:
            f.write(page)

        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        env.update(ORVANE_DIR=app, XDG_CONFIG_HOME=config, HOME=work)

        server = start_server(root, port)
        try:
            timed([orvane, "o"], env)  # warm the page cache once
            orvane_times = [timed([orvane, "o"], env) for _ in range(runs)]
            curl = ["curl", "-s", "-T", curl_file, "--user", f"{USER}:{PASSWORD}",
                    f"ftp://127.0.0.1:{port}/curl.html"]
            timed(curl)
            curl_times = [timed(curl) for _ in range(runs)]
        finally:
            server.terminate()
            server.wait(timeout=10)

        o = statistics.median(orvane_times)
        c = statistics.median(curl_times)
        print(f"runs each:            {runs}")
        print(f"orvane o (median):    {o * 1000:8.1f} ms  (min {min(orvane_times) * 1000:.1f})")
        print(f"curl -T (median):     {c * 1000:8.1f} ms  (min {min(curl_times) * 1000:.1f})")
        print(f"ratio orvane / curl:  {o / c:8.2f}  (goal: at most 3)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

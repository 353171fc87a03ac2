#!/usr/bin/python3
"""`orvane watch` at rest and on an address change, inside a network namespace of its own
(tests/support/run-in-netns.sh, which it starts itself), publishing to pyftpdlib on
127.0.0.1.

Usage: bench/watch_wakeups_bench.py <path to orvane> [interval seconds=10] [intervals=3]
                                    [changes=6]

At rest: once the first publish is on the server, the watch's wake-ups (the voluntary and
involuntary context switches of all its threads, from /proc) over `intervals` intervals
in which nothing changes, per interval. Goal: at most 2.
On a change: a veth interface comes up with 203.0.113.9 at the head of the address list
(and goes again, alternately); the time from the `ip` command to the page on the server
showing the new address, median and range over `changes` changes. Goal: within 5 s.
Peak RSS of the watch beside it. Not a test: nothing is asserted.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(HERE, "..", "tests", "support")
sys.path.insert(0, HERE)
from bench_support import Server  # noqa: E402

NEW_ADDRESS = "203.0.113.9"


def wakeups(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as f:
            for line in f:
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(line.split()[1])
    return total


def peak_rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0


def page_shows(server, text, seconds):
    """Seconds until the page on the server contains `text`; None when it did not within
    `seconds`."""
    start = time.monotonic()
    page = os.path.join(server.root, "upload", "ip.html")
    while time.monotonic() - start < seconds:
        try:
            with open(page) as f:
                if text in f.read():
                    return time.monotonic() - start
        except OSError:
            pass
        time.sleep(0.02)
    return None


def ip(*arguments):
    subprocess.run(["ip", *arguments], check=True)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    if os.environ.get("ORVANE_IN_NETNS") != "1":
        os.execv(os.path.join(SUPPORT, "run-in-netns.sh"),
                 [os.path.join(SUPPORT, "run-in-netns.sh"), sys.executable,
                  os.path.abspath(__file__), *sys.argv[1:]])
    orvane = os.path.abspath(sys.argv[1])
    interval = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    intervals = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    changes = int(sys.argv[4]) if len(sys.argv) > 4 else 6
    work = tempfile.mkdtemp(prefix="orvane-bench-")
    server = watch = None
    try:
        server = Server("pyftpdlib", work)
        app = os.path.join(work, "app")
        os.makedirs(os.path.join(app, "config"))
        with open(os.path.join(app, "open.html"), "w", newline="") as f:
            f.write("<p>%I</p>\r\n")
        with open(os.path.join(app, "Orvane.INI"), "w") as f:
            f.write(f"[User]\nName={server.user}\nPassword={server.password}\n"
                    f"[FTP]\nPort={server.port}\nHostName=127.0.0.1\n"
                    f"[File]\nDirectory=upload\nRemoteFile=ip.html\n"
                    f"[Watch]\nIntervalSeconds={interval}\n")
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        env.update(ORVANE_DIR=app, XDG_CONFIG_HOME=os.path.join(app, "config"), HOME=app)
        watch = subprocess.Popen([orvane, "watch"], env=env, stderr=subprocess.DEVNULL)
        if page_shows(server, "<p>", 30) is None:
            raise SystemExit("the watch published nothing")
        time.sleep(1)  # the first child run's end
        before = wakeups(watch.pid)
        time.sleep(interval * intervals)
        idle = (wakeups(watch.pid) - before) / intervals
        print(f"at rest: {idle:.1f} wake-ups per {interval} s interval "
              f"({intervals} intervals)")

        reactions = []
        for n in range(changes):
            time.sleep(1.5)  # apart from the previous change's publish
            if n % 2 == 0:
                ip("link", "add", "orvbench0", "index", "2", "type", "veth", "peer", "name",
                   "orvbench1", "index", "3")
                ip("link", "set", "orvbench1", "up")
                ip("link", "set", "orvbench0", "up")
                ip("addr", "add", f"{NEW_ADDRESS}/24", "dev", "orvbench0")
                reactions.append(page_shows(server, NEW_ADDRESS, interval + 10))
            else:
                ip("link", "del", "orvbench0")
                reactions.append(page_shows(server, "192.0.2.10", interval + 10))
        shown = [r for r in reactions if r is not None]
        if shown:
            print(f"address change to page: median {statistics.median(shown) * 1000:.0f} ms "
                  f"(min {min(shown) * 1000:.0f}, max {max(shown) * 1000:.0f}; "
                  f"{len(shown)} of {changes} shown within the interval + 10 s)")
        else:
            print(f"address change to page: none of {changes} shown within the interval + 10 s")
        print(f"peak RSS of the watch: {peak_rss_mib(watch.pid):.1f} MiB")
    finally:
        if watch:
            watch.terminate()
            watch.wait(timeout=10)
        if server:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The window's start-up: from exec to the main window mapped, on a private Xvfb without a
window manager, against a ten-line Qt Widgets program (trivial_qt_window).

Both run as in a desktop session: with a session bus (a private one, started here from
tests/support/private-session-bus.conf, which starts no services) and a runtime folder of
their own. Without a bus each program would start D-Bus's autolaunch on its own, and that
cost, the same for both, would dilute the ratio.

Usage: bench/window_startup_bench.py <build dir (Release, target bench)> [rounds=21]
                                     [another build dir, measured in the same rounds]

Contenders: the menu entry (which starts the window program, libexec/orvane/orvane,
directly), `orvane` from a terminal (bin/orvane, which hands over to the window program) and
the trivial program; with a second build, its two Orvane starts too, labelled "other:", so
that a change is measured before and after in the same interleaved rounds.

Interleaved rounds (order reversed every other round); the median time to the first mapped
window, the interquartile range relative to the median (noise), the peak resident size,
the ratio of the medians and the median of the per-round ratios. Goal: the menu entry's
window within 1.3x the trivial program's start-up. Nothing is asserted.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_support import interleaved, report  # noqa: E402


def start_xvfb():
    read, write = os.pipe()
    # -noreset: by default the server resets when its last client leaves, and a program
    # started during the reset cannot connect.
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-noreset",
                             "-screen", "0", "1024x768x24"], pass_fds=(write,),
                            stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        display = f.readline().strip()
    if not display:
        xvfb.kill()
        raise SystemExit("Xvfb did not start")
    return xvfb, ":" + display


def start_session_bus():
    config = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                          "support", "private-session-bus.conf")
    bus = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork",
                            "--print-address=1"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True)
    address = bus.stdout.readline().strip()
    if not address:
        bus.kill()
        raise SystemExit("dbus-daemon did not start")
    return bus, address


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 21
    other = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    work = tempfile.mkdtemp(prefix="orvane-bench-")
    xvfb, display = start_xvfb()
    try:
        bus, bus_address = start_session_bus()
    except BaseException:
        xvfb.kill()
        raise
    try:
        app = os.path.join(work, "app")
        os.makedirs(app)
        for name in ("open.html", "close.html"):
            with open(os.path.join(app, name), "w", newline="") as f:
                f.write("<p>%I %D %T</p>\r\n")
        with open(os.path.join(app, "Orvane.INI"), "w") as f:
            f.write("[FTP]\nHostName=127.0.0.1\n")
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700)
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(DISPLAY=display, ORVANE_DIR=app, HOME=work,
                   DBUS_SESSION_BUS_ADDRESS=bus_address, XDG_RUNTIME_DIR=runtime,
                   XDG_CONFIG_HOME=os.path.join(work, "config"))
        map_wait = os.path.join(build, "bench", "map_wait")

        def mapped(program):
            def measure():
                out = subprocess.run([map_wait, program], env=env, capture_output=True,
                                     text=True, check=True).stdout.split()
                return float(out[0]), float(out[1])
            return measure

        def orvane_starts(tree, label=""):
            return {
                label + "menu entry": mapped(os.path.join(tree, "libexec", "orvane", "orvane")),
                # from a terminal: the hand-over through bin/orvane comes first
                label + "orvane (terminal)": mapped(os.path.join(tree, "bin", "orvane")),
            }

        contenders = orvane_starts(build)
        if other:
            contenders.update(orvane_starts(other, "other: "))
        contenders["trivial Qt window"] = mapped(os.path.join(build, "bench", "trivial_qt_window"))
        report("window start-up (exec to mapped) on Xvfb", interleaved(contenders, rounds),
               "trivial Qt window", rounds)
    finally:
        bus.terminate()
        bus.wait(timeout=10)
        xvfb.terminate()
        xvfb.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

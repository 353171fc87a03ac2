#!/usr/bin/python3
"""The whole unattended run without a display, `orvane o` publishing a 1 KB page, against
`curl -T` and `lftp put` uploading the same page, on pyftpdlib and on vsftpd (127.0.0.1).

Usage: bench/headless_publish_bench.py <path to the built orvane> [rounds=21]

Whole processes, interleaved (A B C, then C B A, ...); for each: the median wall time, the
interquartile range relative to the median (the machine's noise), the peak resident size,
the ratio of the medians against curl and the median of the per-round ratios.
Goal: orvane at most 1.0x curl's wall time, peak RSS at most 16 MiB. Nothing is asserted.
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_support import Server, interleaved, report, run  # noqa: E402


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    orvane = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 21
    work = tempfile.mkdtemp(prefix="orvane-bench-")
    try:
        page = (("<p>%I %D %T</p>\r\n" + "x" * 60 + "\r\n") * 13)[:1024]
        page_file = os.path.join(work, "page.html")
        with open(page_file, "w", newline="") as f:
            f.write(page)
        for kind in ("pyftpdlib", "vsftpd"):
            server = Server(kind, work)
            try:
                app = os.path.join(work, f"app-{kind}")
                os.makedirs(os.path.join(app, "config"))
                with open(os.path.join(app, "open.html"), "w", newline="") as f:
                    f.write(page)
                with open(os.path.join(app, "Orvane.INI"), "w") as f:
                    f.write(f"[User]\nName={server.user}\nPassword={server.password}\n"
                            f"[FTP]\nPort={server.port}\nHostName=127.0.0.1\n"
                            "[File]\nDirectory=upload\nRemoteFile=orvane.html\n")
                env = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                    "XDG_RUNTIME_DIR")}
                env.update(ORVANE_DIR=app, XDG_CONFIG_HOME=os.path.join(app, "config"),
                           HOME=app)
                url = f"ftp://127.0.0.1:{server.port}/upload/"
                contenders = {
                    "orvane o": lambda: run([orvane, "o"], env),
                    "curl -T": lambda: run(["curl", "-s", "-T", page_file, "--user",
                                            f"{server.user}:{server.password}",
                                            url + "curl.html"]),
                    "lftp put": lambda: run(["lftp", "-u", f"{server.user},{server.password}",
                                             "-e", f"set cmd:fail-exit yes; put {page_file} -o "
                                             "upload/lftp.html; quit",
                                             f"ftp://127.0.0.1:{server.port}"], env),
                }
                report(f"1 KB publish on {kind}", interleaved(contenders, rounds), "curl -T",
                       rounds)
            finally:
                server.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

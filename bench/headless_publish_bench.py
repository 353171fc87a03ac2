#!/usr/bin/python3
"""The whole unattended run without a display, `orvane o` publishing a 1 KB page, against
`curl -T` and `lftp put` uploading the same page, and against a curl script that gives a
publish's guarantees (temporary name and rename, then read back and compared), on pyftpdlib
and on vsftpd (127.0.0.1).

Usage: bench/headless_publish_bench.py <path to the built orvane> [rounds=21] [folder]

`orvane o` runs with the settings file's default encryption (IfOffered, which pays the
refused AUTH TLS round trip on these plain servers) and with Encryption=None. folder: where
the application folders go (default: the temporary folder); a tmpfs there (/dev/shm) leaves
out the flush to disk of the page, the templates and the publish record.

Whole processes, interleaved (A B C, then C B A, ...); for each: the median wall time, the
interquartile range relative to the median (the machine's noise), the peak resident size,
the ratio of the medians against curl and the median of the per-round ratios.
Goal: orvane at most 0.8x curl -T's wall time on every server, peak RSS at most 12 MiB
without TLS. Nothing is asserted.
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_support import (PAGE, Server, curl_upload, curl_with_checks,  # noqa: E402
                           interleaved, lftp_upload, orvane_app, report, run)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    orvane = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 21
    work = tempfile.mkdtemp(prefix="orvane-bench-")
    apps = tempfile.mkdtemp(prefix="orvane-bench-apps-", dir=sys.argv[3]) \
        if len(sys.argv) > 3 else work
    try:
        page_file = os.path.join(work, "page.html")
        with open(page_file, "w", newline="") as f:
            f.write(PAGE)
        home = os.path.join(work, "home")  # lftp reads and writes under $HOME
        os.makedirs(home)
        for kind in ("pyftpdlib", "vsftpd"):
            server = Server(kind, work)
            try:
                default = orvane_app(apps, f"{kind}-default", server)
                plain = orvane_app(apps, f"{kind}-none", server, encryption="None")
                contenders = {
                    "orvane o": lambda: run([orvane, "o"], default),
                    "orvane o None": lambda: run([orvane, "o"], plain),
                    "curl -T": curl_upload(server, page_file, "curl.html"),
                    "lftp put": lftp_upload(server, page_file, "lftp.html", home),
                    "curl, same checks": curl_with_checks(server, page_file, "script.html"),
                }
                report(f"1 KB publish on {kind}", interleaved(contenders, rounds), "curl -T",
                       rounds)
            finally:
                server.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(apps, ignore_errors=True)


if __name__ == "__main__":
    main()

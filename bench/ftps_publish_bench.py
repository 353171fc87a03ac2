#!/usr/bin/python3
"""The whole unattended run without a display, `orvane o` publishing a 1 KB page over
explicit FTPS (Encryption=Required, the server's certificate pinned), against
`curl --ssl-reqd -T` and `lftp put` with ftp:ssl-force (both checking the chain against
the benchmark's own CA and the address 127.0.0.1), on pyftpdlib (TLS_FTPHandler) and vsftpd
(ssl_enable, require_ssl_reuse), all on 127.0.0.1. Beside them a curl script that gives what a
publish gives: the page uploaded under a temporary name and renamed over the old one, then
read back and compared (two curl runs and cmp under sh).

The same rounds also publish in clear to a plain server of the same kind: Encryption=None
against plain curl and lftp (no AUTH attempt), and Encryption=IfOffered, which pays the
refused AUTH TLS round trip. So each table shows what encryption costs.

Usage: bench/ftps_publish_bench.py <path to the built orvane> [rounds=11] [folder]

folder: where the application folders go (default: the temporary folder). Orvane flushes
the page, the templates and its publish record to disk, which curl and lftp do not; with
a tmpfs here (/dev/shm) those flushes cost nothing, and what remains is the network's and
the process's share.

Whole processes, interleaved (all seven contenders of a server kind in one order, then in
the reverse order, ...); for each: the median wall time, the interquartile range relative to
the median (the machine's noise), the peak resident size, the ratio of the medians against
curl and the median of the per-round ratios. Goal: Encryption=Required at most 1.2x
`curl --ssl-reqd`. Nothing is asserted.
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_support import (PAGE, Certificates, Server, curl_upload,  # noqa: E402
                           curl_with_checks, interleaved, lftp_upload, orvane_app, report, run)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    orvane = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 11
    work = tempfile.mkdtemp(prefix="orvane-bench-")
    apps = tempfile.mkdtemp(prefix="orvane-bench-apps-", dir=sys.argv[3]) \
        if len(sys.argv) > 3 else work
    try:
        page_file = os.path.join(work, "page.html")
        with open(page_file, "w", newline="") as f:
            f.write(PAGE)
        certificates = Certificates(work)
        home = os.path.join(work, "home")  # lftp reads and writes under $HOME
        os.makedirs(home)
        for kind in ("pyftpdlib", "vsftpd"):
            secure = Server(kind, work, certificates)
            plain = Server(kind, work)
            try:
                def orvane_run(name, server, encryption):
                    env = orvane_app(apps, f"{kind}-{name}", server, encryption=encryption)
                    return lambda: run([orvane, "o"], env)

                contenders = {
                    "orvane o Required": orvane_run("required", secure, "Required"),
                    "curl --ssl-reqd": curl_upload(secure, page_file, "curl.html"),
                    "lftp ssl-force": lftp_upload(secure, page_file, "lftp.html", home),
                    "curl, same checks": curl_with_checks(secure, page_file, "script.html"),
                    "orvane o None": orvane_run("none", plain, "None"),
                    "orvane o IfOffered": orvane_run("ifoffered", plain, "IfOffered"),
                    "curl -T": curl_upload(plain, page_file, "curl.html"),
                    "lftp put": lftp_upload(plain, page_file, "lftp.html", home),
                }
                results = interleaved(contenders, rounds)
                names = list(contenders)
                report(f"1 KB publish over FTPS on {kind}",
                       {n: results[n] for n in names[:4]}, "curl --ssl-reqd", rounds)
                report(f"1 KB publish in clear on {kind} (same rounds)",
                       {n: results[n] for n in names[4:]}, "curl -T", rounds)
                report(f"what encryption costs on {kind} (same rounds)",
                       {n: results[n] for n in ("orvane o None", "orvane o IfOffered",
                                                "orvane o Required")},
                       "orvane o None", rounds)
            finally:
                secure.stop()
                plain.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(apps, ignore_errors=True)


if __name__ == "__main__":
    main()

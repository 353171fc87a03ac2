#!/usr/bin/python3
"""Publishing over FTPS: the whole unattended run without a display, `orvane o` publishing a
1 KB page with Encryption=Required and the server's certificate pinned, against
`curl --ssl-reqd -T` and lftp (ftp:ssl-force) uploading the same page, on vsftpd with TLS
required for the log-in and the data (127.0.0.1, a self-signed certificate made here, which
curl and lftp trust as their CA file).

Usage: bench/ftps_publish_bench.py <path to the built orvane> [rounds=21]

pyftpdlib is left out: curl starts a data connection's TLS before the server's preliminary
reply, which pyftpdlib does not take. Whole processes, interleaved (A B C, then C B A, ...);
for each: the median wall time, the interquartile range relative to the median (noise), the
peak resident size, the ratio of the medians against curl and the median of the per-round
ratios. Goal: orvane at most 1.0x curl's wall time. Nothing is asserted.
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_support import Server, interleaved, make_certificate, report, run  # noqa: E402


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    orvane = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 21
    work = tempfile.mkdtemp(prefix="orvane-bench-")
    try:
        cert, key, sha256 = make_certificate(work)
        page = (("<p>%I %D %T</p>\r\n" + "x" * 60 + "\r\n") * 13)[:1024]
        page_file = os.path.join(work, "page.html")
        with open(page_file, "w", newline="") as f:
            f.write(page)
        server = Server("vsftpd", work, tls=(cert, key))
        try:
            app = os.path.join(work, "app")
            os.makedirs(os.path.join(app, "config"))
            with open(os.path.join(app, "open.html"), "w", newline="") as f:
                f.write(page)
            with open(os.path.join(app, "Orvane.INI"), "w") as f:
                f.write(f"[User]\nName={server.user}\nPassword={server.password}\n"
                        f"[FTP]\nPort={server.port}\nHostName=127.0.0.1\n"
                        f"Encryption=Required\nCertificateSha256={sha256}\n"
                        "[File]\nDirectory=upload\nRemoteFile=orvane.html\n")
            env = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                "XDG_RUNTIME_DIR")}
            env.update(ORVANE_DIR=app, XDG_CONFIG_HOME=os.path.join(app, "config"), HOME=app)
            url = f"ftp://127.0.0.1:{server.port}/upload/"
            contenders = {
                "orvane o (FTPS)": lambda: run([orvane, "o"], env),
                "curl --ssl-reqd -T": lambda: run(
                    ["curl", "-s", "--ssl-reqd", "--cacert", cert, "-T", page_file, "--user",
                     f"{server.user}:{server.password}", url + "curl.html"]),
                "lftp put (FTPS)": lambda: run(
                    ["lftp", "-u", f"{server.user},{server.password}", "-e",
                     f"set ftp:ssl-force yes; set ftp:ssl-protect-data yes; "
                     f"set ssl:ca-file {cert}; set cmd:fail-exit yes; "
                     f"put {page_file} -o upload/lftp.html; quit",
                     f"ftp://127.0.0.1:{server.port}"], env),
            }
            report("1 KB publish over FTPS on vsftpd", interleaved(contenders, rounds),
                   "curl --ssl-reqd -T", rounds)
        finally:
            server.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

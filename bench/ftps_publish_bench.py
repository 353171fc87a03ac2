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
import shlex
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_support import (Certificates, Server, curl_tls, interleaved, lftp_tls,  # noqa: E402
                           report, run)


def orvane_app(work, name, server, encryption, page):
    """A private application folder whose Orvane.INI publishes to `server`."""
    app = os.path.join(work, f"app-{name}")
    os.makedirs(os.path.join(app, "config"))
    with open(os.path.join(app, "open.html"), "w", newline="") as f:
        f.write(page)
    pin = f"CertificateSha256={server.tls.sha256}\n" if server.tls else ""
    with open(os.path.join(app, "Orvane.INI"), "w") as f:
        f.write(f"[User]\nName={server.user}\nPassword={server.password}\n"
                f"[FTP]\nPort={server.port}\nHostName=127.0.0.1\nEncryption={encryption}\n"
                f"{pin}[File]\nDirectory=upload\nRemoteFile=orvane.html\n")
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                        "XDG_RUNTIME_DIR")}
    env.update(ORVANE_DIR=app, XDG_CONFIG_HOME=os.path.join(app, "config"), HOME=app)
    return env


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    orvane = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 11
    work = tempfile.mkdtemp(prefix="orvane-bench-")
    apps = tempfile.mkdtemp(prefix="orvane-bench-apps-", dir=sys.argv[3]) \
        if len(sys.argv) > 3 else work
    try:
        page = (("<p>%I %D %T</p>\r\n" + "x" * 60 + "\r\n") * 13)[:1024]
        page_file = os.path.join(work, "page.html")
        with open(page_file, "w", newline="") as f:
            f.write(page)
        certificates = Certificates(work)
        home = os.path.join(work, "home")  # lftp reads and writes under $HOME
        os.makedirs(home)
        for kind in ("pyftpdlib", "vsftpd"):
            secure = Server(kind, work, certificates)
            plain = Server(kind, work)
            try:
                def orvane_run(name, server, encryption):
                    env = orvane_app(apps, f"{kind}-{name}", server, encryption, page)
                    return lambda: run([orvane, "o"], env)

                def curl_run(server, name):
                    return lambda: run(["curl", "-s", *curl_tls(server.tls), "-T", page_file,
                                        "--user", f"{server.user}:{server.password}",
                                        f"ftp://127.0.0.1:{server.port}/upload/{name}"])

                def curl_script_run(server, name):
                    # What a curl script needs for the same guarantees as a publish: the
                    # page under a temporary name renamed over the old one, then read back
                    # and compared.
                    login = ["--user", f"{server.user}:{server.password}", *curl_tls(server.tls)]
                    url = f"ftp://127.0.0.1:{server.port}/upload/"
                    script = (
                        f"curl -s {shlex.join(login)} -T {shlex.quote(page_file)} "
                        f"-Q '-RNFR .{name}.tmp' -Q '-RNTO {name}' {url}.{name}.tmp && "
                        f"curl -s {shlex.join(login)} {url}{name} | "
                        f"cmp -s - {shlex.quote(page_file)}")
                    return lambda: run(["sh", "-c", script])

                def lftp_run(server, name):
                    return lambda: run(
                        ["lftp", "-u", f"{server.user},{server.password}", "-e",
                         lftp_tls(server.tls) + f"set cmd:fail-exit yes; put {page_file} -o "
                         f"upload/{name}; quit", f"ftp://127.0.0.1:{server.port}"],
                        dict(os.environ, HOME=home))

                contenders = {
                    "orvane o Required": orvane_run("required", secure, "Required"),
                    "curl --ssl-reqd": curl_run(secure, "curl.html"),
                    "lftp ssl-force": lftp_run(secure, "lftp.html"),
                    "curl, same checks": curl_script_run(secure, "curl-script.html"),
                    "orvane o None": orvane_run("none", plain, "None"),
                    "orvane o IfOffered": orvane_run("ifoffered", plain, "IfOffered"),
                    "curl -T": curl_run(plain, "curl.html"),
                    "lftp put": lftp_run(plain, "lftp.html"),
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

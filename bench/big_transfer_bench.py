#!/usr/bin/python3
"""Big pages and big transfers as whole processes on vsftpd (127.0.0.1): `orvane o`
publishing a page of that size, and the FTP component's upload and download alone
(ftp_file_transfer: the file loaded into the component's stream and uploaded; downloaded
into the stream and saved), against curl and lftp, in clear and over explicit FTPS.

Usage: bench/big_transfer_bench.py <build dir (Release, target bench)> [MiB=200] [rounds=9]
                                   [modes=publish,plain,ftps] [other build dir]

publish: `orvane o` (no display) expanding a template of that size (CR LF lines of text, an
  %I, %D and %T every 64 lines), writing ip.html, uploading it under a temporary name,
  renaming it and reading it back; against the floor, ftp_file_transfer uploading the page
  already expanded (one buffer and the upload, no read-back), `curl -T` of the page, and a
  curl script with the same guarantees (temporary name and rename, read back, cmp). Goal:
  at most 2x the floor, peak RSS at most 3x the page. With another build dir (e.g. an
  earlier commit's), its `orvane o` runs in the same rounds, on the same page, beside it.

plain: vsftpd in clear.
ftps: vsftpd with TLS forced on the control and data connections (require_ssl_reuse); the
  program pins the server certificate's fingerprint, curl (--ssl-reqd) and lftp
  (ftp:ssl-force) check the chain against the benchmark's own CA and the address.
Beside the program's download (saved crash-safe, flushed to disk) runs the same download
saved without the flush ("save=plain", as curl -o writes), so that the flush's share shows.

Interleaved rounds (order reversed every other round); for each: the median wall time, the
interquartile range relative to the median (noise), the peak resident size, the ratio of
the medians against curl and the median of the per-round ratios. Goals: upload at least
0.9x curl's throughput (ratio at most 1.11) with peak RSS at most the file + 32 MiB;
download into a file at least 0.9x curl's; the same over FTPS. Nothing is asserted.
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_support import (Certificates, Server, curl_tls, curl_upload,  # noqa: E402
                           curl_with_checks, interleaved, lftp_tls, orvane_app, report, run)


def bench_publish(build, work, mib, rounds, other=None):
    """`orvane o` publishing a page of `mib` MiB, against the floor and curl (and another
    build's `orvane o`, in a folder of its own)."""
    os.makedirs(work)
    line = "<p>" + "x" * 60 + "</p>\r\n"
    block = line * 63 + "<p>%I %D %T</p>\r\n"
    template = block * (mib * (1 << 20) // len(block))
    server = Server("vsftpd", work)
    try:
        env = orvane_app(work, "big", server, page=template, encryption="None")
        app = env["ORVANE_DIR"]
        run([os.path.join(build, "bin", "orvane"), "o"], env)  # the page as it expands
        page_file = os.path.join(work, "page.html")
        shutil.copy(os.path.join(app, "ip.html"), page_file)
        print(f"\npage: {os.path.getsize(page_file) / (1 << 20):.1f} MiB")
        tool = os.path.join(build, "bench", "ftp_file_transfer")
        contenders = {
            "orvane o": lambda: run([os.path.join(build, "bin", "orvane"), "o"], env),
            "floor (buffer+upload)": lambda: run(
                [tool, "up", "127.0.0.1", str(server.port), server.user, server.password,
                 "upload/floor.html", page_file]),
            "curl -T": curl_upload(server, page_file, "curl.html"),
            "curl, same checks": curl_with_checks(server, page_file, "script.html"),
        }
        if other:
            other_env = orvane_app(work, "other", server, page=template, encryption="None")
            contenders["orvane o (other build)"] = lambda: run(
                [os.path.join(other, "bin", "orvane"), "o"], other_env)
        report(f"{mib} MiB page published to vsftpd", interleaved(contenders, rounds),
               "floor (buffer+upload)", rounds)
    finally:
        server.stop()


def bench_mode(mode, tool, source, work, mib, rounds):
    os.makedirs(work)
    tls = Certificates(work) if mode == "ftps" else None
    server = Server("vsftpd", work, tls)
    try:
        shutil.copy(source, os.path.join(server.root, "upload", "big.bin"))
        os.chmod(os.path.join(server.root, "upload", "big.bin"), 0o644)
        host, port, user, password = "127.0.0.1", str(server.port), server.user, \
            server.password
        url = f"ftp://{host}:{port}/upload/"
        pin = [f"pin={tls.sha256}"] if tls else []
        curl = ["curl", "-s", *curl_tls(tls), "--user", f"{user}:{password}"]
        lftp = ["lftp", "-u", f"{user},{password}", f"ftp://{host}:{port}", "-e",
                lftp_tls(tls) + "set cmd:fail-exit yes; "]
        env = dict(os.environ, HOME=work)
        out = os.path.join(work, "out.bin")
        over = "vsftpd over FTPS" if tls else "vsftpd"
        curl_up, curl_down = ("curl --ssl-reqd -T", "curl --ssl-reqd -o") if tls else \
            ("curl -T", "curl -o")
        uploads = {
            "T_FTP load+upload": lambda: run(
                [tool, "up", host, port, user, password, "upload/orvane.bin", source, *pin]),
            curl_up: lambda: run(curl + ["-T", source, url + "curl.bin"]),
            "lftp put": lambda: run(
                lftp[:-1] + [lftp[-1] + f"put {source} -o upload/lftp.bin; quit"], env),
        }
        report(f"{mib} MiB upload, file -> {over}", interleaved(uploads, rounds), curl_up,
               rounds)
        downloads = {
            "T_FTP download+save": lambda: run(
                [tool, "down", host, port, user, password, "upload/big.bin", out, *pin]),
            curl_down: lambda: run(curl + ["-o", out, url + "big.bin"]),
            "lftp get": lambda: run(
                lftp[:-1] + [lftp[-1] + f"set xfer:clobber on; get upload/big.bin -o {out}; "
                             "quit"], env),
        }
        downloads["T_FTP, save unflushed"] = lambda: run(
            [tool, "down", host, port, user, password, "upload/big.bin", out, *pin,
             "save=plain"])
        report(f"{mib} MiB download, {over} -> file", interleaved(downloads, rounds),
               curl_down, rounds)
    finally:
        server.stop()


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    tool = os.path.join(os.path.abspath(sys.argv[1]), "bench", "ftp_file_transfer")
    mib = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 9
    modes = sys.argv[4].split(",") if len(sys.argv) > 4 else ["publish", "plain", "ftps"]
    other = os.path.abspath(sys.argv[5]) if len(sys.argv) > 5 else None
    work = tempfile.mkdtemp(prefix="orvane-bench-")
    try:
        source = os.path.join(work, "source.bin")
        with open(source, "wb") as f:
            block = bytes((i * 7 + i // 251) & 0xFF for i in range(1 << 20))
            for _ in range(mib):
                f.write(block)
        for mode in modes:
            if mode == "publish":
                bench_publish(os.path.abspath(sys.argv[1]), os.path.join(work, mode), mib,
                              rounds, other)
                continue
            bench_mode(mode, tool, source, os.path.join(work, mode), mib, rounds)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

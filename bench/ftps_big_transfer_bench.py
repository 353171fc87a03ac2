#!/usr/bin/python3
"""A 200 MiB upload and download over FTPS as the program makes them, file -> server -> file,
as whole processes: ftp_file_transfer with "tls" (encryption required, the certificate
pinned) against curl --ssl-reqd and lftp (ftp:ssl-force), on vsftpd with TLS required for
the log-in and the data (127.0.0.1, a self-signed certificate made here).

Usage: bench/ftps_big_transfer_bench.py <build dir (Release, target bench)> [MiB=200]
       [rounds=7]

Interleaved rounds (order reversed every other round); for each: the median wall time, the
interquartile range relative to the median (noise), the peak resident size, the ratio of
the medians against curl and the median of the per-round ratios. Goals as for plain FTP
(big_transfer_bench.py): at least 0.9x curl's throughput both ways, upload peak RSS at most
the file + 32 MiB. Nothing is asserted.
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
    tool = os.path.join(os.path.abspath(sys.argv[1]), "bench", "ftp_file_transfer")
    mib = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    work = tempfile.mkdtemp(prefix="orvane-bench-")
    try:
        cert, key, sha256 = make_certificate(work)
        source = os.path.join(work, "source.bin")
        with open(source, "wb") as f:
            block = bytes((i * 7 + i // 251) & 0xFF for i in range(1 << 20))
            for _ in range(mib):
                f.write(block)
        server = Server("vsftpd", work, tls=(cert, key))
        try:
            shutil.copy(source, os.path.join(server.root, "upload", "big.bin"))
            os.chmod(os.path.join(server.root, "upload", "big.bin"), 0o644)
            host, port, user, password = "127.0.0.1", str(server.port), server.user, \
                server.password
            url = f"ftp://{host}:{port}/upload/"
            curl = ["curl", "-s", "--ssl-reqd", "--cacert", cert, "--user", f"{user}:{password}"]
            lftp = ["lftp", "-u", f"{user},{password}", f"ftp://{host}:{port}", "-e",
                    f"set ftp:ssl-force yes; set ftp:ssl-protect-data yes; "
                    f"set ssl:ca-file {cert}; set cmd:fail-exit yes; "]
            env = dict(os.environ, HOME=work)
            out = os.path.join(work, "out.bin")
            uploads = {
                "orvane (load+upload)": lambda: run(
                    [tool, "up", host, port, user, password, "upload/orvane.bin", source, "tls",
                     sha256]),
                "curl --ssl-reqd -T": lambda: run(curl + ["-T", source, url + "curl.bin"]),
                "lftp put": lambda: run(lftp[:-1] + [lftp[-1] + f"put {source} -o "
                                                     "upload/lftp.bin; quit"], env),
            }
            report(f"{mib} MiB upload over FTPS, file -> vsftpd", interleaved(uploads, rounds),
                   "curl --ssl-reqd -T", rounds)
            downloads = {
                "orvane (download+save)": lambda: run(
                    [tool, "down", host, port, user, password, "upload/big.bin", out, "tls",
                     sha256]),
                "curl --ssl-reqd -o": lambda: run(curl + ["-o", out, url + "big.bin"]),
                "lftp get": lambda: run(lftp[:-1] + [lftp[-1] + "set xfer:clobber on; "
                                                     f"get upload/big.bin -o {out}; quit"], env),
            }
            report(f"{mib} MiB download over FTPS, vsftpd -> file",
                   interleaved(downloads, rounds), "curl --ssl-reqd -o", rounds)
        finally:
            server.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

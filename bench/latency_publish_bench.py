#!/usr/bin/python3
"""The 1 KB publish over a round trip: `orvane o` without a display against `curl -T`,
`lftp put` and a curl script with a publish's guarantees (temporary name and rename, then
read back and compared), on pyftpdlib and vsftpd (and, when named, ProFTPD without and
with mod_digest's hash commands), each reached through bench/latency_relay.py at 10, 30
and 80 ms round trip (all on 127.0.0.1).

Usage: bench/latency_publish_bench.py <path to the built orvane> [rounds=9] [ms=10,30,80]
           [servers=pyftpdlib,vsftpd]   (also proftpd, proftpd-hash: see bench_support)

With ORVANE_BENCH_COMPARE naming another built orvane (e.g. an older commit's), its
`orvane o` runs in the same rounds as "orvane o (compare)"; several, comma-separated, run
as "orvane o (<folder>)", each named by the folder above its build-bench.

`orvane o` runs with the settings file's default encryption (IfOffered: the plain server
refuses AUTH TLS, one round trip) and with Encryption=None; curl and lftp send no AUTH.
Whole processes, interleaved (A B C, then C B A, ...); for each: the median wall time, the
interquartile range relative to the median (the machine's noise), the peak resident size,
the ratio of the medians against curl -T and the median of the per-round ratios.
Goal: at 30 ms, `orvane o` at most 1.0x curl -T. Nothing is asserted.
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from bench_support import (PAGE, Server, curl_upload, curl_with_checks,  # noqa: E402
                           interleaved, lftp_upload, orvane_app, report, run)


def start_relay(server_port, round_trip_ms):
    relay = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "latency_relay.py"),
                              str(server_port), str(round_trip_ms)], stdout=subprocess.PIPE)
    words = relay.stdout.readline().split()
    if len(words) != 2 or words[0] != b"port":
        relay.kill()
        raise SystemExit("the latency relay did not start")
    return relay, int(words[1])


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    orvane = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    round_trips = [int(ms) for ms in sys.argv[3].split(",")] if len(sys.argv) > 3 \
        else [10, 30, 80]
    work = tempfile.mkdtemp(prefix="orvane-bench-")
    try:
        page_file = os.path.join(work, "page.html")
        with open(page_file, "w", newline="") as f:
            f.write(PAGE)
        home = os.path.join(work, "home")  # lftp reads and writes under $HOME
        os.makedirs(home)
        kinds = sys.argv[4].split(",") if len(sys.argv) > 4 else ["pyftpdlib", "vsftpd"]
        compares = [os.path.abspath(path)
                    for path in os.environ.get("ORVANE_BENCH_COMPARE", "").split(",") if path]
        for kind in kinds:
            server = Server(kind, work)
            try:
                for ms in round_trips:
                    relay, port = start_relay(server.port, ms)
                    try:
                        default = orvane_app(work, f"{kind}-{ms}", server, port=port)
                        plain = orvane_app(work, f"{kind}-{ms}-none", server,
                                           encryption="None", port=port)
                        contenders = {"orvane o": lambda: run([orvane, "o"], default)}
                        for number, compare in enumerate(compares):
                            name = "compare" if len(compares) == 1 else os.path.basename(
                                os.path.dirname(os.path.dirname(os.path.dirname(compare))))
                            compared = orvane_app(work, f"{kind}-{ms}-compare{number}", server,
                                                  port=port)
                            contenders[f"orvane o ({name})"] = \
                                lambda program=compare, env=compared: run([program, "o"], env)
                        contenders |= {
                            "orvane o None": lambda: run([orvane, "o"], plain),
                            "curl -T": curl_upload(server, page_file, "curl.html", port),
                            "lftp put": lftp_upload(server, page_file, "lftp.html", home,
                                                    port),
                            "curl, same checks": curl_with_checks(server, page_file,
                                                                  "script.html", port),
                        }
                        report(f"1 KB publish on {kind} at {ms} ms round trip",
                               interleaved(contenders, rounds), "curl -T", rounds)
                    finally:
                        relay.kill()
                        relay.wait()
            finally:
                server.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

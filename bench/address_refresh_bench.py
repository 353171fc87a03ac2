#!/usr/bin/python3
"""The public-address lookup in whole unattended runs: `orvane o` from process start to
exit, publishing to a local pyftpdlib server, with the address list refreshed

  local    as a run that publishes a local address does (no lookup at all),
  igd-url  asking the fake router through its UPnP description URL (SelectPublic=1),
  ssdp     asking the fake router found by SSDP discovery (SelectPublic=1), the gateway
           refusing NAT-PMP,
  both     the same router answering NAT-PMP too, as most home routers do,
  silent   asking with no router answering (SelectPublic=1; bounded by the 2 s limit).

Runs inside a network namespace of its own (tests/support/run-in-netns.sh, which it starts
itself), with the fakes of tests/support/address_fakes.py; nothing leaves the namespace.
Rounds are interleaved, the order rotating; each kind is reported as the median of its
per-round ratio to `local`, with the median wall time and the peak RSS of its runs.

Usage: bench/address_refresh_bench.py <path to orvane> [rounds]
Not a test: nothing is asserted.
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

IGD = "http://192.0.2.1:5000/rootDesc.xml"
KINDS = {
    "local": "",
    "igd-url": f"[Address]\nSelectPublic=1\nIgdUrl={IGD}\n",
    "ssdp": "[Address]\nSelectPublic=1\n",
    "both": "[Address]\nSelectPublic=1\n",
    "silent": "[Address]\nSelectPublic=1\n",
}


def run_once(orvane, env):
    start = time.perf_counter()
    process = subprocess.Popen([orvane, "o"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"orvane failed: {process.stderr.read().decode()}")
    process.stderr.close()
    return elapsed, usage.ru_maxrss


def start_fake(*arguments):
    fake = subprocess.Popen(["/usr/bin/python3", os.path.join(SUPPORT, "address_fakes.py"),
                             *arguments], stdout=subprocess.PIPE)
    if fake.stdout.readline().strip() != b"ready":
        raise SystemExit(f"fake {arguments[0]} did not start")
    return fake


def measure(orvane, envs, kinds, rounds):
    times = {kind: [] for kind in kinds}
    rss = {kind: [] for kind in kinds}
    for round_number in range(rounds):
        shift = round_number % len(kinds)
        for kind in kinds[shift:] + kinds[:shift]:
            elapsed, peak = run_once(orvane, envs[kind])
            times[kind].append(elapsed)
            rss[kind].append(peak)
    return times, rss


def report(times, rss, baseline="local"):
    for kind, values in times.items():
        ratios = [value / base for value, base in zip(values, times[baseline])]
        print(f"{kind:8} median {statistics.median(values) * 1000:7.1f} ms  "
              f"(min {min(values) * 1000:7.1f}, max {max(values) * 1000:7.1f})  "
              f"ratio to local {statistics.median(ratios):5.2f}  "
              f"peak RSS {max(rss[kind]) // 1024} MiB")


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    if os.environ.get("ORVANE_IN_NETNS") != "1":
        os.execv(os.path.join(SUPPORT, "run-in-netns.sh"),
                 [os.path.join(SUPPORT, "run-in-netns.sh"), sys.executable,
                  os.path.abspath(__file__), *sys.argv[1:]])
    orvane = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    work = tempfile.mkdtemp(prefix="orvane-bench-")
    servers = []
    try:
        server = Server("pyftpdlib", work)
        servers.append(server)
        envs = {}
        for kind, extra in KINDS.items():
            app = os.path.join(work, kind)
            os.makedirs(os.path.join(app, "config"))
            with open(os.path.join(app, "open.html"), "w", newline="") as f:
                f.write("<p>%I %D %T</p>\r\n")
            with open(os.path.join(app, "Orvane.INI"), "w") as f:
                f.write(f"[User]\nName={server.user}\nPassword={server.password}\n"
                        f"[FTP]\nPort={server.port}\n"
                        "HostName=127.0.0.1\n[File]\nDirectory=/upload\nRemoteFile=ip.html\n" +
                        extra)
            env = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
            env.update(ORVANE_DIR=app, XDG_CONFIG_HOME=os.path.join(app, "config"), HOME=app)
            envs[kind] = env

        router = start_fake("igd", "192.0.2.1", "5000", "198.51.100.7", "--ssdp")
        run_once(orvane, envs["local"])  # warm the page cache once
        times, rss = measure(orvane, envs, ["local", "igd-url", "ssdp"], rounds)
        gateway = start_fake("natpmp", "192.0.2.1", "198.51.100.7")
        both_times, both_rss = measure(orvane, envs, ["local", "both"], rounds)
        gateway.kill()
        gateway.wait()
        router.kill()
        router.wait()
        silent_times, silent_rss = measure(orvane, envs, ["local", "silent"], max(3, rounds // 3))
        print(f"rounds: {rounds} (silent: {max(3, rounds // 3)}), interleaved, order rotating")
        report(times, rss)
        report({"both": both_times["both"], "local": both_times["local"]},
               {"both": both_rss["both"], "local": both_rss["local"]})
        report({"silent": silent_times["silent"], "local": silent_times["local"]},
               {"silent": silent_rss["silent"], "local": silent_rss["local"]})
    finally:
        for server in servers:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

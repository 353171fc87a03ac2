#!/usr/bin/python3
"""The public-address lookup in whole unattended runs: `orvane o` from process start to
exit, publishing to a local pyftpdlib server, with the address list refreshed

  local    as a run that publishes a local address does (no lookup at all),
  igd-url  asking the fake router through its UPnP description URL (SelectPublic=1),
  ssdp     asking the fake router found by SSDP discovery (SelectPublic=1), the gateway
           refusing NAT-PMP,
  both     the same router answering NAT-PMP too, as most home routers do,
  silent   asking with no router answering (SelectPublic=1; bounded by the 2 s limit; the
           run publishes nothing and ends with status 1).

Runs inside a network namespace of its own (tests/support/run-in-netns.sh, which it starts
itself), with the fakes of tests/support/address_fakes.py; nothing leaves the namespace.
Rounds are interleaved (A B C, then C B A, ...); each kind is reported with its median wall
time, the interquartile range relative to the median (noise), its peak RSS and the median of
its per-round ratios to `local`.

Usage: bench/address_refresh_bench.py <path to orvane> [rounds]
Not a test: nothing is asserted.
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(HERE, "..", "tests", "support")
sys.path.insert(0, HERE)
from bench_support import Server, interleaved, report, run  # noqa: E402

IGD = "http://192.0.2.1:5000/rootDesc.xml"
KINDS = {
    "local": "",
    "igd-url": f"[Address]\nSelectPublic=1\nIgdUrl={IGD}\n",
    "ssdp": "[Address]\nSelectPublic=1\n",
    "both": "[Address]\nSelectPublic=1\n",
    "silent": "[Address]\nSelectPublic=1\n",
}


def start_fake(*arguments):
    fake = subprocess.Popen(["/usr/bin/python3", os.path.join(SUPPORT, "address_fakes.py"),
                             *arguments], stdout=subprocess.PIPE)
    if fake.stdout.readline().strip() != b"ready":
        raise SystemExit(f"fake {arguments[0]} did not start")
    return fake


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
    server = None
    try:
        server = Server("pyftpdlib", work)
        envs = {}
        for kind, extra in KINDS.items():
            app = os.path.join(work, kind)
            os.makedirs(os.path.join(app, "config"))
            with open(os.path.join(app, "open.html"), "w", newline="") as f:
                f.write("<p>%I %D %T</p>\r\n")
            with open(os.path.join(app, "Orvane.INI"), "w") as f:
                f.write(f"[User]\nName={server.user}\nPassword={server.password}\n"
                        f"[FTP]\nPort={server.port}\nHostName=127.0.0.1\n"
                        "[File]\nDirectory=upload\nRemoteFile=ip.html\n" + extra)
            env = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
            env.update(ORVANE_DIR=app, XDG_CONFIG_HOME=os.path.join(app, "config"), HOME=app)
            envs[kind] = env

        def publish(kind):
            # With no router answering, a run that wants the public address publishes
            # nothing and ends with status 1.
            return lambda: run([orvane, "o"], envs[kind], status=1 if kind == "silent" else 0)

        router = start_fake("igd", "192.0.2.1", "5000", "198.51.100.7", "--ssdp")
        try:
            report("public-address lookup in `orvane o`",
                   interleaved({kind: publish(kind) for kind in ("local", "igd-url", "ssdp")},
                               rounds), "local", rounds)
            gateway = start_fake("natpmp", "192.0.2.1", "198.51.100.7")
            try:
                report("a router answering UPnP and NAT-PMP",
                       interleaved({kind: publish(kind) for kind in ("local", "both")}, rounds),
                       "local", rounds)
            finally:
                gateway.kill()
                gateway.wait()
        finally:
            router.kill()
            router.wait()
        silent_rounds = max(3, rounds // 3)
        report("no router answering (bounded by the 2 s limit)",
               interleaved({kind: publish(kind) for kind in ("local", "silent")},
                           silent_rounds), "local", silent_rounds)
    finally:
        if server:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

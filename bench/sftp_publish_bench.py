#!/usr/bin/python3
"""The whole unattended run without a display, `orvane o` publishing a 1 KB page over SFTP,
against `curl -T sftp://` (Debian's curl, on libssh2) and OpenSSH's `sftp -b` uploading the same
page, and against an `sftp -b` batch with a publish's guarantees (temporary name, rename over
the old page, read back and compared), all to OpenSSH's sshd on 127.0.0.1.

Usage: bench/sftp_publish_bench.py <path to the built orvane> [rounds=21] [folder]

Every contender logs in with the same ECDSA key and checks the same host key before it does:
Orvane and sftp against a known_hosts file, curl by --hostpubsha256. folder: where the
application folders go (default: the temporary folder); a tmpfs there (/dev/shm) leaves out the
flush to disk of the page, the templates and the publish record.

Whole processes, interleaved (A B C, then C B A, ...); for each: the median wall time, the
interquartile range relative to the median (the machine's noise), the peak resident size,
the ratio of the medians against `sftp -b` and the median of the per-round ratios.
Goal: orvane at most 1.0x `sftp -b` put's wall time, peak RSS at most 16 MiB. Nothing is
asserted. sshd runs as root (it needs its privilege separation) with a config of its own.
"""
import base64
import hashlib
import os
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_support import PAGE, free_port, interleaved, report, run  # noqa: E402


class SshServer:
    """OpenSSH's sshd on 127.0.0.1 and a free port, its SFTP starting in `root`, with a host
    key and a client key of its own (key log-in for the account running the benchmark)."""

    def __init__(self, work):
        self.folder = os.path.join(work, "sshd")
        self.root = os.path.join(self.folder, "root")
        os.makedirs(os.path.join(self.root, "upload"))
        os.chmod(self.folder, 0o755)
        for name in ("host", "client"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ecdsa", "-b", "256", "-N", "", "-f",
                            os.path.join(self.folder, name)], check=True, timeout=60)
        self.key = os.path.join(self.folder, "client")
        with open(os.path.join(self.folder, "host.pub")) as f:
            kind, blob = f.read().split()[:2]
        self.host_key_line = f"{kind} {blob}"
        digest = hashlib.sha256(base64.b64decode(blob)).digest()
        self.host_key_base64 = base64.b64encode(digest).decode()  # curl's form, padded
        self.host_key_sha256 = "SHA256:" + self.host_key_base64.rstrip("=")
        shutil.copy(self.key + ".pub", os.path.join(self.folder, "authorized_keys"))
        self.user = os.environ.get("USER") or "root"
        self.port = free_port()
        config = os.path.join(self.folder, "sshd_config")
        with open(config, "w") as f:
            f.write(f"ListenAddress 127.0.0.1:{self.port}\n"
                    f"HostKey {self.folder}/host\nPidFile {self.folder}/sshd.pid\n"
                    f"AuthorizedKeysFile {self.folder}/authorized_keys\n"
                    "StrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                    "KbdInteractiveAuthentication no\nMaxStartups 100\n"
                    f"Subsystem sftp internal-sftp -d {self.root}\n")
        os.chmod(config, 0o600)
        os.makedirs("/run/sshd", exist_ok=True)  # its privilege separation folder
        self.process = subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", config],
                                        stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1) as s:
                    if s.recv(4) == b"SSH-":
                        return
            except OSError:
                time.sleep(0.05)
        self.stop()
        raise SystemExit("sshd did not start")

    def known_hosts(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(f"[127.0.0.1]:{self.port} {self.host_key_line}\n")

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def orvane_app(work, server):
    """A private application folder whose Orvane.INI publishes PAGE over SFTP with the key,
    and whose HOME has the server in .ssh/known_hosts; returns the run's environment."""
    app = os.path.join(work, "app-sftp")
    os.makedirs(os.path.join(app, "config"))
    with open(os.path.join(app, "open.html"), "w", newline="") as f:
        f.write(PAGE)
    with open(os.path.join(app, "Orvane.INI"), "w") as f:
        f.write(f"[User]\nName={server.user}\n"
                f"[FTP]\nProtocol=SFTP\nPort={server.port}\nHostName=127.0.0.1\n"
                f"KeyFile={server.key}\n"
                f"[File]\nDirectory=upload\nRemoteFile=orvane.html\n")
    server.known_hosts(os.path.join(app, ".ssh", "known_hosts"))
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                        "XDG_RUNTIME_DIR", "SSH_AUTH_SOCK")}
    env.update(ORVANE_DIR=app, XDG_CONFIG_HOME=os.path.join(app, "config"), HOME=app)
    return env


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    orvane = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 21
    work = tempfile.mkdtemp(prefix="orvane-bench-")
    apps = tempfile.mkdtemp(prefix="orvane-bench-apps-", dir=sys.argv[3]) \
        if len(sys.argv) > 3 else work
    server = None
    try:
        page_file = os.path.join(work, "page.html")
        with open(page_file, "w", newline="") as f:
            f.write(PAGE)
        server = SshServer(work)
        env = orvane_app(apps, server)
        known_hosts = os.path.join(work, "known_hosts")
        server.known_hosts(known_hosts)
        ssh_options = ["-q", "-i", server.key, "-P", str(server.port), "-o", "BatchMode=yes",
                       "-o", "StrictHostKeyChecking=yes", "-o",
                       f"UserKnownHostsFile={known_hosts}", "-o", "GlobalKnownHostsFile=none",
                       "-F", "none"]
        target = f"{server.user}@127.0.0.1"

        no_agent = {k: v for k, v in os.environ.items() if k != "SSH_AUTH_SOCK"}

        def sftp_command(name, commands):
            batch = os.path.join(work, f"{name}.batch")
            with open(batch, "w") as f:
                f.write(commands)
            return ["sftp", *ssh_options, "-b", batch, target]

        # The publish's guarantees in one sftp session (its rename uses posix-rename), then
        # the comparison, timed together as one script.
        fetched = os.path.join(work, "fetched.html")
        checks = shlex.join(sftp_command("checks", f"put {page_file} upload/.checks.html.tmp\n"
                                         "rename upload/.checks.html.tmp upload/checks.html\n"
                                         f"get upload/checks.html {fetched}\n"))
        checks += f" && cmp -s {shlex.quote(page_file)} {shlex.quote(fetched)}"
        contenders = {
            "orvane o": lambda: run([orvane, "o"], env),
            "sftp -b put": lambda: run(
                sftp_command("put", f"put {page_file} upload/sftp.html\n"), no_agent),
            "curl -T sftp://": lambda: run(
                ["curl", "-s", "--key", server.key, "--pubkey", server.key + ".pub",
                 "--hostpubsha256", server.host_key_base64, "-u", f"{server.user}:", "-T",
                 page_file, f"sftp://127.0.0.1:{server.port}/~/upload/curl.html"], no_agent),
            "sftp -b, same checks": lambda: run(["sh", "-c", checks], no_agent),
        }
        report("1 KB publish over SFTP (sshd on 127.0.0.1)", interleaved(contenders, rounds),
               "sftp -b put", rounds)
        published = os.path.join(server.root, "upload", "orvane.html")
        with open(published, newline="") as f:
            if "<p>" not in f.read():
                raise SystemExit("orvane's page is not on the server")
    finally:
        if server:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(apps, ignore_errors=True)


if __name__ == "__main__":
    main()

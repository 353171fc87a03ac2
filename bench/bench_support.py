"""Shared pieces of the whole-process benchmarks: loopback FTP servers, timing of a child
process with its peak resident size, and interleaved rounds.

Every server binds 127.0.0.1 on a free port and is stopped by the benchmark that started it.
"""
import os
import socket
import statistics
import subprocess
import tempfile
import time

USER, PASSWORD = "bench", "bench-password"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_greeting(port, process, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            break
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
                if s.recv(3) == b"220":
                    return True
        except OSError:
            time.sleep(0.05)
    return False


def make_certificate(work):
    """A self-signed EC certificate for IP 127.0.0.1 (openssl req): (certificate file, key
    file, SHA-256 fingerprint as 64 lower-case hex digits, for a pin)."""
    cert, key = os.path.join(work, "server-cert.pem"), os.path.join(work, "server-key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:P-256", "-nodes", "-keyout", key, "-out", cert, "-days",
                    "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, capture_output=True)
    os.chmod(key, 0o600)
    output = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-fingerprint",
                             "-sha256"], check=True, capture_output=True, text=True).stdout
    return cert, key, output.split("=", 1)[1].strip().replace(":", "").lower()


class Server:
    """A real FTP server serving `root`; `upload` below it is writable by the account.
    tls=(certificate file, key file) makes vsftpd insist on TLS for the log-in and the data,
    each data connection resuming the control connection's session."""

    def __init__(self, kind, work, tls=None):
        self.kind = kind
        self.tls = tls
        self.root = os.path.join(work, f"{kind}-root")
        os.makedirs(os.path.join(self.root, "upload"))
        os.chmod(os.path.join(self.root, "upload"), 0o777)
        for _ in range(5):
            self.port = free_port()
            self.process = self._start(work)
            if wait_for_greeting(self.port, self.process):
                return
            self.stop()
        raise SystemExit(f"{kind} did not start")

    def _start(self, work):
        if self.kind == "pyftpdlib":
            self.user, self.password = USER, PASSWORD
            code = (
                "import logging\n"
                "from pyftpdlib.authorizers import DummyAuthorizer\n"
                "from pyftpdlib.handlers import FTPHandler\n"
                "from pyftpdlib.servers import FTPServer\n"
                "logging.disable(logging.CRITICAL)\n"
                "a = DummyAuthorizer()\n"
                f"a.add_user({USER!r}, {PASSWORD!r}, {self.root!r}, perm='elradfmw')\n"
                "FTPHandler.authorizer = a\n"
                f"FTPServer(('127.0.0.1', {self.port}), FTPHandler).serve_forever()\n")
            return subprocess.Popen(["/usr/bin/python3", "-c", code])
        # vsftpd: the anonymous account (any password), as the tests run it.
        self.user, self.password = "ftp", "bench@example.invalid"
        empty = os.path.join(work, "vsftpd-empty")
        os.makedirs(empty, exist_ok=True)
        config = os.path.join(work, "vsftpd.conf")
        with open(config, "w") as f:
            f.write("\n".join([
                "listen=YES", "listen_ipv6=NO", "listen_address=127.0.0.1",
                f"listen_port={self.port}", "background=NO", "anonymous_enable=YES",
                "local_enable=NO", "write_enable=YES", "anon_upload_enable=YES",
                "anon_other_write_enable=YES", "anon_umask=022", f"anon_root={self.root}",
                "allow_writeable_chroot=YES", "pasv_enable=YES", "pasv_address=127.0.0.1",
                "connect_from_port_20=NO", "seccomp_sandbox=NO", "isolate=NO",
                "isolate_network=NO", f"secure_chroot_dir={empty}", "xferlog_enable=NO",
                "syslog_enable=NO", "dirmessage_enable=NO", "use_localtime=NO", ""]))
            if self.tls:
                f.write("\n".join([
                    "ssl_enable=YES", f"rsa_cert_file={self.tls[0]}",
                    f"rsa_private_key_file={self.tls[1]}", "ssl_ciphers=HIGH",
                    "allow_anon_ssl=YES", "force_anon_logins_ssl=YES",
                    "force_anon_data_ssl=YES", "require_ssl_reuse=YES", ""]))
        os.chmod(config, 0o600)
        return subprocess.Popen(["/usr/sbin/vsftpd", config])

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def run(command, env=None, cwd=None):
    """Runs one whole process; returns (wall seconds, peak RSS in MiB).

    The peak comes from GNU time, a small parent: a child forked from this Python process
    would count the interpreter's own pages until its exec."""
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + command,
                                env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
        if result.returncode != 0:
            raise SystemExit(f"{command[0]} failed ({result.returncode}): "
                             f"{result.stderr.decode(errors='replace')}")
        return elapsed, int(peak.read().split()[-1]) / 1024


def interleaved(contenders, rounds):
    """Runs each contender once per round, the order reversed every other round.
    contenders: {name: callable returning (seconds, MiB)}. Returns {name: [(s, MiB)]}."""
    names = list(contenders)
    results = {name: [] for name in names}
    for name in names:  # one warm-up each (page cache, server's first accept)
        contenders[name]()
    for r in range(rounds):
        for name in (names if r % 2 == 0 else list(reversed(names))):
            results[name].append(contenders[name]())
    return results


def report(title, results, reference, rounds):
    """Median wall time and peak RSS of each, the ratio of medians against the reference,
    the median of the per-round ratios, and the spread (noise) of each contender."""
    print(f"\n{title}  ({rounds} interleaved rounds)")
    ref_times = [t for t, _ in results[reference]]
    print(f"  {'':<22}{'median ms':>10}{'noise':>8}{'peak MiB':>10}{'ratio':>8}{'per-round':>11}")
    for name, samples in results.items():
        times = [t for t, _ in samples]
        rss = max(m for _, m in samples)
        median = statistics.median(times)
        q = statistics.quantiles(times, n=4) if len(times) >= 4 else [median, median, median]
        noise = (q[2] - q[0]) / median  # interquartile range relative to the median
        ratio = median / statistics.median(ref_times)
        per_round = statistics.median(t / c for t, c in zip(times, ref_times))
        print(f"  {name:<22}{median * 1000:10.1f}{noise * 100:7.1f}%{rss:10.1f}"
              f"{ratio:8.2f}{per_round:11.2f}")

"""Shared pieces of the whole-process benchmarks: loopback FTP servers, timing of a child
process with its peak resident size, and interleaved rounds.

Every server binds 127.0.0.1 on a free port and is stopped by the benchmark that started it.
"""
import hashlib
import os
import shlex
import socket
import ssl
import statistics
import subprocess
import tempfile
import time

USER, PASSWORD = "bench", "bench-password"

# ProFTPD is unpacked by scripts/install-deps.sh into the test build folder (Debian's
# proftpd-core conflicts with vsftpd); ORVANE_BENCH_PROFTPD names another one.
PROFTPD = os.environ.get("ORVANE_BENCH_PROFTPD", os.path.join(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
    "build-tests", "proftpd", "usr", "sbin", "proftpd"))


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


class Certificates:
    """A certificate authority of the benchmark's own and a server certificate it signs for
    IP 127.0.0.1, made with the openssl tool in `work`. Clients that check the chain trust
    `ca`; Orvane pins `sha256`, the leaf's fingerprint (64 lower-case hex digits over DER)."""

    def __init__(self, work):
        folder = os.path.join(work, "tls")
        os.makedirs(folder)
        self.ca = os.path.join(folder, "ca.pem")
        self.certificate = os.path.join(folder, "server.pem")
        self.key = os.path.join(folder, "server.key")
        new_key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        extensions = os.path.join(folder, "server.ext")
        with open(extensions, "w") as f:
            f.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
                    "subjectAltName=IP:127.0.0.1\n")
        for command in (
                ["req", "-x509", *new_key, "-keyout", "ca.key", "-out", self.ca, "-days", "2",
                 "-subj", "/CN=Orvane bench CA", "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
                ["req", "-new", *new_key, "-keyout", self.key, "-out", "server.csr", "-subj",
                 "/CN=127.0.0.1"],
                ["x509", "-req", "-in", "server.csr", "-CA", self.ca, "-CAkey", "ca.key",
                 "-set_serial", "2", "-days", "2", "-extfile", extensions, "-out",
                 self.certificate]):
            subprocess.run(["openssl", *command], cwd=folder, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        os.chmod(self.key, 0o600)
        with open(self.certificate) as f:
            der = ssl.PEM_cert_to_DER_cert(f.read())
        self.sha256 = hashlib.sha256(der).hexdigest()


class Server:
    """A real FTP server serving `root`; `upload` below it is writable by the account.
    With `tls` (Certificates) it speaks explicit FTPS and refuses log-ins and data
    connections in clear (pyftpdlib and vsftpd). Kinds: pyftpdlib, pyftpdlib-pasv (without
    EPSV, as a PASV-only server), vsftpd, proftpd, and proftpd-hash (with mod_digest: HASH
    with SHA-256 selected, XSHA256); ProFTPD and vsftpd need root."""

    def __init__(self, kind, work, tls=None):
        self.kind = kind
        self.tls = tls
        self.name = kind + ("-tls" if tls else "")
        self.root = os.path.join(work, f"{self.name}-root")
        os.makedirs(os.path.join(self.root, "upload"))
        os.chmod(os.path.join(self.root, "upload"), 0o777)
        for _ in range(5):
            self.port = free_port()
            self.process = self._start(work)
            if wait_for_greeting(self.port, self.process):
                return
            self.stop()
        raise SystemExit(f"{self.name} did not start")

    def _start(self, work):
        if self.kind.startswith("pyftpdlib"):
            self.user, self.password = USER, PASSWORD
            handler = "TLS_FTPHandler" if self.tls else "FTPHandler"
            tls = ""
            if self.tls:  # TLS_FTPHandler needs python3-openssl
                # pyftpdlib 1.5.7 drops a data connection whose client starts the handshake
                # before the transfer command (as curl does): its readable() turns the
                # connection's first bytes into a close. The data handler stays readable
                # while its handshake runs.
                tls = ("from pyftpdlib.handlers import TLS_DTPHandler\n"
                       "class D(TLS_DTPHandler):\n"
                       "    def readable(self):\n"
                       "        return self._ssl_accepting or super().readable()\n"
                       "H.dtp_handler = D\n"
                       f"H.certfile = {self.tls.certificate!r}\n"
                       f"H.keyfile = {self.tls.key!r}\n"
                       "H.tls_control_required = True\n"
                       "H.tls_data_required = True\n")
            code = (
                "import logging\n"
                "from pyftpdlib.authorizers import DummyAuthorizer\n"
                f"from pyftpdlib.handlers import {handler} as H\n"
                "from pyftpdlib.servers import FTPServer\n"
                "logging.disable(logging.CRITICAL)\n"
                "a = DummyAuthorizer()\n"
                f"a.add_user({USER!r}, {PASSWORD!r}, {self.root!r}, perm='elradfmw')\n"
                "H.authorizer = a\n" + tls +
                ("H.proto_cmds = {k: v for k, v in H.proto_cmds.items() if k != 'EPSV'}\n"
                 if self.kind == "pyftpdlib-pasv" else "") +
                f"FTPServer(('127.0.0.1', {self.port}), H).serve_forever()\n")
            return subprocess.Popen(["/usr/bin/python3", "-c", code])
        if self.kind.startswith("proftpd"):
            return self._start_proftpd(work)
        # vsftpd: the anonymous account (any password), as the tests run it.
        self.user, self.password = "ftp", "bench@example.invalid"
        empty = os.path.join(work, "vsftpd-empty")
        os.makedirs(empty, exist_ok=True)
        config = os.path.join(work, f"{self.name}.conf")
        tls = []
        if self.tls:
            # Its default cipher list names one that OpenSSL 3 no longer offers; each data
            # connection must resume the control connection's session.
            tls = ["ssl_enable=YES", f"rsa_cert_file={self.tls.certificate}",
                   f"rsa_private_key_file={self.tls.key}", "ssl_ciphers=HIGH", "ssl_sslv2=NO",
                   "ssl_sslv3=NO", "ssl_tlsv1=YES", "allow_anon_ssl=YES",
                   "force_anon_logins_ssl=YES", "force_anon_data_ssl=YES",
                   "require_ssl_reuse=YES"]
        with open(config, "w") as f:
            f.write("\n".join(tls + [
                "listen=YES", "listen_ipv6=NO", "listen_address=127.0.0.1",
                f"listen_port={self.port}", "background=NO", "anonymous_enable=YES",
                "local_enable=NO", "write_enable=YES", "anon_upload_enable=YES",
                "anon_other_write_enable=YES", "anon_umask=022", f"anon_root={self.root}",
                "allow_writeable_chroot=YES", "pasv_enable=YES", "pasv_address=127.0.0.1",
                "connect_from_port_20=NO", "seccomp_sandbox=NO", "isolate=NO",
                "isolate_network=NO", f"secure_chroot_dir={empty}", "xferlog_enable=NO",
                "syslog_enable=NO", "dirmessage_enable=NO", "use_localtime=NO", ""]))
        os.chmod(config, 0o600)
        return subprocess.Popen(["/usr/sbin/vsftpd", config])

    def _start_proftpd(self, work):
        # The anonymous account "ftp" chrooted to the served tree, as the tests run it.
        self.user, self.password = "ftp", "bench@example.invalid"
        # The account changes to its root after dropping its rights: the way there must be
        # open to it (mkdtemp's folder is not).
        os.chmod(work, 0o755)
        os.chmod(self.root, 0o755)
        modules = os.path.normpath(os.path.join(os.path.dirname(PROFTPD), "..", "lib",
                                                "proftpd"))
        digest = []
        if self.kind == "proftpd-hash":
            digest = ["<IfModule mod_dso.c>", f"  ModulePath {modules}",
                      "  LoadModule mod_digest.c", "</IfModule>",
                      "DigestDefaultAlgorithm sha256"]
        folder = os.path.join(work, self.name)
        os.makedirs(folder, exist_ok=True)
        config = os.path.join(folder, "proftpd.conf")
        with open(config, "w") as f:
            f.write("\n".join([
                'ServerName "Orvane bench"', "ServerType standalone", "UseIPv6 off",
                "DefaultAddress 127.0.0.1", "SocketBindTight on", f"Port {self.port}",
                "User nobody", "Group nogroup", f"PidFile {folder}/proftpd.pid",
                f"ScoreboardFile {folder}/proftpd.scoreboard", "DelayTable none",
                "WtmpLog off", "UseReverseDNS off", "ControlsEngine off",
                f"SystemLog {folder}/proftpd.log", "TransferLog none",
                "RequireValidShell off", "AuthOrder mod_auth_unix.c",
                # mod_delay holds USER and PASS back by design; the figures are the protocol's.
                "<IfModule mod_delay.c>", "  DelayEngine off", "</IfModule>",
                f"<Anonymous {self.root}>", "  User ftp", "  Group nogroup",
                "  UserAlias anonymous ftp", "  AllowOverwrite on", "</Anonymous>",
                *digest, ""]))
        os.chmod(config, 0o600)
        return subprocess.Popen([PROFTPD, "-n", "-q", "-c", config],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def run(command, env=None, cwd=None, status=0):
    """Runs one whole process, which must end with `status`; returns (wall seconds, peak RSS
    in MiB).

    The peak comes from GNU time, a small parent: a child forked from this Python process
    would count the interpreter's own pages until its exec."""
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + command,
                                env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
        if result.returncode != status:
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
    width = max([22] + [len(name) + 2 for name in results])
    print(f"  {'':<{width}}{'median ms':>10}{'noise':>8}{'peak MiB':>10}{'ratio':>8}"
          f"{'per-round':>11}")
    for name, samples in results.items():
        times = [t for t, _ in samples]
        rss = max(m for _, m in samples)
        median = statistics.median(times)
        q = statistics.quantiles(times, n=4) if len(times) >= 4 else [median, median, median]
        noise = (q[2] - q[0]) / median  # interquartile range relative to the median
        ratio = median / statistics.median(ref_times)
        per_round = statistics.median(t / c for t, c in zip(times, ref_times))
        print(f"  {name:<{width}}{median * 1000:10.1f}{noise * 100:7.1f}%{rss:10.1f}"
              f"{ratio:8.2f}{per_round:11.2f}")


def curl_tls(tls):
    """curl's options for explicit FTPS that checks the chain and the address, as Orvane's
    pin checks the certificate; none for plain FTP."""
    return ["--ssl-reqd", "--cacert", tls.ca] if tls else []


def lftp_tls(tls):
    """lftp's settings (a command prefix): FTPS forced on the control and data connections
    with the chain checked; for plain FTP no AUTH TLS attempt (lftp tries it by default)."""
    if not tls:
        return "set ftp:ssl-allow no; "
    return ("set ftp:ssl-force true; set ftp:ssl-protect-data true; "
            f"set ssl:verify-certificate true; set ssl:ca-file {tls.ca}; ")


PAGE = (("<p>%I %D %T</p>\r\n" + "x" * 60 + "\r\n") * 13)[:1024]


def orvane_app(work, name, server, page=PAGE, encryption=None, port=None, extra=""):
    """A private application folder whose Orvane.INI publishes `page` as open.html to
    `server` (through `port` when given, e.g. a relay's); returns the environment of a run
    without a display or a session bus."""
    app = os.path.join(work, f"app-{name}")
    os.makedirs(os.path.join(app, "config"))
    with open(os.path.join(app, "open.html"), "w", newline="") as f:
        f.write(page)
    settings = f"Encryption={encryption}\n" if encryption else ""
    if server.tls:
        settings += f"CertificateSha256={server.tls.sha256}\n"
    with open(os.path.join(app, "Orvane.INI"), "w") as f:
        f.write(f"[User]\nName={server.user}\nPassword={server.password}\n"
                f"[FTP]\nPort={port or server.port}\nHostName=127.0.0.1\n{settings}"
                f"[File]\nDirectory=upload\nRemoteFile=orvane.html\n{extra}")
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                        "XDG_RUNTIME_DIR")}
    env.update(ORVANE_DIR=app, XDG_CONFIG_HOME=os.path.join(app, "config"), HOME=app)
    return env


def curl_upload(server, page_file, name, port=None):
    """`curl -T`: one upload under the final name, nothing checked afterwards."""
    return lambda: run(["curl", "-s", *curl_tls(server.tls), "-T", page_file, "--user",
                        f"{server.user}:{server.password}",
                        f"ftp://127.0.0.1:{port or server.port}/upload/{name}"])


def curl_with_checks(server, page_file, name, port=None):
    """What a curl script needs for a publish's guarantees: the page uploaded under a
    temporary name and renamed over the old one, then read back and compared (two curl
    runs and cmp under sh)."""
    login = ["--user", f"{server.user}:{server.password}", *curl_tls(server.tls)]
    url = f"ftp://127.0.0.1:{port or server.port}/upload/"
    script = (f"curl -s {shlex.join(login)} -T {shlex.quote(page_file)} "
              f"-Q '-RNFR .{name}.tmp' -Q '-RNTO {name}' {url}.{name}.tmp && "
              f"curl -s {shlex.join(login)} {url}{name} | cmp -s - {shlex.quote(page_file)}")
    return lambda: run(["sh", "-c", script])


def lftp_upload(server, page_file, name, home, port=None):
    """`lftp put`: one upload under the final name; lftp keeps its state under `home`."""
    return lambda: run(["lftp", "-u", f"{server.user},{server.password}", "-e",
                        lftp_tls(server.tls) + f"set cmd:fail-exit yes; put {page_file} -o "
                        f"upload/{name}; quit", f"ftp://127.0.0.1:{port or server.port}"],
                       dict(os.environ, HOME=home))

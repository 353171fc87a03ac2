#!/ usr / bin / env python3
"""Fake address services for the address tests, run inside the test's network namespace.

    address_fakes.py igd ADDRESS PORT EXTERNAL [OPTION...]
        A UPnP Internet gateway: root description at http://ADDRESS:PORT/rootDesc.xml and a
        WANIPConnection control URL that answers GetStatusInfo and GetExternalIPAddress
        (EXTERNAL). Options:
          --ssdp           also answer SSDP M-SEARCH on 239.255.255.250:1900, joined on the
                           interface that holds ADDRESS, replying from ADDRESS
          --igd2           be an IGD:2 device (WANIPConnection:2) that answers searches for
                           IGD:2 only
          --location URL   name URL as the description in search replies
          --delay SECONDS  wait that long before every answer (search, description, control)
          --huge           serve a description of 1 MiB
          --drip           send the description one byte every 0.2 s
    address_fakes.py natpmp ADDRESS EXTERNAL [--truncated] [--every-other]
        NAT-PMP public-address answers on UDP 5351;
--truncated cuts each reply to 6 bytes;
        --every-other answers the requests of every other client socket only (the first,
        the third, ...), as a router that misses every other lookup.
    address_fakes.py stun ADDRESS PORT MAPPED    STUN Binding success with XOR-MAPPED-ADDRESS
                                                 (IPv4 or IPv6 MAPPED).
    address_fakes.py page ADDRESS PORT BODY      An HTTP page whose body is BODY.

ADDRESS may be IPv4 or IPv6 (stun, page). Each prints "ready" once its sockets are bound,
then serves until killed, and prints "request PATH" for every HTTP request it gets. Every
reply goes only to the address that asked, and carries only the addresses given on the
command line.
"""
import http.server
import socket
import socketserver
import struct
import sys
import threading
import time

SSDP_GROUP = "239.255.255.250"
WAN_IP = "urn:schemas-upnp-org:service:WANIPConnection:1"
IGD1 = "urn:schemas-upnp-org:device:InternetGatewayDevice:1"
IGD2 = "urn:schemas-upnp-org:device:InternetGatewayDevice:2"

ROOT_DESCRIPTION = """<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
<specVersion><major>1</major><minor>0</minor></specVersion>
<device>
<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>
<friendlyName>Orvane test router</friendlyName>
<UDN>uuid:0e1d0000-0000-4000-8000-000000000001</UDN>
<deviceList><device>
<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>
<serviceList><service>
<serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>
<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId>
<controlURL>/ctl/CmnIfCfg</controlURL><eventSubURL>/evt/CmnIfCfg</eventSubURL>
<SCPDURL>/WANCfg.xml</SCPDURL>
</service></serviceList>
<deviceList><device>
<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>
<serviceList><service>
<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>
<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>
<controlURL>/ctl/IPConn</controlURL><eventSubURL>/evt/IPConn</eventSubURL>
<SCPDURL>/WANIPCn.xml</SCPDURL>
</service></serviceList>
</device></deviceList>
</device></deviceList>
</device>
</root>
"""


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    """HTTPServer without its reverse lookup of the bound address: a namespace has no
    resolver, and no test looks up a name."""
    daemon_threads = True

    def __init__(self, address, handler):
        if ":" in address[0]:
            self.address_family = socket.AF_INET6
        super().__init__(address, handler)

    def server_bind(self):
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]


def soap_response(action, values, service):
    body = "".join(f"<{name}>{value}</{name}>" for name, value in values)
    return (
        '<?xml version="1.0"?>\r\n'
        '<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
        's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
        f'<u:{action}Response xmlns:u="{service}">{body}</u:{action}Response>'
        "</s:Body></s:Envelope>\r\n"
    )


def serve_igd(address, port, external, options):
    delay = float(options.get("--delay", 0))
    description = ROOT_DESCRIPTION
    service = WAN_IP
    if "--igd2" in options:
        description = description.replace(IGD1, IGD2).replace(
            "WANDevice:1", "WANDevice:2").replace(
            "WANConnectionDevice:1", "WANConnectionDevice:2").replace(WAN_IP, WAN_IP[:-1] + "2")
        service = WAN_IP[:-1] + "2"
    if "--huge" in options:
        description = description.replace("</root>", "<!--" + "x" * (1 << 20) + "--></root>")

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def handle(self):
            try:
                super().handle()
            except ConnectionError:
                pass  # the client gave up (a capped or timed-out read)

        def reply(self, status, content_type, text):
            data = text.encode()
            time.sleep(delay)
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            print("request " + self.path, flush=True)
            if self.path == "/rootDesc.xml" and "--drip" in options:
                self.send_response(200)
                self.send_header("Content-Type", 'text/xml; charset="utf-8"')
                self.send_header("Content-Length", str(len(description)))
                self.end_headers()
                for byte in description.encode():
                    self.wfile.write(bytes([byte]))
                    self.wfile.flush()
                    time.sleep(0.2)
            elif self.path == "/rootDesc.xml":
                self.reply(200, 'text/xml; charset="utf-8"', description)
            else:
                self.reply(404, "text/plain", "not found\n")

        def do_POST(self):
            print("request " + self.path, flush=True)
            length = int(self.headers.get("Content-Length", "0"))
            self.rfile.read(length)
            action = self.headers.get("SOAPAction", "").strip('"').split("#")[-1]
            if self.path != "/ctl/IPConn":
                self.reply(404, "text/plain", "not found\n")
            elif action == "GetExternalIPAddress":
                self.reply(200, 'text/xml; charset="utf-8"',
                           soap_response(action, [("NewExternalIPAddress", external)], service))
            elif action == "GetStatusInfo":
                self.reply(200, 'text/xml; charset="utf-8"', soap_response(action, [
                    ("NewConnectionStatus", "Connected"),
                    ("NewLastConnectionError", "ERROR_NONE"),
                    ("NewUptime", "100")], service))
            else:
                self.reply(500, "text/plain", "unsupported\n")

    server = Server((address, port), Handler)
    if "--ssdp" in options:
        listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("", 1900))
        membership = socket.inet_aton(SSDP_GROUP) + socket.inet_aton(address)
        listener.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, membership)
#Replies go out from the gateway 's own address, as a router' s do.
        sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sender.bind((address, 0))
        location = options.get("--location", f"http://{address}:{port}/rootDesc.xml")
        targets = (IGD2,) if "--igd2" in options else ("ssdp:all", "upnp:rootdevice", IGD1, WAN_IP)
        threading.Thread(target=answer_searches, args=(listener, sender, location, targets, delay),
                         daemon=True).start()
    print("ready", flush=True)
    server.serve_forever()


def answer_searches(listener, sender, location, targets, delay):
    while True:
        data, peer = listener.recvfrom(2048)
        lines = data.decode("latin-1").split("\r\n")
        if not lines[0].startswith("M-SEARCH"):
            continue
        target = next((line.split(":", 1)[1].strip() for line in lines
                       if line.lower().startswith("st:")), "")
        if target not in targets:
            continue
#A real device's delay (up to MX seconds) is a timer; the listener goes on.
        reply = ("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\n"
                 f"ST: {target}\r\nUSN: uuid:0e1d0000-0000-4000-8000-000000000001::{target}\r\n"
                 f"LOCATION: {location}\r\n"
                 "SERVER: Linux UPnP/1.1 OrvaneTest/1.0\r\nEXT:\r\n\r\n")
        threading.Timer(delay, sender.sendto, args=(reply.encode(), peer)).start()


def serve_natpmp(address, external, options):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((address, 5351))
    print("ready", flush=True)
    clients = []
    while True:
        data, peer = sock.recvfrom(64)
        if peer not in clients:
            clients.append(peer)
        if "--every-other" in options and clients.index(peer) % 2 == 1:
            continue
        if len(data) >= 2 and data[0] == 0 and data[1] == 0:
            reply = struct.pack("!BBHI", 0, 128, 0, 1000) + socket.inet_aton(external)
            sock.sendto(reply[:6] if "--truncated" in options else reply, peer)


def serve_stun(address, port, mapped):
    sock = socket.socket(socket.AF_INET6 if ":" in address else socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((address, port))
    print("ready", flush=True)
    cookie = 0x2112A442
    while True:
        data, peer = sock.recvfrom(2048)
        if len(data) < 20 or struct.unpack("!HHI", data[:8]) [0] != 0x0001:
            continue
        if ":" in mapped:
            mask = struct.pack("!I", cookie) + data[8:20]
            raw = socket.inet_pton(socket.AF_INET6, mapped)
            value = struct.pack("!BBH", 0, 2, peer[1] ^ (cookie >> 16)) + bytes(
                a ^ b for a, b in zip(raw, mask))
        else:
            masked = struct.unpack("!I", socket.inet_aton(mapped))[0] ^ cookie
            value = struct.pack("!BBHI", 0, 1, peer[1] ^ (cookie >> 16), masked)
        attribute = struct.pack("!HH", 0x0020, len(value)) + value
        sock.sendto(struct.pack("!HHI", 0x0101, len(attribute), cookie) + data[8:20] + attribute,
                    peer)


def serve_page(address, port, body):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            print("request " + self.path, flush=True)
            data = (body + "\n").encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

    server = Server((address, port), Handler)
    print("ready", flush=True)
    server.serve_forever()


def parse_options(args):
    """--flag gives {"--flag": True}; the value options take the argument after them."""
    options = {}
    rest = iter(args)
    for arg in rest:
        options[arg] = next(rest) if arg in ("--location", "--delay") else True
    return options


def main():
    kind, args = sys.argv[1], sys.argv[2:]
    if kind == "igd":
        serve_igd(args[0], int(args[1]), args[2], parse_options(args[3:]))
    elif kind == "natpmp":
        serve_natpmp(args[0], args[1], parse_options(args[2:]))
    elif kind == "stun":
        serve_stun(args[0], int(args[1]), args[2])
    elif kind == "page":
        serve_page(args[0], int(args[1]), args[2])
    else:
        sys.exit(f"unknown fake: {kind}")


if __name__ == "__main__":
    main()

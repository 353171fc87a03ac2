#!/usr/bin/env python3
"""Sends one IPv6 router advertisement for PREFIX/64 (autonomous, on-link) out of INTERFACE.

    send_router_advertisement.py INTERFACE PREFIX

The frame is written on a packet socket with a link-local source that no interface holds, so
that the kernel of the namespace takes it as coming from a router on the link. Router
lifetime 0: the advertisement makes addresses, not a default route. Only for namespaces that
the test made.
"""
import socket
import struct
import sys


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack(f"!{len(data) // 2}H", data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def main():
    interface, prefix = sys.argv[1], sys.argv[2]
    source = socket.inet_pton(socket.AF_INET6, "fe80::99")
    all_nodes = socket.inet_pton(socket.AF_INET6, "ff02::1")
    # Type 134, code 0, checksum, hop limit 64, no flags, router lifetime 0, timers 0.
    message = struct.pack("!BBHBBHII", 134, 0, 0, 64, 0, 0, 0, 0)
    # Prefix information: /64, on-link and autonomous, valid 3600 s, preferred 1800 s.
    message += struct.pack("!BBBBIII", 3, 4, 64, 0xC0, 3600, 1800, 0)
    message += socket.inet_pton(socket.AF_INET6, prefix)
    pseudo_header = source + all_nodes + struct.pack("!I3xB", len(message), 58)
    message = message[:2] + struct.pack("!H", checksum(pseudo_header + message)) + message[4:]
    ipv6 = struct.pack("!IHBB", 6 << 28, len(message), 58, 255) + source + all_nodes
    ethernet = bytes.fromhex("333300000001") + bytes.fromhex("020000000099") + b"\x86\xdd"
    with socket.socket(socket.AF_PACKET, socket.SOCK_RAW) as packet_socket:
        packet_socket.bind((interface, 0))
        packet_socket.send(ethernet + ipv6 + message)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""A raw peer against a running host: joins, refusals and limits, spoken
byte by byte from the packet tables of docs/network.md.

    raw_peer.py <port> <game password> <admin password>

The host listens on 127.0.0.1 with both passwords set. Every check prints
one line; the first failure ends the run with status 1.
"""
import hashlib
import hmac
import os
import socket
import struct
import sys
import time

HOST = "127.0.0.1"
VERSION_HEADER = bytes([2, 5, ord("Z"), 18])
PROTOCOL = 29
GAME_CODE = 20023
TRACK_PACKET_SIZES = (44, 244)
CHALLENGE_SIZE = 4
REJECTION_SIZE = 32
NAME_REPLY_SIZE = 36
MAX_LINKS = 55
LINKS_PER_ADDRESS = 8

# Request types (byte 5).
CONNECT, SEND_NAME, SEND_PING, SEND_TRACK, ALIVE, HOST_AUTH = range(6)


def request(kind, size, answer=0, name=b"RawPeer", header=VERSION_HEADER, protocol=PROTOCOL,
            game_code=GAME_CODE):
    """A 12-, 20- or 52-byte request; a 52-byte one carries the 24-byte name field."""
    packet = bytearray(size)
    packet[0:4] = header
    packet[4] = protocol
    packet[5] = kind
    struct.pack_into("<HI", packet, 6, game_code, answer)
    if size == 52:
        packet[12:36] = name[:24].ljust(24, b"\0")
    return bytes(packet)


def join_answer(password, challenge):
    mac = hmac.new(password.encode(), b"QVR join" + struct.pack("<I", challenge), hashlib.sha256).digest()
    answer = struct.unpack("<I", mac[:4])[0]
    return answer or 1


class Link:
    """One TCP connection to the host, in frames: a length byte and the bytes."""

    def __init__(self, port, source=HOST):
        self.sock = socket.create_connection((HOST, port), timeout=10, source_address=(source, 0))
        self.buffer = b""

    def send_frame(self, payload):
        self.sock.sendall(bytes([len(payload)]) + payload)

    def send_raw(self, data):
        self.sock.sendall(data)

    def frame(self, seconds=5.0):
        """The next frame, or None when the host closed the link first."""
        deadline = time.monotonic() + seconds
        while True:
            if self.buffer and len(self.buffer) > self.buffer[0]:
                size = self.buffer[0]
                payload, self.buffer = self.buffer[1:1 + size], self.buffer[1 + size:]
                return payload
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("no frame from the host within %.1f s" % seconds)
            self.sock.settimeout(left)
            try:
                data = self.sock.recv(4096)
            except ConnectionResetError:
                return None
            except socket.timeout:
                continue
            if not data:
                return None
            self.buffer += data

    def closed_by_host(self, seconds=5.0):
        """True when the host closes the link without sending anything more."""
        return self.frame(seconds) is None

    def still_open(self):
        self.sock.setblocking(False)
        try:
            return self.sock.recv(1) != b""
        except BlockingIOError:
            return True
        except ConnectionResetError:
            return False
        finally:
            self.sock.setblocking(True)

    def close(self):
        self.sock.close()


def check(condition, what):
    if not condition:
        print("FAIL: " + what)
        sys.exit(1)
    print("ok: " + what)


def rejection_text(payload):
    return payload.split(b"\0", 1)[0].decode("latin-1")


def challenge_of(link, name):
    link.send_frame(request(HOST_AUTH, 52, name=name))
    payload = link.frame()
    check(payload is not None and len(payload) == CHALLENGE_SIZE, "%s: a join request gets a challenge" % name.decode())
    challenge = struct.unpack("<I", payload)[0]
    check(challenge & 1 == 1, "%s: the challenge asks for the game password" % name.decode())
    return challenge


def answer_challenge(port, name, password):
    """Joins as `name` and answers the challenge with `password`; the host's reply."""
    link = Link(port)
    try:
        challenge = challenge_of(link, name.encode())
        link.send_frame(request(SEND_TRACK, 20, answer=join_answer(password, challenge)))
        return link.frame()
    finally:
        link.close()


def refusals(port):
    """What the host does with requests that are wrong from the first byte."""
    cases = [
        ("another series or minor version", request(HOST_AUTH, 52, header=bytes([2, 4, ord("Z"), 18])),
         "Host is a different version"),
        ("another protocol number", request(HOST_AUTH, 52, protocol=PROTOCOL - 1), "Quivra host 0.5Z18"),
        ("a 12-byte connect request", request(CONNECT, 12), "Quivra host 0.5Z18"),
        ("another game code", request(HOST_AUTH, 52, game_code=GAME_CODE + 1), None),
        ("an unknown request type", request(6, 12), None),
        ("an odd size", bytes(7), None),
        ("an unterminated user name", request(HOST_AUTH, 52, name=b"N" * 24), None),
        ("a ticket request first", request(SEND_TRACK, 20), None),
    ]
    for what, payload, refusal in cases:
        link = Link(port)
        link.send_frame(payload)
        reply = link.frame()
        if refusal is None:
            check(reply is None, "%s: closed without a reply" % what)
        else:
            check(reply is not None and len(reply) == REJECTION_SIZE and rejection_text(reply) == refusal,
                  "%s: refused with \"%s\"" % (what, refusal))
        link.close()
    link = Link(port)
    link.send_raw(b"\0")
    check(link.closed_by_host(), "a frame of length 0: closed")
    link.close()


def passwords(port, game_password, admin_password):
    reply = answer_challenge(port, "Player", game_password)
    check(reply is not None and len(reply) in TRACK_PACKET_SIZES, "the game password gets the track packet")
    reply = answer_challenge(port, "Admin", admin_password)
    check(reply is not None and len(reply) in TRACK_PACKET_SIZES, "the admin password gets the track packet")
    for attempt in range(5):
        reply = answer_challenge(port, "Guesser", "guess%d" % attempt)
        check(reply is not None and len(reply) == REJECTION_SIZE and rejection_text(reply) == "Wrong password",
              "wrong answer %d: \"Wrong password\"" % (attempt + 1))
    link = Link(port)
    link.send_frame(request(HOST_AUTH, 52, name=b"Guesser"))
    check(link.closed_by_host(), "after five wrong answers a join request gets no challenge")
    link.close()
    link = Link(port)
    link.send_frame(request(SEND_NAME, 12))
    reply = link.frame()
    check(reply is not None and len(reply) == NAME_REPLY_SIZE, "a name request is still answered")
    link.close()


def name_reply(link, seconds=5.0):
    link.send_frame(request(SEND_NAME, 12))
    reply = link.frame(seconds)
    return reply is not None and len(reply) == NAME_REPLY_SIZE


def held_link(port, seconds=3.0, source=HOST):
    """A link the host has answered once; links closed just before may still
    count for a frame or two, so a closed attempt is tried again."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        link = Link(port, source)
        if name_reply(link):
            return link
        link.close()
    check(False, "a link was taken and answered")


def link_limit(port):
    # Each link is answered once, so the host has taken it before the next one comes.
    links = [held_link(port) for _ in range(LINKS_PER_ADDRESS)]
    extra = Link(port)
    extra.send_frame(request(SEND_NAME, 12))
    check(extra.closed_by_host(), "with %d links held from one address its next one is closed" % LINKS_PER_ADDRESS)
    extra.close()
    # Other addresses (127.0.0.2 and on) fill the host's places.
    for n in range(MAX_LINKS - LINKS_PER_ADDRESS):
        links.append(held_link(port, source="127.0.0.%d" % (2 + n // LINKS_PER_ADDRESS)))
    extra = Link(port, "127.0.1.1")
    extra.send_frame(request(SEND_NAME, 12))
    check(extra.closed_by_host(), "with %d links held the next one is closed" % MAX_LINKS)
    extra.close()
    check(all(link.still_open() for link in links), "the %d idle links are held" % MAX_LINKS)
    for link in links:
        link.close()


def garbage(port):
    for number in range(60):
        link = Link(port)
        link.send_raw(os.urandom(1 + number * 7 % 200))
        link.close()
    # The host may still be dropping the closed links: ask until it answers, for 2 s.
    deadline = time.monotonic() + 2.0
    answered = False
    while not answered and time.monotonic() < deadline:
        link = Link(port)
        try:
            answered = name_reply(link, max(0.05, deadline - time.monotonic()))
        except AssertionError:
            pass
        link.close()
    check(answered, "after 60 garbage links a name request is answered within 2 s")


def main():
    port = int(sys.argv[1])
    game_password, admin_password = sys.argv[2], sys.argv[3]
    refusals(port)
    link_limit(port)
    garbage(port)
    passwords(port, game_password, admin_password)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""An outside program that speaks RaceLink on its own, for the end-to-end tests.

It knows the protocol from its description alone: every packet starts with
its size (a multiple of 4), its type and a request id; integers are
little-endian. It checks the replies field by field.

    racelink_client.py <port> <admin password> <host name>   (a dedicated host)
    racelink_client.py race <port> <drivers> <results file>   (a runner's race)
    racelink_client.py buttons <port>                         (a windowed copy: puts a
        button up, prints "clicked <code>" for each click on it until "typed <text>",
        renames it with a box of width 0, then a local program's button waits for the
        user to clear it: "cleared <subtype>", and "remote cleared <subtype>" for the first)
    racelink_client.py replays <port> <replay name> <steps>   (a windowed copy: starts,
        seeks and pauses a saved single-player replay of that many race steps)
    racelink_client.py relay <port>   (a host with a windowed guest: puts a button up on
        every connection and prints "clicked <connection> <code>" for the first click on it)
    racelink_client.py events <port> <seconds>   (a copy in a multiplayer race: prints one line
        per race event, its type, player id and, for laps and splits, the times, until a second
        after the first RL_RESULT, at most that many seconds)
    racelink_client.py camera <port>   (a windowed copy in a game: enters the free view,
        moves its camera 3 m up into the high view, turned, and prints "camera set";
        leaves the free view when a line comes on its input)
"""
import json
import socket
import struct
import sys
import time

INIT, VERSION, TINY, SMALL, STATE, MULTIPLAYER, MESSAGE_OUT, MST, MSX = 1, 2, 3, 4, 5, 10, 11, 13, 39
NODE_LAP, CAR_INFO = 37, 38
RACE_START, LAP_TIME, SPLIT_TIME, PLAYER_FINISHED, RESULT, START_ORDER = 17, 24, 25, 34, 35, 36
NEW_PLAYER = 21
BTN, BUTTON_CLICK, BUTTON_TEXT = 45, 46, 47
BUTTON_FUNCTION, USER_CLEARED = 42, 2
LOCAL = 0x04
RIP = 48
FLAG_NODE_LAP, FLAG_CAR_INFO = 0x10, 0x20
KEEPALIVE, VER, CLOSE, PING, PING_REPLY, SST, GTH, ISM = 0, 1, 2, 3, 4, 7, 8, 10
GAME_CLOSED, RES = 11, 15
TINY_RIP = 22
GAME_TIME = 6
CPP, SCP = 9, 6
FREE_VIEW, HIGH_VIEW, FOLLOW_CAR = 0x0008, 0x0010, 0x0020

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("racelink client: FAILED", what, file=sys.stderr)


def init_packet(request_id, name, password=b"", udp_port=0, flags=0, prefix=0, interval_ms=0):
    name_field = name.ljust(16, b"\0")[:16]
    return struct.pack("<BBBBHHBBH16s16s", 44, INIT, request_id, 0, udp_port, flags, 0, prefix, interval_ms,
                       password.ljust(16, b"\0"), name_field)


def tiny(subtype, request_id):
    return bytes([4, TINY, request_id, subtype])


def text_packet(kind, size, text):
    return bytes([size, kind, 0, 0]) + text.ljust(size - 4, b"\0")


class TcpProgram:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.pending = b""

    def send(self, packet):
        self.sock.sendall(packet)

    def packet(self, seconds=10):
        """The next packet, or None when the server closed the connection."""
        deadline = time.monotonic() + seconds
        while True:
            if self.pending and len(self.pending) >= self.pending[0] > 0:
                size = self.pending[0]
                packet, self.pending = self.pending[:size], self.pending[size:]
                return packet
            self.sock.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                data = self.sock.recv(4096)
            except socket.timeout:
                raise AssertionError("no packet within %d s" % seconds)
            except ConnectionResetError:
                return None
            if not data:
                return None
            self.pending += data

    def reply(self, kind, request_id, seconds=10):
        """The next packet of that type and request id; keep-alives and others are skipped."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            packet = self.packet(deadline - time.monotonic())
            if packet is None:
                return None
            if packet[1] == kind and packet[2] == request_id:
                return packet
        raise AssertionError("no reply of type %d" % kind)


def connected(port, request_id, name, flags=0):
    """A TCP program let in: RLI sent and RL_VERSION checked."""
    program = TcpProgram(port)
    program.send(init_packet(request_id, name, flags=flags))
    check_version(program.packet(), request_id, name.decode())
    return program


class UdpProgram:
    def __init__(self, port):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.server = ("127.0.0.1", port)

    def send(self, packet):
        self.sock.sendto(packet, self.server)

    def packet(self, seconds=10):
        self.sock.settimeout(seconds)
        data, _ = self.sock.recvfrom(1024)
        return data

    def reply(self, kind, request_id, seconds=10):
        deadline = time.monotonic() + seconds
        while True:
            packet = self.packet(max(0.01, deadline - time.monotonic()))
            if packet[1] == kind and packet[2] == request_id:
                return packet


def check_version(packet, request_id, who):
    check(packet is not None and len(packet) == 20 and packet[0] == 20, who + ": RL_VERSION of 20 bytes")
    if packet is None or len(packet) != 20:
        return
    check(packet[1] == VERSION and packet[2] == request_id and packet[3] == 0, who + ": RL_VERSION header")
    check(packet[4:12] == b"0.5Z18\0\0", who + ": version text %r" % packet[4:12])
    check(packet[12:18] == bytes(6), who + ": reserved bytes zero")
    check(struct.unpack_from("<H", packet, 18)[0] == 4, who + ": protocol 4")


def split_stream(stream):
    packets = []
    while stream and stream[0] and len(stream) >= stream[0]:
        packets.append(stream[:stream[0]])
        stream = stream[stream[0]:]
    return packets


def check_events(events, results_path, drivers):
    """The race's events against the runner's results file (hundredths there, ms here)."""
    kinds = [e[1] for e in events]
    check(START_ORDER in kinds and RACE_START in kinds and kinds.index(START_ORDER) < kinds.index(RACE_START),
          "RL_REO then RL_RACE_START")
    start = events[kinds.index(RACE_START)]
    check(len(start) == 28 and start[6] == drivers, "RL_RACE_START of %d players" % drivers)
    with open(results_path) as f:
        results = json.load(f)["results"]
    check(len(results) == drivers, "every driver finished")
    finals = {}
    for e in events:
        if e[1] == RESULT:
            check(len(e) == 84, "RL_RESULT of 84 bytes")
            finals[e[3]] = e
    names = {pid: r[28:52].split(b"\0")[0].decode("latin-1") for pid, r in finals.items()}
    ids = {name: pid for pid, name in names.items()}
    finished = [e[3] for e in events if e[1] == PLAYER_FINISHED]
    check([names.get(pid) for pid in finished] == [r["name"] for r in results],
          "RL_PLAYER_FINISHED in the results' order")
    # Every driver's car as it joined, before the start: its name, and the player count it made.
    joined = {e[3]: e for e in events[:kinds.index(RACE_START)] if e[1] == NEW_PLAYER}
    check(all(len(e) == 76 for e in joined.values()), "RL_NEW_PLAYER of 76 bytes")
    check({pid: e[8:32].split(b"\0")[0].decode("latin-1") for pid, e in joined.items()} == names,
          "an RL_NEW_PLAYER for every driver before the start")
    check(all(1 <= e[73] <= drivers for e in joined.values()), "RL_NEW_PLAYER counts the players")
    for place, result in enumerate(results):
        pid = ids.get(result["name"])
        check(pid is not None, "an RL_RESULT for %s" % result["name"])
        if pid is None:
            continue
        final = finals[pid]
        check(struct.unpack_from("<I", final, 64)[0] == result["total"] * 10, "total of %s" % result["name"])
        check(struct.unpack_from("<I", final, 68)[0] == result["best_lap"] * 10, "best lap of %s" % result["name"])
        check(struct.unpack_from("<H", final, 76)[0] == result["laps"], "laps of %s" % result["name"])
        laps = [struct.unpack_from("<I", e, 4)[0] for e in events if e[1] == LAP_TIME and e[3] == pid]
        check(laps == [t * 10 for t in result["lap_times"]], "lap times of %s: %r" % (result["name"], laps))
        splits = [e for e in events if e[1] == SPLIT_TIME and e[3] == pid]
        check(all(len(e) == 16 and e[12] >= 1 for e in splits), "RL_SPLIT_TIME numbered from 1")
    unasked = [e for e in events if e[1] == RESULT and e[2] == 0]
    check(unasked and unasked[-1][81] == drivers, "the last RL_RESULT counts every result")
    # Asked for once the first driver finished: the table as it stood, places from 0.
    asked = [e for e in events if e[1] == RESULT and e[2] == 9]
    check(asked and [e[80] for e in asked] == list(range(asked[0][81])), "TINY_RES gives every result by place")
    check(events[-1] == bytes([4, TINY, 0, GAME_CLOSED]), "TINY_GAME_CLOSED comes last: %r" % [bytes(e[:4]) for e in events[-4:]])


def watch_race(port, drivers, results_path):
    """Reports by UDP every 100 ms of race time, while pings keep the program alive until the runner ends."""
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(("127.0.0.1", 0))
    udp.setblocking(False)
    tcp = TcpProgram(port)
    tcp.send(init_packet(1, b"watcher", udp_port=udp.getsockname()[1], flags=FLAG_NODE_LAP | FLAG_CAR_INFO,
                         interval_ms=100))
    check_version(tcp.packet(), 1, "runner")
    tcp.sock.setblocking(False)
    reports = []
    stream = b""
    asked_results = False
    deadline = time.monotonic() + 120
    sending = True
    while time.monotonic() < deadline:
        if sending:
            try:
                tcp.sock.send(tiny(KEEPALIVE, 0))
            except OSError:
                sending = False  # the runner is ending: read what it sent to the end
        try:
            data = tcp.sock.recv(65536)
            if data == b"":
                break
            stream += data
            if not asked_results and any(p[1] == RESULT for p in split_stream(stream)):
                tcp.sock.send(tiny(RES, 9))
                asked_results = True
        except BlockingIOError:
            pass
        except ConnectionResetError:
            break
        while True:
            try:
                reports.append(udp.recv(1024))
            except BlockingIOError:
                break
        time.sleep(0.002)
    events = split_stream(stream)
    check_events(events, results_path, drivers)
    node_laps = [r for r in reports if r[1] == NODE_LAP]
    car_infos = [r for r in reports if r[1] == CAR_INFO]
    check(len(node_laps) >= 2 and len(car_infos) >= 2, "node and car reports came (%d, %d)" %
          (len(node_laps), len(car_infos)))
    for report in node_laps:
        count = report[3]
        check(count == drivers, "RL_NODE_LAP counts %d cars" % count)
        check(len(report) == report[0] == (4 + 6 * count + 3) // 4 * 4, "RL_NODE_LAP size %d" % len(report))
        check(report[2] == 0, "an unasked report has request id 0")
        ids = [report[4 + 6 * i + 4] for i in range(count)]
        check(0 not in ids and len(set(ids)) == count, "RL_NODE_LAP player ids %r" % ids)
        for i in range(count):
            lap = struct.unpack_from("<H", report, 4 + 6 * i + 2)[0]
            check(lap >= 1, "the lap being driven is 1 or more")
    for report in car_infos:
        count = report[3]
        check(1 <= count <= 8 and len(report) == 4 + 28 * count == report[0], "RL_CAR_INFO size %d" % len(report))
        if count == drivers:
            check(report[4 + 6] & 0x40 and report[4 + 28 * (count - 1) + 6] & 0x80, "first and last car marked")
        for i in range(count):
            speed = struct.unpack_from("<H", report, 4 + 28 * i + 20)[0]
            check(speed < 100 * 327.68, "a speed below 100 m/s (%d)" % speed)
    moving = [struct.unpack_from("<H", r, 4 + 20)[0] for r in car_infos]
    check(max(moving) > 327, "the first car moves in some report")
    if failures:
        sys.exit(1)
    print("racelink client: %d events, %d node and %d car reports checked" %
          (len(events), len(node_laps), len(car_infos)))


def button_packet(request_id, click_id, style, type_in, box, text, connection=0):
    """RL_BTN: request id, the connection (0 this screen, 255 every one), the ClickID, inst 0, style,
    typeIn, the box."""
    body = bytes([BTN, request_id, connection, click_id, 0, style, type_in]) + bytes(box) + text + b"\0"
    size = (len(body) + 1 + 3) // 4 * 4
    return bytes([size]) + body.ljust(size - 1, b"\0")


def offer_buttons(port):
    """A clickable button with a light box at left 20, top 40, 60 x 20 (1/200 of the screen),
    and a type-in button below it; reports what comes back."""
    program = connected(port, 3, b"buttons")
    program.send(button_packet(21, 5, 0x08 | 0x10 | 4, 0, (20, 40, 60, 20), b"press me"))
    program.send(button_packet(22, 6, 0x08 | 0x20, 0x80 | 12, (20, 70, 60, 10), b"\0Your name\0type"))
    print("buttons sent", flush=True)
    while True:
        packet = program.packet(seconds=120)
        check(packet is not None, "the program stays connected")
        if packet is None:
            break
        if packet[1] == BUTTON_CLICK:
            check(len(packet) == 8 and packet[2] == 21 and packet[3] == 0 and packet[4] == 5 and packet[5] == 0,
                  "RL_BUTTON_CLICK fields %r" % packet)
            print("clicked", packet[6], flush=True)
        elif packet[1] == BUTTON_TEXT:
            check(len(packet) == 104 and packet[2] == 22 and packet[4] == 6 and packet[6] == 0x80 | 12,
                  "RL_BUTTON_TEXT fields %r" % packet[:8])
            print("typed", packet[8:].split(b"\0")[0].decode(), flush=True)
            break
    # Width 0: only the text changes, whatever the rest of the box says.
    program.send(button_packet(23, 5, 0x08 | 0x10 | 4, 0, (90, 90, 0, 0), b"pressed"))
    # A program on this machine puts its button in the user's own table, which Shift+B clears.
    local = connected(port, 4, b"local", flags=LOCAL)
    local.send(button_packet(24, 1, 0x08 | 0x10, 0, (20, 100, 60, 10), b"mine"))
    print("local sent", flush=True)
    cleared = local.packet(seconds=120)
    while cleared is not None and cleared[1] != BUTTON_FUNCTION:  # the state's reports come too
        cleared = local.packet(seconds=120)
    check(cleared is not None and len(cleared) == 8, "RLP_BFN comes when the user clears the buttons: %r" % cleared)
    if cleared is not None:
        print("cleared", cleared[3], flush=True)
    # Shift+I clears the buttons of the programs elsewhere: this one is told too.
    cleared = program.packet(seconds=120)
    while cleared is not None and cleared[1] != BUTTON_FUNCTION:
        cleared = program.packet(seconds=120)
    check(cleared is not None and len(cleared) == 8, "RLP_BFN comes for Shift+I: %r" % cleared)
    if cleared is not None:
        print("remote cleared", cleared[3], flush=True)
    return 1 if failures else 0


# The events every machine of a race reports from the same store packets.
SHARED_EVENTS = {RACE_START, NEW_PLAYER, 23, LAP_TIME, SPLIT_TIME, PLAYER_FINISHED, RESULT, START_ORDER}


def race_events(port, seconds):
    program = connected(port, 3, b"events")
    print("listening", flush=True)
    deadline, ending = time.monotonic() + seconds, None
    next_ping = 0
    while time.monotonic() < min(deadline, ending or deadline):
        if time.monotonic() >= next_ping:
            program.send(tiny(KEEPALIVE, 0))
            next_ping = time.monotonic() + 1
        try:
            packet = program.packet(0.2)
        except AssertionError:
            continue
        if packet is None:
            check(False, "the program stays connected")
            break
        if packet[1] not in SHARED_EVENTS:
            continue
        times = packet[4:12].hex() if packet[1] in (LAP_TIME, SPLIT_TIME) else ""
        print("event", packet[1], packet[3], times, flush=True)
        if packet[1] == RESULT and ending is None:
            ending = time.monotonic() + 1
    check(ending is not None, "a result came")
    return 1 if failures else 0


def relay_buttons(port):
    program = connected(port, 3, b"relay")
    program.send(button_packet(51, 9, 0x08 | 0x10 | 4, 0, (20, 40, 60, 20), b"host button", connection=255))
    print("button sent", flush=True)
    while True:
        packet = program.packet(seconds=120)
        check(packet is not None, "the program stays connected")
        if packet is None:
            break
        if packet[1] == BUTTON_CLICK:
            check(len(packet) == 8 and packet[2] == 51 and packet[4] == 9 and packet[5] == 0,
                  "RL_BUTTON_CLICK fields %r" % packet)
            print("clicked", packet[3], packet[6], flush=True)
            break
    return 1 if failures else 0


def replay_packet(request_id, name, position, paused=0, kind=0, options=0, byte7=0):
    """RL_RIP: kind, stay paused, options, zero, position in race steps, zero, the name (64)."""
    return struct.pack("<BBBBBBBBII64s", 80, RIP, request_id, 0, kind, paused, options, byte7, position, 0,
                       name.ljust(64, b"\0"))


def replay_reply(program, request_id, seconds=10):
    """An RL_RIP reply: (result, kind, paused, position, length, name)."""
    packet = program.reply(RIP, request_id, seconds)
    check(packet is not None and len(packet) == 80, "RL_RIP %d comes back in 80 bytes" % request_id)
    result, kind, paused, options, zero, position, length = struct.unpack_from("<BBBBBII", packet, 3)
    check(options == 0 and zero == 0, "RL_RIP %d: bytes 6 and 7 are zero" % request_id)
    return result, kind, paused, position, length, packet[16:80].split(b"\0")[0]


def watch_replays(port, name, steps):
    program = connected(port, 3, b"replays")

    # Loaded from the entry screen, run to the middle and paused there; the
    # game plays it again at its end (option bit 0).
    middle, quarter = steps // 2, steps // 4
    program.send(replay_packet(31, name, middle, paused=1, options=1))
    got = replay_reply(program, 31, seconds=180)
    check(got == (0, 0, 1, middle, steps, name), "the replay loaded and paused at %d: %r" % (middle, got))

    # The loaded replay (no name) sought back, paused again.
    program.send(replay_packet(32, b"", quarter, paused=1))
    got = replay_reply(program, 32, seconds=120)
    check(got == (0, 0, 1, quarter, steps, name), "sought back to %d: %r" % (quarter, got))
    program.send(tiny(TINY_RIP, 33))
    got = replay_reply(program, 33)
    check(got == (0, 0, 1, quarter, steps, name), "TINY_RIP names the replay where it stands: %r" % (got,))

    # Refusals, each with its code.
    for request_id, packet, code in (
            (34, replay_packet(34, b"", steps + 1), 8),
            (35, replay_packet(35, name, 0, byte7=1), 5),
            (36, replay_packet(36, b"missing", 0), 6),
            (37, replay_packet(37, b"../spr/" + name, 0), 6),
            (38, replay_packet(38, name, 0, kind=1), 6)):  # no multiplayer replay of that name
        program.send(packet)
        got = replay_reply(program, request_id)
        check(got[0] == code, "request %d answered %d, not %d" % (request_id, got[0], code))
    print("replays checked", flush=True)
    return 1 if failures else 0


def camera_packet(request_id, eye, heading, pitch, roll, fov, milliseconds, flags):
    """RL_CPP: eye (16.16 m), heading, pitch, roll, viewed player and view kept (255), fov, time, flags."""
    return struct.pack("<BBBB3iHhhBBfHH", 32, CPP, request_id, 0, *eye, heading, pitch, roll, 255, 255, fov,
                       milliseconds, flags)


def state_flags(program, request_id):
    program.send(tiny(SST, request_id))
    return struct.unpack_from("<H", program.reply(STATE, request_id), 8)[0]


def camera_now(program, request_id):
    """The camera as TINY_SCP reports it: (eye, heading, pitch, roll, fov, flags)."""
    program.send(tiny(SCP, request_id))
    packet = program.reply(CPP, request_id)
    check(packet is not None and len(packet) == 32, "TINY_SCP answered with 32 bytes")
    x, y, z, heading, pitch, roll, _, _, fov, _, flags = struct.unpack_from("<3iHhhBBfHH", packet, 4)
    return (x, y, z), heading, pitch, roll, fov, flags


def until(seconds, condition):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return False


def move_camera(port):
    program = connected(port, 3, b"camera")
    check(state_flags(program, 40) & FREE_VIEW == 0, "not in the free view before")
    program.send(camera_packet(0, (0, 0, 0), 0, 0, 0, 90, 0, FREE_VIEW))
    check(until(20, lambda: state_flags(program, 41) & FREE_VIEW), "the free view is entered")
    eye, heading, _, _, _, flags = camera_now(program, 42)
    # 3 m higher, a quarter turn to the left, looking down more, in the high view.
    asked_eye = (eye[0], eye[1], eye[2] + 3 * 65536)
    asked_heading = (heading + 16384) % 65536
    follow = flags & FOLLOW_CAR  # the eye is measured as the camera reports it
    program.send(camera_packet(0, asked_eye, asked_heading, 3000, 0, 50.0, 0, FREE_VIEW | HIGH_VIEW | follow))
    check(until(20, lambda: camera_now(program, 43)[1] == asked_heading), "the camera turns as asked")
    eye, heading, pitch, roll, fov, flags = camera_now(program, 44)
    check(all(abs(got - want) <= 6554 for got, want in zip(eye, asked_eye)),
          "the camera stands within 0.1 m of the asked place: %r, asked %r" % (eye, asked_eye))
    check(pitch == 3000 and roll == 0 and fov == 50.0, "pitch, roll and field of view: %r" % ((pitch, roll, fov),))
    check(flags & (FREE_VIEW | HIGH_VIEW) == FREE_VIEW | HIGH_VIEW, "the free view's high view: %#x" % flags)
    print("camera set", flush=True)
    sys.stdin.readline()
    program.send(camera_packet(0, (0, 0, 0), 0, 0, 0, 90, 0, 0))
    check(until(20, lambda: state_flags(program, 45) & FREE_VIEW == 0), "the free view is left")
    print("camera done", flush=True)
    return 1 if failures else 0


def main():
    if sys.argv[1] == "buttons":
        return offer_buttons(int(sys.argv[2]))
    if sys.argv[1] == "replays":
        return watch_replays(int(sys.argv[2]), sys.argv[3].encode(), int(sys.argv[4]))
    if sys.argv[1] == "events":
        return race_events(int(sys.argv[2]), int(sys.argv[3]))
    if sys.argv[1] == "relay":
        return relay_buttons(int(sys.argv[2]))
    if sys.argv[1] == "camera":
        return move_camera(int(sys.argv[2]))
    if sys.argv[1] == "race":
        return watch_race(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
    port, password, host_name = int(sys.argv[1]), sys.argv[2].encode(), sys.argv[3].encode()

    # A wrong and a missing password close the connection without a reply.
    for wrong in (b"", password.lower() + b"x"):
        program = TcpProgram(port)
        program.send(init_packet(5, b"intruder", wrong))
        check(program.packet() is None, "a wrong password %r closes the connection" % wrong)

    tcp = TcpProgram(port)
    tcp.send(init_packet(7, b"e2e tcp", password))
    check_version(tcp.packet(), 7, "TCP")

    udp = UdpProgram(port)
    udp.send(init_packet(9, b"", password))
    check_version(udp.packet(), 9, "UDP")

    # Requests, each with its request id back.
    tcp.send(tiny(PING, 11))
    check(tcp.reply(TINY, 11) == bytes([4, TINY, 11, PING_REPLY]), "TINY_PING answered")
    tcp.send(tiny(VER, 12))
    check_version(tcp.reply(VERSION, 12), 12, "TINY_VER")
    tcp.send(tiny(GTH, 13))
    game_time = tcp.reply(SMALL, 13)
    check(len(game_time) == 8 and game_time[3] == GAME_TIME, "TINY_GTH gives SMALL_GAME_TIME")
    tcp.send(tiny(SST, 14))
    state = tcp.reply(STATE, 14)
    check(len(state) == 28 and state[0] == 28, "TINY_SST gives a 28-byte RL_STATE")
    time_factor = struct.unpack_from("<f", state, 4)[0]
    check(time_factor == 1.0, "the time factor is 1 (%r)" % time_factor)
    flags = struct.unpack_from("<H", state, 8)[0]
    check(flags & 0x0001 == 0 and flags & 0x0800 == 0, "a windowless host with no game: not live, not windowed")

    # The host's sockets open after its intro: wait until it says it hosts.
    deadline = time.monotonic() + 30
    while True:
        tcp.send(tiny(ISM, 15))
        multiplayer = tcp.reply(MULTIPLAYER, 15)
        if multiplayer[4] == 1 or time.monotonic() > deadline:
            break
        time.sleep(0.2)
    check(len(multiplayer) == 40 and multiplayer[4] == 1, "RL_MULTIPLAYER says host")
    check(multiplayer[8:40].rstrip(b"\0") == host_name, "RL_MULTIPLAYER names the host %r" % multiplayer[8:40])

    # A request without a request id gets nothing; a bad size is dropped; the slot stays open.
    tcp.send(tiny(PING, 0))
    tcp.send(bytes([8, TINY, 1, PING]) + bytes(4))  # a tiny of the wrong size
    tcp.send(bytes([6, TINY, 1, PING, 0, 0]))  # not a multiple of 4
    tcp.send(tiny(PING, 16))
    check(tcp.reply(TINY, 16) == bytes([4, TINY, 16, PING_REPLY]), "still answering after bad packets")
    udp.send(bytes([8, TINY, 1, PING]) + bytes(8))  # the size byte says 8 in a 12-byte datagram
    udp.send(tiny(PING, 17))
    check(udp.reply(TINY, 17) == bytes([4, TINY, 17, PING_REPLY]), "UDP still answering after a size mismatch")

    # A typed line of a program runs; a chat command from RL_MSX is refused.
    tcp.send(text_packet(MSX, 100, b"/racelink"))
    tcp.send(text_packet(MST, 68, b"/racelink"))
    tcp.send(tiny(PING, 18))
    tcp.reply(TINY, 18)

    # The program closes its slot.
    tcp.send(tiny(CLOSE, 0))
    check(tcp.packet() is None, "TINY_CLOSE closes the connection")
    udp.send(tiny(CLOSE, 0))

    if failures:
        sys.exit(1)
    print("racelink client: all checks passed")


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Outside hardware for the MotionFeed and DashFeed outputs, written from
their description alone: it runs one race runner in a game folder with its
outputs pointed at its own UDP sockets, takes every packet and checks them.

    feed_receiver.py racelink <game folder> <runner words>...
        DashFeed on by cfg.txt (Delay 10, no ID); MotionFeed started by this
        program over RaceLink (Delay 1) towards its own address and UDP port,
        with the ID 1234 of cfg.txt.
    feed_receiver.py cockpit <game folder> <runner words>...
        MotionFeed on by cfg.txt (mode 1, Delay 10, ID 1234) in a watched race.
    feed_receiver.py replay <mode> <game folder> <runner words>...
        DashFeed and MotionFeed on by cfg.txt in that mode while a replay plays.

Packets, little-endian. MotionFeed (64 bytes, + 4 for a nonzero ID): 0 time
u32 (race step x 10 ms), 4 angular velocity xyz, 16 heading, 20 pitch,
24 roll, 28 acceleration xyz, 40 velocity xyz (floats), 52 position xyz
(i32, 16.16 m). DashFeed (92, + 4): 0 time, 4 car code (4 bytes), 8 flags
u16, 10 gear, 12 speed, 16 rpm, 20 turbo, 28 fuel, 48 throttle, 52 brake,
56 clutch (floats), 60 and 76 two 16-byte texts.
"""
import math
import os
import re
import socket
import struct
import subprocess
import sys
import time

failures = []
heard = []  # what came, for the closing line


def check(condition, what):
    if not condition:
        failures.append(what)
        print("feed receiver: FAILED", what, file=sys.stderr)


def receiver():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    # The runner sends far faster than real time: room for every packet of the race.
    for option in (getattr(socket, "SO_RCVBUFFORCE", None), socket.SO_RCVBUF):
        if option is None:
            continue
        try:
            sock.setsockopt(socket.SOL_SOCKET, option, 16 << 20)
            break
        except OSError:
            pass
    sock.bind(("127.0.0.1", 0))
    sock.setblocking(False)
    return sock


def drain(sock, into):
    while True:
        try:
            into.append(sock.recv(2048))
        except BlockingIOError:
            return


def append_cfg(game, lines):
    with open(os.path.join(game, "cfg.txt"), "a") as cfg:
        cfg.write("".join(line + "\n" for line in lines))


def racelink_port(game, runner, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and runner.poll() is None:
        try:
            with open(os.path.join(game, "deb.log"), errors="replace") as log:
                found = re.search(r"racelink : listening on 127\.0\.0\.1:(\d+)", log.read())
            if found:
                return int(found.group(1))
        except FileNotFoundError:
            pass
        time.sleep(0.05)
    return None


def init_packet(udp_port):
    # RLI: size 44, type 1, request id 0, UDP port, no flags, no password, name.
    return struct.pack("<BBBBHHBBH16s16s", 44, 1, 0, 0, udp_port, 0, 0, 0, 0, b"", b"feeds".ljust(16, b"\0"))


def small(subtype, value):
    return struct.pack("<BBBBi", 8, 4, 0, subtype, value)


def run(game, words, sockets, program=None):
    """Runs the runner to its end, collecting datagrams; `program` talks RaceLink once its port is known."""
    env = dict(os.environ)
    runner = subprocess.Popen(["./quivra-race"] + words, cwd=game, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
    received = {name: [] for name in sockets}
    if program is not None:
        port = racelink_port(game, runner)
        check(port is not None, "the runner's RaceLink listened")
        if port is not None:
            program(port)
    deadline = time.monotonic() + 300
    while runner.poll() is None and time.monotonic() < deadline:
        for name, sock in sockets.items():
            drain(sock, received[name])
        time.sleep(0.001)
    if runner.poll() is None:
        runner.kill()
    output = runner.communicate()[0].decode(errors="replace")
    for name, sock in sockets.items():
        drain(sock, received[name])
    return runner.returncode, output, received


def motion(packet):
    time_ms, = struct.unpack_from("<I", packet, 0)
    angular = struct.unpack_from("<3f", packet, 4)
    heading, pitch, roll = struct.unpack_from("<3f", packet, 16)
    velocity = struct.unpack_from("<3f", packet, 40)
    position = [p / 65536.0 for p in struct.unpack_from("<3i", packet, 52)]
    return dict(time=time_ms, angular=angular, heading=heading, pitch=pitch, roll=roll, velocity=velocity,
                position=position)


def dash(packet):
    time_ms, = struct.unpack_from("<I", packet, 0)
    flags, gear = struct.unpack_from("<HB", packet, 8)
    speed, rpm, turbo = struct.unpack_from("<3f", packet, 12)
    fuel, = struct.unpack_from("<f", packet, 28)
    pedals = struct.unpack_from("<3f", packet, 48)
    return dict(time=time_ms, code=packet[4:8], flags=flags, gear=gear, speed=speed, rpm=rpm, fuel=fuel,
                pedals=pedals, text1=packet[60:76], text2=packet[76:92])


def angle_difference(a, b):
    return abs((a - b + math.pi) % (2 * math.pi) - math.pi)


def check_motion(packets, size, spacing_ms, id_value):
    check(len(packets) >= 20, "MotionFeed packets came (%d)" % len(packets))
    check(all(len(p) == size for p in packets), "MotionFeed packets are %d bytes" % size)
    packets = [p for p in packets if len(p) == size]
    if id_value is not None:
        check(all(struct.unpack_from("<I", p, size - 4)[0] == id_value for p in packets),
              "every MotionFeed packet ends in the ID %d" % id_value)
    records = [motion(p) for p in packets]
    heard.append("%d MotionFeed" % len(records))
    gaps = {b["time"] - a["time"] for a, b in zip(records, records[1:])}
    check(gaps == {spacing_ms}, "MotionFeed packets %d ms of race time apart (%s)" % (spacing_ms, sorted(gaps)[:5]))
    check(all(r["time"] % spacing_ms == 0 for r in records), "MotionFeed times are whole delays")
    moving = [r for r in records if math.hypot(*r["velocity"][:2]) > 8]
    check(len(moving) >= 10, "the viewed car drove (%d fast packets)" % len(moving))
    for r in moving:
        direction = math.atan2(-r["velocity"][0], r["velocity"][1])
        check(angle_difference(r["heading"], direction) < 0.35,
              "heading %.3f follows the direction of motion %.3f at %d" % (r["heading"], direction, r["time"]))
        check(abs(r["pitch"]) < 0.3 and abs(r["roll"]) < 0.3, "a car on the road is nearly level at %d" % r["time"])
    # The position moves by the velocity: the 16.16 metres and the m/s agree.
    for a, b in zip(records, records[1:]):
        dt = (b["time"] - a["time"]) / 1000.0
        for axis in range(2):
            predicted = a["position"][axis] + 0.5 * (a["velocity"][axis] + b["velocity"][axis]) * dt
            check(abs(b["position"][axis] - predicted) < 0.05 + 0.1 * abs(a["velocity"][axis]) * dt,
                  "position %d moves by the velocity at %d" % (axis, b["time"]))
    return records


def check_dash(packets, size, spacing_ms, code):
    check(len(packets) >= 5, "DashFeed packets came (%d)" % len(packets))
    check(all(len(p) == size for p in packets), "DashFeed packets are %d bytes" % size)
    records = [dash(p) for p in packets if len(p) == size]
    heard.append("%d DashFeed" % len(records))
    gaps = {b["time"] - a["time"] for a, b in zip(records, records[1:])}
    check(gaps == {spacing_ms}, "DashFeed packets %d ms of race time apart (%s)" % (spacing_ms, sorted(gaps)[:5]))
    for r in records:
        check(r["code"] == code + b"\0", "DashFeed car code %r" % r["code"])
        check(r["gear"] <= 8, "gear %d in range" % r["gear"])
        check(0 <= r["rpm"] < 20000, "rpm %.0f in range" % r["rpm"])
        check(all(0 <= p <= 1 for p in r["pedals"]), "pedals %r in range" % (r["pedals"],))
        check(0 < r["fuel"] <= 1, "fuel %.3f of the tank" % r["fuel"])
        check(r["text1"].startswith(b"Fuel "), "the fuel text %r" % r["text1"])
    check(any(r["speed"] > 8 and r["gear"] >= 3 and r["rpm"] > 1000 for r in records),
          "the car drove in a forward gear")
    return records


def racelink_race(game, words):
    motion_sock, dash_sock = receiver(), receiver()
    append_cfg(game, ["DashFeed Mode 1", "DashFeed Delay 10", "DashFeed IP 127.0.0.1",
                      "DashFeed Port %d" % dash_sock.getsockname()[1], "DashFeed ID 0", "MotionFeed ID 1234"])

    def program(port):
        # The UDP port for RaceLink's replies is where MotionFeed goes.
        motion_sock.sendto(init_packet(motion_sock.getsockname()[1]), ("127.0.0.1", port))
        motion_sock.sendto(small(1, 1), ("127.0.0.1", port))  # SMALL_MOTIONFEED, Delay 1
        motion_sock.sendto(small(2, 5), ("127.0.0.1", port))  # SMALL_DASHFEED: cfg.txt has it

    status, output, received = run(game, words, {"motion": motion_sock, "dash": dash_sock}, program)
    check(status in (0, 25), "the runner ended with %d" % status)
    check("MotionFeed : enabled" in output, "the runner said MotionFeed : enabled")
    check("DashFeed : already enabled by cfg.txt" in output, "the runner refused DashFeed")
    # RaceLink's own packets share the program's port; the feed is the 68-byte datagrams.
    motions = check_motion([p for p in received["motion"] if len(p) == 68], 68, 10, 1234)
    dashes = check_dash(received["dash"], 92, 100, b"OGT")
    # The two outputs describe the same car: the speed matches the velocity.
    by_time = {r["time"]: r for r in motions}
    matched = 0
    for d in dashes:
        m = by_time.get(d["time"])
        if m is None:
            continue
        matched += 1
        speed = math.sqrt(sum(v * v for v in m["velocity"]))
        check(abs(speed - d["speed"]) < 0.5 + 0.05 * speed,
              "DashFeed speed %.2f against MotionFeed velocity %.2f at %d" % (d["speed"], speed, d["time"]))
    check(matched >= 5, "DashFeed and MotionFeed packets of the same steps (%d)" % matched)


def cockpit_race(game, words):
    motion_sock = receiver()
    append_cfg(game, ["MotionFeed Mode 1", "MotionFeed Delay 10", "MotionFeed IP 127.0.0.1",
                      "MotionFeed Port %d" % motion_sock.getsockname()[1], "MotionFeed ID 1234"])
    status, _, received = run(game, words, {"motion": motion_sock})
    check(status in (0, 25), "the watched runner ended with %d" % status)
    check_motion(received["motion"], 68, 100, 1234)


def replay(mode, game, words):
    motion_sock, dash_sock = receiver(), receiver()
    append_cfg(game, ["MotionFeed Mode %d" % mode, "MotionFeed IP 127.0.0.1",
                      "MotionFeed Port %d" % motion_sock.getsockname()[1], "DashFeed Mode %d" % mode,
                      "DashFeed IP 127.0.0.1", "DashFeed Port %d" % dash_sock.getsockname()[1], "DashFeed Delay 10"])
    status, output, received = run(game, words, {"motion": motion_sock, "dash": dash_sock})
    check(status == 0, "the replay ended with %d: %s" % (status, output[-400:]))
    # The replay is not seen from the cockpit: MotionFeed stays quiet in either mode.
    check(not received["motion"], "no MotionFeed outside the cockpit views (%d)" % len(received["motion"]))
    if mode == 1:
        check(not received["dash"], "mode 1 sends nothing in a replay (%d)" % len(received["dash"]))
    else:
        check_dash(received["dash"], 92, 100, b"OGT")


def main():
    if sys.argv[1] == "racelink":
        racelink_race(sys.argv[2], sys.argv[3:])
    elif sys.argv[1] == "cockpit":
        cockpit_race(sys.argv[2], sys.argv[3:])
    else:
        replay(int(sys.argv[2]), sys.argv[3], sys.argv[4:])
    if failures:
        print("feed receiver: %d checks failed" % len(failures), file=sys.stderr)
        return 1
    print("feed receiver: %s ok (%s)" % (sys.argv[1], ", ".join(heard) or "nothing heard"))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The lesson checker accepts the kit's lessons and refuses each planted fault,
each in a copy of the kit's training folder.

Usage: check_lessons_test.py <game data folder> <car table>"""
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile

CHECK = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-lessons.py"


def patch(path, offset, data):
    raw = bytearray(path.read_bytes())
    raw[offset : offset + len(data)] = data
    path.write_bytes(bytes(raw))


def first_lesson(training):
    return (training / "lessons.lll").read_bytes()[12:44].split(b"\0")[0].decode()


# Each case plants one fault in the copy (name, what it does to training/ and the first lesson).
CASES = [
    ("untouched", None),
    ("version 2 definition", lambda t, n: patch(t / f"{n}.lsn", 6, b"\0\2")),
    ("second limit below best", lambda t, n: patch(t / f"{n}.lsn", 16, struct.pack("<i", 1))),
    ("unknown car", lambda t, n: patch(t / f"{n}.lsn", 32, b"Moray Hatch RR\0")),
    ("unknown track", lambda t, n: patch(t / f"{n}.lsn", 64, b"Nowhere\0")),
    ("missing layout", lambda t, n: (t / f"{n}.lyt").unlink()),
    # Both markers made start positions (flags byte 5 of each 8-byte record).
    ("layout without its finish", lambda t, n: [patch(t / f"{n}.lyt", 12 + 8 * r + 5, b"\x80") for r in (0, 1)]),
    ("truncated definition", lambda t, n: (t / f"{n}.lsn").write_bytes((t / f"{n}.lsn").read_bytes()[:-1])),
    ("title without @", lambda t, n: (t / f"{n}.txt").write_text("Launch\nGo.\n\\\nWhy.\n\\\nHow.\n")),
    ("no tips section", lambda t, n: (t / f"{n}.txt").write_text("@Launch\nGo.\n\\\nWhy.\n")),
    ("long objective", lambda t, n: (t / f"{n}.txt").write_text("@L\n" + "Go.\n" * 5 + "\\\nWhy.\n\\\nHow.\n")),
    ("missing picture", lambda t, n: (t / f"{n}.jpg").unlink()),
    ("difficulty 3", lambda t, n: patch(t / "lessons.lll", 12 + 32, b"\3")),
    ("entry count beyond the file", lambda t, n: patch(t / "lessons.lll", 8, struct.pack("<i", 2))),
]


def main(argv):
    data, table = pathlib.Path(argv[1]), argv[2]
    failures = []
    for name, plant in CASES:
        with tempfile.TemporaryDirectory() as folder:
            copy = pathlib.Path(folder)
            shutil.copytree(data / "training", copy / "training")
            (copy / "wld").mkdir()
            for world in (data / "wld").glob("*.wld"):
                (copy / "wld" / world.name).touch()
            if plant:
                plant(copy / "training", first_lesson(copy / "training"))
            run = subprocess.run([sys.executable, str(CHECK), str(copy), table], capture_output=True, text=True)
            refused = run.returncode != 0
            if refused != (plant is not None):
                failures.append(f"{name}: exit {run.returncode}: {run.stdout.strip()}")
    for failure in failures:
        print("FAILED", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

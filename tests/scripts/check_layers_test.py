#!/usr/bin/env python3
"""The layer check refuses each planted include that breaks the rules and
accepts the ones the rules allow, each in a tree of one file."""
import pathlib
import subprocess
import sys
import tempfile

CHECK = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-layers"

CASES = [  # file, include line, refused
    ("core/data_file.cpp", '#include "ui/screen_messages.h"', True),
    ("core/keys.h", '#include "app/key_dispatch.h"', True),
    ("core/screen.cpp", '#include "core/keys.h"', False),
    ("core/debug_log.cpp", '#include "platform/files.h"', False),
    ("platform/files.cpp", '#include "core/data_file.h"', True),
    ("world/world.cpp", '#include "gfx/object_model.h"', False),
    ("world/world.cpp", '#include "app/start_up.h"', True),
    ("ui/entry_screen.cpp", '#include "tests/support/game_folder.h"', True),
    ("app/start_up.cpp", '#include "tools/datagen/content_set.h"', True),
    ("app/start_up.cpp", '#include "net/host_console.h"', False),
    ("gfx/device.cpp", "#include <SDL2/SDL.h>", True),
    ("sound/music.cpp", "#include <vorbis/codec.h>", True),
    ("platform/window.cpp", "#include <SDL2/SDL.h>", False),
    ("tests/app/x_test.cpp", '#include "app/start_up.h"', False),
    # The OpenGL headers belong to the render device's OpenGL backend alone.
    ("gfx/gl/gl_device.cpp", "#include <epoxy/gl.h>", False),
    ("gfx/gl/gl_device.cpp", "#include <GL/gl.h>", False),
    ("gfx/gl/gl_device.cpp", "#include <SDL2/SDL.h>", True),
    ("gfx/device.cpp", "#include <epoxy/gl.h>", True),
    ("gfx/gl.cpp", "#include <GL/gl.h>", True),
    ("platform/window.cpp", "#include <epoxy/gl.h>", True),
    ("scene/sky.cpp", "#include <GL/gl.h>", True),
    ("platform/image.cpp", '#include "gfx/device.h"', True),
]


def refused(path, line):
    with tempfile.TemporaryDirectory() as root:
        file = pathlib.Path(root) / path
        file.parent.mkdir(parents=True)
        file.write_text(line + "\n")
        result = subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True)
        return result.returncode != 0, result.stdout


def main():
    failures = 0
    for path, line, expected in CASES:
        got, output = refused(path, line)
        if got != expected:
            failures += 1
            print(f"FAIL {path}: {line}: {'refused' if got else 'accepted'}\n{output}")
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The layer check refuses each planted include that breaks the rules and
accepts the ones the rules allow, each in a tree of one file."""
import pathlib
import subprocess
import sys
import tempfile

CHECK = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-layers"

# Each case names the header only; the planted line is written as the file is
# made, so this test holds no include line of its own for a scan to find.
CASES = [  # file, header (with its quotes or brackets), refused
    ("core/data_file.cpp", '"ui/screen_messages.h"', True),
    ("core/keys.h", '"app/key_dispatch.h"', True),
    ("core/screen.cpp", '"core/keys.h"', False),
    ("core/debug_log.cpp", '"platform/files.h"', False),
    ("platform/files.cpp", '"core/data_file.h"', True),
    ("world/world.cpp", '"gfx/object_model.h"', False),
    ("world/world.cpp", '"app/start_up.h"', True),
    ("ui/entry_screen.cpp", '"tests/support/game_folder.h"', True),
    ("app/start_up.cpp", '"tools/datagen/content_set.h"', True),
    ("app/start_up.cpp", '"net/host_console.h"', False),
    ("gfx/device.cpp", "<SDL2/SDL.h>", True),
    ("sound/music.cpp", "<vorbis/codec.h>", True),
    ("platform/window.cpp", "<SDL2/SDL.h>", False),
    ("tests/app/x_test.cpp", '"app/start_up.h"', False),
    # Tests, tools and benchmarks may use other libraries, but not the display library or GL.
    ("tests/gl/x_gltest.cpp", "<SDL.h>", True),
    ("bench/x_bench.cpp", "<SDL2/SDL.h>", True),
    ("tools/datagen/x.cpp", "<GL/glu.h>", True),
    ("tests/gfx/x_test.cpp", "<ft2build.h>", False),
    ("tools/datagen/x.cpp", "<ft2build.h>", False),
    ("gfx/gl/polygon_tessellation.cpp", "<GL/glu.h>", False),
    # The OpenGL headers belong to the render device's OpenGL backend alone.
    ("gfx/gl/gl_device.cpp", "<epoxy/gl.h>", False),
    ("gfx/gl/gl_device.cpp", "<GL/gl.h>", False),
    ("gfx/gl/gl_device.cpp", "<SDL2/SDL.h>", True),
    ("gfx/device.cpp", "<epoxy/gl.h>", True),
    ("gfx/gl.cpp", "<GL/gl.h>", True),
    ("platform/window.cpp", "<epoxy/gl.h>", True),
    ("scene/sky.cpp", "<GL/gl.h>", True),
    ("platform/image.cpp", '"gfx/device.h"', True),
    # The simulation stands below the presentation and includes only gfx/'s data.
    ("world/track_loader.cpp", '"scene/world_scene.h"', True),
    ("world/track_loader.cpp", '"sound/interface_sounds.h"', True),
    ("world/track_loader.cpp", '"ui/hud_messages.h"', True),
    ("world/track_loader.cpp", '"links/race_link.h"', True),
    ("net/connections.cpp", '"app/start_up.h"', True),
    ("vehicle/car_object.cpp", '"gfx/render_engine.h"', True),
    ("vehicle/car_loading.cpp", '"gfx/text/font.h"', True),
    ("race/game_session.cpp", '"gfx/shadow_volumes.h"', True),
    ("world/mesh_object.cpp", '"gfx/gl/gl_device.h"', True),
    ("vehicle/car_object.cpp", '"gfx/model_node.h"', False),
    ("world/track_loader.cpp", '"gfx/track_materials.h"', False),
    ("race/game_session.cpp", '"vehicle/car_object.h"', False),
    # gfx/ knows no world, car, race or scene.
    ("gfx/lit_mesh.cpp", '"world/world.h"', True),
    ("gfx/model_node.cpp", '"scene/camera.h"', True),
    ("gfx/textures.cpp", '"vehicle/car_object.h"', True),
    ("gfx/render_engine.cpp", '"core/settings.h"', False),
    # The presentation includes everything below it and each other.
    ("scene/scene_drawing.cpp", '"race/game_session.h"', False),
    ("scene/scene_drawing.cpp", '"gfx/render_engine.h"', False),
    ("sound/car_sound.cpp", '"ui/hud_messages.h"', False),
    ("scene/scene_drawing.cpp", '"app/start_up.h"', True),
]


def refused(path, header):
    with tempfile.TemporaryDirectory() as root:
        file = pathlib.Path(root) / path
        file.parent.mkdir(parents=True)
        file.write_text("#" + "include " + header + "\n")
        result = subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True)
        return result.returncode != 0, result.stdout


def main():
    failures = 0
    for path, header, expected in CASES:
        got, output = refused(path, header)
        if got != expected:
            failures += 1
            print(f"FAIL {path}: {header}: {'refused' if got else 'accepted'}\n{output}")
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

// The interface on the quiet engine for one benchmark: the game folder
// entered, the font and interface textures loaded, the colours and the
// 800 x 600 interface view set up, everything released again at the end.
#pragma once

#include "bench/game_folder.h"
#include "bench/quiet_engine.h"
#include "core/program_state.h"
#include "gfx/interface_textures.h"
#include "gfx/text/font.h"
#include "gfx/text/text_layers.h"
#include "scene/view_layout.h"
#include "ui/interface_colours.h"
#include "ui/interface_geometry.h"

#include <benchmark/benchmark.h>

namespace qv::bench {

class QuietInterface {
public:
    QuietInterface() {
        if (!EnterGameFolder() || !LoadFontFile(kFontPath)) return;
        fontLoaded = true;
        if (LoadInterfaceTextures() != 1) return;
        LoadInterfaceColours();
        g_interfaceRect = ViewRect{};
        ApplyInterfaceRect();
        UpdateInterfaceGeometry();
        g_graphicsOn = 1;
        ok = true;
    }
    ~QuietInterface() {
        ForgetInterfaceTextures();
        if (!fontLoaded) return;
        FreeFontTextures();
        UnloadFontFile();
    }
    QuietInterface(const QuietInterface&) = delete;
    QuietInterface& operator=(const QuietInterface&) = delete;
    bool ok = false;

private:
    bool fontLoaded = false;
};

// The quiet engine with the interface on it, as every screen's benchmark sets
// them up; Ready tells the benchmark to skip when either is missing.
struct QuietScreen {
    bool Ready(benchmark::State& state) const {
        if (engine.ok && interface.ok) return true;
        state.SkipWithError("no content (run from the build folder) or no engine");
        return false;
    }
    QuietEngine engine;
    QuietInterface interface;
};

} // namespace qv::bench

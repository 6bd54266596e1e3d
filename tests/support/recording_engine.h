// The render engine on a recording device for one test, in a fresh game
// folder (the engine's log lines and files go there): the device backend is
// installed, every contract fault fails the test, and the engine is shut down
// (and the backend removed) afterwards.
#pragma once

#include "gfx/primitive_batch.h"
#include "gfx/recording_device.h"
#include "tests/support/game_folder.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qv::test {

class RecordingEngine {
public:
    // `configure` may change the device (adapters, faults) before the engine
    // pre-initialises.
    explicit RecordingEngine(std::function<void(RecordingDevice&)> configure = {});
    ~RecordingEngine();
    RecordingEngine(const RecordingEngine&) = delete;
    RecordingEngine& operator=(const RecordingEngine&) = delete;

    // PreinitRenderEngine and CreateRenderDevice; true when both succeeded.
    bool Create(bool lockable = false, int32_t modeIndex = -1);
    RecordingDevice& Device() { return *device; }
    const GameFolder& Folder() const { return folder; }
    // The first `count` vertices of the 2D batch as last filled; in screen
    // units (-1 to 1 across the screen), or in pixels as drawn.
    std::vector<ScreenVertex> Drawn2DVertices(size_t count, bool screenUnits = true);
    // Faults are expected by the test: they no longer fail it.
    void ExpectFaults() { expectFaults = true; }
    // Lost-device waits asked for so far.
    static int32_t& Waits();

private:
    GameFolder folder;
    RecordingDevice* device = nullptr;
    bool expectFaults = false;
};

} // namespace qv::test

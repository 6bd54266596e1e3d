// The render engine on a quiet recording device for one benchmark: nothing
// is recorded, so the figures are the engine's own.
#pragma once

#include "gfx/mesh.h"
#include "gfx/recording_device.h"
#include "gfx/render_engine.h"
#include "gfx/textures.h"

#include <memory>

namespace qv::bench {

class QuietEngine {
public:
    QuietEngine() {
        SetDeviceFactory([]() -> std::unique_ptr<Device> {
            auto device = std::make_unique<RecordingDevice>();
            device->SetQuiet(true);
            return device;
        });
        g_textureLoads = TextureLoadControls{};
        g_textureLoads.compressTextures = false;
        ok = PreinitRenderEngine(1, -1, 0) == 0 && CreateRenderDevice(0, false, -1) == 0;
        BeginSceneFrame();
    }
    ~QuietEngine() {
        FreeAllMeshes();
        ShutdownRenderEngine();
        SetDeviceFactory(nullptr);
        g_renderEngine = RenderEngine{};
    }
    QuietEngine(const QuietEngine&) = delete;
    QuietEngine& operator=(const QuietEngine&) = delete;
    bool ok = false;
};

} // namespace qv::bench

/*
 * Puts the render engine on a recording device for one test. The constructor resets the shared
 * fog, texture-load and settings records and installs a factory. When the engine asks for its
 * device, the factory builds one and runs the stored callback on it, which gives the fixture its
 * device pointer and fault handler. The factory and the callback meet in file-level globals, so
 * one fixture can be alive at a time.
 */
#include "tests/support/recording_engine.h"

#include "core/settings.h"
#include "gfx/interface_textures.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/textures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace qv::test {
namespace {

RecordingDevice* g_made = nullptr;
std::function<void(RecordingDevice&)> g_configure;

std::unique_ptr<qv::Device> MakeRecordingDevice() {
    auto device = std::make_unique<RecordingDevice>();
    g_made = device.get();
    if (g_configure) g_configure(*device);
    return device;
}

// Counts the wait instead of sleeping, so lost-device tests run without delay.
void CountWait(uint32_t) {
    ++RecordingEngine::Waits();
}

} // namespace

std::vector<ScreenVertex> RecordingEngine::Drawn2DVertices(size_t count, bool screenUnits) {
    const std::vector<uint8_t>& bytes = *device->VertexBufferBytes(g_batch2D.vertexBuffer->buffer);
    EXPECT_GE(bytes.size(), count * sizeof(ScreenVertex));
    // A short buffer has already failed the expectation; the clamp keeps the copy from reading
    // past its end.
    std::vector<ScreenVertex> vertices(std::min(count, bytes.size() / sizeof(ScreenVertex)));
    std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(ScreenVertex));
    if (!screenUnits) return vertices;
    const float halfWidth = static_cast<float>(g_renderEngine.width / 2);
    const float halfHeight = static_cast<float>(g_renderEngine.height / 2);
    for (ScreenVertex& v : vertices) {
        // On a 640-pixel-wide screen halfWidth is 320, so pixel 480 becomes 0.5.
        v.x = v.x / halfWidth - 1;
        v.y = v.y / halfHeight - 1;
    }
    return vertices;
}

int32_t& RecordingEngine::Waits() {
    static int32_t waits = 0;
    return waits;
}

RecordingEngine::RecordingEngine(std::function<void(RecordingDevice&)> configure) {
    // `device` stays null until the engine has its device made, so Device() needs a Create()
    // first.
    g_configure = [this, configure](RecordingDevice& d) {
        device = &d;
        // expectFaults is read when a fault occurs, so ExpectFaults() also works after the device
        // exists.
        d.SetFaultHandler([this](const std::string& fault) {
            if (!expectFaults) ADD_FAILURE() << "device contract fault: " << fault;
        });
        if (configure) configure(d);
    };
    Waits() = 0;
    g_textureLoads = TextureLoadControls{};
    // The fog's colour outlives a device (a scene drawn earlier set it): a new engine starts without.
    g_fog = FogRecord{};
    g_settings.hazeEffect = 1;
    g_settings.mipFilter = 0;
    g_settings.halfTexRes = 0;
    SetDeviceFactory(MakeRecordingDevice);
    g_renderEngine.sleepMs = CountWait;
}

RecordingEngine::~RecordingEngine() {
    // The interface materials name textures that go with the engine, as the program's shutdown forgets them.
    ForgetInterfaceTextures();
    ShutdownRenderEngine();
    SetDeviceFactory(nullptr);
    g_renderEngine = RenderEngine{};
    g_fog = FogRecord{};
    g_textureLoads = TextureLoadControls{};
    // The callback captures this fixture and must not outlive it.
    g_configure = nullptr;
    g_made = nullptr;
}

bool RecordingEngine::Create(bool lockable, int32_t modeIndex) {
    return PreinitRenderEngine(1, -1, 0) == 0 && CreateRenderDevice(0, lockable, modeIndex) == 0;
}

} // namespace qv::test

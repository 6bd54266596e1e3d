// The render engine's life cycle on the recording device, and the recording
// device's own contract checks.
#include "core/settings.h"
#include "gfx/device_contract.h"
#include "gfx/material.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/textures.h"
#include "gfx/vertex_shaders.h"
#include "gfx/vertex_buffers.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::RecordingEngine;
using Lines = std::vector<std::string>;

// Drives the render engine from creation through scenes, render targets, device loss, mode changes
// and shutdown, and compares the recorded device calls with exact expected lines. Later tests call
// the recording device directly with wrong arguments or in a wrong order and look for the fault it
// notes. The helper here picks log lines by prefix and keeps their order, so call order is checked
// too. The engine and its settings are globals, so a value one test sets can reach the next.
Lines Matching(const Lines& lines, const std::string& prefix) {
    Lines out;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

TEST(RecordingDevice, CreationSendsDefaultsOnceConstantsProjectionAndBatchBuffers) {
    RecordingEngine engine;
    ASSERT_TRUE(engine.Create());
    const Lines log = engine.Device().Log();
    // Each state reaches the device at most once, and only when it changes.
    const Lines states = Matching(log, "SetRenderState");
    Lines numbers;
    // Cuts the value off the end, so "SetRenderState 137 0" becomes "SetRenderState 137". After
    // sorting, a state sent twice would stand as two equal neighbours.
    for (const std::string& line : states) numbers.push_back(line.substr(0, line.rfind(' ')));
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
    EXPECT_EQ(states, (Lines{"SetRenderState 137 0", "SetRenderState 19 5", "SetRenderState 20 6",
                             "SetRenderState 24 128", "SetRenderState 25 7", "SetRenderState 28 1",
                             "SetRenderState 26 1"}));
    EXPECT_EQ(engine.Device().StageStateValue(1, TSS_MIPMAPLODBIAS), FloatBits(-1.0f));
    EXPECT_EQ(engine.Device().StageStateValue(3, TSS_MINFILTER), uint32_t{TEXF_LINEAR});
    EXPECT_EQ(engine.Device().StageStateValue(2, TSS_COLOROP), uint32_t{TOP_DISABLE});
    // The prefix c9 also matches c92, c93 and c95, so one expectation covers all four constants
    // and the order they are sent in.
    EXPECT_EQ(Matching(log, "SetVertexShaderConstant c9"),
              (Lines{"SetVertexShaderConstant c93 (0.5 0.5 0.5 1)", "SetVertexShaderConstant c95 (0 0 0 0)",
                     "SetVertexShaderConstant c92 (1 1 1 1)", "SetVertexShaderConstant c9 (0 0 0 0)"}));
    EXPECT_EQ(Matching(log, "SetTransform 3"),
              (Lines{"SetTransform 3 (2 0 0 0) (0 2 0 0) (0 0 1 1) (0 0 -0 0)"}));
    // Each buffer holds 16384 vertices: 458752 / 28 for the first and 393216 / 24 for the other
    // three. Handle numbers rise by two because an index buffer is created after each vertex
    // buffer.
    EXPECT_EQ(Matching(log, "CreateVertexBuffer"),
              (Lines{"CreateVertexBuffer 458752 usage 0x218 fvf 0x144 pool 0 -> v5",
                     "CreateVertexBuffer 393216 usage 0x218 fvf 0x142 pool 0 -> v7",
                     "CreateVertexBuffer 393216 usage 0x218 fvf 0x142 pool 0 -> v9",
                     "CreateVertexBuffer 393216 usage 0x218 fvf 0x142 pool 0 -> v11"}));
    EXPECT_EQ(Matching(log, "CreateIndexBuffer").size(), 4u);
    EXPECT_EQ(g_renderEngine.engineState, 2);
}

TEST(RecordingDevice, SceneBracketAndRenderToTexture) {
    RecordingEngine engine;
    ASSERT_TRUE(engine.Create());
    RecordingDevice& d = engine.Device();
    d.ClearLog();
    BeginSceneFrame();
    // The repeated begin must be absorbed by the engine, since the recording device treats
    // BeginScene inside a scene as a fault.
    BeginSceneFrame();
    EXPECT_EQ(d.Count(DeviceCallKind::BEGIN_SCENE), 1u);

    TextureObject* empty = nullptr;
    ASSERT_EQ(CreateNamedTexture("empty", 0, 0, FMT_R5G6B5, &empty, false, 0, 1, 0), 0);
    // A texture of size 0 by 0 cannot be a target. The call returns 0 and leaves the current
    // render target alone, so no matching end call follows.
    EXPECT_EQ(BeginRenderToTexture(empty, true), 0);
    EXPECT_EQ(d.Count(DeviceCallKind::SET_RENDER_TARGET), 0u);

    TextureObject* target = nullptr;
    ASSERT_EQ(CreateNamedTexture("target", 64, 64, FMT_X8R8G8B8, &target, true, 0, 1, 0), 0);
    TextureObject* other = nullptr;
    ASSERT_EQ(CreateNamedTexture("other", 64, 64, FMT_X8R8G8B8, &other, true, 0, 1, 0), 0);
    // Returning to the first target after the second shows that the depth surface is shared by
    // size and not made again on each switch.
    for (TextureObject* t : {target, other, target}) {
        EXPECT_EQ(BeginRenderToTexture(t, true), 1);
        EXPECT_EQ(g_renderEngine.width, 64);
        BeginSceneFrame();
        EndRenderToTexture();
    }
    EXPECT_EQ(d.Count(DeviceCallKind::CREATE_DEPTH_STENCIL), 1u); // one depth surface per size
    // Ending the render to texture puts the engine's size and the device viewport back to the 800
    // by 600 back buffer.
    EXPECT_EQ(g_renderEngine.width, 800);
    EXPECT_EQ(d.CurrentViewport().width, 800u);
    EndSceneFrame();
    // A second end is harmless. The scene has to be closed before the present, because the device
    // faults on Present inside a scene.
    EndSceneFrame();
    PresentFrame();
    EXPECT_FALSE(d.InScene());
}

TEST(RecordingDevice, LostThenNotResetWaitsTwiceDrawsNothingAndRestoresInOrder) {
    RecordingEngine engine;
    ASSERT_TRUE(engine.Create());
    RecordingDevice& d = engine.Device();
    TextureObject* target = nullptr;
    ASSERT_EQ(CreateNamedTexture("target", 32, 32, FMT_X8R8G8B8, &target, true, 0, 1, 0), 0);
    // A copy of the pointers, so that the list can be compared with itself after the reset.
    const std::vector<VertexBufferObject*> buffersBefore(VertexBufferList().begin(),
                                                         VertexBufferList().end());
    d.ScriptLost(2);
    d.ClearLog();
    int32_t drawn = 0;
    for (int frame = 0; frame < 4; ++frame) {
        // Turns away three of the four frames: two that wait, as scripted, and the one that resets
        // the device. Only then does a frame reach the drawing code.
        if (!CheckDeviceLost()) continue;
        BeginSceneFrame();
        BeginBatch2D(nullptr);
        PushQuad2D(PushVertex2D(-1, -1, 0, 0, ~0u), PushVertex2D(1, -1, 1, 0, ~0u),
                   PushVertex2D(1, 1, 1, 1, ~0u), PushVertex2D(-1, 1, 0, 1, ~0u));
        FlushBatch2D();
        PresentFrame();
        ++drawn;
    }
    EXPECT_EQ(RecordingEngine::Waits(), 2);
    EXPECT_EQ(drawn, 1); // frame 4 only: frame 3 resets
    const Lines log = d.Log();
    const auto reset = std::find(log.begin(), log.end(), "Reset 800x600 fmt 22 ms 0 windowed 1");
    // Has to be fatal: the ranges below are built from this iterator, and reset + 1 would be
    // invalid if the line were not found.
    ASSERT_NE(reset, log.end());
    EXPECT_EQ(std::count_if(log.begin(), reset, [](const std::string& l) { return l.rfind("Draw", 0) == 0; }),
              0);
    // Released before the reset: back buffer, depth, dynamic buffers, the target, render-ahead surfaces.
    EXPECT_EQ(Matching(Lines(log.begin(), reset), "Release"),
              (Lines{"Release s2", "Release s1", "Release i6", "Release i8", "Release i10", "Release i12",
                     "Release v5", "Release v7", "Release v9", "Release v11", "Release t13", "Release s3",
                     "Release s4"}));
    const Lines after(reset + 1, log.end());
    // The same four constants in the same order as at creation, because a reset device does not
    // keep them.
    EXPECT_EQ(Matching(after, "SetVertexShaderConstant c9"),
              (Lines{"SetVertexShaderConstant c93 (0.5 0.5 0.5 1)", "SetVertexShaderConstant c95 (0 0 0 0)",
                     "SetVertexShaderConstant c92 (1 1 1 1)", "SetVertexShaderConstant c9 (0 0 0 0)"}));
    // Creation sends just the seven states that differ from the defaults. After a reset the cache
    // can no longer be compared with the device, so it sends everything.
    EXPECT_EQ(Matching(after, "SetRenderState").size(), 74u); // every defined state forced
    EXPECT_NE(target->texture.id, 13u);                       // recreated empty
    const std::vector<VertexBufferObject*> buffersAfter(VertexBufferList().begin(), VertexBufferList().end());
    // The buffer objects survive the reset at the same addresses and in the same order; just the
    // device handles inside them are made anew. Pointers held elsewhere to these objects therefore
    // stay valid.
    EXPECT_EQ(buffersAfter, buffersBefore);
    for (VertexBufferObject* b : buffersAfter) EXPECT_TRUE(b->buffer);
    EXPECT_FALSE(g_renderEngine.overrideActive);
}

TEST(RecordingDevice, DisplayModeChanges) {
    // The adapter offers multisample type 4 and no other, which decides the last two cases below.
    RecordingEngine engine([](RecordingDevice& d) { d.adapters[0].multisampleTypes = {4}; });
    ASSERT_TRUE(engine.Create());
    RecordingDevice& d = engine.Device();
    d.ClearLog();
    // Asks for the mode that is already set, so the device must not be reset.
    ChangeDisplayMode(800, 600, -1, 1, 0);
    EXPECT_EQ(d.Count(DeviceCallKind::RESET), 0u);
    // The first three fields are what is asked for, the other three what must arrive in the
    // present parameters.
    struct Case {
        int32_t width, height, multisample;
        uint32_t presentedWidth, presentedHeight, presentedMultisample;
    };
    // Sides below 8 are raised to 8, so 4 by 600 becomes 8 by 600. Multisample types 1 and 2 fall
    // back to 0 because the adapter lacks them, while 4 passes through.
    for (const Case& c : {Case{4, 600, 0, 8, 600, 0}, Case{640, 2, 1, 640, 8, 0},
                          Case{640, 480, 2, 640, 480, 0}, Case{640, 480, 4, 640, 480, 4}}) {
        ChangeDisplayMode(c.width, c.height, -1, 1, c.multisample);
        const PresentParameters& p = d.CurrentPresentParameters();
        EXPECT_EQ(p.backBufferWidth, c.presentedWidth);
        EXPECT_EQ(p.backBufferHeight, c.presentedHeight);
        EXPECT_EQ(p.multisampleType, c.presentedMultisample);
    }
    // One reset for each case. The last two differ in the multisample type alone, so that is
    // enough to cause one.
    EXPECT_EQ(d.Count(DeviceCallKind::RESET), 4u);
}

// Haze and vertical sync are options whose change resets the device: the
// reset itself takes them, so fog and the presentation follow at once.
TEST(RecordingDevice, AResetTakesTheHazeAndVerticalSyncSettings) {
    RecordingEngine engine;
    g_settings.verticalSync = 0;
    ASSERT_TRUE(engine.Create());
    ChangeDisplayMode(640, 480, 0, 0, 0); // full screen: the presentation shows the vertical sync
    RecordingDevice& d = engine.Device();
    // Changes both settings, resets, then asks for fog as a scene would. Returns whether the
    // device ended up with fog enabled, which depends on the haze setting although fog is
    // requested each time.
    const auto fogShownAfterReset = [&](int32_t haze, int32_t verticalSync) {
        g_settings.hazeEffect = haze;
        g_settings.verticalSync = verticalSync;
        ResetRenderDevice();
        SetFogMode(1); // as a scene asks for it
        FlushRenderStates();
        EXPECT_EQ(d.CurrentPresentParameters().presentationInterval,
                  verticalSync ? kPresentIntervalOne : kPresentIntervalImmediate);
        // The shader text must agree with the fog state: it writes oFog exactly when haze is on.
        EXPECT_EQ(VertexShaderText(1, 0, g_renderEngine.fog != 0).find("oFog") != std::string::npos, haze != 0);
        return d.RenderStateValue(RS_FOGENABLE) != 0;
    };
    // The two settings take opposite values in both calls, so mixing one up with the other would
    // fail the test.
    EXPECT_FALSE(fogShownAfterReset(0, 1));
    EXPECT_TRUE(fogShownAfterReset(1, 0));
    // The settings are global, so vertical sync is put back for the tests that run after this one.
    g_settings.verticalSync = 0;
}

TEST(RecordingDevice, EngineStateZeroDoesNoHarm) {
    // A dedicated host: no backend, no device.
    SetDeviceFactory(nullptr);
    EXPECT_EQ(PreinitRenderEngine(1, -1, 0), PREINIT_NO_DEVICE);
    EXPECT_EQ(g_renderEngine.engineState, 0);
    TextureObject* t = nullptr;
    // Without a device the load reports failure by a nonzero result, where success would be 0.
    EXPECT_NE(LoadTextureByName("TRACK1", &t, 1), 0);
    Material* m = GetTextureMaterial("", 4, 1, nullptr);
    // The empty name yields the plain material. Creating one with these arguments returns the same
    // pointer, so equal materials are shared and not duplicated.
    EXPECT_EQ(m, CreateMaterial(nullptr, 0, 0, 1, 0, nullptr));
    // The whole begin, push and flush sequence has to run through with no device behind it, as do
    // the state calls after it.
    BeginBatch3D(m, 0, 0);
    PushTriangle3D(PushVertex3D(0, 0, 0, 0, 0, 0), PushVertex3D(1, 0, 0, 0, 0, 0),
                   PushVertex3D(0, 1, 0, 0, 0, 0));
    FlushBatch3D();
    SetRenderStateCached(RS_ZENABLE, 0);
    FlushRenderStates();
    // Both forms of the release and then the shutdown run in a row, so each must cope with
    // resources that were never created or are already gone.
    FreeAllGraphicsResources(true);
    FreeAllGraphicsResources(false);
    ShutdownRenderEngine();
    EXPECT_EQ(g_renderEngine.engineState, 0);
    EXPECT_EQ(MaterialCount(), 0u);
    EXPECT_EQ(TextureCount(), 0u);
}

// Each misuse is caught by the device and names what went wrong.
TEST(RecordingDevice, ContractChecksCatchMisuse) {
    struct Case {
        const char* what;
        // A plain function pointer, which works because none of the lambdas below captures
        // anything.
        void (*misuse)(RecordingDevice& d);
    };
    const Case cases[] = {
        {"outside the allowed list", [](RecordingDevice& d) { d.SetRenderState(RS_LIGHTING, 1); }},
        {"outside the allowed list", [](RecordingDevice& d) { d.SetRenderState(RS_STENCILENABLE, 1); }},
        {"outside the allowed list",
         [](RecordingDevice& d) { d.SetRenderState(RS_FOGTABLEMODE, FOG_LINEAR); }},
        {"outside the allowed list", [](RecordingDevice& d) { d.SetTextureStageState(0, TSS_COLOROP, 24); }},
        {"outside the allowed list",
         [](RecordingDevice& d) { d.SetTextureStageState(0, TSS_COLORARG1, TA_SPECULAR | TA_COMPLEMENT); }},
        {"BeginScene inside a scene",
         [](RecordingDevice& d) {
             d.BeginScene();
             d.BeginScene();
         }},
        {"Present inside a scene",
         [](RecordingDevice& d) {
             d.BeginScene();
             d.Present();
         }},
        {"released texture",
         [](RecordingDevice& d) {
             TextureHandle t;
             d.CreateTexture(4, 4, 1, 0, FMT_R5G6B5, POOL_MANAGED, t);
             d.Release(t);
             // The handle still carries its old number after the release, which is how the device
             // can tell it from one that was never created.
             d.SetTexture(0, t);
         }},
        {"is locked",
         [](RecordingDevice& d) {
             VertexBufferHandle v;
             uint8_t* p = nullptr;
             d.CreateVertexBuffer(96, 0, 0x142, POOL_MANAGED, v);
             d.Lock(v, 0, 96, p, 0);
             // The device refuses a second lock on a held buffer. The engine's own buffer object
             // avoids this by handing back the pointer it already has.
             d.Lock(v, 0, 96, p, 0);
         }},
        {"used after Reset",
         [](RecordingDevice& d) {
             VertexBufferHandle v;
             // Has to be in the default pool: managed resources survive a reset in Direct3D, so
             // using one afterwards would be no misuse.
             d.CreateVertexBuffer(96, USAGE_DYNAMIC, 0x142, POOL_DEFAULT, v);
             d.Reset(d.CurrentPresentParameters());
             d.SetStreamSource(0, v, 24);
         }},
    };
    for (const Case& c : cases) {
        // A fresh engine for each case, so that an open scene, a held lock or an earlier fault
        // cannot carry over into the next.
        RecordingEngine engine;
        engine.ExpectFaults();
        ASSERT_TRUE(engine.Create());
        RecordingDevice& d = engine.Device();
        // Closes any scene first, so the cases that call BeginScene themselves fault on their
        // second step and not on their first.
        EndSceneFrame();
        c.misuse(d);
        ASSERT_FALSE(d.Faults().empty()) << c.what;
        // Reads the last fault, since the offending call is the last one in each case.
        EXPECT_NE(d.Faults().back().find(c.what), std::string::npos) << d.Faults().back();
        // Some cases leave a scene open, and it is closed here before the engine is torn down.
        if (d.InScene()) d.EndScene();
    }
}

TEST(RecordingDevice, DrawChecksStreamIndicesStrideAndScene) {
    RecordingEngine engine;
    engine.ExpectFaults();
    ASSERT_TRUE(engine.Create());
    RecordingDevice& d = engine.Device();
    VertexBufferHandle v;
    IndexBufferHandle i;
    // Room for exactly four vertices of 24 bytes and six indices, so each case below can overstep
    // one limit by a small change.
    ASSERT_EQ(d.CreateVertexBuffer(4 * 24, 0, 0x142, POOL_MANAGED, v), DeviceResult::OK);
    ASSERT_EQ(d.CreateIndexBuffer(6 * 2, 0, FMT_INDEX16, POOL_MANAGED, i), DeviceResult::OK);
    uint8_t* p = nullptr;
    d.Lock(i, 0, 12, p, 0);
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    std::memcpy(p, indices, 12);
    d.Unlock(i);
    struct Case {
        const char* fault; // null: a sound draw
        uint32_t stride, minIndex, vertexCount, primitives;
        bool inScene;
    };
    // The first row is sound and each other row changes one thing. A minimum index of 1 with 3
    // vertices declares the range [1, 4), which index 0 falls out of. Three primitives need 9
    // indices where the buffer has 6.
    const Case cases[] = {
        {nullptr, 24, 0, 4, 2, true},
        {"outside a scene", 24, 0, 4, 2, false},
        {"stride 28", 28, 0, 4, 2, true},
        {"index 0 outside [1, 4)", 24, 1, 3, 2, true},
        {"index 3 outside [0, 3)", 24, 0, 3, 2, true},
        {"outside the buffer", 24, 0, 4, 3, true},
    };
    for (const Case& c : cases) {
        // One device serves all rows, so the faults of the previous row are cleared first.
        d.ClearFaults();
        if (c.inScene) d.BeginScene();
        d.SetVertexShader(0x142);
        d.SetStreamSource(0, v, c.stride);
        d.SetIndices(i, 0);
        d.DrawIndexedPrimitive(PT_TRIANGLELIST, c.minIndex, c.vertexCount, 0, c.primitives);
        if (c.inScene) d.EndScene();
        if (!c.fault) {
            // The message after the check is evaluated only if the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(d.Faults().empty()) << d.Faults().front();
        } else {
            ASSERT_FALSE(d.Faults().empty()) << c.fault;
            EXPECT_NE(d.Faults().front().find(c.fault), std::string::npos) << d.Faults().front();
        }
    }
    d.ClearFaults();
    d.BeginScene();
    // An empty handle unbinds the vertex stream. The shader and the indices stay set from the
    // loop, which leaves the stream as the one thing missing.
    d.SetStreamSource(0, {}, 0);
    d.DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 0, 2);
    d.EndScene();
    ASSERT_FALSE(d.Faults().empty());
    EXPECT_NE(d.Faults().front().find("without a stream"), std::string::npos);
}

TEST(RecordingDevice, ScriptedCreationFailures) {
    RecordingEngine engine([](RecordingDevice& d) { d.FailCreateDevice(true); });
    // Preparing the engine still succeeds, because the scripted failure strikes when the device is
    // created. The engine state must then stay 0.
    EXPECT_EQ(PreinitRenderEngine(1, -1, 0), 0);
    EXPECT_EQ(CreateRenderDevice(0, false, -1), -1);
    EXPECT_EQ(g_renderEngine.engineState, 0);

    // The sole mode offered is 320 by 200, which the engine does not accept. This is already found
    // while preparing, before a device is asked for.
    RecordingEngine noModes([](RecordingDevice& d) { d.adapters[0].modes = {{320, 200, 60, FMT_R5G6B5}}; });
    EXPECT_EQ(PreinitRenderEngine(1, -1, 0), PREINIT_NO_DISPLAY_MODE);
}

} // namespace
} // namespace qv

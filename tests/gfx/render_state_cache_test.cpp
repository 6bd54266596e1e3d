// The render-state cache, materials, fog and texture binding on the
// recording device.
#include "core/settings.h"
#include "gfx/device_contract.h"
#include "gfx/material.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/textures.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

using test::RecordingEngine;
using Lines = std::vector<std::string>;

// Gives each test its own recording engine, so cached states and logged calls start afresh. The
// log is cleared once the engine is up, which lets the tests compare whole lists of lines without
// counting the calls made during creation. Log lines appear only when the cache sends something,
// while a value read back from the device shows what it holds now.
class RenderStateCache : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works on an engine that
    // was not created.
    void SetUp() override {
        ASSERT_TRUE(engine.Create());
        device().ClearLog();
    }
    RecordingDevice& device() { return engine.Device(); }
    Lines States() { return device().Log(DeviceCallKind::SET_RENDER_STATE); }
    Lines StageStates() { return device().Log(DeviceCallKind::SET_STAGE_STATE); }
    RecordingEngine engine;
};

TEST_F(RenderStateCache, OnlyChangesReachTheDevice) {
    SetRenderStateCached(RS_ZENABLE, 1); // the device value
    FlushRenderStates();
    EXPECT_EQ(States(), Lines{});
    // Two writes to one state before a flush leave a single call carrying the last value: state 22
    // goes out as 2, and CULL_NONE is never sent.
    SetRenderStateCached(RS_CULLMODE, CULL_NONE);
    SetRenderStateCached(RS_CULLMODE, CULL_CW);
    FlushRenderStates();
    EXPECT_EQ(States(), Lines{"SetRenderState 22 2"});
    // The device already holds CULL_CW from the flush above, so this pair ends where it began. The
    // log is not cleared in between, hence the count stays at one.
    SetRenderStateCached(RS_CULLMODE, CULL_NONE);
    SetRenderStateCached(RS_CULLMODE, CULL_CW); // back to the device value
    FlushRenderStates();
    EXPECT_EQ(States().size(), 1u);
}

TEST_F(RenderStateCache, SeventeenthStateFlushesTheFirstSixteen) {
    // 17 distinct render states, each changed, queued without a flush.
    const uint32_t states[17] = {
        RS_ZENABLE, RS_ZWRITEENABLE,  RS_ALPHATESTENABLE, RS_SRCBLEND,         RS_DESTBLEND,    RS_CULLMODE,
        RS_ZFUNC,   RS_ALPHAREF,      RS_DITHERENABLE,    RS_ALPHABLENDENABLE, RS_FOGENABLE,    RS_FOGCOLOR,
        RS_ZBIAS,   RS_TEXTUREFACTOR, RS_FOGSTART,        RS_FOGEND,           RS_FOGVERTEXMODE};
    // Each value has to differ from what the device holds, since an unchanged one would be dropped
    // at the flush and the count of 16 would fall short.
    const uint32_t values[17] = {
        0, 0, 1,        BLEND_ONE, BLEND_ONE, CULL_NONE,       CMP_EQUAL,       9,         0,
        1, 0, 0x123456, 3,         7,         FloatBits(2.0f), FloatBits(9.0f), FOG_LINEAR};
    for (int i = 0; i < 16; ++i) SetRenderStateCached(states[i], values[i]);
    EXPECT_EQ(States().size(), 0u);
    // The queue is full at sixteen distinct states, so this one pushes the others out and waits
    // itself. It reaches the device, as state 140 with value 3, only at the explicit flush.
    SetRenderStateCached(states[16], values[16]);
    EXPECT_EQ(States().size(), 16u);
    FlushRenderStates();
    EXPECT_EQ(States().back(), "SetRenderState 140 3");
    // Stages: their own queues of 16.
    device().ClearLog();
    const uint32_t stageStates[17] = {
        TSS_COLOROP,      TSS_COLORARG1,     TSS_COLORARG2,     TSS_ALPHAOP,
        TSS_ALPHAARG1,    TSS_ALPHAARG2,     TSS_TEXCOORDINDEX, TSS_ADDRESSU,
        TSS_ADDRESSV,     TSS_BORDERCOLOR,   TSS_MAGFILTER,     TSS_MINFILTER,
        TSS_MIPFILTER,    TSS_MIPMAPLODBIAS, TSS_MAXANISOTROPY, TSS_TEXTURETRANSFORMFLAGS,
        TSS_TEXCOORDINDEX};
    const uint32_t stageValues[17] = {
        TOP_SELECTARG1, TA_DIFFUSE, TA_TEXTURE,     TOP_SELECTARG1,   TA_DIFFUSE,
        TA_TEXTURE,     1,          TADDRESS_CLAMP, TADDRESS_CLAMP,   0xFFFFFF,
        TEXF_POINT,     TEXF_POINT, TEXF_LINEAR,    FloatBits(-2.0f), 2,
        TTFF_COUNT2,    1};
    for (int i = 0; i < 16; ++i) SetTextureStageStateCached(2, stageStates[i], stageValues[i]);
    // Room in the queue is decided before values are compared: this state changes nothing on the
    // device, yet queuing it still sends the sixteen ahead of it.
    SetTextureStageStateCached(2, TSS_RESULTARG, TA_CURRENT); // 17th distinct: the device value
    EXPECT_EQ(StageStates().size(), 16u);
}

TEST_F(RenderStateCache, FogModesAndRange) {
    g_fog.colour = 0x41FF10;
    SetFogEnabled(1);
    struct Case {
        int32_t mode;
        uint32_t enable, colour;
    };
    // Mode 1 uses the fog colour as it is and mode 2 halves each channel: 0x41, 0xFF, 0x10 become
    // 0x20, 0x7F, 0x08. Modes 3 to 5 use fixed black, white and grey. Mode 0 only switches fog
    // off, so it must follow mode 5 here to find 0x808080 still set.
    for (const Case& c : {Case{1, 1, 0x41FF10}, Case{2, 1, 0x207F08}, Case{3, 1, 0}, Case{4, 1, 0xFFFFFF},
                          Case{5, 1, 0x808080}, Case{0, 0, 0x808080}}) {
        SetFogMode(c.mode);
        FlushRenderStates();
        EXPECT_EQ(device().RenderStateValue(RS_FOGENABLE), c.enable) << c.mode;
        EXPECT_EQ(device().RenderStateValue(RS_FOGCOLOR), c.colour) << c.mode;
    }
    SetFogEnabled(0);
    // With fog disabled no mode may turn it on, including 6, which the table above does not cover.
    for (int32_t mode = 0; mode <= 6; ++mode) {
        SetFogMode(mode);
        FlushRenderStates();
        EXPECT_EQ(device().RenderStateValue(RS_FOGENABLE), 0u);
    }
    SetFogRange(0x102030, 100.0f, 300.0f);
    FlushRenderStates();
    // For fog from 100 to 300 the first two values are -1/(300 - 100) and 300/(300 - 100) = 1.5.
    // As slope and offset over distance they give 1 at 100 and 0 at 300.
    const auto& c90 = device().Constant(90);
    EXPECT_FLOAT_EQ(c90[0], -1.0f / 200.0f);
    EXPECT_FLOAT_EQ(c90[1], 1.5f);
    EXPECT_FLOAT_EQ(c90[2], 0.5f);
    EXPECT_EQ(device().RenderStateValue(RS_FOGVERTEXMODE), uint32_t{FOG_LINEAR});
    EXPECT_EQ(device().RenderStateValue(RS_FOGEND), FloatBits(300.0f));
}

TEST_F(RenderStateCache, MaterialsAreSharedAndBindingSkipsWhatDidNotChange) {
    TextureObject* a = nullptr;
    TextureObject* b = nullptr;
    ASSERT_EQ(CreateNamedTexture("a", 4, 4, FMT_R5G6B5, &a, false, 2, 1, 0), 0);
    ASSERT_EQ(CreateNamedTexture("b", 4, 4, FMT_R5G6B5, &b, false, 2, 1, 0), 0);
    b->alphaRef = 128;
    // Equal arguments must yield the same pointer, so materials can be compared by address; a
    // different second argument makes a separate one. The lookup by name ignores case, as "A"
    // finds the texture "a".
    EXPECT_EQ(CreateMaterial(a, 1, 0, 0, 0, nullptr), CreateMaterial(a, 1, 0, 0, 0, nullptr));
    EXPECT_NE(CreateMaterial(a, 1, 0, 0, 0, nullptr), CreateMaterial(a, 0, 0, 0, 0, nullptr));
    EXPECT_EQ(FindMaterialByTextureName("A", 1, nullptr), CreateMaterial(a, 1, 0, 0, 0, nullptr));

    device().ClearLog();
    TextureObject::Apply(a, 0);
    TextureObject::Apply(a, 0);
    TextureObject::Apply(b, 0); // same class: no bias again
    FlushRenderStates();
    EXPECT_EQ(device().Log(DeviceCallKind::SET_TEXTURE), (Lines{"SetTexture 0 t13", "SetTexture 0 t14"}));
    // One bias line for three bindings: the first sends -3.0 as its float bits, the repeat of a
    // sends nothing, and b changes only the texture.
    EXPECT_EQ(StageStates(), Lines{"SetTextureStageState 0 19 " + std::to_string(FloatBits(-3.0f))});
    EXPECT_EQ(device().RenderStateValue(RS_ALPHATESTENABLE), 1u);
    // Another pass changes the bias behind the binding's back: rebinding the
    // same class sends nothing until the filter setting marks the classes unknown.
    SetTextureStageStateCached(0, TSS_MIPMAPLODBIAS, FloatBits(0.0f));
    SetTextureCached(0, a);
    FlushRenderStates();
    EXPECT_EQ(device().StageStateValue(0, TSS_MIPMAPLODBIAS), FloatBits(0.0f));
    ApplyTextureFilterSetting();
    SetTextureCached(0, b);
    FlushRenderStates();
    EXPECT_EQ(device().StageStateValue(0, TSS_MIPMAPLODBIAS), FloatBits(-3.0f));
    // Two materials of this texture exist by now, differing in the second argument. The check
    // below passes once either of them can no longer be found.
    EXPECT_EQ(DeleteMaterialOfTexture(a), 1);
    EXPECT_EQ(FindMaterial(a, 1, 0, 0, 0, nullptr) == nullptr ||
                  FindMaterial(a, 0, 0, 0, 0, nullptr) == nullptr,
              true);
}

TEST_F(RenderStateCache, TextureFilterSettingAndInitialisation) {
    struct Case {
        int32_t setting;
        uint32_t filter, mip, anisotropy;
    };
    // Setting 0 picks the nearest mip level, 1 blends between levels, and 4 turns on anisotropic
    // filtering with the setting itself as the degree.
    for (const Case& c : {Case{0, TEXF_LINEAR, TEXF_POINT, 1}, Case{1, TEXF_LINEAR, TEXF_LINEAR, 1},
                          Case{4, TEXF_ANISOTROPIC, TEXF_LINEAR, 4}}) {
        g_settings.mipFilter = c.setting;
        ApplyTextureFilterSetting();
        // Read without a flush, so applying the setting must itself bring the values to the
        // device.
        EXPECT_EQ(device().StageStateValue(0, TSS_MINFILTER), c.filter);
        EXPECT_EQ(device().StageStateValue(0, TSS_MIPFILTER), c.mip);
        EXPECT_EQ(device().StageStateValue(0, TSS_MAXANISOTROPY), c.anisotropy);
    }
    // Just after a reset the plain filter is used once.
    ForceRenderStates();
    // The setting is still 4 from the last case, so a linear filter here shows that anisotropy was
    // held back for this one call.
    ApplyTextureFilterSetting();
    EXPECT_EQ(device().StageStateValue(0, TSS_MINFILTER), uint32_t{TEXF_LINEAR});
    // The engine has already initialised the cache, so a second initialisation is refused, as is a
    // second shutdown. The last call leaves the cache initialised again, as it was before the
    // engine is torn down.
    EXPECT_EQ(InitRenderStateCache(), -1);
    EXPECT_EQ(ShutdownRenderStateCache(), 0);
    EXPECT_EQ(ShutdownRenderStateCache(), -1);
    EXPECT_EQ(InitRenderStateCache(), 0);
}

} // namespace
} // namespace qv

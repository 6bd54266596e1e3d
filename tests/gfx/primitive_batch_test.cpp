// The four primitive batches on the recording device: what reaches the
// device buffers and the one draw per flush.
#include "gfx/device_contract.h"
#include "gfx/material.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/game_folder.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::RecordingEngine;
using Lines = std::vector<std::string>;

// Follows pushed vertices and triangles through the primitive batches to the recording device. A
// batch test begins a batch, pushes, flushes, then compares the device's log or the raw buffer
// bytes with what it expects. The fixture opens a scene and clears the log first, so the expected
// lines hold only the test's own calls. Handle names such as v7 and i8 in those lines follow from
// the order in which the engine creates its buffers, so a change there changes the strings here.
class PrimitiveBatches : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test pushes into an engine
        // that was not created.
        ASSERT_TRUE(engine.Create());
        BeginSceneFrame();
        device().ClearLog();
    }
    void TearDown() override { EndSceneFrame(); }
    RecordingDevice& device() { return engine.Device(); }
    // Copies the first count 16-bit indices out of the recorded index buffer. The count is in
    // indices, not triangles, and the buffer must hold at least count * 2 bytes.
    std::vector<uint16_t> Indices(const PrimitiveBatch& batch, size_t count) {
        const std::vector<uint8_t>& bytes = *device().IndexBufferBytes(batch.indexBuffer->buffer);
        std::vector<uint16_t> out(count);
        std::memcpy(out.data(), bytes.data(), count * 2);
        return out;
    }
    // Must stay declared before folder: members are initialised in declaration order, and folder
    // binds to what engine.Folder() returns.
    RecordingEngine engine;
    const test::GameFolder& folder = engine.Folder(); // the overflow warning goes to deb.log here
};

TEST_F(PrimitiveBatches, QuadMakesTwoTrianglesAndOneDraw) {
    BeginBatch3D(nullptr, 0, 0);
    int32_t v[4];
    for (int i = 0; i < 4; ++i) v[i] = PushVertex3D(float(i), 0, 0, 0, 0, 0xFF00FF00);
    // Pushes hand out consecutive indices from 0 after a begin, so the fourth vertex is 3.
    EXPECT_EQ(v[3], 3);
    PushQuad3D(v[0], v[1], v[2], v[3]);
    FlushBatch3D();
    // The quad a, b, c, d is split into a, b, c and c, d, a, which share the diagonal between a
    // and c.
    EXPECT_EQ(Indices(g_batch3D, 6), (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(device().Log(DeviceCallKind::DRAW), Lines{"DrawIndexedPrimitive 4 0 4 0 2"});
    // Four vertices and six indices take far less than what is locked: the sizes are rounded up,
    // to 2048 vertices of 24 bytes (49152) and to 32 bytes of indices.
    EXPECT_EQ(device().Log(DeviceCallKind::LOCK_BUFFER),
              (Lines{"Lock v7 0 49152 0x2000", "Lock i8 0 32 0x2000"}));
    EXPECT_FALSE(g_batch3D.Begun());
}

TEST_F(PrimitiveBatches, LockSizesRoundUp) {
    BeginBatch3D(nullptr, 0, 0);
    // One vertex past 2048 moves the vertex lock to the next step, 4096 * 24 = 98304 bytes, while
    // three indices still fit the smallest index lock of 32 bytes.
    for (int i = 0; i < 2049; ++i) PushVertex3D(0, 0, 0, 0, 0, 0);
    PushTriangle3D(0, 1, 2);
    FlushBatch3D();
    EXPECT_EQ(device().Log(DeviceCallKind::LOCK_BUFFER),
              (Lines{"Lock v7 0 98304 0x2000", "Lock i8 0 32 0x2000"}));
    // The direct path locks at the begin and draws what was written into the locks.
    device().ClearLog();
    BeginBatch3DB(nullptr, 3, 1);
    // C++ does not fix the order in which these three pushes run, so the expectations below rest
    // on the counts, 3 vertices and 1 triangle, and not on which corner got which index.
    PushTriangle3DB(PushVertex3DB(0, 0, 0, 0, 0, 0), PushVertex3DB(1, 0, 0, 0, 0, 0),
                    PushVertex3DB(0, 1, 0, 0, 0, 0));
    FlushBatches3DBC();
    EXPECT_EQ(device().Log(DeviceCallKind::LOCK_BUFFER),
              (Lines{"Lock v9 0 49152 0x2000", "Lock i10 0 32 0x2000"}));
    EXPECT_EQ(device().Log(DeviceCallKind::DRAW), Lines{"DrawIndexedPrimitive 4 0 3 0 1"});
}

TEST_F(PrimitiveBatches, FlushesWithoutTriangles) {
    BeginBatch2D(nullptr);
    FlushBatch2D(); // nothing queued: stays begun, nothing drawn
    EXPECT_TRUE(g_batch2D.Begun());
    PushScreenVertex(1, 2, 0, 0, 0);
    PushScreenVertex(3, 4, 0, 0, 0);
    FlushBatch2D(); // vertices without triangles are dropped
    EXPECT_FALSE(g_batch2D.Begun());
    EXPECT_EQ(g_batch2D.vertexCount, 0);
    EXPECT_EQ(device().Count(DeviceCallKind::DRAW), 0u);
}

TEST_F(PrimitiveBatches, ScreenMappingOfTheWholeScreen) {
    SetScreenCoordinateScale(0, 0, 1, 1);
    BeginBatch2D(nullptr);
    const int32_t a = PushVertex2D(-1, -1, 0, 0, ~0u);
    const int32_t b = PushVertex2D(1, -1, 1, 0, ~0u);
    const int32_t c = PushVertex2D(1, 1, 1, 1, ~0u);
    // The corners go round from (-1, -1), so v[0] and v[2] below are opposite corners and together
    // pin both ends of each axis.
    PushQuad2D(a, b, c, PushVertex2D(-1, 1, 0, 1, ~0u));
    FlushBatch2D();
    const std::vector<uint8_t>& bytes = *device().VertexBufferBytes(g_batch2D.vertexBuffer->buffer);
    ScreenVertex v[4];
    std::memcpy(v, bytes.data(), sizeof v);
    EXPECT_EQ(v[0].x, 0.0f);
    EXPECT_EQ(v[0].y, 0.0f);
    // With this scale, -1 to 1 spans the whole 800 by 600 screen: x = 1 gives (1 + 1) / 2 * 800 =
    // 800, and y = -1 is the top row, 0.
    EXPECT_EQ(v[2].x, 800.0f);
    EXPECT_EQ(v[2].y, 600.0f);
    EXPECT_EQ(v[2].rhw, 1.0f);
    EXPECT_EQ(GetBatch2DTriangleCount(), 0);
}

TEST_F(PrimitiveBatches, ThirdBatchBlendsOnlyInItsOwnFlush) {
    // Queues one quad in the third batch, flushes it by the chosen route and returns whether
    // blending was on at the first draw, found by replaying the logged state changes up to that
    // draw.
    const auto drawBlended = [&](bool ownFlush) {
        device().ClearLog();
        BeginBatch3DC(nullptr, 0, 0);
        PushQuad3DC(PushVertex3DC(0, 0, 0, 0, 0, 0), PushVertex3DC(1, 0, 0, 0, 0, 0),
                    PushVertex3DC(1, 1, 0, 0, 0, 0), PushVertex3DC(0, 1, 0, 0, 0, 0));
        if (ownFlush)
            FlushBatches3DBC();
        else
            FlushAllBatches();
        const Lines log = device().Log();
        // The log shows only changes, so the scan has to start from a device whose blending is
        // off.
        bool blended = false;
        for (const std::string& line : log) {
            if (line == "SetRenderState 27 1") blended = true;
            if (line == "SetRenderState 27 0") blended = false;
            if (line.rfind("Draw", 0) == 0) return blended;
        }
        ADD_FAILURE() << "no draw";
        return false;
    };
    EXPECT_TRUE(drawBlended(true));
    // Sends the pending states, so the device really has blending off before the second scan
    // starts.
    FlushRenderStates();
    EXPECT_EQ(device().RenderStateValue(RS_ALPHABLENDENABLE), 0u);
    EXPECT_FALSE(drawBlended(false));
}

TEST_F(PrimitiveBatches, OverflowNeverReachesTheDevice) {
    BeginBatch2D(nullptr);
    for (int i = 0; i < kBatchVertexCapacity; ++i) PushScreenVertex(0, 0, 0, 0, 0);
    const int32_t past = PushScreenVertex(0, 0, 0, 0, 0);
    // A refused push returns the capacity itself, an index no stored vertex has, so that triangles
    // naming it can be recognised and dropped.
    EXPECT_EQ(past, kBatchVertexCapacity);
    PushTriangle2D(0, 1, past);                             // names the dropped vertex
    for (int i = 0; i < 5500; ++i) PushTriangle2D(0, 1, 2); // 5461 fit
    FlushBatch2D();
    EXPECT_EQ(device().Log(DeviceCallKind::DRAW), Lines{"DrawIndexedPrimitive 4 0 16384 0 5461"});
    // 5501 triangles were pushed: one names the dropped vertex and 5500 - 5461 = 39 do not fit,
    // which makes 40.
    EXPECT_NE(folder.Read("deb.log").find("Batch full: 1 vertices and 40 triangles dropped"),
              std::string::npos);
}

// The two batches meet the failure at different moments: the first queues normally and fails to
// lock in its flush, the second already fails in its begin.
TEST_F(PrimitiveBatches, FailedLockDrawsNothingAndLeavesTheBatchIdle) {
    device().FailLocks(true);
    BeginBatch3D(nullptr, 0, 0);
    PushTriangle3D(PushVertex3D(0, 0, 0, 0, 0, 0), PushVertex3D(1, 0, 0, 0, 0, 0),
                   PushVertex3D(0, 1, 0, 0, 0, 0));
    FlushBatch3D();
    EXPECT_FALSE(g_batch3D.Begun());
    BeginBatch3DB(nullptr, 3, 1); // the direct path cannot lock: pushes go nowhere
    PushTriangle3DB(PushVertex3DB(0, 0, 0, 0, 0, 0), PushVertex3DB(1, 0, 0, 0, 0, 0),
                    PushVertex3DB(0, 1, 0, 0, 0, 0));
    FlushBatches3DBC();
    EXPECT_EQ(device().Count(DeviceCallKind::DRAW), 0u);
    device().FailLocks(false);
}

TEST_F(PrimitiveBatches, BuffersLockOnceAndKnowTheirVertexTypes) {
    VertexBufferObject* buffer = nullptr;
    ASSERT_EQ(CreateVertexBuffer(4, USAGE_WRITEONLY, FvfOfVertexType(4), 10, &buffer), 0);
    EXPECT_EQ(buffer->stride, 36u);
    uint8_t* first = nullptr;
    uint8_t* second = nullptr;
    // The second lock asks for another range while the first is held, yet gets the same pointer
    // and makes no new device call.
    ASSERT_EQ(buffer->Lock(LOCK_NOSYSLOCK, &first, 2, 4), 0);
    ASSERT_EQ(buffer->Lock(LOCK_NOSYSLOCK, &second, 0, 10), 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(device().Log(DeviceCallKind::LOCK_BUFFER).size(), 1u);
    buffer->Unlock();
    DestroyVertexBuffer(buffer);
    // Types 6 and 11 and those outside 0-13 have no format.
    for (int32_t type : {6, 11, -1, 14}) {
        EXPECT_EQ(FvfOfVertexType(type), 0u);
        EXPECT_EQ(CreateVertexBuffer(type, 0, 0, 10, &buffer), -1);
    }
    // Indexed by vertex type. The zeros at 6 and 11 are the types without a format.
    const uint32_t strides[] = {24, 28, 32, 32, 36, 40, 0, 44, 48, 24, 28, 0, 28, 32};
    for (int32_t type = 0; type < kVertexTypeCount; ++type)
        EXPECT_EQ(StrideOfVertexType(type), strides[type]) << type;
}

TEST_F(PrimitiveBatches, PushesFlushesAndStateSetsAllocateNothing) {
    device().SetQuiet(true);
    // Fetched before the counter starts, so that only the work inside the loop is counted.
    Material* material = DefaultMaterial();
    test::AllocationCounter counter;
    for (int round = 0; round < 3; ++round) {
        BeginBatch2D(material);
        PushQuad2D(PushVertex2D(-1, -1, 0, 0, ~0u), PushVertex2D(1, -1, 1, 0, ~0u),
                   PushVertex2D(1, 1, 1, 1, ~0u), PushVertex2D(-1, 1, 0, 1, ~0u));
        // The values alternate between rounds (CCW, NONE, CCW), so the cache has real changes to
        // handle and not just repeats.
        SetRenderStateCached(RS_CULLMODE, round % 2 ? CULL_NONE : CULL_CCW);
        SetTextureStageStateCached(0, TSS_ADDRESSU, round % 2 ? TADDRESS_CLAMP : TADDRESS_WRAP);
        FlushBatch2D();
        FlushRenderStates();
    }
    EXPECT_EQ(counter.Count(), 0);
}

} // namespace
} // namespace qv

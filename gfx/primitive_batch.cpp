/*
 * Queues coloured, textured triangles and turns each queue into one indexed draw. A begin picks
 * one of two paths: without counts, pushes go to CPU arrays that Flush copies into the device
 * buffers; with counts, the device buffers are locked at once and pushes write straight into them.
 * A nonzero lockedVertexCount marks the direct path for the pushes and for Flush. The free
 * functions forward to four global batches, which can draw only once their device buffers have
 * been created.
 */
#include "gfx/primitive_batch.h"

#include "core/debug_log.h"
#include "gfx/material.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"

#include <cstring>

namespace qv {
namespace {

// The arrays are resized, not just reserved, because pushes write into them through raw pointers.
// The device buffers stay null until RecreateBatchBuffers runs.
PrimitiveBatch MakeBatch(int32_t vertexType) {
    PrimitiveBatch batch;
    batch.vertexType = vertexType;
    batch.fvf = FvfOfVertexType(vertexType);
    batch.stride = StrideOfVertexType(vertexType);
    batch.cpuVertices.resize(size_t{kBatchVertexCapacity} * batch.stride);
    batch.cpuIndices.resize(kBatchIndexCapacity);
    return batch;
}

// Rounds up to a multiple of step, which must not be zero: 2049 with step 2048 gives 4096, and 0
// stays 0.
uint32_t RoundUp(uint32_t value, uint32_t step) {
    return (value + step - 1) / step * step;
}

struct ScreenMapping {
    float scaleX = 400.0f, offsetX = 1.0f, scaleY = 300.0f, offsetY = 1.0f;
};
ScreenMapping g_screenMapping;

} // namespace

PrimitiveBatch g_batch2D = MakeBatch(12);
PrimitiveBatch g_batch3D = MakeBatch(9);
PrimitiveBatch g_batch3DB = MakeBatch(9);
PrimitiveBatch g_batch3DC = MakeBatch(9);

// Leaves vertexCount and triangleCount alone, since Flush zeroes them; a begin therefore belongs
// after a flush.
void PrimitiveBatch::Begin(Material* newMaterial, int32_t vertices, int32_t triangles) {
    indexed = true;
    droppedVertices = 0;
    droppedTriangles = 0;
    material = newMaterial ? newMaterial : DefaultMaterial();
    // One positive count is enough for the direct path; the other is raised to at least 1 below.
    if (vertices <= 0 && triangles <= 0) {
        vertexWrite = cpuVertices.data();
        indexWrite = cpuIndices.data();
        return;
    }
    // The direct path writes straight into the locked device buffers.
    const uint32_t lockVertices = RoundUp(static_cast<uint32_t>(std::max(vertices, 1)), 2048);
    const uint32_t lockIndices = RoundUp(static_cast<uint32_t>(std::max(triangles, 1)) * 3, 16);
    uint8_t* vertexMemory = nullptr;
    uint8_t* indexMemory = nullptr;
    if (!vertexBuffer || !indexBuffer || lockVertices > kBatchVertexCapacity ||
        lockIndices > kBatchIndexCapacity ||
        vertexBuffer->Lock(LOCK_DISCARD, &vertexMemory, 0, lockVertices) != 0) {
        vertexWrite = nullptr;
        indexWrite = nullptr;
        return;
    }
    if (indexBuffer->Lock(LOCK_DISCARD, &indexMemory, 0, lockIndices) != 0) {
        // Flush returns early on an empty batch without unlocking, so the vertex lock has to be
        // undone here.
        vertexBuffer->Unlock();
        vertexWrite = nullptr;
        indexWrite = nullptr;
        return;
    }
    // Set only once both locks hold, because these counts both select the direct path and cap the
    // pushes.
    lockedVertexCount = lockVertices;
    lockedIndexCount = lockIndices;
    vertexWrite = vertexMemory;
    indexWrite = reinterpret_cast<uint16_t*>(indexMemory);
}

// A dropped vertex still returns an index, but it equals vertexCount, so PushTriangle rejects
// triangles that use it. Reads stride bytes from the caller's struct, which must match the batch's
// vertex type.
int32_t PrimitiveBatch::PushVertex(const void* vertex) {
    const int32_t index = vertexCount;
    const int32_t capacity =
        lockedVertexCount ? static_cast<int32_t>(lockedVertexCount) : kBatchVertexCapacity;
    if (!vertexWrite || vertexCount >= capacity) {
        ++droppedVertices;
        return index;
    }
    std::memcpy(vertexWrite + size_t(vertexCount) * stride, vertex, stride);
    ++vertexCount;
    return index;
}

void PrimitiveBatch::PushTriangle(int32_t a, int32_t b, int32_t c) {
    const int32_t capacity = lockedIndexCount ? static_cast<int32_t>(lockedIndexCount) : kBatchIndexCapacity;
    const auto named = [this](int32_t i) { return i >= 0 && i < vertexCount; };
    // On the CPU path 5461 triangles fit; one more would need 16386 indices. The range check also
    // keeps indices below 16384, so the 16-bit casts lose nothing.
    if (!indexWrite || (triangleCount + 1) * 3 > capacity || !named(a) || !named(b) || !named(c)) {
        ++droppedTriangles;
        return;
    }
    uint16_t* out = indexWrite + triangleCount * 3;
    out[0] = static_cast<uint16_t>(a);
    out[1] = static_cast<uint16_t>(b);
    out[2] = static_cast<uint16_t>(c);
    ++triangleCount;
}

// Corners go round the outline, as the halves share the edge from a to c. Each half is checked
// separately, so the first may fit alone.
void PrimitiveBatch::PushQuad(int32_t a, int32_t b, int32_t c, int32_t d) {
    PushTriangle(a, b, c);
    PushTriangle(c, d, a);
}

void PrimitiveBatch::Flush() {
    const bool direct = lockedVertexCount != 0;
    if (droppedVertices || droppedTriangles) {
        LogF("Batch full: %d vertices and %d triangles dropped", droppedVertices, droppedTriangles);
        droppedVertices = 0;
        droppedTriangles = 0;
    }
    bool drawable = true;
    if (!direct) {
        if (vertexCount == 0) return; // nothing drawn; the batch stays begun
        uint8_t* memory = nullptr;
        // Rounding cannot exceed the buffer, because the 16384 capacity is itself a multiple of
        // 2048. For 2500 vertices, 4096 are locked but only 2500 copied.
        if (!vertexBuffer || vertexBuffer->Lock(LOCK_DISCARD, &memory, 0, RoundUp(vertexCount, 2048)) != 0) {
            drawable = false;
        } else {
            std::memcpy(memory, cpuVertices.data(), size_t(vertexCount) * stride);
        }
    }
    // Ends the lock taken above or the one Begin left open; the draw needs the buffer unlocked.
    if (vertexBuffer) vertexBuffer->Unlock();
    if (drawable && !direct && triangleCount > 0) {
        uint8_t* memory = nullptr;
        if (!indexBuffer ||
            indexBuffer->Lock(LOCK_DISCARD, &memory, 0, RoundUp(triangleCount * 3, 16)) != 0) {
            drawable = false;
        } else {
            std::memcpy(memory, cpuIndices.data(), size_t(triangleCount) * 3 * sizeof(uint16_t));
        }
    }
    if (indexBuffer) indexBuffer->Unlock();
    if (drawable && triangleCount > 0) {
        if (Device* device = ActiveDevice()) {
            BindVertexBuffer(vertexBuffer);
            BindIndexBuffer(indexBuffer, 0);
            ApplyMaterial(material, fvf);
            FlushRenderStates();
            device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, vertexCount, 0, triangleCount);
        }
    }
    // Reached even when a lock failed or no device is active: the queue is discarded, not retried.
    vertexWrite = nullptr;
    indexWrite = nullptr;
    lockedVertexCount = 0;
    lockedIndexCount = 0;
    vertexCount = 0;
    triangleCount = 0;
}

// --- 2D ----------------------------------------------------------------------------------------
void BeginBatch2D(Material* material) {
    // Zero counts select the CPU path, so 2D callers need not know their totals in advance.
    g_batch2D.Begin(material, 0, 0);
}

int32_t PushScreenVertex(float x, float y, float u, float v, uint32_t colour) {
    const ScreenVertex vertex{x, y, 0.0f, 1.0f, colour, u, v};
    return g_batch2D.PushVertex(&vertex);
}

int32_t PushVertex2D(float x, float y, float u, float v, uint32_t colour) {
    const ScreenMapping& m = g_screenMapping;
    return PushScreenVertex((x + m.offsetX) * m.scaleX, (y + m.offsetY) * m.scaleY, u, v, colour);
}

void PushTriangle2D(int32_t a, int32_t b, int32_t c) {
    g_batch2D.PushTriangle(a, b, c);
}

void PushQuad2D(int32_t a, int32_t b, int32_t c, int32_t d) {
    g_batch2D.PushQuad(a, b, c, d);
}

int32_t GetBatch2DTriangleCount() {
    return g_batch2D.triangleCount;
}

// Folds origin and scale into one add and one multiply: x lands at halfWidth * (x * scaleX +
// originX + 1). At width 800, origin 0 and scale 0.5, x = 1 gives (1 + 2) * 200 = 600. Neither
// scale may be zero, as both are divisors.
void SetScreenCoordinateScale(float originX, float originY, float scaleX, float scaleY) {
    const float halfWidth = static_cast<float>(g_renderEngine.width / 2);
    const float halfHeight = static_cast<float>(g_renderEngine.height / 2);
    g_screenMapping = {halfWidth * scaleX, (originX + 1.0f) / scaleX, halfHeight * scaleY,
                       (originY + 1.0f) / scaleY};
}

void FlushBatch2D() {
    g_batch2D.Flush();
}

// --- 3D ----------------------------------------------------------------------------------------
namespace {
int32_t PushWorldVertex(PrimitiveBatch& batch, float x, float y, float z, float u, float v, uint32_t colour) {
    const WorldVertex vertex{x, y, z, colour, u, v};
    return batch.PushVertex(&vertex);
}
} // namespace

void BeginBatch3D(Material* material, int32_t vertexCount, int32_t triangleCount) {
    g_batch3D.Begin(material, vertexCount, triangleCount);
}
int32_t PushVertex3D(float x, float y, float z, float u, float v, uint32_t colour) {
    return PushWorldVertex(g_batch3D, x, y, z, u, v, colour);
}
void PushTriangle3D(int32_t a, int32_t b, int32_t c) {
    g_batch3D.PushTriangle(a, b, c);
}
void PushQuad3D(int32_t a, int32_t b, int32_t c, int32_t d) {
    g_batch3D.PushQuad(a, b, c, d);
}
void FlushBatch3D() {
    g_batch3D.Flush();
}

void BeginBatch3DB(Material* material, int32_t vertexCount, int32_t triangleCount) {
    g_batch3DB.Begin(material, vertexCount, triangleCount);
}
int32_t PushVertex3DB(float x, float y, float z, float u, float v, uint32_t colour) {
    return PushWorldVertex(g_batch3DB, x, y, z, u, v, colour);
}
void PushTriangle3DB(int32_t a, int32_t b, int32_t c) {
    g_batch3DB.PushTriangle(a, b, c);
}
void PushQuad3DB(int32_t a, int32_t b, int32_t c, int32_t d) {
    g_batch3DB.PushQuad(a, b, c, d);
}
void BeginBatch3DC(Material* material, int32_t vertexCount, int32_t triangleCount) {
    g_batch3DC.Begin(material, vertexCount, triangleCount);
}
int32_t PushVertex3DC(float x, float y, float z, float u, float v, uint32_t colour) {
    return PushWorldVertex(g_batch3DC, x, y, z, u, v, colour);
}
void PushQuad3DC(int32_t a, int32_t b, int32_t c, int32_t d) {
    g_batch3DC.PushQuad(a, b, c, d);
}

// Batch B is drawn first so that C blends over it. Blending is switched on before C's flush, which
// sends the cached states ahead of its draw, and off again afterwards.
void FlushBatches3DBC() {
    if (g_batch3DB.Begun()) g_batch3DB.Flush();
    if (g_batch3DC.Begun()) {
        SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
        g_batch3DC.Flush();
        SetRenderStateCached(RS_ALPHABLENDENABLE, 0);
    }
}

void FlushAllBatches() {
    for (PrimitiveBatch* batch : {&g_batch2D, &g_batch3D, &g_batch3DB, &g_batch3DC})
        if (batch->triangleCount > 0) batch->Flush();
    ForgetCurrentMaterial();
}

void RecreateBatchBuffers() {
    ReleaseBatchBuffers();
    for (PrimitiveBatch* batch : {&g_batch2D, &g_batch3D, &g_batch3DB, &g_batch3DC}) {
        const uint32_t usage = USAGE_DYNAMIC | USAGE_WRITEONLY | USAGE_SOFTWAREPROCESSING;
        CreateVertexBuffer(batch->vertexType, usage, batch->fvf, kBatchVertexCapacity, &batch->vertexBuffer);
        CreateIndexBuffer(false, usage, kBatchIndexCapacity, &batch->indexBuffer);
    }
}

// Until the buffers are recreated, Begin refuses the direct path and Flush throws a CPU queue away
// without drawing.
void ReleaseBatchBuffers() {
    for (PrimitiveBatch* batch : {&g_batch2D, &g_batch3D, &g_batch3DB, &g_batch3DC}) {
        DestroyVertexBuffer(batch->vertexBuffer);
        DestroyIndexBuffer(batch->indexBuffer);
        batch->vertexBuffer = nullptr;
        batch->indexBuffer = nullptr;
        batch->lockedVertexCount = 0;
        batch->lockedIndexCount = 0;
    }
}

} // namespace qv

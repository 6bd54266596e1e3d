// The four primitive batches: everything that is not a prebuilt mesh
// (interface quads, text, overlays, car bodies built per frame) is drawn
// through them.
//
// A caller begins a batch with a material, pushes vertices (each push returns
// the vertex's index) and triangles or quads of those indices, and flushes:
// the flush copies the queue into the batch's dynamic device buffers and
// issues one indexed draw. The 2D batch takes screen vertices (type 12), the
// three world batches world vertices (type 9); the third world batch is drawn
// blended by `FlushBatches3DBC`. Pushes are plain appends to fixed arrays of
// 16384 vertices and 16384 indices; a push past them (or past the counts a
// direct begin locked) is dropped, with the triangles that name it, and the
// flush logs one warning. A failed lock draws nothing and leaves the batch
// idle. Main thread only.
#pragma once

#include "gfx/vertex_buffers.h"

#include <cstdint>
#include <vector>

namespace qv {

struct Material;

inline constexpr int32_t kBatchVertexCapacity = 16384;
inline constexpr int32_t kBatchIndexCapacity = 16384;

struct PrimitiveBatch {
    int32_t vertexType = 9;
    uint32_t fvf = 0;
    uint32_t stride = 0;
    uint8_t* vertexWrite = nullptr; // none outside a begin-to-flush bracket
    uint16_t* indexWrite = nullptr;
    std::vector<uint8_t> cpuVertices; // sized once
    std::vector<uint16_t> cpuIndices;
    bool indexed = false;
    uint32_t lockedVertexCount = 0;
    uint32_t lockedIndexCount = 0;
    int32_t vertexCount = 0;
    int32_t triangleCount = 0;
    int32_t droppedVertices = 0;
    int32_t droppedTriangles = 0;
    VertexBufferObject* vertexBuffer = nullptr;
    IndexBufferObject* indexBuffer = nullptr;
    Material* material = nullptr;

    bool Begun() const { return vertexWrite != nullptr; }
    int32_t PushVertex(const void* vertex);
    void PushTriangle(int32_t a, int32_t b, int32_t c);
    void PushQuad(int32_t a, int32_t b, int32_t c, int32_t d);
    void Begin(Material* material, int32_t vertexCount, int32_t triangleCount);
    void Flush();
};

extern PrimitiveBatch g_batch2D;
extern PrimitiveBatch g_batch3D;
extern PrimitiveBatch g_batch3DB;
extern PrimitiveBatch g_batch3DC;

struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
struct WorldVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

void BeginBatch2D(Material* material);
int32_t PushVertex2D(float x, float y, float u, float v, uint32_t colour);
int32_t PushScreenVertex(float x, float y, float u, float v, uint32_t colour);
void PushTriangle2D(int32_t a, int32_t b, int32_t c);
void PushQuad2D(int32_t a, int32_t b, int32_t c, int32_t d);
int32_t GetBatch2DTriangleCount();
void SetScreenCoordinateScale(float originX, float originY, float scaleX, float scaleY);
void FlushBatch2D();

void BeginBatch3D(Material* material, int32_t vertexCount, int32_t triangleCount);
int32_t PushVertex3D(float x, float y, float z, float u, float v, uint32_t colour);
void PushTriangle3D(int32_t a, int32_t b, int32_t c);
void PushQuad3D(int32_t a, int32_t b, int32_t c, int32_t d);
void FlushBatch3D();

void BeginBatch3DB(Material* material, int32_t vertexCount, int32_t triangleCount);
int32_t PushVertex3DB(float x, float y, float z, float u, float v, uint32_t colour);
void PushTriangle3DB(int32_t a, int32_t b, int32_t c);
void PushQuad3DB(int32_t a, int32_t b, int32_t c, int32_t d);
void BeginBatch3DC(Material* material, int32_t vertexCount, int32_t triangleCount);
int32_t PushVertex3DC(float x, float y, float z, float u, float v, uint32_t colour);
void PushQuad3DC(int32_t a, int32_t b, int32_t c, int32_t d);
void FlushBatches3DBC();

void FlushAllBatches();
void RecreateBatchBuffers();
void ReleaseBatchBuffers();

} // namespace qv

// Vertex and index buffers: wrappers over device buffers that remember size,
// format and lock state, kept in two engine-wide lists so the dynamic ones
// (default pool) are released before a device reset and recreated after it.
//
// `VertexType` names the engine's vertex formats (types 6 and 11 are not
// used and have none). Main thread only.
#pragma once

#include "gfx/device.h"

#include <cstdint>
#include <list>

namespace qv {

inline constexpr int32_t kVertexTypeCount = 14;

uint32_t FvfOfVertexType(int32_t type);
uint32_t StrideOfVertexType(int32_t type);

struct VertexBufferObject {
    uint8_t* locked = nullptr;
    VertexBufferHandle buffer;
    uint32_t usage = 0;
    uint32_t fvf = 0;
    uint32_t vertexCount = 0;
    uint32_t baseVertex = 0;
    int32_t vertexType = 0;
    uint32_t stride = 0;
    std::list<VertexBufferObject*>::iterator listPlace; // in the engine's list: destroyed in O(1)

    // 0 or -1; a locked buffer gives its pointer again without a device call.
    int32_t Lock(uint32_t flags, uint8_t** out, uint32_t first, uint32_t count);
    void Unlock();
};

struct IndexBufferObject {
    uint8_t* locked = nullptr;
    IndexBufferHandle buffer;
    uint32_t usage = 0;
    uint32_t indexCount = 0;
    bool is32Bit = false;
    uint32_t indexSize = 2;
    std::list<IndexBufferObject*>::iterator listPlace; // in the engine's list: destroyed in O(1)

    int32_t Lock(uint32_t flags, uint8_t** out, uint32_t first, uint32_t count);
    void Unlock();
};

// 0 or -1.
int32_t CreateVertexBuffer(int32_t vertexType, uint32_t usage, uint32_t fvf, uint32_t vertexCount,
                           VertexBufferObject** out);
int32_t CreateIndexBuffer(bool is32Bit, uint32_t usage, uint32_t indexCount, IndexBufferObject** out);
void BindVertexBuffer(VertexBufferObject* buffer);
void BindIndexBuffer(IndexBufferObject* buffer, uint32_t baseVertex);
void DestroyVertexBuffer(VertexBufferObject* buffer);
void DestroyIndexBuffer(IndexBufferObject* buffer);
void ReleaseDynamicVertexBuffers();
int32_t RecreateDynamicVertexBuffers();
void ReleaseDynamicIndexBuffers();
int32_t RecreateDynamicIndexBuffers();
void FreeAllVertexBuffers();
void FreeAllIndexBuffers();

// The lists, in creation order.
const std::list<VertexBufferObject*>& VertexBufferList();
const std::list<IndexBufferObject*>& IndexBufferList();

} // namespace qv

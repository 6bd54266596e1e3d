/*
 * Creates, locks, binds and destroys device buffers through engine objects that stay listed until
 * destroyed. An object keeps its size, usage and format, so around a device reset the dynamic ones
 * drop just the device buffer and later rebuild it from those fields, while pointers to the object
 * stay valid. Release before the reset and recreate after it; the contents are not restored and
 * must be written again.
 */
#include "gfx/vertex_buffers.h"

#include "gfx/device_contract.h"
#include "gfx/render_engine.h"

#include <algorithm>

namespace qv {
namespace {

// Types 6 and 11 are dropped: no engine format has their layout.
constexpr uint32_t kFvfOfType[kVertexTypeCount] = {0x012, 0x052, 0x0D2, 0x112, 0x152, 0x1D2, 0,
                                                   0x252, 0x2D2, 0x142, 0x1C2, 0,     0x144, 0x1C4};

std::list<VertexBufferObject*> g_vertexBuffers;
std::list<IndexBufferObject*> g_indexBuffers;

Pool PoolOfUsage(uint32_t usage) {
    return (usage & USAGE_DYNAMIC) ? POOL_DEFAULT : POOL_MANAGED;
}

bool CreateDeviceVertexBuffer(VertexBufferObject& b) {
    Device* device = ActiveDevice();
    return device && device->CreateVertexBuffer(b.stride * b.vertexCount, b.usage, b.fvf,
                                                PoolOfUsage(b.usage), b.buffer) == DeviceResult::OK;
}

bool CreateDeviceIndexBuffer(IndexBufferObject& b) {
    Device* device = ActiveDevice();
    return device && device->CreateIndexBuffer(b.indexSize * b.indexCount, b.usage,
                                               b.is32Bit ? FMT_INDEX32 : FMT_INDEX16, PoolOfUsage(b.usage),
                                               b.buffer) == DeviceResult::OK;
}

} // namespace

uint32_t FvfOfVertexType(int32_t type) {
    return type >= 0 && type < kVertexTypeCount ? kFvfOfType[type] : 0;
}

uint32_t StrideOfVertexType(int32_t type) {
    return StrideOfFvf(FvfOfVertexType(type));
}

int32_t CreateVertexBuffer(int32_t vertexType, uint32_t usage, uint32_t fvf, uint32_t vertexCount,
                           VertexBufferObject** out) {
    auto* b = new VertexBufferObject{};
    b->usage = usage;
    b->fvf = fvf;
    b->vertexCount = vertexCount;
    b->vertexType = vertexType;
    // The stride comes from vertexType but the device format from fvf, so the caller must pass a
    // matching pair.
    b->stride = StrideOfVertexType(vertexType);
    // A failed object is deleted before it reaches the list, so only objects whose first creation
    // succeeded are inserted.
    if (b->stride == 0 || vertexCount == 0 || !CreateDeviceVertexBuffer(*b)) {
        delete b;
        *out = nullptr;
        return -1;
    }
    // A std::list iterator stays valid until its own element is erased, so it can be kept for the
    // removal.
    b->listPlace = g_vertexBuffers.insert(g_vertexBuffers.end(), b);
    *out = b;
    return 0;
}

int32_t CreateIndexBuffer(bool is32Bit, uint32_t usage, uint32_t indexCount, IndexBufferObject** out) {
    auto* b = new IndexBufferObject{};
    b->usage = usage;
    b->indexCount = indexCount;
    b->is32Bit = is32Bit;
    b->indexSize = is32Bit ? 4u : 2u;
    if (indexCount == 0 || !CreateDeviceIndexBuffer(*b)) {
        delete b;
        *out = nullptr;
        return -1;
    }
    b->listPlace = g_indexBuffers.insert(g_indexBuffers.end(), b);
    *out = b;
    return 0;
}

int32_t VertexBufferObject::Lock(uint32_t flags, uint8_t** out, uint32_t first, uint32_t count) {
    // A repeated Lock ignores the new range and flags and returns the start of the first range; a
    // single Unlock ends them all.
    if (locked) {
        *out = locked;
        return 0;
    }
    Device* device = ActiveDevice();
    uint8_t* pointer = nullptr;
    // Offsets count from baseVertex: stride 32, base 100, first 10 and count 4 lock 128 bytes at
    // 3520.
    if (!device || !buffer ||
        device->Lock(buffer, (first + baseVertex) * stride, count * stride, pointer, flags) !=
            DeviceResult::OK) {
        *out = nullptr;
        return -1;
    }
    locked = pointer;
    *out = pointer;
    return 0;
}

// locked doubles as the state flag, so extra calls do nothing, and it is cleared even with no
// device.
void VertexBufferObject::Unlock() {
    if (!locked) return;
    if (Device* device = ActiveDevice()) device->Unlock(buffer);
    locked = nullptr;
}

int32_t IndexBufferObject::Lock(uint32_t flags, uint8_t** out, uint32_t first, uint32_t count) {
    if (locked) {
        *out = locked;
        return 0;
    }
    Device* device = ActiveDevice();
    uint8_t* pointer = nullptr;
    // There is no base offset here. With 16-bit indices, first 6 and count 3 lock 6 bytes at 12.
    if (!device || !buffer ||
        device->Lock(buffer, first * indexSize, count * indexSize, pointer, flags) != DeviceResult::OK) {
        *out = nullptr;
        return -1;
    }
    locked = pointer;
    *out = pointer;
    return 0;
}

void IndexBufferObject::Unlock() {
    if (!locked) return;
    if (Device* device = ActiveDevice()) device->Unlock(buffer);
    locked = nullptr;
}

void BindVertexBuffer(VertexBufferObject* b) {
    if (Device* device = ActiveDevice())
        device->SetStreamSource(0, b ? b->buffer : VertexBufferHandle{}, b ? b->stride : 0);
}

void BindIndexBuffer(IndexBufferObject* b, uint32_t baseVertex) {
    if (Device* device = ActiveDevice()) device->SetIndices(b ? b->buffer : IndexBufferHandle{}, baseVertex);
}

void DestroyVertexBuffer(VertexBufferObject* b) {
    if (!b) return;
    // Clears the stream whichever buffer is bound, so the caller must bind again before drawing.
    BindVertexBuffer(nullptr);
    b->Unlock();
    if (b->buffer)
        if (Device* device = ActiveDevice()) device->Release(b->buffer);
    // Erase before delete, since the iterator lives inside the object.
    g_vertexBuffers.erase(b->listPlace);
    delete b;
}

void DestroyIndexBuffer(IndexBufferObject* b) {
    if (!b) return;
    BindIndexBuffer(nullptr, 0);
    b->Unlock();
    if (b->buffer)
        if (Device* device = ActiveDevice()) device->Release(b->buffer);
    g_indexBuffers.erase(b->listPlace);
    delete b;
}

void ReleaseDynamicVertexBuffers() {
    BindVertexBuffer(nullptr);
    Device* device = ActiveDevice();
    for (VertexBufferObject* b : g_vertexBuffers) {
        if (!(b->usage & USAGE_DYNAMIC) || !b->buffer) continue;
        b->Unlock();
        if (device) device->Release(b->buffer);
        // The empty handle marks this buffer for RecreateDynamicVertexBuffers; the object stays
        // listed.
        b->buffer = {};
    }
}

int32_t RecreateDynamicVertexBuffers() {
    // Stops at the first failure. Buffers already rebuilt have a handle and are skipped, so a
    // later call carries on from there.
    for (VertexBufferObject* b : g_vertexBuffers)
        if ((b->usage & USAGE_DYNAMIC) && !b->buffer && !CreateDeviceVertexBuffer(*b)) return -1;
    return 0;
}

void ReleaseDynamicIndexBuffers() {
    BindIndexBuffer(nullptr, 0);
    Device* device = ActiveDevice();
    for (IndexBufferObject* b : g_indexBuffers) {
        // Managed buffers and those already released are passed over, so a second call releases
        // nothing twice.
        if (!(b->usage & USAGE_DYNAMIC) || !b->buffer) continue;
        b->Unlock();
        if (device) device->Release(b->buffer);
        b->buffer = {};
    }
}

int32_t RecreateDynamicIndexBuffers() {
    for (IndexBufferObject* b : g_indexBuffers)
        if ((b->usage & USAGE_DYNAMIC) && !b->buffer && !CreateDeviceIndexBuffer(*b)) return -1;
    return 0;
}

void FreeAllVertexBuffers() {
    // Each destroy erases the front element, which is what ends the loop.
    BindVertexBuffer(nullptr);
    while (!g_vertexBuffers.empty()) DestroyVertexBuffer(g_vertexBuffers.front());
}

void FreeAllIndexBuffers() {
    BindIndexBuffer(nullptr, 0);
    while (!g_indexBuffers.empty()) DestroyIndexBuffer(g_indexBuffers.front());
}

// A live reference: destroying a buffer while walking the list invalidates the iterator at that
// element.
const std::list<VertexBufferObject*>& VertexBufferList() {
    return g_vertexBuffers;
}

const std::list<IndexBufferObject*>& IndexBufferList() {
    return g_indexBuffers;
}

} // namespace qv

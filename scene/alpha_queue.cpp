/*
 * Puts blended objects and cars into the depth sort by taking a node from it and filling in what
 * to draw.
 */
#include "scene/alpha_queue.h"

#include "gfx/depth_sort.h"
#include "world/world.h"

namespace qv {

namespace {

DepthNode* Fill(DepthNode* node, void* item, int32_t key, int32_t kind) {
    // A full sort gives no node; the null passes on to the caller, and the item is not queued.
    if (!node) return nullptr;
    node->item = item;
    node->key = key;
    node->kind = kind;
    return node;
}

} // namespace

DepthNode* QueueFirstAlpha(MeshWorldObject* object, int32_t key) {
    return Fill(AddUnsortedDrawNode(), object, key, kAlphaNodeObject);
}

DepthNode* QueueSortedAlpha(MeshWorldObject* object, int32_t key) {
    return Fill(AddDepthDrawNode(key), object, key, kAlphaNodeObject);
}

DepthNode* World::QueueSortedCar(CarObject* car, int32_t key) {
    return Fill(AddDepthDrawNode(key), car, key, kAlphaNodeCar);
}

} // namespace qv

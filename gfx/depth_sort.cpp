/*
 * Orders draws by linking nodes from a fixed global array into binary trees and walking them. Each
 * pass starts with ResetDepthSort, then the two Add functions take and link nodes, and
 * WalkDepthSort visits them. A separate matrix-by-vector helper closes the code.
 */
#include "gfx/depth_sort.h"

#include <algorithm>
#include <iterator>

namespace qv {

// bucketRoots has no initialiser of its own; left at zero, every bucket would claim node 0 as its
// root.
DepthSortPool g_depthSort = [] {
    DepthSortPool pool;
    std::fill(std::begin(pool.bucketRoots), std::end(pool.bucketRoots), -1);
    return pool;
}();

namespace {

DepthNode* TakeNode(int32_t& root, int32_t key, int32_t linkKey) {
    DepthSortPool& p = g_depthSort;
    if (p.used >= kDepthNodeCount) return nullptr;
    DepthNode& node = p.nodes[p.used++];
    // Clears child links left from an earlier pass, as the reset only rewinds the count.
    node = DepthNode{};
    node.key = key;
    if (root < 0)
        root = p.used - 1;
    else
        InsertDepthNode(&p.nodes[root], linkKey);
    return &node;
}

// Recurses into larger children but loops along the others, so equal keys add no stack depth.
void WalkTree(DepthNode* node, void (*draw)(DepthNode&, void*), void* context) {
    while (node) {
        WalkTree(node->larger, draw, context);
        draw(*node, context);
        node = node->smallerOrEqual;
    }
}

} // namespace

int32_t ResetDepthSort() {
    g_depthSort.used = 0;
    g_depthSort.unsortedRoot = -1;
    std::fill(std::begin(g_depthSort.bucketRoots), std::end(g_depthSort.bucketRoots), -1);
    return -1;
}

DepthNode* AddDepthDrawNode(int32_t key) {
    // The top byte counts 256 m steps: 300 m is 300 << 16, giving bucket 1. Negative keys land in
    // bucket 0, those past the range in 15.
    const int32_t bucket = std::clamp(key >> 24, 0, kDepthBucketCount - 1);
    return TakeNode(g_depthSort.bucketRoots[bucket], key, key);
}

DepthNode* AddUnsortedDrawNode() {
    // With every key 0, each node goes to the end of the smallerOrEqual chain.
    return TakeNode(g_depthSort.unsortedRoot, 0, 0);
}

void InsertDepthNode(DepthNode* root, int32_t key) {
    DepthSortPool& p = g_depthSort;
    DepthNode* added = &p.nodes[p.used - 1];
    DepthNode* node = root;
    while (true) {
        DepthNode*& child = key > node->key ? node->larger : node->smallerOrEqual;
        if (!child) {
            child = added;
            return;
        }
        node = child;
    }
}

void WalkDepthSort(void (*draw)(DepthNode& node, void* context), void* context) {
    DepthSortPool& p = g_depthSort;
    if (p.unsortedRoot >= 0) WalkTree(&p.nodes[p.unsortedRoot], draw, context);
    for (int32_t bucket = kDepthBucketCount - 1; bucket >= 0; --bucket)
        if (p.bucketRoots[bucket] >= 0) WalkTree(&p.nodes[p.bucketRoots[bucket]], draw, context);
}

void Mat3MulVec(const float* m, const float* v, float* out) {
    // The temporary lets out and v be the same array.
    float r[3];
    for (int i = 0; i < 3; ++i) r[i] = m[i * 3] * v[0] + m[i * 3 + 1] * v[1] + m[i * 3 + 2] * v[2];
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

} // namespace qv

// Depth sorting of transparent draws: a fixed pool of 640 tree nodes keyed by
// depth (16.16 metres), spread over 16 buckets of 256 m, and one unsorted
// tree for the draws kept in insertion order.
//
// The world drawing resets the pool at the start of its pass, adds its
// transparent objects and cars, and then walks: the unsorted tree, then the
// buckets from 15 down to 0, each tree larger keys first, so farther items
// draw first and equal keys in the order they came. A full pool refuses
// further nodes. No allocation. Main thread only.
#pragma once

#include <cstdint>

namespace qv {

struct DepthNode {
    void* item = nullptr;
    int32_t key = 0;
    int32_t kind = 0; // 0 world object, 1 car
    DepthNode* larger = nullptr;
    DepthNode* smallerOrEqual = nullptr;
};

inline constexpr int32_t kDepthNodeCount = 640;
inline constexpr int32_t kDepthBucketCount = 16;

struct DepthSortPool {
    DepthNode nodes[kDepthNodeCount];
    int32_t used = 0;
    int32_t unsortedRoot = -1;
    int32_t bucketRoots[kDepthBucketCount];
};
extern DepthSortPool g_depthSort;

int32_t ResetDepthSort();
// The new node (key set, children none), or null when the pool is full.
DepthNode* AddDepthDrawNode(int32_t key);
DepthNode* AddUnsortedDrawNode();
// Links the last node taken under `root` by `key`.
void InsertDepthNode(DepthNode* root, int32_t key);
// Calls `draw` for every node in drawing order.
void WalkDepthSort(void (*draw)(DepthNode& node, void* context), void* context);

// out_i = sum_j m_ij x v_j for a row-major 3 x 3 matrix.
void Mat3MulVec(const float* matrix, const float* vector, float* out);

} // namespace qv

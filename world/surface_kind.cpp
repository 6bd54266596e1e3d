/*
 * Holds the fixed table of surface kinds and answers from it whether a kind is paved or loose.
 * Both tests check the range first, so a kind outside the table gets false from each, just as kind
 * 13 does.
 */
#include "world/surface_kind.h"

#include "gfx/track_materials.h"

namespace qv {

static_assert(kSurfaceKindCount == kMaterialSurfaceKinds, "the materials hold the kinds of this table");

namespace {

// A row's place is its kind number, and its values follow the field order of SurfaceKind: row 4 is
// loose, level 180, not paved, looseDepth 16. Kinds 9, 10 and 13 are neither loose nor paved.
constexpr std::array<SurfaceKind, kSurfaceKindCount> kSurfaceKinds = {{
    {0.12f, 0.0f, 0, 240, 1, 0},  // 0
    {0.12f, 0.0f, 0, 230, 1, 0},  // 1
    {0.24f, 0.05f, 1, 200, 0, 8}, // 2
    {0.18f, 0.03f, 1, 160, 0, 8}, // 3
    {0.24f, 0.3f, 1, 180, 0, 16}, // 4
    {0.2f, 0.02f, 1, 180, 0, 16}, // 5
    {0.12f, 0.0f, 0, 220, 1, 0},  // 6
    {0.12f, 0.0f, 0, 220, 1, 0},  // 7
    {0.24f, 0.5f, 1, 140, 0, 8},  // 8
    {0.12f, 0.0f, 0, 220, 0, 0},  // 9
    {0.12f, 0.0f, 0, 220, 0, 0},  // 10
    {0.24f, 0.05f, 1, 200, 0, 8}, // 11
    {0.12f, 0.0f, 0, 240, 1, 0},  // 12
    {0.01f, 0.0f, 0, 100, 0, 0},  // 13: no surface
    {0.12f, 0.0f, 0, 240, 1, 0},  // 14
    {0.12f, 0.0f, 0, 240, 1, 0},  // 15
    {0.12f, 0.0f, 0, 240, 1, 0},  // 16
}};

bool InTable(int32_t kind) {
    return kind >= 0 && kind < kSurfaceKindCount;
}

} // namespace

const std::array<SurfaceKind, kSurfaceKindCount>& SurfaceKinds() {
    return kSurfaceKinds;
}

bool IsPavedSurfaceKind(int32_t kind) {
    return InTable(kind) && kSurfaceKinds[kind].paved != 0;
}

bool IsLooseSurfaceKind(int32_t kind) {
    return InTable(kind) && kSurfaceKinds[kind].loose != 0;
}

} // namespace qv

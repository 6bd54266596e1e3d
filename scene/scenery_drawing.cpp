/*
 * Draws trees, cloth and static shapes into the current view and notes the nearest visible tree,
 * flag and rotor of the main picture. BeginSceneryObjects sets the switches in g_sceneryPass for
 * one view, the Draw members read them, and EndSceneryObjects lifts the hiding again. Each Draw
 * culls its bounds against the camera before it simulates, builds or pushes anything. Trees and
 * cloth turn their points into view space themselves, push them under an identity view matrix and
 * then put the camera's matrix back. Trees share the table g_foliageView, which the first visible
 * tree of a view fills from the camera.
 */
#include "scene/scenery_drawing.h"

#include "core/settings.h"
#include "gfx/draw_object.h"
#include "gfx/interface_textures.h"
#include "gfx/material.h"
#include "gfx/model_materials.h"
#include "gfx/model_node.h"
#include "gfx/object_model.h"
#include "gfx/primitive_batch.h"
#include "gfx/track_materials.h"
#include "gfx/transforms.h"
#include "gfx/vertex_lighting.h"
#include "race/race_state.h"
#include "scene/camera.h"
#include "scene/world_drawing.h"
#include "world/cloth_object.h"
#include "world/object_shape.h"
#include "world/static_shape_object.h"
#include "world/tree_object.h"
#include "world/wind.h"
#include "world/world.h"
#include "world/world_units.h"

#include <cstddef>

namespace qv {

SceneryPass g_sceneryPass;
std::array<FoliageViewParticle, kFoliageParticleCount> g_foliageView{};

namespace {

// Settings bits that hide trees and flags in this view (bit 0 alone hides them only in the mirror).
constexpr int32_t kHiddenInView = 6;

} // namespace

void BeginSceneryObjects() {
    SceneryPass& pass = g_sceneryPass;
    // A setting of 1 gives 1 & 6 = 0 and the trees stay; 2 or 4 hides them.
    pass.treesHidden = (g_settings.noTrees & kHiddenInView) != 0;
    // Cloth needs wind: the race's wind setting shows it.
    pass.clothHidden = (g_settings.noFlags & kHiddenInView) != 0 || pass.mirror || g_raceState == nullptr ||
                       g_raceState->wind == kWindSettingNone;
    // The table holds view-space directions, so one filled for another camera would turn the
    // branches wrongly here.
    pass.foliagePrepared = false;
    // The mirror keeps the main picture's probes, which would otherwise be lost before they are
    // read.
    if (!pass.mirror) pass.probes = {};
}

// Only the hiding is lifted. The probes stay readable until the next main view begins.
void EndSceneryObjects() {
    g_sceneryPass.treesHidden = false;
    g_sceneryPass.clothHidden = false;
}

// --- Probes ---------------------------------------------------------------------------

void NoteDrawnScenery(SceneryProbeKind kind, const FixedVec3& point, const FixedVec3& relative) {
    if (g_sceneryPass.mirror) return;
    FixedVec3 inView;
    MulFixedMat3Vec(g_camera.view, relative, inView);
    // Radius 0 tests the centre point itself: an object whose edge shows but whose centre is off
    // the picture is drawn yet not noted.
    if (CullSphereAgainstView(inView, 0) != 0) return;
    SceneryProbe& probe = g_sceneryPass.probes[static_cast<size_t>(kind)];
    const int32_t distance = IntLength3D(relative.x, relative.y, relative.z);
    // At equal distances the object noted first stays.
    if (probe.drawn && probe.distance <= distance) return;
    probe = {true, distance, point};
}

// --- Trees ----------------------------------------------------------------------------

namespace {

constexpr int32_t kLevelSide = 46341; // 65536 / sqrt 2
// About 1 / sqrt 2, so two levels halve the width: 1000, 707, 500.
constexpr float kBranchNarrowing = 0.7071f;
constexpr float kLeastLeafSize = 0.01f; // metres: leaves at or below it are not drawn

FixedVec3 Sum(const FixedVec3& a, const FixedVec3& b) {
    return {WrapAdd(a.x, b.x), WrapAdd(a.y, b.y), WrapAdd(a.z, b.z)};
}

FixedVec3 Difference(const FixedVec3& a, const FixedVec3& b) {
    return {WrapSub(a.x, b.x), WrapSub(a.y, b.y), WrapSub(a.z, b.z)};
}

FixedVec3 Negated(const FixedVec3& v) {
    return {-v.x, -v.y, -v.z};
}

// v x `length` (both 16.16).
FixedVec3 Scaled(const FixedVec3& v, int32_t length) {
    return {static_cast<int32_t>(int64_t{v.x} * length >> 16), static_cast<int32_t>(int64_t{v.y} * length >> 16),
            static_cast<int32_t>(int64_t{v.z} * length >> 16)};
}

FixedVec3 Cross(const FixedVec3& a, const FixedVec3& b) {
    return {static_cast<int32_t>((int64_t{a.y} * b.z - int64_t{a.z} * b.y) >> 16),
            static_cast<int32_t>((int64_t{a.z} * b.x - int64_t{a.x} * b.z) >> 16),
            static_cast<int32_t>((int64_t{a.x} * b.y - int64_t{a.y} * b.x) >> 16)};
}

// The result stays 64-bit because one operand can be a position: summed over three axes it may
// pass the int32 range.
int64_t Dot(const FixedVec3& a, const FixedVec3& b) {
    return (int64_t{a.x} * b.x + int64_t{a.y} * b.y + int64_t{a.z} * b.z) >> 16;
}

// A world point relative to the camera, in view space.
FixedVec3 InView(const FixedVec3& point) {
    FixedVec3 out;
    MulFixedMat3Vec(g_camera.view, Difference(point, g_camera.position), out);
    return out;
}

// Half a branch's width across its view direction, level on the screen.
FixedVec3 BranchSide(int32_t width, const FixedVec3& view) {
    // This is the direction's screen part turned by a right angle. A branch straight up the
    // screen, (0, 65536), with width 6554 gives (-6554, 0, 0); one pointing at the eye has x and y
    // near 0 and so almost no width.
    return {static_cast<int32_t>(-(int64_t{width} * view.y >> 16)),
            static_cast<int32_t>(int64_t{width} * view.x >> 16), 0};
}

// Position and normal are both expected in view space, which is why the callers set the identity
// view first. The returned vertex index is good only for triangles of the same batch.
int32_t PushLit(const FixedVec3& at, float u, float v, const FixedVec3& normal, const RgbColour& colour) {
    return PushVertex3D(static_cast<float>(at.x) * kFixedToMetres, static_cast<float>(at.y) * kFixedToMetres,
                        static_cast<float>(at.z) * kFixedToMetres, u, v,
                        LightColourByNormal({normal.x, normal.y, normal.z}, colour));
}

// One of a leaf's two crossed quads: from E - a to E + a, `length` up the
// leaf's direction, wound and lit toward the eye whichever side it shows.
void PushLeafQuad(const FixedVec3& e, const FixedVec3& a, const FixedVec3& length, const FixedVec3& normal,
                  bool firstQuad, const RgbColour& colour) {
    // The eye is the origin, so e points from the eye to the leaf, and a negative product means
    // the normal looks back at the eye.
    const bool facing = Dot(e, normal) < 0;
    const FixedVec3 lit = facing ? normal : Negated(normal);
    const int32_t c0 = PushLit(Difference(e, a), 0, 0, lit, colour);
    const int32_t c1 = PushLit(Sum(e, a), 1, 0, lit, colour);
    const int32_t c2 = PushLit(Sum(Difference(e, a), length), 0, 1, lit, colour);
    const int32_t c3 = PushLit(Sum(Sum(e, a), length), 1, 1, lit, colour);
    // The spans are not symmetric: leafAxis1 x V is leafAxis2, but leafAxis2 x V is minus
    // leafAxis1. The same vertex order therefore faces along the normal in the first quad and
    // against it in the second, and comparing with firstQuad evens this out.
    if (facing == firstQuad) {
        PushTriangle3D(c0, c1, c2);
        PushTriangle3D(c1, c3, c2);
    } else {
        PushTriangle3D(c0, c2, c1);
        PushTriangle3D(c1, c2, c3);
    }
}

} // namespace

// Must run again whenever the camera's view matrix changes, since the results are in view space.
// The entries keep the order of g_foliage, so a ring and point index both tables alike.
void PrepareFoliageView() {
    for (size_t i = 0; i < g_foliage.size(); ++i) {
        const FixedVec3& d = g_foliage[i].direction;
        FoliageViewParticle& p = g_foliageView[i];
        MulFixedMat3Vec(g_camera.view, d, p.direction);
        const FixedVec3& v = p.direction;
        const int32_t l = IntLength2D(d.x, d.y);
        // The direction's level part turned by a right angle and cut to length 1 / sqrt 2: (0,
        // 65536, 0) gives (-46341, 0, 0). A vertical direction has no level part, so the x axis
        // stands in and the division by zero is avoided.
        const FixedVec3 level = l == 0 ? FixedVec3{kLevelSide, 0, 0}
                                       : FixedVec3{static_cast<int32_t>(-int64_t{d.y} * kLevelSide / l),
                                                   static_cast<int32_t>(int64_t{d.x} * kLevelSide / l), 0};
        FixedVec3 levelInView;
        MulFixedMat3Vec(g_camera.view, level, levelInView);
        const FixedVec3 k = Cross(levelInView, v);
        // The level side and k are perpendicular and each 1 / sqrt 2 long, so their sum and
        // difference have length 1 and stand at right angles to each other. Leaf widths can then
        // scale them directly.
        p.leafAxis1 = Sum(levelInView, k);
        p.leafAxis2 = Difference(k, levelInView);
        // Left unnormalised: these normals shorten as the branch turns towards or away from the
        // eye.
        p.sideNormal1 = {-v.y, v.x, 0};
        p.sideNormal2 = {v.y, -v.x, 0};
        p.tipNormal = Cross(v, p.sideNormal1);
        NormaliseFixedVec(p.tipNormal);
    }
    g_sceneryPass.foliagePrepared = true;
}

// The drawing walks the generation (Generate) and turns its segment ends into
// view space, so the drawn tree is the one whose bounds were computed.
void TreeObject::Draw() {
    if (g_sceneryPass.treesHidden) return;
    FixedVec3 relative;
    if (CullAgainstCamera(boundCentre, boundRadius, relative) == kCullInvisible) return;
    NoteDrawnScenery(SCENERY_TREE, boundCentre, relative);
    if (!g_sceneryPass.foliagePrepared) PrepareFoliageView();

    // Static storage is reused by every tree, so its contents hold only within one call and
    // drawing must stay on one thread.
    static std::array<TreeSegment, kMaxTreeSegments> segments;
    static std::array<FixedVec3, kMaxTreeSegments> ends; // view space
    static std::array<int32_t, kMaxTreeSegments> lefts, rights;
    const int32_t count = Generate(kTreeWalkOnly, segments.data());
    for (int32_t j = 0; j < count; ++j) ends[static_cast<size_t>(j)] = InView(segments[static_cast<size_t>(j)].end);
    const auto particle = [](const TreeSegment& s) -> const FoliageViewParticle& {
        return g_foliageView[static_cast<size_t>(s.ring * kFoliagePointCount + s.point)];
    };

    SetViewIdentity();
    BeginBatch3D(DefaultMaterial(), 0, 0);
    // The trunk: a quad from its foot to its top, as wide as the trunk across the view.
    const FoliageViewParticle& up = g_foliageView[0];
    const FixedVec3 foot = InView({x, y, MetresToFixed(baseHeight)});
    const int32_t trunkWidth = RoundToInt(trunkRadius * 65536.0f);
    const FixedVec3 side = BranchSide(trunkWidth, up.direction);
    const int32_t a = PushLit(Sum(foot, side), 0, 0, up.sideNormal1, trunkColour);
    const int32_t b = PushLit(Difference(foot, side), 0, 0, up.sideNormal2, trunkColour);
    // The trunk is segment 0. Its top edge goes into lefts and rights so that the first branches
    // can start from it like any child from its parent.
    lefts[0] = PushLit(Sum(ends[0], side), 0, 0, up.sideNormal1, trunkColour);
    rights[0] = PushLit(Difference(ends[0], side), 0, 0, up.sideNormal2, trunkColour);
    PushTriangle3D(b, a, lefts[0]);
    PushTriangle3D(b, lefts[0], rights[0]);

    // Branches narrow level by level; the tips close in a point.
    const int32_t firstTip = branchCount - 1;
    int32_t width = RoundToInt(static_cast<float>(trunkWidth) * kBranchNarrowing);
    // The first segment of the next level: 3, 7, 15 and so on. Segments 1 and 2 use the first
    // narrowed width, 3 to 6 the second.
    int32_t nextLevel = 3;
    for (int32_t j = 1; j < count; ++j) {
        if (j == nextLevel) {
            width = RoundToInt(static_cast<float>(width) * kBranchNarrowing);
            nextLevel = 2 * nextLevel + 1;
        }
        const size_t at = static_cast<size_t>(j);
        // The parent has a lower index, so its edge vertices are already in this batch. Sharing
        // them leaves no gap at the joint.
        const size_t parent = static_cast<size_t>((j - 1) / 2);
        const FoliageViewParticle& p = particle(segments[at]);
        if (j < firstTip) {
            const FixedVec3 s = BranchSide(width, p.direction);
            lefts[at] = PushLit(Sum(ends[at], s), 0, 0, p.sideNormal1, trunkColour);
            rights[at] = PushLit(Difference(ends[at], s), 0, 0, p.sideNormal2, trunkColour);
            PushTriangle3D(lefts[parent], lefts[at], rights[parent]);
            PushTriangle3D(rights[parent], lefts[at], rights[at]);
        } else {
            // A tip has no edges of its own; lefts and rights keep an older tree's values there
            // and must not be read.
            const int32_t tip = PushLit(ends[at], 0, 0, p.tipNormal, trunkColour);
            PushTriangle3D(rights[parent], lefts[parent], tip);
        }
    }
    FlushBatch3D();

    // Leaves: two crossed quads at every tip, turned to the eye.
    if (branchCount >= 2 && leafLength > kLeastLeafSize && leafWidth > kLeastLeafSize) {
        Material* leaf = g_interfaceMaterials.leaves[static_cast<size_t>(leafTexture)];
        BeginBatch3D(leaf ? leaf : DefaultMaterial(), 0, 0);
        for (int32_t j = firstTip; j < count; ++j) {
            const TreeSegment& s = segments[static_cast<size_t>(j)];
            // The leaf takes its ring from leafRing but shares the point with its branch, so it
            // may lean differently from the branch that carries it.
            const FoliageViewParticle& p =
                g_foliageView[static_cast<size_t>(s.leafRing * kFoliagePointCount + s.point)];
            const FixedVec3& e = ends[static_cast<size_t>(j)];
            const FixedVec3 length = Scaled(p.direction, s.leafLength);
            // The quad runs from e - a to e + a, so leafWidth is half its width. Each quad's
            // normal is the other's span.
            PushLeafQuad(e, Scaled(p.leafAxis1, s.leafWidth), length, p.leafAxis2, true, foliageColour);
            PushLeafQuad(e, Scaled(p.leafAxis2, s.leafWidth), length, p.leafAxis1, false, foliageColour);
        }
        FlushBatch3D();
    }
    // Later drawing counts on the camera's matrix; with the identity left in place, world points
    // would be taken as view space.
    SetViewMatrix(g_camera.viewMatrix);
}

// --- Cloth ----------------------------------------------------------------------------

void ClothObject::Draw(const World& world) {
    if (g_sceneryPass.clothHidden) return;
    FixedVec3 relative;
    if (CullAgainstCamera(boundCentre, boundRadius, relative) == kCullInvisible) return;
    // Simulated only after the cull, so cloth out of sight does not advance. The cast keeps the
    // low 8 bits of the count: 260 arrives as 4.
    Simulate(static_cast<uint8_t>(RaceStepCount()));
    const TrackMaterial* record = world.materials.Find(material);
    if (!record) return;
    NoteDrawnScenery(SCENERY_FLAG, boundCentre, relative);

    // The texture rectangle in 1/64 of the picture; the back face mirrors it.
    const float uSize = record->TextureUSize() / 64.0f, vSize = record->TextureVSize() / 64.0f;
    const float uStart = record->TextureUOffset() / 64.0f;
    // The offset is measured from the opposite edge of the picture: offset 8 and size 32 give (64
    // - 8 - 32) / 64 = 0.375.
    const float vStart = (64 - record->TextureVOffset() - record->TextureVSize()) / 64.0f;
    const bool twoSided = (clothFlags & kClothOneSided) == 0;
    std::array<int32_t, kClothGridPoints> front{}, back{};
    SetViewIdentity();
    BeginBatch3D(record->material ? record->material : DefaultMaterial(), 0, 0);
    for (int32_t i = 0; i < kClothRows; ++i) {
        for (int32_t j = 0; j < kClothColumns; ++j) {
            const ClothPoint& point = Grid(i, j);
            const FixedVec3 at = InView(point.position);
            const FixedVec3 worldNormal{RoundToInt(point.normal.x * 65536.0f), RoundToInt(point.normal.y * 65536.0f),
                                        RoundToInt(point.normal.z * 65536.0f)};
            FixedVec3 normal;
            MulFixedMat3Vec(g_camera.view, worldNormal, normal);
            // Row 3 reaches the far edge of the rectangle, as column 4 does for u, so the divisors
            // 3 and 4 are tied to the grid's size.
            const float sv = vStart + static_cast<float>(i) * vSize / 3;
            float u = 0, v = 0;
            const size_t k = static_cast<size_t>(i * kClothColumns + j);
            record->TurnTexturePoint(uStart + static_cast<float>(j) * uSize / 4, sv, u, v);
            front[k] = PushLit(at, u, v, normal, record->colour);
            // The back needs vertices of its own because its normal and its u differ. For
            // one-sided cloth the array stays zero and is not read below.
            if (!twoSided) continue;
            record->TurnTexturePoint(uStart + uSize - static_cast<float>(j) * uSize / 4, sv, u, v);
            back[k] = PushLit(at, u, v, Negated(normal), record->colour);
        }
    }
    // Each cell's quad, wound so that its front shows on the side its normal points to.
    for (int32_t i = 1; i < kClothRows; ++i) {
        for (int32_t j = 1; j < kClothColumns; ++j) {
            // The cell (i, j) is named by its lower right point, so both loops start at 1; cell
            // (1, 1) has its upper left at index 0.
            const size_t upperLeft = static_cast<size_t>((i - 1) * kClothColumns + j - 1);
            const size_t lowerLeft = upperLeft + kClothColumns;
            PushQuad3D(front[upperLeft], front[upperLeft + 1], front[lowerLeft + 1], front[lowerLeft]);
            if (twoSided) PushQuad3D(back[upperLeft], back[lowerLeft], back[lowerLeft + 1], back[upperLeft + 1]);
        }
    }
    FlushBatch3D();
    SetViewMatrix(g_camera.viewMatrix);
}

// --- Static shapes --------------------------------------------------------------------

void StaticShapeObject::Draw() {
    // A negative or too large shape index, or an object without a world, draws nothing.
    if (shape < 0 || !world_ || shape >= static_cast<int32_t>(world_->shapes.size())) return;
    FixedVec3 relative;
    if (CullAgainstCamera(boundCentre, boundRadius, relative) == kCullInvisible) return;
    ObjectShape& record = world_->shapes[static_cast<size_t>(shape)];
    if (record.kind != SHAPE_OBJECT_MODEL || !record.model) return;
    // The node is built when the shape is first seen and kept, so textures and geometry are loaded
    // once per object.
    if (!node) {
        node = std::make_unique<ModelNode>();
        LoadModelTextures(*record.model, false, false, 0, ~0u);
        BuildModelNode(*record.model, *node, 0, kNodeChildren, 0, 1, 1, ~0u);
    }
    // Called before the transform is read below, so that the hub and the drawn matrix agree.
    FaceWind();
    if (!node->children.empty()) {
        TurnRotor(static_cast<uint8_t>(RaceStepCount()));
        // The root's first child is taken as the rotor. Its matrix is replaced by a turn of
        // rotorPhase about Y, while its position stays and gives the hub.
        FixedRotationY(node->children.front()->transform.matrix, rotorPhase);
        FixedVec3 hub;
        TransformFixedPoint(transform, node->children.front()->transform.position, hub);
        NoteDrawnScenery(SCENERY_ROTOR, hub, Difference(hub, g_camera.position));
    }
    // The node gets a transform already in view space: the camera's rotation times the object's,
    // and the position relative to the eye.
    FixedTransform inView;
    MulFixedMat3(g_camera.view, transform.matrix, inView.matrix);
    inView.position = InView(transform.position);
    node->Draw(true, inView, 0);
    SetViewMatrix(g_camera.viewMatrix);
}

} // namespace qv

// Drawing the living scenery of a track: trees over the shared foliage
// sphere, cloth (flags and banners) and static shapes with their rotors. The
// simulations are the world's (world/tree_object.h, world/cloth_object.h,
// world/static_shape_object.h); this unit defines their Draw members and the
// switches the world pass sets for them while it draws a view's objects.
//
// Main thread only.
#pragma once

#include "core/fixed_point.h"
#include "world/foliage.h"

#include <array>
#include <cstdint>

namespace qv {

// The kinds of scenery whose nearest drawn one a picture notes (test aids
// log where it shows them).
enum SceneryProbeKind : int32_t {
    SCENERY_TREE,
    SCENERY_FLAG,
    SCENERY_ROTOR,
    SCENERY_CROWD,
    SCENERY_FIGURE,
    SCENERY_PROBE_KINDS
};

// The nearest drawn object of a kind in the last picture of the main view
// whose centre the picture shows: its bounding centre (a rotor's hub), and
// its distance from the eye.
struct SceneryProbe {
    bool drawn = false;
    int32_t distance = 0; // 16.16
    FixedVec3 point;
};

// What the world pass tells the scenery while it draws the objects of a view
// (BeginSceneryObjects .. EndSceneryObjects); outside it nothing is hidden.
struct SceneryPass {
    bool mirror = false;          // the mirror pass is drawing its picture (set around it)
    bool treesHidden = false;     // ("No Trees " & 6) != 0; the mirror pass doubles the setting
    bool clothHidden = false;     // ("No Flags " & 6) != 0, a race without wind, or the mirror
    bool foliagePrepared = false; // this view's foliage directions are in g_foliageView
    std::array<SceneryProbe, SCENERY_PROBE_KINDS> probes{}; // main views only
};
extern SceneryPass g_sceneryPass;

// The switches of one view: trees and cloth hidden by the settings, cloth
// also without a race or in a race without wind (it needs wind) and in the
// mirror; the foliage is prepared again by the first tree drawn. A main
// view forgets the last picture's probes.
void BeginSceneryObjects();
// Nothing hidden again.
void EndSceneryObjects();

// One foliage particle seen from the current camera (16.16, view space).
struct FoliageViewParticle {
    FixedVec3 direction;   // V: the particle's direction turned into view space
    FixedVec3 tipNormal;   // V x N1 made unit: a branch tip's light
    FixedVec3 sideNormal1; // N1 = (-V.y, V.x, 0): a branch's left edge
    FixedVec3 sideNormal2; // N2 = (V.y, -V.x, 0): its right edge
    FixedVec3 leafAxis1;   // Hv + K: the two crossed leaf quads' spans, where
    FixedVec3 leafAxis2;   // K - Hv  Hv is the level side of the direction (length
                           //         1/sqrt 2) in view space and K = Hv x V
};
extern std::array<FoliageViewParticle, kFoliageParticleCount> g_foliageView;

// A drawn object of a kind, `relative` its centre less the eye: the main
// view's probe keeps the nearest whose centre the picture shows.
void NoteDrawnScenery(SceneryProbeKind kind, const FixedVec3& point, const FixedVec3& relative);

// The view directions of every foliage particle for the current camera; the
// pass is then marked prepared.
void PrepareFoliageView();

} // namespace qv

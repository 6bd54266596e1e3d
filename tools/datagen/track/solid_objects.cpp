#include "tools/datagen/track/solid_objects.h"

#include "tools/datagen/fixed_metres.h"
#include "tools/datagen/track/track_compiler.h"
#include "world/curved_surface.h"
#include "world/panel_object.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace qv::datagen::track {

namespace {

constexpr float kWallRingSpacing = 4;

// The direction of a polyline at point i: the mean of its segments', and how
// much wider across a cross-section must be there so that faces stay parallel
// to the segments on either side (the mitre).
void PolylineDirection(const std::vector<std::pair<double, double>>& points, size_t i, double& direction,
                       double& mitre) {
    const size_t n = points.size();
    auto segment = [&](size_t a) {
        return dmath::Atan2(points[a + 1].second - points[a].second, points[a + 1].first - points[a].first);
    };
    const double in = segment(i > 0 ? i - 1 : 0), out = segment(i + 1 < n ? i : n - 2);
    double half = (out - in) / 2;
    while (half > kPi / 2) half -= kPi;
    while (half < -kPi / 2) half += kPi;
    direction = in + half;
    mitre = 1 / dmath::Cos(half);
}

} // namespace

float Heading(double angle) {
    while (angle > kPi) angle -= 2 * kPi;
    while (angle <= -kPi) angle += 2 * kPi;
    return static_cast<float>(angle);
}

void AddWall(const WallDesign& wall, WorldFileContents& world) {
    const size_t n = wall.points.size();
    std::vector<int32_t> panels;
    for (size_t i = 0; i < n; ++i) {
        // The panel lies across the wall: the mean of the directions of its segments.
        const auto& p = wall.points[i];
        const auto& from = wall.points[i > 0 ? i - 1 : i];
        const auto& to = wall.points[i + 1 < n ? i + 1 : i];
        const double direction = dmath::Atan2(to.second - from.second, to.first - from.first);
        auto panel = std::make_unique<PanelObject>(FixedVec3{ToFixed(p.first), ToFixed(p.second), 0});
        panel->heading = Heading(direction - kPi / 2);
        panel->material = static_cast<uint16_t>(Material(wall.surface));
        // Across the wall: the left foot and top, the right top and foot.
        const double half = wall.thickness / 2, base = wall.BaseAt(i), top = base + wall.HeightAt(i);
        for (const auto& [offset, height] :
             {std::pair{-half, base}, std::pair{-half, top}, std::pair{half, top}, std::pair{half, base}}) {
            PanelPoint point;
            point.offset = ToFixed(offset);
            point.height = ToFixed(height);
            panel->points.push_back(point);
        }
        panels.push_back(static_cast<int32_t>(world.objects.size()));
        world.objects.push_back(std::move(panel));
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        auto surface = std::make_unique<CurvedSurfaceObject>();
        surface->surfaceFlags = kSurfaceSolid;
        surface->direction1 = kPanelForwards;
        surface->direction2 = 0;
        surface->panelIndex1 = static_cast<uint16_t>(panels[i]);
        surface->panelIndex2 = static_cast<uint16_t>(panels[i + 1]);
        surface->ringSpacing = kWallRingSpacing;
        surface->configMask = ConfigMask(wall.configs);
        // Panel 2 is walked backwards: its points come in the other order.
        for (uint8_t p : {0, 1, 2, 3}) {
            SurfaceCurve curve;
            curve.kind = CURVE_EDGE;
            curve.point1 = p;
            curve.point2 = static_cast<uint8_t>(3 - p);
            surface->curves.push_back(curve);
        }
        // Foot to top faces left, top to foot right; the top is open (walls on
        // the edges of a surface with a drivable section must face inwards).
        if (wall.facesLeft) surface->sections.push_back({Material(wall.surface), 1, 0, 0, 0, 1});
        if (wall.facesRight) surface->sections.push_back({Material(wall.surface), 1, 0, 0, 2, 3});
        world.objects.push_back(std::move(surface));
    }
}

std::vector<std::pair<double, double>> StoreyProfile(const StructureDesign& structure) {
    std::vector<std::pair<double, double>> points;
    const auto& profile = structure.profile;
    for (size_t k = 0; k < profile.size(); ++k) {
        points.push_back(profile[k]);
        if (k + 1 == profile.size() || structure.storey <= 0) continue;
        const auto [x, from] = profile[k];
        const auto [nextX, to] = profile[k + 1];
        if (std::fabs(nextX - x) > 1e-9) continue;
        // A face: a point at every storey between its foot and its top.
        const double low = std::min(from, to), high = std::max(from, to);
        std::vector<double> floors;
        for (double h = (std::floor(low / structure.storey) + 1) * structure.storey; h < high - 0.5;
             h += structure.storey)
            floors.push_back(h);
        if (to < from) std::reverse(floors.begin(), floors.end());
        for (double h : floors) points.push_back({x, h});
    }
    return points;
}

void AddStructure(const StructureDesign& structure, WorldFileContents& world) {
    const std::vector<std::pair<double, double>> profile = StoreyProfile(structure);
    const size_t n = structure.line.size(), count = profile.size();
    std::vector<int32_t> panels;
    for (size_t i = 0; i < n; ++i) {
        double direction, mitre;
        PolylineDirection(structure.line, i, direction, mitre);
        const auto& p = structure.line[i];
        auto panel = std::make_unique<PanelObject>(FixedVec3{ToFixed(p.first), ToFixed(p.second), 0});
        // Walked forwards, offsets grow to the right of the line.
        panel->heading = Heading(direction - kPi / 2);
        panel->material = static_cast<uint16_t>(Material(structure.faces));
        for (size_t k = 0; k < count; ++k) {
            PanelPoint point;
            point.offset = ToFixed(profile[k].first * mitre);
            point.height = ToFixed(structure.BaseAt(i) + profile[k].second);
            if (k == 0) point.tag = kPanelTagLow;
            if (k + 1 == count) point.tag = kPanelTagHigh;
            panel->points.push_back(point);
        }
        panels.push_back(static_cast<int32_t>(world.objects.size()));
        world.objects.push_back(std::move(panel));
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        auto surface = std::make_unique<CurvedSurfaceObject>();
        surface->surfaceFlags = structure.solid ? kSurfaceSolid : 0;
        surface->direction1 = kPanelForwards;
        surface->direction2 = 0;
        surface->panelIndex1 = static_cast<uint16_t>(panels[i]);
        surface->panelIndex2 = static_cast<uint16_t>(panels[i + 1]);
        surface->ringSpacing = static_cast<float>(structure.ringSpacing);
        for (size_t k = 0; k < count; ++k) {
            SurfaceCurve curve;
            curve.kind = CURVE_EDGE;
            curve.point1 = static_cast<uint8_t>(k);
            curve.point2 = static_cast<uint8_t>(count - 1 - k);
            surface->curves.push_back(curve);
        }
        // Up the left face (it looks left), across the top, down the right face (it looks right).
        for (size_t k = 0; k + 1 < count; ++k) {
            const bool face = std::fabs(profile[k + 1].first - profile[k].first) < 1e-9;
            surface->sections.push_back({Material(face ? structure.faces : structure.top),
                                         static_cast<uint8_t>(structure.solid ? 1 : 0), 0, 0,
                                         static_cast<uint8_t>(k), static_cast<uint8_t>(k + 1)});
        }
        world.objects.push_back(std::move(surface));
    }
    // The ends: a wall across each, its top over the profile's highest point
    // at every offset, its outer face where the structure ends.
    std::map<double, double> tops;
    for (const auto& [offset, height] : structure.profile) tops[offset] = std::max(tops[offset], height);
    for (const bool start : {true, false}) {
        const size_t i = start ? 0 : n - 1;
        double direction, mitre;
        PolylineDirection(structure.line, i, direction, mitre);
        WallDesign cap;
        cap.surface = structure.faces;
        cap.thickness = 0.4;
        const double inwards = start ? cap.thickness / 2 : -cap.thickness / 2;
        const double fx = dmath::Cos(direction), fy = dmath::Sin(direction);
        const auto& p = structure.line[i];
        for (const auto& [offset, height] : tops) {
            // To the right of the line: (sin d, -cos d).
            cap.points.push_back({p.first + offset * fy + inwards * fx, p.second - offset * fx + inwards * fy});
            cap.bases.push_back(structure.BaseAt(i));
            cap.heights.push_back(height);
        }
        // Walking from the left to the right, the structure lies ahead on the left.
        cap.facesLeft = !start;
        cap.facesRight = start;
        if (structure.solid) {
            AddWall(cap, world);
        } else {
            const size_t first = world.objects.size();
            AddWall(cap, world);
            for (size_t k = first; k < world.objects.size(); ++k) {
                if (auto* s = dynamic_cast<CurvedSurfaceObject*>(world.objects[k].get())) {
                    s->surfaceFlags = 0;
                    for (RevolvedSection& section : s->sections) section.solid = 0;
                }
            }
        }
    }
}

} // namespace qv::datagen::track

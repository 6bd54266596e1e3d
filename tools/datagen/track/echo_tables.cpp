#include "tools/datagen/track/echo_tables.h"

#include "core/fixed_point.h"
#include "world/drive_path.h"
#include "world/probe_record.h"
#include "world/world.h"
#include "world/world_object.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::datagen::track {

namespace {

constexpr double kSpeedOfSound = 343;
constexpr double kFramesPerSecond = 44100;
// A face steeper than this (the normal's upward share below it) reflects;
// road surfaces and gentle ground under the probe do not.
constexpr float kMostUpwardFace = 0.7f;
// The band points lie between the road limits less this margin.
constexpr float kBandMargin = 0.4f;
constexpr float kNarrowestBands = 0.6f;

int32_t ToFixed(double metres) {
    return static_cast<int32_t>(std::lround(metres * 65536.0));
}

// Probes test the cross-section through their end point, so a ray is probed
// in short pieces inside each surface's box.
constexpr double kProbeStep = 0.5;

// The solid surfaces a probe can meet, with their ground-plane boxes (metres).
struct EchoSolid {
    const WorldObject* object;
    double minX, maxX, minY, maxY;
};

std::vector<EchoSolid> SolidsOf(const World& world) {
    const uint32_t mask = world.configuration >= 1 ? 1u << (world.configuration - 1) : kAllConfigurations;
    std::vector<EchoSolid> solids;
    for (const auto& object : world.objects) {
        if (!object->IsSolid() || !object->InConfiguration(mask) || object->TypeId() != WOT_CURVED_SURFACE)
            continue;
        solids.push_back({object.get(), object->boxMinX / 65536.0, object->boxMaxX / 65536.0,
                          object->boxMinY / 65536.0, object->boxMaxY / 65536.0});
    }
    return solids;
}

// Where the ray from (x, y) along the unit (dx, dy) runs inside the box: the
// metres [enter, leave] within the reach, false when it misses.
bool RayInBox(const EchoSolid& box, double x, double y, double dx, double dy, double& enter, double& leave) {
    enter = 0;
    leave = kEchoReach;
    const auto slab = [&](double from, double step, double low, double high) {
        if (std::fabs(step) < 1e-9) return from >= low && from <= high;
        double t0 = (low - from) / step, t1 = (high - from) / step;
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        return enter <= leave;
    };
    return slab(x, dx, box.minX, box.maxX) && slab(y, dy, box.minY, box.maxY);
}

// Metres from `from` along the unit ground direction (dx, dy) to the nearest
// reflecting face within the reach; a negative value when none.
double NearestFace(const std::vector<EchoSolid>& solids, const FixedVec3& from, double dx, double dy) {
    const double x = from.x / 65536.0, y = from.y / 65536.0;
    const auto at = [&](double t) {
        return FixedVec3{from.x + ToFixed(dx * t), from.y + ToFixed(dy * t), from.z};
    };
    double nearest = -1;
    for (const EchoSolid& solid : solids) {
        double enter = 0, leave = 0;
        if (!RayInBox(solid, x, y, dx, dy, enter, leave)) continue;
        if (nearest >= 0 && enter >= nearest) continue;
        // Pieces ending inside the box, each probed back to where the last ended.
        for (double t = std::min(enter + kProbeStep, leave), last = std::max(0.0, enter - kProbeStep);;
             last = t, t = std::min(t + kProbeStep, leave)) {
            const FixedVec3 point = at(t), start = at(last);
            ProbeRecord record;
            if (solid.object->ProbeCollision(point, {point.x - start.x, point.y - start.y, 0}, record, nullptr) &&
                record.fraction != 0 && std::fabs(record.hitNormal.z) <= kMostUpwardFace) {
                const double metres = std::hypot(record.hitPoint.x / 65536.0 - x, record.hitPoint.y / 65536.0 - y);
                if (nearest < 0 || metres < nearest) nearest = metres;
                break;
            }
            if (t >= leave || (nearest >= 0 && t >= nearest)) break;
        }
    }
    return nearest;
}

} // namespace

std::array<uint8_t, 8> EchoLevels(double metres) {
    std::array<uint8_t, 8> levels{};
    if (metres < 0 || metres > kEchoReach) return levels;
    const double strength = kEchoStrongest * (1 - metres / kEchoReach);
    // The line a delay falls on, counted 0..7 on the lines' geometric scale.
    const double frames = 2 * metres / kSpeedOfSound * kFramesPerSecond;
    const double first = kEchoLineDelays.front(), last = kEchoLineDelays.back();
    const double at = frames <= first ? 0
                      : frames >= last ? 7
                                       : 7 * std::log(frames / first) / std::log(last / first);
    const auto lower = static_cast<size_t>(std::min(6.0, std::floor(at)));
    const double upperShare = std::clamp(at - static_cast<double>(lower), 0.0, 1.0);
    const long whole = std::lround(strength), upper = std::lround(strength * upperShare);
    levels[lower] = static_cast<uint8_t>(whole - upper);
    levels[lower + 1] = static_cast<uint8_t>(upper);
    return levels;
}

void LayEchoTables(const World& world, DrivePath& path) {
    const std::vector<EchoSolid> solids = SolidsOf(world);
    for (PathNode& node : path.nodes) {
        // Right is (dy, -dx) of the node's direction on the ground.
        double dx = node.direction.y, dy = -node.direction.x;
        const double length = std::hypot(dx, dy);
        if (length < 1e-6) continue;
        dx /= length;
        dy /= length;
        float a = node.leftRoadLimit + kBandMargin, b = node.rightRoadLimit - kBandMargin;
        if (b - a < kNarrowestBands) {
            const float widen = (kNarrowestBands - (b - a)) / 2;
            a -= widen;
            b += widen;
        }
        for (int32_t band = 0; band < kLateralBandCount; ++band) {
            const double lateral = a + (b - a) * band / (kLateralBandCount - 1);
            const FixedVec3 from{node.position.x + ToFixed(dx * lateral), node.position.y + ToFixed(dy * lateral),
                                 node.position.z + ToFixed(kEchoProbeHeight)};
            const std::array<uint8_t, 8> left = EchoLevels(NearestFace(solids, from, -dx, -dy));
            const std::array<uint8_t, 8> right = EchoLevels(NearestFace(solids, from, dx, dy));
            auto& table = node.echo[static_cast<size_t>(band)];
            std::copy(left.begin(), left.end(), table.begin());
            std::copy(right.begin(), right.end(), table.begin() + 8);
        }
    }
    path.flags |= PATH_ECHO_TABLES;
}

double EchoingShare(const DrivePath& path) {
    int32_t sides = 0, echoing = 0;
    for (const PathNode& node : path.nodes) {
        for (const auto& band : node.echo) {
            for (const size_t first : {size_t{0}, size_t{8}}) {
                ++sides;
                if (std::any_of(band.begin() + first, band.begin() + first + 8, [](uint8_t v) { return v != 0; }))
                    ++echoing;
            }
        }
    }
    return sides > 0 ? static_cast<double>(echoing) / sides : 0;
}

} // namespace qv::datagen::track

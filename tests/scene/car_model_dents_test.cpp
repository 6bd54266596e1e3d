// Dents in a car's node trees: the points within a dent pushed in (roughened
// by their place), their normals worked out again from the faces around
// them, the children moved; always rebuilt from the undamaged shape. The
// simulation's half (contact points, wheels) is the same with and without
// graphics.
#include "tests/support/bits_hash.h"
#include "tests/support/recording_engine.h"
#include "tests/support/test_cars.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qv::test {
namespace {

CarDent MakeDent(uint8_t point, uint8_t strength, int x, int y, int z) {
    const auto word = static_cast<uint16_t>((x & 31) << 11 | (y & 31) << 6 | (z & 31) << 1);
    return CarDent{{point, strength, static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)}};
}

constexpr int32_t kMetre = 65536;

// A car of one contact point at the origin whose level 0 is a flat 3 x 3
// grid of points `spacing` apart at z = 0, facing up, with one child node.
struct MeshDentCar {
    CarObject car;
    ModelNode* node = nullptr;

    MeshDentCar(float dentSize, int32_t spacing, FixedVec3 childPlace) {
        car.dentSize = dentSize;
        car.points.resize(1);
        car.undamagedPoints = {FixedVec3{}};
        auto level = std::make_unique<ModelNode>();
        for (int32_t y = -1; y <= 1; ++y) {
            for (int32_t x = -1; x <= 1; ++x) {
                ModelVertex v;
                v.position = {x * spacing, y * spacing, 0};
                v.normal = {0, 0, kMetre};
                level->vertices.push_back(v);
            }
        }
        // Two triangles per cell, (second - first) x (third - first) up.
        for (uint16_t y = 0; y < 2; ++y) {
            for (uint16_t x = 0; x < 2; ++x) {
                const auto at = [](uint16_t cx, uint16_t cy) { return static_cast<uint16_t>(cy * 3 + cx); };
                level->triangles.push_back({{at(x, y), at(x + 1, y), at(x + 1, y + 1)}});
                level->triangles.push_back({{at(x, y), at(x + 1, y + 1), at(x, y + 1)}});
            }
        }
        auto child = std::make_unique<ModelNode>();
        child->transform.position = childPlace;
        level->children.push_back(std::move(child));
        node = level.get();
        car.visual.lodNodes[0] = std::move(level);
        Keep();
        car.RestoreMesh(true);
    }
    // Makes the current shape the undamaged one.
    void Keep() {
        UndamagedLevel& copy = car.visual.undamaged[0];
        copy = UndamagedLevel();
        for (const ModelVertex& v : node->vertices) {
            copy.positions.push_back(v.position);
            copy.normals.push_back(v.normal);
        }
        copy.childPositions.push_back(node->children[0]->transform.position);
        copy.made = true;
    }
    void Rebuild() {
        car.RestoreMesh(true);
        car.ApplyDents();
    }
    uint64_t Hash() const {
        BitsHash hash;
        for (const ModelVertex& v : node->vertices) {
            hash.Add(v.position);
            hash.Add(v.normal);
        }
        hash.Add(node->children[0]->transform.position);
        hash.Add(car.points[0].local);
        return hash.value;
    }
    bool Undamaged() const {
        const UndamagedLevel& copy = car.visual.undamaged[0];
        for (size_t i = 0; i < node->vertices.size(); ++i) {
            if (!(node->vertices[i].position == copy.positions[i]) ||
                !(node->vertices[i].normal == copy.normals[i]))
                return false;
        }
        return node->children[0]->transform.position == copy.childPositions[0];
    }
};

TEST(CarModelDents, PointsWithinADentGoInAndTheirNormalsFollowTheFaces) {
    // R = 1: the grid's edge points lie exactly R from the centre, its corners beyond.
    MeshDentCar d(2, kMetre, {0, 0, kMetre / 2});
    const std::vector<ModelVertex> before = d.node->vertices;

    // Strength 0 and a point index the car does not have change nothing at all.
    for (const CarDent& dent : {MakeDent(0, 0, 0, 0, -15), MakeDent(7, 255, 0, 0, -15)}) {
        d.car.dentCount = 0;
        d.car.AddDent(dent);
        d.Rebuild();
        EXPECT_TRUE(d.Undamaged());
        EXPECT_EQ(d.car.points[0].local.z, 0);
    }

    d.car.dentCount = 0;
    d.car.AddDent(MakeDent(0, 255, 0, 0, -15)); // straight down, the full depth of 1 m
    d.Rebuild();
    const ModelVertex& centre = d.node->vertices[4];
    // Roughened: between half and all of the depth.
    EXPECT_LE(centre.position.z, -kMetre / 2);
    EXPECT_GE(centre.position.z, -kMetre);
    EXPECT_EQ(centre.position.x, 0);
    for (size_t i = 0; i < before.size(); ++i) {
        if (i == 4) continue;
        EXPECT_EQ(d.node->vertices[i].position, before[i].position) << i; // exactly R away or beyond
        EXPECT_EQ(d.node->vertices[i].normal, before[i].normal) << i;
    }
    // The pit's faces all lean in, so the bottom still faces up, at unit length.
    EXPECT_GT(centre.normal.z, kMetre * 99 / 100);
    EXPECT_NEAR(centre.normal.x, 0, 2);
    EXPECT_NEAR(centre.normal.y, 0, 2);
    // Behind the centre the child gets the full depth: (1 - 0.25) x 1 m.
    EXPECT_EQ(d.node->children[0]->transform.position.z, kMetre / 2 - kMetre * 3 / 4);

    // A second dent from the moved contact point; rebuilt, the same bits again.
    d.car.AddDent(MakeDent(0, 100, 15, 0, 0));
    d.Rebuild();
    const uint64_t twice = d.Hash();
    d.Rebuild();
    EXPECT_EQ(d.Hash(), twice);
    d.car.RestoreMesh(true);
    EXPECT_TRUE(d.Undamaged());
}

TEST(CarModelDents, APointExactlyAtTheDepthLimitStays) {
    // A reach whose depth limit (R x 0.333) is a whole number of 16.16 steps.
    float R = 0;
    int32_t limit = 0;
    for (int32_t k = 21000; k < 23000 && limit == 0; ++k) {
        const float candidate = static_cast<float>(k) / kMetre / 0.333f;
        if (candidate * 0.333f == static_cast<float>(k) / kMetre) {
            R = candidate;
            limit = k;
        }
    }
    ASSERT_NE(limit, 0);
    MeshDentCar d(R * 2, kMetre * 2, {0, 0, 0});
    // Below the centre (in front of a dent going down): exactly at the limit, and one step short of it.
    d.node->vertices[0].position = {0, 0, -limit};
    d.node->vertices[1].position = {0, 0, -(limit - 1)};
    d.Keep();
    d.car.AddDent(MakeDent(0, 255, 0, 0, -15));
    d.Rebuild();
    EXPECT_EQ(d.node->vertices[0].position.z, -limit);
    EXPECT_LT(d.node->vertices[1].position.z, -(limit - 1));
}

// The contact points and wheels after a set of dents, with and without a
// device (and so with and without node trees to dent); a model rebuild with
// graphics leaves them as they are.
uint64_t DentedCarHash(bool graphics) {
    std::unique_ptr<RecordingEngine> engine;
    if (graphics) {
        engine = std::make_unique<RecordingEngine>();
        if (!engine->Create()) return 0;
    }
    UseTestCarBodies();
    const auto car = LoadTestCar("TA2");
    if (!car || car->points.size() < 4 || (car->visual.model != nullptr) != graphics) return 0;
    car->AddDent(MakeDent(0, 200, 0, 0, -15));
    car->AddDent(MakeDent(3, 90, 7, -3, 2));
    car->AddDent(MakeDent(0, 255, -15, 4, 0));
    car->AddDent(MakeDent(250, 255, 0, 15, 0)); // no such point: dropped
    car->RestoreMesh(true);
    car->ApplyDents();
    if (graphics) {
        const ModelNode& level0 = *car->visual.lodNodes[0];
        bool moved = false;
        for (size_t i = 0; i < level0.vertices.size(); ++i)
            moved |= !(level0.vertices[i].position == car->visual.undamaged[0].positions[i]);
        if (!moved) return 0;
        car->ReloadSkin();
    }
    BitsHash hash;
    for (const ContactPoint& point : car->points) hash.Add(point.local);
    for (const CarWheel& wheel : car->wheels) hash.Add(wheel.mountPoint);
    return hash.value;
}

TEST(CarModelDents, DentsDeterminismHeadlessAndWithGraphics) {
    const uint64_t headless = DentedCarHash(false);
    const uint64_t drawn = DentedCarHash(true);
    EXPECT_NE(headless, 0u);
    EXPECT_EQ(headless, drawn);
    EXPECT_EQ(headless, 0x071323f2c3da90bcu) << std::hex << headless; // the same bits in every build
}

} // namespace
} // namespace qv::test

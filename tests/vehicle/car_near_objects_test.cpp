// A car's near-object lists: which world objects the contact detection's
// offers leave in them.
#include "vehicle/car_object.h"

#include "core/fixed_point.h"
#include "world/curved_surface.h"
#include "world/world_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qv {
namespace {

// An object that stands where the test puts its bounding sphere.
class Block : public WorldObject {
public:
    bool Read(DataFile& /*stream*/, int32_t /*version*/) override { return true; }
    int32_t TypeId() const override { return WOT_STATIC_SHAPE; }
    void UpdateBounds() override {}
};

// The centre sits one radius above `lowest`, so the sphere's lowest point is exactly that height
// and a case can aim one fixed-point unit to either side of a limit.
std::unique_ptr<Block> BlockFrom(int32_t lowest) {
    auto block = std::make_unique<Block>();
    block->boundCentre = {0, 0, lowest + kFixedOne};
    block->boundRadius = kFixedOne;
    return block;
}

// A car whose box top stands 1.25 m above its predicted position at z = 10 m.
std::unique_ptr<CarObject> CarAtTen() {
    auto car = std::make_unique<CarObject>();
    car->predictedPosition = {0, 0, 10 * kFixedOne};
    car->boxMaxZ = 1.25f;
    return car;
}

TEST(CarNearObjects, OnlyObjectsReachingBelowTheCarsTopThatTakeShadows) {
    // 10 m plus 1.25 m gives 11.25 m. The product comes before the division, since 5 / 4 alone
    // would be the integer 1.
    constexpr int32_t kTop = 10 * kFixedOne + kFixedOne * 5 / 4;
    struct Case {
        const char* what;
        int32_t lowest;
        uint8_t noShadow;
        bool taken;
    };
    // The limit is strict: one unit under the top is taken, the top itself is not. The last block
    // reaches down to 0, so only its flag can keep it out.
    const Case cases[] = {
        {"below the top", kTop - 1, 0, true}, {"far below", -100 * kFixedOne, 0, true},
        {"at the top", kTop, 0, false},       {"above the top", kTop + kFixedOne, 0, false},
        {"taking no shadows", 0, 1, false},
    };
    for (const Case& c : cases) {
        auto car = CarAtTen();
        auto block = BlockFrom(c.lowest);
        block->noShadow = c.noShadow;
        car->AddNearObject(*block);
        EXPECT_EQ(car->nearObjects.count, c.taken ? 1 : 0) << c.what;
        if (c.taken) {
            EXPECT_EQ(car->nearObjects.objects[0], block.get()) << c.what;
        }
        EXPECT_EQ(car->groundShadowObjects.count + car->sunShadowObjects.count, 0) << c.what;
    }
}

TEST(CarNearObjects, ACurvedSurfaceReachesDownToItsLowestPoint) {
    auto car = CarAtTen();
    CurvedSurfaceObject surface;
    surface.boundCentre = {0, 0, 0};
    surface.boundRadius = kFixedOne;  // its sphere lies below the car's top ...
    // 12 m is above the top at 11.25 m and is refused, although the sphere reaches down to -1 m;
    // the 11 m set next is below the top and is taken.
    surface.lowestZ = 12 * kFixedOne; // ... but the built surface does not
    car->AddNearObject(surface);
    EXPECT_EQ(car->nearObjects.count, 0);
    surface.lowestZ = 11 * kFixedOne;
    car->AddNearObject(surface);
    EXPECT_EQ(car->nearObjects.count, 1);
}

TEST(CarNearObjects, TheSeventeenthIsDroppedAndClearingEmptiesAllThreeLists) {
    auto car = CarAtTen();
    // Growing the vector moves the pointers but not the blocks, so the addresses compared below
    // stay good.
    std::vector<std::unique_ptr<Block>> blocks;
    for (int i = 0; i < kCarNearObjectCount + 1; ++i) {
        blocks.push_back(BlockFrom(0));
        car->AddNearObject(*blocks.back());
    }
    ASSERT_EQ(car->nearObjects.count, kCarNearObjectCount);
    for (int i = 0; i < kCarNearObjectCount; ++i) EXPECT_EQ(car->nearObjects.objects[i], blocks[i].get());

    // Offers leave these two counts at zero, so they are set by hand to give clearing something to
    // undo.
    car->groundShadowObjects.count = 3;
    car->sunShadowObjects.count = 4;
    car->ClearNearObjectLists();
    EXPECT_EQ(car->nearObjects.count + car->groundShadowObjects.count + car->sunShadowObjects.count, 0);
    // The block that found no room before now takes slot 0.
    car->AddNearObject(*blocks.back());
    EXPECT_EQ(car->nearObjects.objects[0], blocks.back().get());
}

} // namespace
} // namespace qv

// The skin use list: skins in use (a race player's car skin or helmet or
// another texture its model loaded, a player's chosen car and colours while
// it has no car, the built-in helmet)
// after every other skin, those oldest first; at most 68 entries.
#include "core/message_lines.h"
#include "core/string_helpers.h"
#include "gfx/skin_use.h"
#include "gfx/textures.h"
#include "race/race_state.h"
#include "scene/race_skins.h"
#include "tests/support/message_area.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace {

class SkinUse : public testing::Test {
protected:
    void SetUp() override {
        ForgetAllSkins();
        ClearMessageLines();
    }
    void TearDown() override {
        if (g_raceState)
            for (RacePlayer& player : g_raceState->players) player.car = nullptr;
        DeleteRaceState();
        ForgetAllSkins();
        ClearMessageLines();
    }
    // A skin texture record, noted as used now.
    const TextureObject* Use(const std::string& name) {
        auto& texture = textures.emplace_back(std::make_unique<TextureObject>());
        texture->name = name;
        NoteSkinUse(texture.get());
        return texture.get();
    }
    std::vector<std::string> ListNames() {
        SkinUseList list;
        int32_t count = 0;
        BuildSkinUseList(list, count);
        std::vector<std::string> names;
        for (int32_t i = 0; i < count; ++i) {
            const SkinUseEntry& e = list[static_cast<size_t>(i)];
            names.push_back(std::string(e.name.data()) + (e.inUse == kSkinStillInUse ? "*" : ""));
        }
        return names;
    }
    std::vector<std::unique_ptr<TextureObject>> textures;
};

TEST_F(SkinUse, PlayersSkinsAndHelmetsAreInUse) {
    RaceState& race = CreateRaceState();
    race.playerCount = 2;
    CarObject car;
    CopyStringPadded(car.visual.skinName.data(), "FGT_BLUE", car.visual.skinName.size());
    CopyStringPadded(car.helmetSkin.data(), "STRIPES", car.helmetSkin.size());
    race.players[0].car = &car;
    // The second has chosen a car and colours but has no car yet.
    RacePlayer& waiting = race.players[1];
    CopyStringPadded(waiting.carChoice.carName.data(), "Vortex V8", waiting.carChoice.carName.size());
    CopyStringPadded(waiting.carChoice.colour.name.data(), "GREEN_AND_GOLD",
                     waiting.carChoice.colour.name.size());
    CopyStringPadded(waiting.join.helmet.data(), "DOTS", waiting.join.helmet.size());
    // A third slot past the player count is not looked at.
    CopyStringPadded(race.players[2].join.helmet.data(), "GHOST", race.players[2].join.helmet.size());

    struct Case {
        const char* name;
        bool inUse;
    };
    for (const Case& c :
         {Case{"FGT_BLUE", true}, Case{"fgt_blue", true}, Case{"HEL_STRIPES", true}, Case{"HEL_DOTS", true},
          Case{"VV8_GREEN_AND_GOLD", true}, Case{"TA2_GREEN_AND_GOLD", false}, Case{"HEL_DEFAULT", true},
          Case{"HEL_GHOST", false}, Case{"FGT_RED", false}, Case{"MHA_BLUE", false}, Case{"STRIPES", false},
          Case{"", false}})
        EXPECT_EQ(IsSkinInUse(c.name), c.inUse) << c.name;
    race.players[0].car = nullptr;
    DeleteRaceState();
    EXPECT_TRUE(IsSkinInUse("HEL_DEFAULT"));
    EXPECT_FALSE(IsSkinInUse("FGT_BLUE"));
}

TEST_F(SkinUse, InUseAfterTheRestOldestFirstAndAtMost68) {
    RaceState& race = CreateRaceState();
    race.playerCount = 1;
    CarObject car;
    CopyStringPadded(car.visual.skinName.data(), "MHA_MINE", car.visual.skinName.size());
    race.players[0].car = &car;
    Use("MHA_MINE");
    const TextureObject* again = Use("MHA_A");
    Use("HEL_DEFAULT");
    const TextureObject* drawn = Use("MHA_DRAWN");
    Use("MHA_B");
    // A texture the car's model loaded beside its skin (its glass) is in use too.
    Use("GLASSALP24");
    car.modelTextures.push_back(textures.back().get());
    NoteSkinUse(again); // used again: now the newest
    AdvanceSkinFrame();
    MarkSkinDrawn(drawn);
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"MHA_B", "MHA_A", "MHA_MINE*", "HEL_DEFAULT*",
                                                     "MHA_DRAWN*", "GLASSALP24*"}));
    AdvanceSkinFrame(); // drawn last frame only: no longer in use
    EXPECT_EQ(ListNames().front(), "MHA_DRAWN");
    EXPECT_TRUE(test::LiveLineTexts().empty());
    car.modelTextures.clear();

    // 69 skins: the list keeps the 68 lowest keys and says so.
    for (int i = SkinCount(); i < kMaxSkinUseEntries + 1; ++i) Use("TA2_S" + std::to_string(i));
    SkinUseList list;
    int32_t count = 0;
    EXPECT_FALSE(BuildSkinUseList(list, count));
    EXPECT_EQ(count, kMaxSkinUseEntries);
    EXPECT_STREQ(list[0].name.data(), "MHA_DRAWN");
    EXPECT_STREQ(list[static_cast<size_t>(count - 1)].name.data(), "MHA_MINE"); // the in-use ones come last
    EXPECT_EQ(test::LiveLineTexts(), std::vector<std::string>{"Too many skins in use"});
}

// The list names textures only while they live: freeing them all (a device
// shut down or reset) forgets every skin, so a later list reads no freed name.
TEST_F(SkinUse, FreeingTheTexturesForgetsTheirSkins) {
    Use("FGT_BLUE");
    Use("HEL_STRIPES");
    ASSERT_EQ(SkinCount(), 2);
    FreeAllTextures(false);
    EXPECT_EQ(SkinCount(), 0);
    EXPECT_TRUE(ListNames().empty());
}

} // namespace
} // namespace qv

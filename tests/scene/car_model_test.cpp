// A car's drawable model on the recording device: its own node trees per
// level, the batched body, shadow and lamp meshes, colours by surface name and
// the plate strip of its slot.
#include "core/car_catalogue.h"
#include "core/string_helpers.h"
#include "gfx/mesh.h"
#include "gfx/number_plates.h"
#include "tests/support/recording_engine.h"
#include "tests/support/test_cars.h"
#include "vehicle/car_definition.h"
#include "vehicle/car_loading.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>

namespace qv::test {
namespace {

int32_t LevelCount(const CarVisual& visual) {
    int32_t levels = 0;
    while (levels < kMaxModelLods && visual.lodNodes[static_cast<size_t>(levels)]) ++levels;
    return levels;
}

bool HasPartNamed(const ObjectModel& model, const char* name) {
    for (const ModelPart& part : model.parts.entries) {
        if (EqualsNoCase(NameView(part.name), name)) return true;
    }
    return false;
}

TEST(CarModel, EveryBodyBuildsItsLevelsMeshesAndLamps) {
    UseTestCarBodies();
    RecordingEngine engine;
    ASSERT_TRUE(engine.Create());
    std::set<int32_t> bodies;
    int32_t allLamps = 0, tailAndBrakeOnly = 0;
    for (const CarCatalogueEntry& entry : CarCatalogue()) {
        if (!bodies.insert(entry.bodyModel).second) continue;
        SCOPED_TRACE(entry.code);
        const auto car = LoadTestCar(entry.code);
        ASSERT_NE(car, nullptr);
        CarVisual& visual = car->visual;
        ASSERT_NE(visual.model, nullptr);
        const int32_t levels = LevelCount(visual);
        EXPECT_EQ(levels, car->bodyModel->lodCount);
        // The car's own trees, shaped as the shared ones the simulation reads.
        for (int32_t level = 0; level < levels; ++level) {
            const ModelNode* own = visual.lodNodes[static_cast<size_t>(level)].get();
            ASSERT_NE(own, car->LodNode(level));
            EXPECT_EQ(own->vertices.size(), car->LodNode(level)->vertices.size());
            EXPECT_EQ(visual.undamaged[static_cast<size_t>(level)].positions.size(), own->vertices.size());
        }

        car->BuildBodyMeshes();
        ASSERT_NE(visual.bodyMesh, nullptr);
        EXPECT_EQ(visual.bodyMesh->name.substr(0, 3), "SOL");
        EXPECT_EQ(visual.bodyMesh->groupCount, levels); // a draw group per level
        bool blended = false;
        for (int32_t level = 0; level < levels; ++level) {
            for (const MaterialGroup& group : visual.lodNodes[static_cast<size_t>(level)]->groups)
                blended |= (group.flags & kGroupAlpha) != 0;
        }
        EXPECT_EQ(visual.alphaMesh != nullptr, blended);
        // The glass is the blended part: it waits for the alpha pass, so the world shows through it.
        EXPECT_EQ(blended, HasPartNamed(*visual.model, "glass"));
        // Level 1 in the shadow caster, its points kept after the box's eight corners.
        ASSERT_NE(visual.shadowMesh, nullptr);
        EXPECT_EQ(visual.shadowMesh->keptPositions.size(), 8 + visual.lodNodes[1]->vertices.size());

        int32_t lampMeshes = 0;
        for (const LampGroup& lamp : visual.lamps) {
            EXPECT_EQ(lamp.mesh != nullptr, lamp.parts[0] != nullptr);
            if (!lamp.mesh) continue;
            ++lampMeshes;
            EXPECT_EQ(lamp.mesh->name.substr(0, 3), "PRT");
            EXPECT_EQ(lamp.mesh->groupCount, levels);
        }
        // Every body has brake lamps, and tail lamps of their own or from the brakes.
        EXPECT_NE(visual.lamps[LAMP_BRAKE].mesh, nullptr);
        ASSERT_NE(visual.lamps[LAMP_TAIL].mesh, nullptr);
        EXPECT_EQ(EqualsNoCase(NameView(visual.lamps[LAMP_TAIL].parts[0]->name), "l_tail"),
                  HasPartNamed(*visual.model, "l_tail"));
        allLamps += lampMeshes == kLampGroupCount;
        tailAndBrakeOnly += lampMeshes == 2;
        // The second build waits for the meshes to be freed.
        Mesh* body = visual.bodyMesh;
        car->BuildBodyMeshes();
        EXPECT_EQ(visual.bodyMesh, body);
    }
    EXPECT_EQ(bodies.size(), static_cast<size_t>(kCarBodyModelCount));
    EXPECT_GT(allLamps, 0);         // road bodies
    EXPECT_GT(tailAndBrakeOnly, 0); // single-seaters
}

TEST(CarModel, LampsTakeTheirSideAndTailLampsFallBackToTheBrakes) {
    UseTestCarBodies();
    RecordingEngine engine;
    ASSERT_TRUE(engine.Create());
    const CarCatalogueEntry* road = nullptr;
    std::unique_ptr<CarObject> car;
    for (const CarCatalogueEntry& entry : CarCatalogue()) {
        car = LoadTestCar(entry.code);
        ASSERT_NE(car, nullptr);
        if (car->visual.lamps[LAMP_INDICATOR_LEFT].parts[0] && HasPartNamed(*car->visual.model, "l_tail")) {
            road = &entry;
            break;
        }
    }
    ASSERT_NE(road, nullptr);
    CarVisual& visual = car->visual;

    // The indicator groups split the same parts by the sign of x.
    const auto sidePoints = [&](int32_t group, int32_t& negative, int32_t& positive) {
        const LampGroup& lamp = visual.lamps[static_cast<size_t>(group)];
        Mesh mesh("lamp test");
        mesh.AllocateParts(1, 1);
        mesh.SetPartMaterial(0, nullptr, kVertexTypeFromMaterial);
        car->AddLampParts(mesh, *visual.lodNodes[0], nullptr, lamp.parts, 0xFFFF8000u, lamp.side);
        negative = positive = 0;
        for (const MeshVertex& v : mesh.parts[0].vertices) {
            negative += v.x < 0;
            positive += v.x > 0;
            EXPECT_EQ(v.diffuse, 0xFFFF8000u);
        }
        EXPECT_EQ(mesh.groupCount, 1);
        EXPECT_FALSE(mesh.parts[0].indices.empty());
    };
    int32_t negative = 0, positive = 0;
    sidePoints(LAMP_INDICATOR_LEFT, negative, positive);
    EXPECT_GT(negative, 0);
    EXPECT_EQ(positive, 0);
    sidePoints(LAMP_INDICATOR_RIGHT, negative, positive);
    EXPECT_EQ(negative, 0);
    EXPECT_GT(positive, 0);

    // Without "l_tail" parts the tail lamps are the brake lamps (not the high one).
    for (ModelPart& part : visual.model->parts.entries) {
        if (EqualsNoCase(NameView(part.name), "l_tail")) SetName(part.name, "l_gone");
    }
    car->FindLampParts(false);
    const LampGroup& tail = visual.lamps[LAMP_TAIL];
    ASSERT_NE(tail.parts[0], nullptr);
    for (const ModelPart* part : tail.parts) {
        if (!part) continue;
        const std::string_view name = NameView(part->name);
        EXPECT_TRUE(EqualsNoCase(name, "l_brk") || EqualsNoCase(name, "l_sbrk") ||
                    EqualsNoCase(name, "l_tbrk"))
            << name;
    }
    EXPECT_EQ(visual.lamps[LAMP_TAIL].mesh, nullptr); // found, not built
}

// Surfaces: a colour by the name's first two characters.
TEST(CarModel, ColoursGoToThePartsOfColourSurfaces) {
    ObjectModel model;
    const char* names[] = {"c2_trim", "D4_cabin", "X1_other", "C5_none", "e1_seat"};
    for (size_t i = 0; i < std::size(names); ++i) {
        ModelSurface surface;
        SetName(surface.name, names[i]);
        model.surfaces.push_back(surface);
        ModelMapping mapping;
        mapping.plainSurface = static_cast<int32_t>(i);
        model.mappings.push_back(mapping);
        ModelPart part;
        part.colour = {1, 2, 3, 0};
        part.mapping = static_cast<uint16_t>(i);
        model.parts.entries.push_back(part);
    }
    model.parts.groupCount = 1;
    model.parts.entriesPerGroup = static_cast<uint16_t>(model.parts.entries.size());
    model.subModels.push_back(model);
    const std::array<RgbColour, 4> colours{
        {{10, 20, 30, 0}, {40, 50, 60, 1}, {70, 80, 90, 0}, {100, 110, 121, 0}}};
    ApplyColoursToMaterials(model, colours);
    for (const ObjectModel* m : {&model, &model.subModels[0]}) {
        const auto& parts = m->parts.entries;
        const auto same = [](const RgbColour& a, const RgbColour& b) {
            return a.red == b.red && a.green == b.green && a.blue == b.blue && a.flags == b.flags;
        };
        EXPECT_TRUE(same(parts[0].colour, colours[1]));      // c2: colour 2 whole, flags too
        EXPECT_TRUE(same(parts[1].colour, {60, 66, 72, 0})); // D4: three fifths of colour 4
        EXPECT_TRUE(same(parts[2].colour, {1, 2, 3, 0}));    // X1: not a colour surface
        EXPECT_TRUE(same(parts[3].colour, {1, 2, 3, 0}));    // C5: no fifth colour
        EXPECT_TRUE(same(parts[4].colour, {4, 8, 12, 0}));   // e1: two fifths of colour 1
    }
}

// The built-in cars' rims take wheel colour 1; the default colours keep the
// rim's own finish as near as the channels' 10..160 allow.
TEST(CarModel, BuiltInRimsTakeWheelColourOneAndTheDefaultKeepsTheirFinish) {
    const auto same = [](const RgbColour& a, const RgbColour& b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    };
    for (int32_t i = 0; i < kCarCount; ++i) {
        SCOPED_TRACE(CarCatalogue()[static_cast<size_t>(i)].code);
        CarDefinition definition;
        ASSERT_TRUE(ReadBuiltInDefinition(i, definition));
        ASSERT_FALSE(definition.rimModel.parts.entries.empty());
        const RgbColour finish = definition.rimModel.parts.entries[0].colour;
        const auto inRange = [](uint8_t c) { return static_cast<uint8_t>(std::clamp<int>(c, 10, 160)); };
        EXPECT_TRUE(same(definition.colours[0].second[0],
                         {inRange(finish.red), inRange(finish.green), inRange(finish.blue), 0}));
        for (const ColourConfig& colours : definition.colours) {
            ObjectModel rim = definition.rimModel;
            ApplyColoursToMaterials(rim, colours.second);
            for (const ObjectModel* m : {&rim, &rim.subModels.at(0)})
                for (const ModelPart& part : m->parts.entries) EXPECT_TRUE(same(part.colour, colours.second[0]));
        }
    }
}

TEST(CarModel, PlateSlotFiveShowsTheSecondStripOfTheSecondPlateTexture) {
    UseTestCarBodies();
    RecordingEngine engine;
    ASSERT_TRUE(engine.Create());
    for (int32_t i = 0; i < 5; ++i) ASSERT_EQ(AcquireNumberPlate(("OTHER " + std::to_string(i)).c_str()), i);
    std::unique_ptr<CarObject> car;
    const ModelSurface* plate = nullptr;
    for (const CarCatalogueEntry& entry : CarCatalogue()) {
        car = LoadTestCar(entry.code);
        ASSERT_NE(car, nullptr);
        SetName(car->plateText, "QV 5");
        car->ReloadSkin();
        for (const ModelSurface& surface : car->visual.model->surfaces) {
            if (EqualsNoCase(NameView(car->visual.model->textures[surface.texture].name), "s_plate"))
                plate = &surface;
        }
        if (plate) break;
    }
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(car->plateSlot, 5);
    EXPECT_EQ(plate->vOffset, 32);
    EXPECT_EQ(plate->vExtent, 16);
    EXPECT_EQ(plate->uOffset, 0);
    EXPECT_EQ(plate->uExtent, 64);
    ASSERT_NE(PlateMaterial(1, false), nullptr);
    EXPECT_EQ(plate->material, PlateMaterial(1, false)); // slot 5 / 4 = texture 1
    EXPECT_NE(plate->material, PlateMaterial(0, false));
}

// The scene takes a car's plate slot for its plate text while the car lives.
TEST(CarLoading, PlatesTakeASlotWhileTheCarLives) {
    auto car = std::make_unique<CarObject>();
    ASSERT_TRUE(LoadCarDefinition(*car, "Tamber 2.0", 0, 0, 0, nullptr, 0, nullptr, 0, "QV 1234-long", false));
    EXPECT_EQ(std::string(car->plateText.data(), car->plateText.size()), "QV 1234-");
    EXPECT_EQ(car->plateSlot, -1); // no graphics, no plates

    test::RecordingEngine engine;
    ASSERT_TRUE(engine.Create());
    auto first = std::make_unique<CarObject>();
    auto second = std::make_unique<CarObject>();
    ASSERT_TRUE(LoadCarDefinition(*first, "Tamber 2.0", 0, 0, 0, nullptr, 0, nullptr, 0, "QV 1", false));
    ASSERT_TRUE(LoadCarDefinition(*second, "Tamber 2.0", 0, 0, 0, nullptr, 0, nullptr, 0, "QV 1", false));
    const int32_t shared = first->plateSlot;
    ASSERT_GE(shared, 0);
    EXPECT_EQ(second->plateSlot, shared);
    EXPECT_EQ(NumberPlate(shared).useCount, 2u);
    // A head read leaves the plate alone; a new load gives up the old slot.
    ASSERT_TRUE(LoadCarDefinition(*second, "Tamber 2.0", 0, 0, 0, nullptr, 0, nullptr, 0, "QV 2", true));
    EXPECT_EQ(second->plateSlot, shared);
    ASSERT_TRUE(LoadCarDefinition(*second, "Tamber 2.0", 0, 0, 0, nullptr, 0, nullptr, 0, nullptr, false));
    EXPECT_NE(second->plateSlot, shared);
    EXPECT_EQ(second->plateText, (std::array<char, 8>{}));
    EXPECT_EQ(NumberPlate(shared).useCount, 1u);
    const int32_t other = second->plateSlot;
    second.reset();
    first.reset();
    EXPECT_EQ(NumberPlate(shared).useCount, 0u);
    EXPECT_EQ(NumberPlate(other).useCount, 0u);
}

} // namespace
} // namespace qv::test

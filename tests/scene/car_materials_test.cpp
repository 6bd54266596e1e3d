// A car's own materials on the shared body model, on the recording device:
// each car takes the skin named after it through the skin budget, and the
// shared model keeps none of a car's.
#include "core/car_catalogue.h"
#include "core/string_helpers.h"
#include "gfx/material.h"
#include "gfx/model_materials.h"
#include "gfx/textures.h"
#include "tests/support/recording_engine.h"
#include "tests/support/test_cars.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// Where the build put the kit's compressed skins; empty when it made no content.
std::filesystem::path GeneratedSkins() {
    for (const char* build : {QV_BUILD_DIR, QV_SOURCE_DIR "/build"}) {
        const std::filesystem::path path = std::filesystem::path(build) / "game/data/skins_dds";
        if (std::filesystem::is_directory(path)) return path;
    }
    return {};
}

// The textures the car's materials give the surfaces named after the car,
// walking the model as the materials are listed: its surfaces, then each
// sub-model depth first. Counts every surface in `surfaces`.
void SkinTextures(const CarObject& car, const ObjectModel& model, size_t& surfaces,
                  std::vector<TextureObject*>& skins) {
    for (const ModelSurface& surface : model.surfaces) {
        const size_t index = surfaces++;
        const bool named = surface.texture < model.textures.size() &&
                           (model.textures[surface.texture].flags & kTexturePlainColour);
        if (!named || index >= car.modelMaterials.size()) continue;
        const Material* material = car.modelMaterials[index];
        skins.push_back(material ? material->texture : nullptr);
    }
    for (const ObjectModel& sub : model.subModels) SkinTextures(car, sub, surfaces, skins);
}

TEST(CarMaterials, EachCarTakesTheSkinNamedAfterItAndTheBodyKeepsNone) {
    const std::filesystem::path skins = GeneratedSkins();
    if (skins.empty()) GTEST_SKIP() << "this build made no content";
    UseTestCarBodies();
    RecordingEngine engine;
    ASSERT_TRUE(engine.Create());
    // Two catalogue cars on one body, and a third whose skin file is not there.
    std::vector<const CarCatalogueEntry*> pair;
    for (const CarCatalogueEntry& a : CarCatalogue()) {
        for (const CarCatalogueEntry& b : CarCatalogue()) {
            if (pair.empty() && &a != &b && a.bodyModel == b.bodyModel) pair = {&a, &b};
        }
    }
    ASSERT_EQ(pair.size(), 2u);
    const std::filesystem::path folder = engine.Folder().Path() / "data" / "skins_dds";
    std::filesystem::create_directories(folder);
    for (const CarCatalogueEntry* entry : pair) {
        const std::string file = std::string(entry->code) + "_DEFAULT.dds";
        std::filesystem::copy_file(skins / file, folder / file);
    }
    // The bodies' glass lies beside the skins: without it a car misses a texture.
    std::filesystem::copy_file(skins / "GLASSALP24.dds", folder / "GLASSALP24.dds");

    TextureObject* seen = nullptr;
    for (const CarCatalogueEntry* entry : pair) {
        SCOPED_TRACE(entry->code);
        const auto car = LoadTestCar(entry->code);
        ASSERT_NE(car, nullptr);
        EXPECT_FALSE(car->skinMissing);
        size_t surfaces = 0;
        std::vector<TextureObject*> skins;
        SkinTextures(*car, *car->bodyModel, surfaces, skins);
        EXPECT_EQ(car->modelMaterials.size(), surfaces); // one per surface, sub-models' too
        ASSERT_FALSE(skins.empty());
        TextureObject* skin = skins[0];
        ASSERT_NE(skin, nullptr);
        for (TextureObject* t : skins) EXPECT_EQ(t, skin);
        // The colour configuration's skin name: "<code>_Default", found in any case.
        EXPECT_TRUE(EqualsNoCase(skin->name, (std::string(entry->code) + "_Default").c_str())) << skin->name;
        EXPECT_NE(skin, seen);
        EXPECT_NE(std::find(car->modelTextures.begin(), car->modelTextures.end(), skin), car->modelTextures.end());
        seen = skin;
        for (const ModelSurface& surface : car->bodyModel->surfaces) EXPECT_EQ(surface.material, nullptr);
    }

    for (const CarCatalogueEntry& other : CarCatalogue()) {
        if (&other == pair[0] || &other == pair[1]) continue;
        const auto car = LoadTestCar(other.code);
        ASSERT_NE(car, nullptr);
        EXPECT_TRUE(car->skinMissing) << other.code; // the default material stands in
        break;
    }
}

} // namespace
} // namespace qv::test

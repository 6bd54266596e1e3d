// The layouts' restricted-area markers: a marshal in orange overalls
// standing (kind 1), pointing left (kind 2) and pointing right (kind 3),
// facing along +y. Plain colours, two levels of detail: rounded shapes near,
// plain boxes far.
#include "tools/datagen/marker_models.h"

#include "platform/files.h"
#include "scene/layout_markers.h"
#include "tools/datagen/content_set.h"
#include "tools/datagen/model_builder.h"
#include "world/layout.h"

#include <algorithm>
#include <string>

namespace qv::datagen {

namespace {

// Part indices from the builder, handed to each box to choose its colour.
struct MarshalParts {
    int32_t overalls, band, skin, boots;
};

// One box of the figure at both levels: rounded near, square far.
void AddBox(ModelBuilder& builder, Vec3 centre, Vec3 half, int32_t part) {
    // Four fifths of the smallest half size keeps the rounding inside the box: a leg of half sizes
    // 0.08, 0.08 and 0.4 gets a radius of 0.064.
    const double radius = std::min({half.x, half.y, half.z}) * 0.8;
    builder.Add(RoundedBox(centre, half, radius, part, false, 1, 2), 0, Side::Single);
    builder.Add(RoundedBox(centre, half, 0, part, false, 1, 0), 1, Side::Single);
}

// An arm from the shoulder at x = `shoulder`: hanging, or held out sideways.
void AddArm(ModelBuilder& builder, const MarshalParts& parts, double shoulder, bool pointing) {
    // The sign of the shoulder's x sends the arm outwards, away from the body, on either side.
    const double side = shoulder < 0 ? -1 : 1;
    if (pointing) {
        // The sleeve runs 0.6 out from the shoulder and the hand from there to 0.72, so a shoulder
        // at -0.28 puts the fingertips at x = -1.
        AddBox(builder, {shoulder + side * 0.3, 0, 1.42}, {0.3, 0.06, 0.06}, parts.overalls);
        AddBox(builder, {shoulder + side * 0.66, 0, 1.42}, {0.06, 0.05, 0.05}, parts.skin);
    } else {
        // Sleeve from z = 0.9 to 1.46, with the hand directly below it down to 0.78.
        AddBox(builder, {shoulder + side * 0.02, 0, 1.18}, {0.06, 0.06, 0.28}, parts.overalls);
        AddBox(builder, {shoulder + side * 0.02, 0, 0.84}, {0.05, 0.05, 0.06}, parts.skin);
    }
}

} // namespace

// Builds the figure from the ground up to z = 1.76. The texture, mapping and parts come first
// because the boxes refer to parts by index. A kind that is neither pointing value gets two
// hanging arms.
ObjectModel MakeMarshalModel(int32_t kind, std::string& error) {
    ObjectModel model;
    ModelBuilder builder(model, "marshal" + std::to_string(kind));
    const int32_t plain = builder.AddTexture("");
    const int32_t matte =
        builder.AddPlainMapping("MATTE", builder.AddSurface("MATTE", plain, kSurfaceOwnTexture));
    const MarshalParts parts{builder.AddPart("overalls", {240, 124, 20, 0}, matte),
                             builder.AddPart("band", {220, 230, 200, 0}, matte),
                             builder.AddPart("skin", {214, 170, 140, 0}, matte),
                             builder.AddPart("boots", {40, 40, 44, 0}, matte)};
    // Must match the two levels AddBox fills; GenerateMarkerModels checks for the same count after
    // reading the file back.
    model.lodCount = 2;
    model.lodDistances = {40 * kFixedOne, 300 * kFixedOne, 0, 0};
    for (const double x : {-0.1, 0.1}) {
        // Centred a little forward in y, so the boot reaches 0.14 ahead and only 0.1 behind.
        AddBox(builder, {x, 0.02, 0.05}, {0.06, 0.12, 0.05}, parts.boots);
        AddBox(builder, {x, 0, 0.5}, {0.08, 0.08, 0.4}, parts.overalls);
    }
    AddBox(builder, {0, 0, 1.2}, {0.22, 0.12, 0.3}, parts.overalls);
    // 0.005 larger than the torso in x and y, so the band stands out from the overalls instead of
    // sharing their faces.
    AddBox(builder, {0, 0, 1.02}, {0.225, 0.125, 0.04}, parts.band);
    AddBox(builder, {0, 0, 1.64}, {0.1, 0.11, 0.12}, parts.skin);
    AddArm(builder, parts, -0.28, kind == MARSHAL_POINT_LEFT);
    AddArm(builder, parts, 0.28, kind == MARSHAL_POINT_RIGHT);
    error = builder.Finish();
    return model;
}

namespace {

// Stops at the first kind that fails, leaving the files already written in place.
void GenerateMarkerModels(ContentSet& content) {
    if (!platform::CreateFolders("data\\misc")) {
        content.Fail("cannot make data\\misc");
        return;
    }
    for (int32_t kind = 1; kind <= kLayoutMarkerKinds; ++kind) {
        std::string error;
        const ObjectModel model = MakeMarshalModel(kind, error);
        const std::string path = LayoutMarkerModelPath(kind);
        ObjectModel read;
        // The order matters: a model with a build error is not saved, and only a saved file is
        // read back. An empty error at this point means the saving, loading or level count failed,
        // hence the general message.
        if (!error.empty() || !model.SaveFile(nullptr, path.c_str()) ||
            !read.LoadFile(nullptr, path.c_str(), false, nullptr) || read.lodCount != 2) {
            content.Fail(path + ": " + (error.empty() ? "not written and read back" : error));
            return;
        }
    }
}

} // namespace

QV_DATAGEN_STEP(225, "layout markers", GenerateMarkerModels);

} // namespace qv::datagen

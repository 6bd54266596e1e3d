#include "tools/datagen/track/start_light_gantry.h"

#include "tools/datagen/fixed_metres.h"
#include "tools/datagen/model_builder.h"
#include "tools/datagen/track/solid_objects.h"
#include "tools/datagen/track/track_compiler.h"
#include "world/object_shape.h"
#include "world/placed_object.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qv::datagen::track {

namespace {

// The beam's underside above the road, and how far ahead of a grid's front
// row the gantry stands.
constexpr double kClearance = 5.5;
constexpr double kAheadOfGrid = 6;
// Posts stand this far beyond the barriers' feet, their feet below the road.
constexpr double kPostMargin = 0.6;
constexpr double kPostDepth = 1.5;

} // namespace

ObjectModel MakeStartLightGantry(double halfSpan, std::string& error) {
    ObjectModel model;
    ModelBuilder builder(model, "start_lights");
    const int32_t plain = builder.AddTexture("");
    const int32_t matte =
        builder.AddPlainMapping("MATTE", builder.AddSurface("MATTE", plain, kSurfaceOwnTexture));
    const int32_t steel = builder.AddPart("steel", {150, 154, 160, 0}, matte);
    const int32_t housing = builder.AddPart("housing", {28, 28, 30, 0}, matte);
    // The lamps in the light groups' names, lit colours (the world dims them while off).
    const std::array<int32_t, 4> lamps = {builder.AddPart("l_red1", {230, 24, 24, 0}, matte),
                                          builder.AddPart("l_red2", {230, 24, 24, 0}, matte),
                                          builder.AddPart("l_red3", {230, 24, 24, 0}, matte),
                                          builder.AddPart("l_green", {24, 230, 24, 0}, matte)};
    model.lodCount = 2;
    model.lodDistances = {200 * kFixedOne, 2000 * kFixedOne, 0, 0};
    const double post = halfSpan + kPostMargin;
    for (int32_t lod = 0; lod < 2; ++lod) {
        auto box = [&](Vec3 centre, Vec3 half, int32_t part) {
            builder.Add(RoundedBox(centre, half, 0, part, false, 1, 0), lod, Side::Single);
        };
        const double beam = kClearance + 0.4;
        for (double x : {-post, post}) box({x, 0, (beam + 0.4 - kPostDepth) / 2}, {0.2, 0.2, (beam + 0.4 + kPostDepth) / 2}, steel);
        box({0, 0, beam}, {post + 0.2, 0.25, 0.4}, steel);
        // Two housings either side of the middle, the lamps on their backs (towards the grid).
        for (double side : {-1.0, 1.0}) {
            const double middle = side * std::min(2.2, halfSpan * 0.4);
            box({middle, -0.1, beam - 0.9}, {1.1, 0.3, 0.5}, housing);
            if (lod == 1) continue;
            for (int32_t k = 0; k < 4; ++k) {
                const double x = middle - 0.75 + 0.5 * k;
                for (double z : {beam - 1.1, beam - 0.7})
                    box({x, -0.44, z}, {0.15, 0.05, 0.15}, lamps[static_cast<size_t>(k)]);
            }
        }
    }
    error = builder.Finish();
    return model;
}

bool AddStartLightGantries(const TrackDesign& design, WorldFileContents& world, std::string& error) {
    if (!design.startLightGantry || design.grids.empty()) return true;
    // One shape for every gantry: as wide as the widest road under one.
    double halfSpan = 0;
    for (const GridDesign& grid : design.grids) {
        const RoadDesign& road = design.roads[grid.road];
        const std::vector<CrossSectionPoint> section = road.CrossSection(grid.station);
        for (const int32_t sign : {-1, 1})
            halfSpan = std::max(halfSpan, std::fabs(section[RoadDesign::BarrierFoot(sign, section.size())].lateral));
    }
    ObjectShape shape;
    shape.kind = SHAPE_OBJECT_MODEL;
    shape.scale = 1;
    shape.model = std::make_unique<ObjectModel>(MakeStartLightGantry(halfSpan, error));
    if (!error.empty()) {
        error = "the start-light gantry: " + error;
        return false;
    }
    world.shapes.push_back(std::move(shape));
    const int16_t index = static_cast<int16_t>(world.shapes.size() - 1);
    for (const GridDesign& grid : design.grids) {
        const RoadDesign& road = design.roads[grid.road];
        const double s = road.centre.Wrap(grid.station + (grid.reversed ? -kAheadOfGrid : kAheadOfGrid));
        const CentrePoint c = road.centre.At(s);
        auto gantry = std::make_unique<PlacedObject>(FixedVec3{ToFixed(c.x), ToFixed(c.y), 0});
        gantry->placedFlags = kPlacedStartLight;
        gantry->shape = index;
        // The model's +y along the grid's way: its lamps face the grid.
        gantry->heading = Heading(c.heading + (grid.reversed ? kPi / 2 : -kPi / 2));
        gantry->height = static_cast<float>(road.CentreHeight(s));
        gantry->configMask = DirectionMask(grid.configs, grid.reversed);
        world.objects.push_back(std::move(gantry));
    }
    return true;
}

} // namespace qv::datagen::track

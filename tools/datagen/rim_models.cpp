// Rim models: spokes between a hub and the rim's inner wall, their count,
// width and dish set by the rim style; the barrel itself is turned from the
// wheel profile and the outline, not modelled here.
#include "tools/datagen/rim_models.h"

#include "tools/datagen/model_builder.h"
#include "tools/datagen/shape_geometry.h"

#include <array>

namespace qv::datagen {
namespace {

// A style's look: spoke count, spoke width (share of the inner radius), how
// far the spokes' outer ends stand out of the mid-plane (share of the half
// width) and the finish.
struct RimStyle {
    int32_t spokes;
    double spokeWidth;
    double dish;
    RgbColour colour;
};

RimStyle StyleOf(int32_t style) {
    const int32_t k = style - kFirstRimStyle;
    static constexpr std::array<RgbColour, 4> finishes{kRimSilver, kRimAnthracite, kRimSilver, kRimGold};
    RgbColour colour = finishes[static_cast<size_t>(k % 4)];
    if (k % 7 == 6) colour = kRimWhite;
    return {4 + k % 5 + (k % 3 == 2 ? 2 : 0), 0.06 + 0.02 * (k % 3), 0.2 + 0.15 * (k % 4), colour};
}

// One spoke: a flat bar from the hub to the inner wall at angle `a`, in the
// wheel's axes (x along the axle, outwards; y and z in the wheel plane).
MeshPiece Spoke(double a, double innerR, double halfWidth, const RimStyle& style, int32_t part) {
    const double hubR = innerR * 0.24;
    const double c = Cos(a), s = Sin(a);
    const double across = innerR * style.spokeWidth;
    const Vec3 radial{0, c, s};
    const Vec3 side{0, -s, c};
    // The spoke runs from the hub face out to the wall, standing out by the dish.
    const double hubX = halfWidth * 0.55;
    const double rimX = halfWidth * (0.55 - style.dish);
    const double thick = 0.012;
    MeshPiece piece;
    const Vec3 ends[2] = {radial * hubR + Vec3{hubX, 0, 0}, radial * (innerR * 0.97) + Vec3{rimX, 0, 0}};
    // Eight corners: end e, side +-, face front/back.
    int32_t corner[2][2][2];
    for (int e = 0; e < 2; ++e)
        for (int w = 0; w < 2; ++w)
            for (int f = 0; f < 2; ++f)
                corner[e][w][f] =
                    piece.AddPoint(ends[e] + side * (w ? across : -across) + Vec3{f ? thick : -thick, 0, 0});
    // Front face (+x), back face, the two sides (counter-clockwise from outside).
    piece.AddQuad(corner[0][0][1], corner[1][0][1], corner[1][1][1], corner[0][1][1], part);
    piece.AddQuad(corner[0][1][0], corner[1][1][0], corner[1][0][0], corner[0][0][0], part);
    piece.AddQuad(corner[0][1][1], corner[1][1][1], corner[1][1][0], corner[0][1][0], part);
    piece.AddQuad(corner[0][0][0], corner[1][0][0], corner[1][0][1], corner[0][0][1], part);
    return piece;
}

// The outline of the barrel's inner wall: x across the rim from -1 to 1, y
// in quarters of the inner radius (4 on the wall), at z = 0. Vertex 0 is the
// left edge, 1 the right edge, 2 the right edge's back; the wall dips into
// the well between them. Each section is a quad (a, b, c, d) stored as the
// triangles (a, b, c) and (a, c, d); its band runs from a to b, right to left
// so that it faces the axis.
MeshPiece Outline(int32_t part) {
    const double wall = 4.0, back = 4.2, well = 3.85;
    const std::array<std::pair<double, double>, 6> front{
        {{1, wall}, {0.55, wall}, {0.35, well}, {-0.35, well}, {-0.55, wall}, {-1, wall}}};
    MeshPiece piece;
    piece.AddPoint({-1, wall, 0}); // 0
    piece.AddPoint({1, wall, 0});  // 1
    piece.AddPoint({1, back, 0});  // 2
    std::array<int32_t, 6> faceIndex{}, backIndex{};
    for (size_t i = 0; i < front.size(); ++i) {
        const auto [x, y] = front[i];
        faceIndex[i] = i == 0 ? 1 : i == 5 ? 0 : piece.AddPoint({x, y, 0});
        backIndex[i] = i == 0 ? 2 : piece.AddPoint({x, y + (back - wall), 0});
    }
    // The builder stores a triangle's corners as (first, third, second).
    for (size_t i = 0; i + 1 < front.size(); ++i) {
        const int32_t a = faceIndex[i], b = faceIndex[i + 1], c = backIndex[i + 1], d = backIndex[i];
        piece.AddTriangle(a, c, b, part);
        piece.AddTriangle(a, d, c, part);
    }
    return piece;
}

} // namespace

RgbColour RimFinish(int32_t style) {
    return StyleOf(style).colour;
}

std::string BuildRimModel(ObjectModel& rim, int32_t style, double rimRadius, double rimWidth,
                          int32_t wellDepthMm) {
    const RimStyle look = StyleOf(style);
    ModelBuilder builder(rim, "rim");
    // The first texture is named, as a car's rim model must be; the surfaces
    // are plain, and wheel colour 1 paints them (the colour configurations'
    // second set).
    builder.AddTexture("WHEEL");
    const int32_t plain = builder.AddTexture("");
    const int32_t part = builder.AddPart("rim", look.colour,
                                         builder.AddPlainMapping("RIM", builder.AddSurface("C1_RIM", plain, 0)));
    const double innerR = rimRadius - wellDepthMm * 0.001;
    const double halfWidth = rimWidth / 2 + 0.005;
    for (int32_t i = 0; i < look.spokes; ++i)
        builder.Add(Spoke(2 * kPi * i / look.spokes, innerR, halfWidth, look, part), 0, Side::Single);
    // The hub, standing out of the spokes.
    builder.Add(Tube({halfWidth * 0.2, 0, 0}, {halfWidth * 0.6, 0, 0}, innerR * 0.26, 8, part), 0,
                Side::Single);
    std::string error = builder.Finish();
    if (!error.empty()) return error;

    ObjectModel outline;
    ModelBuilder outlineBuilder(outline, "outline");
    outlineBuilder.AddTexture("WHEEL"); // sub-models are read as wheels too
    const int32_t outlineTexture = outlineBuilder.AddTexture("");
    const int32_t wallPart = outlineBuilder.AddPart(
        "wall", look.colour,
        outlineBuilder.AddPlainMapping("WALL", outlineBuilder.AddSurface("C1_WALL", outlineTexture, 0)));
    outlineBuilder.Add(Outline(wallPart), 0, Side::Single);
    error = outlineBuilder.Finish();
    if (!error.empty()) return "outline: " + error;
    rim.subModels.push_back(std::move(outline));
    return {};
}

} // namespace qv::datagen

/*
 * Builds what the car models have in common. The constructor gives the main model its textures,
 * surfaces, mappings and parts, and leaves the part numbers in `parts` for the code that shapes
 * the body. The Add functions make small sub-models, each with a builder of its own, and hand them
 * to Keep, which stores them or remembers the error. Finish comes last: it turns the gathered hull
 * candidates into the collision hull, completes the main model and returns the first problem it
 * meets, or an empty string. SeatShape and SurfacePatch stand apart and return loose pieces.
 */
#include "tools/datagen/car_model_kit.h"

#include "tools/datagen/convex_hull.h"

#include <algorithm>

namespace qv::datagen {

namespace {

constexpr RgbColour kPaintWhite{235, 235, 235, 0};
constexpr RgbColour kColourable{255, 255, 255, 0};

// A quad oriented so that it faces away from `inside`.
void AddQuadFacingAway(MeshPiece& piece, int32_t a, int32_t b, int32_t c, int32_t d, Vec3 inside,
                       int32_t part) {
    const Vec3 normal = Cross(piece.points[b] - piece.points[a], piece.points[c] - piece.points[a]);
    const Vec3 middle = (piece.points[a] + piece.points[c]) * 0.5;
    // A negative product means the normal points towards `inside`. For a = (0,0,1), b = (0,1,1), c
    // = (1,1,1) and the origin inside, the normal is (0,0,-1) and the product -1, so the corners
    // are taken as a, d, c, b, which turns the face round.
    if (Dot(normal, middle - inside) < 0) {
        piece.AddQuad(a, d, c, b, part);
    } else {
        piece.AddQuad(a, b, c, d, part);
    }
}

// A small sub-model of one level that follows the body's first level.
void InitSubModel(ObjectModel& subModel, uint8_t type, uint8_t symmetry, Vec3 position) {
    subModel.type = type;
    subModel.symmetry = symmetry;
    subModel.lodCount = 1;
    subModel.lodDistances[0] = kCarLodDistances[0] * kFixedOne;
    // The sub-model's own origin in the car. Its points are local to this, so whatever is put here
    // must not be added to the points as well.
    subModel.position = {ToFixed(position.x), ToFixed(position.y), ToFixed(position.z)};
}

} // namespace

// The indices form a chain: a surface needs its texture, a mapping its surfaces and a part its
// mapping, so the order of the blocks below cannot be changed.
CarModelKit::CarModelKit(ObjectModel& model, const CarBodyDesign& d)
    : design(d), model_(model), builder_(model, d.code) {
    // The skin reaches a little past the body's ends, over wings and bumpers that stand out.
    const double front = d.frontTip + 0.15;
    const double rear = d.rearTip - 0.15;
    const double ground = d.Ground();
    const double halfLength = (front - rear) / 2;
    // Not zero when the overhangs differ. Tips at 2.1 and -1.9 reach to 2.25 and -2.05, which is a
    // half length of 2.15 about y = 0.1. The top mapping's box is centred on this, so the quarter
    // turn leaves it over the car.
    const double middle = (front + rear) / 2;
    const double halfWidth = d.width / 2 + 0.05;

    const int32_t skin = builder_.AddTexture("DEFAULT", kTexturePlainColour);
    const int32_t plain = builder_.AddTexture("");
    const int32_t plate = builder_.AddTexture("s_plate");
    // The glass's tinted, see-through picture: blended, drawn with the alpha pass.
    const int32_t glassTexture = builder_.AddTexture(kCarGlassTexture);

    // The two sides and the top share one picture and differ in the rectangle they take from it.
    const int32_t skinRight = builder_.AddSurface("SKIN_SIDE_R", skin, 0, kSkinRightSide);
    const int32_t skinLeft = builder_.AddSurface("SKIN_SIDE_L", skin, 0, kSkinLeftSide);
    const int32_t skinTop = builder_.AddSurface("SKIN_TOP", skin, 0, kSkinTop);
    const int32_t trim = builder_.AddSurface("C1_TRIM", plain, 0);
    const int32_t frame = builder_.AddSurface("M2_FRAME", plain, 0);
    // A dark neutral inside whatever the livery, as real cabins are.
    const int32_t cabin = builder_.AddSurface("CABIN", plain, kSurfaceOwnTexture);
    const int32_t seat = builder_.AddSurface("E3_SEAT", plain, kSurfaceOwnTexture);
    const int32_t matte = builder_.AddSurface("MATTE", plain, kSurfaceOwnTexture);
    const int32_t shiny = builder_.AddSurface("SHINY", plain, 0);
    const int32_t plateSurface = builder_.AddSurface("PLATE", plate, kSurfaceOwnTexture, kPlateStrip);
    const int32_t glassSurface = builder_.AddSurface("GLASS", glassTexture, kSurfaceOwnTexture);

    // The sides are seen from their own side: y runs along u, z up the picture.
    const int32_t side =
        builder_.AddMapping("SIDE", 3, rear, front, ground, ground + d.height + 0.05, skinRight, skinLeft);
    // The top, turned a quarter so the car's length runs along u.
    const int32_t top = builder_.AddMapping("TOP", 5, -halfLength, halfLength, middle - halfWidth,
                                            middle + halfWidth, skinTop, skinTop, 90);
    const int32_t trimMapping = builder_.AddPlainMapping("TRIM", trim);
    const int32_t frameMapping = builder_.AddPlainMapping("FRAME", frame);
    const int32_t cabinMapping = builder_.AddPlainMapping("CABIN", cabin);
    const int32_t seatMapping = builder_.AddPlainMapping("SEAT", seat);
    const int32_t matteMapping = builder_.AddPlainMapping("MATTE", matte);
    const int32_t shinyMapping = builder_.AddPlainMapping("SHINE", shiny);
    // Plates: the whole strip across the plate, upright from either end (heights set by SetPlateHeights).
    frontPlateMapping_ = builder_.AddMapping("PLATE_F", 1, -kPlateHalfWidth, kPlateHalfWidth, 0, kPlateHeight,
                                             plateSurface, plateSurface);
    // Projection 2 suits faces that look back, with x running across; projection 1, used in front,
    // runs along -x, so that the plate reads the right way round from ahead. Both indices are kept
    // as members because SetPlateHeights changes these mappings later.
    rearPlateMapping_ = builder_.AddMapping("PLATE_R", 2, -kPlateHalfWidth, kPlateHalfWidth, 0, kPlateHeight,
                                            plateSurface, plateSurface);
    const int32_t glassMapping = builder_.AddPlainMapping("GLASS", glassSurface);

    CarParts& p = parts;
    // The numbers stored from here on are what faces are tagged with when shapes are made, so they
    // hold for this model's builder and not for the sub-models, which number their own parts.
    p.bodySide = builder_.AddPart("body_side", kPaintWhite, side);
    p.bodyTop = builder_.AddPart("body_top", kPaintWhite, top);
    p.trim = builder_.AddPart("trim", kColourable, trimMapping);
    p.frame = builder_.AddPart("frame", kColourable, frameMapping);
    p.cabin = builder_.AddPart("cabin", {58, 58, 62, 0}, cabinMapping);
    p.seat = builder_.AddPart("seat", {64, 64, 70, 0}, seatMapping);
    p.glass = builder_.AddPart("glass", {26, 34, 46, 0}, glassMapping);
    p.black = builder_.AddPart("black", {30, 30, 32, 0}, matteMapping);
    p.grille = builder_.AddPart("grille", {16, 16, 18, 0}, matteMapping);
    p.chrome = builder_.AddPart("chrome", {185, 188, 192, 0}, shinyMapping);
    p.liner = builder_.AddPart("liner", {24, 24, 24, 0}, matteMapping);
    p.under = builder_.AddPart("under", {36, 36, 38, 0}, matteMapping);
    p.carbon = builder_.AddPart("carbon", {38, 38, 44, 0}, shinyMapping);
    p.exhaust = builder_.AddPart("exhaust", {95, 92, 88, 0}, shinyMapping);
    p.plateFront = builder_.AddPart("plate_f", kColourable, frontPlateMapping_);
    p.plateRear = builder_.AddPart("plate_r", kColourable, rearPlateMapping_);
    // Each lamp has its own part even where colour and mapping match another's, as with l_brk and
    // l_cbrk, both 196, 30, 28, so that their faces stay distinguishable.
    p.headLamp = builder_.AddPart("l_head", {206, 214, 226, 0}, shinyMapping);
    p.sideLamp = builder_.AddPart("l_side", {230, 232, 236, 0}, shinyMapping);
    p.tailLamp = builder_.AddPart("l_tail", {150, 18, 20, 0}, shinyMapping);
    p.brakeLamp = builder_.AddPart("l_brk", {196, 30, 28, 0}, shinyMapping);
    p.centreBrakeLamp = builder_.AddPart("l_cbrk", {196, 30, 28, 0}, shinyMapping);
    p.frontIndicator = builder_.AddPart("l_find", {236, 142, 34, 0}, shinyMapping);
    p.rearIndicator = builder_.AddPart("l_rind", {236, 142, 34, 0}, shinyMapping);
    p.sideIndicator = builder_.AddPart("l_fsind", {236, 142, 34, 0}, shinyMapping);
    p.reverseLamp = builder_.AddPart("l_rev", {226, 226, 226, 0}, shinyMapping);
    p.rearFog = builder_.AddPart("l_rfog", {170, 24, 24, 0}, shinyMapping);
    p.frontFog = builder_.AddPart("l_ffog", {232, 232, 210, 0}, shinyMapping);

    model_.lodCount = kCarLodCount;
    for (int32_t lod = 0; lod < kCarLodCount; ++lod)
        model_.lodDistances[lod] = kCarLodDistances[lod] * kFixedOne;
    SetName(model_.partNames[0], "main");
}

void CarModelKit::SetPlateHeights(double frontLow, double rearLow) {
    const double ground = design.Ground();
    for (const auto& [mapping, low] :
         {std::pair{frontPlateMapping_, frontLow}, std::pair{rearPlateMapping_, rearLow}}) {
        model_.mappings[mapping].vMin = ToFixed(ground + low);
        model_.mappings[mapping].vMax = ToFixed(ground + low + kPlateHeight);
    }
}

// Takes the points and ignores the faces, and may be called for several pieces. One half of the
// car is enough, as Finish mirrors the points.
void CarModelKit::AddHullCandidates(const MeshPiece& piece) {
    hullCandidates_.insert(hullCandidates_.end(), piece.points.begin(), piece.points.end());
}

// The wheel is modelled lying flat about its hub in the x-y plane, with +y as its top and its back
// towards -z. It gets the seat's x so that it stands before the driver.
void CarModelKit::AddSteeringWheel() {
    ObjectModel wheel;
    ModelBuilder builder(wheel, "steer");
    const int32_t plain = builder.AddTexture("");
    const int32_t grip = builder.AddPart(
        "grip", {28, 28, 30, 0},
        builder.AddPlainMapping("GRIP", builder.AddSurface("GRIP", plain, kSurfaceOwnTexture)));
    const int32_t spoke = builder.AddPart(
        "spoke", {70, 72, 76, 0}, builder.AddPlainMapping("SPOKE", builder.AddSurface("SPOKE", plain, 0)));
    const int32_t marker = builder.AddPart(
        "marker", {230, 190, 30, 0},
        builder.AddPlainMapping("MARKER", builder.AddSurface("MARKER", plain, kSurfaceOwnTexture)));
    const double r = design.steeringRadius;
    const double gripRadius = r * 0.085;
    builder.Add(Torus(r, gripRadius, 32, 8, grip), 0, Side::Single);
    // A straight-ahead mark at the top of the rim (the wheel's +y when it lies flat).
    builder.Add(RoundedBox({0, r, 0}, {0.012, gripRadius * 1.3, gripRadius * 1.3}, gripRadius * 0.8, marker,
                           false, 1, 1),
                0, Side::Single);
    // Spokes to the left, right and bottom, and the hub.
    for (Vec3 end : {Vec3{r, 0, 0}, Vec3{-r, 0, 0}, Vec3{0, -r, 0}}) {
        // Both ends are buried so that no gap shows. With r = 0.2 a spoke starts at 0.05, inside
        // the hub's 0.06, and ends at 0.192, past the grip's inner edge at 0.183.
        builder.Add(Tube(end * 0.25 + Vec3{0, 0, -0.01}, end * 0.96 + Vec3{0, 0, -0.005}, r * 0.07, 6, spoke),
                    0, Side::Single);
    }
    builder.Add(Tube({0, 0, -0.05}, {0, 0, -0.005}, r * 0.3, 12, spoke), 0, Side::Single);
    InitSubModel(wheel, kModelTypeSteeringWheel, kSymmetryPosition,
                 {design.seatX, design.steeringY, design.steeringZ});
    Keep(wheel, builder);
}

// `y` and `z` place the top rear edge of the panel, and the shapes extend forward and down from
// there. The panel is centred on the car, while the hood and clocks are centred on the seat.
void CarModelKit::AddDashboard(double y, double z, double halfWidth, double depth) {
    ObjectModel dash;
    ModelBuilder builder(dash, "dash");
    const int32_t plain = builder.AddTexture("");
    const int32_t clock = builder.AddTexture("s_clock");
    const int32_t body = builder.AddPart(
        "dash", {70, 70, 74, 0},
        builder.AddPlainMapping("DASH", builder.AddSurface("DASH", plain, kSurfaceOwnTexture)));
    const int32_t hood = builder.AddPart(
        "hood", {24, 24, 26, 0},
        builder.AddPlainMapping("HOOD", builder.AddSurface("HOOD", plain, kSurfaceOwnTexture)));
    // The clock face is seen from the driver's seat, facing back: x across, z up.
    // It is twice as wide as high and shows the dashboard picture's upper half
    // (v 0..0.5), so that round dials stay round.
    const double faceHalf = 0.12;
    const double faceLow = -0.13;
    const double faceHigh = -0.01;
    const int32_t clockSurface =
        builder.AddSurface("CLOCKS", clock, kSurfaceOwnTexture, TextureRect{64, 32, 0, 32});
    const int32_t face =
        builder.AddPart("clocks", {255, 255, 255, 0},
                        builder.AddMapping("CLOCKS", 2, design.seatX - faceHalf, design.seatX + faceHalf,
                                           faceLow, faceHigh, clockSurface, clockSurface));
    // The panel, local to (0, y, z): its top at 0 and its rear face at 0.
    builder.Add(RoundedBox({0, depth / 2, -0.09}, {halfWidth, depth / 2, 0.09}, 0.04, body), 0, Side::Single);
    const double x = design.seatX;
    // The hood is 3 cm wider than the clocks on either side. It comes down to -0.023, below their
    // top edge at -0.01, and reaches 6 mm further back, so it shades them.
    builder.Add(RoundedBox({x, 0.06, 0.012}, {faceHalf + 0.03, 0.07, 0.035}, 0.03, hood, false, 1, 1), 0,
                Side::Single);
    MeshPiece clocks;
    // The face stands 4 mm behind the panel's rear at y = 0. In the same plane the two would fight
    // for the same pixels.
    const int32_t a = clocks.AddPoint({x - faceHalf, -0.004, faceLow});
    const int32_t b = clocks.AddPoint({x + faceHalf, -0.004, faceLow});
    const int32_t c = clocks.AddPoint({x + faceHalf, -0.004, faceHigh});
    const int32_t d = clocks.AddPoint({x - faceHalf, -0.004, faceHigh});
    clocks.AddQuad(a, b, c, d, face); // faces -y, towards the driver
    builder.Add(clocks, 0, Side::Single);
    InitSubModel(dash, kModelTypeCockpitPart, kSymmetryWhole, {0, y, z});
    Keep(dash, builder);
}

namespace {

// One mirror: a housing with a glass face looking back, centred at `at`.
void AddMirrorShape(ModelBuilder& builder, Vec3 at, double halfWidth, double halfHeight, int32_t housing,
                    int32_t glass) {
    builder.Add(
        RoundedBox(at + Vec3{0, 0.02, 0}, {halfWidth, 0.025, halfHeight}, 0.015, housing, false, 1, 1), 0,
        Side::Single);
    MeshPiece face;
    // An 8 mm border of housing stays visible round the glass.
    const double w = halfWidth - 0.008;
    const double h = halfHeight - 0.008;
    // The housing's rear lies 5 mm behind `at`, so the glass clears it by 1.5 mm and is not hidden
    // in it.
    const double y = at.y - 0.0065;
    const int32_t a = face.AddPoint({at.x - w, y, at.z - h});
    const int32_t b = face.AddPoint({at.x + w, y, at.z - h});
    const int32_t c = face.AddPoint({at.x + w, y, at.z + h});
    const int32_t d = face.AddPoint({at.x - w, y, at.z + h});
    face.AddQuad(a, b, c, d, glass); // faces -y
    builder.Add(face, 0, Side::Single);
}

// Hands back part numbers that are valid for this builder alone. The limits are where the
// picture's edges fall in the sub-model, which need not be the edges of one glass.
void InitMirrorParts(ModelBuilder& builder, double left, double right, double low, double high,
                     int32_t& housing, int32_t& glass) {
    const int32_t plain = builder.AddTexture("");
    const int32_t mirror = builder.AddTexture("s_mirr");
    housing = builder.AddPart(
        "housing", {30, 30, 32, 0},
        builder.AddPlainMapping("HOUSING", builder.AddSurface("HOUSING", plain, kSurfaceOwnTexture)));
    // The glass shows the mirror picture's middle band (v 0.25..0.75, where
    // the mirror pass draws), flipped left to right (-x across, projection 1)
    // as a mirror shows what lies behind.
    const int32_t glassSurface =
        builder.AddSurface("MIRROR", mirror, kSurfaceOwnTexture, TextureRect{64, 32, 0, 16});
    // Because the picture runs along -x, the limits are negated and swapped: -0.10 to 0.12 would
    // become -0.12 to 0.10. A symmetrical range comes out unchanged.
    glass = builder.AddPart("mirror", {255, 255, 255, 0},
                            builder.AddMapping("MIRROR", 1, -right, -left, low, high, glassSurface, glassSurface));
}

} // namespace

void CarModelKit::AddInteriorMirror(Vec3 at) {
    ObjectModel mirror;
    ModelBuilder builder(mirror, "mirror");
    int32_t housing = 0, glass = 0;
    InitMirrorParts(builder, -0.11, 0.11, -0.03, 0.03, housing, glass);
    AddMirrorShape(builder, {0, 0, 0}, 0.12, 0.035, housing, glass);
    // The stem starts inside the housing and rises forwards, away from the glass.
    builder.Add(Tube({0, 0.03, 0.02}, {0, 0.07, 0.09}, 0.008, 6, housing), 0, Side::Single);
    InitSubModel(mirror, kModelTypeInteriorMirror, kSymmetryWhole, at);
    Keep(mirror, builder);
}

// Makes both mirrors as one sub-model from the position of the right one, whose x must be
// positive. `stalkDrop` is how far below the mirror's centre the stalk ends.
void CarModelKit::AddSideMirrors(Vec3 rightMirror, double stalkDrop) {
    ObjectModel mirror;
    ModelBuilder builder(mirror, "mirrors");
    int32_t housing = 0, glass = 0;
    const double x = rightMirror.x;
    // One picture spans both mirrors, and each glass shows its own end of it. With x = 0.85 the
    // picture covers -0.91 to 0.91 and the right glass takes 0.803 to 0.897.
    InitMirrorParts(builder, -x - 0.06, x + 0.06, -0.03, 0.03, housing, glass);
    for (double side : {-1.0, 1.0}) {
        AddMirrorShape(builder, {side * x, 0, 0}, 0.055, 0.032, housing, glass);
        builder.Add(
            Tube({side * (x - 0.03), 0.02, -0.01}, {side * (x - 0.09), 0.05, -stalkDrop}, 0.008, 6, housing),
            0, Side::Single);
    }
    // x stays 0 here since the points already carry the sideways offset; y and z come from the
    // position instead.
    InitSubModel(mirror, kModelTypeInteriorMirror, kSymmetryWhole, {0, rightMirror.y, rightMirror.z});
    Keep(mirror, builder);
}

void CarModelKit::AddBrakeCalipers() {
    for (const AxleDesign* axle : {&design.front, &design.rear}) {
        for (double side : {1.0, -1.0}) {
            ObjectModel caliper;
            // The axle is told by its address, which works because the loop runs over pointers
            // into the design and not over copies.
            ModelBuilder builder(caliper, side > 0 ? (axle == &design.front ? "caliper_fr" : "caliper_rr")
                                                   : (axle == &design.front ? "caliper_fl" : "caliper_rl"));
            const int32_t plain = builder.AddTexture("");
            const int32_t part = builder.AddPart(
                "caliper", {170, 34, 30, 0},
                builder.AddPlainMapping("CALIPER", builder.AddSurface("CALIPER", plain, kSurfaceOwnTexture)));
            // Behind the spokes, at the back of the disc, in the wheel's own axes.
            const double r = axle->tyreRadius * 0.52;
            // A tyre of 0.30 m gives r = 0.156 and puts the caliper 0.117 behind and 0.086 above
            // the hub, about 0.93 r from the centre.
            builder.Add(RoundedBox({0, -r * 0.75, r * 0.55}, {0.035, 0.035, 0.06}, 0.015, part, false, 1, 1),
                        0, Side::Single);
            // The origin is the wheel's centre: the ground level plus the tyre's radius. Each
            // corner has its own sub-model, so no symmetry is asked for.
            InitSubModel(caliper, kModelTypeNearWheelPart, kSymmetryNone,
                         {side * axle->halfTrack, axle->y, design.Ground() + axle->tyreRadius});
            Keep(caliper, builder);
        }
    }
}

// Completes the sub-model and moves it into the main one, so the caller's object must not be used
// afterwards. A failed one is left out and its error kept under its name; a later failure replaces
// an earlier one.
void CarModelKit::Keep(ObjectModel& subModel, ModelBuilder& builder) {
    const std::string error = builder.Finish();
    if (!error.empty()) {
        subModelError_ = std::string(NameView(subModel.name)) + ": " + error;
        return;
    }
    model_.subModels.push_back(std::move(subModel));
}

std::string CarModelKit::Finish() {
    // A failed sub-model spoils the whole car, so its error is reported before the body is
    // finished.
    if (!subModelError_.empty()) return subModelError_;
    std::vector<FixedVec3> candidates;
    for (const Vec3& p : hullCandidates_) {
        // Points left of the centre plane are drawn onto it, then all are mirrored, which makes
        // the candidates symmetrical. A point at x = 0.8 yields 0.8 and -0.8; one at -0.01 yields
        // two at 0.
        const FixedVec3 point{ToFixed(std::max(0.0, p.x)), ToFixed(p.y), ToFixed(p.z)};
        candidates.push_back(point);
        candidates.push_back({-point.x, point.y, point.z});
    }
    const std::vector<FixedVec3> hullPoints = SelectHullPoints(candidates, kMaxHullPoints, ToFixed(0.01));
    MeshPiece hull;
    for (const FixedVec3& p : hullPoints) {
        // The hull starts empty and keeps the order of hullPoints, because the faces below refer
        // to the points by their place in that list.
        hull.AddPoint({p.x * (1.0 / kFixedOne), p.y * (1.0 / kFixedOne), p.z * (1.0 / kFixedOne)});
    }
    for (const auto& face : ConvexHull(hullPoints))
        hull.AddTriangle(face[0], face[1], face[2], parts.bodySide);
    // The hull has a level of its own, and must go in before the builder finishes.
    builder_.Add(hull, kHullLod, Side::Single);
    std::string error = builder_.Finish();
    if (error.empty() && CountBuilt(model_, kHullLod).vertices > 24)
        error = "the collision hull has too many points";
    // A closed hull of triangles with V corners has 2V - 4 faces, so 23 corners make 42 and 24
    // would make 44. For such a hull this limit bites before the one on points.
    if (error.empty() && CountBuilt(model_, kHullLod).triangles > 42)
        error = "the collision hull has too many triangles";
    return error;
}

// The seat is placed by the hip point, with +y ahead. `racing` swaps the headrest for a bolster
// along each edge of the back.
MeshPiece SeatShape(Vec3 hip, double halfWidth, int32_t part, bool racing) {
    MeshPiece seat;
    // The cushion under and ahead of the hip point, the back leaning behind it.
    seat.Append(RoundedBox(hip + Vec3{0, 0.16, -0.09}, {halfWidth, 0.24, 0.05}, 0.04, part));
    // Made upright about the origin, so that the parts added next can be placed without regard to
    // the lean.
    MeshPiece back = RoundedBox({0, 0, 0.30}, {halfWidth, 0.05, 0.32}, 0.045, part);
    if (racing) {
        for (double side : {-1.0, 1.0}) {
            back.Append(RoundedBox({side * (halfWidth - 0.02), 0.06, 0.22}, {0.025, 0.07, 0.22}, 0.02, part,
                                   false, 1, 1));
        }
    } else {
        back.Append(RoundedBox({0, 0.01, 0.72}, {halfWidth * 0.55, 0.05, 0.08}, 0.04, part, false, 1, 1));
    }
    // Must follow the bolsters or headrest so that they lean along with the back. 0.30 rad is
    // about 17 degrees, which takes the top at 0.62 roughly 0.18 m backwards.
    back.Transform({0.30, 0, 0, hip + Vec3{0, -0.10, -0.06}}); // leaning back
    seat.Append(back);
    return seat;
}

// Lays a raised patch, such as a lamp's lens, over part of a surface given as a function of u and
// v. The grid is made twice, lifted by `lift` and sunk 1 cm along `outward`; the front covers the
// lifted points and a rim joins the two. Both step counts must be at least 1, as they divide.
MeshPiece SurfacePatch(double u0, double u1, double v0, double v1, int32_t uSteps, int32_t vSteps,
                       const std::function<Vec3(double, double)>& surface, Vec3 outward, double lift,
                       int32_t part) {
    MeshPiece patch;
    const auto at = [&](int32_t i, int32_t j) {
        return surface(u0 + (u1 - u0) * i / uSteps, v0 + (v1 - v0) * j / vSteps);
    };
    std::vector<int32_t> raised, sunk;
    for (int32_t i = 0; i <= uSteps; ++i) {
        for (int32_t j = 0; j <= vSteps; ++j) {
            raised.push_back(patch.AddPoint(at(i, j) + outward * lift));
            sunk.push_back(patch.AddPoint(at(i, j) - outward * 0.01));
        }
    }
    // Matches the order in which the points were pushed, with j running fastest. For vSteps = 2,
    // point (1, 1) is entry 1 * 3 + 1 = 4 in either list.
    const auto index = [&](int32_t i, int32_t j) { return i * (vSteps + 1) + j; };
    // A point 20 cm behind the patch's middle, used to turn the front faces outwards. It has to
    // lie well behind the surface, or a curved patch could put some faces on the wrong side of it.
    const Vec3 centre = surface((u0 + u1) / 2, (v0 + v1) / 2) - outward * 0.2;
    for (int32_t i = 0; i < uSteps; ++i) {
        for (int32_t j = 0; j < vSteps; ++j) {
            AddQuadFacingAway(patch, raised[index(i, j)], raised[index(i + 1, j)],
                              raised[index(i + 1, j + 1)], raised[index(i, j + 1)], centre, part);
        }
    }
    // The rim from the lens back into the body, all round.
    const auto rim = [&](int32_t i0, int32_t j0, int32_t i1, int32_t j1) {
        // Rim faces look sideways, so they are turned away from the middle of the patch itself and
        // not from the point behind it.
        AddQuadFacingAway(patch, raised[index(i0, j0)], raised[index(i1, j1)], sunk[index(i1, j1)],
                          sunk[index(i0, j0)], surface((u0 + u1) / 2, (v0 + v1) / 2), part);
    };
    // The two edges along u, then the two along v, close the rim. The back stays open, since the
    // sunk points lie beneath the surface.
    for (int32_t i = 0; i < uSteps; ++i) {
        rim(i, 0, i + 1, 0);
        rim(i, vSteps, i + 1, vSteps);
    }
    for (int32_t j = 0; j < vSteps; ++j) {
        rim(0, j, 0, j + 1);
        rim(uSteps, j, uSteps, j + 1);
    }
    return patch;
}

} // namespace qv::datagen

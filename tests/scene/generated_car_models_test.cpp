// The car body models, skins and driver bodies as the content kit makes them:
// they load through the engine's readers without a message, the collision
// hulls face outwards, the skins fit the models' texture coordinates, the
// bodies are people, and a turntable picture of every car is drawn for people
// to look at (build/test-images/turntable_<code>.png).
#include "core/car_catalogue.h"
#include "core/message_lines.h"
#include "core/trig_tables.h"
#include "gfx/model_mapping.h"
#include "gfx/object_model.h"
#include "platform/image.h"
#include "scene/human_model.h"
#include "tests/support/game_folder.h"
#include "tools/datagen/model_turntable.h"
#include "tests/support/png.h"
#include "tools/datagen/car_body_designs.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
namespace {

// Where the build put the generated data folder; empty when this build made no content.
std::string GeneratedData() {
    // The build's own folder is tried first, then the source tree's build folder. The driver body
    // file stands for the whole data folder: a folder without it is passed over.
    for (const char* build : {QV_BUILD_DIR, QV_SOURCE_DIR "/build"}) {
        const std::filesystem::path path = std::filesystem::path(build) / "game/data";
        if (std::filesystem::is_regular_file(path / "hmn/hmn.hmn")) return path.string();
    }
    // The empty path is what SetUp tests to skip, so a build without content skips these tests
    // instead of failing them.
    return {};
}

// Metres in double precision. A 16.16 fixed-point value divided by 65536 is exact here, so equal
// model points stay exactly equal after conversion.
struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
// Not normalised: the length is twice the area of the triangle the two edges span, so callers rely
// on its sign or allow for that scale.
Vec CrossProduct(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double DotProduct(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The corners of a level's triangles (of one part, or of all with -1) in the
// order the node builder draws them: a triangle faces out by (b - a) x (c - a).
std::vector<std::array<Vec, 3>> BuiltTriangles(const ObjectModel& model, int32_t lod, int32_t part = -1) {
    std::vector<std::array<Vec, 3>> triangles;
    for (const ModelTriangle& triangle : model.triangles) {
        // Part is an index into the model's part entries, and a negative one lets all parts
        // through.
        if (triangle.lod != lod || (part >= 0 && triangle.part != part)) continue;
        // A mirrored triangle is stored once but stands for two, one on either side of the x = 0
        // plane, so it adds two entries to the result.
        for (int copy = 0; copy < ((triangle.flags & kTriangleMirrored) ? 2 : 1); ++copy) {
            std::array<Vec, 3> corners;
            for (int c = 0; c < 3; ++c) {
                // Negating x turns a triangle's winding round. The plain copy therefore reads its
                // corners as 2, 1, 0 and the mirrored copy as 0, 1, 2, which leaves both facing
                // outwards.
                const uint16_t corner = triangle.corners[copy ? c : 2 - c];
                const FixedVec3& p = model.points[corner & kCornerPointMask].position;
                // The corner's own side flag and the copy cancel out. A flagged corner on a point
                // at x = 0.8 lies at -0.8 in the plain copy and at 0.8 in the mirrored one, so a
                // triangle can span the middle of the car.
                const bool mirrored = (copy == 1) != ((corner & kCornerMirroredSide) != 0);
                corners[c] = {(mirrored ? -p.x : p.x) / 65536.0, p.y / 65536.0, p.z / 65536.0};
            }
            triangles.push_back(corners);
        }
    }
    return triangles;
}

class GeneratedCarModels : public testing::Test {
protected:
    void SetUp() override {
        data = GeneratedData();
        // A skip in SetUp also keeps the test body from running, so the tests can use the data
        // path without checking it.
        if (data.empty()) GTEST_SKIP() << "this build made no content";
        BuildTrigTables();
    }

    ObjectModel LoadBody(const char* code) {
        ObjectModel model;
        const std::string path = data + "/veh/" + code + ".vob";
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns the model. After a failed load the test goes on with the model as
        // the reader left it.
        EXPECT_TRUE(model.LoadFile(nullptr, path.c_str(), true, code)) << path;
        return model;
    }

    std::string data;
};

TEST_F(GeneratedCarModels, EveryBodyLoadsWithoutAMessageAndHasItsParts) {
    // Taken before the first load and compared after the last, so a message from any of the bodies
    // fails the test.
    const int32_t linesBefore = g_messageArea.lineCount;
    for (const char* code : CarBodyModelCodes()) {
        SCOPED_TRACE(code);
        const ObjectModel model = LoadBody(code);
        // The last level is the collision hull in the test below, so two levels mean at least one
        // besides the hull. The distances must rise strictly from a first one above zero.
        ASSERT_GE(model.lodCount, 2);
        for (int32_t lod = 1; lod < model.lodCount; ++lod) {
            EXPECT_GT(model.lodDistances[lod], model.lodDistances[lod - 1]);
        }
        EXPECT_GT(model.lodDistances[0], 0);
        EXPECT_LE(model.textures.size(), 64u);
        int32_t steering = 0, mirrors = 0, wheelParts = 0;
        for (const ObjectModel& sub : model.subModels) {
            // The comparison adds 1 for a match and 0 otherwise. The exact counts checked below
            // catch a doubled part as well as a lost one.
            steering += sub.type == kModelTypeSteeringWheel;
            mirrors += sub.type == kModelTypeInteriorMirror;
            wheelParts += sub.type == kModelTypeNearWheelPart;
        }
        EXPECT_EQ(steering, 1);
        EXPECT_EQ(mirrors, 1);
        EXPECT_EQ(wheelParts, 4);
        bool rearLamp = false;
        for (const ModelPart& part : model.parts.entries) {
            // Either name will do, and one such part is enough.
            rearLamp |= NameView(part.name) == "l_tail" || NameView(part.name) == "l_brk";
        }
        EXPECT_TRUE(rearLamp);
    }
    EXPECT_EQ(g_messageArea.lineCount, linesBefore);
}

TEST_F(GeneratedCarModels, CollisionHullsAreConvexAndFaceAwayFromTheBody) {
    for (const char* code : CarBodyModelCodes()) {
        SCOPED_TRACE(code);
        const ObjectModel model = LoadBody(code);
        // The hull is the model's last level, taken over all its parts with the mirrored halves
        // built out.
        const auto hull = BuiltTriangles(model, model.lodCount - 1);
        ASSERT_FALSE(hull.empty());
        ASSERT_LE(hull.size(), 42u);
        std::vector<Vec> points;
        Vec centroid{0, 0, 0};
        for (const auto& triangle : hull) {
            for (const Vec& p : triangle) {
                bool known = false;
                // Corners shared between triangles are gathered once: a box has 12 triangles with
                // 36 corners but only 8 points. Comparing with == is sound because the coordinates
                // are exact multiples of 1/65536.
                for (const Vec& q : points) known |= q.x == p.x && q.y == p.y && q.z == p.z;
                if (!known) points.push_back(p);
            }
        }
        ASSERT_LE(points.size(), 24u);
        // The mean runs over the distinct points, so a corner where many triangles meet doesn't
        // pull it to one side. For a convex solid this mean lies inside. The hull is known not to
        // be empty here, so the division is sound.
        for (const Vec& p : points) centroid = {centroid.x + p.x, centroid.y + p.y, centroid.z + p.z};
        centroid = {centroid.x / points.size(), centroid.y / points.size(), centroid.z / points.size()};
        for (const auto& [a, b, c] : hull) {
            const Vec normal = CrossProduct(b - a, c - a);
            // The outward normal must point away from the centre, which fails for a triangle wound
            // the wrong way.
            EXPECT_GT(DotProduct(normal, a - centroid), 0);
            EXPECT_GT(DotProduct(normal, a - Vec{0, 0, 0}), 0); // the car's origin is inside
            // Convex means that no point lies in front of any triangle's plane. The product is the
            // distance times twice the triangle's area, and the small slack lets through the other
            // corners of a flat face, which come out at about zero.
            for (const Vec& p : points) EXPECT_LE(DotProduct(normal, p - a), 1e-6);
        }
    }
}

// The dashboard's clock face and the mirror glass are seen from the driver's
// seat, behind them: they face out towards -y, or they are culled and never show.
TEST_F(GeneratedCarModels, ClockFacesAndMirrorGlassFaceTheDriver) {
    for (const char* code : CarBodyModelCodes()) {
        SCOPED_TRACE(code);
        const ObjectModel model = LoadBody(code);
        int32_t clockFaces = 0, glasses = 0;
        for (const ObjectModel& sub : model.subModels) {
            // Counted by index and not by entry, because the index is what picks the part's
            // triangles below.
            for (size_t part = 0; part < sub.parts.entries.size(); ++part) {
                const std::string_view name = NameView(sub.parts.entries[part].name);
                if (name != "clocks" && name != "mirror") continue;
                for (const auto& [a, b, c] : BuiltTriangles(sub, 0, static_cast<int32_t>(part))) {
                    // The car's front is towards +y, so a normal with a negative y looks back at
                    // the driver.
                    EXPECT_LT(CrossProduct(b - a, c - a).y, 0) << name;
                    // Triangles are counted as built, so a mirrored one counts twice. The counts
                    // after the loops keep the test from passing when the named parts are missing.
                    ++(name == "clocks" ? clockFaces : glasses);
                }
            }
        }
        EXPECT_EQ(clockFaces, 2);
        EXPECT_GE(glasses, 2);
    }
}

TEST_F(GeneratedCarModels, SkinsArePowersOfTwoAndTheModelsMapInsideTheirRegions) {
    for (const auto& car : CarCatalogue()) {
        SCOPED_TRACE(car.code);
        // Skins belong to the catalogue's cars and models to the bodies, so the car's bodyModel
        // index leads from one to the other.
        platform::Image skin;
        ASSERT_TRUE(platform::LoadJpegFile(data + "/skins/" + car.code + "_DEFAULT.jpg", skin));
        // A power of two shares no bit with the number below it: 512 & 511 is 0, while 768 & 767
        // is 512.
        EXPECT_EQ(skin.width & (skin.width - 1), 0);
        EXPECT_EQ(skin.height & (skin.height - 1), 0);
        // This rules out 1 and 2, which pass the power of two test.
        EXPECT_EQ(skin.width % 4, 0);
        EXPECT_EQ(skin.height % 4, 0);
        const ObjectModel model = LoadBody(CarBodyModelCodes()[car.bodyModel]);
        // Read with its body's code, the skin texture is that code's default skin.
        const std::string body = CarBodyModelCodes()[car.bodyModel];
        int32_t skins = 0;
        for (const ModelTextureRef& texture : model.textures) {
            // The skin is found by this flag and not by its name, so that the name can be checked.
            // The same flag picks the skinned triangles further down.
            if (!(texture.flags & kTexturePlainColour)) continue;
            ++skins;
            EXPECT_EQ(NameView(texture.name), body + "_DEFAULT");
        }
        EXPECT_EQ(skins, 1);
        // Every corner of a triangle on the skin maps into its surface's rectangle.
        int32_t skinned = 0;
        for (const ModelTriangle& triangle : model.triangles) {
            const ModelMapping& mapping = model.mappings[model.parts.entries[triangle.part].mapping];
            for (int copy = 0; copy < ((triangle.flags & kTriangleMirrored) ? 2 : 1); ++copy) {
                // The two copies of a mirrored triangle can lie on different surfaces, even on
                // different textures, so the surface is looked up for each copy.
                const ModelSurface& surface =
                    model.surfaces[copy ? mapping.mirroredSurface : mapping.plainSurface];
                if (!(model.textures[surface.texture].flags & kTexturePlainColour)) continue;
                ++skinned;
                for (uint16_t corner : triangle.corners) {
                    FixedVec3 p = model.points[corner & kCornerPointMask].position;
                    // The mapping gets the point where the copy really stands, on the other side
                    // of the car.
                    if (copy) p.x = -p.x;
                    const TexCoord uv = MappingTexCoords(mapping, surface, p);
                    // Surface rectangles are kept in 64ths of the texture: an offset of 16 with an
                    // extent of 32 covers u from 0.25 to 0.75.
                    const float u0 = surface.uOffset / 64.0f,
                                u1 = (surface.uOffset + surface.uExtent) / 64.0f;
                    // The offset counts from the opposite edge to v, so the rectangle is turned
                    // over: offset 0 with extent 16 covers v from 0.75 to 1.
                    const float v0 = 1 - (surface.vOffset + surface.vExtent) / 64.0f,
                                v1 = 1 - surface.vOffset / 64.0f;
                    ASSERT_GE(uv.u, u0 - 1e-3f);
                    ASSERT_LE(uv.u, u1 + 1e-3f);
                    ASSERT_GE(uv.v, v0 - 1e-3f);
                    ASSERT_LE(uv.v, v1 + 1e-3f);
                }
            }
        }
        // Without this the corner checks would pass on a model with no skinned triangles at all.
        EXPECT_GT(skinned, 100);
    }
    platform::Image helmet;
    ASSERT_TRUE(platform::LoadJpegFile(data + "/skins/HEL_DEFAULT.jpg", helmet));
    EXPECT_EQ(helmet.width & (helmet.width - 1), 0);
    EXPECT_EQ(helmet.height & (helmet.height - 1), 0);
    EXPECT_EQ(helmet.height % 4, 0);
}

TEST_F(GeneratedCarModels, DriverBodiesLoadAsPeople) {
    test::GameFolder folder;
    std::filesystem::create_directories(folder.Path() / "data/hmn");
    // Load is given no path, so the generated file has to stand at its place in the test's game
    // folder before the call.
    std::filesystem::copy_file(data + "/hmn/hmn.hmn", folder.Path() / "data/hmn/hmn.hmn");
    HumanModel humans;
    const int32_t linesBefore = g_messageArea.lineCount;
    ASSERT_TRUE(humans.Load(nullptr));
    EXPECT_EQ(g_messageArea.lineCount, linesBefore);
    ASSERT_GE(humans.bodies.size(), 2u);
    // The body number asked for comes back as the found record's flags, which shows that both
    // kinds of driver are in the file.
    EXPECT_EQ(humans.GetBodyFlags(humans.FindFirstDriver(0)), 0);
    EXPECT_EQ(humans.GetBodyFlags(humans.FindFirstDriver(1)), 1);
    EXPECT_NE(humans.FindFigureBody(), nullptr);
    for (const HumanBody& body : humans.bodies) {
        EXPECT_GE(body.RigidBodyCount(), kMinBodyRigidBodies);
        // The limits start beyond any body's reach and the wrong way round, so the first bone
        // replaces both.
        double mass = 0, top = -10, bottom = 10;
        for (const BodyBone& bone : body.bones) {
            // A box's volume is 8 times the product of its half extents. At density 1000, half
            // extents of 0.1 m give 8 kg, and a mirrored pair counts as two such boxes.
            mass += body.density * 8.0 * bone.halfExtents.x * bone.halfExtents.y * bone.halfExtents.z *
                    bone.RigidBodyCount();
            // Positions are fixed point and half extents are already metres, hence the division on
            // one term only. The box is taken as upright.
            top = std::max(top, bone.position.z / 65536.0 + bone.halfExtents.z);
            bottom = std::min(bottom, bone.position.z / 65536.0 - bone.halfExtents.z);
        }
        EXPECT_GT(mass, 45);
        EXPECT_LT(mass, 110);
        EXPECT_GT(top - bottom, 1.5);
        EXPECT_LT(top - bottom, 2.0);
        // The head and neck lead the bones, as the car's drawing turns them.
        EXPECT_GT(body.bones[kHeadBone].position.z, body.bones[kNeckBone].position.z);
    }
}

// Four views of each body with its first car's skin and plain tyres at the wheel places.
TEST_F(GeneratedCarModels, TurntablePicturesShowCars) {
    for (const auto& design : datagen::kCarBodyDesigns) {
        SCOPED_TRACE(design.code);
        const ObjectModel model = LoadBody(design.code);
        platform::Image skin;
        for (const auto& car : CarCatalogue()) {
            // The first car in the catalogue with this body lends its skin. The codes are compared
            // as strings, since comparing the pointers would not compare the text.
            if (std::string(CarBodyModelCodes()[car.bodyModel]) == design.code) {
                ASSERT_TRUE(platform::LoadJpegFile(data + "/skins/" + car.code + "_DEFAULT.jpg", skin));
                break;
            }
        }
        datagen::TurntableScene scene;
        // The scene holds pointers, so the model and the skin must outlive the drawing; both live
        // until the end of this pass.
        scene.model = &model;
        scene.skin = &skin;
        scene.steeringTilt = design.columnTilt;
        for (const ObjectModel& sub : model.subModels) {
            if (sub.type != kModelTypeNearWheelPart) continue;
            // The wheel parts give the places and the design the tyre sizes: a part ahead of the
            // origin takes the front axle's.
            const datagen::AxleDesign& axle = sub.position.y > 0 ? design.front : design.rear;
            scene.wheels.push_back(
                {{sub.position.x / 65536.0f, sub.position.y / 65536.0f, sub.position.z / 65536.0f},
                 axle.tyreRadius,
                 axle.tyreWidth});
        }
        const float length = design.Length();
        // The views aim at the middle of the car's length, a little under half its height above
        // the ground, and their distances grow with the length so that long and short cars fill a
        // similar share.
        const std::array<float, 3> at{0, (design.frontTip + design.rearTip) / 2,
                                      design.Ground() + design.height * 0.45f};
        // The third view must stay the side view, because the measuring below reads the tile it is
        // drawn in.
        const std::array<datagen::TurntableView, 4> views = {{{0.75f, 0.25f, length * 2, at},
                                                           {-2.3f, 0.30f, length * 2, at},
                                                           {0.0f, 0.02f, length * 2.1f, at},
                                                           {0.0f, 1.50f, length * 2, at}}};
        datagen::TurntablePicture picture(1200, 800);
        std::array<int32_t, 4> covered{};
        for (int v = 0; v < 4; ++v) {
            // The picture counts its covered pixels as a whole, so a view's own share is the
            // difference across its drawing.
            const int32_t before = picture.CoveredPixels();
            // The four views fill a grid of two by two tiles, 600 by 400 pixels each: view 2
            // starts at x = 0, y = 400.
            datagen::DrawTurntable(picture, scene, views[v], (v % 2) * 600, (v / 2) * 400, 600, 400);
            covered[v] = picture.CoveredPixels() - before;
        }
        // Written before the shape is measured, so a car that fails those checks still leaves its
        // picture to look at.
        EXPECT_TRUE(test::WritePng(test::TestImagePath(std::string("turntable_") + design.code),
                                   picture.width, picture.height, 4, picture.rgba));
        // The side view: a car is much longer than it is tall.
        int32_t left = 600, right = 0, top = 800, bottom = 400;
        for (int32_t y = 400; y < 800; ++y) {
            for (int32_t x = 0; x < 600; ++x) {
                // A pixel with no finite depth is background.
                if (!std::isfinite(picture.depth[static_cast<size_t>(y) * picture.width + x])) continue;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
        ASSERT_GT(right, left);
        // Pixels across over pixels down: a car 450 wide and 120 high gives 3.75. The cast keeps
        // the fraction that integer division would drop.
        const double aspect = double(right - left) / (bottom - top);
        EXPECT_GT(aspect, 1.8);
        EXPECT_LT(aspect, 6.0); // a single-seater is five times as long as it is high
        for (int32_t area : covered) {
            // Between 9600 and 120000 of a tile's 240000 pixels: less means a car that is missing
            // or tiny, more means one that crowds its view.
            EXPECT_GT(area, 600 * 400 / 25);
            EXPECT_LT(area, 600 * 400 / 2);
        }
    }
}

} // namespace
} // namespace qv

// The render probe's pictures of the car bodies against the tests' own
// turntable, a rasteriser that shares nothing with the engine's drawing: the
// same body seen from the same side, framed the same way, must cover the same
// pixels. tests/e2e/render_probe.sh draws the pictures on the OpenGL device
// and runs this test with QV_PROBE_GAME naming the game folder they are in
// (shots/<code>-<side>.bmp); run alone, it has nothing to compare.
#include "core/trig_tables.h"
#include "gfx/object_model.h"
#include "tools/datagen/model_turntable.h"
#include "vehicle/car_body_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qv {
namespace {

constexpr int32_t kSide = 256;
constexpr int32_t kStrayPixels = 24;

// A 24-bit BMP file's coverage: every pixel that is not the probe's (255, 0,
// 255) background, rows top first. Empty when the file is not such a picture.
std::vector<bool> ProbeSilhouette(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    auto word = [&](size_t at) {
        return static_cast<int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                    static_cast<uint32_t>(bytes[at + 3]) << 24);
    };
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M' || word(18) != kSide ||
        std::abs(word(22)) != kSide || (bytes[28] | bytes[29] << 8) != 24)
        return {};
    const size_t offset = static_cast<size_t>(word(10));
    const size_t pitch = (kSide * 3 + 3) / 4 * 4;
    if (bytes.size() < offset + pitch * kSide) return {};
    std::vector<bool> covered(static_cast<size_t>(kSide) * kSide);
    for (int32_t y = 0; y < kSide; ++y) {
        const int32_t stored = word(22) > 0 ? kSide - 1 - y : y; // positive height: bottom row first
        for (int32_t x = 0; x < kSide; ++x) {
            const uint8_t* p = &bytes[offset + static_cast<size_t>(stored) * pitch + static_cast<size_t>(x) * 3];
            const bool background = p[2] > 240 && p[1] < 16 && p[0] > 240; // B, G, R
            covered[static_cast<size_t>(y) * kSide + x] = !background;
        }
    }
    return covered;
}

// Pixels of `a` with no pixel of `b` within one pixel: the rasterisers'
// edges may disagree by that much, a shape may not.
int32_t Unmatched(const std::vector<bool>& a, const std::vector<bool>& b) {
    int32_t count = 0;
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            if (!a[static_cast<size_t>(y) * kSide + x]) continue;
            bool near = false;
            for (int32_t dy = -1; dy <= 1 && !near; ++dy) {
                for (int32_t dx = -1; dx <= 1 && !near; ++dx) {
                    const int32_t nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < kSide && ny < kSide && b[static_cast<size_t>(ny) * kSide + nx];
                }
            }
            count += near ? 0 : 1;
        }
    }
    return count;
}

TEST(RenderProbePictures, EveryBodyCoversWhatTheTurntableCovers) {
    const char* game = std::getenv("QV_PROBE_GAME");
    if (!game) GTEST_SKIP() << "tests/e2e/render_probe.sh runs this with the probe's pictures";
    BuildTrigTables();
    // The probe's framing: the bounding sphere's centre 4 radii ahead, a view
    // 2.2 radii across there. Headings as the turntable counts them (0 looks
    // at the right side); the top view looks down with the nose up.
    const float fieldOfView = 2 * std::atan(2.2f / 4 / 2);
    const struct {
        const char* side;
        float heading, elevation;
    } views[] = {{"front", 1.5707963f, 0}, {"rear", -1.5707963f, 0}, {"left", 3.1415927f, 0},
                 {"right", 0, 0},          {"top", -1.5707963f, 1.5707f}};
    for (const char* code : CarBodyModelCodes()) {
        ObjectModel model;
        const std::string path = std::string(game) + "/data/veh/" + code + ".vob";
        ASSERT_TRUE(model.LoadFile(nullptr, path.c_str(), true, code)) << path;
        FixedVec3 centre;
        int32_t radius = 0;
        model.ComputeBoundingSphere(centre, radius);
        const float r = std::max(radius / 65536.0f, 0.5f);
        datagen::TurntableScene scene;
        scene.model = &model;
        for (const auto& v : views) {
            SCOPED_TRACE(std::string(code) + " " + v.side);
            const std::vector<bool> probe = ProbeSilhouette(std::string(game) + "/shots/" + code + "-" + v.side + ".bmp");
            ASSERT_FALSE(probe.empty());
            datagen::TurntablePicture picture(kSide, kSide);
            const datagen::TurntableView view{
                v.heading, v.elevation, 4 * r, {centre.x / 65536.0f, centre.y / 65536.0f, centre.z / 65536.0f},
                fieldOfView};
            datagen::DrawTurntable(picture, scene, view, 0, 0, kSide, kSide);
            std::vector<bool> turntable(picture.depth.size());
            for (size_t i = 0; i < turntable.size(); ++i) turntable[i] = std::isfinite(picture.depth[i]);
            const int32_t covered = static_cast<int32_t>(std::count(probe.begin(), probe.end(), true));
            ASSERT_GT(covered, kSide * kSide / 50);
            // Within a pixel of each other but for a few stray pixels (the
            // steering wheel stands as the turntable puts it): framing off by
            // 2 % already leaves tens to hundreds.
            EXPECT_LE(Unmatched(probe, turntable), kStrayPixels) << "drawn where the turntable has nothing";
            EXPECT_LE(Unmatched(turntable, probe), kStrayPixels) << "missing where the turntable draws";
        }
    }
}

} // namespace
} // namespace qv

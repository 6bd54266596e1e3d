// The helmet every driver wears, data\hmn\helmet.sre: a rounded shell open
// underneath, painted with the driver's helmet skin seen from above (x across
// the picture, front to back down it), a dark visor band round the front that
// mirrors the world, and a dark lining inside; three levels of detail.
//
// The shape is made in the head bone's axes (x right, y forward, z up, the
// origin at the head bone's centre) and stored turned half a turn about x
// (crown toward -z, visor toward -y): the car drawing turns it back as it
// places it on the head.
#include "scene/helmet_model.h"
#include "platform/files.h"
#include "tools/datagen/content_set.h"
#include "tools/datagen/model_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace qv::datagen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The shell: an ellipsoid a little bigger than the head's box, its centre above the bone's.
constexpr Vec3 kShellCentre{0, -0.005, 0.025};
constexpr Vec3 kShellRadii{0.128, 0.148, 0.142};
// From the crown down to this angle (radians from straight up): below the chin line.
constexpr double kShellOpening = 0.64 * kPi;
// The visor band: the front's sector, from brow to mouth, standing just proud of the shell.
constexpr double kVisorSector = 0.32 * kPi;
constexpr double kVisorTop = 0.40 * kPi;
constexpr double kVisorBottom = 0.56 * kPi;
constexpr double kVisorStandOut = 1.02;
constexpr double kLiningScale = 0.96;

struct HelmetLevel {
    int32_t around; // steps over the half from front to back
    int32_t down;   // steps from the crown to the opening
    bool lining;
};
constexpr std::array<HelmetLevel, 3> kLevels{{{14, 10, true}, {8, 6, false}, {5, 3, false}}};

// A point of the ellipsoid at angle `side` round from the front (0) through
// +x to the back (pi) and `fromTop` down from the crown, scaled by `scale`.
Vec3 ShellPoint(double side, double fromTop, double scale) {
    const double ring = std::sin(fromTop);
    return {kShellCentre.x + kShellRadii.x * scale * ring * std::sin(side),
            kShellCentre.y + kShellRadii.y * scale * ring * std::cos(side),
            kShellCentre.z + kShellRadii.z * scale * std::cos(fromTop)};
}

// The x >= 0 half of the ellipsoid's patch between the angles, every face
// turned out: (b - a) x (c - a) along the outward normal, as model nodes face
// (docs/models-and-meshes.md).
MeshPiece ShellPatch(double sideEnd, double topStart, double topEnd, int32_t around, int32_t down,
                     double scale, int32_t part) {
    MeshPiece piece;
    std::vector<int32_t> index;
    for (int32_t j = 0; j <= down; ++j) {
        for (int32_t i = 0; i <= around; ++i) {
            const double side = sideEnd * i / around;
            const double fromTop = topStart + (topEnd - topStart) * j / down;
            index.push_back(piece.AddPoint(ShellPoint(side, fromTop, scale)));
        }
    }
    const auto at = [&](int32_t i, int32_t j) { return index[static_cast<size_t>(j * (around + 1) + i)]; };
    for (int32_t j = 0; j < down; ++j) {
        for (int32_t i = 0; i < around; ++i) {
            const int32_t a = at(i, j), b = at(i, j + 1), c = at(i + 1, j + 1), d = at(i + 1, j);
            const Vec3 pa = piece.points[static_cast<size_t>(a)];
            const Vec3 pc = piece.points[static_cast<size_t>(c)];
            const Vec3 normal = Cross(piece.points[static_cast<size_t>(b)] - pa, pc - pa);
            const Vec3 outward = (pa + pc) * 0.5 - kShellCentre;
            const bool outwardOrder = Dot(normal, outward) > 0;
            // At the crown the quad folds to a triangle.
            if (j == 0)
                outwardOrder ? piece.AddTriangle(a, b, c, part) : piece.AddTriangle(a, c, b, part);
            else
                outwardOrder ? piece.AddQuad(a, b, c, d, part) : piece.AddQuad(a, d, c, b, part);
        }
    }
    return piece;
}

// Half a turn about x: the stored axes.
void TurnToStoredAxes(MeshPiece& piece) {
    for (Vec3& p : piece.points) p = {p.x, -p.y, -p.z};
}

std::string MakeHelmetModel(ObjectModel& model) {
    ModelBuilder builder(model, "helmet");
    const int32_t skinTexture = builder.AddTexture("DEFAULT", kTexturePlainColour);
    const int32_t plain = builder.AddTexture("");
    const int32_t skin = builder.AddSurface("SKIN_TOP", skinTexture, 0);
    const int32_t visor = builder.AddSurface("VISOR", plain, 0);
    const int32_t lining = builder.AddSurface("LINING", plain, kSurfaceOwnTexture);
    // Seen from above in the stored axes: x across, from the visor (-y) back.
    const int32_t top = builder.AddMapping("TOP", 5, -kShellRadii.x, kShellRadii.x, -kShellRadii.y - 0.01,
                                           kShellRadii.y + 0.01, skin, skin);
    const int32_t shell = builder.AddPart("shell", {255, 255, 255, 0}, top);
    const int32_t glass = builder.AddPart("visor", {34, 36, 44, 0}, builder.AddPlainMapping("VISOR", visor));
    const int32_t inside =
        builder.AddPart("lining", {22, 22, 24, 0}, builder.AddPlainMapping("LINING", lining));
    model.lodCount = static_cast<uint16_t>(kLevels.size());
    model.lodDistances = {8 * kFixedOne, 25 * kFixedOne, 150 * kFixedOne, 0};
    for (size_t lod = 0; lod < kLevels.size(); ++lod) {
        const HelmetLevel& level = kLevels[lod];
        const auto add = [&](MeshPiece piece) {
            TurnToStoredAxes(piece);
            builder.Add(piece, static_cast<int32_t>(lod), Side::Mirrored);
        };
        add(ShellPatch(kPi, 0, kShellOpening, level.around, level.down, 1.0, shell));
        const int32_t visorSteps = std::max(1, level.around / 3);
        add(ShellPatch(kVisorSector, kVisorTop, kVisorBottom, visorSteps, std::max(1, level.down / 4),
                       kVisorStandOut, glass));
        if (level.lining)
            add(ShellPatch(kPi, 0, kShellOpening, level.around, level.down, kLiningScale, inside).Flipped());
    }
    return builder.Finish();
}

void GenerateHelmet(ContentSet& content) {
    if (!platform::CreateFolders("data\\hmn")) {
        content.Fail("cannot make data\\hmn");
        return;
    }
    ObjectModel model;
    const std::string error = MakeHelmetModel(model);
    if (!error.empty()) {
        content.Fail("helmet: " + error);
        return;
    }
    ObjectModel read;
    if (!model.SaveFile(nullptr, kHelmetModelPath) ||
        !read.LoadFile(nullptr, kHelmetModelPath, false, kHelmetSkinCode) || read.lodCount != kLevels.size())
        content.Fail(std::string("cannot write and read back ") + kHelmetModelPath);
}

} // namespace

QV_DATAGEN_STEP(222, "helmet", GenerateHelmet);

} // namespace qv::datagen

// The skins: data\skins\<CODE>_<NAME>.jpg for the 20 cars' three liveries
// each (tools/datagen/car_liveries.h) and the helmets, and their compressed
// forms data\skins_dds\<CODE>_<NAME>.dds (DXT1
// at the painted size with a whole mip chain), which cars load while texture
// compression is on; and beside them the cars' glass. Each car's livery is painted through its body model's
// own skin mappings (tools/datagen/skin_painter.h), so it fits the model as the program loads it; road cars
// wear plain paint with their panel lines, racing cars numbers, stripes and names.
#include "core/car_catalogue.h"
#include "core/trig_tables.h"
#include "gfx/texture_files.h"
#include "platform/dds.h"
#include "platform/files.h"
#include "platform/image.h"
#include "tools/datagen/car_body_designs.h"
#include "tools/datagen/car_liveries.h"
#include "tools/datagen/car_model_kit.h"
#include "tools/datagen/content_set.h"
#include "tools/datagen/skin_painter.h"

#include <array>
#include <cmath>
#include <string>

namespace qv::datagen {

namespace {

constexpr int32_t kSkinQuality = 90;
constexpr int32_t kHelmetSkinSize = 512;

// A filled circle with a number on it; true (and the colour) when the point falls on it.
bool Roundel(double a, double b, double centreA, double centreB, double radius, const char* number,
             Colour disc, Colour digits, bool mirrored, Colour& out) {
    const double da = a - centreA, db = b - centreB;
    if (da * da + db * db > radius * radius) return false;
    out = disc;
    const double height = radius * 1.05;
    const double width = TextWidth(number) * height;
    const double x = (mirrored ? -da : da) + width / 2;
    if (TextCovers(number, x / height, (db + height / 2) / height)) out = digits;
    return true;
}

bool Lettering(double a, double b, double startA, double baseB, double height, const char* text,
               bool mirrored) {
    const double width = TextWidth(text) * height;
    const double x = (mirrored ? -(a - startA) : (a - startA)) + width / 2;
    return TextCovers(text, x / height, (b - baseB) / height);
}

Colour FromPaint(const RgbColour& paint) {
    return Rgb(paint.red, paint.green, paint.blue);
}

// A livery's colours and the car's marks, as the painter mixes them.
struct LiveryPaint {
    LiveryStyle style;
    Colour base, accent, detail;
    const char* number;
    const char* name;
};

// The paint of a car: its body design says where the doors, wheels and bonnet are.
Livery MakeLivery(const LiveryPaint& livery, const CarBodyDesign& design) {
    return [&livery, &design](const SkinPoint& p) -> Colour {
        const LiveryPaint& l = livery;
        const bool singleSeater = design.style == BodyStyle::Formula ||
                                  design.style == BodyStyle::OpenWheelV8 ||
                                  design.style == BodyStyle::StudentFormula;
        const bool closedRoadBody = !singleSeater && design.style != BodyStyle::DuneBuggy &&
                                    design.style != BodyStyle::RallyBuggy &&
                                    design.style != BodyStyle::Roadster;
        const double middle = (design.front.y + design.rear.y) / 2 + design.seatY * 0.3;
        Colour c = l.base;
        if (p.view == SkinPoint::View::Top) {
            const double x = p.b, y = p.a;
            const double ax = std::fabs(x);
            switch (l.style) {
            case LiveryStyle::TopStripes:
                if (ax > 0.07 && ax < 0.19) c = l.accent;
                break;
            case LiveryStyle::TwoTone:
                c = l.accent;
                break;
            case LiveryStyle::Racing:
                if (ax < 0.05) c = l.accent;
                break;
            case LiveryStyle::Formula:
                if (y > design.front.y - 0.2 && ax < 0.06) c = l.accent;
                if (y < design.front.y - 0.2 && ax > 0.12 && ax < 0.16) c = l.detail;
                break;
            case LiveryStyle::Rally:
                if (std::fmod(std::fabs(y - x * 0.6) + 10, 0.7) < 0.12) c = l.accent;
                break;
            default:
                break;
            }
            if (*l.number) {
                const double at = singleSeater ? design.front.y + 0.35 : design.front.y - 0.25;
                Colour roundel;
                // Numbers on the top read from the side of the car, their tops forward.
                if (Roundel(x, y, 0, at, singleSeater ? 0.09 : 0.22, l.number, l.detail, l.base, false,
                            roundel)) {
                    c = roundel;
                }
            }
            return c;
        }
        // A side: a runs along the car, b is the height above the ground.
        const double y = p.a, z = p.b;
        const bool left = p.view == SkinPoint::View::Left;
        const double sillTop = singleSeater ? 0.10 : 0.24 + design.originHeight * 0.12;
        switch (l.style) {
        case LiveryStyle::SideStripe:
            if (z > 0.50 && z < 0.58) c = l.accent;
            if (z > 0.605 && z < 0.62) c = l.accent;
            break;
        case LiveryStyle::TopStripes:
            if (z > sillTop + 0.04 && z < sillTop + 0.10) c = l.accent;
            break;
        case LiveryStyle::TwoTone:
            if (z > 0.78) c = l.accent;
            if (z > 0.76 && z <= 0.78) c = l.detail;
            break;
        case LiveryStyle::Racing: {
            // A sweep rising towards the rear.
            const double line = 0.36 + (design.frontTip - y) * 0.09;
            if (z > line && z < line + 0.12) c = l.accent;
            if (z > line + 0.14 && z < line + 0.16) c = l.accent;
            break;
        }
        case LiveryStyle::Formula:
            if (z < 0.22 + (design.frontTip - y) * 0.05 && z > 0.14 + (design.frontTip - y) * 0.05)
                c = l.accent;
            break;
        case LiveryStyle::Rally:
            if (std::fmod(std::fabs(y + z * 0.8) + 10, 0.7) < 0.12 && z > sillTop) c = l.accent;
            break;
        default:
            break;
        }
        if (!singleSeater && z < sillTop) c = Mix(c, Rgb(20, 20, 22), 0.45f);
        if (closedRoadBody) {
            // Panel lines and handles of the doors.
            const double frontDoor = design.front.y - design.front.tyreRadius - 0.20;
            const double doorEnd = design.rear.y + design.rear.tyreRadius + 0.16;
            const bool fourDoors = design.style == BodyStyle::Hatchback || design.style == BodyStyle::Saloon;
            const double split = fourDoors ? design.seatY - 0.28 : doorEnd;
            for (double edge : {frontDoor, split, doorEnd}) {
                if (std::fabs(y - edge) < 0.004 && z > sillTop + 0.02 && z < 0.92)
                    c = Mix(c, Rgb(0, 0, 0), 0.6f);
            }
            for (double handle : {split + 0.10, fourDoors ? doorEnd + 0.10 : -100.0}) {
                if (y > handle && y < handle + 0.12 && z > 0.80 && z < 0.83) c = Mix(c, Rgb(0, 0, 0), 0.5f);
            }
        }
        if (*l.number) {
            const double at = singleSeater ? design.seatY - 0.55 : middle;
            const double height = singleSeater ? 0.28 : 0.58;
            Colour roundel;
            if (Roundel(y, z, at, height, singleSeater ? 0.09 : 0.17, l.number, l.detail, l.base, left,
                        roundel)) {
                return roundel;
            }
        }
        if (*l.name) {
            const double at = singleSeater ? design.seatY + 0.35 : middle;
            const double base = singleSeater ? 0.30 : sillTop + 0.10;
            const double height = singleSeater ? 0.05 : 0.075;
            if (Lettering(y, z, singleSeater ? at - 0.05 : at, base, height, l.name, left)) c = l.detail;
        }
        return c;
    };
}

// A helmet paint: a ground with a crest from front to back (along v) flanked
// by stripes, and a dark band round the rim (the bottom of the picture).
struct HelmetPaint {
    const char* skin;
    Colour ground, crest, stripes;
};
// The built-in DEFAULT, white with a red crest and blue stripes, and two more
// drivers may choose.
const std::array<HelmetPaint, 3> kHelmetPaints{{
    {"DEFAULT", Rgb(238, 238, 236), Rgb(200, 26, 30), Rgb(26, 58, 150)},
    {"ORBIT", Rgb(24, 64, 168), Rgb(246, 200, 24), Rgb(240, 240, 240)},
    {"EMBER", Rgb(36, 36, 40), Rgb(236, 96, 20), Rgb(250, 180, 30)},
}};

platform::Image PaintHelmetSkin(const HelmetPaint& paint) {
    platform::Image image;
    image.width = image.height = kHelmetSkinSize;
    image.pixels.resize(static_cast<size_t>(kHelmetSkinSize) * kHelmetSkinSize * 3);
    for (int32_t py = 0; py < kHelmetSkinSize; ++py) {
        for (int32_t px = 0; px < kHelmetSkinSize; ++px) {
            const double u = (px + 0.5) / kHelmetSkinSize, v = (py + 0.5) / kHelmetSkinSize;
            const double across = std::fabs(u - 0.5);
            Colour c = paint.ground;
            if (across < 0.08) c = paint.crest;
            if (across > 0.10 && across < 0.13) c = paint.stripes;
            if (v > 0.86) c = Rgb(30, 30, 34);
            if (v > 0.84 && v <= 0.86) c = paint.crest;
            uint8_t* p = &image.pixels[(static_cast<size_t>(py) * kHelmetSkinSize + px) * 3];
            p[0] = static_cast<uint8_t>(std::lround(c.r * 255));
            p[1] = static_cast<uint8_t>(std::lround(c.g * 255));
            p[2] = static_cast<uint8_t>(std::lround(c.b * 255));
        }
    }
    return image;
}

// The painted picture as DXT1 with every level, each level the 2 x 2 box
// average of the one above, compressed with the slower, better cluster fit.
void SaveCompressedSkin(ContentSet& content, const std::string& prefix, const std::string& skin,
                        const platform::Image& image) {
    const std::string path = "data\\skins_dds\\" + prefix + "_" + skin + ".dds";
    uint32_t width = static_cast<uint32_t>(image.width), height = static_cast<uint32_t>(image.height);
    std::vector<uint8_t> rgba(size_t{width} * height * 4);
    for (size_t i = 0; i < size_t{width} * height; ++i) {
        for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = image.pixels[i * 3 + c];
        rgba[i * 4 + 3] = 255;
    }
    platform::DdsImage dds{platform::DdsFormat::DXT1, width, height, {}};
    while (true) {
        std::vector<uint8_t> blocks(platform::DdsLevelBytes(dds.format, width, height));
        platform::CompressDxt(rgba.data(), width, height, false, platform::DxtFit::CLUSTER, blocks.data());
        dds.levels.push_back(std::move(blocks));
        if (width == 1 && height == 1) break;
        ReduceRgbaBox(rgba, width, height);
    }
    platform::DdsImage read;
    if (!platform::SaveDdsFile(path, dds) || !platform::LoadDdsFile(path, read) ||
        read.levels.size() != dds.levels.size()) {
        content.Fail(path + " does not read back");
    }
}

// The cars' glass (kCarGlassTexture): a light, cool tint about three parts in
// eight covering, as DXT3 (its alpha kept) with every level. Car models load
// their textures from the skin folders, so it lies beside the skins.
void SaveGlassTexture(ContentSet& content) {
    constexpr uint32_t kSide = 16;
    const std::string path = std::string("data\\skins_dds\\") + kCarGlassTexture + ".dds";
    std::vector<uint8_t> rgba;
    for (uint32_t i = 0; i < kSide * kSide; ++i) rgba.insert(rgba.end(), {205, 218, 232, 96});
    platform::DdsImage dds{platform::DdsFormat::DXT3, kSide, kSide, {}};
    for (uint32_t side = kSide; side >= 1; side /= 2) {
        std::vector<uint8_t> blocks(platform::DdsLevelBytes(dds.format, side, side));
        platform::CompressDxt(rgba.data(), side, side, true, platform::DxtFit::RANGE, blocks.data());
        dds.levels.push_back(std::move(blocks));
    }
    platform::DdsImage read;
    if (!platform::SaveDdsFile(path, dds) || !platform::LoadDdsFile(path, read) ||
        read.levels.size() != dds.levels.size())
        content.Fail(path + " does not read back");
}

// Saves the skin and reads it back through the image service.
void SaveSkin(ContentSet& content, const std::string& prefix, const std::string& skin,
              const platform::Image& image) {
    const std::string path = "data\\skins\\" + prefix + "_" + skin + ".jpg";
    if (!platform::SaveJpegFile(path, image, kSkinQuality)) {
        content.Fail("cannot write " + path);
        return;
    }
    platform::Image read;
    if (!platform::LoadJpegFile(path, read) || read.width != image.width || read.height != image.height) {
        content.Fail(path + " does not read back");
        return;
    }
    SaveCompressedSkin(content, prefix, skin, image);
}

void GenerateSkins(ContentSet& content) {
    BuildTrigTables(); // the mappings' turns come from the trig tables
    if (!platform::CreateFolders("data\\skins") || !platform::CreateFolders("data\\skins_dds")) {
        content.Fail("cannot make data\\skins and data\\skins_dds");
        return;
    }
    const auto& catalogue = CarCatalogue();
    const auto& bodies = CarBodyModelCodes();
    for (size_t car = 0; car < catalogue.size(); ++car) {
        const CarLiveries& liveries = kCarLiveries[car];
        if (std::string(liveries.marks.car) != catalogue[car].code) {
            content.Fail(std::string("livery list out of step at ") + catalogue[car].code);
            return;
        }
        const char* bodyCode = bodies[catalogue[car].bodyModel];
        const CarBodyDesign* design = FindCarBodyDesign(bodyCode);
        ObjectModel model;
        const std::string modelPath = std::string("data\\veh\\") + bodyCode + ".vob";
        if (!design || !model.LoadFile(nullptr, modelPath.c_str(), true, catalogue[car].code)) {
            content.Fail("cannot read " + modelPath);
            return;
        }
        for (const LiveryDesign& livery : liveries.liveries) {
            const LiveryPaint paint{livery.style,           FromPaint(livery.base), FromPaint(livery.accent),
                                    FromPaint(livery.detail), liveries.marks.number, liveries.marks.name};
            platform::Image skin;
            if (!PaintSkin(model, kSkinSize, design->Ground(), MakeLivery(paint, *design), skin)) {
                content.Fail(std::string("cannot paint the skin of ") + catalogue[car].code);
                return;
            }
            SaveSkin(content, catalogue[car].code, livery.skin, skin);
            if (content.Failed()) return;
        }
    }
    for (const HelmetPaint& paint : kHelmetPaints) {
        if (!content.Failed()) SaveSkin(content, "HEL", paint.skin, PaintHelmetSkin(paint));
    }
    if (!content.Failed()) SaveGlassTexture(content);
}

} // namespace

QV_DATAGEN_STEP(230, "skins", GenerateSkins);

} // namespace qv::datagen

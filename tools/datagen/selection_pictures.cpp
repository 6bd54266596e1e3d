// Content kit step 420: the pictures the car and track screens show,
// data\pic\x_<code>.jpg (512 x 512, colour; the screens load the same file
// as luminance under the name x_<code>.jbw).
//
// A car: its body model in its DEFAULT skin on its wheels and rims, seen
// three-quarters from the front on a plain floor that takes its shadow,
// inside the band the car grid shows (v 0.3 to 0.7), drawn three quarters as
// wide as true (the grid shows that band stretched to 3 1/3 : 1). The floor
// is as much lighter or darker than the car as makes the car stand out in
// grey. A track: its configuration the screen opens on, from above
// (tools/datagen/track/track_picture.h). Each picture is read back through
// the JPEG reader.
#include "core/car_catalogue.h"
#include "core/det_math.h"
#include "core/message_lines.h"
#include "core/trig_tables.h"
#include "platform/files.h"
#include "tools/datagen/car_body_designs.h"
#include "tools/datagen/content_set.h"
#include "tools/datagen/model_turntable.h"
#include "tools/datagen/track/track_picture.h"
#include "world/track_table.h"
#include "vehicle/car_definition.h"
#include "vehicle/car_loading.h"
#include "world/world.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

namespace qv::datagen {

namespace {

constexpr int32_t kSide = 512;
constexpr int32_t kQuality = 90;
// The car grid's band and how much narrower than true a car is drawn.
constexpr float kCarBandFrom = 0.3f, kCarBandTo = 0.7f, kCarWidthScale = 0.75f;
// The car fills this much of the band's height or of the picture's width.
constexpr float kCarFill = 0.86f;
// Drawn at twice the size, then each 2 x 2 pixels averaged.
constexpr int32_t kSamples = 2;
// The floor's grey differs from the car's mean grey by this much.
constexpr float kFloorContrast = 95;

std::string PicturePath(const char* code) {
    return std::string("data\\pic\\x_") + code + ".jpg";
}

// Averages each kSamples x kSamples block of an RGBA picture into an RGB image.
platform::Image Reduce(const TurntablePicture& picture) {
    platform::Image image;
    image.width = picture.width / kSamples;
    image.height = picture.height / kSamples;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height * 3);
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            for (int32_t c = 0; c < 3; ++c) {
                int32_t sum = 0;
                for (int32_t sy = 0; sy < kSamples; ++sy)
                    for (int32_t sx = 0; sx < kSamples; ++sx)
                        sum += picture.rgba[(static_cast<size_t>(y * kSamples + sy) * picture.width + x * kSamples + sx) * 4 + c];
                image.pixels[(static_cast<size_t>(y) * image.width + x) * 3 + c] =
                    static_cast<uint8_t>((sum + kSamples * kSamples / 2) / (kSamples * kSamples));
            }
        }
    }
    return image;
}

bool SaveAndReadBack(const std::string& path, const platform::Image& image) {
    platform::Image read;
    return platform::SaveJpegFile(path, image, kQuality) && platform::LoadJpegFile(path, read) &&
           read.width == image.width && read.height == image.height;
}

// The covered pixels' box and mean grey.
struct Coverage {
    int32_t left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
    float grey = 0;
};
Coverage Covered(const TurntablePicture& picture) {
    Coverage c;
    double sum = 0;
    int64_t count = 0;
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            const size_t i = static_cast<size_t>(y) * picture.width + x;
            if (!picture.covered[i]) continue;
            c.left = std::min(c.left, x), c.right = std::max(c.right, x);
            c.top = std::min(c.top, y), c.bottom = std::max(c.bottom, y);
            const uint8_t* p = &picture.rgba[i * 4];
            sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            ++count;
        }
    }
    c.grey = count > 0 ? static_cast<float>(sum / count) : 128;
    return c;
}

std::string DrawCar(const CarCatalogueEntry& car, int32_t index) {
    const char* bodyCode = CarBodyModelCodes()[car.bodyModel];
    const CarBodyDesign* design = nullptr;
    for (const CarBodyDesign& d : kCarBodyDesigns)
        if (std::string(d.code) == bodyCode) design = &d;
    ObjectModel model;
    platform::Image skin;
    CarDefinition definition;
    const std::string body = std::string("data\\veh\\") + bodyCode + ".vob";
    if (!design || !model.LoadFile(nullptr, body.c_str(), true, bodyCode)) return "cannot load " + body;
    if (!platform::LoadJpegFile(std::string("data\\skins\\") + car.code + "_DEFAULT.jpg", skin))
        return "cannot load the DEFAULT skin";
    if (!ReadBuiltInDefinition(index, definition)) return "cannot read the car's definition";

    TurntableScene scene;
    scene.model = &model;
    scene.skin = &skin;
    scene.steeringTilt = design->columnTilt;
    const float front = definition.axles[1].rimRadius;
    for (const ObjectModel& sub : model.subModels) {
        if (sub.type != kModelTypeNearWheelPart) continue;
        const bool atFront = sub.position.y > 0;
        const AxleDesign& axle = atFront ? design->front : design->rear;
        const float rim = definition.axles[atFront ? 1 : 0].rimRadius;
        scene.wheels.push_back({{sub.position.x * kFixedToMetres, sub.position.y * kFixedToMetres,
                                 sub.position.z * kFixedToMetres},
                                axle.tyreRadius,
                                axle.tyreWidth,
                                &definition.rimModel,
                                front > 0 ? rim / front : 1.0f});
    }
    const float length = design->Length();
    TurntableView view{0.62f, 0.2f, length * 2.4f,
                       {0, (design->frontTip + design->rearTip) / 2, design->Ground() + design->height * 0.45f}};
    view.widthScale = kCarWidthScale;
    const int32_t side = kSide * kSamples;
    const float bandHeight = (kCarBandTo - kCarBandFrom) * side;

    // Framed: trial drawings give the car's size at a distance (perspective
    // makes it grow a little faster than the distance shrinks), where its
    // middle falls (raising the look-at point lowers the car) and its grey.
    Coverage seen;
    const float focal = side / (2 * dmath::Tan(0.5f * view.fieldOfView));
    for (int32_t pass = 0; pass < 3; ++pass) {
        TurntablePicture trial(side, side, {128, 128, 128, 0});
        DrawTurntable(trial, scene, view, 0, 0, side, side);
        seen = Covered(trial);
        if (seen.right < 0) return "the car is not in the picture";
        const float low = (seen.top + seen.bottom + 1) / 2.0f - side / 2.0f;
        view.lookAt[2] -= low * view.distance / focal / dmath::Cos(view.elevation);
        const float grow = std::min(kCarFill * bandHeight / (seen.bottom - seen.top + 1),
                                    kCarFill * side / (seen.right - seen.left + 1));
        view.distance /= grow;
    }
    const float grey = seen.grey > 118 ? seen.grey - kFloorContrast : seen.grey + kFloorContrast;
    const auto level = static_cast<uint8_t>(std::clamp(grey, 16.0f, 240.0f));
    scene.floor = true;
    scene.floorHeight = design->Ground();
    scene.floorColour = {level, level, static_cast<uint8_t>(std::min(255, level + 6)), 0};

    TurntablePicture picture(side, side,
                             {static_cast<uint8_t>(std::min(255, level + 12)), static_cast<uint8_t>(std::min(255, level + 12)),
                              static_cast<uint8_t>(std::min(255, level + 20)), 0});
    DrawTurntable(picture, scene, view, 0, 0, side, side);
    const Coverage drawn = Covered(picture);
    if (drawn.top < kCarBandFrom * side || drawn.bottom > kCarBandTo * side || drawn.left < 0 || drawn.right >= side)
        return "the car does not fit the grid's band (rows " + std::to_string(drawn.top) + " to " +
               std::to_string(drawn.bottom) + ", columns " + std::to_string(drawn.left) + " to " +
               std::to_string(drawn.right) + " of " + std::to_string(side) + ")";
    if (!SaveAndReadBack(PicturePath(car.code), Reduce(picture))) return "cannot write " + PicturePath(car.code);
    return {};
}

std::string DrawTrack(const TrackTableEntry& track, int32_t row) {
    // The configuration the track screen opens on.
    const int32_t configuration = row == 6 ? 3 : 1;
    ClearMessageLines();
    World world;
    if (!world.Open(track.name, track.code, false, 0, configuration, false, 0)) return "cannot open the world";
    WorldLoadResult result = LOAD_CONTINUES;
    while (result == LOAD_CONTINUES) result = world.LoadStep();
    if (result != LOAD_FINISHED) return "the world does not load";
    track::TrackPicture picture;
    track::DrawTrackPicture(world, kSide, picture);
    if (!SaveAndReadBack(PicturePath(track.code), picture.image)) return "cannot write " + PicturePath(track.code);
    return {};
}

void GenerateSelectionPictures(ContentSet& content) {
    const auto started = std::chrono::steady_clock::now();
    if (!platform::CreateFolders("data\\pic")) return content.Fail("cannot make data\\pic");
    BuildTrigTables();
    int32_t index = 0;
    for (const CarCatalogueEntry& car : CarCatalogue()) {
        if (const std::string failure = DrawCar(car, index++); !failure.empty())
            return content.Fail(std::string(car.code) + ": " + failure);
    }
    int32_t row = 0;
    for (const TrackTableEntry& track : TrackTable()) {
        if (const std::string failure = DrawTrack(track, row++); !failure.empty())
            return content.Fail(std::string(track.code) + ": " + failure);
    }
    std::printf("quivra-datagen:   %d car and %d track pictures in %.1f s\n", index, row,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

} // namespace

QV_DATAGEN_STEP(420, "selection pictures", GenerateSelectionPictures);

} // namespace qv::datagen

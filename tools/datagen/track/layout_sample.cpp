/*
 * Turns a track design's sample items into layout records, then proves the result by a round trip
 * through a layout file. The world is opened and loaded first, because cones are looked up among
 * its shapes. Items are then added one at a time, the layout is saved, and the objects are removed
 * before the file is loaded back. The layout, race setup and message area are shared globals, so
 * the order of these steps matters. The first failure ends the run with a text; an empty string
 * means success.
 */
#include "tools/datagen/track/layout_sample.h"

#include "core/message_lines.h"
#include "platform/files.h"
#include "race/race_setup_settings.h"
#include "world/layout.h"
#include "world/layout_file.h"
#include "world/world.h"

#include <cmath>
#include <string_view>

namespace qv::datagen::track {

namespace {

constexpr double kPi = 3.14159265358979;

int16_t Sixteenths(double metres) {
    // Positions are in sixteenths of a metre, rounded to the nearest: 10.3 m gives 164.8, stored
    // as 165. Sixteen bits hold -2048 m to just under 2048 m.
    return static_cast<int16_t>(std::lround(metres * 16));
}

// The record of an item; false for a shape the track does not offer.
bool ItemRecord(const World& world, const SampleLayoutItem& item, LayoutObject& record) {
    // Index and flags start at zero; the switch fills in only what each kind needs.
    record = {Sixteenths(item.x),
              Sixteenths(item.y),
              0,
              0,
              0,
              EncodeLayoutHeading(static_cast<float>(item.headingDegrees * kPi / 180))};
    // The shift keeps the low two bits clear for the kind's offset from FINISH: size 3 becomes 12.
    const auto size = static_cast<uint8_t>(item.size << 2);
    switch (item.kind) {
    case SampleLayoutItem::CONE:
        for (size_t s = 0; s < world.shapes.size(); ++s) {
            if (world.shapes[s].layoutOffer && world.shapes[s].GetName() == std::string_view("cone")) {
                record.index = static_cast<uint8_t>(s);
                return true;
            }
        }
        return false;
    case SampleLayoutItem::START:
        record.flags = kLayoutFlagMarker;
        return true;
    case SampleLayoutItem::FINISH:
    case SampleLayoutItem::CHECKPOINT1:
    case SampleLayoutItem::CHECKPOINT2:
    case SampleLayoutItem::CHECKPOINT3:
        record.flags =
            static_cast<uint8_t>(kLayoutFlagMarker | size | (item.kind - SampleLayoutItem::FINISH));
        return true;
    case SampleLayoutItem::ROUTE:
    case SampleLayoutItem::RESTRICTED:
        record.index = kLayoutCircleIndex;
        // The marker flag is what tells a restricted circle from a route circle, as both use the
        // same index.
        record.flags =
            static_cast<uint8_t>(size | (item.kind == SampleLayoutItem::RESTRICTED ? kLayoutFlagMarker : 0));
        // A route circle replaces the encoded angle with plain degrees in one byte, so the value
        // must not exceed 255.
        if (item.kind == SampleLayoutItem::ROUTE) record.heading = static_cast<uint8_t>(item.headingDegrees);
        return true;
    }
    return false;
}

} // namespace

bool AddSampleLayoutItem(const World& world, const SampleLayoutItem& item) {
    LayoutObject record;
    return ItemRecord(world, item, record) && AddLayoutObject(record, false, false, nullptr, nullptr, 0);
}

std::string WriteSampleLayout(const TrackDesign& design) {
    const SampleLayoutDesign& sample = design.sampleLayout;
    if (sample.name.empty()) return {};
    if (!platform::CreateFolders("data\\layout")) return "cannot make data\\layout";
    World world;
    if (!world.Open(design.name, design.code, false, 0, sample.configuration, false, 0))
        return "the sample layout's track does not open";
    WorldLoadResult result = LOAD_CONTINUES;
    while (result == LOAD_CONTINUES) result = world.LoadStep();
    if (result != LOAD_FINISHED) return "the sample layout's track does not load";

    const std::string name = CurrentLayoutTrackCode() + "_" + sample.name;
    for (const SampleLayoutItem& item : sample.items) {
        if (!AddSampleLayoutItem(world, item))
            return "the sample layout refused an object at " + std::to_string(item.x) + ", " +
                   std::to_string(item.y);
    }
    // Counted before the layout is cleared, to compare with what the file brings back.
    const int32_t objects = world.layoutObjectCount;
    const int32_t circles = g_layout.circleCount;
    g_raceSetup.raceLength = sample.raceLength;
    if (!SaveLayout(name.c_str())) return "cannot write the sample layout " + name;

    // Loaded back as a player loads it: cleared, then shared record by record.
    world.RemoveLayoutObjects();
    // Emptied so that the line count checked below covers only what loading writes.
    ClearMessageLines();
    if (!LoadAndShareLayout(name.c_str())) return "the sample layout " + name + " does not load";
    if (world.layoutObjectCount != objects || g_layout.circleCount != circles)
        return "the sample layout " + name + " loads back with objects missing";
    // The finish is one of the timing lines, so three lines read as "2 checkpoints".
    const std::string expected =
        "Autocross : " + std::to_string(g_layout.markers.timingLineCount - 1) + " checkpoints";
    // The line count is tested first, so the text is read only when a line exists. Fewer than
    // three timing lines fail even if the text matches.
    if (g_messageArea.lineCount != 1 || g_messageArea.live[0].text != expected ||
        g_layout.markers.timingLineCount < 3) {
        return "the sample layout " + name + " loads back with " +
               (g_messageArea.lineCount > 0 ? std::string(g_messageArea.live[0].text) : "no line");
    }
    std::printf("quivra-datagen:   %s: %d objects, %d circles, %s\n", name.c_str(), objects, circles,
                expected.c_str());
    return {};
}

} // namespace qv::datagen::track

/*
 * Holds the interface colours and moves them between memory and their file through one table of
 * keys. The entries of kKeys name the fields of g_interfaceColours, so defaults, reading and
 * writing share one list and one order. Drawing code uses words derived from those fields, so
 * ApplyInterfaceColours has to run after a field changes; loading does this itself, saving does
 * not need it.
 */
#include "ui/interface_colours.h"

#include "core/config_key.h"
#include "core/debug_log.h"
#include "gfx/colour_packing.h"
#include "platform/files.h"
#include "platform/save_file.h"

#include <cmath>

namespace qv {

InterfaceColours g_interfaceColours;

namespace {

using namespace config_key;

InterfaceColours& c = g_interfaceColours;

// Keys end in one blank, exactly as written.
const std::array<ConfigKey, 22> kKeys = {
    Float("Big Opacity ", c.bigOpacity, "%.2f", 0.0f, 1.0f, 0.3f),
    Colour("Big Col ", c.bigCol, 5, 0, 0),
    Float("Button Opacity ", c.buttonOpacity, "%.2f", 0.0f, 1.0f, 0.4f),
    Colour("Button Col ", c.buttonCol, 200, 200, 200),
    Colour("Title Grey ", c.titleGrey, 218, 255, 87),
    Colour("Big Text ", c.bigText, 186, 200, 204),
    Colour("Text Unselected ", c.textUnselected, 0, 0, 0),
    Colour("Text Selected ", c.textSelected, 255, 255, 255),
    Colour("Text Unavailable ", c.textUnavailable, 114, 114, 111),
    Colour("Text String ", c.textString, 48, 166, 236),
    Colour("Button Green ", c.buttonGreen, 117, 179, 77),
    Colour("Button Red ", c.buttonRed, 210, 98, 32),
    Colour("Button Alt ", c.buttonAlt, 180, 180, 30),
    Colour("Small Map Light ", c.smallMapLight, 208, 208, 208),
    Colour("Small Map Dark ", c.smallMapDark, 48, 48, 48),
    Colour("Car Lap Ahead ", c.carLapAhead, 255, 255, 192),
    Colour("Car Ahead ", c.carAhead, 224, 224, 32),
    Colour("AI Ahead ", c.aiAhead, 32, 176, 240),
    Colour("Own Car ", c.ownCar, 32, 224, 32),
    Colour("AI Behind ", c.aiBehind, 48, 48, 240),
    Colour("Car Behind ", c.carBehind, 255, 160, 0),
    Colour("Car Lap Behind ", c.carLapBehind, 208, 96, 0),
};

// An opacity of 0.4 gives 102, so 0x66000000. It must lie in 0 to 1: above that the shift drops
// the ninth bit and the alpha wraps.
uint32_t AlphaWord(float opacity) {
    return static_cast<uint32_t>(std::lround(opacity * 255.0f)) << 24;
}

} // namespace

// There is one copy per number, made on the first call and shared by callers asking for that
// number, so an edit through the pointer shows for each of them. A number out of range, such as 0,
// gets the entry for white.
RgbColour* NamedStyle(int number) {
    static std::array<RgbColour, kNamedColours.size()> styles = kNamedColours;
    return number >= 1 && number <= static_cast<int>(styles.size()) ? &styles[static_cast<size_t>(number - 1)]
                                                                    : &styles[kNamedWhite - 1];
}

std::span<const ConfigKey> InterfaceColourKeys() {
    return kKeys;
}

void ApplyInterfaceColours() {
    c.bigAlpha = AlphaWord(c.bigOpacity);
    c.buttonAlpha = AlphaWord(c.buttonOpacity);
    c.packedMapLight = PackColour(c.smallMapLight);
    c.packedMapDark = PackColour(c.smallMapDark);
    // The position in this list is the index in packedMarkers, so both must keep the same order
    // and length.
    const RgbColour* markers[] = {&c.carLapAhead, &c.carAhead, &c.aiAhead, &c.ownCar,
                                  &c.aiBehind,    &c.carBehind, &c.carLapBehind};
    for (size_t i = 0; i < c.packedMarkers.size(); ++i) c.packedMarkers[i] = PackColour(*markers[i]);
}

void LoadInterfaceColours() {
    SetConfigDefaults(kKeys);
    if (std::FILE* file = platform::OpenFile(kInterfaceColoursFile, "rt")) {
        // The flags are not read afterwards: a key missing from the file just keeps the default
        // set above.
        std::array<bool, kKeys.size()> seen{};
        ReadConfigKeys(file, kKeys, seen);
        std::fclose(file);
    }
    ApplyInterfaceColours();
}

bool SaveInterfaceColours() {
    platform::SaveFile save;
    if (!save.Open(kInterfaceColoursFile, "wt")) return false;
    WriteConfigKeys(save.Stream(), kKeys);
    // Success is reported only when Commit succeeds, not merely when the file could be opened.
    return save.Commit();
}

} // namespace qv

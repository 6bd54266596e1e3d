// The interface colours: two opacities and twenty colours that every control,
// box and the small track map use, kept in interface_cfg.txt beside cfg.txt.
//
// The file is read at start-up (missing keys keep their defaults) and written
// at shutdown, key by key in table order; a key is found wherever it stands
// in the file. Main thread only.
#pragma once

#include "core/colours.h"

#include <array>
#include <cstdint>
#include <span>

namespace qv {

struct ConfigKey;

inline constexpr char kInterfaceColoursFile[] = "interface_cfg.txt";

struct InterfaceColours {
    float bigOpacity = 0.3f;    // big boxes: labels over the 3D view, panels
    RgbColour bigCol;           // big boxes
    float buttonOpacity = 0.4f; // buttons and boxes
    RgbColour buttonCol;
    RgbColour titleGrey;      // title bars and texts
    RgbColour bigText;        // texts on big boxes, slider knobs, emphasised buttons
    RgbColour textUnselected; // normal control texts, scroll thumbs
    RgbColour textSelected;   // the chosen entry of a row or list
    RgbColour textUnavailable;
    RgbColour textString; // text fields
    RgbColour buttonGreen;
    RgbColour buttonRed;
    RgbColour buttonAlt;
    RgbColour smallMapLight;
    RgbColour smallMapDark;
    RgbColour carLapAhead;
    RgbColour carAhead;
    RgbColour aiAhead;
    RgbColour ownCar;
    RgbColour aiBehind;
    RgbColour carBehind;
    RgbColour carLapBehind;

    // Derived by ApplyInterfaceColours: the opacities in the top byte of an
    // ARGB word, and the map colours packed as opaque ARGB.
    uint32_t bigAlpha = 0;
    uint32_t buttonAlpha = 0;
    uint32_t packedMapLight = 0;
    uint32_t packedMapDark = 0;
    std::array<uint32_t, 7> packedMarkers{}; // lap ahead, ahead, AI ahead, own, AI behind, behind, lap behind
};
extern InterfaceColours g_interfaceColours;

// A named colour (core/colours.h numbering) as a control's style: a copy
// of its own, so a control that edits its style changes only that copy.
RgbColour* NamedStyle(int number);
inline constexpr int kNamedBlack = 1;
inline constexpr int kNamedWhite = 8;
inline constexpr int kNamedGrey = 9;
inline constexpr int kNamedLightRed = 10;
inline constexpr int kNamedLightGrey = 19;
inline constexpr int kNamedSliderRed = 22;
inline constexpr int kNamedSliderGreen = 23;
inline constexpr int kNamedSliderBlue = 24;

// The 22 keys of interface_cfg.txt in the file's order.
std::span<const ConfigKey> InterfaceColourKeys();

// Defaults, then interface_cfg.txt when it exists, then ApplyInterfaceColours.
void LoadInterfaceColours();
// Writes interface_cfg.txt; false, and nothing else happens, when it cannot.
bool SaveInterfaceColours();
// The derived words from the opacities and colours.
void ApplyInterfaceColours();

} // namespace qv

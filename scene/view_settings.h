// The screen settings, data\misc\views.bin: one record for a single screen
// and one for a wide display (three or more screens side by side), read at
// start-up and written at shutdown. The view layout (scene/view_layout.h)
// turns the record in use into the frame's screen views. The bytes are in
// docs/views.md. Main thread only.
#pragma once

#include <cstdint>

namespace qv {

struct DataFile;

struct ViewSettings {
    uint8_t equalWidths = 1;         // 1: every screen counts as 1024 pixels wide
    uint8_t externalFullWidth = 0;   // 1: the external views use the whole width
    int32_t screensLeft = 0;         // side screens left of the main one, 0..5
    int32_t screensRight = 0;        // side screens right of it, 0..5
    int32_t reserved = 0;
    float fieldOfView = 90;          // main screen's horizontal field of view, degrees
    float bezel = 0;                 // bezel compensation, percent 0..20
    int32_t mainWidth = 1024;        // pixels, 1024..4096
    int32_t sideWidth = 1024;
    float screenAngle = 30;          // degrees between neighbouring screens
    float centreOffset = 0;          // main screen's projection centre, -0.75..0.75
    float reservedFloats[2] = {0, 0};

    // A value out of range is clamped; one that is not finite keeps the
    // record's value (the default, as loading sets the defaults first).
    void Read(DataFile& stream, int32_t version);
    void Write(DataFile& stream) const;
};

inline constexpr int32_t kSingleScreenSettings = 0;
inline constexpr int32_t kWideScreenSettings = 1;
extern ViewSettings g_viewSettings[2];

inline constexpr const char* kViewSettingsPath = "data\\misc\\views.bin";

void SetDefaultViewSettings();
// A missing or damaged file gives the defaults, without a message.
void LoadViewSettings();
// False when the file could not be written (it is left as it was).
bool SaveViewSettings();

} // namespace qv

// The radio editor, opened from the Audio page's "Channels": the channel list
// on the left, the tracks with one weight column per channel on the right.
// Channels and tracks are added, renamed (a track by choosing its music
// file) and deleted; "undo" reads radio.rad again and "save" writes it.
// Leaving with unsaved changes asks first, and a confirmed leave drops them
// by reading the file again.
//
// It edits g_radio in place. Main thread only.
#pragma once

#include "core/screen.h"

#include <cstdint>

namespace qv {

inline constexpr int32_t kRadioEditorRows = 24; // track rows a page shows

struct RadioEditorScreen : Screen {
    bool modified = false;
    int32_t selectedChannel = 0;
    int32_t selectedTrack = 0;
    int32_t firstRow = 0; // a multiple of kRadioEditorRows
};

// Creates the screen as the current screen; the caller makes it its sub-screen.
Screen* CreateRadioEditorScreen(Screen* parent);

} // namespace qv

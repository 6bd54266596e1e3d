// The host options screen: what a running host shows and changes of its
// session — its master-server connection and visibility, its name and
// passwords, its bans (the ban editor) and the host option rows, whose
// changes reach the guests as the host's admin commands do.
//
// Main thread only.
#pragma once

#include "core/screen.h"
#include "net/bans.h"

namespace qv {

struct HostOptionsScreen : Screen {
    // 0 the options; 1 waiting for the master server after "connect".
    int32_t state = 0;
    // The name and passwords as the session last took them: a typed change
    // goes to the session in the next frame.
    char hostName[32] = {};
    char gamePass[16] = {};
    char gameAdmin[16] = {};
};

// Opens the screen as the parent's sub-screen and makes it current.
Screen* CreateHostOptionsScreen(Screen* parent);
// The master button: an open link is closed and stays closed; otherwise the
// registration starts again and the screen waits for it (state 1).
void ToggleMasterConnection(HostOptionsScreen* screen);

// The ban editor over the parent: the bans with their time left, each
// lengthened or shortened by a day (an hour with the right button) or
// removed; a user name typed after "add ban" is banned for 12 hours.
struct BanEditor : Screen {
    static constexpr size_t kPageBans = 60;
    size_t pageStart = 0;
    bool changed = false; // saved as the editor closes
    char typedName[kBanNameSize] = {};
    char shownNames[kPageBans][kBanNameSize] = {};
    char shownLeft[kPageBans][24] = {};
};
Screen* CreateBanEditor(Screen* parent);
// "%d:%.2d", "1 day %d:%.2d" or "%d days %d:%.2d" of the time a ban has left
// (999 days at most).
void FormatBanTimeLeft(const BanRecord& ban, platform::FileTime now, char* out, size_t size);

} // namespace qv

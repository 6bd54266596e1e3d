// The track screen ("track"): the track, its configuration, reversed or not,
// and the light scheme for the next race, with a map of each configuration's
// path. From the entry screen the choice loads here and the race setup opens;
// from the race setup it goes to the host as a track request.
//
// Being built: until it is, creating it opens nothing.
#pragma once

namespace qv {

struct Screen;

// The track screen over `parent`, made current; null when it cannot open.
Screen* CreateTrackScreen(Screen* parent, bool fromSetup);

} // namespace qv

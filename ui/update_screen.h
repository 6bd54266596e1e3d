// The update screen, over the host list when the master offers an update:
// the offered files with their sizes and the total, the mirrors to fetch
// from (or one "start download" button), the fetch's progress, then the
// hand-over to the restarter, after which the program quits.
//
// Main thread only; the downloads run on the download worker.
#pragma once

#include "core/screen.h"

namespace qv {

// An offer came that the screen has not shown yet.
bool UpdateOfferWaiting();
// Opens the screen as the parent's sub-screen.
Screen* CreateUpdateScreen(Screen* parent);

} // namespace qv

// The car grid: pictures of the catalogue's cars, four rows of five, from
// which the driver picks a car; cars the host does not allow are grey.
//
// Being built: until it is, creating it opens nothing.
#pragma once

namespace qv {

struct Screen;

// The car grid as a sub-screen of `parent`, made current; null when it cannot open.
Screen* CreateCarSelectScreen(Screen* parent);

} // namespace qv

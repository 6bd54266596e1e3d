// A page of five driving tips, the last page of a new driver's first run;
// the sequence around it adds its buttons. Its keys do nothing.
#pragma once

namespace qv {

struct Screen;

// The tips as a sub-screen of `parent`, made current.
Screen* CreateTipsScreen(Screen* parent);

} // namespace qv

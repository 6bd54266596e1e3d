// The interface's background picture: data\pic\bkg_<name>.jpg behind the
// current screen.
//
// No graphics engine draws yet, so no picture is ever shown.
#pragma once

#include <cstdint>

namespace qv {

// Shows the picture named after the screen; null frees it. Returns 1 when a
// picture is shown.
int32_t SetBackgroundPicture(const char* name);

} // namespace qv

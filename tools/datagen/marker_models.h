// The layouts' restricted-area marker models the content kit writes
// (scene/layout_markers.h reads them).
#pragma once

#include "gfx/object_model.h"

#include <cstdint>
#include <string>

namespace qv::datagen {

// The marshal of kind 1 (standing), 2 (pointing left) or 3 (pointing right);
// `error` says what is wrong with it, empty when it is sound.
ObjectModel MakeMarshalModel(int32_t kind, std::string& error);

} // namespace qv::datagen

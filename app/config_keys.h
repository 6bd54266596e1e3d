// The keys of cfg.txt, assembled from every subsystem's settings_keys.def in
// the order the file has always had.
#pragma once

#include "core/settings.h"

#include <span>

namespace qv {

std::span<const ConfigKey> AssembledConfigKeys();

} // namespace qv

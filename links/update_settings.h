// update_cfg.txt: where and whether the updater looks for newer files.
//
// The updater is not built yet and is off: nothing is read.
#pragma once

namespace qv {

void ReadUpdateSettings();

} // namespace qv

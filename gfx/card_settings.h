// card_cfg.txt: the graphics card's settings (adapter, texture formats).
//
// The graphics engine that owns these settings is not built yet: nothing is
// read or written, so an existing file stays as it is.
#pragma once

namespace qv {

void ReadCardSettings();
void WriteCardSettings();

} // namespace qv

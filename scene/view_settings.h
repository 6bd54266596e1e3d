// The view settings, data\misc\views.bin, and the custom views.
//
// The cameras that own them are not built yet: nothing is read or written,
// so existing files stay as they are.
#pragma once

namespace qv {

void ReadViewSettings();
void SaveViewSettings();
void SaveCustomViews();

} // namespace qv

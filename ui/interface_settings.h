// interface_cfg.txt: the interface's settings (colours, layout choices).
//
// The screens that own these settings are not built yet: nothing is read or
// written, so an existing file stays as it is.
#pragma once

namespace qv {

void ReadInterfaceSettings();
void WriteInterfaceSettings();

} // namespace qv

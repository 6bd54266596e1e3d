/*
 * Both functions have empty bodies, so calling them changes no state.
 */
#include "ui/interface_settings.h"

namespace qv {

void ReadInterfaceSettings() {}
void WriteInterfaceSettings() {}

} // namespace qv

// The host list that guests browse, as the master server sent it.
//
// The master-server link is not built yet, so no list is ever held.
#pragma once

namespace qv {

void FreeHostList();

} // namespace qv

#include "net/bans.h"

namespace qv {

void LoadBans() {}

} // namespace qv

#include "net/host_list.h"

namespace qv {

void FreeHostList() {}

} // namespace qv

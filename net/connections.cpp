#include "net/connections.h"

namespace qv {

ConnectionTable g_connections;

} // namespace qv

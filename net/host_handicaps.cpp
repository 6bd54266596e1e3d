/*
 * Holds the shared handicap table, which starts with every entry zero.
 */
#include "net/host_handicaps.h"

namespace qv {

std::array<CarHandicap, kCarCount> g_hostHandicaps{};

} // namespace qv

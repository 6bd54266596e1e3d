#include "net/race_link_prefix.h"

namespace qv {

bool IsRaceLinkPrefix(char) {
    return false;
}

} // namespace qv

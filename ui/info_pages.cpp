#include "ui/info_pages.h"

namespace qv {

InfoPages g_infoPages;

} // namespace qv

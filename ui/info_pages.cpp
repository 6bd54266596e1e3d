/*
 * Translates a key code into a row move or a value step; other keys come back with `taken` false
 * and zeros.
 */
#include "ui/info_pages.h"

#include "core/keys.h"

namespace qv {

InfoPages g_infoPages;

InfoPageKey ReadInfoPageKey(int32_t key) {
    switch (key) {
    case KEY_UP: return {true, -1, 0};
    case KEY_DOWN: return {true, 1, 0};
    case KEY_RIGHT: return {true, 0, 1};
    case KEY_LEFT: return {true, 0, -1};
    case kVkEnter: return {true, 0, 0};
    default: return {};
    }
}

} // namespace qv

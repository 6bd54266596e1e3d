/*
 * Passes a picture change on to the graphics only while the session is idle.
 */
#include "app/menu_background.h"

#include "gfx/background_picture.h"
#include "race/game_session.h"

namespace qv {

int32_t SetMenuBackgroundPicture(const char* name) {
    if (g_sessionState != SESSION_STATE_IDLE) return 0;
    return SetBackgroundPicture(name);
}

} // namespace qv

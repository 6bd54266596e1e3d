#include "gfx/graphics_engine.h"

namespace qv {

int32_t PreinitRenderEngine() {
    return PREINIT_NO_DEVICE;
}

void ShutdownGraphics() {}

} // namespace qv

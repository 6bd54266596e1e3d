#include "gfx/graphics_engine.h"

#include "gfx/render_engine.h"

namespace qv {

int32_t PreinitRenderEngine() {
    return PreinitRenderEngine(1, -1, 0);
}

void ShutdownGraphics() {
    ShutdownRenderEngine();
}

} // namespace qv

#include "gfx/vertex_shaders.h"

namespace qv {

void DeleteAllVertexShaders() {}

} // namespace qv

#include "gfx/mesh.h"

namespace qv {

void BuildBitRunTables() {}
void DestroyAllMeshes() {}

} // namespace qv

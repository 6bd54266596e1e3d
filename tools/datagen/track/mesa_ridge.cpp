// Mesa Ridge, track table row 4 (the design is in mesa_ridge.h).
#include "tools/datagen/track/mesa_ridge.h"

#include "tools/datagen/track/track_files.h"

namespace qv::datagen::track {

namespace {

void GenerateMesaRidge(ContentSet& content) {
    GenerateTrack(content, MesaRidgeDesign(), 4);
}

} // namespace

QV_DATAGEN_STEP(340, "Mesa Ridge", GenerateMesaRidge);

} // namespace qv::datagen::track

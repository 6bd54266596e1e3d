// Northgate, track table row 5 (the design is in northgate.h).
#include "tools/datagen/track/northgate.h"

#include "tools/datagen/track/track_files.h"

namespace qv::datagen::track {

namespace {

void GenerateNorthgate(ContentSet& content) {
    GenerateTrack(content, NorthgateDesign(), 5);
}

} // namespace

QV_DATAGEN_STEP(350, "Northgate", GenerateNorthgate);

} // namespace qv::datagen::track

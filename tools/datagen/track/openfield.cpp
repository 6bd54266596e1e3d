// Openfield, track table row 3 (the design is in openfield.h).
#include "tools/datagen/track/openfield.h"

#include "tools/datagen/track/track_files.h"

namespace qv::datagen::track {

namespace {

void GenerateOpenfield(ContentSet& content) {
    GenerateTrack(content, OpenfieldDesign(), 3);
}

} // namespace

QV_DATAGEN_STEP(330, "Openfield", GenerateOpenfield);

} // namespace qv::datagen::track

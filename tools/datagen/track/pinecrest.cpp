// Pinecrest, track table row 1 (the design is in pinecrest.h).
#include "tools/datagen/track/pinecrest.h"

#include "tools/datagen/track/track_files.h"

namespace qv::datagen::track {

namespace {

void GeneratePinecrest(ContentSet& content) {
    GenerateTrack(content, PinecrestDesign(), 1);
}

} // namespace

QV_DATAGEN_STEP(315, "Pinecrest", GeneratePinecrest);

} // namespace qv::datagen::track

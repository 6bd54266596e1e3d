// Harbour Ring, track table row 0 (the design is in harbour_ring.h).
#include "tools/datagen/track/harbour_ring.h"

#include "tools/datagen/track/track_files.h"

namespace qv::datagen::track {

namespace {

void GenerateHarbourRing(ContentSet& content) {
    GenerateTrack(content, HarbourRingDesign(), 0);
}

} // namespace

QV_DATAGEN_STEP(310, "Harbour Ring", GenerateHarbourRing);

} // namespace qv::datagen::track

// Cobalt Park, track table row 2 (the design is in cobalt_park.h).
#include "tools/datagen/track/cobalt_park.h"

#include "tools/datagen/track/track_files.h"

namespace qv::datagen::track {

namespace {

void GenerateCobaltPark(ContentSet& content) {
    GenerateTrack(content, CobaltParkDesign(), 2);
}

} // namespace

QV_DATAGEN_STEP(320, "Cobalt Park", GenerateCobaltPark);

} // namespace qv::datagen::track

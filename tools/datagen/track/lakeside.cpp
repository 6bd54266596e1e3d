// Lakeside, track table row 6 (the design is in lakeside.h).
#include "tools/datagen/track/lakeside.h"

#include "tools/datagen/track/track_files.h"

namespace qv::datagen::track {

namespace {

void GenerateLakeside(ContentSet& content) {
    GenerateTrack(content, LakesideDesign(), 6);
}

} // namespace

QV_DATAGEN_STEP(360, "Lakeside", GenerateLakeside);

} // namespace qv::datagen::track

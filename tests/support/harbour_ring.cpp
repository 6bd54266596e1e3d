#include "tests/support/harbour_ring.h"

#include "tools/datagen/track/harbour_ring.h"
#include "tools/datagen/track/track_files.h"

namespace qv::test {

bool LoadHarbourRing(World& world, std::string& error) {
    // Compiling the design is most of a short race's time under the sanitizers.
    static const datagen::track::TrackDesign design = datagen::track::HarbourRingDesign();
    static std::string compileError;
    static const datagen::track::DesignImages images = [] {
        datagen::track::DesignImages compiled;
        datagen::track::CompileDesignImages(design, 0, compiled, compileError);
        return compiled;
    }();
    if (!compileError.empty()) {
        error = compileError;
        return false;
    }
    return datagen::track::OpenDesignImages(world, design, images, 1, error);
}

} // namespace qv::test

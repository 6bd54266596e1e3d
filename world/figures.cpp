// The world's walk over its human figures and crowds when figure graphics are
// built and released.
#include "core/crc32.h"
#include "world/crowd_object.h"
#include "world/figure_models.h"
#include "world/human_figure_object.h"
#include "world/world.h"

namespace qv {

uint16_t g_figureRandom = 0;

// Chains the three inputs into one checksum and keeps its low 16 bits, so equal inputs start the
// same sequence. The order of the calls is part of the seed: swapping them would change which
// skins a track shows.
void SeedFigureRandom(const char* fileCode, int32_t configuration, bool reversed) {
    uint32_t crc = CrcAddString(0, fileCode);
    crc = CrcAddU32(crc, static_cast<uint32_t>(configuration));
    crc = CrcAddByte(crc, reversed ? 1 : 0);
    g_figureRandom = static_cast<uint16_t>(crc);
}

// Reseeds first, so a rebuild with the same objects, table and crowd density repeats its picks.
// CreateFigure advances the shared state, so the order of the object list decides which figure
// gets which skin.
void World::BuildFigures(const FigureModelTable& table) {
    SeedFigureRandom(fileCode.data(), configuration, reversed);
    for (const auto& object : objects) {
        if (object->TypeId() == WOT_HUMAN_FIGURE) {
            static_cast<HumanFigureObject&>(*object).CreateFigure(table.figureSkins, g_figureRandom);
        } else if (object->TypeId() == WOT_CROWD) {
            static_cast<CrowdObject&>(*object).Build(crowdDensity, table, g_figureRandom);
        }
    }
}

void World::FreeFigures() {
    for (const auto& object : objects) {
        if (!object) continue; // a world being taken apart
        if (object->TypeId() == WOT_HUMAN_FIGURE) {
            static_cast<HumanFigureObject&>(*object).FreeFigure();
        } else if (object->TypeId() == WOT_CROWD) {
            static_cast<CrowdObject&>(*object).FreeFigures();
        }
    }
}

} // namespace qv

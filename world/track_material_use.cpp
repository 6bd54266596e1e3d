// Which track materials the world's objects use (a member of
// TrackMaterialTable, gfx/track_materials.h): the world knows its objects.
#include "gfx/track_materials.h"
#include "vehicle/revolved_shape.h"
#include "world/cloth_object.h"
#include "world/curved_surface.h"
#include "world/panel_object.h"
#include "world/world.h"

namespace qv {

// Rebuilds the used flag from scratch: it is cleared on every material, then set for those named
// by panels, curved surfaces, cloths and revolved shapes. The other flag bits are kept.
void TrackMaterialTable::MarkUsed(const World& world) {
    for (TrackMaterial& m : materials) m.flags &= static_cast<uint16_t>(~kMaterialUsed);
    // An index outside the table, such as -1, is skipped, so the callers below pass material
    // numbers unchecked.
    auto mark = [this](int32_t index) {
        if (index >= 0 && index < Count()) materials[static_cast<size_t>(index)].flags |= kMaterialUsed;
    };
    for (const auto& object : world.objects) {
        switch (object->TypeId()) {
        case WOT_PANEL:
            mark(static_cast<const PanelObject&>(*object).material);
            break;
        case WOT_CURVED_SURFACE:
            for (const RevolvedSection& section : static_cast<const CurvedSurfaceObject&>(*object).sections)
                mark(section.material);
            break;
        case WOT_CLOTH:
            mark(static_cast<const ClothObject&>(*object).material);
            break;
        default:
            break;
        }
    }
    // Revolved shapes are marked from the shape table itself, whether or not an object refers to
    // them.
    for (const ObjectShape& shape : world.shapes) {
        if (shape.kind != SHAPE_REVOLVED || !shape.revolved) continue;
        for (int32_t i = 0; i < shape.revolved->sectionCount; ++i) mark(shape.revolved->sectionArray[i].material);
    }
}

} // namespace qv

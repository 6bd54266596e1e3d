// The class of each object type number: the factory's registration point.
// Each type's header names its class; its entry here makes the factory (and so
// the world reader) accept records of that type. A type without an entry is
// unknown, and a world holding one is refused.
#include "world/area_object.h"
#include "world/camera_object.h"
#include "world/cloth_object.h"
#include "world/crowd_object.h"
#include "world/curved_surface.h"
#include "world/human_figure_object.h"
#include "world/panel_object.h"
#include "world/placed_object.h"
#include "world/start_grid_object.h"
#include "world/static_shape_object.h"
#include "world/tree_object.h"
#include "world/world_object.h"

#include <array>
#include <type_traits>

namespace qv {

namespace {

template <class T> std::unique_ptr<WorldObject> Make(const FixedVec3& position) {
    if constexpr (std::is_constructible_v<T, const FixedVec3&>) {
        return std::make_unique<T>(position);
    } else {
        return std::make_unique<T>();
    }
}

constexpr std::array<WorldObjectCreator, kWorldObjectTypeCount> kCreators = [] {
    std::array<WorldObjectCreator, kWorldObjectTypeCount> creators{};
    creators[WOT_PLACED] = Make<PlacedObject>;
    creators[WOT_STATIC_SHAPE] = Make<StaticShapeObject>;
    creators[WOT_HUMAN_FIGURE] = Make<HumanFigureObject>;
    creators[WOT_AREA] = Make<AreaObject>;
    creators[WOT_PANEL] = Make<PanelObject>;
    creators[WOT_CURVED_SURFACE] = Make<CurvedSurfaceObject>;
    creators[WOT_CAMERA] = Make<CameraObject>;
    creators[WOT_TREE] = Make<TreeObject>;
    creators[WOT_CROWD] = Make<CrowdObject>;
    creators[WOT_CLOTH] = Make<ClothObject>;
    creators[WOT_START_GRID] = Make<StartGridObject>;
    return creators;
}();

} // namespace

WorldObjectCreator WorldObjectCreatorFor(int32_t type) {
    if (type < 0 || type >= kWorldObjectTypeCount) return nullptr;
    return kCreators[type];
}

} // namespace qv

// Panels and curved surfaces for tests: small worlds built in memory and
// linked and bounded as the loader does it, a straight road to probe, and
// record images written through the engine's own writers.
#pragma once

#include "world/curved_surface.h"
#include "world/panel_object.h"
#include "world/world.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

// Metres to 16.16.
constexpr int32_t Fixed(double metres) {
    return static_cast<int32_t>(metres * 65536.0);
}
// Metres to 16.16, to the nearest step, and back.
inline int32_t FixedNearest(double metres) {
    return static_cast<int32_t>(std::lround(metres * 65536.0));
}
constexpr double Metres(int32_t fixed) {
    return fixed / 65536.0;
}

struct TestPoint {
    double offset = 0; // metres along the panel's axis
    double height = 0; // metres
    uint8_t tag = kPanelTagNone;
};

// A free panel at (x, y) metres along `heading`, with the points given and no triangles.
std::unique_ptr<PanelObject> MakePanel(double x, double y, float heading,
                                       std::initializer_list<TestPoint> points, uint16_t material = 0);

struct TestCurve {
    uint8_t point1 = 0;
    uint8_t point2 = 0;
    uint8_t kind = CURVE_STRAIGHT;
};
struct TestSection {
    uint8_t first = 0; // curve numbers
    uint8_t second = 0;
    int16_t material = 0;
    bool solid = true;
};

// A solid surface between two panels; panel 1 is walked forwards, panel 2 in `direction2`.
std::unique_ptr<CurvedSurfaceObject> MakeSurface(uint16_t panel1, uint16_t panel2, uint16_t direction2,
                                                 std::vector<TestCurve> curves,
                                                 std::vector<TestSection> sections, float ringSpacing = 2);

// A world held in memory: objects are added in order, then linked and
// bounded in order, as the loader's lighting and bounds stages do.
class SurfaceWorld {
public:
    SurfaceWorld();
    ~SurfaceWorld();

    // A material of a surface kind with a bump word; its index.
    int16_t AddMaterial(uint8_t surfaceKind, uint32_t bumpWord = 0);
    int32_t Add(std::unique_ptr<WorldObject> object);
    // Links every object (false when one refuses), then updates the bounds of all.
    bool Link();

    PanelObject& Panel(int32_t index) { return static_cast<PanelObject&>(*world.objects[index]); }
    CurvedSurfaceObject& Surface(int32_t index) {
        return static_cast<CurvedSurfaceObject&>(*world.objects[index]);
    }

    World world;
};

// Materials of the road world.
inline constexpr uint8_t kRoadKind = 0;
inline constexpr uint8_t kKerbKind = 1;
inline constexpr uint8_t kWallKind = 6;

// A road 20 m long along +y from y = 0, 8 m wide across x (-4 to 4 m), its
// right half banked up to `bank` metres at the right edge, with a 1 m wall
// standing on the right edge:
//   object 0: panel 1 at (0, 0), object 1: panel 2 at (0, 20) (both heading 0,
//   panel 2 walked backwards), object 2: the surface with curves at x = -4,
//   0, 4 (road) and 4 m up to 1 m above the edge (wall); sections: left half
//   (material 0, road), right half (material 1, kerb), wall (material 2).
// Linked and bounded unless `link` is false.
struct RoadWorld : SurfaceWorld {
    explicit RoadWorld(double bank = 0, bool link = true);
    CurvedSurfaceObject& Road() { return Surface(2); }
};

// A probe straight up through (x, y) metres from `below` to `above` metres (z).
ProbeRecord ProbeUp(const CurvedSurfaceObject& surface, double x, double y, double below = -1,
                    double above = 3, WheelBumpCells* bumps = nullptr);

// The bytes of a world-stream image whose body `write` produces: the world
// magic and `version`, then the body.
std::string StreamImage(const std::function<void(DataFile&)>& write, int32_t version = kWorldVersion);
// Opens an image for reading from memory; false when its header is refused.
bool OpenStreamImage(DataFile& stream, const std::string& image, int32_t& version);

} // namespace qv::test

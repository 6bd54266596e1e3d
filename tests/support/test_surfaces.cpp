/*
 * Builds panels and curved surfaces from short metre-based descriptions, gathers them in a world
 * and probes them. Objects refer to one another by their index in that world, so the order of Add
 * calls fixes the numbers that surfaces use for their panels. Link must follow once the objects
 * are in place, as it resolves those references and then updates the bounds. The image functions
 * write through a temporary file and read from memory.
 */
#include "tests/support/test_surfaces.h"

#include "core/data_file.h"
#include "tests/support/temp_folder.h"
#include "world/probe_record.h"

namespace qv::test {

std::unique_ptr<PanelObject> MakePanel(double x, double y, float heading,
                                       std::initializer_list<TestPoint> points, uint16_t material) {
    // Fixed cuts towards zero, so a position between two 1/65536 m steps takes the one nearer the
    // origin.
    auto panel = std::make_unique<PanelObject>(FixedVec3{Fixed(x), Fixed(y), 0});
    panel->heading = heading;
    panel->material = material;
    for (const TestPoint& given : points) {
        PanelPoint point;
        point.offset = Fixed(given.offset);
        point.height = Fixed(given.height);
        point.tag = given.tag;
        panel->points.push_back(point);
    }
    return panel;
}

std::unique_ptr<CurvedSurfaceObject> MakeSurface(uint16_t panel1, uint16_t panel2, uint16_t direction2,
                                                 std::vector<TestCurve> curves,
                                                 std::vector<TestSection> sections, float ringSpacing) {
    auto surface = std::make_unique<CurvedSurfaceObject>();
    surface->surfaceFlags = kSurfaceSolid;
    surface->panelIndex1 = panel1;
    surface->panelIndex2 = panel2;
    // A curve's point1 counts along panel 1 and its point2 along panel 2 in the walking direction,
    // so direction2 decides which stored point a point2 means.
    surface->direction1 = kPanelForwards;
    surface->direction2 = direction2;
    surface->ringSpacing = ringSpacing;
    for (const TestCurve& given : curves) {
        SurfaceCurve curve;
        curve.point1 = given.point1;
        curve.point2 = given.point2;
        curve.kind = given.kind;
        surface->curves.push_back(curve);
    }
    for (const TestSection& given : sections) {
        RevolvedSection section;
        section.material = given.material;
        section.solid = given.solid ? 1 : 0;
        // Sections name curves by their place in the list above, not panel points.
        section.firstPoint = given.first;
        section.secondPoint = given.second;
        surface->sections.push_back(section);
    }
    return surface;
}

SurfaceWorld::SurfaceWorld() = default;
SurfaceWorld::~SurfaceWorld() = default;

int16_t SurfaceWorld::AddMaterial(uint8_t surfaceKind, uint32_t bumpWord) {
    TrackMaterial material;
    material.surfaceKind = surfaceKind;
    material.value = static_cast<int32_t>(bumpWord);
    world.materials.materials.push_back(std::move(material));
    return static_cast<int16_t>(world.materials.Count() - 1);
}

int32_t SurfaceWorld::Add(std::unique_ptr<WorldObject> object) {
    world.objects.push_back(std::move(object));
    return world.ObjectCount() - 1;
}

bool SurfaceWorld::Link() {
    for (int32_t i = 0; i < world.ObjectCount(); ++i) {
        // The first refusal stops the linking: later objects stay unlinked and no bounds are
        // updated.
        if (!world.objects[static_cast<size_t>(i)]->LinkObjects(world, i)) return false;
    }
    world.UpdateAllBounds(true);
    return true;
}

RoadWorld::RoadWorld(double bank, bool link) {
    // The materials go in as 0, 1 and 2, the numbers the sections below use.
    AddMaterial(kRoadKind);
    AddMaterial(kKerbKind);
    AddMaterial(kWallKind);
    // With a bank of 1 the points are (-4, 0), (0, 0), (4, 1) and (4, 2). The last two share an
    // offset, which makes the wall vertical.
    const auto profile = [bank](double y) {
        return MakePanel(
            0, y, 0, {{-4, 0, kPanelTagLow}, {0, 0}, {4, bank, kPanelTagHigh}, {4, bank + 1, kPanelTagHigh}});
    };
    // The panels come first to take indices 0 and 1, which the surface names.
    Add(profile(0));
    Add(profile(20));
    // Panel 2 is walked backwards, so its point i is stored point 3 - i.
    // Edge curves are stored as such, as the bounds (which take the edges before marking them) expect.
    Add(MakeSurface(0, 1, 0, {{0, 3, CURVE_EDGE}, {1, 2}, {2, 1, CURVE_EDGE}, {3, 0, CURVE_EDGE}},
                    {{0, 1, 0}, {1, 2, 1}, {2, 3, 2}}));
    if (link) Link();
}

ProbeRecord ProbeUp(const CurvedSurfaceObject& surface, double x, double y, double below, double above,
                    WheelBumpCells* bumps) {
    ProbeRecord record;
    record.point = {Fixed(x), Fixed(y), Fixed(below)};
    // The vector is start minus end, so an upward probe has a negative z: from -1 to 3 it is -4 m.
    record.vector = {0, 0, Fixed(below - above)};
    surface.ProbeCollision(record.point, record.vector, record, bumps);
    return record;
}

std::string StreamImage(const std::function<void(DataFile&)>& write, int32_t version) {
    TempFolder folder;
    const std::string name = folder / "image.bin";
    DataFile stream;
    if (!CreateDataFile(stream, nullptr, name.c_str(), kWorldMagic, version)) return {};
    write(stream);
    // The file is closed before it is read back. An empty string tells the caller that creating or
    // closing it failed.
    if (!CloseDataFile(stream)) return {};
    return folder.Read("image.bin");
}

bool OpenStreamImage(DataFile& stream, const std::string& image, int32_t& version) {
    return OpenDataFileFromMemory(stream, image.data(), image.size(), kWorldMagic, version, kWorldVersion) ==
           nullptr;
}

} // namespace qv::test

/*
 * Turns a WorldFileContents held in memory into a .wld file and, when lightFile is set, a .lgh
 * file beside it. WriteWorldFiles drives this: it builds each name and hands a body function to
 * WriteFile, which opens the stream, runs the body and closes it. The bodies emit fields strictly
 * in sequence, so the order of the calls is the file format and moving one shifts everything after
 * it. The lightFile flag decides which of the two bodies carries the paths and the lighting
 * records, so they land in exactly one file.
 */
#include "world/world_writer.h"

#include "core/data_file.h"
#include "gfx/colour_record.h"
#include "world/area_object.h"
#include "world/camera_object.h"
#include "world/cloth_object.h"
#include "world/crowd_object.h"
#include "world/curved_surface.h"
#include "world/human_figure_object.h"
#include "world/mesh_object.h"
#include "world/panel_object.h"
#include "world/placed_object.h"
#include "world/start_grid_object.h"
#include "world/static_shape_object.h"
#include "world/tree_object.h"

namespace qv {

namespace {


// With three schemes and one image, the path goes out with two default images appended; with five
// images, the last two are dropped.
void WritePath(DataFile& stream, const DrivePath& path, const WorldFileContents& contents) {
    if (!contents.matchImagesToSchemes || path.images.size() == contents.lightSchemes.size()) {
        path.Write(stream);
        return;
    }
    // The resize is done on a copy because the contents are const and must come out of the write
    // unchanged.
    DrivePath copy = path;
    copy.images.resize(contents.lightSchemes.size());
    copy.Write(stream);
}

// Per light scheme, per mesh object in object order: its lighting record, or an empty one.
void WriteLighting(DataFile& stream, const WorldFileContents& contents) {
    // Stands in wherever an object has fewer records than there are schemes, which keeps the
    // record count at schemes times mesh objects. With two schemes and two mesh objects, one of
    // them holding a single record, four records go out and that object's second is this one.
    const SchemeLighting none;
    for (size_t scheme = 0; scheme < contents.lightSchemes.size(); ++scheme) {
        for (const auto& object : contents.objects) {
            // Objects that are not meshes take no slot at all, not even an empty record.
            if (!object->IsMeshObject()) continue;
            const auto& lighting = static_cast<const MeshWorldObject&>(*object).schemeLighting;
            (scheme < lighting.size() ? lighting[scheme] : none).Write(stream);
        }
    }
}

// The body returns nothing, so once the file has been created the result of the close is the only
// outcome reported. If creation fails, the body never runs.
bool WriteFile(const std::string& name, const char* magic, int32_t version,
               void (*body)(DataFile&, const WorldFileContents&), const WorldFileContents& contents) {
    DataFile stream;
    if (!CreateDataFile(stream, nullptr, name.c_str(), magic, version)) return false;
    body(stream, contents);
    return CloseDataFile(stream);
}

} // namespace

WorldFileContents::WorldFileContents() {
    // Groups 0 to 2 start red and any from 3 on start green.
    for (int32_t g = 0; g < kStartLightGroups; ++g) {
        startLightColours[static_cast<size_t>(g)] =
            g < 3 ? RgbColour{255, 30, 30, 0} : RgbColour{30, 255, 30, 0};
    }
}
// Moving hands over the owned objects. Declaring the moves also removes the implicit copy, so
// contents can be moved but not copied.
WorldFileContents::WorldFileContents(WorldFileContents&&) noexcept = default;
WorldFileContents& WorldFileContents::operator=(WorldFileContents&&) noexcept = default;
WorldFileContents::~WorldFileContents() = default;

void WriteLightScheme(DataFile& stream, const LightScheme& s) {
    // The oldRecord byte goes first, ahead of the two zero runs that depend on it. A nonzero value
    // makes the record 28 bytes longer: 12 before the sky name and 16 after it.
    for (uint8_t byte : {s.oldRecord, s.timeOfDay, s.weather, s.spare}) WriteDataU8(stream, byte);
    if (s.oldRecord) WriteDataZeros(stream, 12);
    WriteDataBytes(stream, s.skyName.data(), s.skyName.size());
    if (s.oldRecord) WriteDataZeros(stream, 16);
    WriteColourRecord(stream, s.ambientColour);
    WriteDataU32(stream, 0);
    WriteColourRecord(stream, s.lightColour);
    WriteDataFloat(stream, s.lightBrightness);
    WriteDataFloat(stream, s.ambientBrightness);
    WriteDataU32(stream, 0);
    WriteDataFloat(stream, s.sunHeading);
    WriteDataFloat(stream, s.sunElevation);
    WriteDataFloat(stream, s.shadeValue);
    WriteDataFloat(stream, s.fogDistance);
    WriteDataU32(stream, 0);
    WriteColourRecord(stream, s.fogColour);
}

// The casts are unchecked, so TypeId must match the object's real class. A new type needs its own
// case here, since one without a case gets the common header and nothing more.
void WriteObjectRecord(DataFile& stream, const WorldObject& object) {
    WriteWorldObjectHeader(stream, object);
    switch (object.TypeId()) {
    case WOT_PLACED:
        static_cast<const PlacedObject&>(object).Write(stream);
        break;
    case WOT_STATIC_SHAPE:
        static_cast<const StaticShapeObject&>(object).Write(stream);
        break;
    case WOT_HUMAN_FIGURE:
        static_cast<const HumanFigureObject&>(object).Write(stream);
        break;
    case WOT_AREA:
        static_cast<const AreaObject&>(object).Write(stream);
        break;
    case WOT_PANEL:
        static_cast<const PanelObject&>(object).Write(stream);
        break;
    case WOT_CURVED_SURFACE:
        static_cast<const CurvedSurfaceObject&>(object).Write(stream);
        break;
    case WOT_CAMERA:
        static_cast<const CameraObject&>(object).Write(stream);
        break;
    case WOT_TREE:
        static_cast<const TreeObject&>(object).Write(stream);
        break;
    case WOT_CROWD:
        static_cast<const CrowdObject&>(object).Write(stream);
        break;
    case WOT_CLOTH:
        static_cast<const ClothObject&>(object).Write(stream);
        break;
    case WOT_START_GRID:
        static_cast<const StartGridObject&>(object).Write(stream);
        break;
    default:
        break;
    }
}

void WriteWorldFileBody(DataFile& stream, const WorldFileContents& contents) {
    WriteDataZeros(stream, kWorldHeaderReservedBytes);
    WriteDataU8(stream, static_cast<uint32_t>(contents.configs.size()));
    WriteDataU8(stream, contents.longNames ? kWorldNameFlagLongNames : 0);
    // This byte records whether paths and lighting are left out below, so it must agree with both
    // lightFile tests in this function.
    WriteDataU8(stream, contents.lightFile ? 1 : 0);
    WriteDataU8(stream, 0);
    for (const TrackConfig& config : contents.configs) {
        // The width is fixed by longNames, not by the length of the text, so the name's storage
        // must hold at least that many bytes.
        WriteDataBytes(stream, config.name.data(), contents.longNames ? kWorldLongConfigName : kWorldShortConfigName);
        if (!contents.lightFile) WritePath(stream, config.path, contents);
        WriteDataU16(stream, static_cast<uint16_t>(config.lightMapSpanA));
        WriteDataU16(stream, static_cast<uint16_t>(config.lightMapSpanB));
    }
    WriteDataU32(stream, contents.worldFlags);
    contents.materials.Write(stream);
    WriteDataFloat(stream, contents.lightFractionA);
    WriteDataFloat(stream, contents.lightFractionB);
    // Variable-length lists are preceded by their count, and an empty one still writes its zero.
    WriteDataU32(stream, static_cast<uint32_t>(contents.shapes.size()));
    for (const ObjectShape& shape : contents.shapes) shape.Write(stream);
    WriteDataU32(stream, 0);
    WriteDataU32(stream, static_cast<uint32_t>(contents.lightSchemes.size()));
    for (const LightScheme& scheme : contents.lightSchemes) WriteLightScheme(stream, scheme);
    WriteDataU32(stream, static_cast<uint32_t>(contents.objects.size()));
    for (const auto& object : contents.objects) WriteObjectRecord(stream, *object);
    WriteDataU32(stream, static_cast<uint32_t>(contents.cameraZonePoints.size()));
    // Only x and y of a point are stored. The casts keep the bit pattern, so a coordinate of -1
    // goes out as 0xFFFFFFFF.
    for (const FixedVec3& point : contents.cameraZonePoints) {
        WriteDataU32(stream, static_cast<uint32_t>(point.x));
        WriteDataU32(stream, static_cast<uint32_t>(point.y));
    }
    WriteDataU32(stream, static_cast<uint32_t>(contents.cameraZoneTriangles.size()));
    for (const CameraZoneTriangle& triangle : contents.cameraZoneTriangles) {
        for (int32_t point : triangle.points) WriteDataU32(stream, static_cast<uint32_t>(point));
        WriteDataU32(stream, static_cast<uint32_t>(triangle.cameraObject));
        WriteDataFloat(stream, triangle.floorHeight);
    }
    // No count precedes these, as the array always has kStartLightGroups entries.
    for (const RgbColour& colour : contents.startLightColours) WriteColourRecord(stream, colour);
    WriteDataZeros(stream, 8);
    WriteDataFloat(stream, contents.crowdDensity);
    if (!contents.lightFile) WriteLighting(stream, contents);
}

// Writes no counts of its own for configurations or schemes; those stand in the .wld file. All
// paths come first here, whereas the .wld body interleaves each with its configuration's name and
// spans.
void WriteLightFileBody(DataFile& stream, const WorldFileContents& contents) {
    for (const TrackConfig& config : contents.configs) WritePath(stream, config.path, contents);
    WriteLighting(stream, contents);
}

// The name goes in unchanged, so "oval" gives data\wld\oval.wld, relative to the working
// directory.
std::string WorldFileName(const char* trackName) {
    return std::string("data\\wld\\") + trackName + ".wld";
}

std::string LightFileName(const char* fileCode) {
    return std::string("data\\wld\\") + fileCode + ".lgh";
}

bool WriteWorldFiles(const WorldFileContents& contents, const char* trackName, const char* fileCode) {
    if (!WriteFile(WorldFileName(trackName), kWorldMagic, contents.version, WriteWorldFileBody, contents)) {
        return false;
    }
    // Without a light file the test stops here with true and fileCode is never read. If the second
    // write fails, the result is false although the .wld file has already been written.
    return !contents.lightFile || WriteFile(LightFileName(fileCode), kLightFileMagic, contents.version,
                                            WriteLightFileBody, contents);
}

} // namespace qv

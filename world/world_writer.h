// Writing world files: everything the loader reads (docs/world-format.md), in
// the order it reads it, through each record's own writer. The content kit
// writes its tracks with it and the tests their small worlds.
//
// Main thread only.
#pragma once

#include "gfx/track_materials.h"
#include "world/object_shape.h"
#include "world/world.h"
#include "world/world_object.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// What a world file (and its light file) holds, section by section.
struct WorldFileContents {
    WorldFileContents();
    WorldFileContents(WorldFileContents&&) noexcept;
    WorldFileContents& operator=(WorldFileContents&&) noexcept;
    ~WorldFileContents();

    int32_t version = kWorldVersion;
    bool longNames = false; // 32-character configuration names, else 16
    bool lightFile = false; // paths and lighting records go in <file code>.lgh
    // Paths are written with one light-map image per light scheme (empty ones
    // added, extra ones left out), as the loader demands; false writes them
    // as they are.
    bool matchImagesToSchemes = true;
    std::vector<TrackConfig> configs;
    uint32_t worldFlags = kWorldFlagFourIndexCells;
    TrackMaterialTable materials;
    float lightFractionA = 0; // the light fraction is B x 100 / A percent; B = 0 leaves the schemes' shades
    float lightFractionB = 0;
    std::vector<ObjectShape> shapes;
    std::vector<LightScheme> lightSchemes;
    std::vector<std::unique_ptr<WorldObject>> objects;
    std::vector<FixedVec3> cameraZonePoints;
    std::vector<CameraZoneTriangle> cameraZoneTriangles;
    std::array<RgbColour, kStartLightGroups> startLightColours; // red, red, red, green
    float crowdDensity = 0.5f;
};

void WriteLightScheme(DataFile& stream, const LightScheme& scheme);
// One object record: the common part and the type's own.
void WriteObjectRecord(DataFile& stream, const WorldObject& object);

// The .wld file after its magic and version, and the .lgh file likewise.
void WriteWorldFileBody(DataFile& stream, const WorldFileContents& contents);
void WriteLightFileBody(DataFile& stream, const WorldFileContents& contents);

// data\wld\<track name>.wld and, with a light file, data\wld\<file code>.lgh.
std::string WorldFileName(const char* trackName);
std::string LightFileName(const char* fileCode);
// Writes both files under those names; false when one cannot be written.
bool WriteWorldFiles(const WorldFileContents& contents, const char* trackName, const char* fileCode);

} // namespace qv

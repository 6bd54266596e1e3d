// Whole world files for tests, written through the engine's world writer
// (world/world_writer.h): configurations with their paths, materials, shapes,
// light schemes, objects of every type, camera zones, lighting records,
// optionally with the paths and lighting in a light file. The worlds the tests
// share are built below; each can be changed before it is written.
#pragma once

#include "gfx/track_materials.h"
#include "world/object_shape.h"
#include "world/world.h"
#include "world/world_object.h"
#include "world/world_writer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

class TempFolder;

// The track the test worlds are written for (a row of the track table).
inline constexpr char kTestTrackName[] = "Harbour Ring";
inline constexpr char kTestTrackCode[] = "HA";
// The bump word of a material without bumps (kind 0, amplitude 0, the shortest period).
inline constexpr uint32_t kNoBumps = uint32_t{kMinBumpShift} << 16;

// A world to write: the file's contents and helpers that add to them.
struct TestWorld : WorldFileContents {
    // A configuration with the path (its light-map images are made to match
    // the light schemes when the world is written).
    TrackConfig& AddConfig(const char* name, DrivePath path = {});
    // A material of a surface kind; its index.
    int16_t AddMaterial(const char* name, uint8_t surfaceKind, uint32_t bumpWord = kNoBumps);
    LightScheme& AddLightScheme(uint8_t timeOfDay = TIME_DAY, uint8_t weather = WEATHER_CLEAR);
    // A revolved shape (a cone of one section of material 0); its index.
    int32_t AddConeShape(const char* name, uint8_t pitBox = 0);
    // A movable cone that layouts may place (5 kg/m³, unit stiffness, friction
    // and damping); its index.
    int32_t AddLayoutConeShape(const char* name);
    // Appends an object; its index.
    int32_t Add(std::unique_ptr<WorldObject> object);
    template <class T> T& Object(int32_t index) {
        return static_cast<T&>(*objects[static_cast<size_t>(index)]);
    }

    // The .wld file and, with lightFile, the .lgh file, as bytes.
    std::string WorldImage() const;
    std::string LightImage() const;
    // Writes data/wld/<track name>.wld (and data/wld/<code>.lgh) into the folder.
    void WriteFiles(const TempFolder& folder, const char* trackName = kTestTrackName,
                    const char* code = kTestTrackCode) const;
};

using qv::WriteObjectRecord;

// The worlds the tests share. Each has one light scheme, the materials road
// (kind 0), kerb (kind 1) and wall (kind 6), and no path unless named.
//
// Flat, banked and wall worlds hold the road of tests/support/test_surfaces.h:
// 20 m along +y from y = 0, 8 m wide (x -4 to 4), its right half rising to
// `bank` metres at the right edge, a 1 m wall on the right edge.
TestWorld RoadTestWorld(double bank = 0);
// A flat straight road 20 m wide (x -10 to 10, material road) from 50 m
// behind the origin to `length` m ahead of it along +y: room for a car to
// run straight.
TestWorld StraightTestWorld(float length);
// A road like the flat one (x -4 to 4) ending at a 1 m wall at x = 4 that
// holds up a block whose top (kerb) runs on to x = 12: the wall stands
// halfway across, where a fraction of the width is exact.
TestWorld WallTestWorld();
// A closed loop of 16 nodes round the origin (radius 100 m) with a pit lane
// of 3 nodes, flat timing-line strips (4 m by 24 m) under node 0 (the
// finish), node 4 (checkpoint 1) and node 12 (checkpoint 2), a flat ring road
// from 80 to 108 m out under the loop and its pit lane, configuration 1
// reversible; with `twoConfigs` also a second, open configuration with an area
// and a start grid that only it holds.
TestWorld LoopTestWorld(bool twoConfigs = false);

// Loads the world of the track (kTestTrackName unless named) from the current
// folder through every stage; the result of the last step. Counts the steps
// when asked.
WorldLoadResult LoadTestWorld(World& world, int32_t configuration = 1, bool reversed = false,
                              int32_t* steps = nullptr, const char* trackName = kTestTrackName,
                              const char* code = kTestTrackCode);

} // namespace qv::test

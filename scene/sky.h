// The sky: a dome textured with the light scheme's sky picture (a disc, its
// centre at the zenith and its rim at the horizon) and a thin band of haze
// colour at the horizon, both centred on the eye and drawn before everything
// else with the depth test off.
//
// The race frame prepares the sky once a frame (PrepareSky clears the
// target); the scene draws it (DrawSky). Both meshes are built the first
// time they are needed, with fresh names ("SKY<n>", "HOR<n>") each build,
// and again after ForgetSkyMeshes, which whoever frees every mesh of the
// engine calls too. Main thread only.
#pragma once

#include "gfx/mesh.h"

#include <cstdint>
#include <vector>

namespace qv {

class Mesh;
struct Material;

// The vertices and triangles (three corners each) of a sky mesh.
struct SkyMeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> triangles;
};

// Mesh sizes: the apex and 16 rings of 64 on the dome, 3 rings of 64 in the band.
inline constexpr int32_t kSkyRings = 16;
inline constexpr int32_t kSkyRingVertices = 64;
inline constexpr int32_t kSkyDomeVertices = 1 + kSkyRings * kSkyRingVertices;
inline constexpr int32_t kSkyHorizonVertices = 3 * kSkyRingVertices;
inline constexpr float kSkyRadiusMetres = 4096;

// Starts the frame when asked (a frame started already does nothing and
// returns false) and clears the target: to the camera's ambient colour when
// "Sky Res " is 0 (no sky, false), else to `clearColour` (depth too when it
// starts the frame), building the meshes when they do not exist. True when
// the sky is to be drawn. `heading` turns the picture (radians); `height` is
// the dome's height in metres; colours are packed.
bool PrepareSky(Material* skyMaterial, float heading, float radius, float height, uint32_t clearColour,
                uint32_t horizonColour, bool startsFrame);
// The dome: the apex (the picture's centre) and 16 rings of 64 down to the
// horizon, every other ring turned half a step, turned by the 16-bit heading.
SkyMeshData MakeSkyDome(int32_t headingAngle, float radius, float height);
// The horizon band: three rings of 64 just above, on and just below the
// horizon, the middle one in `colour` and the outer two clear.
SkyMeshData MakeSkyHorizon(float radius, float height, uint32_t colour);
// Builds both meshes (the dome turned by the 16-bit heading angle).
void BuildSky(Material* skyMaterial, int32_t headingAngle, float radius, float height, uint32_t horizonColour);
// Both meshes around the eye with depth writes off and the depth test always passing.
void DrawSky();
// Drops both meshes: the next PrepareSky builds them again.
void ForgetSkyMeshes();

// The meshes, for tests and tools; null when not built.
Mesh* SkyDomeMesh();
Mesh* SkyHorizonMesh();

} // namespace qv

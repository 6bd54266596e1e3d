#include "scene/sky.h"

#include "core/settings.h"
#include "core/trig_tables.h"
#include "gfx/colour_packing.h"
#include "gfx/device.h"
#include "gfx/graphics_engine.h"
#include "gfx/interface_textures.h"
#include "gfx/material.h"
#include "gfx/mesh.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/transforms.h"
#include "gfx/vertex_lighting.h"
#include "scene/camera.h"

#include <cmath>
#include <cstdio>

namespace qv {

namespace {

Mesh* g_dome = nullptr;
Mesh* g_horizon = nullptr;
int32_t g_skyBuilds = 0;

constexpr float kFixed = 1.0f / 65536.0f;
// Polar angles of the horizon band's rings: just above, on and just below the horizon.
constexpr int32_t kHorizonPolar[3] = {16368, 16384, 16400};

// Two triangles a step between an upper and a lower ring of 64, facing the
// eye at the centre. The ring that is turned by half a step puts its vertex
// between two of the other's, and the shared diagonal runs to it.
void JoinRings(std::vector<uint16_t>& triangles, int32_t upper, int32_t lower, bool upperHalfStep) {
    auto add = [&triangles](int32_t a, int32_t b, int32_t c) {
        for (const int32_t corner : {a, b, c}) triangles.push_back(static_cast<uint16_t>(corner));
    };
    for (int32_t v = 0; v < kSkyRingVertices; ++v) {
        const int32_t next = (v + 1) % kSkyRingVertices;
        if (upperHalfStep) {
            add(upper + v, lower + v, lower + next);
            add(upper + v, lower + next, upper + next);
        } else {
            add(upper + v, lower + v, upper + next);
            add(upper + next, lower + v, lower + next);
        }
    }
}

uint32_t WithAlpha(uint32_t colour, uint32_t alpha) {
    return (colour & 0x00FFFFFFu) | alpha << 24;
}

// A finished mesh "<prefix><build>" of one part and one group in `material`.
Mesh* MakeMesh(const char* prefix, Material* material, const SkyMeshData& data) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%d", prefix, g_skyBuilds);
    Mesh* mesh = CreateMesh(name);
    mesh->AllocateParts(1, 1);
    mesh->SetPartMaterial(0, material, VertexTypeOfMaterial(*material));
    mesh->BeginGroup();
    MeshPart& part = mesh->parts[0];
    part.Reserve(static_cast<int32_t>(data.triangles.size() / 3), static_cast<int32_t>(data.vertices.size()));
    for (const MeshVertex& vertex : data.vertices) part.AddVertex(vertex);
    for (size_t i = 0; i + 2 < data.triangles.size(); i += 3)
        part.AddTriangle(data.triangles[i], data.triangles[i + 1], data.triangles[i + 2]);
    mesh->EndGroup();
    mesh->Finish(false);
    return mesh;
}

} // namespace

SkyMeshData MakeSkyDome(int32_t headingAngle, float radius, float height) {
    SkyMeshData dome;
    dome.vertices.reserve(kSkyDomeVertices);
    MeshVertex apex;
    apex.z = height;
    apex.u = apex.v = 0.5f;
    dome.vertices.push_back(apex);
    for (int32_t i = 0; i < kSkyRings; ++i) {
        const int32_t polar = 1024 * (i + 1);
        // The last ring lies on the horizon whatever the table says.
        const float z = i == kSkyRings - 1 ? 0.0f : height * static_cast<float>(FixedCos(polar)) * kFixed;
        const float r = radius * static_cast<float>(FixedSin(polar)) * kFixed;
        const float rim = static_cast<float>(polar) / 32768.0f; // the picture's radius at this ring
        const int32_t halfStep = i % 2 == 0 ? 512 : 0;
        for (int32_t v = 0; v < kSkyRingVertices; ++v) {
            const int32_t turn = 1024 * v + halfStep; // the azimuth less the sky's heading
            MeshVertex vertex;
            vertex.x = r * static_cast<float>(FixedCos(headingAngle + turn)) * kFixed;
            vertex.y = r * static_cast<float>(FixedSin(headingAngle + turn)) * kFixed;
            vertex.z = z;
            vertex.u = 0.5f - static_cast<float>(FixedCos(-turn)) * kFixed * rim;
            vertex.v = 0.5f - static_cast<float>(FixedSin(-turn)) * kFixed * rim;
            dome.vertices.push_back(vertex);
        }
    }
    for (int32_t v = 0; v < kSkyRingVertices; ++v) {
        for (const int32_t corner : {0, 1 + v, 1 + (v + 1) % kSkyRingVertices})
            dome.triangles.push_back(static_cast<uint16_t>(corner));
    }
    for (int32_t i = 1; i < kSkyRings; ++i) {
        const int32_t upper = 1 + (i - 1) * kSkyRingVertices;
        JoinRings(dome.triangles, upper, upper + kSkyRingVertices, (i - 1) % 2 == 0);
    }
    return dome;
}

SkyMeshData MakeSkyHorizon(float radius, float height, uint32_t colour) {
    SkyMeshData band;
    band.vertices.reserve(kSkyHorizonVertices);
    for (int32_t k = 0; k < 3; ++k) {
        const float r = radius / 2 * static_cast<float>(FixedSin(kHorizonPolar[k])) * kFixed;
        const float z = height * static_cast<float>(FixedCos(kHorizonPolar[k])) * kFixed;
        for (int32_t v = 0; v < kSkyRingVertices; ++v) {
            MeshVertex vertex;
            vertex.x = r * static_cast<float>(FixedCos(1024 * v)) * kFixed;
            vertex.y = r * static_cast<float>(FixedSin(1024 * v)) * kFixed;
            vertex.z = z;
            vertex.diffuse = k == 1 ? colour : WithAlpha(colour, 0);
            band.vertices.push_back(vertex);
        }
    }
    JoinRings(band.triangles, 0, kSkyRingVertices, false);
    JoinRings(band.triangles, kSkyRingVertices, 2 * kSkyRingVertices, false);
    return band;
}

void BuildSky(Material* skyMaterial, int32_t headingAngle, float radius, float height, uint32_t horizonColour) {
    ForgetSkyMeshes();
    if (!skyMaterial) skyMaterial = DefaultMaterial();
    Material* plain = g_interfaceMaterials.white ? g_interfaceMaterials.white : DefaultMaterial();
    if (!skyMaterial || !plain) return;
    if (g_lightEnvironment.modulate2x) horizonColour = (horizonColour >> 1) & 0xFF7F7F7Fu;
    g_dome = MakeMesh("SKY", skyMaterial, MakeSkyDome(headingAngle, radius, height));
    g_horizon = MakeMesh("HOR", plain, MakeSkyHorizon(radius, height, horizonColour));
    ++g_skyBuilds;
}

bool PrepareSky(Material* skyMaterial, float heading, float radius, float height, uint32_t clearColour,
                uint32_t horizonColour, bool startsFrame) {
    if (startsFrame && FrameStarted()) return false;
    const auto headingAngle = static_cast<int32_t>(std::nearbyint(heading * 10430.0f));
    if (!skyMaterial) skyMaterial = DefaultMaterial();
    if (startsFrame) {
        EnsureFrameStarted();
        if (FrameDeviceLost()) return false;
    }
    if (g_settings.skyRes == 0) {
        const RgbColour& a = g_camera.ambientColour;
        ClearRenderTarget(PackColour(a.red, a.green, a.blue), CLEAR_TARGET | CLEAR_ZBUFFER);
        return false;
    }
    ClearRenderTarget(clearColour, startsFrame ? CLEAR_TARGET | CLEAR_ZBUFFER : CLEAR_TARGET);
    if (!g_dome) BuildSky(skyMaterial, headingAngle, radius, height, horizonColour);
    return true;
}

void DrawSky() {
    // Never fogged: the dome lies beyond every fog's end, so fog that the last
    // picture's drawing left switched on would paint it in the fog colour.
    SetFogMode(0);
    SetRenderStateCached(RS_ZWRITEENABLE, 0);
    SetRenderStateCached(RS_ZFUNC, CMP_ALWAYS);
    Matrix4x4 world;
    world.m[3][0] = static_cast<float>(g_camera.position.x) * kFixed;
    world.m[3][1] = static_cast<float>(g_camera.position.y) * kFixed;
    world.m[3][2] = static_cast<float>(g_camera.position.z) * kFixed;
    SetWorldMatrix(world);
    // The dome's shaders read the world, view and projection from the
    // constants: send this pass's, not what the frame's start sent (after a
    // pass into another target, that pass's view).
    UseDefaultShaderConstants();
    if (g_dome) {
        g_dome->QueueGroup(0, 0);
        g_dome->DrawQueuedGroups();
    }
    SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
    if (g_horizon) {
        g_horizon->QueueGroup(0, 0);
        g_horizon->DrawQueuedGroups();
    }
    SetRenderStateCached(RS_ALPHABLENDENABLE, 0);
    SetWorldIdentity();
    SetRenderStateCached(RS_ZFUNC, CMP_LESSEQUAL);
    SetRenderStateCached(RS_ZWRITEENABLE, 1);
}

void ForgetSkyMeshes() {
    if (g_dome) DestroyMesh(&g_dome);
    if (g_horizon) DestroyMesh(&g_horizon);
    g_dome = g_horizon = nullptr;
}

Mesh* SkyDomeMesh() {
    return g_dome;
}
Mesh* SkyHorizonMesh() {
    return g_horizon;
}

} // namespace qv

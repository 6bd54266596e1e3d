// The textures the program makes or loads for itself when the graphics start:
// the font pages, the plain colours, the interface pictures of data\pic, the
// title logo and the two render targets the scene draws into (the mirror and
// the dashboard clocks). They live until the graphics are released; every
// material pointer here is forgotten with them (`ForgetInterfaceTextures`).
// A display change or a re-activated window asks for them to be loaded again
// before the next frame (`RequestTextureRebuild`).
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qv {

struct Material;
struct TextureObject;

struct InterfaceMaterials {
    Material* black = nullptr;
    Material* grey = nullptr;
    Material* white = nullptr;
    Material* environment = nullptr;      // no texture; environment texture the black plain one
    Material* environmentWhite = nullptr;
    std::array<Material*, 4> leaves{};
    Material* raceLine = nullptr;
    Material* discSolid = nullptr;
    Material* discDrilled = nullptr;
    Material* tyre = nullptr;
    Material* logo = nullptr;
    Material* dust = nullptr;
    Material* needleCentre = nullptr;
    Material* light = nullptr;
    Material* start = nullptr;
    Material* flags = nullptr;
    Material* button = nullptr;
    Material* smallButton = nullptr;
    Material* titleLogo = nullptr;
    Material* mirror = nullptr; // "MIRROR~T", 512 x 512 in the render-target format; never modulate-2x
    Material* clocks = nullptr; // "CLOCKS~T", 256 x 256 R5G6B5; modulate-2x as the engine lights
};
extern InterfaceMaterials g_interfaceMaterials;

// Builds the font textures, makes the plain colours and loads the pictures
// (each missing one reported by name). 0 when the font textures cannot be
// built; without a device it only forgets the materials and returns 1.
int32_t LoadInterfaceTextures();
void ForgetInterfaceTextures();
// The title logo's material, loaded when missing.
Material* LoadTitleLogoTexture();
// The surfaces a model names that the engine draws itself (case ignored):
// "s_mirr" the mirror, "s_clock", "s_clock_white" and the dashboards'
// "s_clock_<name>" the clocks, with `platesAllowed` "s_plate" and
// "s_plate_atest" the first plate texture's materials. Null for other names,
// and before the interface textures exist.
Material* GetSpecialMaterial(const char* name, bool platesAllowed);
// "s_clock", "s_clock_white" or "s_clock_<dashboard>", case ignored.
bool IsClockName(std::string_view name);
// Clears the material's render target to `colour`; nothing without a
// material or target.
void ClearTextureTarget(const Material* material, uint32_t colour);
// Every pass before the frame: the mirror and clocks targets cleared to opaque black.
void PrepareSpecialTargets();
// Asks for the interface textures to be loaded again, and the shadow textures
// released, before the next frame (display changes, a changed sample count,
// the window activated again). The main loop carries it out.
void RequestTextureRebuild();
bool TextureRebuildPending();
// When asked: releases the shadow textures and loads the interface textures
// again; 0 when that failed.
int32_t RebuildPendingTextures();
// The material's texture; when it did not load, "Can't open", "Too big" or
// "Invalid" and the name as a system line, and null.
TextureObject* CheckMaterialTexture(const Material* material, const char* name);
// A texture of `side` x `side` RGBA pixels from memory, named `name` (its
// file "<name>.raw" gives the alpha kind); null, logged, when it cannot be made.
TextureObject* CreateTextureFromPixels(const char* name, uint32_t side, const uint8_t* rgba);

} // namespace qv

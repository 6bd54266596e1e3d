// The textures the program makes or loads for itself when the graphics start:
// the font pages, the plain colours, the interface pictures of data\pic and
// the title logo. They live until the graphics are released; every material
// pointer here is forgotten with them (`ForgetInterfaceTextures`).
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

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
};
extern InterfaceMaterials g_interfaceMaterials;

// Builds the font textures, makes the plain colours and loads the pictures
// (each missing one reported by name). 0 when the font textures cannot be
// built; without a device it only forgets the materials and returns 1.
int32_t LoadInterfaceTextures();
void ForgetInterfaceTextures();
// The title logo's material, loaded when missing.
Material* LoadTitleLogoTexture();
// The material's texture; when it did not load, "Can't open", "Too big" or
// "Invalid" and the name as a system line, and null.
TextureObject* CheckMaterialTexture(const Material* material, const char* name);

} // namespace qv

// Making again everything that is drawn, after every graphics resource was
// freed (a texture or skin-format choice) or the lighting changed: the
// interface textures, the world's meshes, the sky, helmets and driver models,
// the previews of the screens that show one, the game's cars and the font
// caches. The music pauses around it, and the frame it runs in is not drawn.
//
// Main thread only.
#pragma once

namespace qv {

void ReloadGraphicsAssets();

// A screen's preview made again by ReloadGraphicsAssets (a screen that is
// not open does nothing); in the order they run.
struct PreviewReloader {
    const char* name;
    void (*reload)();
};
const PreviewReloader* PreviewReloaders(int& count);

} // namespace qv

// The skins of the race setup's grid: each slot's car skin and helmet skin
// are loaded once while the race setup is drawn, so the cars that start
// find them loaded. A slot remembers what it loaded (RacePlayer::skinsLoaded);
// once the graphics were rebuilt every skin loads again.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Where a skin's texture comes from: the skin folders (state 1), the first or
// second download folder (2, 3), else the "DEFAULT" skin (1). `name` is
// "<code>_<skin>".
struct SkinTextureChoice {
    std::string name;
    int32_t skinState = 1;
};
SkinTextureChoice ChooseSkinTexture(const char* code, const char* skin);

// Loads the skin's texture and material as a car that wears it would; false
// (the resolver has said which) when it is missing. Without graphics nothing loads.
bool LoadSkinTexture(const char* code, const char* skin);
// The skins of the grid's slots that are not loaded yet.
void LoadGridSkins();
// The graphics resources were freed: the preview car and every slot's skins
// load again when next drawn.
void ForgetGridSkins();

} // namespace qv

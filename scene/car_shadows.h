// Car shadows: each car casts a ground shadow straight below it, paler as it
// rises, and a sun shadow thrown along the sun's direction, onto the world
// objects around it.
//
// Every draw of a car asks for its shadows (CarObject::ComputeShadowRequests,
// step 7 of CarObject::Draw): it probes the objects the physics found touching
// the car for the surface below it and keeps as receivers those the viewer
// can see. Once the cars are drawn, the scene's shadow pass picks at most 32
// casters, nearest cars first, fills the engine's shadow casters
// (CarObject::SetShadowCaster marks each receiver with its caster's bit) and
// renders the shadow tiles (gfx/shadow_textures.h). The world pass then
// draws each receiver with the tiles of its mask (gfx/shadow_receivers.h).
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

struct GameSession;
struct TextureObject;

// Cars work out shadows in this picture: "Shadow Mode " is on, card_cfg.txt's
// "Simple Track " is not 2 and the world has built its meshes.
bool CarShadowsWanted();

// The shadow pass of a picture: the race cars' casters, sun shadows first
// (the first four cars' in high quality with "Shadow Mode " 2 outside the
// mirror), then ground shadows, rendered into tiles. `mirrorTexture` is the
// mirror's render target in the mirror pass (whose viewed car casts
// nothing), else null. Returns the number of sun-shadow casters.
int32_t DrawCarShadows(const GameSession& session, TextureObject* mirrorTexture);

// The scene's step: DrawCarShadows while shadows are wanted and the engine
// holds no shadow error; an error it brings is shown once ("Warning : shadow
// error (%d)") and shadows stay off while it stands. The sun-shadow casters.
int32_t DrawSceneCarShadows(const GameSession& session, TextureObject* mirrorTexture);

} // namespace qv

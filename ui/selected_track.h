// The track chosen in the race setup ("Map Name ", "Config ", "Flip ",
// "Lighting ") loaded into a new world, which the race reads.
#pragma once

namespace qv {

class World;

// Loads the selected track through every stage of the world's load into a
// new world (the previous one freed); the race's path facts and start places
// follow it. Null, with the world's message line, when the name is not in
// the track table or the track does not load.
World* LoadSelectedTrack();
// Frees the world LoadSelectedTrack made, if any.
void FreeSelectedTrack();

} // namespace qv

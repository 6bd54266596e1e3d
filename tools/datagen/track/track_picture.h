// A track's interface picture (x_<code>.jpg): the loaded configuration from
// straight above, drawn from every surface of the written world (the land
// beyond the map squares too), lit by the first light scheme's sun with
// shadows. The lap (or the ground, without one) fills the band the track
// list shows (v 0.26 to 0.74), drawn two thirds as wide as true: the list
// shows that band stretched about 3.2 : 1.
#pragma once

#include "platform/image.h"

#include <cstdint>
#include <vector>

namespace qv {
class World;
}

namespace qv::datagen::track {

inline constexpr double kTrackBandFrom = 0.26, kTrackBandTo = 0.74;
inline constexpr double kTrackPlanWidthScale = 2.0 / 3.0;

struct TrackPicture {
    platform::Image image;
    std::vector<uint8_t> road; // 1 where a road's surface is the topmost drawn
    // Where the world lies in the picture: a point (x, y) in metres at column
    // (x - centreX) * scaleX + side / 2 and row side / 2 - (y - centreY) * scaleY.
    double centreX = 0, centreY = 0, scaleX = 0, scaleY = 0;
};

// Draws the world's selected configuration into a `side` x `side` picture.
void DrawTrackPicture(const World& world, int32_t side, TrackPicture& picture);

} // namespace qv::datagen::track

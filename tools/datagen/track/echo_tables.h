// The echo tables of a track's driving paths: for each node and lateral
// band, how strongly each of the car sound's eight echo lines answers on the
// left and on the right. A horizontal probe 1 m above the road goes out to
// each side, up to 150 m, to the nearest face of a wall, barrier or building;
// a face at distance D answers after 2D / 343 s, fed to the two echo lines
// whose delays lie nearest, the less the farther it stands; an open side
// stays silent.
#pragma once

#include <array>
#include <cstdint>

namespace qv {
class World;
struct DrivePath;
} // namespace qv

namespace qv::datagen::track {

inline constexpr double kEchoReach = 150;   // metres
inline constexpr double kEchoStrongest = 48; // a face right beside the road
inline constexpr double kEchoProbeHeight = 1;

// The eight levels a face at `metres` gives (0 beyond the reach).
std::array<uint8_t, 8> EchoLevels(double metres);

// Fills every node's echo table of `path` from the solid objects of `world`,
// loaded in the path's configuration, and marks the path as carrying them.
void LayEchoTables(const World& world, DrivePath& path);

// The share (0..1) of the path's band sides that echo at all.
double EchoingShare(const DrivePath& path);

} // namespace qv::datagen::track

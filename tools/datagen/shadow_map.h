// Where a sun's light is blocked, for the kit's pictures: the depths of a
// scene's triangles towards the light, kept over a square grid across it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qv::datagen {

struct ShadowPoint {
    float x = 0, y = 0, z = 0;
};

class ShadowMap {
public:
    // `towardsLight` a unit vector; the grid covers every point passed to
    // Cover before the first Add.
    ShadowMap(ShadowPoint towardsLight, int32_t side);
    void Cover(const ShadowPoint& p);
    void Add(const std::array<ShadowPoint, 3>& triangle);
    // True when something added lies more than `bias` metres nearer the light.
    bool Shaded(const ShadowPoint& p, float bias) const;
    // The width of a grid cell across the light, metres (a surface sloping
    // to the light needs a bias of a few cells not to shade itself).
    float CellSize() const;

private:
    float U(const ShadowPoint& p) const;
    float V(const ShadowPoint& p) const;
    float Depth(const ShadowPoint& p) const;
    ShadowPoint light_, u_, v_;
    int32_t side_;
    float lowU_, highU_, lowV_, highV_;
    std::vector<float> depth_;
};

} // namespace qv::datagen

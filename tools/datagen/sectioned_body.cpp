/*
 * Builds point outlines at given y positions and turns them into meshes. SectionedBody keeps a
 * profile over y for each measure of its keys and samples them when a half outline is wanted; such
 * outlines, rear first, go to CockpitTubLoft, which picks a part for each band. Closed rings go
 * another way, from RingSection to CapRing.
 */
#include "tools/datagen/sectioned_body.h"

#include "core/det_math.h"

#include <algorithm>
#include <cmath>

namespace qv::datagen {

namespace {

std::vector<std::pair<double, double>> Keys(const std::vector<SectionKey>& keys, double SectionKey::*field) {
    std::vector<std::pair<double, double>> values;
    for (const SectionKey& key : keys) values.emplace_back(key.y, key.*field);
    return values;
}

// A superellipse coordinate: the sign of v times |v| to the power 2 / n.
double Round(double v, double n) {
    // With n = 2 this returns v itself, a plain ellipse; a larger n squares the corners:
    // Round(0.5, 4) is 0.5 to the power 0.5, about 0.71.
    return (v < 0 ? -1 : 1) * dmath::Pow(std::fabs(v), 2 / n);
}

} // namespace

// The keys must not be empty, as both ends are read from them.
SectionedBody::SectionedBody(const std::vector<SectionKey>& keys, double ground, double topRoundness,
                             double bottomRoundness)
    : rear_(keys.front().y), front_(keys.back().y), ground_(ground), topRoundness_(topRoundness),
      bottomRoundness_(bottomRoundness), width_(Keys(keys, &SectionKey::halfWidth)),
      bottom_(Keys(keys, &SectionKey::bottom)), widest_(Keys(keys, &SectionKey::widest)),
      top_(Keys(keys, &SectionKey::top)) {}

LoftSection SectionedBody::Section(double y, int32_t steps) const {
    const double w = width_(y);
    const double bottom = ground_ + bottom_(y);
    const double widest = ground_ + widest_(y);
    const double top = ground_ + top_(y);
    LoftSection section;
    section.y = y;
    for (int32_t k = 0; k <= steps; ++k) {
        const double angle = kPi * (double(k) / steps - 0.5); // -90 (floor) to +90 (top)
        const double s = Sin(angle);
        const double c = std::max(0.0, Cos(angle));
        // The halves meet whatever their exponents: at s = 0 both formulas give the widest height.
        const double n = s < 0 ? bottomRoundness_ : topRoundness_;
        // The ends are pinned to the centreline because the power 2 / n would magnify a tiny
        // leftover cosine: at n = 4, 1e-16 becomes 1e-8.
        const double x = (k == 0 || k == steps) ? 0.0 : w * Round(c, n);
        const double z =
            s < 0 ? widest - (widest - bottom) * Round(-s, n) : widest + (top - widest) * Round(s, n);
        section.points.emplace_back(x, z);
    }
    return section;
}

MeshPiece CockpitTubLoft(const std::vector<LoftSection>& sections, int32_t steps, double cockpitRear,
                         double cockpitFront, const CarParts& parts, int32_t rearCapPart, bool detailed) {
    // With 16 steps, bands 0 to 3 are floor, 4 to 9 side and 10 to 15 top, of which 12 to 15 are
    // open in the cockpit.
    const size_t topBands = static_cast<size_t>(steps) * 3 / 4;
    const auto inCockpit = [&](double y) { return y > cockpitRear && y < cockpitFront; };
    MeshPiece loft = Loft(sections, [&](size_t s, size_t k) -> int32_t {
        const double y = (sections[s].y + sections[s + 1].y) / 2;
        if (k < static_cast<size_t>(steps) / 4) return parts.under;
        if (k >= topBands && inCockpit(y)) return -1;
        return k >= static_cast<size_t>(steps) * 5 / 8 ? parts.bodyTop : parts.bodySide;
    });
    CapLoftEnd(loft, sections.front(), false, rearCapPart);
    if (detailed) {
        std::vector<LoftSection> inner;
        for (const LoftSection& section : sections) {
            if (section.y < cockpitRear || section.y > cockpitFront) continue;
            LoftSection lining = section;
            // Only x moves, and it stops at 0 so that points near the middle do not cross the
            // centreline.
            for (auto& [x, z] : lining.points) x = std::max(0.0, x - 0.03);
            inner.push_back(lining);
        }
        // Flipped because the lining is seen from inside the cockpit.
        loft.Append(Loft(inner, [&](size_t, size_t k) -> int32_t { return k < topBands ? parts.cabin : -1; })
                        .Flipped());
    }
    return loft;
}

LoftSection RingSection(double y, double x, double halfWidth, double bottom, double top, int32_t steps,
                        double roundness) {
    LoftSection section;
    section.y = y;
    const double middle = (bottom + top) / 2;
    const double half = (top - bottom) / 2;
    for (int32_t k = 0; k <= steps; ++k) {
        const double angle = -kPi / 2 + 2 * kPi * k / steps;
        section.points.emplace_back(x + halfWidth * Round(Cos(angle), roundness),
                                    middle + half * Round(Sin(angle), roundness));
    }
    // Sine and cosine a full turn apart may differ by rounding, so the first point is copied to
    // close the ring exactly.
    section.points.back() = section.points.front();
    return section;
}

void CapRing(MeshPiece& piece, const LoftSection& section, bool atFront, int32_t part) {
    double x = 0, z = 0;
    for (const auto& [px, pz] : section.points) {
        x += px;
        z += pz;
    }
    const double count = static_cast<double>(section.points.size());
    const int32_t centre = piece.AddPoint({x / count, section.y, z / count});
    std::vector<int32_t> ring;
    for (const auto& [px, pz] : section.points) ring.push_back(piece.AddPoint({px, section.y, pz}));
    // The last point repeats the first, so the fan closes without wrapping the index.
    for (size_t k = 0; k + 1 < ring.size(); ++k) {
        // The two ends face opposite ways, so the corner order swaps.
        if (atFront) {
            piece.AddTriangle(centre, ring[k], ring[k + 1], part);
        } else {
            piece.AddTriangle(centre, ring[k + 1], ring[k], part);
        }
    }
}

} // namespace qv::datagen

// Road-going bodies and the GT racers built from them.
//
// The lower body is lofted along the car from cross-sections: a flat floor, a
// side that bulges out to its widest line and draws in to the shoulder, and a
// crowned deck (bonnet and boot) from the shoulder to the centre line. Its
// corners are rounded in plan view, and over each wheel the side's lower edge
// rises in an arch whose inner wall and roof are the dark wheel well. Closed
// cars carry a cabin lofted on the shoulders: glass, pillars and roof; open
// cars leave the deck open over the cockpit. Lamps, grilles and plates are
// lenses that follow the body's own surface.
#include "core/det_math.h"
#include "tools/datagen/car_bodies.h"

#include "tools/datagen/car_model_kit.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qv::datagen {

namespace {

struct Range {
    double from; // y, the rear end
    double to;
    bool Contains(double y) const { return y >= from && y <= to; }
};

// A lamp, grille or intake on the front or rear face: x across (from the
// centre line), heights above the ground.
struct FaceLens {
    double inner, outer, low, high;
    int32_t part;
};

struct RoadBodyShape {
    // Heights above the ground along y.
    Profile halfWidth{{0, 0.8}};
    Profile floor{{0, 0.15}};
    Profile sill{{0, 0.23}};
    Profile widest{{0, 0.55}};
    Profile belt{{0, 0.90}};
    Profile deck{{0, 0.92}};
    double frontRound = 0.40;
    double rearRound = 0.32;
    double endExponent = 3;
    double tumble = 0.08; // the side draws in by this share of its width from the widest line to the shoulder
    double tuck = 0.10;   // and by this share towards the floor
    double archGap = 0.045;
    double archExtra = 0.11;
    double deckRoundness = 2.4;

    // The cabin of a closed car: where the windscreen stands on the body, the
    // roof's front and rear edges and the foot of the rear glass (y), the roof's
    // height above the ground and half width, and the side windows.
    bool closed = true;
    double windscreenBase = 0.7;
    double roofFront = -0.2;
    double roofRear = -1.1;
    double rearGlassBase = -1.6;
    double roofHeight = 1.4;
    double roofRearHeight = 1.38;
    double rearGlassFootHeight = -1; // above the ground; below 0: the belt line
    double roofHalfWidth = 0.64;
    std::vector<Range> sideGlass;
    std::vector<Range> blackPillars; // between the windows
    // The open cockpit of a roadster.
    Range cockpit{0, 0};
    double windscreenTop = 1.2;

    std::vector<FaceLens> frontLenses;
    std::vector<FaceLens> rearLenses;
    double frontPlateLow = 0.30;
    double rearPlateLow = 0.45;
    bool rearPlateOnBumper = true;
    double mirrorY = 0.6; // door mirrors
    int32_t seats = 4;
    bool racing = false;
};

class LowerBody {
public:
    LowerBody(const RoadBodyShape& shape, const CarBodyDesign& design) : shape_(shape), design_(design) {}

    double Ground() const { return design_.Ground(); }
    double Z(const Profile& profile, double y) const { return Ground() + profile(y); }

    // Plan-view rounding of the ends: 0 at the tips, 1 away from them.
    double EndFactor(double y) const {
        const auto rounding = [&](double distance, double length) {
            if (distance >= length) return 1.0;
            if (distance <= 0) return 0.0;
            const double t = 1 - distance / length;
            return dmath::Pow(1 - dmath::Pow(t, shape_.endExponent), 1 / shape_.endExponent);
        };
        return std::min(rounding(design_.frontTip - y, shape_.frontRound),
                        rounding(y - design_.rearTip, shape_.rearRound));
    }
    double HalfWidth(double y) const { return shape_.halfWidth(y) * EndFactor(y); }

    // The height of the side's lower edge over an arch; below the sill elsewhere.
    double ArchHeight(double y) const {
        double height = -100;
        for (const AxleDesign* axle : {&design_.front, &design_.rear}) {
            const double length = axle->tyreRadius + shape_.archExtra;
            const double dy = y - axle->y;
            if (std::fabs(dy) >= length) continue;
            const double sill = Z(shape_.sill, y);
            const double top = Ground() + 2 * axle->tyreRadius + shape_.archGap;
            height = std::max(height, sill + (top - sill) * std::sqrt(1 - (dy / length) * (dy / length)));
        }
        return height;
    }
    bool OverWheel(double y) const {
        for (const AxleDesign* axle : {&design_.front, &design_.rear}) {
            if (std::fabs(y - axle->y) < axle->tyreRadius + shape_.archExtra) return true;
        }
        return false;
    }
    double LowerEdge(double y) const { return std::max(Z(shape_.sill, y), ArchHeight(y)); }

    // The side's x at height z (from the floor to the shoulder).
    double SideX(double y, double z) const {
        const double floor = Z(shape_.floor, y);
        const double widest = Z(shape_.widest, y);
        const double belt = Z(shape_.belt, y);
        double share = 1;
        if (z < widest) {
            const double t = std::clamp((widest - z) / std::max(0.01, widest - floor), 0.0, 1.0);
            share = 1 - shape_.tuck * t * t;
        } else {
            const double t = std::clamp((z - widest) / std::max(0.01, belt - widest), 0.0, 1.0);
            share = 1 - shape_.tumble * dmath::Pow(t, 1.5);
        }
        return HalfWidth(y) * share;
    }
    double ShoulderX(double y) const { return HalfWidth(y) * (1 - shape_.tumble); }

    // The deck from the shoulder to the centre line, parameter 0 (shoulder) to 1 (centre).
    std::pair<double, double> DeckPoint(double y, double t) const {
        const double angle = t * kPi / 2;
        const double n = shape_.deckRoundness;
        const double c = dmath::Pow(std::max(0.0, Cos(angle)), 2 / n);
        const double s = dmath::Pow(std::max(0.0, Sin(angle)), 2 / n);
        const double belt = Z(shape_.belt, y);
        return {ShoulderX(y) * c, belt + (Z(shape_.deck, y) - belt) * s};
    }
    // The deck's height at x.
    double DeckZ(double y, double x) const {
        const double shoulder = ShoulderX(y);
        if (shoulder <= 0) return Z(shape_.deck, y);
        const double n = shape_.deckRoundness;
        const double c = dmath::Pow(std::clamp(x / shoulder, 0.0, 1.0), n / 2);
        const double s = std::sqrt(std::max(0.0, 1 - c * c));
        const double belt = Z(shape_.belt, y);
        return belt + (Z(shape_.deck, y) - belt) * dmath::Pow(s, 2 / n);
    }

    // How far out the outline at height z reaches at y (0 where the body is lower).
    double OutlineX(double y, double z) const {
        const double belt = Z(shape_.belt, y);
        if (z <= belt) return SideX(y, z);
        const double deck = Z(shape_.deck, y);
        if (deck <= belt || z >= deck) return 0;
        // Invert the deck curve by bisection on its parameter.
        double lo = 0, hi = 1;
        for (int i = 0; i < 40; ++i) {
            const double mid = (lo + hi) / 2;
            (DeckPoint(y, mid).second < z ? lo : hi) = mid;
        }
        return DeckPoint(y, lo).first;
    }
    // The front (or rear) face: the y at which the outline reaches x at height z.
    double EndY(double x, double z, bool front) const {
        double inside = front ? design_.frontTip - shape_.frontRound : design_.rearTip + shape_.rearRound;
        double outside = front ? design_.frontTip : design_.rearTip;
        for (int i = 0; i < 50; ++i) {
            const double mid = (inside + outside) / 2;
            (OutlineX(mid, z) > x ? inside : outside) = mid;
        }
        return (inside + outside) / 2;
    }

    LoftSection Section(double y, int32_t sideSteps, int32_t deckSteps) const {
        LoftSection section;
        section.y = y;
        auto& points = section.points;
        const double floor = Z(shape_.floor, y);
        const double edge = LowerEdge(y);
        const double width = HalfWidth(y);
        double floorEdge = std::max(0.0, width * (1 - shape_.tuck) - 0.07);
        double wellTop = floor;
        if (OverWheel(y)) {
            const double wheelInside = std::min(design_.front.halfTrack - design_.front.tyreWidth / 2,
                                                design_.rear.halfTrack - design_.rear.tyreWidth / 2) -
                                       0.05;
            floorEdge = std::min(floorEdge, wheelInside * EndFactor(y));
            wellTop = std::max(floor, edge - 0.015);
        }
        points.emplace_back(0, floor);
        points.emplace_back(floorEdge, floor);
        points.emplace_back(floorEdge, wellTop);
        const double belt = Z(shape_.belt, y);
        for (int32_t k = 0; k <= sideSteps; ++k) {
            const double z = edge + (belt - edge) * k / sideSteps;
            points.emplace_back(SideX(y, z), z);
        }
        for (int32_t k = 1; k <= deckSteps; ++k) points.push_back(DeckPoint(y, double(k) / deckSteps));
        return section;
    }

private:
    const RoadBodyShape& shape_;
    const CarBodyDesign& design_;
};

// Stations along the car: crowded at the rounded ends and round the arches,
// every `spacing` between, and exactly at the given features.
std::vector<double> Stations(const CarBodyDesign& design, const RoadBodyShape& shape, double spacing,
                             int32_t endSteps, int32_t archSteps, const std::vector<double>& features) {
    std::vector<double> ys;
    for (double t : EaseSpacing(endSteps)) {
        ys.push_back(design.frontTip - shape.frontRound * t);
        ys.push_back(design.rearTip + shape.rearRound * t);
    }
    for (const AxleDesign* axle : {&design.front, &design.rear}) {
        const double length = axle->tyreRadius + shape.archExtra;
        for (int32_t i = 0; i <= archSteps; ++i) {
            ys.push_back(axle->y + length * Sin(kPi * (double(i) / archSteps - 0.5)));
        }
    }
    for (double f : features) {
        if (f > design.rearTip && f < design.frontTip) ys.push_back(f);
    }
    // Evenly spaced stations fill the rest, except right beside a station already there.
    const double from = design.rearTip + shape.rearRound;
    const double to = design.frontTip - shape.frontRound;
    const int32_t count = std::max(1, static_cast<int32_t>((to - from) / spacing));
    std::vector<double> fill;
    for (int32_t i = 0; i <= count; ++i) {
        const double y = from + (to - from) * i / count;
        if (std::none_of(ys.begin(), ys.end(),
                         [&](double other) { return std::fabs(other - y) < spacing * 0.3; })) {
            fill.push_back(y);
        }
    }
    ys.insert(ys.end(), fill.begin(), fill.end());
    SortStations(ys, 0.003);
    return ys;
}

// Moves every point of a section towards the inside by `inset` (for linings).
LoftSection Inset(const LoftSection& section, double inset, double zCentre) {
    LoftSection inner = section;
    for (auto& [x, z] : inner.points) {
        const double dx = x, dz = z - zCentre;
        const double length = std::sqrt(dx * dx + dz * dz);
        if (length > inset) {
            x -= dx / length * inset;
            z -= dz / length * inset;
        }
        x = std::max(0.0, x);
    }
    return inner;
}

class RoadCarBuilder {
public:
    RoadCarBuilder(const CarBodyDesign& design, const RoadBodyShape& shape, ObjectModel& model)
        : design_(design), shape_(shape), body_(shape, design), kit_(model, design) {}

    std::string Build() {
        for (int32_t lod : {kDetailedLod, kMediumLod}) {
            const bool detailed = lod == kDetailedLod;
            const MeshPiece lower = LowerLoft(detailed);
            kit_.Add(lower, lod, Side::Mirrored);
            if (!detailed) kit_.AddHullCandidates(lower);
            if (shape_.closed) {
                const MeshPiece cabin = CabinLoft(detailed, false);
                kit_.Add(cabin, lod, Side::Mirrored);
                if (!detailed) kit_.AddHullCandidates(cabin);
            }
            AddLenses(lod);
            AddMirrors(lod);
            if (shape_.racing) AddAero(lod);
            AddExhaust(lod);
        }
        AddCockpit();
        kit_.SetPlateHeights(shape_.frontPlateLow, shape_.rearPlateLow);
        kit_.AddBrakeCalipers();
        return kit_.Finish();
    }

private:
    // The back of the passenger space: behind the rear seats, or the front ones in a two-seater.
    double InteriorRear() const { return design_.seatY - (shape_.seats > 2 ? 1.15 : 0.45); }

    bool InCabin(double y) const {
        if (shape_.closed) return y > shape_.rearGlassBase && y < shape_.windscreenBase;
        return shape_.cockpit.Contains(y);
    }
    // The y where the deck opens for the cabin or cockpit: its front and rear edges.
    std::vector<double> Features() const {
        std::vector<double> features;
        if (shape_.closed) {
            features = {shape_.windscreenBase, shape_.roofFront, shape_.roofRear, shape_.rearGlassBase};
            for (const Range& range : shape_.sideGlass) {
                features.push_back(range.from);
                features.push_back(range.to);
            }
        } else {
            features = {shape_.cockpit.from, shape_.cockpit.to};
        }
        return features;
    }

    MeshPiece LowerLoft(bool detailed) const {
        const int32_t sideSteps = detailed ? 7 : 3;
        const int32_t deckSteps = detailed ? 7 : 3;
        const std::vector<double> ys = Stations(design_, shape_, detailed ? 0.10 : 0.30, detailed ? 9 : 4,
                                                detailed ? 14 : 6, Features());
        std::vector<LoftSection> sections;
        for (double y : ys) sections.push_back(body_.Section(y, sideSteps, deckSteps));
        const size_t sideStart = 3;
        const size_t deckStart = sideStart + sideSteps;
        const CarParts& p = kit_.parts;
        MeshPiece loft = Loft(sections, [&](size_t s, size_t k) -> int32_t {
            const double y = (sections[s].y + sections[s + 1].y) / 2;
            if (k == 0) return p.under;
            if (k == 1) return p.liner;
            if (k == 2) return body_.OverWheel(y) ? p.liner : p.under;
            if (k < deckStart) return p.bodySide;
            if (InCabin(y)) return -1;
            return p.bodyTop;
        });
        if (detailed) {
            // Door cards and floor inside the cabin, seen from within.
            std::vector<LoftSection> inner;
            const double front = shape_.closed ? shape_.windscreenBase : shape_.cockpit.to;
            const double rear =
                std::max(shape_.closed ? shape_.rearGlassBase : shape_.cockpit.from, InteriorRear());
            for (const LoftSection& section : sections) {
                if (section.y >= rear && section.y <= front) {
                    inner.push_back(Inset(section, 0.03, body_.Z(shape_.widest, section.y)));
                }
            }
            if (inner.size() > 1) {
                loft.Append(Loft(inner, [&](size_t, size_t k) -> int32_t {
                                return (k == 0 || (k >= sideStart && k < deckStart)) ? p.cabin : -1;
                            }).Flipped());
            }
        }
        return loft;
    }

    // The cabin's height profile along its centre line, above the ground.
    double RoofZ(double y) const {
        const double base = body_.Z(shape_.belt, shape_.windscreenBase) - 0.01;
        const double rearFoot = shape_.rearGlassFootHeight > 0
                                    ? body_.Ground() + shape_.rearGlassFootHeight
                                    : body_.Z(shape_.belt, shape_.rearGlassBase) - 0.01;
        const Profile roof{{shape_.rearGlassBase, rearFoot - body_.Ground()},
                           {shape_.roofRear, shape_.roofRearHeight},
                           {shape_.roofFront, shape_.roofHeight},
                           {shape_.windscreenBase, base - body_.Ground()}};
        return body_.Ground() + roof(y);
    }

    MeshPiece CabinLoft(bool detailed, bool lining) const {
        const int32_t glassSteps = detailed ? 3 : 1;
        const int32_t roofSteps = detailed ? 6 : 3;
        std::vector<double> ys;
        const double spacing = detailed ? 0.10 : 0.25;
        const int32_t count = static_cast<int32_t>((shape_.windscreenBase - shape_.rearGlassBase) / spacing);
        for (int32_t i = 0; i <= count; ++i) {
            ys.push_back(shape_.rearGlassBase + (shape_.windscreenBase - shape_.rearGlassBase) * i / count);
        }
        for (double f : Features()) ys.push_back(f);
        SortStations(ys, 0.01);

        const double hMax = shape_.roofHeight - (body_.Z(shape_.belt, shape_.roofFront) - body_.Ground());
        std::vector<LoftSection> sections;
        for (double y : ys) {
            LoftSection section;
            section.y = y;
            const double zBase = body_.Z(shape_.belt, y) - 0.015;
            const double wBase = body_.ShoulderX(y) - 0.004;
            const double zRoof = std::max(zBase, RoofZ(y));
            const double h = zRoof - zBase;
            const double share = std::clamp(h / hMax, 0.0, 1.0);
            const double wTop = wBase - (wBase - shape_.roofHalfWidth) * dmath::Pow(share, 0.6);
            const double zEdge = zRoof - 0.05 * share;
            auto& points = section.points;
            points.emplace_back(wBase, zBase);
            const double sillTop = zBase + std::min(0.035, 0.3 * h);
            points.emplace_back(wBase - 0.004, sillTop);
            const double glassTop = zEdge - std::min(0.03, 0.2 * h);
            const double glassTopX = wTop + 0.03 * share;
            for (int32_t k = 1; k <= glassSteps; ++k) {
                const double t = double(k) / glassSteps;
                points.emplace_back(wBase - 0.004 + (glassTopX - wBase + 0.004) * t,
                                    sillTop + (glassTop - sillTop) * t);
            }
            // Where the glass stands on the deck, the cabin takes the deck's crown.
            const double belt = body_.Z(shape_.belt, y);
            for (int32_t k = 0; k <= roofSteps; ++k) {
                const double angle = kPi / 2 * k / roofSteps;
                const double x = wTop * std::sqrt(std::max(0.0, Cos(angle)));
                const double crown = (body_.DeckZ(y, x) - belt) * (1 - share);
                points.emplace_back(x,
                                    zEdge + (zRoof - zEdge) * std::sqrt(std::max(0.0, Sin(angle))) + crown);
            }
            sections.push_back(lining ? Inset(section, 0.025, zBase) : section);
        }
        const CarParts& p = kit_.parts;
        const size_t glassStart = 1;
        const size_t railBand = glassStart + glassSteps;
        MeshPiece cabin = Loft(sections, [&](size_t s, size_t k) -> int32_t {
            const double y = (sections[s].y + sections[s + 1].y) / 2;
            int32_t part = p.bodySide;
            if (k >= glassStart && k < railBand) {
                const bool window = std::any_of(shape_.sideGlass.begin(), shape_.sideGlass.end(),
                                                [&](const Range& r) { return r.Contains(y); });
                const bool blackPillar = std::any_of(shape_.blackPillars.begin(), shape_.blackPillars.end(),
                                                     [&](const Range& r) { return r.Contains(y); });
                part = window ? p.glass : blackPillar ? p.black : p.bodySide;
            } else if (k > railBand) {
                part = (y > shape_.roofFront || y < shape_.roofRear) ? p.glass : p.bodyTop;
            }
            if (lining) return part == p.glass ? -1 : p.cabin;
            return part;
        });
        return lining ? cabin.Flipped() : cabin;
    }

    void AddFaceLens(const FaceLens& lens, bool front, int32_t lod) {
        const bool detailed = lod == kDetailedLod;
        const double ground = body_.Ground();
        const auto surface = [&](double x, double z) { return Vec3{x, body_.EndY(x, z, front), z}; };
        const int32_t steps = detailed ? 4 : 1;
        const MeshPiece patch =
            SurfacePatch(lens.inner, lens.outer, ground + lens.low, ground + lens.high, steps,
                         detailed ? 2 : 1, surface, {0, front ? 1.0 : -1.0, 0}, 0.005, lens.part);
        kit_.Add(patch, lod, Side::Mirrored);
    }

    void AddLenses(int32_t lod) {
        const CarParts& p = kit_.parts;
        for (const FaceLens& lens : shape_.frontLenses) AddFaceLens(lens, true, lod);
        for (const FaceLens& lens : shape_.rearLenses) AddFaceLens(lens, false, lod);
        const double plateHalf = CarModelKit::kPlateHalfWidth;
        AddFaceLens({0, plateHalf, shape_.frontPlateLow, shape_.frontPlateLow + CarModelKit::kPlateHeight,
                     p.plateFront},
                    true, lod);
        AddFaceLens(
            {0, plateHalf, shape_.rearPlateLow, shape_.rearPlateLow + CarModelKit::kPlateHeight, p.plateRear},
            false, lod);
        // A repeater on each front wing, behind the wheel.
        const double y = design_.front.y - design_.front.tyreRadius - shape_.archExtra - 0.12;
        const double z = body_.Z(shape_.widest, y) + 0.12;
        const auto side = [&](double along, double height) {
            return Vec3{body_.SideX(along, height), along, height};
        };
        kit_.Add(SurfacePatch(y - 0.035, y + 0.035, z - 0.012, z + 0.012, 1, 1, side, {1, 0, 0}, 0.004,
                              p.sideIndicator),
                 lod, Side::Mirrored);
        if (shape_.closed) {
            // The high brake lamp at the top of the rear glass.
            const double yTop = shape_.roofRear - 0.02;
            const double zTop = RoofZ(yTop) - 0.03;
            kit_.Add(RoundedBox({0, yTop, zTop}, {0.15, 0.025, 0.018}, 0.012, p.centreBrakeLamp, true, 1, 1),
                     lod, Side::Mirrored);
        }
    }

    void AddMirrors(int32_t lod) {
        const CarParts& p = kit_.parts;
        const double y = shape_.mirrorY;
        const double z = body_.Z(shape_.belt, y) + 0.09;
        const double x = body_.ShoulderX(y) + 0.07;
        MeshPiece mirror = RoundedBox({x, y, z}, {0.075, 0.05, 0.055}, 0.035, p.trim);
        mirror.Append(
            RoundedBox({x - 0.07, y + 0.01, z - 0.03}, {0.04, 0.03, 0.02}, 0.015, p.black, false, 1, 1));
        mirror.Append(
            RoundedBox({x + 0.005, y - 0.046, z}, {0.06, 0.008, 0.042}, 0.006, p.glass, false, 1, 1));
        kit_.Add(mirror, lod, Side::Mirrored);
    }

    void AddExhaust(int32_t lod) {
        const double ground = body_.Ground();
        const double y = body_.EndY(0.5, ground + 0.28, false);
        const double x = shape_.racing ? 0.25 : 0.45;
        kit_.Add(Tube({x, y + 0.25, ground + 0.25}, {x, y - 0.03, ground + 0.25}, 0.032,
                      lod == kDetailedLod ? 12 : 6, kit_.parts.exhaust),
                 lod, shape_.racing ? Side::Mirrored : Side::Single);
    }

    void AddAero(int32_t lod) {
        const CarParts& p = kit_.parts;
        const double ground = body_.Ground();
        const bool detailed = lod == kDetailedLod;
        // A splitter under the nose and skirts along the sills.
        const double noseY = design_.frontTip - 0.12;
        const double splitterWidth = body_.HalfWidth(noseY - 0.2) - 0.06;
        kit_.Add(RoundedBox({0, noseY - 0.05, ground + 0.075}, {splitterWidth, 0.2, 0.012}, 0.01, p.carbon,
                            true, 2, 1),
                 lod, Side::Mirrored);
        const double skirtFrom = design_.rear.y + design_.rear.tyreRadius + shape_.archExtra;
        const double skirtTo = design_.front.y - design_.front.tyreRadius - shape_.archExtra;
        const double skirtX = body_.HalfWidth(0) * (1 - shape_.tuck) - 0.02;
        kit_.Add(RoundedBox({skirtX, (skirtFrom + skirtTo) / 2, ground + 0.10},
                            {0.05, (skirtTo - skirtFrom) / 2, 0.03}, 0.02, p.carbon, false, 1, 1),
                 lod, Side::Mirrored);
        // The rear wing on two pylons, its end plates outboard.
        const double wingY = design_.rearTip + 0.28;
        const double deck = body_.Z(shape_.deck, wingY);
        const double wingZ = std::max(deck + 0.22, body_.Ground() + design_.height - 0.10);
        const double span = body_.HalfWidth(wingY + 0.1) - 0.03;
        MeshPiece wing =
            RoundedBox({0, 0, 0}, {span, 0.15, 0.018}, 0.016, p.carbon, true, 2, detailed ? 2 : 1);
        wing.Transform({-0.12, 0, 0, {0, wingY, wingZ}});
        kit_.Add(wing, lod, Side::Mirrored);
        kit_.Add(RoundedBox({span + 0.006, wingY - 0.01, wingZ - 0.03}, {0.006, 0.24, 0.11}, 0.005, p.carbon,
                            false, 1, 1),
                 lod, Side::Mirrored);
        kit_.Add(RoundedBox({0.32, wingY + 0.02, (deck + wingZ) / 2}, {0.01, 0.09, (wingZ - deck) / 2 + 0.02},
                            0.008, p.black, false, 1, 1),
                 lod, Side::Mirrored);
        // A diffuser's fins under the tail.
        if (detailed) {
            for (double x : {0.12, 0.38}) {
                kit_.Add(RoundedBox({x, design_.rearTip + 0.22, ground + 0.13}, {0.006, 0.22, 0.06}, 0.005,
                                    p.carbon, false, 1, 1),
                         lod, Side::Mirrored);
            }
        }
    }

    void AddCockpit() {
        const CarParts& p = kit_.parts;
        const double ground = body_.Ground();
        if (shape_.closed) {
            kit_.Add(CabinLoft(true, true), kDetailedLod, Side::Mirrored);
            kit_.AddInteriorMirror({0, shape_.roofFront - 0.10, ground + shape_.roofHeight - 0.11});
        } else {
            AddOpenScreen();
            kit_.AddSideMirrors({body_.ShoulderX(shape_.mirrorY) + 0.10, shape_.mirrorY,
                                 body_.Z(shape_.belt, shape_.mirrorY) + 0.10},
                                0.06);
        }
        const Vec3 hip{std::fabs(design_.seatX), design_.seatY, design_.seatZ};
        if (shape_.racing) {
            // One racing seat on the driver's side and a cage round the cabin.
            kit_.Add(SeatShape(Vec3{design_.seatX, hip.y, hip.z}, 0.24, p.seat, true), kDetailedLod,
                     Side::Single);
            AddInnerCage();
        } else {
            kit_.Add(SeatShape(hip, 0.25, p.seat, false), kDetailedLod, Side::Mirrored);
            if (shape_.seats > 2) {
                kit_.Add(SeatShape({0.35, hip.y - 0.85, hip.z + 0.02}, 0.35, p.seat, false), kDetailedLod,
                         Side::Mirrored);
            }
        }
        // The dashboard reaches forward under the windscreen, its top just above the belt.
        const double dashY = design_.steeringY + 0.10;
        const double dashZ = body_.Z(shape_.belt, dashY) + 0.03;
        const double frontEdge = (shape_.closed ? shape_.windscreenBase : shape_.cockpit.to) - 0.10;
        kit_.AddDashboard(dashY, dashZ, body_.ShoulderX(dashY) - 0.06, std::max(0.2, frontEdge - dashY));
        kit_.AddSteeringWheel();
    }

    void AddInnerCage() {
        const CarParts& p = kit_.parts;
        const double ground = body_.Ground();
        const double roof = ground + shape_.roofHeight - 0.07;
        const double floor = body_.Z(shape_.floor, 0) + 0.05;
        const double rearY = design_.seatY - 0.45;
        const double frontY = shape_.roofFront - 0.05;
        const double x = shape_.roofHalfWidth - 0.06;
        const double lowX = body_.ShoulderX(0) - 0.10;
        MeshPiece cage;
        cage.Append(Tube({lowX, rearY, floor}, {x, rearY, roof}, 0.02, 8, p.frame));
        cage.Append(Tube({0, rearY, roof}, {x, rearY, roof}, 0.02, 8, p.frame, true));
        cage.Append(Tube({x, rearY, roof}, {x, frontY, roof}, 0.02, 8, p.frame));
        cage.Append(
            Tube({x, frontY, roof}, {lowX, shape_.windscreenBase - 0.1, floor + 0.25}, 0.02, 8, p.frame));
        cage.Append(
            Tube({lowX, rearY, floor + 0.35}, {lowX, design_.steeringY, floor + 0.35}, 0.02, 8, p.frame));
        kit_.Add(cage, kDetailedLod, Side::Mirrored);
    }

    void AddOpenScreen() {
        const CarParts& p = kit_.parts;
        const double ground = body_.Ground();
        const double baseY = shape_.cockpit.to + 0.02;
        const double topY = baseY - 0.32;
        const double baseZ = body_.Z(shape_.belt, baseY) - 0.01;
        const double topZ = ground + shape_.windscreenTop;
        const double baseX = body_.ShoulderX(baseY) - 0.03;
        const double topX = baseX - 0.06;
        for (int32_t lod : {kDetailedLod, kMediumLod}) {
            MeshPiece screen;
            const int32_t a = screen.AddPoint({0, baseY, baseZ});
            const int32_t b = screen.AddPoint({baseX, baseY, baseZ});
            const int32_t c = screen.AddPoint({topX, topY, topZ});
            const int32_t d = screen.AddPoint({0, topY, topZ});
            screen.AddQuad(a, b, c, d, p.glass);
            screen.Append(screen.Flipped());
            screen.Append(Tube({baseX, baseY, baseZ}, {topX, topY, topZ}, 0.018, 6, p.black));
            screen.Append(Tube({0, topY, topZ}, {topX, topY, topZ}, 0.016, 6, p.black, true));
            kit_.Add(screen, lod, Side::Mirrored);
            // Hoops behind the seats.
            const double hoopY = design_.seatY - 0.30;
            const double hoopBase = body_.Z(shape_.belt, hoopY);
            const double hoopTop = ground + design_.height - 0.02;
            const double x = std::fabs(design_.seatX);
            MeshPiece hoops;
            hoops.Append(
                Tube({x - 0.16, hoopY, hoopBase}, {x - 0.12, hoopY - 0.03, hoopTop}, 0.022, 8, p.chrome));
            hoops.Append(
                Tube({x + 0.16, hoopY, hoopBase}, {x + 0.12, hoopY - 0.03, hoopTop}, 0.022, 8, p.chrome));
            hoops.Append(Tube({x - 0.12, hoopY - 0.03, hoopTop}, {x + 0.12, hoopY - 0.03, hoopTop}, 0.022, 8,
                              p.chrome));
            kit_.Add(hoops, lod, Side::Mirrored);
        }
    }

    const CarBodyDesign& design_;
    const RoadBodyShape& shape_;
    LowerBody body_;
    CarModelKit kit_;
};

// Lamps of a road car's front and rear, given as x across and heights.
void StandardLenses(RoadBodyShape& shape, const CarParts& p, double headLow, double headHigh,
                    double headInner, double headOuter, double tailLow, double tailHigh, double tailInner,
                    double tailOuter) {
    shape.frontLenses = {
        {headInner, headOuter, headLow, headHigh, p.headLamp},
        {headOuter + 0.005, headOuter + 0.07, headLow + 0.01, headHigh - 0.01, p.frontIndicator},
        {0.0, headInner - 0.06, headLow - 0.02, headHigh - 0.03, p.grille},
        {0.0, headOuter - 0.15, shape.frontPlateLow - 0.14, shape.frontPlateLow - 0.04, p.grille},
        {headOuter - 0.12, headOuter - 0.02, shape.frontPlateLow - 0.10, shape.frontPlateLow - 0.04,
         p.frontFog},
    };
    const double split = tailInner + (tailOuter - tailInner) * 0.45;
    const double middle = (tailLow + tailHigh) / 2;
    shape.rearLenses = {
        {split, tailOuter, middle, tailHigh, p.tailLamp},
        {split, tailOuter, tailLow, middle - 0.004, p.rearIndicator},
        {tailInner, split - 0.004, middle, tailHigh, p.brakeLamp},
        {tailInner, split - 0.004, tailLow, middle - 0.004, p.reverseLamp},
        {tailOuter - 0.14, tailOuter - 0.05, shape.rearPlateLow - 0.12, shape.rearPlateLow - 0.07, p.rearFog},
    };
}

// The part indices are the kit's; a throwaway kit gives them before the shape is made.
CarParts PartIndices(const CarBodyDesign& design) {
    ObjectModel scratch;
    return CarModelKit(scratch, design).parts;
}

RoadBodyShape HatchbackShape(const CarBodyDesign& d) {
    RoadBodyShape s;
    s.halfWidth = {{-1.81, 0.79}, {-1.2, 0.815}, {0, 0.82}, {1.2, 0.815}, {1.97, 0.79}};
    s.frontRound = 0.42;
    s.rearRound = 0.30;
    s.floor = {{-1.81, 0.34}, {-1.55, 0.20}, {-1.2, 0.16}, {1.2, 0.16}, {1.72, 0.20}, {1.97, 0.30}};
    s.sill = {{-1.81, 0.42}, {-1.5, 0.27}, {-1.1, 0.25}, {1.1, 0.25}, {1.62, 0.28}, {1.97, 0.36}};
    s.widest = {{0, 0.56}};
    s.belt = {{-1.81, 0.98}, {-1.2, 0.97}, {0, 0.93}, {0.9, 0.88}, {1.6, 0.83}, {1.97, 0.74}};
    s.deck = {{-1.81, 0.96}, {0.6, 0.95}, {0.85, 0.93}, {1.5, 0.88}, {1.85, 0.80}, {1.97, 0.70}};
    s.windscreenBase = 0.62;
    s.roofFront = -0.22;
    s.roofRear = -1.42;
    s.rearGlassBase = -1.79;
    s.rearGlassFootHeight = 0.98;
    s.roofHeight = 1.42;
    s.roofRearHeight = 1.40;
    s.roofHalfWidth = 0.63;
    s.sideGlass = {{-0.26, 0.62}, {-1.18, -0.32}};
    s.mirrorY = 0.50;
    s.frontPlateLow = 0.30;
    s.rearPlateLow = 0.52;
    const CarParts p = PartIndices(d);
    StandardLenses(s, p, 0.66, 0.76, 0.40, 0.66, 0.70, 0.95, 0.52, 0.76);
    return s;
}

RoadBodyShape SaloonShape(const CarBodyDesign& d) {
    RoadBodyShape s;
    s.halfWidth = {{-2.30, 0.84}, {-1.3, 0.87}, {0, 0.875}, {1.3, 0.87}, {2.18, 0.84}};
    s.frontRound = 0.46;
    s.rearRound = 0.40;
    s.floor = {{-2.30, 0.36}, {-1.95, 0.20}, {-1.3, 0.15}, {1.3, 0.15}, {1.85, 0.20}, {2.18, 0.30}};
    s.sill = {{-2.30, 0.44}, {-1.9, 0.27}, {-1.2, 0.24}, {1.2, 0.24}, {1.8, 0.28}, {2.18, 0.36}};
    s.widest = {{0, 0.56}};
    s.belt = {{-2.30, 1.00}, {-1.6, 1.00}, {0, 0.94}, {1.2, 0.87}, {1.9, 0.81}, {2.18, 0.73}};
    s.deck = {{-2.30, 0.98}, {-1.95, 1.04}, {-1.45, 1.05}, {0.9, 0.93},
              {1.6, 0.87},   {2.0, 0.79},   {2.18, 0.68}};
    s.windscreenBase = 0.85;
    s.roofFront = -0.05;
    s.roofRear = -1.00;
    s.rearGlassBase = -1.50;
    s.roofHeight = 1.41;
    s.roofRearHeight = 1.39;
    s.roofHalfWidth = 0.66;
    s.sideGlass = {{-0.37, 0.85}, {-1.15, -0.45}};
    s.mirrorY = 0.72;
    s.frontPlateLow = 0.30;
    s.rearPlateLow = 0.80;
    const CarParts p = PartIndices(d);
    StandardLenses(s, p, 0.64, 0.74, 0.42, 0.74, 0.86, 0.98, 0.46, 0.80);
    return s;
}

RoadBodyShape CoupeShape(const CarBodyDesign& d) {
    RoadBodyShape s;
    s.halfWidth = {{-2.08, 0.82}, {-1.25, 0.865}, {0, 0.86}, {1.25, 0.865}, {2.10, 0.82}};
    s.frontRound = 0.46;
    s.rearRound = 0.38;
    s.floor = {{-2.08, 0.34}, {-1.75, 0.18}, {-1.2, 0.14}, {1.2, 0.14}, {1.8, 0.18}, {2.10, 0.28}};
    s.sill = {{-2.08, 0.42}, {-1.7, 0.25}, {-1.1, 0.22}, {1.1, 0.22}, {1.7, 0.26}, {2.10, 0.34}};
    s.widest = {{0, 0.52}};
    s.belt = {{-2.08, 0.92}, {-1.5, 0.93}, {0, 0.88}, {1.1, 0.80}, {1.8, 0.74}, {2.10, 0.66}};
    s.deck = {{-2.08, 0.90}, {-1.85, 0.95}, {0.75, 0.86}, {1.5, 0.80}, {1.9, 0.73}, {2.10, 0.62}};
    s.windscreenBase = 0.72;
    s.roofFront = -0.20;
    s.roofRear = -0.75;
    s.rearGlassBase = -1.80;
    s.roofHeight = 1.33;
    s.roofRearHeight = 1.31;
    s.roofHalfWidth = 0.63;
    s.sideGlass = {{-0.85, 0.72}, {-1.22, -0.90}};
    s.blackPillars = {{-0.90, -0.85}};
    s.mirrorY = 0.60;
    s.seats = 4;
    s.frontPlateLow = 0.28;
    s.rearPlateLow = 0.60;
    const CarParts p = PartIndices(d);
    StandardLenses(s, p, 0.58, 0.67, 0.44, 0.74, 0.74, 0.84, 0.40, 0.76);
    return s;
}

RoadBodyShape RoadsterShape(const CarBodyDesign& d) {
    RoadBodyShape s;
    s.closed = false;
    s.halfWidth = {{-1.95, 0.80}, {-1.15, 0.845}, {-0.2, 0.81}, {1.15, 0.845}, {2.03, 0.80}};
    s.frontRound = 0.50;
    s.rearRound = 0.40;
    s.floor = {{-1.95, 0.30}, {-1.6, 0.16}, {-1.1, 0.13}, {1.1, 0.13}, {1.7, 0.17}, {2.03, 0.26}};
    s.sill = {{-1.95, 0.38}, {-1.55, 0.24}, {-1.0, 0.21}, {1.0, 0.21}, {1.6, 0.24}, {2.03, 0.32}};
    s.widest = {{0, 0.50}};
    s.belt = {{-1.95, 0.80}, {-1.15, 0.84}, {-0.4, 0.80}, {0.4, 0.78},
              {1.15, 0.80},  {1.7, 0.74},   {2.03, 0.62}};
    s.deck = {{-1.95, 0.80}, {-1.5, 0.86}, {-1.0, 0.86}, {0.9, 0.82}, {1.6, 0.76}, {2.03, 0.60}};
    s.cockpit = {-1.00, 0.12};
    s.windscreenTop = 1.16;
    s.mirrorY = 0.05;
    s.seats = 2;
    s.frontPlateLow = 0.26;
    s.rearPlateLow = 0.50;
    const CarParts p = PartIndices(d);
    StandardLenses(s, p, 0.56, 0.64, 0.46, 0.74, 0.66, 0.76, 0.44, 0.74);
    return s;
}

RoadBodyShape GtRacerShape(const CarBodyDesign& d) {
    RoadBodyShape s = CoupeShape(d);
    s.halfWidth = {{-2.15, 0.90}, {-1.25, 0.955}, {-0.55, 0.89}, {0.45, 0.89}, {1.25, 0.955}, {2.20, 0.90}};
    s.frontRound = 0.50;
    s.rearRound = 0.36;
    s.floor = {{-2.15, 0.26}, {-1.8, 0.10}, {-1.2, 0.08}, {1.2, 0.08}, {1.9, 0.10}, {2.20, 0.16}};
    s.sill = {{-2.15, 0.34}, {-1.8, 0.18}, {-1.1, 0.15}, {1.1, 0.15}, {1.8, 0.18}, {2.20, 0.22}};
    s.widest = {{0, 0.46}};
    s.belt = {{-2.15, 0.90}, {-1.5, 0.88}, {0, 0.82}, {1.1, 0.75}, {1.8, 0.68}, {2.20, 0.56}};
    s.deck = {{-2.15, 0.88}, {-1.9, 0.91}, {0.75, 0.82}, {1.5, 0.76}, {1.95, 0.66}, {2.20, 0.50}};
    s.windscreenBase = 0.66;
    s.roofFront = -0.24;
    s.roofRear = -0.76;
    s.rearGlassBase = -1.78;
    s.roofHeight = 1.25;
    s.roofRearHeight = 1.23;
    s.roofHalfWidth = 0.62;
    s.archExtra = 0.13;
    s.racing = true;
    s.seats = 1;
    s.frontPlateLow = 0.20;
    s.rearPlateLow = 0.56;
    const CarParts p = PartIndices(d);
    StandardLenses(s, p, 0.50, 0.58, 0.46, 0.78, 0.70, 0.80, 0.44, 0.82);
    return s;
}

RoadBodyShape MidEngineShape(const CarBodyDesign& d, bool racer) {
    RoadBodyShape s;
    const double f = d.frontTip;
    const double r = d.rearTip;
    s.halfWidth = {{r, 0.94}, {-1.31, 0.98}, {-0.6, 0.93}, {0.4, 0.92}, {1.31, 0.97}, {f, 0.90}};
    if (racer) s.halfWidth = {{r, 0.97}, {-1.31, 1.01}, {-0.6, 0.95}, {0.4, 0.94}, {1.31, 1.0}, {f, 0.93}};
    s.frontRound = 0.60;
    s.rearRound = 0.34;
    s.endExponent = 2.6;
    const double low = racer ? 0.07 : 0.11;
    s.floor = {{r, low + 0.14}, {r + 0.35, low}, {f - 0.45, low}, {f, low + 0.08}};
    s.sill = {{r, low + 0.20}, {r + 0.35, low + 0.08}, {f - 0.45, low + 0.08}, {f, low + 0.12}};
    s.widest = {{0, 0.44}};
    s.belt = {{r, 0.86}, {-1.31, 0.90}, {-0.5, 0.84}, {0.6, 0.73}, {1.31, 0.71}, {f - 0.3, 0.62}, {f, 0.44}};
    s.deck = {{r, 0.90}, {r + 0.4, 0.96}, {-0.9, 0.95}, {0.9, 0.76}, {1.6, 0.70}, {f - 0.2, 0.56}, {f, 0.40}};
    s.windscreenBase = 1.12;
    s.roofFront = 0.32;
    s.roofRear = -0.20;
    s.rearGlassBase = -0.90;
    s.rearGlassFootHeight = 0.94;
    s.roofHeight = d.height;
    s.roofRearHeight = d.height - 0.02;
    s.roofHalfWidth = 0.60;
    s.sideGlass = {{-0.30, 1.12}};
    s.mirrorY = 1.0;
    s.seats = 2;
    s.archExtra = racer ? 0.13 : 0.11;
    s.racing = racer;
    s.frontPlateLow = 0.18;
    s.rearPlateLow = 0.42;
    const CarParts p = PartIndices(d);
    StandardLenses(s, p, 0.46, 0.54, 0.52, 0.80, 0.68, 0.78, 0.50, 0.84);
    // Air intakes in the sides ahead of the rear wheels: a dark lens on the rear face stands in for the
    // grille.
    s.rearLenses.push_back({0.10, 0.42, 0.22, 0.40, p.grille});
    return s;
}

} // namespace

std::string BuildRoadCarBody(const CarBodyDesign& design, ObjectModel& model) {
    RoadBodyShape shape;
    switch (design.style) {
    case BodyStyle::Hatchback:
        shape = HatchbackShape(design);
        break;
    case BodyStyle::Saloon:
        shape = SaloonShape(design);
        break;
    case BodyStyle::Coupe:
        shape = CoupeShape(design);
        break;
    case BodyStyle::Roadster:
        shape = RoadsterShape(design);
        break;
    case BodyStyle::GtRacer:
        shape = GtRacerShape(design);
        break;
    case BodyStyle::MidEngineGt:
        shape = MidEngineShape(design, false);
        break;
    case BodyStyle::MidEngineRacer:
        shape = MidEngineShape(design, true);
        break;
    default:
        return "not a road car";
    }
    return RoadCarBuilder(design, shape, model).Build();
}

} // namespace qv::datagen

// A track as a road network: the roads (centre lines with widths, banking,
// elevation and what lies beside them), the timing strips, free-standing
// walls, the pit lane and the configurations driven over them. The track
// compiler (track_compiler.h) turns it into panels, curved surfaces, paths
// and the other world objects; docs/tracks.md describes the whole.
//
// Header-only, like the centre lines: the tests check the compiled world
// against the same design.
#pragma once

#include "tools/datagen/track/centre_line.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::datagen::track {

// --- Values along a road -------------------------------------------------------

// Control points (station, value) joined by smooth steps, so the value and
// its slope are continuous and the slope is zero at every control point.
// Before the first point and after the last the value holds; on a closed
// road the last point joins the first round the loop.
class Profile {
public:
    Profile() = default;
    Profile(double constant) : points_{{0, constant}} {} // NOLINT: a constant is a profile
    Profile(std::vector<std::pair<double, double>> points) : points_(std::move(points)) {}

    // The road's length for a closed road (0 for an open one).
    void SetPeriod(double period) { period_ = period; }
    // Control points; on a graded profile the starts of its grades and curves.
    const std::vector<std::pair<double, double>>& Points() const { return points_; }

    // A graded line as road builders lay one: straight grades between the
    // intersection points (station, height), each joined to the next by a
    // parabolic vertical curve of the point's radius (0: a sharp break, as at
    // a jump's lip). On a loop of length `period` the last grade runs round to
    // the first point; an open line holds its end grades beyond its ends.
    // `error` says why the curves cannot be fitted (two that overlap).
    struct GradePoint {
        double station = 0;
        double height = 0;
        double radius = 0;
    };
    static Profile Graded(const std::vector<GradePoint>& points, double period, std::string& error);

    // What a graded profile's builder reports: its steepest grade and its
    // tightest crest and sag (infinite without one).
    struct GradeReport {
        double steepest = 0;
        double crest = 1e30;
        double sag = 1e30;
    };
    GradeReport Grades() const {
        GradeReport report;
        for (const GradePiece& piece : pieces_) {
            report.steepest = std::max({report.steepest, std::fabs(piece.grade),
                                        std::fabs(piece.grade + piece.bend * piece.length)});
            if (piece.bend < 0) report.crest = std::min(report.crest, -1 / piece.bend);
            if (piece.bend > 0) report.sag = std::min(report.sag, 1 / piece.bend);
        }
        return report;
    }
    bool IsGraded() const { return !pieces_.empty(); }

    double At(double s) const {
        if (!pieces_.empty()) {
            const GradePiece& p = PieceAt(s);
            const double u = Along(p, s);
            return p.height + u * (p.grade + u * p.bend / 2);
        }
        double a, b, u, length;
        if (!Span(s, a, b, u, length)) return points_.empty() ? 0 : Hold(s);
        return a + (b - a) * u * u * (3 - 2 * u);
    }
    double Slope(double s) const {
        if (!pieces_.empty()) {
            const GradePiece& p = PieceAt(s);
            return p.grade + Along(p, s) * p.bend;
        }
        double a, b, u, length;
        if (!Span(s, a, b, u, length) || length <= 0) return 0;
        return (b - a) * 6 * u * (1 - u) / length;
    }
    // The second derivative (graded profiles; smooth steps give 0).
    double Bend(double s) const { return pieces_.empty() ? 0 : PieceAt(s).bend; }

private:
    // A grade or a vertical curve: height, grade and the grade's change per
    // metre at its start.
    struct GradePiece {
        double station = 0;
        double length = 0;
        double height = 0;
        double grade = 0;
        double bend = 0;
    };

    const GradePiece& PieceAt(double s) const {
        if (period_ > 0) {
            s = std::fmod(s - pieces_.front().station, period_);
            if (s < 0) s += period_;
            s += pieces_.front().station;
        }
        return pieces_[LastStartingBy(pieces_, s)];
    }
    double Along(const GradePiece& p, double s) const {
        if (period_ > 0) {
            double u = std::fmod(s - p.station, period_);
            if (u < 0) u += period_;
            // Just before the first piece's start on the loop lies the last piece's end.
            if (u > p.length + 1e-9 && u > period_ / 2) u -= period_;
            return u;
        }
        return s - p.station; // an open line's end pieces run on
    }

    double Hold(double s) const {
        return s < points_.front().first ? points_.front().second : points_.back().second;
    }

    // The two control points around s and how far between them it lies.
    bool Span(double s, double& a, double& b, double& u, double& length) const {
        if (points_.size() < 2) return false;
        if (period_ > 0) {
            s = std::fmod(s, period_);
            if (s < 0) s += period_;
            if (s < points_.front().first || s >= points_.back().first) {
                // Round the loop from the last point to the first.
                const double from = points_.back().first, to = points_.front().first + period_;
                const double t = s < points_.front().first ? s + period_ : s;
                length = to - from;
                a = points_.back().second;
                b = points_.front().second;
                u = length > 0 ? (t - from) / length : 1;
                return true;
            }
        } else if (s <= points_.front().first || s >= points_.back().first) {
            return false;
        }
        size_t i = 1;
        while (i + 1 < points_.size() && points_[i].first <= s) ++i;
        length = points_[i].first - points_[i - 1].first;
        a = points_[i - 1].second;
        b = points_[i].second;
        u = length > 0 ? (s - points_[i - 1].first) / length : 1;
        return true;
    }

    std::vector<std::pair<double, double>> points_;
    std::vector<GradePiece> pieces_;
    double period_ = 0;
};

inline Profile Profile::Graded(const std::vector<GradePoint>& points, double period, std::string& error) {
    Profile profile;
    const size_t n = points.size();
    const bool closed = period > 0;
    if (n < 2) {
        error = "a graded line needs two points";
        return profile;
    }
    auto station = [&](size_t i) { return points[i % n].station + (closed && i >= n ? period : 0); };
    // The grade from point i to the next.
    auto grade = [&](size_t i) {
        return (points[(i + 1) % n].height - points[i % n].height) / (station(i + 1) - station(i));
    };
    // Each point's curve: its start, length and the grades it joins.
    struct Curve {
        double start, length, in, out;
    };
    std::vector<Curve> curves(n);
    for (size_t i = 0; i < n; ++i) {
        const bool end = !closed && (i == 0 || i + 1 == n);
        const double in = end ? (i == 0 ? grade(0) : grade(n - 2)) : grade(i + n - 1);
        const double out = end ? in : grade(i);
        const double length = end ? 0 : points[i].radius * std::fabs(out - in);
        curves[i] = {points[i].station - length / 2, length, in, out};
    }
    for (size_t i = 0; i + (closed ? 0 : 1) < n; ++i) {
        const double gap =
            station(i + 1) - curves[(i + 1) % n].length / 2 - station(i) - curves[i].length / 2;
        if (gap < -1e-9) {
            error = "the vertical curves at " + std::to_string(points[i].station) + " m and the next overlap";
            return profile;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const Curve& c = curves[i];
        const double h = points[i].height - c.in * c.length / 2;
        if (c.length > 0) {
            profile.pieces_.push_back({c.start, c.length, h, c.in, (c.out - c.in) / c.length});
        }
        if (closed || i + 1 < n) {
            const double from = points[i].station + c.length / 2;
            const double to = station(i + 1) - curves[(i + 1) % n].length / 2;
            profile.pieces_.push_back({from, to - from, points[i].height + c.out * c.length / 2, c.out, 0});
        }
    }
    if (!closed) {
        // Before the first point the first grade runs on.
        profile.pieces_.insert(
            profile.pieces_.begin(),
            {points[0].station - 1e6, 1e6, points[0].height - 1e6 * curves[0].out, curves[0].out, 0});
    }
    if (closed) {
        // Pieces in station order from the loop's start.
        for (GradePiece& p : profile.pieces_) {
            p.station = std::fmod(p.station, period);
            if (p.station < 0) p.station += period;
        }
        std::stable_sort(profile.pieces_.begin(), profile.pieces_.end(),
                         [](const GradePiece& a, const GradePiece& b) { return a.station < b.station; });
    }
    for (const GradePiece& p : profile.pieces_) profile.points_.push_back({p.station, p.height});
    profile.period_ = period;
    return profile;
}

// A value that is `base` except over [from, to], where it is `value`,
// reached through smooth ramps of `ramp` metres outside that range.
inline std::vector<std::pair<double, double>> Step(double base, double from, double to, double value,
                                                   double ramp) {
    return {{from - ramp, base}, {from, value}, {to, value}, {to + ramp, base}};
}

// Concatenates control points (they must come in increasing stations).
inline Profile Join(std::initializer_list<std::vector<std::pair<double, double>>> parts) {
    std::vector<std::pair<double, double>> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return Profile(std::move(all));
}

// --- Surfaces ----------------------------------------------------------------------

// What a strip of ground is; each becomes one world material.
enum class Surface : uint8_t {
    Road,
    PitLane,
    Finish,     // the finish strip
    Checkpoint, // a checkpoint strip
    Kerb,
    Grass,
    Gravel,
    Runoff,   // paved run-off and junction aprons
    Hatching, // painted tarmac where the pit lane parts from the track
    Pad,      // open tarmac areas
    Wall,     // concrete walls and blocks
    TyreWall,
    Fence,
    PitBoxMark,
    LooseGravel, // a loose gravel road (rallycross)
    Scrub,       // desert scrub off the road
    Guardrail,   // steel guardrails
    Apron,       // a paved apron beside the road limits
    CatchFence,  // the fence above an oval's outer wall
    Facade,      // the faces of buildings, one section a storey
    Roof,        // the tops of buildings and other structures
    Pavement,    // city pavements and streets beyond the barriers
    Water,       // a lake
    Seats,       // a grandstand's steps
    Field,       // farmland beyond the track
    PavedRunoff, // paved run-off and escape roads, outside the road limits
    GarageApron, // the apron before the garages of a pit building
    PitBuilding, // the faces of a pit building and of grandstands
    Shore,       // sand and shingle at a lake's edge
    FlagChequers, // cloth: a chequered flag
    FlagColours,  // cloth: a flag in the program's colours
    Count,
};

inline constexpr size_t kSurfaceCount = static_cast<size_t>(Surface::Count);

struct SurfaceLook {
    const char* name; // the material name
    uint8_t kind;     // the surface kind (world/surface_kind.h)
    uint8_t red, green, blue;
    uint8_t bumpKind; // 1 a wave along the surface, 0 the world's bump map
    uint8_t bumpAmplitude;
    uint8_t bumpShift; // period 2^shift in 16.16 units: 16 is a metre
};

// Kinds by use: paved road 0, the finish 1 (paths and splines look for
// it), loose gravel roads 2 (on track, loose), kerbs 7 (paved, a little
// less grip), grass and scrub 3 and gravel 4 (the two off-track kinds),
// concrete and guardrails 6 and tyre walls 10 (wall contacts), fences 9;
// structures (façades, roofs, seats) are walls, 6; the land beyond the
// barriers is grass, field or shore 3, water 4 (no car reaches it), or
// paved 0 in a city's streets. Surfaces are only ever appended: a material's index is its place here.
inline constexpr std::array<SurfaceLook, kSurfaceCount> kSurfaceLooks = {{
    {"road", 0, 72, 72, 76, 0, 0, 16},
    {"pit_lane", 0, 88, 88, 92, 0, 0, 16},
    {"finish_line", 1, 236, 236, 236, 0, 0, 16},
    {"check_line", 0, 200, 190, 70, 0, 0, 16},
    {"kerb", 7, 206, 38, 38, 1, 40, 16},
    {"grass", 3, 66, 122, 48, 0, 90, 19},
    {"gravel", 4, 196, 178, 140, 0, 60, 17},
    {"runoff", 0, 96, 96, 100, 0, 0, 16},
    {"hatching", 0, 170, 170, 170, 0, 0, 16},
    {"pad", 0, 104, 104, 108, 0, 0, 16},
    {"wall", 6, 186, 186, 180, 0, 0, 16},
    {"tyre_wall", 10, 34, 34, 36, 0, 0, 16},
    {"fence", 9, 150, 156, 160, 0, 0, 16},
    {"pit_box", 0, 240, 200, 40, 0, 0, 16},
    {"loose_gravel", 2, 172, 140, 104, 0, 50, 17},
    {"scrub", 3, 118, 112, 64, 0, 90, 19},
    {"guardrail", 6, 196, 200, 204, 0, 0, 16},
    {"apron", 0, 120, 120, 126, 0, 0, 16},
    {"catch_fence", 9, 140, 146, 150, 0, 0, 16},
    {"facade", 6, 176, 160, 138, 0, 0, 16},
    {"roof", 6, 118, 104, 100, 0, 0, 16},
    {"pavement", 0, 150, 146, 140, 0, 0, 16},
    {"water", 4, 52, 92, 118, 0, 0, 16},
    {"seats", 6, 60, 96, 168, 0, 0, 16},
    {"field", 3, 136, 148, 70, 0, 90, 19},
    {"paved_runoff", 0, 100, 100, 106, 0, 0, 16},
    {"garage_apron", 0, 112, 112, 118, 0, 0, 16},
    {"pit_building", 6, 214, 216, 220, 0, 0, 16},
    {"shore", 3, 190, 176, 140, 0, 60, 17},
    {"flag_chequers", 6, 255, 255, 255, 0, 0, 16},
    {"flag_colours", 6, 255, 255, 255, 0, 0, 16},
}};

inline const SurfaceLook& Look(Surface s) {
    return kSurfaceLooks[static_cast<size_t>(s)];
}

// A flag's cloth, not ground: it takes its half of the flags' picture.
inline bool IsFlag(Surface s) {
    return s == Surface::FlagChequers || s == Surface::FlagColours;
}

// --- Cross-sections --------------------------------------------------------------------

// A strip beside the road, counted from the road edge outwards. A band with
// a height is a raised block (a pit wall): its top is `width` wide and its
// two faces are walls of `faceSurface`.
struct Band {
    Band(Surface surface, Profile width) : surface(surface), width(std::move(width)) {}
    Band(Surface top, Profile width, Profile height, Surface faces)
        : surface(top), width(std::move(width)), height(std::move(height)), faceSurface(faces) {}

    // A band falling (or rising) across at its own rate, rise per metre
    // outwards, instead of carrying on the road's banking.
    Band& Falling(Profile fall) {
        crossFall = std::move(fall);
        ownFall = true;
        return *this;
    }

    Surface surface = Surface::Grass;
    Profile width;
    Profile height; // 0: lies on the ground
    Surface faceSurface = Surface::Wall;
    Profile crossFall;
    bool ownFall = false;
};

// What stands at the outer edge: a wall, tyre wall or fence facing the road.
struct Barrier {
    Surface surface = Surface::Wall;
    Profile height;
};

struct RoadSide {
    Profile halfWidth; // from the centre line to the road's edge
    std::vector<Band> bands;
    Barrier barrier;
};

// The ground across a road at one station, from its left end to its right.
// Lateral offsets are metres to the right of the centre line.
struct CrossSectionPoint {
    double lateral = 0;
    double height = 0;
    double lateralSlope = 0; // d lateral / d station
    double heightSlope = 0;  // d height / d station
};

// A strip between two points of a cross-section; `first` and `second` are
// point numbers in the order the surface must list them (see the compiler).
struct CrossSectionStrip {
    size_t first = 0;
    size_t second = 0;
    Surface surface = Surface::Road;
    bool vertical = false; // a wall face
};

struct RoadDesign;

// Over a junction a branch lies on the road it leaves or joins: between
// `from` and `to` (stations of the branch) its ground line is that road's,
// elevation and cross-fall taken at every point from the other road's design
// (whose bands there carry its banking), and over `ramp` metres either side
// it blends smoothly into its own. A tie holds a
// copy of the other road (designs are values).
struct JunctionTie {
    std::shared_ptr<const RoadDesign> road;
    double from = 0;
    double to = 0;
    double ramp = 20;
    // Stations of the other road across from the branch's centre line, every
    // metre over the tie and its ramps (filled by RoadDesign::Finish).
    double sampleFrom = 0;
    std::vector<double> across;

    // How much of the other road's ground the branch takes at s: 1 over the
    // tie, 0 beyond its ramps, a smooth step between.
    double Weight(double s) const {
        if (s >= from && s <= to) return 1;
        const double u = s < from ? (s - (from - ramp)) / ramp : ((to + ramp) - s) / ramp;
        if (u <= 0) return 0;
        return u * u * (3 - 2 * u);
    }
    bool Covers(double s) const { return s > from - ramp && s < to + ramp; }
};

struct RoadDesign {
    std::string name;
    std::vector<AlignmentVertex> vertices;
    bool closed = true;
    CentreLine centre; // laid out by Finish()
    Surface surface = Surface::Road;
    // Where the road's own surface changes along it (station, surface from
    // there on), in increasing stations; each change falls on a panel.
    std::vector<std::pair<double, Surface>> surfaceChanges;
    Profile elevation;
    Profile bank; // rise per metre from left to right
    RoadSide left, right;
    // Walls across the road where an open road starts and ends (a pad).
    bool wallAtStart = false;
    bool wallAtEnd = false;
    // Stations that must fall on a panel (besides every control point).
    std::vector<double> panelStations;
    // Where the road lies on another over a junction (a branch's ends).
    std::vector<JunctionTie> ties;
    // The longest piece between panels, and how far a piece's straight outer
    // edges may stray from the true curve.
    double longestPiece = 16;
    double edgeTolerance = 0.015;

    // Lays out the centre line and ties the profiles to its length.
    bool Finish(std::string& error) {
        centre = CentreLine(vertices, closed, error);
        if (!error.empty()) {
            error = name + ": " + error;
            return false;
        }
        const double period = closed ? centre.Length() : 0;
        for (Profile* p : Profiles()) p->SetPeriod(period);
        for (JunctionTie& tie : ties) {
            tie.sampleFrom = std::max(0.0, tie.from - tie.ramp);
            tie.across.clear();
            for (double s = tie.sampleFrom; s <= std::min(centre.Length(), tie.to + tie.ramp) + 1; s += 1) {
                const CentrePoint c = centre.At(s);
                if (!tie.across.empty()) {
                    // From the last foot, a metre on.
                    tie.across.push_back(tie.road->centre.FootNear(c.x, c.y, tie.across.back()).station);
                    continue;
                }
                const std::vector<StationOffset> feet = tie.road->centre.Project(c.x, c.y, 100);
                if (feet.empty()) {
                    error = name + ": a junction tie at " + std::to_string(s) + " m lies off its road";
                    return false;
                }
                // The foot nearest the branch's own centre line.
                const StationOffset* best = &feet.front();
                for (const StationOffset& f : feet)
                    if (std::fabs(f.lateral) < std::fabs(best->lateral)) best = &f;
                tie.across.push_back(best->station);
            }
        }
        return true;
    }

    std::vector<Profile*> Profiles() { return ProfilesOf<Profile>(*this); }
    std::vector<const Profile*> Profiles() const { return ProfilesOf<const Profile>(*this); }

    double Length() const { return centre.Length(); }

    // The road's own surface at station s.
    Surface RoadSurface(double s) const {
        if (surfaceChanges.empty()) return surface;
        s = centre.Wrap(s);
        // On a loop, before the first change the last one holds.
        Surface at = closed ? surfaceChanges.back().second : surface;
        for (const auto& change : surfaceChanges) {
            if (change.first <= s) at = change.second;
        }
        return at;
    }

    // The height of the ground line across the road (blocks stand on it):
    // over a junction tie the other road's ground at the same place.
    double GroundHeight(double s, double lateral) const {
        const double own = elevation.At(s) + bank.At(s) * lateral;
        for (const JunctionTie& tie : ties) {
            if (!tie.Covers(s)) continue;
            const double w = tie.Weight(s);
            double x, y;
            CentreLine::Offset(centre.At(s), lateral, x, y);
            const size_t i = static_cast<size_t>(std::clamp(s - tie.sampleFrom, 0.0, tie.across.size() - 1.0));
            const StationOffset foot = tie.road->centre.FootNear(x, y, tie.across[i]);
            return own + w * (tie.road->GroundHeight(foot.station, foot.lateral) - own);
        }
        return own;
    }
    // How fast that height changes along the road at `lateral`, moving across
    // by `lateralSlope` per metre.
    double GroundSlope(double s, double lateral, double lateralSlope) const {
        for (const JunctionTie& tie : ties) {
            if (!tie.Covers(s)) continue;
            constexpr double h = 0.05;
            return (GroundHeight(s + h, lateral + lateralSlope * h) - GroundHeight(s - h, lateral - lateralSlope * h)) /
                   (2 * h);
        }
        return elevation.Slope(s) + bank.Slope(s) * lateral + bank.At(s) * lateralSlope;
    }
    // The centre line's height and grade.
    double CentreHeight(double s) const { return GroundHeight(s, 0); }
    double CentreGrade(double s) const { return GroundSlope(s, 0, 0); }

    // Points of the cross-section, left end first: the left barrier's outer
    // and inner top, the left bands' outer edges from the outermost in (a
    // block adds its outer foot, outer top and inner top), the road's left
    // edge, the centre, the right edge, then the right side mirrored; a
    // barrier stands on the outermost edge, as thick as BarrierThickness.
    // Every station has the same points, so the points of one panel pair with
    // the next's.
    std::vector<CrossSectionPoint> CrossSection(double s) const {
        std::vector<CrossSectionPoint> right = SidePoints(s, this->right, 1);
        std::vector<CrossSectionPoint> left = SidePoints(s, this->left, -1);
        std::vector<CrossSectionPoint> points(left.rbegin(), left.rend());
        points.push_back(Point(s, 0, 0, 0, 0));
        points.insert(points.end(), right.begin(), right.end());
        return points;
    }

    // The point number of a side's barrier foot (sign -1 the left) in a
    // cross-section of `count` points.
    static size_t BarrierFoot(int32_t sign, size_t count) { return sign < 0 ? 2 : count - 3; }

    // A barrier is a block: its top is this wide for a barrier of height h,
    // so a probe that ends just behind its face still lies inside the road
    // piece's box; one of no height has no width.
    static double BarrierThickness(double h) { return 0.4 * h / (h + 0.1); }
    static double BarrierThicknessSlope(double h, double slope) {
        return 0.04 / ((h + 0.1) * (h + 0.1)) * slope;
    }

    // The strips of the cross-section, in the order of CrossSection's points.
    std::vector<CrossSectionStrip> Strips() const {
        std::vector<CrossSectionStrip> strips;
        const size_t leftCount = SidePointCount(left), centreIndex = leftCount;
        // Point number of a side's k-th point outwards (0 the road edge).
        auto leftPoint = [&](size_t k) { return centreIndex - 1 - k; };
        auto rightPoint = [&](size_t k) { return centreIndex + 1 + k; };
        // Flat strips run left to right; wall faces facing right run top to
        // foot, those facing left foot to top (see docs/world-format.md).
        strips.push_back({leftPoint(0), centreIndex, surface, false});
        strips.push_back({centreIndex, rightPoint(0), surface, false});
        for (int32_t sign : {-1, 1}) {
            const RoadSide& side = sign < 0 ? left : right;
            auto at = [&](size_t k) { return sign < 0 ? leftPoint(k) : rightPoint(k); };
            auto flat = [&](size_t inner, size_t outer, Surface surf) {
                strips.push_back(sign < 0 ? CrossSectionStrip{at(outer), at(inner), surf, false}
                                          : CrossSectionStrip{at(inner), at(outer), surf, false});
            };
            // A face towards the road (inwards) or away from it.
            auto face = [&](size_t foot, size_t top, bool inwards, Surface surf) {
                const bool facesRight = (sign < 0) == inwards;
                strips.push_back(facesRight ? CrossSectionStrip{at(top), at(foot), surf, true}
                                            : CrossSectionStrip{at(foot), at(top), surf, true});
            };
            size_t k = 0;
            for (const Band& band : side.bands) {
                if (IsBlock(band)) {
                    face(k, k + 1, true, band.faceSurface);
                    flat(k + 1, k + 2, band.surface);
                    face(k + 3, k + 2, false, band.faceSurface);
                    k += 3;
                } else {
                    flat(k, k + 1, band.surface);
                    k += 1;
                }
            }
            face(k, k + 1, true, side.barrier.surface);
            flat(k + 1, k + 2, side.barrier.surface);
        }
        return strips;
    }

    // The surface of the ground at (s, lateral), or none beyond the barriers
    // (and on a block's faces).
    std::optional<Surface> SurfaceAt(double s, double lateral) const {
        const std::vector<CrossSectionPoint> points = CrossSection(s);
        const std::vector<CrossSectionStrip> strips = Strips();
        for (size_t i = 0; i < strips.size(); ++i) {
            const CrossSectionStrip& strip = strips[i];
            if (strip.vertical) continue;
            const double a = points[strip.first].lateral, b = points[strip.second].lateral;
            if (a <= lateral && lateral < b) return i < 2 ? RoadSurface(s) : strip.surface;
        }
        return std::nullopt;
    }

    // The height of the drivable ground at (s, lateral): a block's top on a block.
    double HeightAt(double s, double lateral) const {
        const std::vector<CrossSectionPoint> points = CrossSection(s);
        for (const CrossSectionStrip& strip : Strips()) {
            if (strip.vertical) continue;
            const CrossSectionPoint& a = points[strip.first];
            const CrossSectionPoint& b = points[strip.second];
            if (a.lateral <= lateral && lateral < b.lateral) {
                return a.height + (b.height - a.height) * (lateral - a.lateral) / (b.lateral - a.lateral);
            }
        }
        return GroundHeight(s, lateral);
    }

    // How far the road reaches on each side without grass, gravel or a wall
    // in between (kerbs, run-off and a pit lane that has not yet parted from
    // the track count; beside a loose gravel road, loose gravel too; an
    // apron never): the path's road limits.
    double PavedReach(double s, int32_t sign) const {
        const RoadSide& side = sign < 0 ? left : right;
        const bool loose = RoadSurface(s) == Surface::LooseGravel;
        double reach = side.halfWidth.At(s);
        for (const Band& band : side.bands) {
            const double width = band.width.At(s);
            if (width < 0.05) continue;
            if (IsBlock(band) && band.height.At(s) > 0.02) break;
            if (!IsPaved(band.surface) && !(loose && band.surface == Surface::LooseGravel)) break;
            reach += width;
        }
        return reach;
    }
    const RoadSide& Side(int32_t sign) const { return sign < 0 ? left : right; }

    // How far band `band` of a side spans from the centre line, outwards.
    void BandSpan(int32_t sign, size_t band, double s, double& from, double& to) const {
        const RoadSide& side = Side(sign);
        from = side.halfWidth.At(s);
        for (size_t b = 0; b < band; ++b) from += side.bands[b].width.At(s);
        to = from + side.bands[band].width.At(s);
    }

    // How far the ground reaches before the first block or barrier: the path's outer limits.
    double GroundReach(double s, int32_t sign) const {
        const RoadSide& side = sign < 0 ? left : right;
        double reach = side.halfWidth.At(s);
        for (const Band& band : side.bands) {
            if (IsBlock(band) && band.height.At(s) > 0.02) break;
            reach += band.width.At(s);
        }
        return reach;
    }

    static bool IsBlock(const Band& band) {
        for (const auto& point : band.height.Points()) {
            if (point.second != 0) return true;
        }
        return false;
    }
    // Paved surfaces the road limits reach over (paved run-off, aprons and
    // garage aprons lie beyond them).
    static bool IsPaved(Surface s) {
        return s == Surface::Road || s == Surface::PitLane || s == Surface::Kerb || s == Surface::Runoff ||
               s == Surface::Hatching || s == Surface::Pad || s == Surface::Finish ||
               s == Surface::Checkpoint;
    }

private:
    template <class P, class Road> static std::vector<P*> ProfilesOf(Road& road) {
        std::vector<P*> all = {&road.elevation,           &road.bank,
                               &road.left.halfWidth,      &road.right.halfWidth,
                               &road.left.barrier.height, &road.right.barrier.height};
        for (auto* side : {&road.left, &road.right}) {
            for (auto& band : side->bands) {
                all.push_back(&band.width);
                all.push_back(&band.height);
                all.push_back(&band.crossFall);
            }
        }
        return all;
    }

    CrossSectionPoint Point(double s, double lateral, double lateralSlope, double height,
                            double heightSlope) const {
        const double ground = GroundHeight(s, lateral);
        const double groundSlope = GroundSlope(s, lateral, lateralSlope);
        return {lateral, ground + height, lateralSlope, groundSlope + heightSlope};
    }

    static size_t SidePointCount(const RoadSide& side) {
        size_t n = 1;
        for (const Band& band : side.bands) n += IsBlock(band) ? 3 : 1;
        return n + 2;
    }

    // The points of one side from the road edge outwards; sign -1 on the left.
    // Bands with a cross-fall of their own lift the ground beyond them by
    // `lift` over the road's banked plane (`liftSlope` per metre of station).
    std::vector<CrossSectionPoint> SidePoints(double s, const RoadSide& side, int32_t sign) const {
        std::vector<CrossSectionPoint> points;
        double lateral = side.halfWidth.At(s), slope = side.halfWidth.Slope(s);
        double lift = 0, liftSlope = 0;
        points.push_back(Point(s, sign * lateral, sign * slope, 0, 0));
        for (const Band& band : side.bands) {
            const double width = band.width.At(s), widthSlope = band.width.Slope(s);
            if (IsBlock(band)) {
                const double h = band.height.At(s) + lift, hs = band.height.Slope(s) + liftSlope;
                points.push_back(Point(s, sign * lateral, sign * slope, h, hs));
                lateral += width;
                slope += widthSlope;
                points.push_back(Point(s, sign * lateral, sign * slope, h, hs));
                points.push_back(Point(s, sign * lateral, sign * slope, lift, liftSlope));
            } else {
                if (band.ownFall) {
                    // Over the band the ground rises by fall * width instead of
                    // the banking's sign * bank * width.
                    const double extra = band.crossFall.At(s) - sign * bank.At(s);
                    const double extraSlope = band.crossFall.Slope(s) - sign * bank.Slope(s);
                    lift += extra * width;
                    liftSlope += extraSlope * width + extra * widthSlope;
                }
                lateral += width;
                slope += widthSlope;
                points.push_back(Point(s, sign * lateral, sign * slope, lift, liftSlope));
            }
        }
        // The barrier stands on the outermost edge; its top runs out to its back.
        const double h = std::max(0.0, side.barrier.height.At(s)), hs = side.barrier.height.Slope(s);
        const double thickness = BarrierThickness(h), thicknessSlope = BarrierThicknessSlope(h, hs);
        const CrossSectionPoint top = Point(s, sign * lateral, sign * slope, h + lift, hs + liftSlope);
        points.push_back(top);
        // The top is level across.
        points.push_back(
            {sign * (lateral + thickness), top.height, sign * (slope + thicknessSlope), top.heightSlope});
        return points;
    }
};

// --- The rest of a track -------------------------------------------------------------------

// Configurations are numbered from 1, as the track table counts them.
using ConfigList = std::vector<int32_t>;

// A strip of a timing line (or any marking) laid over a road between two
// panels `length` metres apart, centred on `station`, across the paved width.
struct StripDesign {
    size_t road = 0;
    double station = 0;
    double length = 1;
    Surface surface = Surface::Finish;
    uint8_t timingLine = 0; // 1 the finish, n >= 2 checkpoint n - 1
    ConfigList configs;
};

// A free-standing wall along a polyline (x, y in metres), standing on the
// ground at `base` metres, facing the side or sides asked for. Its faces
// stand `thickness` apart: a probe finds a wall only inside its box, which a
// wall without thickness along an axis would not have.
struct WallDesign {
    std::vector<std::pair<double, double>> points;
    double base = 0;
    std::vector<double> bases; // the ground under each point, when it is not level
    double height = 1;
    std::vector<double> heights; // the height at each point, when it is not the same
    double thickness = 0.4;
    Surface surface = Surface::TyreWall;
    bool facesLeft = true; // seen walking from the first point to the last
    bool facesRight = true;
    ConfigList configs; // empty: every configuration

    double BaseAt(size_t i) const { return i < bases.size() ? bases[i] : base; }
    double HeightAt(size_t i) const { return i < heights.size() ? heights[i] : height; }
};

// A free-standing solid block (a building, a grandstand, a pit building):
// its cross-section lofted along a line of points (x, y in metres),
// standing on the ground under each point. The cross-section runs from the
// foot of its left face (seen walking along the line) over the top to the
// foot of its right face, each point (metres right of the line, metres above
// the ground); vertical steps are faces, the rest its top. Its ends are
// closed by walls; every face looks out. Faces taller than a storey are
// split at each storey, so the façade's windows fall on every floor.
struct StructureDesign {
    std::vector<std::pair<double, double>> line;
    std::vector<double> bases; // the ground under each point of the line
    std::vector<std::pair<double, double>> profile;
    Surface faces = Surface::Facade;
    Surface top = Surface::Roof;
    double storey = 0; // 0: faces are not split
    bool solid = true; // false: drawn only (a landmark's top above the probes' window)
    // Rings along the line, metres apart: a façade's windows alternate ring
    // by ring, so this is a window's width.
    double ringSpacing = 3;

    double BaseAt(size_t i) const { return i < bases.size() ? bases[i] : (bases.empty() ? 0 : bases.back()); }
};

// The land around a track: a height field of large pieces, fine over the
// box round the track and coarse out to `farReach` beyond it. `land` gives
// the place's own ground (hills, a lake's water, a city's streets) and its
// surface; near the roads the field meets each barrier's foot, and it lies
// at least kGroundBelowTrack under every surface of the track above it.
struct TerrainDesign {
    std::function<double(double x, double y)> height;
    std::function<Surface(double x, double y)> surface;
    double minX = 0, maxX = 0, minY = 0, maxY = 0; // the fine grid's box
    double spacing = 20;                           // of the fine grid
    double farReach = 4500;                        // beyond the box: past the clearest fog
    double farSpacing = 500;
    double meetWithin = 30; // metres beyond a barrier over which the land comes to its foot
    bool solid = true;      // false: drawn only, never touched (land no car can reach)

    bool Present() const { return static_cast<bool>(height); }
};

// The land lies at least this far below the track's surfaces.
inline constexpr double kGroundBelowTrack = 0.3;

// A stretch of a road driven from `from` to `to` (on a loop past its end if
// `to` is smaller).
struct RouteLeg {
    size_t road = 0;
    double from = 0;
    double to = 0;
};

// A start grid on a road, its front row at `station`, facing the road's
// direction or (reversed) the other way.
struct GridDesign {
    size_t road = 0;
    double station = 0;
    double lateral = 0;
    bool reversed = false;
    uint8_t columns = 2;
    uint8_t rows = 16;
    double width = 5;
    double rowSpacing = 12;
    double stagger = 6;
    ConfigList configs;
};

// A pit lane: a band of one side of a road (`laneBand`) with the pit
// boxes in the band beyond it (`boxBand`). Its path nodes run from `entry`
// to `exit` along the lane's middle; the speed limit holds over the straight
// stretch between `limitFrom` and `limitTo`. A track may have several, each
// serving its own configurations.
struct PitDesign {
    size_t road = 0;
    size_t laneBand = 0;
    size_t boxBand = 0;
    double entry = 0;
    double exit = 0;
    double limitFrom = 0;
    double limitTo = 0;
    uint8_t speedLimit = 80; // km/h
    double firstBox = 0;     // station of the first box
    double boxSpacing = 12;
    int32_t boxCount = 32;
    ConfigList configs; // empty: every configuration that uses a pit
    int32_t side = 1;   // -1: the lane lies on the road's left
    // The limit reaches in to the lane where it lies nearest the track: it
    // holds along a lane that tapers out (PitLaneTaper), not only beside the boxes.
    bool limitOverTapers = false;
    // Garages: the pit places stand on the garage apron (band `garageBand`,
    // -1: at the boxes), one a garage from `firstGarage`, `garageSpacing`
    // apart, `garageDepth` metres short of the apron's outer edge.
    int32_t garageBand = -1;
    double firstGarage = 0;
    double garageSpacing = 12;
    double garageDepth = 3;
    // The speed limit follows the lane in up to 8 rectangles where it bends
    // (false: one rectangle over a straight); pit nodes lie close enough
    // that the straight between two stays on the lane.
    bool followLane = false;
};

struct ConfigDesign {
    std::vector<RouteLeg> route; // empty: an open area without a path
    bool reversible = false;
    bool usesPit = false;
};

// What a track's roads must keep to: every road graded (Profile::Graded) no
// steeper than `steepest`, its crests and sags no tighter than `crest` and
// `sag`; a track may declare one jump, a crest of at least `jumpCrest` on a
// straight with `jumpLanding` metres of straight beyond it.
struct GradeLimits {
    double steepest = 0.12;
    double crest = 250;
    double sag = 120;
    double jumpCrest = 0; // 0: no jump
    double jumpLanding = 50;
};

// Drivable ground lies between these heights.
inline constexpr double kLowestGround = 0;
inline constexpr double kHighestGround = 55;
// Over the road limits the ground lies at most this far above and below the
// centre line across from it.
inline constexpr double kGroundAboveNode = 1.8;
inline constexpr double kGroundBelowNode = 3.5;

// A sample layout: its name after the track code and "_", its
// configuration, and its objects in metres (x, y, heading in degrees).
struct SampleLayoutItem {
    enum Kind : uint8_t { CONE, START, FINISH, CHECKPOINT1, CHECKPOINT2, CHECKPOINT3, ROUTE, RESTRICTED };
    Kind kind = CONE;
    double x = 0, y = 0;
    double headingDegrees = 0; // the way through a line; a route checker's route number
    int32_t size = 0;          // a line's half-width, a circle's radius (metres)
};
struct SampleLayoutDesign {
    std::string name; // empty: no sample
    int32_t configuration = 1;
    int32_t raceLength = 1;
    std::vector<SampleLayoutItem> items;
};

// --- Scenery -----------------------------------------------------------------------

// Trees stand beyond the barriers, where no car reaches, and never on a
// road's ground: in lines along a road's side or scattered as a wood.
struct TreeLineDesign {
    size_t road = 0;
    double from = 0, to = 0; // stations
    int32_t side = 1;        // -1 the left side, 1 the right
    double beyond = 6;       // metres beyond the road's outermost edge
    double spacing = 14;
};
struct WoodDesign {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    int32_t trees = 0;
    bool onLand = false; // rooted on the track's land, not at the nearest barrier's foot
};
// The place's kind of tree; every tree varies it a little.
struct TreeLook {
    int32_t leafTexture = 0; // 0..3
    double trunkLength = 3;  // metres
    double trunkRadius = 0.3;
    double lengthFactor = 0.8;
    int32_t branches = 24;
    double leafSize = 2.2; // metres, long and wide
    std::array<uint8_t, 3> trunk{110, 80, 55};
    std::array<uint8_t, 3> foliage{70, 140, 60};
};
// Flags on poles in a line beyond a road's side, chequered and in the
// program's colours by turns.
struct FlagLineDesign {
    size_t road = 0;
    double from = 0, to = 0; // stations
    int32_t side = 1;
    double beyond = 2;
    double spacing = 12;
};
// A wind turbine: a tower whose three-bladed rotor turns in the wind.
struct TurbineDesign {
    double x = 0, y = 0;
};
// Spectators along a road's side: `rows` rows from `beyond` metres past its
// outermost edge, each further back and higher up a bank, facing the road.
// Every grandstand gets a row on each of its steps besides.
struct CrowdLineDesign {
    size_t road = 0;
    double from = 0, to = 0; // stations
    int32_t side = 1;
    double beyond = 4;
    int32_t rows = 2;
};
struct SceneryDesign {
    TreeLook trees;
    std::vector<TreeLineDesign> treeLines;
    std::vector<WoodDesign> woods;
    std::vector<FlagLineDesign> flagLines;
    std::vector<TurbineDesign> turbines;
    std::vector<CrowdLineDesign> crowdLines;
};

struct TrackDesign {
    const char* name = "";
    const char* code = "";
    std::optional<GradeLimits> gradeLimits;
    std::vector<RoadDesign> roads;
    std::vector<StripDesign> strips;
    std::vector<WallDesign> walls;
    std::vector<GridDesign> grids;
    std::vector<ConfigDesign> configs;
    std::vector<PitDesign> pits;
    std::vector<StructureDesign> structures;
    TerrainDesign terrain;         // none without a height function
    SceneryDesign scenery;         // trees beyond the barriers
    bool startLightGantry = false; // a gantry of start lights over each grid's front row
    SampleLayoutDesign sampleLayout; // a layout the kit writes for the track; none without a name
    bool trackCameras = false;       // trackside cameras along every configuration's path
    double cameraBeside = 6;         // their masts' distance beyond the run-off on the right
    // Loop nodes are spaced element by element (straights, spirals and arcs
    // each as their own bends ask); false: between timing strips as the
    // tightest bend between them asks.
    bool nodesByElement = false;
    std::string error;               // what is wrong with a design that cannot be laid out

    // The pit configuration `config` (0-based) uses, or none.
    const PitDesign* PitOf(size_t config) const {
        if (!configs[config].usesPit) return nullptr;
        for (const PitDesign& pit : pits) {
            if (pit.configs.empty() || std::find(pit.configs.begin(), pit.configs.end(),
                                                 static_cast<int32_t>(config + 1)) != pit.configs.end()) {
                return &pit;
            }
        }
        return nullptr;
    }

    // The length of a configuration's route along its roads' centre lines.
    double RouteLength(size_t config) const {
        double length = 0;
        for (const RouteLeg& leg : configs[config].route) {
            const RoadDesign& road = roads[leg.road];
            double to = leg.to;
            if (road.closed && to <= leg.from) to += road.Length();
            length += to - leg.from;
        }
        return length;
    }

    bool Finish() {
        for (RoadDesign& road : roads) {
            if (!road.Finish(error)) return false;
        }
        return true;
    }
};

} // namespace qv::datagen::track

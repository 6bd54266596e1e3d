// The centre line of a designed road, laid out the way road builders lay out
// a route: a polygon of intersection points, each corner rounded by a
// circular arc entered and left through transition spirals (clothoids, whose
// curvature grows linearly with distance), straights between the corners.
// A closed polygon gives a loop, which closes exactly whatever the corners;
// an open one runs from the start of its first corner to the end of its last
// (two vertices: the straight between them).
//
// Header-only: the tests evaluate the same design the content kit compiles.
// Everything is computed in doubles with the deterministic maths, so the
// kit's output does not depend on the C library.
#pragma once

#include "core/det_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::datagen::track {

inline constexpr double kPi = 3.14159265358979323846;

// The index of the last of `items` (in increasing `station`) that starts at
// or before s; 0 when none does.
template <class Item> size_t LastStartingBy(const std::vector<Item>& items, double s) {
    size_t lo = 0, hi = items.size();
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (items[mid].station <= s) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// A corner of the polygon. The first and last vertices of an open polygon
// only fix its first and last directions; their radius is not used.
struct AlignmentVertex {
    double x = 0;
    double y = 0;
    double radius = 0;     // of the arc, metres
    double transition = 0; // length of each spiral, metres
};

struct CentrePoint {
    double x = 0;
    double y = 0;
    double heading = 0;   // radians, anticlockwise from +x
    double curvature = 0; // 1/m, positive turning left
};

// A point's place relative to a centre line.
struct StationOffset {
    double station = 0;
    double lateral = 0; // metres to the right of the direction of travel
};

// One element: a straight, an arc or a spiral, with linear curvature along it.
struct AlignmentElement {
    double station = 0; // where it starts
    double length = 0;
    double x = 0, y = 0, heading = 0;
    double curvature0 = 0, curvature1 = 0;

    CentrePoint At(double u) const {
        const double k = length > 0 ? curvature0 + (curvature1 - curvature0) * u / length : curvature0;
        const double heading1 = heading + HeadingChange(u);
        double dx = 0, dy = 0;
        if (curvature0 == curvature1 && std::fabs(curvature0) > 1e-12) {
            // An arc (or a straight) in closed form.
            dx = (dmath::Sin(heading1) - dmath::Sin(heading)) / curvature0;
            dy = (dmath::Cos(heading) - dmath::Cos(heading1)) / curvature0;
        } else if (curvature0 == 0 && curvature1 == 0) {
            dx = u * dmath::Cos(heading);
            dy = u * dmath::Sin(heading);
        } else {
            Integrate(u, dx, dy);
        }
        return {x + dx, y + dy, heading1, k};
    }

    double HeadingChange(double u) const {
        return length > 0 ? curvature0 * u + (curvature1 - curvature0) * u * u / (2 * length) : 0;
    }

    // Five-point Gauss-Legendre over steps of at most 2 m: far below a
    // millimetre on any spiral a road uses.
    void Integrate(double u, double& dx, double& dy) const {
        static constexpr double kNodes[5] = {-0.9061798459386640, -0.5384693101056831, 0.0,
                                             0.5384693101056831, 0.9061798459386640};
        static constexpr double kWeights[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                                               0.4786286704993665, 0.2369268850561891};
        dx = dy = 0;
        if (u <= 0) return;
        const int32_t steps = std::max(1, static_cast<int32_t>(std::ceil(u / 2.0)));
        const double h = u / steps;
        for (int32_t i = 0; i < steps; ++i) {
            for (int32_t g = 0; g < 5; ++g) {
                const double s = h * (i + (kNodes[g] + 1) / 2);
                const double a = heading + HeadingChange(s);
                dx += kWeights[g] * h / 2 * dmath::Cos(a);
                dy += kWeights[g] * h / 2 * dmath::Sin(a);
            }
        }
    }
};

// Where the curve of a vertex lies along the line.
struct CornerStations {
    double start = 0; // first spiral begins
    double arcStart = 0;
    double arcEnd = 0;
    double end = 0; // last spiral ends
};

class CentreLine {
public:
    CentreLine() = default;
    // Lays the line out; `error` says what is wrong with a polygon that
    // cannot be rounded (a corner too tight for its spirals, corners that
    // overlap, a straight that would run backwards).
    CentreLine(const std::vector<AlignmentVertex>& vertices, bool closed, std::string& error)
        : closed_(closed) {
        Build(vertices, error);
    }

    bool Closed() const { return closed_; }
    double Length() const { return length_; }
    const std::vector<AlignmentElement>& Elements() const { return elements_; }
    // The curve of vertex i (open lines: 1 .. n - 2).
    const CornerStations& Corner(size_t i) const { return corners_[i]; }

    // Stations outside 0..length wrap on a loop and are held at the ends otherwise.
    double Wrap(double s) const {
        if (!closed_) return std::clamp(s, 0.0, length_);
        s = std::fmod(s, length_);
        return s < 0 ? s + length_ : s;
    }

    CentrePoint At(double s) const {
        s = Wrap(s);
        const AlignmentElement& e = ElementAt(s);
        return e.At(s - e.station);
    }

    // The point `lateral` metres to the right of the line at station s.
    static void Offset(const CentrePoint& c, double lateral, double& x, double& y) {
        x = c.x + lateral * dmath::Sin(c.heading);
        y = c.y - lateral * dmath::Cos(c.heading);
    }

    // The stations where the perpendicular through (x, y) meets the line
    // within `reach` metres of it, each with the lateral offset there.
    std::vector<StationOffset> Project(double x, double y, double reach) const {
        std::vector<StationOffset> found;
        const double step = 2.0;
        const int32_t n = static_cast<int32_t>(std::ceil(length_ / step));
        auto along = [&](double s) {
            const CentrePoint c = At(s);
            return (x - c.x) * dmath::Cos(c.heading) + (y - c.y) * dmath::Sin(c.heading);
        };
        // An element whose start lies further from the point than its length,
        // the reach and a step has no point within a step of the reach: the
        // samples on it are skipped, and so are the steps that touch them.
        auto near = [&](double s) {
            const AlignmentElement& e = ElementAt(s);
            const double dx = x - e.x, dy = y - e.y, r = e.length + reach + step;
            return dx * dx + dy * dy <= r * r;
        };
        double s0 = 0;
        bool near0 = near(0);
        double f0 = near0 ? along(0) : 0;
        for (int32_t i = 1; i <= n; ++i) {
            const double s1 = std::min(length_, i * step);
            const bool near1 = near(s1);
            const double f1 = near1 ? along(s1) : 0;
            if (near0 && near1 && f0 > 0 && f1 <= 0) {
                // The point passes from ahead to behind: bisect for the foot.
                double a = s0, b = s1, fa = f0;
                for (int32_t k = 0; k < 60; ++k) {
                    const double m = (a + b) / 2, fm = along(m);
                    if ((fa <= 0) == (fm <= 0)) {
                        a = m;
                        fa = fm;
                    } else {
                        b = m;
                    }
                }
                const double s = (a + b) / 2;
                const CentrePoint c = At(s);
                const double lateral = (x - c.x) * dmath::Sin(c.heading) - (y - c.y) * dmath::Cos(c.heading);
                if (std::fabs(lateral) <= reach) found.push_back({s, lateral});
            }
            s0 = s1;
            f0 = f1;
            near0 = near1;
        }
        return found;
    }

    // The station where the perpendicular through (x, y) meets the line,
    // found from a nearby station `guess` (within a few metres of it), and
    // the lateral offset there.
    StationOffset FootNear(double x, double y, double guess) const {
        double s = guess;
        for (int32_t k = 0; k < 12; ++k) {
            const CentrePoint c = At(s);
            const double along = (x - c.x) * dmath::Cos(c.heading) + (y - c.y) * dmath::Sin(c.heading);
            const double across = (x - c.x) * dmath::Sin(c.heading) - (y - c.y) * dmath::Cos(c.heading);
            // Along a curve at `across` to the right the point moves (1 + k across) per metre.
            const double step = along / std::max(0.2, 1 + c.curvature * across);
            s += step;
            if (!closed_) s = std::clamp(s, 0.0, length_);
            if (std::fabs(step) < 1e-9) break;
        }
        const CentrePoint c = At(s);
        return {Wrap(s), (x - c.x) * dmath::Sin(c.heading) - (y - c.y) * dmath::Cos(c.heading)};
    }

private:
    const AlignmentElement& ElementAt(double s) const { return elements_[LastStartingBy(elements_, s)]; }

    static double Direction(const AlignmentVertex& a, const AlignmentVertex& b) {
        return dmath::Atan2(b.y - a.y, b.x - a.x);
    }
    static double NormalAngle(double a) {
        while (a > kPi) a -= 2 * kPi;
        while (a < -kPi) a += 2 * kPi;
        return a;
    }

    void Add(double length, double x, double y, double heading, double k0, double k1) {
        AlignmentElement e;
        e.station = length_;
        e.length = length;
        e.x = x;
        e.y = y;
        e.heading = heading;
        e.curvature0 = k0;
        e.curvature1 = k1;
        elements_.push_back(e);
        length_ += length;
    }

    void Build(const std::vector<AlignmentVertex>& v, std::string& error) {
        const size_t n = v.size();
        if (n < (closed_ ? 3u : 2u)) {
            error = "too few vertices";
            return;
        }
        if (n == 2) {
            // A straight.
            Add(std::hypot(v[1].x - v[0].x, v[1].y - v[0].y), v[0].x, v[0].y, Direction(v[0], v[1]), 0, 0);
            corners_.assign(n, CornerStations{});
            return;
        }
        // Each corner in its own frame: start at the origin heading along +x.
        struct Corner {
            double in = 0, out = 0, tangent = 0;
            double spiral = 0, arc = 0, curvature = 0;
        };
        std::vector<Corner> corners(n);
        const size_t first = closed_ ? 0 : 1, last = closed_ ? n - 1 : n - 2;
        for (size_t i = first; i <= last; ++i) {
            Corner& c = corners[i];
            c.in = Direction(v[(i + n - 1) % n], v[i]);
            c.out = Direction(v[i], v[(i + 1) % n]);
            const double delta = NormalAngle(c.out - c.in);
            if (std::fabs(delta) < 1e-9 || v[i].radius <= 0) {
                error = "vertex " + std::to_string(i) + " has no turn or no radius";
                return;
            }
            c.curvature = (delta > 0 ? 1 : -1) / v[i].radius;
            c.spiral = v[i].transition;
            c.arc = v[i].radius * std::fabs(delta) - c.spiral;
            if (c.arc < 0) {
                error = "vertex " + std::to_string(i) + " is too tight for its transitions";
                return;
            }
            AlignmentElement e;
            e.length = c.spiral;
            e.curvature1 = c.curvature;
            CentrePoint p = e.At(c.spiral);
            AlignmentElement arc{0, c.arc, p.x, p.y, p.heading, c.curvature, c.curvature};
            p = arc.At(c.arc);
            AlignmentElement out{0, c.spiral, p.x, p.y, p.heading, c.curvature, 0};
            p = out.At(c.spiral);
            c.tangent = p.y / dmath::Sin(delta); // symmetric: the same on both sides
        }
        // Walk the polygon: a straight to each corner's start, then the corner.
        double x, y, heading;
        if (closed_) {
            const Corner& c = corners[n - 1];
            x = v[n - 1].x + c.tangent * dmath::Cos(c.out);
            y = v[n - 1].y + c.tangent * dmath::Sin(c.out);
            heading = c.out;
        } else {
            const Corner& c = corners[1];
            x = v[1].x - c.tangent * dmath::Cos(c.in);
            y = v[1].y - c.tangent * dmath::Sin(c.in);
            heading = c.in;
        }
        corners_.assign(n, CornerStations{});
        for (size_t i = first; i <= last; ++i) {
            const Corner& c = corners[i];
            const double sx = v[i].x - c.tangent * dmath::Cos(c.in),
                         sy = v[i].y - c.tangent * dmath::Sin(c.in);
            const double straight = (sx - x) * dmath::Cos(c.in) + (sy - y) * dmath::Sin(c.in);
            if (straight < -1e-6) {
                error = "the corners at vertex " + std::to_string(i) + " overlap";
                return;
            }
            if (straight > 1e-9) Add(straight, x, y, c.in, 0, 0);
            CornerStations& stations = corners_[i];
            stations.start = length_;
            x = sx;
            y = sy;
            heading = c.in;
            const double lengths[3] = {c.spiral, c.arc, c.spiral};
            const double k0[3] = {0, c.curvature, c.curvature}, k1[3] = {c.curvature, c.curvature, 0};
            for (int32_t part = 0; part < 3; ++part) {
                if (part == 1) stations.arcStart = length_;
                if (part == 2) stations.arcEnd = length_;
                if (lengths[part] <= 0) continue;
                Add(lengths[part], x, y, heading, k0[part], k1[part]);
                const CentrePoint p = elements_.back().At(lengths[part]);
                x = p.x;
                y = p.y;
                heading = p.heading;
            }
            stations.end = length_;
            // Land exactly on the outgoing tangent line: the spirals' end
            // point and the corner's tangent agree to far below a millimetre.
            x = v[i].x + c.tangent * dmath::Cos(c.out);
            y = v[i].y + c.tangent * dmath::Sin(c.out);
            heading = c.out;
        }
        if (!closed_) {
            const double straight =
                (v[n - 1].x - x) * dmath::Cos(heading) + (v[n - 1].y - y) * dmath::Sin(heading);
            if (straight < -1e-6) error = "the last corner runs past the end";
            // An open line ends where its last corner does.
        }
    }

    bool closed_ = false;
    double length_ = 0;
    std::vector<AlignmentElement> elements_;
    std::vector<CornerStations> corners_;
};

} // namespace qv::datagen::track

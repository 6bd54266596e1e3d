/*
 * Builds triangle meshes for simple solids and lofted skins, with the curve and rotation helpers
 * they rest on. Each shape function fills a MeshPiece by adding points and then joining their
 * indices into triangles or quads, keeping the outward winding. Callers may then merge pieces with
 * Append, turn them inside out with Flipped or move them with Transform. Trigonometry goes through
 * dmath, so shapes should be built with Sin and Cos from here.
 */
#include "tools/datagen/shape_geometry.h"

#include "core/det_math.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace qv::datagen {

double Length(Vec3 v) {
    return std::sqrt(Dot(v, v));
}

// A zero vector comes back as zero instead of dividing by its length, which Tube relies on when
// its ends coincide.
Vec3 Normalised(Vec3 v) {
    const double length = Length(v);
    return length > 0 ? v * (1 / length) : Vec3{};
}

Vec3 Lerp(Vec3 a, Vec3 b, double t) {
    return a + (b - a) * t;
}

double Sin(double angle) {
    return dmath::Sin(angle);
}

double Cos(double angle) {
    return dmath::Cos(angle);
}

// Turns the keys into positions, values and one slope per key, which operator() blends. Positions
// must strictly ascend, since each secant divides by the gap between neighbours.
Profile::Profile(const std::vector<std::pair<double, double>>& keys) {
    for (const auto& [at, value] : keys) {
        at_.push_back(at);
        value_.push_back(value);
    }
    // Fritsch-Carlson slopes: a cubic through every key that keeps each span monotone.
    const size_t n = at_.size();
    slope_.assign(n, 0);
    std::vector<double> secant(n > 1 ? n - 1 : 0);
    for (size_t i = 0; i + 1 < n; ++i) secant[i] = (value_[i + 1] - value_[i]) / (at_[i + 1] - at_[i]);
    for (size_t i = 0; i < n; ++i) {
        if (i == 0) {
            slope_[i] = n > 1 ? secant[0] : 0;
        } else if (i + 1 == n) {
            slope_[i] = secant[i - 1];
        } else if (secant[i - 1] * secant[i] <= 0) {
            // A peak, a dip or the edge of a level stretch gets a flat slope, so the curve turns
            // at the key and not beyond it.
            slope_[i] = 0;
        } else {
            slope_[i] = (secant[i - 1] + secant[i]) / 2;
        }
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        if (secant[i] == 0) {
            slope_[i] = slope_[i + 1] = 0;
            continue;
        }
        const double a = slope_[i] / secant[i];
        const double b = slope_[i + 1] / secant[i];
        const double length = a * a + b * b;
        // Slopes too steep for their span are shrunk until (a, b) lies within a circle of radius
        // 3. Keys (0,0), (1,1), (2,11) have secants 1 and 10 and a middle slope of 5.5; the first
        // span has a = 1, b = 5.5, so the slopes become about 0.54 and 2.95.
        if (length > 9) {
            const double scale = 3 / std::sqrt(length);
            slope_[i] = scale * a * secant[i];
            slope_[i + 1] = scale * b * secant[i];
        }
    }
}

double Profile::operator()(double at) const {
    // These two tests hold the ends flat and also settle a profile of one key, which has no span
    // to interpolate in.
    if (at <= at_.front()) return value_.front();
    if (at >= at_.back()) return value_.back();
    // upper_bound finds the first key beyond `at`, so the one before it starts the span; the tests
    // above ensure that both exist.
    const size_t i = static_cast<size_t>(std::upper_bound(at_.begin(), at_.end(), at) - at_.begin()) - 1;
    const double h = at_[i + 1] - at_[i];
    const double t = (at - at_[i]) / h;
    const double t2 = t * t;
    const double t3 = t2 * t;
    // Cubic Hermite form: the slopes are multiplied by h because t runs from 0 to 1 over a span h
    // long.
    return (2 * t3 - 3 * t2 + 1) * value_[i] + (t3 - 2 * t2 + t) * h * slope_[i] +
           (-2 * t3 + 3 * t2) * value_[i + 1] + (t3 - t2) * h * slope_[i + 1];
}

Vec3 Placement::Apply(Vec3 p) const {
    // Pitch about x, then roll about y, then yaw about z.
    const double cp = Cos(pitch), sp = Sin(pitch);
    Vec3 q{p.x, cp * p.y - sp * p.z, sp * p.y + cp * p.z};
    const double cr = Cos(roll), sr = Sin(roll);
    q = {cr * q.x + sr * q.z, q.y, -sr * q.x + cr * q.z};
    const double cy = Cos(yaw), sy = Sin(yaw);
    q = {cy * q.x - sy * q.y, sy * q.x + cy * q.y, q.z};
    // The offset comes last, so a shape turns about its own origin before it is moved.
    return q + offset;
}

int32_t MeshPiece::AddPoint(Vec3 p) {
    points.push_back(p);
    return static_cast<int32_t>(points.size()) - 1;
}

void MeshPiece::AddTriangle(int32_t a, int32_t b, int32_t c, int32_t part) {
    triangles.push_back({{a, b, c}, part});
}

// Splits along the a-c diagonal; both halves keep the quad's winding.
void MeshPiece::AddQuad(int32_t a, int32_t b, int32_t c, int32_t d, int32_t part) {
    AddTriangle(a, b, c, part);
    AddTriangle(a, c, d, part);
}

void MeshPiece::Append(const MeshPiece& other) {
    // Taken before the insert: the appended corners count from 0 in their own piece and must shift
    // past the points already here.
    const int32_t base = static_cast<int32_t>(points.size());
    points.insert(points.end(), other.points.begin(), other.points.end());
    for (MeshTriangle triangle : other.triangles) {
        for (int32_t& corner : triangle.corners) corner += base;
        triangles.push_back(triangle);
    }
}

void MeshPiece::Transform(const Placement& placement) {
    for (Vec3& p : points) p = placement.Apply(p);
}

MeshPiece MeshPiece::Flipped() const {
    MeshPiece flipped = *this;
    // Exchanging two corners reverses the winding while the points stay as they are.
    for (MeshTriangle& triangle : flipped.triangles) std::swap(triangle.corners[1], triangle.corners[2]);
    return flipped;
}

// Lays the points out section by section, `count` to each, so that point k of section s has index
// s * count + k. Sections must run towards +y for the quads to face outwards.
MeshPiece Loft(const std::vector<LoftSection>& sections,
               const std::function<int32_t(size_t section, size_t band)>& bandPart) {
    MeshPiece piece;
    if (sections.empty()) return piece;
    const size_t count = sections.front().points.size();
    for (const LoftSection& section : sections) {
        for (const auto& [x, z] : section.points) piece.AddPoint({x, section.y, z});
    }
    const auto index = [&](size_t s, size_t k) { return static_cast<int32_t>(s * count + k); };
    for (size_t s = 0; s + 1 < sections.size(); ++s) {
        for (size_t k = 0; k + 1 < count; ++k) {
            const int32_t part = bandPart(s, k);
            // An open band only loses its faces; its points stay, so the index formula holds.
            if (part < 0) continue;
            piece.AddQuad(index(s, k), index(s + 1, k), index(s + 1, k + 1), index(s, k + 1), part);
        }
    }
    return piece;
}

// Fans triangles from a point on the centre line, halfway between the heights of the section's two
// ends. It adds its own copies of the section's points and shares none with the side.
void CapLoftEnd(MeshPiece& piece, const LoftSection& section, bool atFront, int32_t part) {
    const auto& points = section.points;
    if (points.size() < 2) return;
    const double zCentre = (points.front().second + points.back().second) / 2;
    const int32_t centre = piece.AddPoint({0, section.y, zCentre});
    std::vector<int32_t> ring;
    for (const auto& [x, z] : points) ring.push_back(piece.AddPoint({x, section.y, z}));
    for (size_t k = 0; k + 1 < ring.size(); ++k) {
        // Seen from the front the section runs the other way round, so the corner order swaps to
        // face +y.
        if (atFront) {
            piece.AddTriangle(centre, ring[k + 1], ring[k], part);
        } else {
            piece.AddTriangle(centre, ring[k], ring[k + 1], part);
        }
    }
}

namespace {

// Coordinates along one axis of a rounded box: the rounded ends and the flat middle.
std::vector<double> BoxAxis(double half, double radius, int32_t divisions, int32_t arcSteps) {
    // Half 1, radius 0.2, one division and two arc steps give -1, -0.94, -0.8, 0.8, 0.94, 1. The
    // first loop counts down to keep the values ascending.
    const double inner = half - radius;
    std::vector<double> values;
    for (int32_t j = arcSteps; j >= 1; --j) values.push_back(-(inner + radius * Sin(kPi / 2 * j / arcSteps)));
    for (int32_t j = 0; j <= divisions; ++j) values.push_back(-inner + 2 * inner * j / divisions);
    for (int32_t j = 1; j <= arcSteps; ++j) values.push_back(inner + radius * Sin(kPi / 2 * j / arcSteps));
    // When the radius equals the half size the flat middle shrinks to repeated zeros, which would
    // make empty quads.
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

} // namespace

// Lays a grid over the six faces of the sharp box and pulls each grid point onto the rounded
// surface.
MeshPiece RoundedBox(Vec3 centre, Vec3 half, double radius, int32_t part, bool halfOnly, int32_t divisions,
                     int32_t arcSteps) {
    radius = std::min({radius, half.x, half.y, half.z});
    divisions = std::max(1, divisions);
    const double halves[3] = {half.x, half.y, half.z};
    const double inner[3] = {half.x - radius, half.y - radius, half.z - radius};
    std::vector<double> axes[3];
    for (int a = 0; a < 3; ++a) {
        // Across the centre line an even count, so that x = 0 is a grid line.
        const int32_t flat = (halfOnly && a == 0) ? std::max(2, divisions + divisions % 2) : divisions;
        axes[a] = BoxAxis(halves[a], radius, flat, radius > 0 ? arcSteps : 0);
    }

    MeshPiece piece;
    // Looks points up by exact coordinates, so neighbouring quads of a face share an index.
    std::map<std::tuple<double, double, double>, int32_t> known;
    const auto surfacePoint = [&](const double p[3]) {
        double q[3], d[3];
        for (int a = 0; a < 3; ++a) {
            // Finds the nearest point of the inner box and steps `radius` out from it. Flat areas
            // stay put; with half sizes 1 and radius 0.2, the corner (1,1,1) moves to about 0.915
            // on each axis.
            q[a] = std::clamp(p[a], -inner[a], inner[a]);
            d[a] = p[a] - q[a];
        }
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        Vec3 s{p[0], p[1], p[2]};
        if (length > 0) s = Vec3{q[0], q[1], q[2]} + Vec3{d[0], d[1], d[2]} * (radius / length);
        const auto key = std::make_tuple(s.x, s.y, s.z);
        const auto found = known.find(key);
        if (found != known.end()) return found->second;
        const int32_t index = piece.AddPoint(s + centre);
        known.emplace(key, index);
        return index;
    };
    for (int a = 0; a < 3; ++a) {
        for (int sign : {1, -1}) {
            if (halfOnly && a == 0 && sign < 0) continue;
            const int u = (a + 1) % 3;
            const int v = (a + 2) % 3;
            for (size_t i = 0; i + 1 < axes[u].size(); ++i) {
                // Cells left of the centre line are dropped whole, which is why x = 0 has to be a
                // grid line.
                if (halfOnly && u == 0 && axes[u][i] < 0) continue;
                for (size_t j = 0; j + 1 < axes[v].size(); ++j) {
                    if (halfOnly && v == 0 && axes[v][j] < 0) continue;
                    int32_t corner[4];
                    const size_t du[4] = {0, 1, 1, 0};
                    const size_t dv[4] = {0, 0, 1, 1};
                    for (int c = 0; c < 4; ++c) {
                        double p[3];
                        p[a] = sign * halves[a];
                        p[u] = axes[u][i + du[c]];
                        p[v] = axes[v][j + dv[c]];
                        corner[c] = surfacePoint(p);
                    }
                    // u and v follow a in cyclic order, so u x v points along +a; the opposite
                    // face needs the reverse order.
                    if (sign > 0) {
                        piece.AddQuad(corner[0], corner[1], corner[2], corner[3], part);
                    } else {
                        piece.AddQuad(corner[0], corner[3], corner[2], corner[1], part);
                    }
                }
            }
        }
    }
    return piece;
}

MeshPiece Tube(Vec3 a, Vec3 b, double radius, int32_t sides, int32_t part, bool open) {
    MeshPiece piece;
    const Vec3 axis = Normalised(b - a);
    // Any axis not nearly parallel to the tube will do to start the two cross directions.
    const Vec3 helper = std::fabs(axis.z) < 0.9 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
    const Vec3 e1 = Normalised(Cross(helper, axis));
    const Vec3 e2 = Cross(axis, e1);
    std::vector<int32_t> start, end;
    for (int32_t i = 0; i < sides; ++i) {
        const double angle = 2 * kPi * i / sides;
        const Vec3 out = e1 * (radius * Cos(angle)) + e2 * (radius * Sin(angle));
        start.push_back(piece.AddPoint(a + out));
        end.push_back(piece.AddPoint(b + out));
    }
    for (int32_t i = 0; i < sides; ++i) {
        const int32_t next = (i + 1) % sides;
        piece.AddQuad(start[i], start[next], end[next], end[i], part);
    }
    // The end faces reuse the rim points; the start one is wound backwards to face away from b.
    if (!open) {
        const int32_t startCentre = piece.AddPoint(a);
        const int32_t endCentre = piece.AddPoint(b);
        for (int32_t i = 0; i < sides; ++i) {
            const int32_t next = (i + 1) % sides;
            piece.AddTriangle(endCentre, end[i], end[next], part);
            piece.AddTriangle(startCentre, start[next], start[i], part);
        }
    }
    return piece;
}

MeshPiece Torus(double majorRadius, double minorRadius, int32_t segments, int32_t sides, int32_t part) {
    MeshPiece piece;
    for (int32_t i = 0; i < segments; ++i) {
        const double around = 2 * kPi * i / segments;
        for (int32_t j = 0; j < sides; ++j) {
            const double tube = 2 * kPi * j / sides;
            const double r = majorRadius + minorRadius * Cos(tube);
            piece.AddPoint({r * Cos(around), r * Sin(around), minorRadius * Sin(tube)});
        }
    }
    // Both indices wrap, so the last segment and side join the first without doubled points.
    const auto index = [&](int32_t i, int32_t j) { return (i % segments) * sides + (j % sides); };
    for (int32_t i = 0; i < segments; ++i) {
        for (int32_t j = 0; j < sides; ++j) {
            piece.AddQuad(index(i, j), index(i + 1, j), index(i + 1, j + 1), index(i, j + 1), part);
        }
    }
    return piece;
}

std::vector<double> EaseSpacing(int32_t count) {
    std::vector<double> values;
    for (int32_t i = 0; i < count; ++i) {
        // Six values come out near 0, 0.05, 0.19, 0.41, 0.69 and 1; a single one is 0, avoiding a
        // division by zero.
        values.push_back(count > 1 ? 1 - Cos(kPi / 2 * i / (count - 1)) : 0);
    }
    return values;
}

void SortStations(std::vector<double>& ys, double closest) {
    std::sort(ys.begin(), ys.end());
    // Needs the sort above, so that b - a is never negative. Of a close pair the later goes.
    ys.erase(std::unique(ys.begin(), ys.end(), [&](double a, double b) { return b - a < closest; }), ys.end());
}

} // namespace qv::datagen

// Geometry for the generated models: float shapes in metres (x right, y
// forward, z up) that the model builder turns into 16.16 model points.
//
// Every shape winds its triangles counter-clockwise seen from outside, so
// (b - a) x (c - a) points out of it. Shapes that straddle the centre line are
// made as their x >= 0 half, which the model shows mirrored as well.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace qv::datagen {

struct Vec3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline double Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(Vec3 v);
Vec3 Normalised(Vec3 v);
Vec3 Lerp(Vec3 a, Vec3 b, double t);

// Deterministic trigonometry for generated content (the same bytes everywhere).
double Sin(double angle);
double Cos(double angle);
inline constexpr double kPi = 3.14159265358979323846;

// A value along the car's length, smooth between key points (monotone cubic,
// so it never overshoots the keys), held flat beyond the first and last key.
class Profile {
public:
    Profile(std::initializer_list<std::pair<double, double>> keys) : Profile(std::vector(keys)) {}
    // Keys in ascending order of `at`; at least one.
    explicit Profile(const std::vector<std::pair<double, double>>& keys);
    double operator()(double at) const;

private:
    std::vector<double> at_;
    std::vector<double> value_;
    std::vector<double> slope_;
};

// A rotation and offset applied to a shape once it is made.
struct Placement {
    double pitch = 0; // about x, radians (a wing's angle of attack: positive lifts the leading edge)
    double yaw = 0;   // about z
    double roll = 0;  // about y
    Vec3 offset;
    Vec3 Apply(Vec3 p) const;
};

struct MeshTriangle {
    std::array<int32_t, 3> corners;
    int32_t part;
};

// Points and triangles of one shape; `part` names an entry of the model's part table.
struct MeshPiece {
    std::vector<Vec3> points;
    std::vector<MeshTriangle> triangles;

    int32_t AddPoint(Vec3 p);
    // Corners counter-clockwise seen from outside.
    void AddTriangle(int32_t a, int32_t b, int32_t c, int32_t part);
    // a-b-c-d counter-clockwise seen from outside.
    void AddQuad(int32_t a, int32_t b, int32_t c, int32_t d, int32_t part);
    void Append(const MeshPiece& other);
    void Transform(const Placement& placement);
    // The same surface seen from the other side (inside linings, the far face of a panel).
    MeshPiece Flipped() const;
};

// A surface swept along y through cross-sections. Each section is the list of
// (x, z) points from the bottom of the centre line round the x >= 0 side to the
// top of it; every section has the same number of points. `bandPart(s, k)`
// gives the part of the band between points k and k+1 from section s to s+1,
// or -1 to leave it open.
struct LoftSection {
    double y = 0;
    std::vector<std::pair<double, double>> points; // (x, z)
};
MeshPiece Loft(const std::vector<LoftSection>& sections,
               const std::function<int32_t(size_t section, size_t band)>& bandPart);
// Closes the first (front = false) or last section of a half loft against the
// centre line: the end is a face between the section and x = 0.
void CapLoftEnd(MeshPiece& piece, const LoftSection& section, bool atFront, int32_t part);

// A box of half sizes `half` with edges rounded to `radius` (capped to the
// smallest half size), `divisions` segments on each flat face and `arcSteps`
// on each rounded edge. With `halfOnly` only its x >= 0 half is made (its
// faces across the centre line get an even number of segments).
MeshPiece RoundedBox(Vec3 centre, Vec3 half, double radius, int32_t part, bool halfOnly = false,
                     int32_t divisions = 1, int32_t arcSteps = 2);
// A round tube from a to b with flat ends (unless `open`).
MeshPiece Tube(Vec3 a, Vec3 b, double radius, int32_t sides, int32_t part, bool open = false);
// A ring in the x-y plane round the origin (a steering wheel's rim).
MeshPiece Torus(double majorRadius, double minorRadius, int32_t segments, int32_t sides, int32_t part);

// Points spread from 0 to 1 with more of them towards 0 (ends of bodies, where the shape turns fastest).
std::vector<double> EaseSpacing(int32_t count);
// Sorts stations along a body and drops each that lies within `closest` of the one before.
void SortStations(std::vector<double>& ys, double closest);

} // namespace qv::datagen

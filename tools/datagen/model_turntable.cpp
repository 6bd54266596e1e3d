/*
 * Flattens a scene into one list of coloured triangles and rasterises it. Gather walks the model
 * and its sub-models, passing a Frame down the recursion, and AddWheel and AddRim append the
 * wheels. DrawTurntable then places the camera, projects each triangle and fills its pixels,
 * asking Sample for the colour. Z is up and lengths are in metres. The picture's depth and covered
 * buffers outlast a call, so several views can go into separate rectangles of one picture, while a
 * second draw over the same rectangle shows only where it is nearer.
 */
#include "tools/datagen/model_turntable.h"

#include "core/det_math.h"

#include "gfx/model_mapping.h"
#include "tools/datagen/shadow_map.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace qv::datagen {

namespace {

// Frame::Then reaches y and z by indexing from x, so the three must stay adjacent floats in this
// order.
struct V3 {
    float x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(V3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector comes back as it is instead of being divided by its length. A triangle without
// area thus gets a zero normal, which DrawTurntable treats as seen from behind.
V3 Unit(V3 v) {
    const float length = std::sqrt(Dot(v, v));
    return length > 0 ? v * (1 / length) : v;
}

// Rows of a rotation and an offset: world = rows x local + offset.
struct Frame {
    std::array<V3, 3> rows{V3{1, 0, 0}, V3{0, 1, 0}, V3{0, 0, 1}};
    V3 offset;
    V3 Apply(V3 p) const { return V3{Dot(rows[0], p), Dot(rows[1], p), Dot(rows[2], p)} + offset; }
    // The inner frame acts first: a.Then(b).Apply(p) gives a.Apply(b.Apply(p)), up to rounding.
    // Gather relies on this to put a sub-model's local frame inside its parent's.
    Frame Then(const Frame& inner) const {
        Frame out;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                const V3 column{(&inner.rows[0].x)[c], (&inner.rows[1].x)[c], (&inner.rows[2].x)[c]};
                (&out.rows[r].x)[c] = Dot(rows[r], column);
            }
        }
        out.offset = Apply(inner.offset);
        return out;
    }
};

Frame RotationX(float a) {
    Frame f;
    f.rows = {V3{1, 0, 0}, V3{0, dmath::Cos(a), -dmath::Sin(a)}, V3{0, dmath::Sin(a), dmath::Cos(a)}};
    return f;
}
Frame RotationY(float a) {
    Frame f;
    f.rows = {V3{dmath::Cos(a), 0, dmath::Sin(a)}, V3{0, 1, 0}, V3{-dmath::Sin(a), 0, dmath::Cos(a)}};
    return f;
}
Frame RotationZ(float a) {
    Frame f;
    f.rows = {V3{dmath::Cos(a), -dmath::Sin(a), 0}, V3{dmath::Sin(a), dmath::Cos(a), 0}, V3{0, 0, 1}};
    return f;
}

// What a texture name shows when drawn by the program itself.
enum class Picture { None, Skin, Plate, Mirror, Clock };

struct Triangle {
    std::array<V3, 3> p;
    std::array<float, 3> u{}, v{};
    RgbColour colour;
    Picture picture = Picture::None;
    bool twoSided = false; // the plain tyres are drawn from both sides
    bool floor = false;    // the floor: takes the shadow, is no part of the model
};

// The flag is tested before the name, so a flagged texture shows the skin whatever it is called. A
// texture number past the end of the list gives None, which leaves the part's colour.
Picture PictureOf(const ObjectModel& model, const ModelSurface& surface) {
    if (surface.texture >= model.textures.size()) return Picture::None;
    const ModelTextureRef& texture = model.textures[surface.texture];
    if (texture.flags & kTexturePlainColour) return Picture::Skin;
    const std::string_view name = NameView(texture.name);
    if (name.rfind("s_plate", 0) == 0) return Picture::Plate;
    if (name == "s_mirr") return Picture::Mirror;
    if (IsClockFaceTextureName(name)) return Picture::Clock;
    return Picture::None;
}

V3 Position(const FixedVec3& p, bool mirrored) {
    const float x = p.x * kFixedToMetres;
    return {mirrored ? -x : x, p.y * kFixedToMetres, p.z * kFixedToMetres};
}

// Appends the triangles of one level in world coordinates. Triangles naming a missing part are
// passed over; mapping, surface and point numbers are used as they stand, so the model must have
// them all.
void Gather(const ObjectModel& model, const Frame& frame, int32_t lod, const TurntableScene& scene,
            std::vector<Triangle>& out) {
    for (const ModelTriangle& triangle : model.triangles) {
        if (triangle.lod != lod || triangle.part >= model.parts.entries.size()) continue;
        const ModelPart& part = model.parts.entries[triangle.part];
        const ModelMapping& mapping = model.mappings[part.mapping];
        for (int copy = 0; copy < ((triangle.flags & kTriangleMirrored) ? 2 : 1); ++copy) {
            const bool mirroredCopy = copy == 1;
            const ModelSurface& surface =
                model.surfaces[mirroredCopy ? mapping.mirroredSurface : mapping.plainSurface];
            Triangle drawn;
            drawn.colour = part.colour;
            drawn.picture = PictureOf(model, surface);
            // The plain copy walks its corners backwards, the mirrored one forwards.
            const std::array<int, 3> order =
                mirroredCopy ? std::array<int, 3>{0, 1, 2} : std::array<int, 3>{2, 1, 0};
            // Corners are stored clockwise, so walking them backwards gives the counter-clockwise
            // order the facing test expects. Mirroring to -x reverses the order by itself, so the
            // second copy is walked forwards.
            for (int c = 0; c < 3; ++c) {
                const uint16_t corner = triangle.corners[order[c]];
                // A flagged corner belongs to the other half: at -x in the plain copy, back at +x
                // in the mirrored one.
                const bool mirrored = mirroredCopy != ((corner & kCornerMirroredSide) != 0);
                const FixedVec3& stored = model.points[corner & kCornerPointMask].position;
                const FixedVec3 position{mirrored ? -stored.x : stored.x, stored.y, stored.z};
                // Texture coordinates come from the position in the model's own axes, before the
                // frame, so the texture stays put on a part however it is turned.
                const TexCoord uv = MappingTexCoords(mapping, surface, position);
                drawn.p[c] = frame.Apply(Position(stored, mirrored));
                drawn.u[c] = uv.u;
                drawn.v[c] = uv.v;
            }
            out.push_back(drawn);
        }
    }
    if (!scene.subModels || lod != 0) return;
    for (const ObjectModel& sub : model.subModels) {
        // A full turn is 65536, so 16384 is a quarter turn. Then applies its argument first, so a
        // point turns about y, next about x and last about z.
        Frame local = RotationZ(sub.rotation[2] * 6.2831853f / 65536)
                          .Then(RotationX(static_cast<int16_t>(sub.rotation[0]) * 6.2831853f / 65536))
                          .Then(RotationY(static_cast<int16_t>(sub.rotation[1]) * 6.2831853f / 65536));
        // The scene's tilt replaces the steering wheel's own rotation; it is not added to it.
        if (sub.type == kModelTypeSteeringWheel) local = RotationX(scene.steeringTilt);
        local.offset = Position(sub.position, false);
        Gather(sub, frame.Then(local), 0, scene, out);
        if (sub.flags & kModelMirroredCopy) {
            // Mirror changes the model it is called on, so it gets a copy. The position is read
            // from the mirrored copy, while the rotation is the one worked out for the original.
            ObjectModel mirrored = sub;
            mirrored.Mirror();
            Frame other = local;
            other.offset = Position(mirrored.position, false);
            Gather(mirrored, frame.Then(other), 0, scene, out);
        }
    }
}

// Each of the 28 segments gives two triangles of tread and, on each side, two of wall and one of
// disc: 8 per segment, 224 per wheel.
void AddWheel(const TurntableWheel& wheel, std::vector<Triangle>& out) {
    const int segments = 28;
    const V3 hub{wheel.hub[0], wheel.hub[1], wheel.hub[2]};
    const float half = wheel.width / 2;
    const float rim = wheel.radius * 0.62f;
    const auto at = [&](float x, float r, int i) {
        const float a = 6.2831853f * i / segments;
        return hub + V3{x, r * dmath::Cos(a), r * dmath::Sin(a)};
    };
    const RgbColour tyre{34, 34, 36, 0}, wall{48, 48, 50, 0}, metal{170, 172, 176, 0};
    for (int i = 0; i < segments; ++i) {
        const auto quad = [&](V3 a, V3 b, V3 c, V3 d, RgbColour colour) {
            Triangle t;
            t.twoSided = true;
            t.colour = colour;
            t.p = {a, b, c};
            out.push_back(t);
            t.p = {a, c, d};
            out.push_back(t);
        };
        quad(at(-half, wheel.radius, i), at(-half, wheel.radius, i + 1), at(half, wheel.radius, i + 1),
             at(half, wheel.radius, i), tyre);
        for (float side : {-1.0f, 1.0f}) {
            const float x = side * half;
            const float inset = side * (half - 0.03f);
            V3 a = at(x, wheel.radius, i), b = at(x, wheel.radius, i + 1), c = at(x, rim, i + 1),
               d = at(x, rim, i);
            V3 e = at(inset, rim, i), f = at(inset, rim, i + 1), g = hub + V3{inset, 0, 0};
            if (side < 0) {
                std::swap(a, b);
                std::swap(c, d);
                std::swap(e, f);
            }
            quad(a, d, c, b, wall);
            Triangle t;
            t.twoSided = true;
            t.colour = (i % 4 == 0) ? RgbColour{90, 90, 94, 0} : metal;
            t.p = {g, f, e};
            out.push_back(t);
        }
    }
}

// The colour a picture gives at (u, v).
void Sample(const Triangle& t, float u, float v, const platform::Image* skin, float rgb[3]) {
    // White leaves the part's colour unchanged below, which is what None and a missing skin come
    // to.
    float texel[3] = {1, 1, 1};
    switch (t.picture) {
    case Picture::Skin:
        if (skin && !skin->pixels.empty()) {
            // Coordinates outside 0 to 1 take the edge pixel rather than wrap; u = 1 on a skin 512
            // wide gives 512, held to 511.
            const int32_t x = std::clamp(static_cast<int32_t>(u * skin->width), 0, skin->width - 1);
            const int32_t y = std::clamp(static_cast<int32_t>(v * skin->height), 0, skin->height - 1);
            const uint8_t* p = &skin->pixels[(static_cast<size_t>(y) * skin->width + x) * 3];
            for (int c = 0; c < 3; ++c) texel[c] = p[c] / 255.0f;
        }
        break;
    case Picture::Plate: {
        // A white plate with a dark border and characters.
        const float pu = u, pv = v * 4;
        const bool border = pu < 0.04f || pu > 0.96f || pv < 0.12f || pv > 0.88f;
        const bool glyph = pv > 0.3f && pv < 0.7f && std::fmod(pu * 9, 1.0f) > 0.3f && pu > 0.1f && pu < 0.9f;
        const float shade = border || glyph ? 0.1f : 0.95f;
        texel[0] = texel[1] = shade;
        texel[2] = border || glyph ? 0.1f : 0.85f;
        break;
    }
    case Picture::Mirror:
        texel[0] = 0.55f, texel[1] = 0.65f, texel[2] = 0.78f;
        break;
    case Picture::Clock: {
        // Two dials stand side by side, centred at u = 0.25 and 0.75, each with a radius of 0.4,
        // because 0.4 squared is 0.16.
        const float du = std::fmod(u * 2, 1.0f) - 0.5f, dv = v - 0.5f;
        const bool dial = du * du + dv * dv < 0.16f;
        texel[0] = texel[1] = texel[2] = dial ? 0.85f : 0.12f;
        break;
    }
    case Picture::None:
        break;
    }
    rgb[0] = texel[0] * t.colour.red / 255.0f;
    rgb[1] = texel[1] * t.colour.green / 255.0f;
    rgb[2] = texel[2] * t.colour.blue / 255.0f;
}

// The wheel's rim model at its hub: x along the axle, outwards (mirrored on
// the car's left), the rest in the wheel's plane.
void AddRim(const TurntableWheel& wheel, std::vector<Triangle>& out) {
    if (!wheel.rim) return;
    const float side = wheel.hub[0] < 0 ? -1.0f : 1.0f;
    const V3 hub{wheel.hub[0], wheel.hub[1], wheel.hub[2]};
    // Mirror flags are not looked at, so the rim has to be stored whole. The change of sign on the
    // left reverses the corner order, which does not matter for twoSided triangles.
    for (const ModelTriangle& triangle : wheel.rim->triangles) {
        if (triangle.lod != 0 || triangle.part >= wheel.rim->parts.entries.size()) continue;
        Triangle drawn;
        drawn.colour = wheel.rim->parts.entries[triangle.part].colour;
        drawn.twoSided = true;
        for (int c = 0; c < 3; ++c) {
            const FixedVec3& p = wheel.rim->points[triangle.corners[2 - c] & kCornerPointMask].position;
            drawn.p[c] = hub + V3{side * p.x * kFixedToMetres, p.y * kFixedToMetres, p.z * kFixedToMetres} * wheel.rimScale;
        }
        out.push_back(drawn);
    }
}

ShadowPoint Shadow(V3 p) {
    return {p.x, p.y, p.z};
}

} // namespace

// Depth starts at infinity so that the first triangle on a pixel passes the test. Halfway down a
// picture 100 high the shade is 222 - 20 = 202, with blue at 216.
TurntablePicture::TurntablePicture(int32_t w, int32_t h)
    : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4),
      depth(static_cast<size_t>(w) * h, std::numeric_limits<float>::infinity()),
      covered(static_cast<size_t>(w) * h, 0) {
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            const uint8_t shade = static_cast<uint8_t>(222 - 40 * y / std::max(1, h));
            p[0] = shade;
            p[1] = shade;
            p[2] = static_cast<uint8_t>(std::min(255, shade + 14));
            p[3] = 255;
        }
    }
}

TurntablePicture::TurntablePicture(int32_t w, int32_t h, RgbColour plain)
    : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4),
      depth(static_cast<size_t>(w) * h, std::numeric_limits<float>::infinity()),
      covered(static_cast<size_t>(w) * h, 0) {
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = plain.red;
        rgba[i + 1] = plain.green;
        rgba[i + 2] = plain.blue;
        rgba[i + 3] = 255;
    }
}

int32_t TurntablePicture::CoveredPixels() const {
    return static_cast<int32_t>(std::count(covered.begin(), covered.end(), uint8_t{1}));
}

// The rectangle must lie inside the picture: pixels are kept to the rectangle's edges, not to the
// picture's.
void DrawTurntable(TurntablePicture& picture, const TurntableScene& scene, const TurntableView& view,
                   int32_t x0, int32_t y0, int32_t w, int32_t h) {
    std::vector<Triangle> triangles;
    if (scene.model) Gather(*scene.model, Frame(), scene.lod, scene, triangles);
    for (const TurntableWheel& wheel : scene.wheels) {
        AddWheel(wheel, triangles);
        AddRim(wheel, triangles);
    }

    const V3 lookAt{view.lookAt[0], view.lookAt[1], view.lookAt[2]};
    const float ce = dmath::Cos(view.elevation);
    // Heading 0 at elevation 0 puts the eye on the +x side of the look-at point; a growing heading
    // swings it towards +y.
    const V3 eye = lookAt + V3{ce * dmath::Cos(view.heading), ce * dmath::Sin(view.heading), dmath::Sin(view.elevation)} *
                                view.distance;
    const V3 forward = Unit(lookAt - eye);
    // This cross product vanishes when looking straight up or down, so the elevation must stay
    // short of a quarter turn either way.
    const V3 right = Unit(Cross(forward, {0, 0, 1}));
    const V3 up = Cross(right, forward);
    // Points towards the sun. It is built from the camera's axes, so the light comes from above,
    // behind and to the left of the viewer whichever way the model is seen.
    const V3 light = Unit(forward * -0.55f + up * 0.75f - right * 0.35f);
    // The focal length in pixels: a rectangle 400 high with a field of view of 0.55 gives 400 / (2
    // x 0.282), about 709.
    const float focal = h / (2 * dmath::Tan(0.5f * view.fieldOfView));
    const float cx = x0 + w / 2.0f, cy = y0 + h / 2.0f;

    std::unique_ptr<ShadowMap> shadow;
    if (scene.floor) {
        // A floor round the model, far wider than the view.
        const float reach = view.distance * 6, z = scene.floorHeight;
        const V3 a{lookAt.x - reach, lookAt.y - reach, z}, b{lookAt.x + reach, lookAt.y - reach, z},
            c{lookAt.x + reach, lookAt.y + reach, z}, d{lookAt.x - reach, lookAt.y + reach, z};
        Triangle floor;
        floor.colour = scene.floorColour;
        floor.floor = true;
        floor.p = {a, b, c};
        triangles.push_back(floor);
        floor.p = {a, c, d};
        triangles.push_back(floor);
        shadow = std::make_unique<ShadowMap>(Shadow(light), 512);
        for (const Triangle& m : triangles)
            if (!m.floor)
                for (const V3& p : m.p) shadow->Cover(Shadow(p));
        for (const Triangle& m : triangles)
            if (!m.floor) shadow->Add({Shadow(m.p[0]), Shadow(m.p[1]), Shadow(m.p[2])});
    }

    for (const Triangle& t : triangles) {
        V3 normal = Unit(Cross(t.p[1] - t.p[0], t.p[2] - t.p[0]));
        if (Dot(normal, eye - t.p[0]) <= 0) {
            if (!t.twoSided) continue; // seen from behind
            normal = normal * -1;
        }
        // A face square to the sun gets 1, one at 60 degrees 0.38 + 0.31 = 0.69, and one turned
        // away keeps 0.38.
        const float lit = t.floor ? 1.0f : 0.38f + 0.62f * std::max(0.0f, Dot(normal, light));
        float sx[3], sy[3], sz[3];
        bool behind = false;
        for (int c = 0; c < 3; ++c) {
            const V3 d = t.p[c] - eye;
            sz[c] = Dot(d, forward);
            // A triangle with even one corner nearer than 0.1 m, or behind the eye, is dropped
            // whole. There is no clipping, and projecting with a zero or negative depth would give
            // meaningless corners.
            if (sz[c] < 0.1f) behind = true;
            sx[c] = cx + view.widthScale * focal * Dot(d, right) / sz[c];
            sy[c] = cy - focal * Dot(d, up) / sz[c];
        }
        if (behind) continue;
        // Twice the signed area. Its sign depends on the corner order, but the weights below
        // divide by it and come out positive inside either way. A triangle seen edge-on has next
        // to none and is skipped.
        const float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
        if (std::fabs(area) < 1e-6f) continue;
        const int32_t left = std::max(x0, static_cast<int32_t>(std::floor(std::min({sx[0], sx[1], sx[2]}))));
        const int32_t rightEdge =
            std::min(x0 + w - 1, static_cast<int32_t>(std::ceil(std::max({sx[0], sx[1], sx[2]}))));
        const int32_t top = std::max(y0, static_cast<int32_t>(std::floor(std::min({sy[0], sy[1], sy[2]}))));
        const int32_t bottom =
            std::min(y0 + h - 1, static_cast<int32_t>(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
        for (int32_t py = top; py <= bottom; ++py) {
            for (int32_t px = left; px <= rightEdge; ++px) {
                const float fx = px + 0.5f, fy = py + 0.5f;
                float b[3];
                // Each weight is 1 at its own corner and 0 along the opposite side. At corner 0
                // the expression equals the area, so b[0] = 1.
                b[0] = ((sx[1] - fx) * (sy[2] - fy) - (sx[2] - fx) * (sy[1] - fy)) / area;
                b[1] = ((sx[2] - fx) * (sy[0] - fy) - (sx[0] - fx) * (sy[2] - fy)) / area;
                b[2] = 1 - b[0] - b[1];
                if (b[0] < 0 || b[1] < 0 || b[2] < 0) continue;
                // Perspective-correct: interpolate over 1/z.
                float inverse = 0, u = 0, v = 0;
                V3 at;
                for (int c = 0; c < 3; ++c) {
                    // Midway on screen between depths 2 and 6, 1/z is (1/2 + 1/6) / 2 = 1/3, so
                    // the depth is 3, not 4. The sums of u, v and position are multiplied back by
                    // z below.
                    inverse += b[c] / sz[c];
                    u += b[c] * t.u[c] / sz[c];
                    v += b[c] * t.v[c] / sz[c];
                    at = at + t.p[c] * (b[c] / sz[c]);
                }
                const float z = 1 / inverse;
                const size_t index = static_cast<size_t>(py) * picture.width + px;
                float& depth = picture.depth[index];
                // Where depths tie, the triangle drawn first stays.
                if (z >= depth) continue;
                depth = z;
                float rgb[3];
                Sample(t, u * z, v * z, scene.skin, rgb);
                const float shade = t.floor && shadow && shadow->Shaded(Shadow(at * z), 0.02f) ? lit * 0.55f : lit;
                uint8_t* p = &picture.rgba[index * 4];
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>(std::clamp(rgb[c] * shade * 255, 0.0f, 255.0f));
                picture.covered[index] = t.floor ? 0 : 1;
            }
        }
    }
}

} // namespace qv::datagen

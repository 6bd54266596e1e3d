/*
 * Keeps the world, view and projection transforms in one shared state and turns them into
 * vertex-shader constants. The setters store a matrix and pass it to the device when one is
 * active, but leave the shader registers alone. Those are filled when a constant block is chosen,
 * which runs its virtual Upload over the state as it stands, so set the transforms first. A car
 * block lends its inverse world to the shared light matrix for the base upload, then adds
 * light-map, eye and reflection constants.
 */
#include "gfx/transforms.h"

#include "gfx/render_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

// The world setters write world and inverseWorld together; assigning world directly would leave
// the inverse stale for the car block.
TransformState g_transforms;
ShaderConstantBlock g_defaultConstants;

namespace {

DeviceMatrix ToDevice(const Matrix4x4& m) {
    DeviceMatrix out;
    std::memcpy(out.data(), m.m, sizeof m.m);
    return out;
}

// Transposes its own copy, so each of the four registers holds one column and a dot product with a
// row-vector point gives one output component.
void UploadMatrix(uint32_t reg, Matrix4x4 m) {
    m.Transpose();
    if (Device* device = ActiveDevice()) device->SetVertexShaderConstant(reg, &m.m[0][0], 4);
}

void UploadVector(uint32_t reg, const Vec4f& v) {
    const float values[4] = {v.x, v.y, v.z, v.w};
    if (Device* device = ActiveDevice()) device->SetVertexShaderConstant(reg, values, 1);
}

Matrix4x4 WithoutTranslation(Matrix4x4 m) {
    m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
    return m;
}

} // namespace

// --- Matrix4x4 -------------------------------------------------------------------------
void Matrix4x4::Multiply(Matrix4x4& result, const Matrix4x4& other) const {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m[i][0] * other.m[0][j] + m[i][1] * other.m[1][j] + m[i][2] * other.m[2][j] +
                        m[i][3] * other.m[3][j];
    result = r;
}

void Matrix4x4::SetIdentity() {
    *this = Matrix4x4{};
}

void Matrix4x4::SetScaleDiagonal(float x, float y, float z) {
    std::memset(m, 0, sizeof m);
    m[0][0] = x;
    m[1][1] = y;
    m[2][2] = z;
    m[3][3] = 1.0f;
}

void Matrix4x4::ScaleColumns(float a, float b, float c) {
    for (auto& row : m) {
        row[0] *= a;
        row[1] *= b;
        row[2] *= c;
    }
}

void Matrix4x4::Transpose() {
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) std::swap(m[i][j], m[j][i]);
}

bool Matrix4x4::InvertInto(Matrix4x4& out) const {
    // Gauss-Jordan elimination with partial pivoting, in double.
    double a[4][8];
    // The left half is the matrix, the right half the identity; reducing the left to identity
    // turns the right into the inverse.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j) a[i][j] = j < 4 ? m[i][j] : (j - 4 == i ? 1.0 : 0.0);
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        for (int row = column + 1; row < 4; ++row)
            if (std::fabs(a[row][column]) > std::fabs(a[pivot][column])) pivot = row;
        if (a[pivot][column] == 0.0) return false;
        if (pivot != column)
            for (int j = 0; j < 8; ++j) std::swap(a[pivot][j], a[column][j]);
        const double scale = 1.0 / a[column][column];
        for (int j = 0; j < 8; ++j) a[column][j] *= scale;
        for (int row = 0; row < 4; ++row) {
            if (row == column || a[row][column] == 0.0) continue;
            // Saved first, because the loop zeroes a[row][column] at j == column while later
            // columns still need it.
            const double factor = a[row][column];
            for (int j = 0; j < 8; ++j) a[row][j] -= factor * a[column][j];
        }
    }
    // out is first written here, after the last failure exit, so Invert can pass its own matrix
    // and keep it on failure.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out.m[i][j] = static_cast<float>(a[i][j + 4]);
    return true;
}

bool Matrix4x4::Invert() {
    return InvertInto(*this);
}

Vec4f TransformPoint(const Vec3f& p, const Matrix4x4& t) {
    const auto& m = t.m;
    return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
            p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
            p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2],
            p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3]};
}

Matrix4x4 OrthographicMatrix(float width, float height, float nearZ, float farZ) {
    Matrix4x4 r;
    r.SetScaleDiagonal(2.0f / width, 2.0f / height, 1.0f / (farZ - nearZ));
    // Depth becomes (z - near) / (far - near): with near 1 and far 101, z = 51 gives 0.5.
    r.m[3][2] = nearZ / (nearZ - farZ);
    return r;
}

// --- transforms ---------------------------------------------------------------------------
void SetPerspectiveProjection(float w, float n, float f, float ox, float oy) {
    g_transforms.viewWidth = w;
    const Viewport& v = g_renderEngine.viewport;
    const float aspect = v.height == 0 ? 1.0f : static_cast<float>(v.width) / static_cast<float>(v.height);
    Matrix4x4& p = g_transforms.projection;
    // w is the view width at depth 1. The aspect factor keeps pixels square: 800 x 600 with w = 2
    // gives scales 1 and 1.333.
    p.SetScaleDiagonal(2.0f / w, aspect * 2.0f / w, f / (f - n));
    p.m[2][0] = ox;
    p.m[2][1] = oy;
    // Output w becomes z, so the divide turns ox and oy into constant screen offsets and takes
    // depth from 0 at n to 1 at f.
    p.m[2][3] = 1.0f;
    p.m[3][2] = -n * f / (f - n);
    p.m[3][3] = 0.0f;
    if (Device* device = ActiveDevice()) device->SetTransform(TS_PROJECTION, ToDevice(p));
}

void SetProjectionMatrix(const Matrix4x4& matrix) {
    g_transforms.projection = matrix;
    if (Device* device = ActiveDevice()) device->SetTransform(TS_PROJECTION, ToDevice(matrix));
}

void SetWorldIdentity() {
    g_transforms.world.SetIdentity();
    g_transforms.inverseWorld.SetIdentity();
    if (Device* device = ActiveDevice()) device->SetTransform(TS_WORLD, ToDevice(g_transforms.world));
}

void SetWorldMatrix(const Matrix4x4& matrix) {
    g_transforms.world = matrix;
    // A singular world matrix, such as one with a zero scale, gets an identity inverse rather than
    // keeping the previous one.
    if (!matrix.InvertInto(g_transforms.inverseWorld)) g_transforms.inverseWorld.SetIdentity();
    if (Device* device = ActiveDevice()) device->SetTransform(TS_WORLD, ToDevice(matrix));
}

void SetViewIdentity() {
    SetViewMatrix(Matrix4x4{});
}

void SetViewMatrix(const Matrix4x4& matrix) {
    g_transforms.view = matrix;
    if (Device* device = ActiveDevice()) device->SetTransform(TS_VIEW, ToDevice(matrix));
}

void UseDefaultShaderConstants() {
    g_transforms.block = nullptr;
    g_defaultConstants.Upload();
}

// Only the pointer is kept, so the block must stay alive while it is current.
void UseShaderConstantBlock(ShaderConstantBlock* block) {
    g_transforms.block = block;
    (block ? block : &g_defaultConstants)->Upload();
}

void SetFixedShaderConstants() {
    Device* device = ActiveDevice();
    if (!device) return;
    const float c93[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const float c95[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float c92[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    device->SetVertexShaderConstant(93, c93, 1);
    device->SetVertexShaderConstant(95, c95, 1);
    device->SetVertexShaderConstant(92, c92, 1);
}

// --- constant blocks ------------------------------------------------------------------------
void ShaderConstantBlock::Upload() {
    const Matrix4x4& light = g_transforms.light;
    const Vec4f& s = skyAmbientColour;
    const Vec4f& g = groundAmbientFactor;
    UploadVector(6, lightColour);
    UploadVector(7, {light.m[2][0] + light.m[3][0], light.m[2][1] + light.m[3][1],
                     light.m[2][2] + light.m[3][2], light.m[2][3] + light.m[3][3]});
    // c8 is the mean and c9 half the difference of sky and ground, where ground is sky times its
    // factor. So c8 + c9 gives back the sky and c8 - c9 the ground: sky 0.8 with factor 0.5
    // uploads 0.6 and 0.2. The w terms use the factor unmultiplied.
    UploadVector(8, {(s.x + g.x * s.x) / 2, (s.y + g.y * s.y) / 2, (s.z + g.z * s.z) / 2, (s.w + g.w) / 2});
    UploadVector(9, {(s.x - g.x * s.x) / 2, (s.y - g.y * s.y) / 2, (s.z - g.z * s.z) / 2, (s.w - g.w) / 2});
    const Vec4f direction = TransformPoint(lightDirection, light);
    UploadVector(10, {direction.x, direction.y, direction.z, 0.0f});
    Matrix4x4 worldView;
    g_transforms.world.Multiply(worldView, g_transforms.view);
    worldView.Multiply(g_transforms.worldViewProjection, g_transforms.projection);
    UploadMatrix(0, g_transforms.worldViewProjection);
}

// The base upload passes light through t.light, so the inverse world goes in first to bring it
// into the car's space, and identity goes back afterwards for other blocks. Read lightMapTexture
// after this call, which sets it.
void CarConstantBlock::Upload() {
    TransformState& t = g_transforms;
    t.light = WithoutTranslation(t.inverseWorld);
    ShaderConstantBlock::Upload();
    t.light.SetIdentity();

    // Maps texture coordinates to world space: row 0 is the across axis, row 1 the along axis with
    // slope as its rise.
    Matrix4x4 p;
    const float side = lightMap && lightMap->side > 0 ? static_cast<float>(lightMap->side) : 1.0f;
    p.m[0][0] = side * scaleAcross * headingCos;
    p.m[0][1] = -side * scaleAcross * headingSin;
    p.m[1][0] = side * scaleAlong * headingSin;
    p.m[1][1] = side * scaleAlong * headingCos;
    p.m[1][2] = slope * side * scaleAlong;
    Matrix4x4 uploaded;
    Vec4f clampLow{0, 0, 1, 1}, clampHigh{1, 1, 1, 1};
    // These tests keep the tile step positive, the divisors non-zero and the clamp range ordered.
    // Otherwise identity and texture 0 are used.
    if (lightMap && lightMap->side > lightMap->overlap && lightMap->tilesPerTexture > 0 &&
        lightMap->textureCount > 0) {
        const LightMapStrip& lm = *lightMap;
        const int32_t step = lm.side - lm.overlap;
        // Pixel position along the strip, moved back half an overlap and wrapped at the start.
        // With length 1000, overlap 8 and side 128, position 0.5 gives 496: tile 4 at step 120, 16
        // pixels in, so v = (16 + 4) / 128.
        int32_t b = std::max(static_cast<int32_t>(static_cast<float>(lm.stripLength) * positionAlong), 0) -
                    lm.overlap / 2;
        if (b < 0) b += lm.stripLength;
        const int32_t tile = b / step;
        // The texture index is clamped so a car past the strip's end reads the last texture.
        lightMapTexture = std::clamp(tile / lm.tilesPerTexture, 0, lm.textureCount - 1);
        const int32_t column = tile % lm.tilesPerTexture;
        const float u =
            (static_cast<float>(column) + lateralPosition) * static_cast<float>(lm.stripWidth) / side;
        const float v = (static_cast<float>(b - step * tile) + static_cast<float>(lm.overlap) / 2.0f) / side;
        const Vec4f origin = TransformPoint({u, v, 0.0f}, WithoutTranslation(p));
        // Picks the translation that puts texture point (u, v) at the car's world position.
        p.m[3][0] = t.world.m[3][0] - origin.x;
        p.m[3][1] = t.world.m[3][1] - origin.y;
        p.m[3][2] = t.world.m[3][2] - origin.z;
        Matrix4x4 toObject;
        p.Multiply(toObject, t.inverseWorld);
        // Turns texture-to-object into object-to-texture. A zero scaleAcross or scaleAlong makes
        // it singular, which gives identity.
        if (!toObject.InvertInto(uploaded)) uploaded.SetIdentity();
        const float c = static_cast<float>(lm.tilesPerTexture);
        // Half a texel inside the tile, so filtering does not blend in the next column: column 2
        // of 4 with side 128 spans 0.5039 to 0.7461.
        clampLow = {static_cast<float>(column) / c + 0.5f / side, 0, 0, 1};
        clampHigh = {static_cast<float>(column + 1) / c - 0.5f / side, 1, 0, 1};
    } else {
        lightMapTexture = 0;
    }
    UploadMatrix(12, uploaded);
    UploadVector(16, clampLow);
    UploadVector(17, clampHigh);

    Matrix4x4 worldView, eye;
    t.world.Multiply(worldView, t.view);
    if (!worldView.InvertInto(eye)) eye.SetIdentity();
    // The last row of the inverse is the camera's origin in object space.
    UploadVector(30, {eye.m[3][0], eye.m[3][1], eye.m[3][2], eye.m[3][3]});

    Matrix4x4 r;
    // Takes direction components from -1..1 to 0..1: with scales 1 and 0, x = -1 gives 1 and x = 1
    // gives 0.
    r.m[0][0] = r.m[1][1] = -0.5f * t.reflectionScaleX;
    r.m[0][1] = 0.5f * t.reflectionScaleY;
    r.m[1][0] = -0.5f * t.reflectionScaleY;
    r.m[2][2] = -2.0f;
    r.m[3][0] = 0.5f;
    r.m[3][1] = 0.5f;
    r.m[3][2] = 0.2f;
    Matrix4x4 reflection;
    // Without the translation, the reflection turns with the car but does not shift as it moves.
    WithoutTranslation(t.world).Multiply(reflection, r);
    UploadMatrix(31, reflection);
    UploadVector(36, {0, 0, 0, shineStrength});
    UploadVector(35, {0.5f, 0.5f, 1, 1});
}

} // namespace qv

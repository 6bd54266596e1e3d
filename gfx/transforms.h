// Transforms and vertex-shader constants.
//
// The engine keeps the world, view and projection transforms itself (and
// sets them on the device for fixed-function draws) and feeds the vertex
// shaders through a fixed map of constant registers (docs/graphics-device.md):
// c0-c3 world x view x projection, c6-c10 lighting, c12-c17 the light map,
// c30-c36 reflection, c90 fog, c92/c93/c95 fixed values. A
// `ShaderConstantBlock` uploads the per-object constants; the default block
// serves everything, a car's block also maps the world light map and the
// reflection onto the car. `Matrix4x4` is row-major with points as row
// vectors (rows 0-2 the axes, row 3 the translation). Main thread only.
#pragma once

#include <cstdint>

namespace qv {

struct Matrix4x4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    // result = this x other (result may be either operand).
    void Multiply(Matrix4x4& result, const Matrix4x4& other) const;
    void SetIdentity();
    void SetScaleDiagonal(float x, float y, float z);
    void ScaleColumns(float a, float b, float c);
    void Transpose();
    // False (and unchanged) for a singular matrix.
    bool Invert();
    bool InvertInto(Matrix4x4& out) const;
};

struct Vec3f {
    float x = 0, y = 0, z = 0;
};
struct Vec4f {
    float x = 0, y = 0, z = 0, w = 0;
};

// (x, y, z, 1) x matrix, without the divide.
Vec4f TransformPoint(const Vec3f& point, const Matrix4x4& matrix);
// An orthographic projection of a w x h view, depth near..far to 0..1.
Matrix4x4 OrthographicMatrix(float width, float height, float nearZ, float farZ);

class ShaderConstantBlock {
public:
    virtual ~ShaderConstantBlock() = default;
    virtual void Upload();

    Vec4f lightColour{1, 1, 1, 0};
    Vec4f groundAmbientFactor{1, 1, 1, 1};
    Vec4f skyAmbientColour{1, 1, 1, 1};
    Vec3f lightDirection{0, 0, 1};
};

// What the light map under a car is made of (filled by the light-map code).
struct LightMapStrip {
    int32_t stripLength = 0; // pixels
    int32_t side = 0;
    int32_t overlap = 0;
    int32_t tilesPerTexture = 1;
    int32_t stripWidth = 0;
    int32_t textureCount = 0;
};

class CarConstantBlock : public ShaderConstantBlock {
public:
    void Upload() override;

    float lateralPosition = 0.0f;
    float positionAlong = 0.0f;
    float scaleAcross = 0.0f;
    float scaleAlong = 0.0f;
    float headingSin = 0.0f;
    float headingCos = 1.0f;
    float slope = 0.0f;
    const LightMapStrip* lightMap = nullptr;
    int32_t lightMapTexture = 0; // out: the texture under the car, below the texture count
    float shineStrength = 0.0f;
};

struct TransformState {
    Matrix4x4 projection;
    Matrix4x4 view;
    Matrix4x4 world;
    Matrix4x4 inverseWorld;
    Matrix4x4 light; // identity except while a car block uploads
    Matrix4x4 worldViewProjection;
    ShaderConstantBlock* block = nullptr; // none: the default block
    float viewWidth = 1.0f;
    float reflectionScaleX = 1.0f;
    float reflectionScaleY = 0.0f;
};
extern TransformState g_transforms;
extern ShaderConstantBlock g_defaultConstants;

void SetPerspectiveProjection(float viewWidth, float nearZ, float farZ, float offCentreX, float offCentreY);
// Any other projection (the orthographic views).
void SetProjectionMatrix(const Matrix4x4& matrix);
void SetWorldIdentity();
void SetWorldMatrix(const Matrix4x4& matrix);
void SetViewIdentity();
void SetViewMatrix(const Matrix4x4& matrix);
void UseDefaultShaderConstants();
void UseShaderConstantBlock(ShaderConstantBlock* block);
// c92, c93 and c95, set at device creation and after every restore.
void SetFixedShaderConstants();

} // namespace qv

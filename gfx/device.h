// The render device: the one interface the graphics engine draws through.
//
// A backend implements `Device`: the recording device beside this header
// (tests, benches, headless runs) and the OpenGL backend in gfx/gl/. The
// interface is the small set of device calls the engine makes, with the
// numbering of the classic fixed-function device it was designed against:
// render states 0-171, stage states 0-28, format codes, vertex format (FVF)
// codes, pools, usages and lock flags keep those numbers, so the state cache
// indexes by them and a recorded log reads like the engine's own design.
// Which numbers a backend must honour is the contract in
// docs/graphics-device.md (gfx/device_contract.h holds it as code).
//
// One object is both the adapter list (queries valid from creation) and,
// after `CreateDevice` succeeded, the device. Resources are typed handles;
// every handle a call hands out is released exactly once, and a backend
// catches a handle used after its release. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// --- numbers ----------------------------------------------------------------------
enum RenderState : uint32_t {
    RS_ZENABLE = 7,
    RS_FILLMODE = 8,
    RS_SHADEMODE = 9,
    RS_LINEPATTERN = 10,
    RS_ZWRITEENABLE = 14,
    RS_ALPHATESTENABLE = 15,
    RS_LASTPIXEL = 16,
    RS_SRCBLEND = 19,
    RS_DESTBLEND = 20,
    RS_CULLMODE = 22,
    RS_ZFUNC = 23,
    RS_ALPHAREF = 24,
    RS_ALPHAFUNC = 25,
    RS_DITHERENABLE = 26,
    RS_ALPHABLENDENABLE = 27,
    RS_FOGENABLE = 28,
    RS_SPECULARENABLE = 29,
    RS_ZVISIBLE = 30,
    RS_FOGCOLOR = 34,
    RS_FOGTABLEMODE = 35,
    RS_FOGSTART = 36,
    RS_FOGEND = 37,
    RS_FOGDENSITY = 38,
    RS_EDGEANTIALIAS = 40,
    RS_ZBIAS = 47,
    RS_RANGEFOGENABLE = 48,
    RS_STENCILENABLE = 52,
    RS_STENCILFAIL = 53,
    RS_STENCILZFAIL = 54,
    RS_STENCILPASS = 55,
    RS_STENCILFUNC = 56,
    RS_STENCILREF = 57,
    RS_STENCILMASK = 58,
    RS_STENCILWRITEMASK = 59,
    RS_TEXTUREFACTOR = 60,
    RS_WRAP0 = 128,
    RS_CLIPPING = 136,
    RS_LIGHTING = 137,
    RS_AMBIENT = 139,
    RS_FOGVERTEXMODE = 140,
    RS_COLORVERTEX = 141,
    RS_LOCALVIEWER = 142,
    RS_NORMALIZENORMALS = 143,
    RS_DIFFUSEMATERIALSOURCE = 145,
    RS_SPECULARMATERIALSOURCE = 146,
    RS_AMBIENTMATERIALSOURCE = 147,
    RS_EMISSIVEMATERIALSOURCE = 148,
    RS_VERTEXBLEND = 151,
    RS_CLIPPLANEENABLE = 152,
    RS_SOFTWAREVERTEXPROCESSING = 153,
    RS_POINTSIZE = 154,
    RS_POINTSIZE_MIN = 155,
    RS_POINTSPRITEENABLE = 156,
    RS_POINTSCALEENABLE = 157,
    RS_POINTSCALE_A = 158,
    RS_POINTSCALE_B = 159,
    RS_POINTSCALE_C = 160,
    RS_MULTISAMPLEANTIALIAS = 161,
    RS_MULTISAMPLEMASK = 162,
    RS_PATCHEDGESTYLE = 163,
    RS_PATCHSEGMENTS = 164,
    RS_DEBUGMONITORTOKEN = 165,
    RS_POINTSIZE_MAX = 166,
    RS_INDEXEDVERTEXBLENDENABLE = 167,
    RS_COLORWRITEENABLE = 168,
    RS_TWEENFACTOR = 170,
    RS_BLENDOP = 171,
};
inline constexpr uint32_t kRenderStateCount = 172;

enum StageState : uint32_t {
    TSS_COLOROP = 1,
    TSS_COLORARG1 = 2,
    TSS_COLORARG2 = 3,
    TSS_ALPHAOP = 4,
    TSS_ALPHAARG1 = 5,
    TSS_ALPHAARG2 = 6,
    TSS_TEXCOORDINDEX = 11,
    TSS_ADDRESSU = 13,
    TSS_ADDRESSV = 14,
    TSS_BORDERCOLOR = 15,
    TSS_MAGFILTER = 16,
    TSS_MINFILTER = 17,
    TSS_MIPFILTER = 18,
    TSS_MIPMAPLODBIAS = 19,
    TSS_MAXMIPLEVEL = 20,
    TSS_MAXANISOTROPY = 21,
    TSS_BUMPENVLSCALE = 22,
    TSS_BUMPENVLOFFSET = 23,
    TSS_TEXTURETRANSFORMFLAGS = 24,
    TSS_ADDRESSW = 25,
    TSS_COLORARG0 = 26,
    TSS_ALPHAARG0 = 27,
    TSS_RESULTARG = 28,
};
inline constexpr uint32_t kStageStateCount = 29;
inline constexpr uint32_t kStageCount = 8;

enum TextureOp : uint32_t {
    TOP_DISABLE = 1,
    TOP_SELECTARG1 = 2,
    TOP_SELECTARG2 = 3,
    TOP_MODULATE = 4,
    TOP_MODULATE2X = 5,
    TOP_MODULATE4X = 6,
    TOP_ADD = 7,
    TOP_ADDSIGNED = 8,
    TOP_BLENDDIFFUSEALPHA = 12,
    TOP_BLENDTEXTUREALPHA = 13,
    TOP_BLENDCURRENTALPHA = 16,
};
enum TextureArg : uint32_t {
    TA_DIFFUSE = 0,
    TA_CURRENT = 1,
    TA_TEXTURE = 2,
    TA_TFACTOR = 3,
    TA_SPECULAR = 4,
    TA_COMPLEMENT = 0x10,
    TA_ALPHAREPLICATE = 0x20,
};
enum TextureFilter : uint32_t { TEXF_NONE = 0, TEXF_POINT = 1, TEXF_LINEAR = 2, TEXF_ANISOTROPIC = 3 };
enum TextureAddress : uint32_t {
    TADDRESS_WRAP = 1,
    TADDRESS_MIRROR = 2,
    TADDRESS_CLAMP = 3,
    TADDRESS_BORDER = 4
};
enum Blend : uint32_t {
    BLEND_ZERO = 1,
    BLEND_ONE = 2,
    BLEND_SRCCOLOR = 3,
    BLEND_INVSRCCOLOR = 4,
    BLEND_SRCALPHA = 5,
    BLEND_INVSRCALPHA = 6,
    BLEND_DESTALPHA = 7,
    BLEND_INVDESTALPHA = 8,
    BLEND_DESTCOLOR = 9,
    BLEND_INVDESTCOLOR = 10,
};
enum Cull : uint32_t { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum Compare : uint32_t {
    CMP_NEVER = 1,
    CMP_LESS = 2,
    CMP_EQUAL = 3,
    CMP_LESSEQUAL = 4,
    CMP_GREATER = 5,
    CMP_NOTEQUAL = 6,
    CMP_GREATEREQUAL = 7,
    CMP_ALWAYS = 8,
};
enum FillMode : uint32_t { FILL_POINT = 1, FILL_WIREFRAME = 2, FILL_SOLID = 3 };
enum FogMode : uint32_t { FOG_NONE = 0, FOG_EXP = 1, FOG_EXP2 = 2, FOG_LINEAR = 3 };
enum TextureTransformFlags : uint32_t { TTFF_DISABLE = 0, TTFF_COUNT2 = 2, TTFF_COUNT3 = 3 };
inline constexpr uint32_t TSS_TCI_CAMERASPACEPOSITION = 0x20000;

enum Format : uint32_t {
    FMT_UNKNOWN = 0,
    FMT_A8R8G8B8 = 21,
    FMT_X8R8G8B8 = 22,
    FMT_R5G6B5 = 23,
    FMT_X1R5G5B5 = 24,
    FMT_A1R5G5B5 = 25,
    FMT_A4R4G4B4 = 26,
    FMT_L8 = 50,
    FMT_D16_LOCKABLE = 70,
    FMT_D32 = 71,
    FMT_D15S1 = 73,
    FMT_D24S8 = 75,
    FMT_D16 = 80,
    FMT_D24X8 = 77,
    FMT_D24X4S4 = 79,
    FMT_INDEX16 = 101,
    FMT_INDEX32 = 102,
    FMT_DXT1 = 0x31545844, // 'D','X','T','1'
    FMT_DXT3 = 0x33545844, // 'D','X','T','3'
};
enum Pool : uint32_t { POOL_DEFAULT = 0, POOL_MANAGED = 1, POOL_SYSTEMMEM = 2 };
enum Usage : uint32_t {
    USAGE_RENDERTARGET = 0x1,
    USAGE_DEPTHSTENCIL = 0x2,
    USAGE_WRITEONLY = 0x8,
    USAGE_SOFTWAREPROCESSING = 0x10,
    USAGE_DYNAMIC = 0x200,
};
enum LockFlags : uint32_t {
    LOCK_READONLY = 0x10,
    LOCK_NOSYSLOCK = 0x800,
    LOCK_NOOVERWRITE = 0x1000,
    LOCK_DISCARD = 0x2000,
};
enum Fvf : uint32_t {
    FVF_XYZ = 0x002,
    FVF_XYZRHW = 0x004,
    FVF_NORMAL = 0x010,
    FVF_DIFFUSE = 0x040,
    FVF_SPECULAR = 0x080,
    FVF_TEX1 = 0x100,
    FVF_TEX2 = 0x200,
};
enum TransformType : uint32_t { TS_VIEW = 2, TS_PROJECTION = 3, TS_TEXTURE0 = 16, TS_WORLD = 256 };
enum ClearFlags : uint32_t { CLEAR_TARGET = 1, CLEAR_ZBUFFER = 2, CLEAR_STENCIL = 4 };
enum PrimitiveType : uint32_t { PT_TRIANGLELIST = 4 };
enum VertexProcessing : uint32_t {
    CREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
    CREATE_HARDWARE_VERTEXPROCESSING = 0x40,
    CREATE_MIXED_VERTEXPROCESSING = 0x80,
};
enum MultisampleType : uint32_t { MULTISAMPLE_NONE = 0 };
inline constexpr uint32_t kPresentIntervalDefault = 0;
inline constexpr uint32_t kPresentIntervalOne = 1;
inline constexpr uint32_t kPresentIntervalImmediate = 0x80000000u;

// Device calls answer with one of these.
enum class DeviceResult : uint8_t { OK, FAILED, LOST, NOT_RESET };

// --- handles -----------------------------------------------------------------------
// A handle is a number the backend gave out; 0 is none.
template <typename Tag> struct Handle {
    uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(Handle, Handle) = default;
};
using TextureHandle = Handle<struct TextureTag>;
using SurfaceHandle = Handle<struct SurfaceTag>;
using VertexBufferHandle = Handle<struct VertexBufferTag>;
using IndexBufferHandle = Handle<struct IndexBufferTag>;

// A vertex shader handle is odd and an FVF code even, so `SetVertexShader`
// takes either as one value.
using ShaderValue = uint32_t;
inline constexpr bool IsShaderHandle(ShaderValue value) {
    return (value & 1u) != 0;
}

// --- records ------------------------------------------------------------------------
struct DisplayModeDesc {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refreshRate = 0;
    Format format = FMT_UNKNOWN;
    friend bool operator==(const DisplayModeDesc&, const DisplayModeDesc&) = default;
};

struct AdapterIdentifier {
    std::string driver;
    std::string description;
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
};

// What the engine reads of the device's capabilities.
struct DeviceCaps {
    bool canRenderWindowed = true;
    bool hardwareTransformAndLight = true;
    uint32_t vertexShaderVersion = 0x0101; // major << 8 | minor
    uint32_t pixelShaderVersion = 0;
    uint32_t maxTextureWidth = 4096;
    uint32_t maxTextureHeight = 4096;
    uint32_t maxAnisotropy = 1;
    uint32_t maxSimultaneousTextures = 2;
    uint32_t maxVertexShaderConstants = 96;
};

struct PresentParameters {
    uint32_t backBufferWidth = 0;
    uint32_t backBufferHeight = 0;
    Format backBufferFormat = FMT_UNKNOWN;
    uint32_t backBufferCount = 1;
    uint32_t multisampleType = MULTISAMPLE_NONE;
    bool windowed = true;
    bool enableAutoDepthStencil = true;
    Format autoDepthStencilFormat = FMT_UNKNOWN;
    bool lockableBackBuffer = false;
    uint32_t refreshRate = 0;
    uint32_t presentationInterval = kPresentIntervalDefault;
    uintptr_t window = 0; // the platform's window the device presents to
    friend bool operator==(const PresentParameters&, const PresentParameters&) = default;
};

struct Viewport {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    float minZ = 0.0f;
    float maxZ = 1.0f;
    friend bool operator==(const Viewport&, const Viewport&) = default;
};

struct SurfaceDesc {
    Format format = FMT_UNKNOWN;
    uint32_t usage = 0;
    Pool pool = POOL_DEFAULT;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct LockedRect {
    int32_t pitch = 0;
    uint8_t* bits = nullptr;
};

// One element of a vertex shader's input: vertex register and data type
// (0 float1, 1 float2, 2 float3, 3 float4, 4 packed colour), all from stream 0.
enum VertexElementType : uint8_t {
    VET_FLOAT1 = 0,
    VET_FLOAT2 = 1,
    VET_FLOAT3 = 2,
    VET_FLOAT4 = 3,
    VET_COLOUR = 4,
};
struct VertexElement {
    uint8_t reg = 0;
    VertexElementType type = VET_FLOAT3;
};
struct ShaderDeclaration {
    std::vector<VertexElement> elements;
};

// A 4 x 4 float matrix, row-major, points as row vectors.
using DeviceMatrix = std::array<float, 16>;

// --- the device -----------------------------------------------------------------------
class Device {
public:
    virtual ~Device() = default;

    // Adapters (valid before `CreateDevice`).
    virtual uint32_t GetAdapterCount() = 0;
    virtual bool GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier& out) = 0;
    virtual bool GetAdapterDisplayMode(uint32_t adapter, DisplayModeDesc& out) = 0;
    virtual uint32_t GetAdapterModeCount(uint32_t adapter) = 0;
    virtual bool EnumAdapterModes(uint32_t adapter, uint32_t mode, DisplayModeDesc& out) = 0;
    virtual bool GetDeviceCaps(uint32_t adapter, DeviceCaps& out) = 0;
    // Whether `format` can be a resource of `usage` on a display of `displayFormat`.
    virtual bool CheckDeviceFormat(uint32_t adapter, Format displayFormat, uint32_t usage, Format format) = 0;
    virtual bool CheckDepthStencilMatch(uint32_t adapter, Format displayFormat, Format depthFormat) = 0;
    virtual bool CheckDeviceMultiSampleType(uint32_t adapter, Format format, bool windowed,
                                            uint32_t type) = 0;

    // Life cycle.
    virtual DeviceResult CreateDevice(uint32_t adapter, uint32_t behaviourFlags,
                                      const PresentParameters& params) = 0;
    virtual DeviceResult TestCooperativeLevel() = 0;
    virtual DeviceResult Reset(const PresentParameters& params) = 0;
    virtual DeviceResult BeginScene() = 0;
    virtual DeviceResult EndScene() = 0;
    virtual DeviceResult Present() = 0;
    // Clears the whole current target: colour (ARGB), depth, stencil by `flags`.
    virtual void Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) = 0;

    // Targets.
    virtual SurfaceHandle GetBackBuffer() = 0;
    virtual SurfaceHandle GetDepthStencilSurface() = 0;
    virtual SurfaceHandle CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format) = 0;
    virtual SurfaceHandle CreateRenderTarget(uint32_t width, uint32_t height, Format format,
                                             bool lockable) = 0;
    // `depth` none: drawing without depth.
    virtual DeviceResult SetRenderTarget(SurfaceHandle colour, SurfaceHandle depth) = 0;
    virtual bool GetSurfaceDesc(SurfaceHandle surface, SurfaceDesc& out) = 0;
    virtual DeviceResult LockSurface(SurfaceHandle surface, LockedRect& out, uint32_t flags) = 0;
    virtual void UnlockSurface(SurfaceHandle surface) = 0;
    // Copies the rectangles of `source` to the same places (or `points`) of `target`.
    virtual DeviceResult CopyRects(SurfaceHandle source, const Rect* rects, uint32_t count,
                                   SurfaceHandle target, const std::array<int32_t, 2>* points) = 0;
    virtual void Release(SurfaceHandle surface) = 0;
    virtual void SetViewport(const Viewport& viewport) = 0;

    // States.
    virtual void SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual uint32_t GetRenderState(uint32_t state) = 0;
    virtual void SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) = 0;
    virtual uint32_t GetTextureStageState(uint32_t stage, uint32_t state) = 0;
    virtual void SetTransform(uint32_t state, const DeviceMatrix& matrix) = 0;

    // Shaders: created from the generated shader text and its declaration.
    virtual DeviceResult CreateVertexShader(const ShaderDeclaration& declaration, std::string_view text,
                                            ShaderValue& out) = 0;
    virtual void DeleteVertexShader(ShaderValue shader) = 0;
    // An FVF code (fixed-function drawing) or a shader handle.
    virtual void SetVertexShader(ShaderValue value) = 0;
    virtual void SetVertexShaderConstant(uint32_t reg, const float* values, uint32_t registerCount) = 0;

    // Textures.
    virtual DeviceResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                       Format format, Pool pool, TextureHandle& out) = 0;
    virtual uint32_t GetLevelCount(TextureHandle texture) = 0;
    virtual bool GetLevelDesc(TextureHandle texture, uint32_t level, SurfaceDesc& out) = 0;
    virtual SurfaceHandle GetSurfaceLevel(TextureHandle texture, uint32_t level) = 0;
    // `rect` null locks the whole level.
    virtual DeviceResult LockRect(TextureHandle texture, uint32_t level, LockedRect& out, const Rect* rect,
                                  uint32_t flags) = 0;
    virtual void UnlockRect(TextureHandle texture, uint32_t level) = 0;
    // Writes `rect` of one level from tightly packed rows of `pitch` bytes.
    virtual DeviceResult UpdateTextureRect(TextureHandle texture, uint32_t level, const Rect& rect,
                                           const uint8_t* bytes, int32_t pitch) = 0;
    virtual void SetTexture(uint32_t stage, TextureHandle texture) = 0;
    virtual void Release(TextureHandle texture) = 0;

    // Buffers.
    virtual DeviceResult CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf, Pool pool,
                                            VertexBufferHandle& out) = 0;
    virtual DeviceResult CreateIndexBuffer(uint32_t bytes, uint32_t usage, Format format, Pool pool,
                                           IndexBufferHandle& out) = 0;
    virtual DeviceResult Lock(VertexBufferHandle buffer, uint32_t offset, uint32_t bytes, uint8_t*& out,
                              uint32_t flags) = 0;
    virtual void Unlock(VertexBufferHandle buffer) = 0;
    virtual DeviceResult Lock(IndexBufferHandle buffer, uint32_t offset, uint32_t bytes, uint8_t*& out,
                              uint32_t flags) = 0;
    virtual void Unlock(IndexBufferHandle buffer) = 0;
    virtual void Release(VertexBufferHandle buffer) = 0;
    virtual void Release(IndexBufferHandle buffer) = 0;
    virtual void SetStreamSource(uint32_t stream, VertexBufferHandle buffer, uint32_t stride) = 0;
    virtual void SetIndices(IndexBufferHandle buffer, uint32_t baseVertex) = 0;

    // The one draw: an indexed triangle list.
    virtual void DrawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                      uint32_t startIndex, uint32_t primitiveCount) = 0;
};

// Makes the backend a start of the engine uses; none: the engine finds no
// device (the program ends at its device check).
using DeviceFactory = std::unique_ptr<Device> (*)();
void SetDeviceFactory(DeviceFactory factory);
std::unique_ptr<Device> MakeDevice();

} // namespace qv

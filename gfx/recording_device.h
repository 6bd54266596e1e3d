// The recording device: a `Device` that draws nothing, writes down every call
// it gets and checks each against the device contract (gfx/device_contract.h).
//
// Tests and benches run the engine on it without a display. Each call becomes
// a typed record with a stable one-line text ("SetRenderState 27 1"), so a
// test compares a golden log; texture levels and buffer bytes are kept so a
// test reads back what the engine wrote. The adapters it reports come from a
// table the test may change, and faults can be scripted: a lost device for
// some frames, a failing creation of a format or of the n-th resource, a
// failing lock. A call that breaks the contract (a state or value outside the
// allowed list, a draw outside the scene, an index outside its range, a
// released handle, ...) is a contract fault: it is recorded, kept in
// `Faults()` and handed to the fault handler (tests fail on it). In quiet mode
// nothing is recorded (benches); the checks still run. Main thread only.
#pragma once

#include "gfx/device.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qv {

enum class DeviceCallKind : uint8_t {
    ADAPTER,
    CREATE_DEVICE,
    TEST_COOPERATIVE_LEVEL,
    RESET,
    BEGIN_SCENE,
    END_SCENE,
    PRESENT,
    CLEAR,
    GET_BACK_BUFFER,
    GET_DEPTH_STENCIL,
    CREATE_DEPTH_STENCIL,
    CREATE_RENDER_TARGET,
    SET_RENDER_TARGET,
    LOCK_SURFACE,
    UNLOCK_SURFACE,
    COPY_RECTS,
    RELEASE,
    SET_VIEWPORT,
    SET_RENDER_STATE,
    SET_STAGE_STATE,
    SET_TRANSFORM,
    CREATE_SHADER,
    DELETE_SHADER,
    SET_SHADER,
    SET_CONSTANT,
    CREATE_TEXTURE,
    GET_SURFACE_LEVEL,
    LOCK_RECT,
    UNLOCK_RECT,
    UPDATE_TEXTURE_RECT,
    SET_TEXTURE,
    CREATE_VERTEX_BUFFER,
    CREATE_INDEX_BUFFER,
    LOCK_BUFFER,
    UNLOCK_BUFFER,
    SET_STREAM,
    SET_INDICES,
    DRAW,
    FAULT,
};

struct DeviceCall {
    DeviceCallKind kind;
    std::string text;
};

// One adapter of the table the device reports.
struct FakeAdapter {
    AdapterIdentifier identifier{"recording", "Recording adapter", 0, 0};
    DisplayModeDesc desktop{1024, 768, 60, FMT_X8R8G8B8};
    std::vector<DisplayModeDesc> modes{
        {640, 480, 60, FMT_R5G6B5},   {640, 480, 60, FMT_X8R8G8B8}, {800, 600, 60, FMT_R5G6B5},
        {800, 600, 60, FMT_X8R8G8B8}, {1024, 768, 60, FMT_R5G6B5},  {1024, 768, 60, FMT_X8R8G8B8},
    };
    DeviceCaps caps{};
    std::vector<Format> depthFormats{FMT_D16, FMT_D24S8};
    std::vector<uint32_t> multisampleTypes{2, 4};
    std::vector<Format> unsupportedTextureFormats; // refused by CheckDeviceFormat
};

class RecordingDevice final : public Device {
public:
    RecordingDevice();
    ~RecordingDevice() override;

    // --- test controls ---
    std::vector<FakeAdapter> adapters{FakeAdapter{}};
    void SetQuiet(bool quiet) { this->quiet = quiet; }
    // TestCooperativeLevel answers Lost for `lostFrames` calls, then NotReset
    // until a Reset.
    void ScriptLost(uint32_t lostFrames);
    // Every creation of a texture of this format fails.
    void FailTextureFormat(Format format) { failingFormat = format; }
    // The `n`-th resource creation from now (1 = the next) fails.
    void FailCreationNumber(uint32_t n) { failCreationAt = n; }
    void FailCreateDevice(bool fail) { failCreateDevice = fail; }
    void FailLocks(bool fail) { failLocks = fail; }
    // The `n`-th surface-level request from now (1 = the next) fails: that
    // texture cannot be rendered into.
    void FailSurfaceLevelNumber(uint32_t n) { failSurfaceLevelAt = n; }
    // Called with the text of every contract fault.
    void SetFaultHandler(std::function<void(const std::string&)> handler) {
        faultHandler = std::move(handler);
    }

    // --- what was recorded ---
    const std::vector<DeviceCall>& Calls() const { return calls; }
    // The texts of the calls (of one kind, or all), oldest first.
    std::vector<std::string> Log() const;
    std::vector<std::string> Log(DeviceCallKind kind) const;
    size_t Count(DeviceCallKind kind) const;
    void ClearLog() { calls.clear(); }
    // Draw calls since the device was made, counted quiet or not.
    uint64_t DrawCallCount() const { return drawCalls; }
    const std::vector<std::string>& Faults() const { return faults; }
    void ClearFaults() { faults.clear(); }

    // --- read-back ---
    const std::vector<uint8_t>* TextureLevel(TextureHandle texture, uint32_t level) const;
    bool TextureInfo(TextureHandle texture, SurfaceDesc& desc, uint32_t& levels) const;
    const std::vector<uint8_t>* VertexBufferBytes(VertexBufferHandle buffer) const;
    const std::vector<uint8_t>* IndexBufferBytes(IndexBufferHandle buffer) const;
    const std::array<float, 4>& Constant(uint32_t reg) const { return constants[reg % kConstantCount]; }
    const DeviceMatrix& Transform(uint32_t state) const;
    uint32_t RenderStateValue(uint32_t state) const {
        return state < kRenderStateCount ? renderStates[state] : 0;
    }
    uint32_t StageStateValue(uint32_t stage, uint32_t state) const;
    TextureHandle BoundTexture(uint32_t stage) const {
        return stage < kStageCount ? textures[stage] : TextureHandle{};
    }
    ShaderValue CurrentShader() const { return shader; }
    const Viewport& CurrentViewport() const { return viewport; }
    const PresentParameters& CurrentPresentParameters() const { return present; }
    bool InScene() const { return inScene; }
    // Live resources of any kind.
    size_t LiveResourceCount() const;
    SurfaceHandle CurrentRenderTarget() const { return renderTarget; }
    SurfaceHandle CurrentDepthSurface() const { return depthTarget; }

    // --- Device ---
    uint32_t GetAdapterCount() override;
    bool GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier& out) override;
    bool GetAdapterDisplayMode(uint32_t adapter, DisplayModeDesc& out) override;
    uint32_t GetAdapterModeCount(uint32_t adapter) override;
    bool EnumAdapterModes(uint32_t adapter, uint32_t mode, DisplayModeDesc& out) override;
    bool GetDeviceCaps(uint32_t adapter, DeviceCaps& out) override;
    bool CheckDeviceFormat(uint32_t adapter, Format displayFormat, uint32_t usage, Format format) override;
    bool CheckDepthStencilMatch(uint32_t adapter, Format displayFormat, Format depthFormat) override;
    bool CheckDeviceMultiSampleType(uint32_t adapter, Format format, bool windowed, uint32_t type) override;

    DeviceResult CreateDevice(uint32_t adapter, uint32_t behaviourFlags,
                              const PresentParameters& params) override;
    DeviceResult TestCooperativeLevel() override;
    DeviceResult Reset(const PresentParameters& params) override;
    DeviceResult BeginScene() override;
    DeviceResult EndScene() override;
    DeviceResult Present() override;
    void Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override;

    SurfaceHandle GetBackBuffer() override;
    SurfaceHandle GetDepthStencilSurface() override;
    SurfaceHandle CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format) override;
    SurfaceHandle CreateRenderTarget(uint32_t width, uint32_t height, Format format, bool lockable) override;
    DeviceResult SetRenderTarget(SurfaceHandle colour, SurfaceHandle depth) override;
    bool GetSurfaceDesc(SurfaceHandle surface, SurfaceDesc& out) override;
    DeviceResult LockSurface(SurfaceHandle surface, LockedRect& out, uint32_t flags) override;
    void UnlockSurface(SurfaceHandle surface) override;
    DeviceResult CopyRects(SurfaceHandle source, const Rect* rects, uint32_t count, SurfaceHandle target,
                           const std::array<int32_t, 2>* points) override;
    void Release(SurfaceHandle surface) override;
    void SetViewport(const Viewport& viewport) override;

    void SetRenderState(uint32_t state, uint32_t value) override;
    uint32_t GetRenderState(uint32_t state) override;
    void SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override;
    uint32_t GetTextureStageState(uint32_t stage, uint32_t state) override;
    void SetTransform(uint32_t state, const DeviceMatrix& matrix) override;

    DeviceResult CreateVertexShader(const ShaderDeclaration& declaration, std::string_view text,
                                    ShaderValue& out) override;
    void DeleteVertexShader(ShaderValue shader) override;
    void SetVertexShader(ShaderValue value) override;
    void SetVertexShaderConstant(uint32_t reg, const float* values, uint32_t registerCount) override;

    DeviceResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               Format format, Pool pool, TextureHandle& out) override;
    uint32_t GetLevelCount(TextureHandle texture) override;
    bool GetLevelDesc(TextureHandle texture, uint32_t level, SurfaceDesc& out) override;
    SurfaceHandle GetSurfaceLevel(TextureHandle texture, uint32_t level) override;
    DeviceResult LockRect(TextureHandle texture, uint32_t level, LockedRect& out, const Rect* rect,
                          uint32_t flags) override;
    void UnlockRect(TextureHandle texture, uint32_t level) override;
    DeviceResult UpdateTextureRect(TextureHandle texture, uint32_t level, const Rect& rect,
                                   const uint8_t* bytes, int32_t pitch) override;
    void SetTexture(uint32_t stage, TextureHandle texture) override;
    void Release(TextureHandle texture) override;

    DeviceResult CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf, Pool pool,
                                    VertexBufferHandle& out) override;
    DeviceResult CreateIndexBuffer(uint32_t bytes, uint32_t usage, Format format, Pool pool,
                                   IndexBufferHandle& out) override;
    DeviceResult Lock(VertexBufferHandle buffer, uint32_t offset, uint32_t bytes, uint8_t*& out,
                      uint32_t flags) override;
    void Unlock(VertexBufferHandle buffer) override;
    DeviceResult Lock(IndexBufferHandle buffer, uint32_t offset, uint32_t bytes, uint8_t*& out,
                      uint32_t flags) override;
    void Unlock(IndexBufferHandle buffer) override;
    void Release(VertexBufferHandle buffer) override;
    void Release(IndexBufferHandle buffer) override;
    void SetStreamSource(uint32_t stream, VertexBufferHandle buffer, uint32_t stride) override;
    void SetIndices(IndexBufferHandle buffer, uint32_t baseVertex) override;

    void DrawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                              uint32_t primitiveCount) override;

    static constexpr uint32_t kConstantCount = 96;

private:
    enum class Kind : uint8_t { TEXTURE, SURFACE, VERTEX_BUFFER, INDEX_BUFFER, SHADER };
    struct Resource {
        Kind kind = Kind::TEXTURE;
        bool released = false;
        bool lost = false; // a default-pool resource that lived through a Reset
        bool locked = false;
        Pool pool = POOL_MANAGED;
        Format format = FMT_UNKNOWN;
        uint32_t usage = 0;
        uint32_t width = 0, height = 0, fvf = 0, stride = 0;
        uint32_t parent = 0, level = 0;           // a texture level's surface
        std::vector<std::vector<uint8_t>> levels; // textures: one per level; buffers: one
        std::vector<uint8_t> lockedLevels;        // textures: which levels are locked
    };

    void Record(DeviceCallKind kind, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Fault(const char* format, ...) __attribute__((format(printf, 2, 3)));
    uint32_t NewId(Kind kind);
    // A buffer resource of `bytes` zero bytes; the caller adds its vertex type or index format.
    uint32_t NewBuffer(Kind kind, uint32_t bytes, uint32_t usage, Pool pool);
    Resource* Live(uint32_t id, Kind kind, const char* call);
    bool CreationFails();
    DeviceResult LockBuffer(uint32_t id, Kind kind, uint32_t offset, uint32_t bytes, uint8_t*& out,
                            uint32_t flags);
    void UnlockBuffer(uint32_t id, Kind kind);
    // Records the release and marks the resource released; false (a fault) when it is
    // unknown, of another kind or released already.
    bool ReleaseResource(uint32_t id, Kind kind, char letter);
    void CheckDraw(uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount);

    bool quiet = false;

    uint64_t drawCalls = 0;
    std::vector<DeviceCall> calls;
    std::vector<std::string> faults;
    std::function<void(const std::string&)> faultHandler;

    uint32_t lostFramesLeft = 0;
    bool notReset = false;
    Format failingFormat = FMT_UNKNOWN;
    uint32_t failCreationAt = 0;
    bool failCreateDevice = false;
    bool failLocks = false;
    uint32_t failSurfaceLevelAt = 0;

    bool created = false;
    bool inScene = false;
    PresentParameters present;
    std::map<uint32_t, Resource> resources;
    uint32_t nextId = 1;
    SurfaceHandle backBuffer, depthSurface;
    SurfaceHandle renderTarget, depthTarget;
    uint32_t renderStates[kRenderStateCount]{};
    uint32_t stageStates[kStageCount][kStageStateCount]{};
    std::array<std::array<float, 4>, kConstantCount> constants{};
    std::map<uint32_t, DeviceMatrix> transforms;
    std::map<uint32_t, uint32_t> shaderStrides; // shader handle -> declaration stride
    TextureHandle textures[kStageCount]{};
    ShaderValue shader = 0;
    Viewport viewport;
    VertexBufferHandle stream;
    uint32_t streamStride = 0;
    IndexBufferHandle indices;
    uint32_t baseVertex = 0;
};

} // namespace qv

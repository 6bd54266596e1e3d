/*
 * Stands in for a graphics device with no hardware behind it: creation calls make entries in
 * `resources` with plain byte vectors as storage, and setters keep the current state in members.
 * Logged calls are written as text to `calls`, and a broken usage rule goes through `Fault`, which
 * collects messages in `faults`. Handles are looked up with `Live`, which tells unknown, released
 * and lost resources apart. The expected order is CreateDevice, then BeginScene, draws, EndScene
 * and Present; after a scripted loss, TestCooperativeLevel is polled until it asks for Reset.
 * Draws produce no pixels but are checked in `CheckDraw` against the bound buffers, shader,
 * textures and blend states.
 */
#include "gfx/recording_device.h"

#include "gfx/device_contract.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qv {
namespace {

// Callers cast a `Kind` to its number, so the order of these names must follow the order of that
// enum. A number from 5 up gives the neutral word instead of reading past the table.
const char* KindName(uint32_t kind) {
    static constexpr const char* kNames[] = {"texture", "surface", "vertex buffer", "index buffer", "shader"};
    return kind < 5 ? kNames[kind] : "resource";
}

DeviceMatrix IdentityMatrix() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

} // namespace

// Starts with the same default render and stage states that `Reset` restores, so a caller finds
// equal values on a fresh device and on a reset one.
RecordingDevice::RecordingDevice() {
    for (uint32_t state = 0; state < kRenderStateCount; ++state)
        renderStates[state] = DefaultRenderStateValue(state);
    for (uint32_t stage = 0; stage < kStageCount; ++stage)
        for (uint32_t state = 0; state < kStageStateCount; ++state)
            stageStates[stage][state] = DefaultStageStateValue(stage, state);
}

RecordingDevice::~RecordingDevice() = default;

// Returns before formatting when `quiet` is set, so a muted device spends nothing on text. The
// text is cut at 255 characters by `vsnprintf`; a call whose text can grow longer has to build its
// own string, as SetVertexShaderConstant does.
void RecordingDevice::Record(DeviceCallKind kind, const char* format, ...) {
    if (quiet) return;
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    calls.push_back({kind, text});
}

// Faults are kept in `faults` even when `quiet` is set; quiet only leaves them out of the call
// log. Methods mostly record the call first, so in the log a FAULT entry normally follows the call
// that caused it.
void RecordingDevice::Fault(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    faults.emplace_back(text);
    if (!quiet) calls.push_back({DeviceCallKind::FAULT, std::string("FAULT ") + text});
    // Called last, so both lists already hold the message if the handler does not return normally.
    if (faultHandler) faultHandler(text);
}

// Scripts a loss as seen by the polling caller. With `lostFrames` 2, TestCooperativeLevel answers
// lost, lost, and then not reset until a Reset succeeds. With 0 it answers not reset from the
// first poll.
void RecordingDevice::ScriptLost(uint32_t lostFrames) {
    lostFramesLeft = lostFrames;
    notReset = true;
}

uint32_t RecordingDevice::NewId(Kind kind) {
    uint32_t id = nextId++;
    // Shader ids are made odd, because a shader value shares its number space with FVF codes and
    // SetVertexShader has to tell the two apart. If the next id is 6, a shader skips it and takes
    // 7, and the next resource gets 8. Other kinds take whatever number comes.
    if (kind == Kind::SHADER && (id & 1u) == 0) id = nextId++;
    Resource& resource = resources[id];
    resource.kind = kind;
    return id;
}

// The common gate for using a handle: returns the entry, or null after a fault that names the
// calling method. Released entries stay in the map with their flag set, which is how a stale
// handle is reported as released and not as unknown. Callers that accept a null handle must test
// for it first, since this lookup has no exception for one.
RecordingDevice::Resource* RecordingDevice::Live(uint32_t id, Kind kind, const char* call) {
    auto it = resources.find(id);
    if (it == resources.end() || it->second.kind != kind) {
        Fault("%s: unknown %s %u", call, KindName(static_cast<uint32_t>(kind)), id);
        return nullptr;
    }
    if (it->second.released) {
        Fault("%s: released %s %u", call, KindName(static_cast<uint32_t>(kind)), id);
        return nullptr;
    }
    // Set by `Reset` on default-pool resources that were still alive. Such a resource can still be
    // released, because ReleaseResource does not go through this check.
    if (it->second.lost) {
        Fault("%s: %s %u of the default pool used after Reset", call, KindName(static_cast<uint32_t>(kind)),
              id);
        return nullptr;
    }
    return &it->second;
}

// Countdown to one scripted failure. With `failCreationAt` 3 the first two calls bring it to 2 and
// 1 and succeed, the third brings it to 0 and fails, and 0 then means disarmed. Each call uses up
// a step, so a condition that is tested before this one and already fails leaves the count alone.
bool RecordingDevice::CreationFails() {
    if (failCreationAt == 0) return false;
    return --failCreationAt == 0;
}

std::vector<std::string> RecordingDevice::Log() const {
    std::vector<std::string> texts;
    for (const DeviceCall& call : calls) texts.push_back(call.text);
    return texts;
}

std::vector<std::string> RecordingDevice::Log(DeviceCallKind kind) const {
    std::vector<std::string> texts;
    for (const DeviceCall& call : calls)
        if (call.kind == kind) texts.push_back(call.text);
    return texts;
}

size_t RecordingDevice::Count(DeviceCallKind kind) const {
    size_t count = 0;
    for (const DeviceCall& call : calls) count += call.kind == kind;
    return count;
}

// Looks the texture up without `Live`, so inspecting it raises no fault and a lost texture can
// still be read. Release empties the levels, so a released texture gives null here and a pointer
// obtained earlier no longer holds.
const std::vector<uint8_t>* RecordingDevice::TextureLevel(TextureHandle texture, uint32_t level) const {
    auto it = resources.find(texture.id);
    if (it == resources.end() || it->second.kind != Kind::TEXTURE || level >= it->second.levels.size())
        return nullptr;
    return &it->second.levels[level];
}

// A released texture still answers true with its description, but with 0 levels, because its entry
// stays and only the storage is dropped.
bool RecordingDevice::TextureInfo(TextureHandle texture, SurfaceDesc& desc, uint32_t& levels) const {
    auto it = resources.find(texture.id);
    if (it == resources.end() || it->second.kind != Kind::TEXTURE) return false;
    desc = {it->second.format, it->second.usage, it->second.pool, it->second.width, it->second.height};
    levels = static_cast<uint32_t>(it->second.levels.size());
    return true;
}

// The bytes of a buffer are kept as its single level 0. Release clears the list, hence the test
// for empty before indexing.
const std::vector<uint8_t>* RecordingDevice::VertexBufferBytes(VertexBufferHandle buffer) const {
    auto it = resources.find(buffer.id);
    if (it == resources.end() || it->second.kind != Kind::VERTEX_BUFFER || it->second.levels.empty())
        return nullptr;
    return &it->second.levels[0];
}

const std::vector<uint8_t>* RecordingDevice::IndexBufferBytes(IndexBufferHandle buffer) const {
    auto it = resources.find(buffer.id);
    if (it == resources.end() || it->second.kind != Kind::INDEX_BUFFER || it->second.levels.empty())
        return nullptr;
    return &it->second.levels[0];
}

// A transform that was never set reads as identity. The static matrix gives the returned reference
// something lasting to point at.
const DeviceMatrix& RecordingDevice::Transform(uint32_t state) const {
    static const DeviceMatrix kIdentity = IdentityMatrix();
    auto it = transforms.find(state);
    return it == transforms.end() ? kIdentity : it->second;
}

// Out-of-range stages and states give 0 quietly, where GetTextureStageState would raise a fault
// for them.
uint32_t RecordingDevice::StageStateValue(uint32_t stage, uint32_t state) const {
    return stage < kStageCount && state < kStageStateCount ? stageStates[stage][state] : 0;
}

// Counts whatever has not been released, including resources marked lost by `Reset` and the
// surfaces handed out by GetBackBuffer, GetDepthStencilSurface and GetSurfaceLevel. Shaders count
// until DeleteVertexShader.
size_t RecordingDevice::LiveResourceCount() const {
    size_t count = 0;
    for (const auto& [id, resource] : resources) count += !resource.released;
    return count;
}

// --- adapters ---------------------------------------------------------------------------
uint32_t RecordingDevice::GetAdapterCount() {
    return static_cast<uint32_t>(adapters.size());
}

// As in the other adapter queries, an index past the list returns false and leaves `out`
// untouched.
bool RecordingDevice::GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier& out) {
    if (adapter >= adapters.size()) return false;
    out = adapters[adapter].identifier;
    return true;
}

bool RecordingDevice::GetAdapterDisplayMode(uint32_t adapter, DisplayModeDesc& out) {
    if (adapter >= adapters.size()) return false;
    out = adapters[adapter].desktop;
    return true;
}

uint32_t RecordingDevice::GetAdapterModeCount(uint32_t adapter) {
    return adapter < adapters.size() ? static_cast<uint32_t>(adapters[adapter].modes.size()) : 0;
}

bool RecordingDevice::EnumAdapterModes(uint32_t adapter, uint32_t mode, DisplayModeDesc& out) {
    if (adapter >= adapters.size() || mode >= adapters[adapter].modes.size()) return false;
    out = adapters[adapter].modes[mode];
    return true;
}

bool RecordingDevice::GetDeviceCaps(uint32_t adapter, DeviceCaps& out) {
    if (adapter >= adapters.size()) return false;
    out = adapters[adapter].caps;
    return true;
}

// Depth formats and texture formats are decided in opposite ways. A depth format is supported if
// the adapter lists it; a texture format is supported unless the adapter lists it as unsupported,
// and it must also be on the engine's allowed list. The adapter format, the first unnamed
// parameter, plays no part.
bool RecordingDevice::CheckDeviceFormat(uint32_t adapter, Format, uint32_t usage, Format format) {
    if (adapter >= adapters.size()) return false;
    const FakeAdapter& a = adapters[adapter];
    if (usage & USAGE_DEPTHSTENCIL) {
        for (Format f : a.depthFormats)
            if (f == format) return true;
        return false;
    }
    for (Format f : a.unsupportedTextureFormats)
        if (f == format) return false;
    return IsAllowedTextureFormat(format);
}

// Any depth format the adapter lists counts as matching, whatever the colour format is.
bool RecordingDevice::CheckDepthStencilMatch(uint32_t adapter, Format, Format depthFormat) {
    return CheckDeviceFormat(adapter, FMT_UNKNOWN, USAGE_DEPTHSTENCIL, depthFormat);
}

// No multisampling is available on every existing adapter without being listed; other types must
// be in `multisampleTypes`. The surface format and the windowed flag are ignored.
bool RecordingDevice::CheckDeviceMultiSampleType(uint32_t adapter, Format, bool, uint32_t type) {
    if (adapter >= adapters.size()) return false;
    if (type == MULTISAMPLE_NONE) return true;
    for (uint32_t t : adapters[adapter].multisampleTypes)
        if (t == type) return true;
    return false;
}

// --- life cycle ---------------------------------------------------------------------------
DeviceResult RecordingDevice::CreateDevice(uint32_t adapter, uint32_t behaviourFlags,
                                           const PresentParameters& params) {
    Record(DeviceCallKind::CREATE_DEVICE, "CreateDevice %u 0x%x %ux%u fmt %u ms %u windowed %d", adapter,
           behaviourFlags, params.backBufferWidth, params.backBufferHeight, params.backBufferFormat,
           params.multisampleType, params.windowed ? 1 : 0);
    // A second creation is a fault but still goes on, and on success replaces the presentation
    // parameters.
    if (created) Fault("CreateDevice: device already created");
    if (failCreateDevice || adapter >= adapters.size()) return DeviceResult::FAILED;
    created = true;
    present = params;
    // The viewport starts as the whole back buffer with depth 0 to 1, as it does again after
    // `Reset`.
    viewport = {0, 0, params.backBufferWidth, params.backBufferHeight, 0.0f, 1.0f};
    return DeviceResult::OK;
}

DeviceResult RecordingDevice::TestCooperativeLevel() {
    DeviceResult result = DeviceResult::OK;
    // Each poll uses up one lost frame, and polling is the only thing here that does: Present and
    // Reset read the counter without lowering it. A caller that stops polling therefore stays
    // lost.
    if (lostFramesLeft > 0) {
        --lostFramesLeft;
        result = DeviceResult::LOST;
    } else if (notReset) {
        result = DeviceResult::NOT_RESET;
    }
    // Indexed by the numeric value of the result, so the names must stay in the order of
    // `DeviceResult`.
    static constexpr const char* kNames[] = {"ok", "failed", "lost", "not reset"};
    Record(DeviceCallKind::TEST_COOPERATIVE_LEVEL, "TestCooperativeLevel %s",
           kNames[static_cast<int>(result)]);
    return result;
}

DeviceResult RecordingDevice::Reset(const PresentParameters& params) {
    Record(DeviceCallKind::RESET, "Reset %ux%u fmt %u ms %u windowed %d", params.backBufferWidth,
           params.backBufferHeight, params.backBufferFormat, params.multisampleType, params.windowed ? 1 : 0);
    // Reset fails while lost frames remain and changes nothing, so the caller must poll until
    // TestCooperativeLevel reports not reset.
    if (lostFramesLeft > 0) return DeviceResult::LOST;
    if (inScene) Fault("Reset inside a scene");
    // Default-pool resources must be released before a Reset. Each one still alive is a fault and
    // is marked lost, so that later use is caught by `Live`; the mark also keeps a second Reset
    // from reporting it again. Shaders are passed over and stay usable, and resources of other
    // pools keep their contents.
    for (auto& [id, resource] : resources) {
        if (resource.released || resource.lost || resource.kind == Kind::SHADER) continue;
        if (resource.pool == POOL_DEFAULT) {
            Fault("Reset with %s %u of the default pool alive",
                  KindName(static_cast<uint32_t>(resource.kind)), id);
            resource.lost = true;
        }
    }
    notReset = false;
    present = params;
    for (uint32_t state = 0; state < kRenderStateCount; ++state)
        renderStates[state] = DefaultRenderStateValue(state);
    for (uint32_t stage = 0; stage < kStageCount; ++stage) {
        for (uint32_t state = 0; state < kStageStateCount; ++state)
            stageStates[stage][state] = DefaultStageStateValue(stage, state);
        textures[stage] = {};
    }
    // The bindings are dropped along with the states, so shader, stream, indices and textures have
    // to be set again before the next draw; without the first three CheckDraw raises a fault.
    shader = 0;
    stream = {};
    indices = {};
    renderTarget = {};
    depthTarget = {};
    viewport = {0, 0, params.backBufferWidth, params.backBufferHeight, 0.0f, 1.0f};
    return DeviceResult::OK;
}

DeviceResult RecordingDevice::BeginScene() {
    Record(DeviceCallKind::BEGIN_SCENE, "BeginScene");
    if (inScene) {
        Fault("BeginScene inside a scene");
        return DeviceResult::FAILED;
    }
    inScene = true;
    return DeviceResult::OK;
}

DeviceResult RecordingDevice::EndScene() {
    Record(DeviceCallKind::END_SCENE, "EndScene");
    if (!inScene) {
        Fault("EndScene without a scene");
        return DeviceResult::FAILED;
    }
    inScene = false;
    return DeviceResult::OK;
}

DeviceResult RecordingDevice::Present() {
    Record(DeviceCallKind::PRESENT, "Present");
    if (inScene) Fault("Present inside a scene");
    // Both phases of a loss, the lost frames and the wait for Reset, look the same to Present. The
    // exact phase comes from TestCooperativeLevel.
    if (lostFramesLeft > 0 || notReset) return DeviceResult::LOST;
    return DeviceResult::OK;
}

void RecordingDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
    Record(DeviceCallKind::CLEAR, "Clear %u 0x%08x %g %u", flags, colour, z, stencil);
}

// --- targets --------------------------------------------------------------------------------
SurfaceHandle RecordingDevice::GetBackBuffer() {
    const uint32_t id = NewId(Kind::SURFACE);
    Resource& r = resources[id];
    r.pool = POOL_DEFAULT;
    r.usage = USAGE_RENDERTARGET;
    r.format = present.backBufferFormat;
    r.width = present.backBufferWidth;
    r.height = present.backBufferHeight;
    Record(DeviceCallKind::GET_BACK_BUFFER, "GetBackBuffer -> s%u", id);
    return {id};
}

// Like GetBackBuffer, gives a new default-pool entry per call that has to be released before
// Reset. Its size is that of the back buffer.
SurfaceHandle RecordingDevice::GetDepthStencilSurface() {
    const uint32_t id = NewId(Kind::SURFACE);
    Resource& r = resources[id];
    r.pool = POOL_DEFAULT;
    r.usage = USAGE_DEPTHSTENCIL;
    r.format = present.autoDepthStencilFormat;
    r.width = present.backBufferWidth;
    r.height = present.backBufferHeight;
    Record(DeviceCallKind::GET_DEPTH_STENCIL, "GetDepthStencilSurface -> s%u", id);
    return {id};
}

SurfaceHandle RecordingDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format) {
    // The countdown is taken before an id is given out, so a scripted failure leaves no entry
    // behind. On success no pixel storage is made; LockSurface adds it when first needed.
    if (CreationFails()) {
        Record(DeviceCallKind::CREATE_DEPTH_STENCIL, "CreateDepthStencilSurface %ux%u fmt %u -> failed",
               width, height, format);
        return {};
    }
    const uint32_t id = NewId(Kind::SURFACE);
    Resource& r = resources[id];
    r.pool = POOL_DEFAULT;
    r.usage = USAGE_DEPTHSTENCIL;
    r.format = format;
    r.width = width;
    r.height = height;
    Record(DeviceCallKind::CREATE_DEPTH_STENCIL, "CreateDepthStencilSurface %ux%u fmt %u -> s%u", width,
           height, format, id);
    return {id};
}

SurfaceHandle RecordingDevice::CreateRenderTarget(uint32_t width, uint32_t height, Format format,
                                                  bool lockable) {
    if (CreationFails()) {
        Record(DeviceCallKind::CREATE_RENDER_TARGET, "CreateRenderTarget %ux%u fmt %u lockable %d -> failed",
               width, height, format, lockable ? 1 : 0);
        return {};
    }
    const uint32_t id = NewId(Kind::SURFACE);
    Resource& r = resources[id];
    r.pool = POOL_DEFAULT;
    r.usage = USAGE_RENDERTARGET;
    r.format = format;
    r.width = width;
    r.height = height;
    // Storage is allocated at once and is zero-filled. `lockable` appears in the log but does not
    // restrict LockSurface.
    r.levels.assign(1, std::vector<uint8_t>(LevelBytes(format, width, height)));
    Record(DeviceCallKind::CREATE_RENDER_TARGET, "CreateRenderTarget %ux%u fmt %u lockable %d -> s%u", width,
           height, format, lockable ? 1 : 0, id);
    return {id};
}

DeviceResult RecordingDevice::SetRenderTarget(SurfaceHandle colour, SurfaceHandle depth) {
    Record(DeviceCallKind::SET_RENDER_TARGET, "SetRenderTarget s%u s%u", colour.id, depth.id);
    // Both handles are checked before either is stored, so a bad depth surface does not leave a
    // half-changed pair of targets.
    if (colour && !Live(colour.id, Kind::SURFACE, "SetRenderTarget")) return DeviceResult::FAILED;
    if (depth && !Live(depth.id, Kind::SURFACE, "SetRenderTarget")) return DeviceResult::FAILED;
    // The two null handles mean different things: a null colour keeps the present render target,
    // while a null depth removes the depth surface.
    if (colour) renderTarget = colour;
    depthTarget = depth;
    return DeviceResult::OK;
}

bool RecordingDevice::GetSurfaceDesc(SurfaceHandle surface, SurfaceDesc& out) {
    Resource* r = Live(surface.id, Kind::SURFACE, "GetSurfaceDesc");
    if (!r) return false;
    out = {r->format, r->usage, r->pool, r->width, r->height};
    return true;
}

DeviceResult RecordingDevice::LockSurface(SurfaceHandle surface, LockedRect& out, uint32_t flags) {
    Record(DeviceCallKind::LOCK_SURFACE, "LockSurface s%u 0x%x", surface.id, flags);
    Resource* r = Live(surface.id, Kind::SURFACE, "LockSurface");
    if (!r) return DeviceResult::FAILED;
    if (r->locked) {
        Fault("LockSurface: surface %u is locked", surface.id);
        return DeviceResult::FAILED;
    }
    // Placed after the handle and double-lock checks, so usage faults are still reported while
    // locks are scripted to fail. The surface stays unlocked, and the caller must not unlock it.
    if (failLocks) return DeviceResult::FAILED;
    // Surfaces made without storage get it on their first lock, zero-filled, and keep it until
    // release. For a surface from GetSurfaceLevel these bytes are separate from those of the
    // texture level.
    if (r->levels.empty())
        r->levels.assign(1, std::vector<uint8_t>(LevelBytes(r->format, r->width, r->height)));
    r->locked = true;
    out = {static_cast<int32_t>(LevelPitch(r->format, r->width)), r->levels[0].data()};
    return DeviceResult::OK;
}

void RecordingDevice::UnlockSurface(SurfaceHandle surface) {
    Record(DeviceCallKind::UNLOCK_SURFACE, "UnlockSurface s%u", surface.id);
    if (Resource* r = Live(surface.id, Kind::SURFACE, "UnlockSurface")) {
        if (!r->locked) Fault("UnlockSurface: surface %u is not locked", surface.id);
        r->locked = false;
    }
}

// Checks that both surfaces are live and moves no pixels, so the target's bytes are unchanged
// after a successful call. Rectangles and target points are not examined.
DeviceResult RecordingDevice::CopyRects(SurfaceHandle source, const Rect*, uint32_t count,
                                        SurfaceHandle target, const std::array<int32_t, 2>*) {
    Record(DeviceCallKind::COPY_RECTS, "CopyRects s%u %u s%u", source.id, count, target.id);
    if (!Live(source.id, Kind::SURFACE, "CopyRects") || !Live(target.id, Kind::SURFACE, "CopyRects"))
        return DeviceResult::FAILED;
    return DeviceResult::OK;
}

void RecordingDevice::Release(SurfaceHandle surface) {
    ReleaseResource(surface.id, Kind::SURFACE, 's');
}

void RecordingDevice::SetViewport(const Viewport& v) {
    Record(DeviceCallKind::SET_VIEWPORT, "SetViewport %u %u %u %u %g %g", v.x, v.y, v.width, v.height, v.minZ,
           v.maxZ);
    viewport = v;
}

// --- states ---------------------------------------------------------------------------------
void RecordingDevice::SetRenderState(uint32_t state, uint32_t value) {
    Record(DeviceCallKind::SET_RENDER_STATE, "SetRenderState %u %u", state, value);
    // A refused value is logged and reported but not stored, so GetRenderState goes on returning
    // the last accepted one. The check also keeps the index below inside the array.
    if (!IsAllowedRenderStateValue(state, value)) {
        Fault("SetRenderState %u %u is outside the allowed list", state, value);
        return;
    }
    renderStates[state] = value;
}

uint32_t RecordingDevice::GetRenderState(uint32_t state) {
    if (!IsDefinedRenderState(state)) {
        Fault("GetRenderState %u: no such state", state);
        return 0;
    }
    return renderStates[state];
}

void RecordingDevice::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
    Record(DeviceCallKind::SET_STAGE_STATE, "SetTextureStageState %u %u %u", stage, state, value);
    if (!IsAllowedStageStateValue(stage, state, value)) {
        Fault("SetTextureStageState %u %u %u is outside the allowed list", stage, state, value);
        return;
    }
    stageStates[stage][state] = value;
}

uint32_t RecordingDevice::GetTextureStageState(uint32_t stage, uint32_t state) {
    if (stage >= kStageCount || state >= kStageStateCount) {
        Fault("GetTextureStageState %u %u: no such state", stage, state);
        return 0;
    }
    return stageStates[stage][state];
}

void RecordingDevice::SetTransform(uint32_t state, const DeviceMatrix& m) {
    Record(DeviceCallKind::SET_TRANSFORM,
           "SetTransform %u (%g %g %g %g) (%g %g %g %g) (%g %g %g %g) (%g %g %g %g)", state, m[0], m[1], m[2],
           m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]);
    // The matrix is stored even after the fault, unlike a refused render state, so `Transform`
    // returns it for that state number.
    if (state != TS_VIEW && state != TS_PROJECTION && state != TS_WORLD)
        Fault("SetTransform %u: not allowed", state);
    transforms[state] = m;
}

// --- shaders --------------------------------------------------------------------------------
DeviceResult RecordingDevice::CreateVertexShader(const ShaderDeclaration& declaration, std::string_view text,
                                                 ShaderValue& out) {
    // Cleared first so that a failure leaves 0, the value CheckDraw reads as no shader. The text
    // is not compiled; an empty one is the only text that is refused.
    out = 0;
    if (CreationFails() || text.empty()) {
        Record(DeviceCallKind::CREATE_SHADER, "CreateVertexShader %zu elements -> failed",
               declaration.elements.size());
        return DeviceResult::FAILED;
    }
    const uint32_t id = NewId(Kind::SHADER);
    // Kept by id so that CheckDraw can compare the stream's stride with what the declaration
    // takes.
    shaderStrides[id] = StrideOfDeclaration(declaration);
    out = id;
    Record(DeviceCallKind::CREATE_SHADER, "CreateVertexShader %zu elements -> %u",
           declaration.elements.size(), id);
    return DeviceResult::OK;
}

void RecordingDevice::DeleteVertexShader(ShaderValue value) {
    Record(DeviceCallKind::DELETE_SHADER, "DeleteVertexShader %u", value);
    if (Resource* r = Live(value, Kind::SHADER, "DeleteVertexShader")) r->released = true;
    // Deleting the current shader also unbinds it, so the next draw reports a missing shader and
    // not a released one.
    if (shader == value) shader = 0;
}

void RecordingDevice::SetVertexShader(ShaderValue value) {
    Record(DeviceCallKind::SET_SHADER, "SetVertexShader 0x%x", value);
    // The value is either a handle from CreateVertexShader or an FVF code. A handle must be live,
    // and an FVF code must have a known stride, since CheckDraw compares that stride later. If
    // either test fails the previous shader stays current.
    if (IsShaderHandle(value)) {
        if (!Live(value, Kind::SHADER, "SetVertexShader")) return;
    } else if (StrideOfFvf(value) == 0) {
        Fault("SetVertexShader 0x%x: not an FVF code the engine uses", value);
        return;
    }
    shader = value;
}

void RecordingDevice::SetVertexShaderConstant(uint32_t reg, const float* values, uint32_t registerCount) {
    // Builds its own string because many registers would not fit into the fixed buffer of
    // `Record`, and tests `quiet` itself to skip the work. Every fourth number opens a bracket and
    // the one three later closes it, so two registers from 5 read as "c5 (1 0 0 0) (0 1 0 0)". The
    // values are read before the range check, so `values` must hold registerCount * 4 floats even
    // for a refused call.
    if (!quiet) {
        std::string text = "SetVertexShaderConstant c" + std::to_string(reg);
        char number[32];
        for (uint32_t i = 0; i < registerCount * 4; ++i) {
            snprintf(number, sizeof number, "%s%g", i % 4 == 0 ? " (" : " ", values[i]);
            text += number;
            if (i % 4 == 3) text += ")";
        }
        calls.push_back({DeviceCallKind::SET_CONSTANT, text});
    }
    if (reg + registerCount > kConstantCount) {
        Fault("SetVertexShaderConstant c%u + %u: outside the registers", reg, registerCount);
        return;
    }
    // One register is four floats, 16 bytes, hence the step of 4 in the source.
    for (uint32_t i = 0; i < registerCount; ++i) std::memcpy(constants[reg + i].data(), values + i * 4, 16);
}

// --- textures -------------------------------------------------------------------------------
DeviceResult RecordingDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                            Format format, Pool pool, TextureHandle& out) {
    out = {};
    if (!IsAllowedTextureFormat(format))
        Fault("CreateTexture: format %u is outside the allowed list", format);
    // The order matters for scripted failures: a zero size or the failing format ends the test
    // before CreationFails, so it uses up no step of the countdown. A format off the allowed list
    // does use one, as it is tested last.
    if (width == 0 || height == 0 || format == failingFormat || CreationFails() ||
        !IsAllowedTextureFormat(format)) {
        Record(DeviceCallKind::CREATE_TEXTURE,
               "CreateTexture %ux%u levels %u usage 0x%x fmt %u pool %u -> failed", width, height, levels,
               usage, format, pool);
        return DeviceResult::FAILED;
    }
    // Counts the levels down to 1 x 1, holding the shorter side at 1 once it gets there. An 8 x 2
    // texture goes 8 x 2, 4 x 1, 2 x 1, 1 x 1, so `full` is 4.
    uint32_t full = 1;
    for (uint32_t w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2))
        ++full;
    // Asking for 0 levels, or for more than exist, gives the full chain. The success text logs
    // this final count, the failure text the requested one.
    const uint32_t count = levels == 0 || levels > full ? full : levels;
    const uint32_t id = NewId(Kind::TEXTURE);
    Resource& r = resources[id];
    r.pool = pool;
    r.usage = usage;
    r.format = format;
    r.width = width;
    r.height = height;
    for (uint32_t level = 0, w = width, h = height; level < count;
         ++level, w = std::max(1u, w / 2), h = std::max(1u, h / 2))
        r.levels.emplace_back(LevelBytes(format, w, h));
    r.lockedLevels.assign(count, 0);
    out = {id};
    Record(DeviceCallKind::CREATE_TEXTURE, "CreateTexture %ux%u levels %u usage 0x%x fmt %u pool %u -> t%u",
           width, height, count, usage, format, pool, id);
    return DeviceResult::OK;
}

uint32_t RecordingDevice::GetLevelCount(TextureHandle texture) {
    Resource* r = Live(texture.id, Kind::TEXTURE, "GetLevelCount");
    return r ? static_cast<uint32_t>(r->levels.size()) : 0;
}

bool RecordingDevice::GetLevelDesc(TextureHandle texture, uint32_t level, SurfaceDesc& out) {
    Resource* r = Live(texture.id, Kind::TEXTURE, "GetLevelDesc");
    if (!r || level >= r->levels.size()) return false;
    // Shifting halves a side once per level and the maximum keeps it from reaching 0: level 2 of 8
    // x 2 is 2 x 1. A level past the end returns false without a fault.
    out = {r->format, r->usage, r->pool, std::max(1u, r->width >> level), std::max(1u, r->height >> level)};
    return true;
}

SurfaceHandle RecordingDevice::GetSurfaceLevel(TextureHandle texture, uint32_t level) {
    Resource* r = Live(texture.id, Kind::TEXTURE, "GetSurfaceLevel");
    // Counts calls in the same way as CreationFails, but with its own counter, and before the
    // handle and level are judged, so a call that fails for another reason also uses up a step.
    const bool scripted = failSurfaceLevelAt != 0 && --failSurfaceLevelAt == 0;
    if (!r || level >= r->levels.size() || scripted) {
        Record(DeviceCallKind::GET_SURFACE_LEVEL, "GetSurfaceLevel t%u %u -> failed", texture.id, level);
        return {};
    }
    // The new surface takes over the texture's pool, so a level of a default-pool texture must
    // itself be released before Reset. It remembers its texture and level but starts without
    // storage.
    const Resource copy = {Kind::SURFACE,
                           false,
                           false,
                           false,
                           r->pool,
                           r->format,
                           r->usage,
                           std::max(1u, r->width >> level),
                           std::max(1u, r->height >> level),
                           0,
                           0,
                           texture.id,
                           level,
                           {},
                           {}};
    const uint32_t id = NewId(Kind::SURFACE);
    resources[id] = copy;
    Record(DeviceCallKind::GET_SURFACE_LEVEL, "GetSurfaceLevel t%u %u -> s%u", texture.id, level, id);
    return {id};
}

DeviceResult RecordingDevice::LockRect(TextureHandle texture, uint32_t level, LockedRect& out,
                                       const Rect* rect, uint32_t flags) {
    Record(DeviceCallKind::LOCK_RECT, "LockRect t%u %u 0x%x", texture.id, level, flags);
    // Cleared before any check, so a failed lock never leaves the caller with an old pointer.
    out = {};
    Resource* r = Live(texture.id, Kind::TEXTURE, "LockRect");
    if (!r) return DeviceResult::FAILED;
    if (level >= r->levels.size()) {
        Fault("LockRect: texture %u has no level %u", texture.id, level);
        return DeviceResult::FAILED;
    }
    if (r->lockedLevels[level]) {
        Fault("LockRect: level %u of texture %u is locked", level, texture.id);
        return DeviceResult::FAILED;
    }
    if (failLocks) return DeviceResult::FAILED;
    // The pitch is that of the whole level even when a rectangle is locked, so the caller steps
    // from row to row by this pitch and not by the rectangle's width.
    const uint32_t pitch = LevelPitch(r->format, std::max(1u, r->width >> level));
    uint32_t offset = 0;
    if (rect) {
        // Block formats are addressed in 4 x 4 blocks of 8 bytes for DXT1 and 16 for the others.
        // In a DXT1 level, left 8 and top 4 give one block row plus two blocks: pitch + 16. A
        // corner inside a block is rounded down to that block's start.
        const bool block = IsBlockFormat(r->format);
        offset = (block ? rect->top / 4 : rect->top) * pitch +
                 (block ? rect->left / 4 * (r->format == FMT_DXT1 ? 8 : 16)
                        : rect->left * BytesPerPixel(r->format));
    }
    r->lockedLevels[level] = 1;
    out = {static_cast<int32_t>(pitch), r->levels[level].data() + offset};
    return DeviceResult::OK;
}

void RecordingDevice::UnlockRect(TextureHandle texture, uint32_t level) {
    Record(DeviceCallKind::UNLOCK_RECT, "UnlockRect t%u %u", texture.id, level);
    Resource* r = Live(texture.id, Kind::TEXTURE, "UnlockRect");
    if (!r || level >= r->levels.size()) return;
    if (!r->lockedLevels[level]) Fault("UnlockRect: level %u of texture %u is not locked", level, texture.id);
    r->lockedLevels[level] = 0;
}

DeviceResult RecordingDevice::UpdateTextureRect(TextureHandle texture, uint32_t level, const Rect& rect,
                                                const uint8_t* bytes, int32_t pitch) {
    Record(DeviceCallKind::UPDATE_TEXTURE_RECT, "UpdateTextureRect t%u %u (%d %d %d %d)", texture.id, level,
           rect.left, rect.top, rect.right, rect.bottom);
    Resource* r = Live(texture.id, Kind::TEXTURE, "UpdateTextureRect");
    // Block-compressed textures are refused without a fault, as the copy below works on single
    // pixels; they have to be filled through LockRect.
    if (!r || level >= r->levels.size() || IsBlockFormat(r->format)) return DeviceResult::FAILED;
    const uint32_t w = std::max(1u, r->width >> level), h = std::max(1u, r->height >> level);
    // The rectangle is half-open, right and bottom excluded, and must hold at least one pixel
    // inside the level.
    if (rect.left < 0 || rect.top < 0 || rect.right > static_cast<int32_t>(w) ||
        rect.bottom > static_cast<int32_t>(h) || rect.left >= rect.right || rect.top >= rect.bottom) {
        Fault("UpdateTextureRect: rectangle outside level %u of texture %u", level, texture.id);
        return DeviceResult::FAILED;
    }
    const uint32_t bpp = BytesPerPixel(r->format);
    const uint32_t levelPitch = LevelPitch(r->format, w);
    // `bytes` starts at the rectangle's top left pixel, not at the level's. For rectangle (2, 1,
    // 4, 3) at 4 bytes per pixel, the first pass copies 8 bytes from the start of `bytes` to
    // levelPitch + 8, and the second copies from one source pitch further on.
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        std::memcpy(r->levels[level].data() + y * levelPitch + rect.left * bpp,
                    bytes + (y - rect.top) * pitch, (rect.right - rect.left) * bpp);
    return DeviceResult::OK;
}

void RecordingDevice::SetTexture(uint32_t stage, TextureHandle texture) {
    Record(DeviceCallKind::SET_TEXTURE, "SetTexture %u t%u", stage, texture.id);
    if (stage >= kStageCount) {
        Fault("SetTexture: no stage %u", stage);
        return;
    }
    // A null texture clears the stage. A dead one is reported and the stage keeps its earlier
    // texture.
    if (texture && !Live(texture.id, Kind::TEXTURE, "SetTexture")) return;
    textures[stage] = texture;
}

void RecordingDevice::Release(TextureHandle texture) {
    if (!ReleaseResource(texture.id, Kind::TEXTURE, 't')) return;
    // A released texture is taken off every stage it was bound to; otherwise each later draw would
    // report it as released in CheckDraw.
    for (TextureHandle& bound : textures)
        if (bound == texture) bound = {};
}

// --- buffers --------------------------------------------------------------------------------
uint32_t RecordingDevice::NewBuffer(Kind kind, uint32_t bytes, uint32_t usage, Pool pool) {
    // Shared by both buffer kinds. The storage is one zero-filled level of the asked size, and the
    // callers add the FVF code or the index format that belongs to their kind.
    const uint32_t id = NewId(kind);
    Resource& r = resources[id];
    r.pool = pool;
    r.usage = usage;
    r.levels.assign(1, std::vector<uint8_t>(bytes));
    return id;
}

DeviceResult RecordingDevice::CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf, Pool pool,
                                                 VertexBufferHandle& out) {
    out = {};
    if (bytes == 0 || CreationFails()) {
        Record(DeviceCallKind::CREATE_VERTEX_BUFFER,
               "CreateVertexBuffer %u usage 0x%x fvf 0x%x pool %u -> failed", bytes, usage, fvf, pool);
        return DeviceResult::FAILED;
    }
    const uint32_t id = NewBuffer(Kind::VERTEX_BUFFER, bytes, usage, pool);
    resources[id].fvf = fvf;
    out = {id};
    Record(DeviceCallKind::CREATE_VERTEX_BUFFER, "CreateVertexBuffer %u usage 0x%x fvf 0x%x pool %u -> v%u",
           bytes, usage, fvf, pool, id);
    return DeviceResult::OK;
}

DeviceResult RecordingDevice::CreateIndexBuffer(uint32_t bytes, uint32_t usage, Format format, Pool pool,
                                                IndexBufferHandle& out) {
    out = {};
    if (bytes == 0 || (format != FMT_INDEX16 && format != FMT_INDEX32) || CreationFails()) {
        Record(DeviceCallKind::CREATE_INDEX_BUFFER,
               "CreateIndexBuffer %u usage 0x%x fmt %u pool %u -> failed", bytes, usage, format, pool);
        return DeviceResult::FAILED;
    }
    const uint32_t id = NewBuffer(Kind::INDEX_BUFFER, bytes, usage, pool);
    // CheckDraw takes the index size from this format, 4 bytes for FMT_INDEX32 and 2 otherwise,
    // which is why other formats are refused above.
    resources[id].format = format;
    out = {id};
    Record(DeviceCallKind::CREATE_INDEX_BUFFER, "CreateIndexBuffer %u usage 0x%x fmt %u pool %u -> i%u",
           bytes, usage, format, pool, id);
    return DeviceResult::OK;
}

DeviceResult RecordingDevice::LockBuffer(uint32_t id, Kind kind, uint32_t offset, uint32_t bytes,
                                         uint8_t*& out, uint32_t flags) {
    const char letter = kind == Kind::VERTEX_BUFFER ? 'v' : 'i';
    Record(DeviceCallKind::LOCK_BUFFER, "Lock %c%u %u %u 0x%x", letter, id, offset, bytes, flags);
    out = nullptr;
    Resource* r = Live(id, kind, "Lock");
    if (!r) return DeviceResult::FAILED;
    if (r->locked) {
        Fault("Lock: %s %u is locked", KindName(static_cast<uint32_t>(kind)), id);
        return DeviceResult::FAILED;
    }
    // The sum is made in 64 bits because it could wrap in 32: offset 0xFFFFFFF0 plus 0x20 would
    // become 0x10 and pass. A range ending exactly at the buffer's end is accepted.
    if (uint64_t{offset} + bytes > r->levels[0].size()) {
        Fault("Lock: %u + %u bytes outside %s %u", offset, bytes, KindName(static_cast<uint32_t>(kind)), id);
        return DeviceResult::FAILED;
    }
    if (failLocks) return DeviceResult::FAILED;
    // A buffer has one lock at a time, whatever ranges are asked for, and must be unlocked before
    // it is locked again or drawn from.
    r->locked = true;
    out = r->levels[0].data() + offset;
    return DeviceResult::OK;
}

void RecordingDevice::UnlockBuffer(uint32_t id, Kind kind) {
    Record(DeviceCallKind::UNLOCK_BUFFER, "Unlock %c%u", kind == Kind::VERTEX_BUFFER ? 'v' : 'i', id);
    if (Resource* r = Live(id, kind, "Unlock")) {
        if (!r->locked) Fault("Unlock: %s %u is not locked", KindName(static_cast<uint32_t>(kind)), id);
        r->locked = false;
    }
}

// Does not use `Live`, so that a resource lost in Reset can still be released without a fault.
// Returns true just for the call that really released it, and the callers clear their bindings on
// that result.
bool RecordingDevice::ReleaseResource(uint32_t id, Kind kind, char letter) {
    Record(DeviceCallKind::RELEASE, "Release %c%u", letter, id);
    auto it = resources.find(id);
    if (it == resources.end() || it->second.kind != kind) {
        Fault("Release: unknown %s %u", KindName(static_cast<uint32_t>(kind)), id);
        return false;
    }
    if (it->second.released) {
        Fault("Release: %s %u released twice", KindName(static_cast<uint32_t>(kind)), id);
        return false;
    }
    // The entry stays in the map so that later uses and a second release are recognised, while its
    // bytes are freed. Pointers from an earlier lock end here.
    it->second.released = true;
    it->second.levels.clear();
    return true;
}

DeviceResult RecordingDevice::Lock(VertexBufferHandle buffer, uint32_t offset, uint32_t bytes, uint8_t*& out,
                                   uint32_t flags) {
    return LockBuffer(buffer.id, Kind::VERTEX_BUFFER, offset, bytes, out, flags);
}

void RecordingDevice::Unlock(VertexBufferHandle buffer) {
    UnlockBuffer(buffer.id, Kind::VERTEX_BUFFER);
}

DeviceResult RecordingDevice::Lock(IndexBufferHandle buffer, uint32_t offset, uint32_t bytes, uint8_t*& out,
                                   uint32_t flags) {
    return LockBuffer(buffer.id, Kind::INDEX_BUFFER, offset, bytes, out, flags);
}

void RecordingDevice::Unlock(IndexBufferHandle buffer) {
    UnlockBuffer(buffer.id, Kind::INDEX_BUFFER);
}

void RecordingDevice::Release(VertexBufferHandle buffer) {
    // The bound stream is dropped with its buffer, so a later draw reports a missing stream.
    if (ReleaseResource(buffer.id, Kind::VERTEX_BUFFER, 'v') && stream == buffer) stream = {};
}

void RecordingDevice::Release(IndexBufferHandle buffer) {
    if (ReleaseResource(buffer.id, Kind::INDEX_BUFFER, 'i') && indices == buffer) indices = {};
}

void RecordingDevice::SetStreamSource(uint32_t index, VertexBufferHandle buffer, uint32_t stride) {
    Record(DeviceCallKind::SET_STREAM, "SetStreamSource %u v%u %u", index, buffer.id, stride);
    if (index != 0) {
        Fault("SetStreamSource: only stream 0 is used");
        return;
    }
    // A null buffer is accepted and unbinds the stream. A dead one leaves both the old stream and
    // its stride in place.
    if (buffer && !Live(buffer.id, Kind::VERTEX_BUFFER, "SetStreamSource")) return;
    stream = buffer;
    streamStride = stride;
}

// `base` is added to each index when CheckDraw compares it with the size of the vertex buffer; it
// is not part of the minIndex range test.
void RecordingDevice::SetIndices(IndexBufferHandle buffer, uint32_t base) {
    Record(DeviceCallKind::SET_INDICES, "SetIndices i%u %u", buffer.id, base);
    if (buffer && !Live(buffer.id, Kind::INDEX_BUFFER, "SetIndices")) return;
    indices = buffer;
    baseVertex = base;
}

// Checks a draw as a triangle list against the current bindings. Some faults, such as a wrong
// stride or blend pair, let the checks go on, so one draw can raise several; a missing or dead
// buffer or a bad index range ends them, as the later steps need that data.
void RecordingDevice::CheckDraw(uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                                uint32_t primitiveCount) {
    if (!inScene) Fault("DrawIndexedPrimitive outside a scene");
    if (!stream || !indices || shader == 0) {
        Fault("DrawIndexedPrimitive without %s", !stream ? "a stream" : !indices ? "indices" : "a shader");
        return;
    }
    Resource* vb = Live(stream.id, Kind::VERTEX_BUFFER, "DrawIndexedPrimitive");
    Resource* ib = Live(indices.id, Kind::INDEX_BUFFER, "DrawIndexedPrimitive");
    if (!vb || !ib) return;
    if (vb->locked || ib->locked) Fault("DrawIndexedPrimitive from a locked buffer");
    // The vertex size comes from the declaration for a shader handle and from the FVF code
    // otherwise. It must equal the stride given to SetStreamSource, since a mismatch would read
    // vertices from the wrong places.
    uint32_t expected = 0;
    if (IsShaderHandle(shader)) {
        auto it = shaderStrides.find(shader);
        expected = it == shaderStrides.end() ? 0 : it->second;
    } else {
        expected = StrideOfFvf(shader);
    }
    if (expected != streamStride)
        Fault("DrawIndexedPrimitive: stride %u, the shader takes %u", streamStride, expected);
    // Here `Live` is called for its faults alone: a bound texture that was lost since it was set
    // is reported, and the draw check continues.
    for (uint32_t stage = 0; stage < kStageCount; ++stage)
        if (textures[stage]) Live(textures[stage].id, Kind::TEXTURE, "DrawIndexedPrimitive");
    // The blend factors matter only while blending is on, so a pair outside the list may stay set
    // as long as it is off.
    if (renderStates[RS_ALPHABLENDENABLE] &&
        !IsAllowedBlendPair(renderStates[RS_SRCBLEND], renderStates[RS_DESTBLEND]))
        Fault("DrawIndexedPrimitive: blend pair %u %u is outside the allowed list", renderStates[RS_SRCBLEND],
              renderStates[RS_DESTBLEND]);
    const uint32_t indexSize = ib->format == FMT_INDEX32 ? 4 : 2;
    const std::vector<uint8_t>& indexBytes = ib->levels[0];
    // One past the last index used, in 64 bits so that large counts do not wrap. Start 6 with 2
    // triangles gives 12, which needs 24 bytes of 16-bit indices.
    const uint64_t end = uint64_t{startIndex} + uint64_t{primitiveCount} * 3;
    if (end * indexSize > indexBytes.size()) {
        Fault("DrawIndexedPrimitive: indices %u..%llu outside the buffer", startIndex,
              static_cast<unsigned long long>(end));
        return;
    }
    // Whole vertices that fit in the buffer: 1000 bytes at stride 24 give 41. A stride of 0 gives
    // 0 and avoids the division, so each index then counts as outside.
    const uint64_t vertexCapacity = streamStride ? vb->levels[0].size() / streamStride : 0;
    // The common case in one pass over the indices' range; the slow walk below names the first bad index.
    uint32_t lowest = UINT32_MAX, highest = 0;
    // The argument's value is unused; its type alone picks the index width, so each width gets its
    // own tight loop. `memcpy` reads the index without needing the byte storage to be aligned for
    // it.
    const auto range = [&](auto word) {
        for (uint64_t i = startIndex; i < end; ++i) {
            decltype(word) index;
            std::memcpy(&index, indexBytes.data() + i * sizeof index, sizeof index);
            lowest = std::min<uint32_t>(lowest, index);
            highest = std::max<uint32_t>(highest, index);
        }
    };
    if (indexSize == 4) {
        range(uint32_t{});
    } else {
        range(uint16_t{});
    }
    // A draw without primitives passes here before its untouched limits are looked at. Otherwise
    // the two extremes stand for all indices: with minIndex 4 and 6 vertices, indices 4 to 9 pass,
    // and with base 20 the buffer must hold at least 30 vertices.
    if (end == startIndex || (lowest >= minIndex && highest < uint64_t{minIndex} + vertexCount &&
                              uint64_t{highest} + baseVertex < vertexCapacity))
        return;
    for (uint64_t i = startIndex; i < end; ++i) {
        // Starts at 0 because a 16-bit index fills just two of the four bytes, which are the low
        // ones on a little-endian machine.
        uint32_t index = 0;
        std::memcpy(&index, indexBytes.data() + i * indexSize, indexSize);
        if (index < minIndex || index >= uint64_t{minIndex} + vertexCount) {
            Fault("DrawIndexedPrimitive: index %u outside [%u, %u)", index, minIndex, minIndex + vertexCount);
            return;
        }
        if (uint64_t{index} + baseVertex >= vertexCapacity) {
            Fault("DrawIndexedPrimitive: index %u outside the vertex buffer", index);
            return;
        }
    }
}

void RecordingDevice::DrawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                           uint32_t startIndex, uint32_t primitiveCount) {
    // Counted before any check and regardless of `quiet`, so draws that raise faults are included
    // and the number does not depend on the log.
    ++drawCalls;
    Record(DeviceCallKind::DRAW, "DrawIndexedPrimitive %u %u %u %u %u", type, minIndex, vertexCount,
           startIndex, primitiveCount);
    if (type != PT_TRIANGLELIST) Fault("DrawIndexedPrimitive: primitive type %u", type);
    CheckDraw(minIndex, vertexCount, startIndex, primitiveCount);
}

} // namespace qv

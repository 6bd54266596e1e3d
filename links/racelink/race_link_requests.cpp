// What a program asks or orders: the small requests, time control, key
// presses, texts and the game state.
#include "links/racelink/race_link_requests.h"
#include "core/colours.h"
#include "core/game_clock.h"
#include "core/main_window.h"
#include "core/math_constants.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/text_command.h"
#include "gfx/display_modes.h"
#include "links/feeds/feed_outputs.h"
#include "links/messages.h"
#include "links/racelink/race_link.h"
#include "links/racelink/race_link_buttons.h"
#include "links/racelink/race_link_events.h"
#include "links/racelink/race_link_replays.h"
#include "links/racelink/race_link_reports.h"
#include "links/racelink/race_link_server.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/multiplayer_session.h"
#include "net/multiplayer_state.h"
#include "net/player_ids.h"
#include "net/session_links.h"
#include "net/store_packets.h"
#include "net/store_send.h"
#include "net/track_choice.h"
#include "net/typed_line_checks.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "scene/camera.h"
#include "scene/view_layout.h"
#include "sound/interface_sounds.h"
#include "sound/sound_device.h"
#include "vehicle/car_object.h"
#include "ui/hud_text_mode.h"
#include "ui/layout_editor.h"
#include "world/world.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

// One game-time step of SMALL_TIME_STEP moves at most 100 s: a larger value
// would run millions of race steps in one frame.
constexpr uint32_t kMaxTimeStepSteps = 10000;

RaceLinkKeyListener* g_keyListener = nullptr;

// A refusal named after the packet: "RL_MST - last byte must be zero".
void Refuse(const char* name, const char* reason) {
    RaceLinkSays(name, reason);
}

bool HasSize(const char* name, size_t size, size_t wanted) {
    if (size == wanted) return true;
    Refuse(name, msg::RaceLinkWrongSize);
    return false;
}

bool HasRequestId(const RaceLinkSlot& slot, const uint8_t* packet, const char* name) {
    if (packet[2] != 0) return true;
    char text[96];
    std::snprintf(text, sizeof text, msg::RaceLinkNoRequestId, name, slot.name);
    RaceLinkSays(msg::RaceLinkLabel, text);
    return false;
}

// RL_CPP's flags: the free view, its high view and following the car (in
// and out, as RL_STATE's), the position an offset from the car (in).
constexpr uint16_t kCameraFreeView = 0x0008;
constexpr uint16_t kCameraHighView = 0x0010;
constexpr uint16_t kCameraFollowCar = 0x0020;
constexpr uint16_t kCameraOffsetFromCar = 0x2000;

// The camera as it is (RL_CPP), with a window: the state's flags, viewed
// player and view; in the free view the free camera's position, angles and
// field of view; else the view's field of view and, in the cockpit views,
// the offset from the car, otherwise the camera's own angles.
void SendCamera(uint8_t requestId) {
    if (g_graphicsOn == 0) return;
    const std::array<uint8_t, kRaceLinkStateSize> state = BuildRaceLinkState();
    std::array<uint8_t, 32> packet{32, RL_CPP, requestId};
    const uint8_t mode = state[10];
    const bool freeView = IsFreeViewModeOn();
    if (freeView) {
        // Following a car (state flag 0x0020), the eye is given from the car.
        FixedVec3 eye = g_camera.position;
        if (const CarObject* car = FreeViewFollowedCar())
            eye = {WrapSub(eye.x, car->position.x), WrapSub(eye.y, car->position.y), WrapSub(eye.z, car->position.z)};
        WriteRaceLinkU32(packet.data() + 4, static_cast<uint32_t>(eye.x));
        WriteRaceLinkU32(packet.data() + 8, static_cast<uint32_t>(eye.y));
        WriteRaceLinkU32(packet.data() + 12, static_cast<uint32_t>(eye.z));
    }
    if (!freeView && (mode == VIEW_DRIVER || mode == VIEW_CUSTOM)) {
        const std::array<float, 6> offsets = GetCustomViewOffsets();
        for (size_t axis = 0; axis < 3; ++axis)
            WriteRaceLinkU32(packet.data() + 4 + 4 * axis,
                             static_cast<uint32_t>(static_cast<int32_t>(std::lround(offsets[axis] * 65536))));
        for (size_t angle = 0; angle < 3; ++angle) {
            const long turned =
                std::clamp(std::lround(offsets[3 + angle] * (65536 / kTwoPi)), -32767L, 32767L);
            WriteRaceLinkU16(packet.data() + 16 + 2 * angle,
                             static_cast<uint16_t>(static_cast<int16_t>(turned)));
        }
    } else {
        WriteRaceLinkU16(packet.data() + 16, g_camera.heading);
        WriteRaceLinkU16(packet.data() + 18, static_cast<uint16_t>(g_camera.pitch));
        WriteRaceLinkU16(packet.data() + 20, g_camera.roll);
    }
    packet[22] = state[11];
    packet[23] = mode;
    WriteRaceLinkFloat(packet.data() + 24, freeView ? g_settings.editorFov : ClampFieldOfView());
    std::memcpy(packet.data() + 30, state.data() + 8, 2);
    SendRaceLink(packet);
}

// A screen mode a program asks for: width and height 0 a window, else the
// last usable full-screen mode of that size and colour depth whose refresh
// rate is at most the one asked for. Nothing while a track loads.
void HandleScreenMode(const uint8_t* p) {
    if (g_world != nullptr && g_world->IsLoading()) return;
    const auto field = [&](size_t at) { return static_cast<int32_t>(ReadRaceLinkU32(p + at)); };
    const int32_t bits = field(4), refresh = field(8), width = field(12), height = field(16);
    if (width == 0 && height == 0) {
        if (g_graphicsOn != 0 && !MainWindowIsWindowed()) g_mainWindow.windowRequest = 1;
        return;
    }
    int32_t found = -1;
    if (const AdapterInfo* adapter = g_graphicsOn != 0 ? GetCurrentAdapter() : nullptr)
        for (size_t i = 0; i < adapter->modes.size(); ++i) {
            const DisplayMode& mode = adapter->modes[i];
            if ((mode.is16Bit ? 16 : 32) == bits && static_cast<int32_t>(mode.width) == width &&
                static_cast<int32_t>(mode.height) == height && mode.refreshRate <= refresh)
                found = static_cast<int32_t>(i);
        }
    if (found < 0) return RaceLinkSays(msg::RaceLinkLabel, msg::RaceLinkUnavailableMode);
    RequestFullScreenMode(found);
}

// On the host of a live session, a game vote under way is cancelled on every
// machine (race control 8).
void CancelGameVote() {
    if (CurrentSessionRole() != SESSION_ROLE_HOST || !g_multiplayer.gameActive ||
        g_sessionState != SESSION_STATE_LIVE || !AnyGameVote())
        return;
    const uint8_t packet[4] = {MPS_RACE_CONTROL, 8, 0, 0};
    AddStorePacket(packet, sizeof packet);
}

struct TinyRequest {
    uint8_t subtype;
    const char* name; // for the "with no ReqI" message
};
constexpr TinyRequest kTinyRequests[] = {
    {TINY_VER, "TINY_VER"}, {TINY_PING, "TINY_PING"}, {TINY_SCP, "TINY_SCP"}, {TINY_SST, "TINY_SST"},
    {TINY_GTH, "TINY_GTH"}, {TINY_ISM, "TINY_ISM"},   {TINY_NCN, "TINY_NCN"}, {TINY_NPL, "TINY_NPL"},
    {TINY_RES, "TINY_RES"}, {TINY_NLP, "TINY_NLP"},   {TINY_MCI, "TINY_MCI"}, {TINY_REO, "TINY_REO"},
    {TINY_RST, "TINY_RST"}, {TINY_AXI, "TINY_AXI"},   {TINY_RIP, "TINY_RIP"},
};

void HandleTiny(RaceLinkSlot& slot, const uint8_t* p) {
    const uint8_t subtype = p[3];
    const uint8_t requestId = p[2];
    const auto request = std::find_if(std::begin(kTinyRequests), std::end(kTinyRequests),
                                      [&](const TinyRequest& r) { return r.subtype == subtype; });
    if (request != std::end(kTinyRequests) && !HasRequestId(slot, p, request->name)) return;
    switch (subtype) {
    case TINY_KEEPALIVE:
        return;
    case TINY_VER:
        return SendRaceLink(BuildRaceLinkVersion(requestId));
    case TINY_CLOSE:
        return CloseNamingProgram(slot, msg::RaceLinkCloseLabel, true);
    case TINY_PING: {
        const std::array<uint8_t, kRaceLinkTinySize> reply{kRaceLinkTinySize, RL_TINY, requestId,
                                                           TINY_PING_REPLY};
        return SendRaceLink(reply);
    }
    case TINY_SST: {
        std::array<uint8_t, kRaceLinkStateSize> state = g_raceLink.lastState;
        state[2] = requestId;
        return SendRaceLink(state);
    }
    case TINY_GTH:
        return SendSmall(requestId, SMALL_GAME_TIME,
                         g_raceState ? static_cast<uint32_t>(g_raceState->step) : 0);
    case TINY_ISM:
        return SendRaceLink(BuildMultiplayerInfo(requestId));
    case TINY_NLP:
        return SendNodeLap(requestId, false);
    case TINY_MCI:
        return SendCarInfo(requestId, false);
    case TINY_REO:
        return SendStartOrder(requestId);
    case TINY_RST:
        return SendRaceStart(requestId);
    case TINY_RES:
        return SendResults(requestId);
    case TINY_NCN:
        return SendConnections(requestId);
    case TINY_NPL:
        return SendNewPlayers(requestId);
    case TINY_VOTE_CANCEL:
        return CancelGameVote();
    case TINY_SCP:
        return SendCamera(requestId);
    // Taken; their replies and reports come with the layouts.
    case TINY_AXI:
        return;
    case TINY_RIP:
        return SendLoadedReplay(requestId);
    default:
        return ShowRaceLinkLine(msg::RaceLinkUnknownTiny, kColourError);
    }
}

// Game time stops only outside multiplayer or in a multiplayer replay.
bool MayStopTime() {
    const SessionRole role = CurrentSessionRole();
    return g_multiplayer.replayPlaying || (role != SESSION_ROLE_HOST && role != SESSION_ROLE_GUEST);
}

void HandleSmall(RaceLinkSlot& slot, const uint8_t* p) {
    const uint32_t value = ReadRaceLinkU32(p + 4);
    switch (p[3]) {
    case SMALL_NONE:
        return;
    case SMALL_MOTIONFEED:
        return StartFeedFromRaceLink(MotionFeed(), static_cast<int32_t>(value), slot.address, slot.udpPort);
    case SMALL_DASHFEED:
        return StartFeedFromRaceLink(DashFeed(), static_cast<int32_t>(value), slot.address, slot.udpPort);
    case SMALL_TIME_STOP:
        if (MayStopTime()) g_raceLink.timeStopped = value != 0;
        return;
    case SMALL_TIME_STEP: {
        if (!RaceLinkStopsTime()) return;
        const int32_t ms = static_cast<int32_t>(std::min(value, kMaxTimeStepSteps) * 10);
        g_gameClock.gameMs += static_cast<uint32_t>(ms);
        g_gameClock.frameGameMs += ms;
        return;
    }
    case SMALL_INTERVAL:
        slot.interval = ReportIntervalSteps(value);
        return;
    default:
        return ShowRaceLinkLine(msg::RaceLinkUnknownSmall, kColourError);
    }
}

// A text field of a command packet: not empty, and terminated within it.
bool TextFieldValid(const char* name, const uint8_t* text, size_t size) {
    if (text[0] == 0) {
        Refuse(name, msg::RaceLinkFirstByteZero);
        return false;
    }
    if (text[size - 1] != 0) {
        Refuse(name, msg::RaceLinkLastByteNotZero);
        return false;
    }
    return true;
}

// A line of the program runs as a typed line of RaceLink origin: vetted as
// typed, and the commands only local origins may run are refused.
void RunProgramLine(const uint8_t* text) {
    const char* line = reinterpret_cast<const char*>(text);
    if (!VetTypedLine(line, false)) return;
    RunTextCommand(line, ORIGIN_RACELINK, true);
}

void HandleKey(const uint8_t* p) {
    const int32_t key = std::toupper(p[4]);
    if (key == 0 || !g_keyListener) return;
    g_keyListener->PressKey(key, (p[5] & 1) != 0, (p[5] & 2) != 0, ORIGIN_RACELINK);
}

// RL_SFP's option flags.
constexpr uint16_t kFlagFollowCar = 32;
constexpr uint16_t kFlagFreeViewInterface = 64;
constexpr uint16_t kFlagHideText = 128;
constexpr uint16_t kFlagSpeedup = 1024;
constexpr uint16_t kFlagSoundOff = 4096;

void SetOptionFlag(const uint8_t* p) {
    const bool on = p[6] != 0;
    switch (ReadRaceLinkU16(p + 4)) {
    case kFlagFollowCar:
        return SetEditorFollowCar(on);
    case kFlagFreeViewInterface:
        return SetEditorInterfaceHidden(on);
    case kFlagHideText:
        return SetHudTextMode(on ? HUD_TEXT_HIDDEN : HUD_TEXT_SHOWN);
    case kFlagSpeedup:
        KeepUserMpSpeedupOpt(); // cfg.txt keeps the user's own value
        g_settings.mpSpeedupOpt = on ? 1 : 0;
        return;
    case kFlagSoundOff:
        if (on && g_soundDevice.state != SOUND_OFF) StopSound();
        if (!on && g_soundDevice.state == SOUND_OFF && g_graphicsOn != 0) StartSound();
        return;
    default:
        return ShowRaceLinkLine(msg::RaceLinkUnknownSfp, kColourError);
    }
}

// The viewed car by player id and the view mode, each unless 255.
void SetViewedCarAndMode(uint8_t playerId, uint8_t mode) {
    if (playerId != 255) ViewPlayerById(playerId);
    if (mode != 255 && mode < kViewModeCount) RequestViewMode(mode);
}

void HandleViewRequest(const uint8_t* p) {
    if (g_gameSession) SetViewedCarAndMode(p[4], p[5]);
}

// The free view's camera as a kept RL_CPP asks for it.
EditorCameraRequest FreeViewCamera(const uint8_t* p) {
    EditorCameraRequest camera;
    camera.position = {static_cast<int32_t>(ReadRaceLinkU32(p + 4)), static_cast<int32_t>(ReadRaceLinkU32(p + 8)),
                       static_cast<int32_t>(ReadRaceLinkU32(p + 12))};
    camera.heading = ReadRaceLinkU16(p + 16);
    camera.pitch = static_cast<int16_t>(ReadRaceLinkU16(p + 18));
    camera.roll = static_cast<int16_t>(ReadRaceLinkU16(p + 20));
    std::memcpy(&camera.fieldOfView, p + 24, sizeof camera.fieldOfView);
    camera.milliseconds = ReadRaceLinkU16(p + 28);
    const uint16_t flags = ReadRaceLinkU16(p + 30);
    camera.highView = (flags & kCameraHighView) != 0;
    camera.follow = (flags & kCameraFollowCar) != 0;
    return camera;
}

// The camera a program asks for: the viewed car and view; the free view's
// camera once the free view is on; in the cockpit views an offset from the
// car reached over the packet's time.
void HandleCameraRequest(const uint8_t* p) {
    if (g_graphicsOn == 0) return;
    std::memcpy(g_raceLink.cameraRequest.data(), p, g_raceLink.cameraRequest.size());
    float fov = 0;
    std::memcpy(&fov, p + 24, sizeof fov);
    fov = fov >= 10 ? (fov <= 120 ? fov : 120) : 10; // NaN too becomes 10
    WriteRaceLinkFloat(g_raceLink.cameraRequest.data() + 24, fov);
    GameSession* session = g_gameSession;
    if (!session) return;
    const CarObject* viewedBefore = session->viewedCar;
    const int32_t modeBefore = session->viewMode;
    SetViewedCarAndMode(p[22], p[23]);
    const uint16_t flags = ReadRaceLinkU16(p + 30);
    if ((flags & kCameraFreeView) != 0) {
        // Entering the free view puts its camera at the viewed car; in it the
        // editor takes the camera asked for on its next frame.
        if (!session->freeView) return EnterFreeViewMode();
        return RequestEditorCamera(FreeViewCamera(g_raceLink.cameraRequest.data()));
    }
    // Leaving the free view, or a new view or car, jumps there at once.
    bool atOnce = session->viewMode != modeBefore || session->viewedCar != viewedBefore;
    if (session->freeView) {
        session->freeView = false; // the layout editor closes with it
        atOnce = true;
    }
    if (atOnce) WriteRaceLinkU16(g_raceLink.cameraRequest.data() + 28, 0);
    const int32_t mode = session->viewMode;
    if (mode != VIEW_DRIVER && mode != VIEW_CUSTOM) return;
    if ((flags & kCameraOffsetFromCar) == 0) return ResetCustomViewOffsets();
    constexpr float kAngle = kTwoPi / 65536;
    auto metres = [&](size_t at) {
        return static_cast<float>(static_cast<int32_t>(ReadRaceLinkU32(p + at))) / 65536;
    };
    auto angle = [&](size_t at) {
        return static_cast<float>(static_cast<int16_t>(ReadRaceLinkU16(p + at))) * kAngle;
    };
    SetCustomViewOffsets(metres(4), metres(8), metres(12), angle(16), angle(18), angle(20),
                         static_cast<float>(ReadRaceLinkU16(g_raceLink.cameraRequest.data() + 28)) / 1000);
}

// A message to one connection or player, from the host of a live session.
void HandleMessageTo(const uint8_t* p) {
    if (!IsActiveHost()) return Refuse("RL_MTC", msg::RaceLinkOnlyForHosts);
    int32_t index = -1;
    if (p[5] != 0 && g_raceState) {
        for (int32_t i = 0; i < g_raceState->playerCount; ++i) {
            const RacePlayer& player = g_raceState->players[static_cast<size_t>(i)];
            if (player.join.playerId == p[5]) index = player.join.connectionIndex;
        }
    } else if (p[5] == 0) {
        index = FindConnIndexById(p[4]);
    }
    if (index < 0 || index >= g_connections.count) return Refuse("RL_MTC", msg::RaceLinkNoDestination);
    const char* text = reinterpret_cast<const char*>(p + 8);
    if (index == g_connections.ownIndex) {
        ShowRaceLinkLine(text, kColourInfo);
        return PlayInterfaceSound(2);
    }
    std::array<uint8_t, 68> message{MPI_MESSAGE};
    std::memcpy(message.data() + 4, p + 8, 64);
    SendImmediateToConn(message.data(), static_cast<int32_t>(message.size()),
                        g_connections.connections[static_cast<size_t>(index)].id);
}

// The one screenshot a program may have asked for: its slot, request id and name.
struct ShotRequest {
    int32_t slot = kRaceLinkSlots; // none
    uint8_t requestId = 0;
    char name[32] = {};
};
ShotRequest g_shotRequest;

void SendShotResult(RaceLinkSlot& slot, uint8_t requestId, uint8_t result, const char* name) {
    std::array<uint8_t, 40> reply{40, RL_SSH, requestId, result};
    std::memcpy(reply.data() + 8, name, strnlen(name, 31));
    AnswerSlot(slot, false, [&] { SendRaceLink(reply); });
}

// A screenshot request: answered at once when it cannot be taken, else after
// the frame that takes it.
void HandleShotRequest(RaceLinkSlot& slot, const uint8_t* p) {
    const bool clean = (p[4] | p[5] | p[6] | p[7] | p[39]) == 0;
    if (g_graphicsOn == 0 || !clean) return SendShotResult(slot, p[2], g_graphicsOn == 0 ? 1 : 2, "");
    g_shotRequest.slot = SlotIndex(slot);
    g_shotRequest.requestId = p[2];
    std::memcpy(g_shotRequest.name, p + 8, sizeof g_shotRequest.name);
}

void ShowLocalLine(const uint8_t* p) {
    ShowRaceLinkLine(reinterpret_cast<const char*>(p + 4), kColourInfo);
    if (p[3] >= 1 && p[3] <= 4) PlayInterfaceSound(p[3]);
}

} // namespace

void ForgetSlotRequests(const RaceLinkSlot& slot) {
    if (g_shotRequest.slot == SlotIndex(slot)) g_shotRequest.slot = kRaceLinkSlots;
    ForgetReplayRequestOf(slot);
}

const char* PendingRaceLinkShot() {
    return g_shotRequest.slot < kRaceLinkSlots ? g_shotRequest.name : nullptr;
}

void AnswerRaceLinkShot(bool saved, const char* usedName) {
    if (g_shotRequest.slot >= kRaceLinkSlots) return;
    RaceLinkSlot& slot = g_raceLink.slots[static_cast<size_t>(g_shotRequest.slot)];
    g_shotRequest.slot = kRaceLinkSlots;
    if (SlotReady(slot)) SendShotResult(slot, g_shotRequest.requestId, saved ? 0 : 3, saved ? usedName : "");
}

void SetRaceLinkKeyListener(RaceLinkKeyListener* listener) {
    g_keyListener = listener;
}

void HandleRaceLinkRequest(RaceLinkSlot& slot, const uint8_t* p, size_t size) {
    switch (p[1]) {
    case RL_TINY:
        if (HasSize("RL_TINY", size, kRaceLinkTinySize)) HandleTiny(slot, p);
        return;
    case RL_SMALL:
        if (HasSize("RL_SMALL", size, kRaceLinkSmallSize)) HandleSmall(slot, p);
        return;
    case RL_SCH:
        if (HasSize("RL_SCH", size, 8)) HandleKey(p);
        return;
    case RL_MST:
        if (HasSize("RL_MST", size, 68) && TextFieldValid("RL_MST", p + 4, 64)) RunProgramLine(p + 4);
        return;
    case RL_MSX:
        if (!HasSize("RL_MSX", size, 100)) return;
        if (p[4] == '/') return Refuse("RL_MSX", msg::RaceLinkUseMstForCommands);
        if (TextFieldValid("RL_MSX", p + 4, 96)) RunProgramLine(p + 4);
        return;
    case RL_MSL:
        if (HasSize("RL_MSL", size, 132) && TextFieldValid("RL_MSL", p + 4, 128)) ShowLocalLine(p);
        return;
    case RL_SFP:
        if (HasSize("RL_SFP", size, 8)) SetOptionFlag(p);
        return;
    case RL_SCC:
        if (HasSize("RL_SCC", size, 8)) HandleViewRequest(p);
        return;
    case RL_CPP:
        if (HasSize("RL_CPP", size, 32)) HandleCameraRequest(p);
        return;
    case RL_MOD:
        if (HasSize("RL_MOD", size, 20)) HandleScreenMode(p);
        return;
    case RL_RIP:
        if (HasSize("RL_RIP", size, 80) && HasRequestId(slot, p, "RL_RIP")) HandleReplayRequest(slot, p);
        return;
    case RL_SSH:
        if (HasSize("RL_SSH", size, 40) && HasRequestId(slot, p, "RL_SSH")) HandleShotRequest(slot, p);
        return;
    case RL_BTN:
        if (HasRequestId(slot, p, "RL_BTN")) HandleButtonRequest(slot, p, size);
        return;
    case RLP_BFN:
        if (HasSize("RLP_BFN", size, 8)) HandleButtonFunction(slot, p);
        return;
    case RL_MTC:
        if (HasSize("RL_MTC", size, 72) && TextFieldValid("RL_MTC", p + 8, 64)) HandleMessageTo(p);
        return;
    default: {
        char text[96];
        std::snprintf(text, sizeof text, msg::RaceLinkUnknownPacket, static_cast<int32_t>(size), slot.name);
        RaceLinkSays(msg::RaceLinkLabel, text);
    }
    }
}

std::array<uint8_t, kRaceLinkStateSize> BuildRaceLinkState() {
    std::array<uint8_t, kRaceLinkStateSize> packet{kRaceLinkStateSize, RL_STATE};
    WriteRaceLinkFloat(packet.data() + 4, g_gameSpeed.timeFactor);
    uint16_t flags = 0;
    if (g_sessionState == SESSION_STATE_LIVE) flags |= 0x0001;
    if (g_sessionState == SESSION_STATE_REPLAY) flags |= 0x0002;
    if (g_paused) flags |= 0x0004;
    if (IsFreeViewModeOn()) flags |= 0x0008;
    if (IsFreeViewModeOn() && g_editorView.mode == EDITOR_VIEW_HIGH) flags |= 0x0010;
    if ((g_settings.screenFlags & kEditorFollowCar) != 0) flags |= 0x0020;
    if ((g_editorView.flags & kEditorHideInterface) != 0) flags |= 0x0040;
    if (HudTextMode() == HUD_TEXT_HIDDEN) flags |= 0x0080;
    if (g_sessionState == SESSION_STATE_IDLE) flags |= 0x0100;
    if (IsActiveHost() || (CurrentSessionRole() == SESSION_ROLE_GUEST && !g_multiplayer.replayPlaying))
        flags |= 0x0200;
    if (g_graphicsOn != 0 && MainWindowIsWindowed()) flags |= 0x0800;
    if (g_graphicsOn != 0 && g_settings.mpSpeedupOpt != 0) flags |= 0x0400;
    if (g_soundDevice.state == SOUND_OFF) flags |= 0x1000;
    if (AreCustomViewOffsetsActive()) flags |= 0x2000;
    if (RaceLinkButtonsShown()) flags |= 0x4000;
    WriteRaceLinkU16(packet.data() + 8, flags);
    if (const GameSession* session = g_gameSession) {
        packet[10] = static_cast<uint8_t>(session->viewMode);
        if (const RacePlayer* player = FindRacePlayer(GetViewedCar())) packet[11] = player->join.playerId;
    }
    if (const RaceState* race = g_raceState) {
        packet[12] = static_cast<uint8_t>(race->playerCount);
        packet[14] = race->resultCount;
        packet[16] = race->qualifyMinutes;
        packet[17] = race->raceLength;
        packet[27] = race->wind;
        if (g_world && race->lighting >= 0 &&
            static_cast<size_t>(race->lighting) < g_world->lightSchemes.size())
            packet[26] = g_world->lightSchemes[static_cast<size_t>(race->lighting)].weather;
    }
    packet[13] = static_cast<uint8_t>(g_connections.count);
    packet[15] = static_cast<uint8_t>(g_sessionKind);
    char code[8] = {};
    FormatCurrentTrackCode(code, sizeof code);
    std::memcpy(packet.data() + 20, code, 6);
    return packet;
}

} // namespace qv

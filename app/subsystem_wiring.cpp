#include "app/subsystem_wiring.h"

#include "app/config_keys.h"
#include "app/graphics_reload.h"
#include "app/key_dispatch.h"
#include "app/game_screens.h"
#include "app/leave_request.h"
#include "app/menu_background.h"
#include "app/message_table_assembly.h"
#include "app/text_commands.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "gfx/render_engine.h"
#include "gfx/screenshots.h"
#include "gfx/textures.h"
#include "gfx/view_pose.h"
#include "links/downloads/skin_downloads.h"
#include "links/feeds/feed_outputs.h"
#include "links/racelink/race_link.h"
#include "links/racelink/race_link_buttons.h"
#include "links/racelink/race_link_events.h"
#include "links/racelink/race_link_replays.h"
#include "links/racelink/race_link_reports.h"
#include "links/racelink/race_link_requests.h"
#include "links/updater/update_offer.h"
#include "links/updater/update_settings.h"
#include "net/connections.h"
#include "net/host_list.h"
#include "net/join_guest.h"
#include "net/skin_stage.h"
#include "net/race_link_prefix.h"
#include "net/session_immediates.h"
#include "net/store_layout.h"
#include "net/track_change.h"
#include "net/track_choice.h"
#include "net/typed_line_checks.h"
#include "race/ai_names.h"
#include "race/lessons/lesson_state.h"
#include "race/race_report_listener.h"
#include "race/race_setup_listener.h"
#include "race/race_state.h"
#include "race/race_view_listener.h"
#include "scene/camera.h"
#include "scene/car_drawing.h"
#include "scene/driver_bodies.h"
#include "scene/helmet_model.h"
#include "scene/skin_files.h"
#include "scene/race_skins.h"
#include "scene/scene_drawing.h"
#include "scene/skid_marks.h"
#include "scene/track_light_map.h"
#include "scene/world_scene.h"
#include "sound/car_sound_stream.h"
#include "sound/interface_sounds.h"
#include "sound/sound_device.h"
#include "ui/car_select_screen.h"
#include "ui/chat_entry.h"
#include "ui/driver_options_page.h"
#include "ui/garage_screen.h"
#include "ui/grid_skins.h"
#include "ui/hud_messages.h"
#include "ui/interface_state.h"
#include "ui/lesson_screen.h"
#include "ui/race_setup_screen.h"
#include "ui/replay_bar.h"
#include "ui/screen_messages.h"
#include "ui/selected_track.h"
#include "ui/track_screen.h"
#include "vehicle/car_choice.h"
#include "vehicle/car_marks.h"
#include "vehicle/car_sound_listener.h"
#include "vehicle/car_visual_listener.h"
#include "vehicle/controls/controllers.h"
#include "vehicle/controls/driving_controls.h"
#include "world/interface_sound_listener.h"
#include "world/layout.h"
#include "world/track_table.h"
#include "world/world.h"
#include "world/world_listener.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

namespace qv {

namespace {

// Message lines come from the connections' players; the game and the in-race
// display may hide them; RaceLink programs hear them; info and error lines
// sound the interface sounds.
class ProgramMessageLineListener final : public MessageLineListener {
public:
    bool TextHidden() override { return GameHidesText() || CurrentInRaceDisplayMode() == DISPLAY_OFF; }

    bool FindSender(int32_t source, MessageLineSender& sender) override {
        return FindConnectionSender(source, sender);
    }

    bool AddressesProgram(char first) override { return IsRaceLinkPrefix(first); }

    void LineAdded(const MessageLine& line, const MessageLineSender* sender) override {
        if (!RaceLinkActive()) return;
        const RaceLinkUserType userType = !sender                           ? RACELINK_USER_SYSTEM
                                          : line.flags & kMessageLineHidden ? RACELINK_USER_HIDDEN
                                                                            : RACELINK_USER_PLAYER;
        SendRaceLinkMessageOut(sender ? sender->connectionId : 0, sender ? sender->playerId : 0, userType,
                               line.prefixLength, line.text);
    }

    void LinesChanged() override { RequestInterfaceRedraw(); }
    void PlaySound(int32_t sound) override { PlayInterfaceSound(sound); }
};

// Screens show their background pictures and their messages through the
// graphics engine and the interface.
class ProgramScreenListener final : public ScreenListener {
public:
    void ShowMessage(Screen* screen, const char* text) override { ShowMessageOverScreen(screen, text); }
    int32_t ShowBackgroundPicture(const char* screenName) override {
        return SetMenuBackgroundPicture(screenName);
    }
    void SubScreenOpening() override { EndReplayBarDrag(); }
};

// The track and the car start as the defaults until cfg.txt names others;
// the sound takes its volumes.
class ProgramSettingsListener final : public SettingsListener {
public:
    void DefaultsSet() override { SetDefaultTrack(); }
    void SettingsRead() override {
        if (g_settings.selectedCar[0] == '\0') SelectDefaultCar();
        ApplySoundSettings();
    }
};

// A typed line waits for the flood limit of the last one.
class ProgramChatEntryListener final : public ChatEntryListener {
public:
    bool TypingAllowed() override { return CheckTypingFlood(); }
};

// A program's key press is a typed key of RaceLink origin, counted in the
// nesting limit as the press commands count theirs.
class ProgramRaceLinkKeys final : public RaceLinkKeyListener {
public:
    void PressKey(int32_t key, bool shift, bool ctrl, CommandOrigin origin) override {
        if (!EnterCommandNesting()) return;
        PressKeyWithModifiers(ctrl ? 1 : 0, shift ? 1 : 0, 0, key, origin);
        LeaveCommandNesting();
    }
};

// The race's steps end with RaceLink's automatic reports; its events go to the
// programs; a game opens, feeds and closes the MotionFeed and DashFeed outputs.
class ProgramRaceReports final : public RaceReportListener {
public:
    void RaceStepEnded() override { SendRaceLinkPeriodic(); }
    void GameOpened(const GameSession& session) override { OpenFeedsForGame(session); }
    void FrameStepped(const GameSession& session) override { SendFeeds(session); }
    void BetweenSteps() override { PollRaceLinkBetweenSteps(); }
    void RaceStarted() override { ReportRaceStart(); }
    void LapApplied(const RacePlayer& player, const uint8_t* packet) override { ReportLap(player, packet); }
    void SplitApplied(const RacePlayer& player, const uint8_t* packet) override { ReportSplit(player, packet); }
    void PlayerFinished(int32_t place) override { ReportFinish(place); }
    void ReplaySeekEnded(int32_t code) override { AnswerRaceLinkReplaySeek(code); }
    void GameClosed() override {
        RaceLinkReplayGameClosed();
        ReportGameClosed();
        ApplyAllHeldSkins();
        CloseFeeds();
    }
    void PlayerChanged(const RacePlayer& player) override {
        if (RaceLinkActive()) SendNewPlayer(player, 0);
        // The host took this machine's driver's car: a garage waiting for that closes.
        if (player.join.kind == PLAYER_LOCAL_HUMAN) CloseGarageAfterJoin();
    }
    void PlayerLeaving(const RacePlayer& player) override { ReportPlayerLeaving(player); }
    void PlayerPitted(const RacePlayer& player) override { ReportPlayerPitted(player); }
    void PlayerPacketApplying(const RacePlayer& player, const uint8_t* packet) override {
        ReportPlayerPacket(player, packet);
    }
    void ConnectionAdded(int32_t index) override { ReportConnectionAdded(index); }
    void ConnectionRemoved(uint8_t id, uint8_t reason, int32_t remaining) override {
        ReportConnectionRemoved(id, reason, remaining);
    }
    void PlayersCleared() override { ReportPlayersCleared(); }
    void LayoutCleared() override { ReportLayoutCleared(); }
    void ConnectionRenamed(int32_t index) override { ReportConnectionRenamed(index); }
    void CarTakenOver(const RacePlayer& player, uint8_t from, uint8_t to) override {
        ReportCarTakenOver(player, from, to);
    }
    void VoteChanged(int32_t index) override { ReportVote(index); }
    void VotePassed(uint8_t kind) override { ReportVotePassed(kind); }
    void VotesCancelled() override { ReportVotesCancelled(); }
    void MultiplayerStarted() override { ReportMultiplayerStarted(); }
    void MultiplayerEnded() override {
        ForgetHostButtons();
        ReportMultiplayerEnded();
    }
    void UserCommand(int32_t index, const char* text) override { ReportUserCommand(index, text); }
};

// A track change names its track by the track table's name; the selection
// loads another track in stages or sets up the loaded one. A host that
// starts without a track loads it to its end before any guest can ask for it.
class ProgramTrackChangeListener final : public TrackChangeListener {
public:
    int32_t TrackTableIndex(const char* name) override { return FindTrackIndex(name); }
    void ApplyTrackSelection() override {
        if (g_world == nullptr)
            LoadSelectedTrackToEnd();
        else
            ApplyTrackSelectionToWorld();
    }
};

// A guest's join loads the host's track through the same selection.
bool GuestTrackLoaded(const char* name) {
    return g_world != nullptr && g_world->IsLoaded() && EqualsNoCase(g_world->trackName.data(), name);
}

// A joiner's track loads a stage a frame: between the stages the join keeps
// the host waiting with its alive requests. Loaded at once, a slow load (a
// window's textures on a busy machine) outlasted the host's wait for the
// joiner, which then closed the link before the track was asked for again.
bool LoadGuestTrack(const char* name, int32_t config, int32_t reversed) {
    CopyStringPadded(g_settings.mapName, name, sizeof g_settings.mapName);
    g_settings.config = config;
    g_settings.flip = reversed != 0 ? 1 : 0;
    return LoadSelectedTrack() != nullptr;
}

bool GuestTrackLoadStep() {
    StepSelectedTrackLoad();
    return !IsSelectedTrackLoading();
}

// A joiner's skin stage looks for the host's skins as the cars will.
bool JoinSkinFileExists(const char* name) {
    return SkinFileExists(name);
}

bool JoinSkinSecondSize(bool helmet) {
    return SkinDownloadOption(helmet ? kHelmetSkinPrefix : "") == 2;
}

// The skin's texture loads as a car wearing it will load it (the same folder
// as the stage found); a "DEFAULT" entry waits for its car.
void PreloadJoinSkin(const char* name, uint8_t) {
    const SkinNameParts parts = SplitSkinTextureName(name);
    if (!parts.prefix.empty()) LoadSkinTexture(std::string(parts.prefix).c_str(), std::string(parts.skin).c_str());
}

// A listed skin into the download queue, as the game's own request.
bool QueueJoinSkinDownload(const char* name, bool secondSize) {
    const SkinNameParts parts = SplitSkinTextureName(name);
    return !parts.prefix.empty() && QueueSkinDownload(parts.prefix, parts.skin, true, secondSize, false);
}

bool JoinSkinDownloadPending(const char* name) {
    for (const std::string& queued : QueuedSkinNames())
        if (EqualsNoCase(queued, name)) return true;
    return false;
}

// The mouse axes move over the back buffer.
class ProgramMouseArea final : public MouseAreaListener {
public:
    void GetMouseArea(int32_t& width, int32_t& height) override {
        width = g_renderEngine.width;
        height = g_renderEngine.height;
    }
};

// Every graphics resource was freed: the track's light map and the
// selection screens' pictures go with them.
class ProgramGraphicsResources final : public GraphicsResourceListener {
public:
    void ResourcesForgotten() override {
        TrackLightMapResources().ResourcesForgotten();
        ReloadTrackPictures();
        ReloadCarPictures();
        ForgetGridSkins();
    }
    void ReloadAssets() override { ReloadGraphicsAssets(); }
};

// The race's skins, and the helmet skin the Driver page's figure wears.
class ProgramSkinUse final : public SkinUseListener {
public:
    bool SkinInUse(const TextureObject& texture) override {
        return RaceSkinUse().SkinInUse(texture) || IsDriverPageHelmet(texture.name.c_str());
    }
};

ProgramMessageLineListener g_messageLineListener;
ProgramChatEntryListener g_chatEntryListener;
ProgramRaceLinkKeys g_raceLinkKeys;
ProgramRaceReports g_raceReports;
ProgramScreenListener g_screenListener;
ProgramLeaveListener g_leaveListener;
ProgramTextCommands g_textCommands;
ProgramSettingsListener g_settingsListener;
ProgramTrackChangeListener g_trackChangeListener;
ProgramMouseArea g_mouseArea;
ProgramGraphicsResources g_graphicsResources;
ProgramSkinUse g_skinUse;

// A helmet without its skin asks for it; the queue names a refusal itself.
bool QueueHelmetSkin(std::string_view prefix, std::string_view skin, bool forGame, bool secondSize,
                     const char** failure) {
    *failure = nullptr;
    return QueueSkinDownload(prefix, skin, forGame, secondSize, false);
}

// Whether the skin server holds a skin another machine lacks: a head-only request.
void AskSkinServerForSkin(const char* prefix, const char* skin) {
    QueueSkinDownload(prefix, skin, true, false, true);
}

// A controller button of a function-key control presses its key as the keyboard would.
void PressFunctionKey(int32_t ctrl, int32_t alt, int32_t virtualKey) {
    PressKeyWithModifiers(ctrl, 0, alt, virtualKey, ORIGIN_FUNCTION_KEY);
}

} // namespace

void ConnectSubsystems() {
    InstallMessageTable(AssembledMessageTable());
    InstallConfigKeys(AssembledConfigKeys());
    SetSettingsListener(&g_settingsListener);
    SetMessageLineListener(&g_messageLineListener);
    SetScreenListener(&g_screenListener);
    SetLeaveListener(&g_leaveListener);
    SetTextCommandListener(&g_textCommands);
    SetChatEntryListener(&g_chatEntryListener);
    SetRaceLinkKeyListener(&g_raceLinkKeys);
    InstallRaceLinkButtonHandlers();
    SetRaceReportListener(&g_raceReports);
    g_helmetDownloads.available = true;
    g_helmetDownloads.queue = QueueHelmetSkin;
    g_skinRequestHooks.askSkinServer = AskSkinServerForSkin;
    g_updateOfferHooks.takeRecord = TakeMasterUpdateRecord;
    g_updateOfferHooks.updateValue = [] { return UpdateValueForMaster(g_updateSettings); };
    g_updateOfferHooks.checkDue = UpdateCheckDue;
    g_updateOfferHooks.nextLocalRecord = NextLocalFileRecord;
    SetFunctionKeyPresser(PressFunctionKey);
    SetLayoutPacketSink(&StoreLayoutPacketSink());
    SetTrackChangeListener(&g_trackChangeListener);
    g_joinGuestHooks.trackLoaded = GuestTrackLoaded;
    g_joinGuestHooks.loadTrack = LoadGuestTrack;
    g_joinGuestHooks.loadStep = GuestTrackLoadStep;
    g_skinStageHooks.skinFileExists = JoinSkinFileExists;
    g_skinStageHooks.secondSize = JoinSkinSecondSize;
    g_skinStageHooks.preload = PreloadJoinSkin;
    g_skinStageHooks.queueDownload = QueueJoinSkinDownload;
    g_skinStageHooks.downloadPending = JoinSkinDownloadPending;
    SetSkinUseListener(&g_skinUse);
    SetWorldListener(&WorldSceneListener());
    SetGraphicsResourceListener(&g_graphicsResources);
    SetHudMessageListener(&InRaceDisplayMessages());
    SetViewPose(&g_camera);
    SetInterfaceSoundListener(&InterfaceSoundPlayer());
    SetCarSoundListener(&CarSoundMixerListener());
    SetWheelMarkListener(&SkidMarksAndParticles());
    SetCarVisualListener(&CarModelScene());
    SetMouseAreaListener(&g_mouseArea);
    SetRaceViewListener(&RaceViewScene());
    SetRaceSetupListener(&RaceSetupScreenListener());
    SetLessonListener(&LessonScreenListener());
    SetGameScreenListener(&ProgramGameScreens());
    SetAiDriverBodyLookup([](int32_t modelChoice) { return g_driverBodies.FindFirstDriver(modelChoice); });
}

} // namespace qv

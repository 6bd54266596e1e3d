/*
 * Builds the sound page of the options menu anew in each frame that is not blocked, as rows bound
 * to fields of g_settings. The callbacks pass changed settings on to the sound code, play a named
 * file or open the radio editor. The page object carries a rebuild countdown and text buffers from
 * frame to frame. AudioOptionsFrame drives all of this, and once alive is false it finishes a due
 * rebuild, saves the settings and deletes the page.
 */
#include "ui/audio_options_page.h"

#include "core/file_names.h"
#include "core/settings.h"
#include "sound/interface_sounds.h"
#include "sound/music_stream.h"
#include "sound/radio.h"
#include "sound/sound_device.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/options_menu.h"
#include "ui/radio_editor_screen.h"
#include "ui/screen_defaults.h"
#include "ui/settings_saving.h"
#include "ui/text_entry_dialog.h"

#include <array>
#include <cstdio>

namespace qv {

namespace {

constexpr int32_t kAudioPageLayout = 6;
constexpr int32_t kMusicNameLength = 40;
constexpr float kStatusX1 = 0.95f;
constexpr float kRightButtonWidth = 0.25f;

struct AudioOptionsPage : Screen {
    int32_t rebuildCountdown = 0; // frames until the interface sounds are made again; 0: none due
    // Members rather than locals, because AddStatusLines hands out pointers to them that must stay
    // valid after it returns.
    std::array<std::array<char, 32>, 3> status{};
    // Backs the c_str() given to the text dialog, so it must not change while that dialog may
    // still read it.
    std::string musicFormat;
};

enum MusicButtonKind : int32_t { MUSIC_SKIP = 1, MUSIC_SELECT = 2 };

// Addresses of the message pointers, so the text is looked up at the time of use; index 0 is off
// and 1 is on.
const char* const* const kOffOn[] = {&msg::AudioCycleOff, &msg::AudioCycleOn};

// Serves both the car and the music slider. It ignores its arguments and reads g_settings, so the
// slider must have stored its new value before calling.
void ApplySoundVolumes(Screen*, const ControlWord&, const ControlWord&) {
    SetMusicVolume(g_settings.musicVolume);
    SetCarSoundVolume(g_settings.carVolume);
}

void ApplyInterfaceVolume(Screen* screen, const ControlWord&, const ControlWord&) {
    SetInterfaceVolume(g_settings.beepsVolume);
    // Each change starts the count again at 8, so dragging the slider keeps putting the rebuild
    // off.
    static_cast<AudioOptionsPage*>(screen)->rebuildCountdown = kInterfaceSoundRebuildFrames;
}

void PlaySelectedMusic(Screen*, const char* text, int32_t) {
    // The name becomes a path: only a plain file name of the music folder.
    if (IsPlainFileName(text, kMusicNameLength)) PlayMusicFile(text);
}

// Buttons call back with (param, value): the choice is the value.
void MusicButton(Screen* screen, const ControlWord&, const ControlWord& which) {
    auto* page = static_cast<AudioOptionsPage*>(screen);
    switch (which.As<int32_t>()) {
    case MUSIC_SKIP:
        StopMusic(1);
        break;
    case MUSIC_SELECT:
        // Stored in the page before the call, because a temporary string would be destroyed at the
        // end of its statement and leave the dialog a dead pointer.
        page->musicFormat = MusicFileFormat(g_settings.musicDir);
        OpenTextEntry(page, PlaySelectedMusic, msg::AudioSelect, kMusicNameLength, 0, "", 0, ENTRY_LOAD_FILE,
                      page->musicFormat.c_str());
        break;
    default:
        break;
    }
}

void OpenRadioEditor(Screen* screen, const ControlWord&, const ControlWord&) {
    OpenSubScreen(screen, CreateRadioEditorScreen(screen));
}

void ChooseGameRadioChannel(Screen*, const ControlWord&, const ControlWord& channel) {
    const int32_t chosen = channel.As<int32_t>();
    if (chosen == g_settings.musicChannel) return;
    SetRadioChannel(chosen);
}

// The interface sounds are made again once the slider has rested for the countdown.
void StepInterfaceRebuild(AudioOptionsPage* page) {
    // At 0 the first test returns without counting, so an idle page does not rebuild. From 8,
    // seven calls return early and the eighth reaches 0 and goes on.
    if (page->rebuildCountdown <= 0 || --page->rebuildCountdown > 0) return;
    ReleaseInterfaceBuffers();
    CreateInterfaceBuffers();
}

void AddStatusLines(AudioOptionsPage* page, float y, float rowHeight) {
    const SoundDevice& s = g_soundDevice;
    const bool on[] = {s.state != SOUND_OFF, s.musicBuffer != nullptr, s.carBuffer != nullptr};
    const char* formats[] = {msg::AudioSoundStatus, msg::AudioMusicBufferStatus, msg::AudioSoundBufferStatus};
    const OptionRowLayout& l = CurrentRowLayout();
    for (size_t i = 0; i < page->status.size(); ++i) {
        // The messages serve as printf formats, so each must take one string and nothing else.
        // Text over 31 characters is cut to fit the buffer.
        std::snprintf(page->status[i].data(), page->status[i].size(), formats[i],
                      on[i] ? msg::SoundKeyOn : msg::SoundKeyOff);
        AddControl(nullptr, l.helpX0, y, kStatusX1, y + rowHeight, {}, page->status[i].data(), {}, {},
                   CTL_TEXT_NO_BOX, InfoTextStyle(), nullptr);
        y += rowHeight;
    }
}

// What plays: a file chosen by name, the radio's track, or nothing.
const char* NowPlayingText() {
    if (g_musicStream.open != 0 && !g_musicStream.radioOwned) return msg::AudioSelectedPlaying;
    if (g_musicStream.open != 0 && g_radio.currentTrack >= 0 && g_radio.currentTrack < g_radio.trackCount)
        return g_radio.tracks[static_cast<size_t>(g_radio.currentTrack)].name;
    return msg::AudioNonePlaying;
}

void AddMusicRows(AudioOptionsPage* page, float y) {
    const OptionRowLayout& l = CurrentRowLayout();
    AddPlainControl(nullptr, l.labelX0, y, l.labelX1, y + l.height, {}, NowPlayingText(), {}, {}, CTL_TEXT_RIGHT,
                    &g_interfaceColours.titleGrey, nullptr);
    AddControl(page, l.valueX0, y, l.valueX1 - kRightButtonWidth, y + l.height, MUSIC_SKIP, msg::AudioSkip, {}, {},
               CTL_PARAM_BUTTON, &g_interfaceColours.bigText, MusicButton);
    AddControl(page, l.valueX1 - kRightButtonWidth, y, l.valueX1, y + l.height, MUSIC_SELECT, msg::AudioSelect, {},
               {}, CTL_PARAM_BUTTON, &g_interfaceColours.bigText, MusicButton);
}

void AddChannelRows(AudioOptionsPage* page, float y) {
    const OptionRowLayout& l = CurrentRowLayout();
    AddControl(nullptr, l.labelX0, y, l.labelX1, y + l.height, {}, msg::AudioInGameMusic, {}, {}, CTL_TEXT_RIGHT,
               &g_interfaceColours.titleGrey, nullptr);
    // Starts at 1, so channel 0 gets no button here, and a channel count of 0 or 1 gives no rows.
    for (int32_t channel = 1; channel < g_radio.channelCount; ++channel) {
        RgbColour* style = channel == g_settings.musicChannel ? &g_interfaceColours.textSelected
                                                              : &g_interfaceColours.textUnselected;
        AddPlainControl(page, l.valueX0, y, l.valueX1, y + l.height, channel,
                        g_radio.channels[static_cast<size_t>(channel)].name, {}, {}, CTL_PARAM_BUTTON, style,
                        ChooseGameRadioChannel);
        y += l.height;
    }
    AddControl(page, 0.6f, 0.85f, 0.95f, 0.95f, {}, msg::AudioChannels, {}, {}, CTL_PARAM_BUTTON,
               &g_interfaceColours.bigText, OpenRadioEditor);
}

Screen* AudioOptionsFrame(Screen* screen) {
    auto* page = static_cast<AudioOptionsPage*>(screen);
    if (!page->alive) {
        // A rebuild still counting down happens now, so the new volume is heard.
        if (page->rebuildCountdown > 0) {
            // Set to 1 so that the single step below reaches 0 and rebuilds at once, whatever was
            // left.
            page->rebuildCountdown = 1;
            StepInterfaceRebuild(page);
        }
        SaveSettingsClosingPage();
        // The page came from new in CreateAudioOptionsPage and ends here; the null return tells
        // the caller that its pointer is dead.
        delete page;
        return nullptr;
    }
    RunSubScreen(page);
    StepInterfaceRebuild(page);
    // Tested after the countdown step, so a rebuild that is due still happens while the page is
    // blocked; no controls are added then.
    if (ScreenIsBlocked(page)) return page;
    BeginOptionPage(msg::OptionsTitleAudio, kAudioPageLayout);
    const float h = CurrentRowLayout().height;
    float y = -0.75f;
    // The status lines advance their own copy of y, so they stand beside the first three slider
    // rows.
    AddStatusLines(page, y, h);
    AddOptionSliderRow(page, msg::AudioCarVolume, y, &g_settings.carVolume, 0, 20, ApplySoundVolumes);
    AddOptionSliderRow(page, msg::AudioSkidBoost, y += h, &g_settings.skidB, 0, 1, nullptr);
    AddOptionSliderRow(page, msg::AudioWindBoost, y += h, &g_settings.windB, 0, 1, nullptr);
    AddOptionSliderRow(page, msg::AudioEchoBoost, y += h, &g_settings.echoB, 0, 1, nullptr);
    AddOptionSliderRow(page, msg::AudioMusicVolume, y += h, &g_settings.musicVolume, 0, 20, ApplySoundVolumes);
    AddOptionSliderRow(page, msg::AudioInterfaceVolume, y += h, &g_settings.beepsVolume, 0, 20,
                       ApplyInterfaceVolume);
    // y is still the row of the last slider, so adding 3 * h leaves two empty rows before the next
    // group.
    y += 3 * h;
    AddOptionCycleRow(page, msg::AudioMusicInSetup, y, &g_settings.musicSetup, 2, kOffOn, nullptr, nullptr);
    AddOptionCycleRow(page, msg::AudioMusicRacing, y += h, &g_settings.musicGame, 2, kOffOn, nullptr, nullptr);
    AddOptionCycleRow(page, msg::AudioMusicReplays, y += h, &g_settings.musicReplay, 2, kOffOn, nullptr, nullptr);
    y += 3 * h;
    AddMusicRows(page, y);
    y += 3 * h;
    AddChannelRows(page, y);
    return page;
}

} // namespace

// Copies the folder character by character, writing each '%' twice: music\50% becomes
// music\50%%\%s.ogg. The folder must not be null.
std::string MusicFileFormat(const char* folder) {
    std::string format;
    for (const char* c = folder; *c != '\0'; ++c) {
        format += *c;
        if (*c == '%') format += '%';
    }
    return format + "\\%s.ogg";
}

Screen* CreateAudioOptionsPage(Screen* parent) {
    auto* page = new AudioOptionsPage;
    InitScreen(page, parent, AudioOptionsFrame, DefaultScreenKeys, DefaultScreenMouse, nullptr, true);
    SetCurrentScreen(page);
    return page;
}

} // namespace qv

// The radio editor clicked as a person clicks it, over a music folder with a
// radio.rad: a channel and tracks added and weighted, saved and read back by
// the radio's own reader; undo reading the file again; the limits (eight
// channels, 64 tracks, weights 0..3, channel 0 kept); deleting a channel
// moving the last one into its place; leaving with unsaved changes asking
// first and dropping them; a save that fails told over the screen, never
// as saved, with the changes kept.
#include "core/keys.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "sound/radio.h"
#include "tests/support/music_folder.h"
#include "tests/support/screen_clicks.h"
#include "ui/control_list.h"
#include "ui/message_box.h"
#include "ui/radio_editor_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace qv {
namespace {

const char kRadioRaise[] = "\x9B";
const char kRadioLower[] = "\x8B";

class RadioEditor : public testing::Test {
protected:
    void SetUp() override {
        savedGraphics = g_graphicsOn;
        g_graphicsOn = 1;
        g_messageArea = {};
        // The file the editor starts from: the setup channel and one track.
        g_radio = Radio{};
        g_radio.channelCount = 1;
        std::strcpy(g_radio.channels[0].name, "Menu");
        g_radio.trackCount = 1;
        std::strcpy(g_radio.tracks[0].name, "Opening");
        g_radio.tracks[0].weights[0] = 2;
        ASSERT_TRUE(WriteRadioFile(nullptr));
        test::OpenParentScreen(parent, nullptr);
        OpenSubScreen(&parent, CreateRadioEditorScreen(&parent));
        Frame();
    }
    void TearDown() override {
        test::CloseSubScreens(parent, [this] { Frame(); });
        SetCurrentScreen(nullptr);
        g_radio = Radio{};
        g_graphicsOn = savedGraphics;
    }
    void Frame() {
        ResetControlList();
        g_noDrawThisFrame = 0;
        parent.frame(&parent);
    }
    RadioEditorScreen& Editor() { return *static_cast<RadioEditorScreen*>(parent.subScreen); }
    // The n-th control (from 0) showing the text.
    const InterfaceControl* Shown(const std::string& text, int n = 0) const {
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            if (test::ShownText(c) == text && n-- == 0) return &c;
        }
        return nullptr;
    }
    void Click(const std::string& text, int n = 0) {
        const InterfaceControl* c = Shown(text, n);
        ASSERT_NE(c, nullptr) << text << " " << n;
        test::ClickOn(*c);
        Frame();
    }
    void NewChannel() { Click("new", 0); }
    void NewTrack() { Click("new", 1); }
    // The arrow on the row of the track's name that raises (or lowers) its weight in the selected channel.
    void StepWeight(const std::string& track, bool raise, int times = 1) {
        for (int i = 0; i < times; ++i) {
            const InterfaceControl* row = Shown(track);
            ASSERT_NE(row, nullptr) << track;
            const std::string sign = raise ? kRadioRaise : kRadioLower;
            const InterfaceControl* arrow = nullptr;
            for (int n = 0; (arrow = Shown(sign, n)) != nullptr; ++n)
                if (arrow->y0 == row->y0) break;
            ASSERT_NE(arrow, nullptr) << track;
            test::ClickOn(*arrow);
            Frame();
        }
    }
    bool LineShows(const char* text) const {
        for (const auto& line : g_messageArea.live)
            if (std::strcmp(line.text, text) == 0) return true;
        return false;
    }

    test::MusicFolder folder;
    Screen parent;
    int32_t savedGraphics = 0;
};

TEST_F(RadioEditor, AddedChannelAndWeightedTracksAreSavedAndReadBackAndUndoRestoresTheFile) {
    NewChannel();
    EXPECT_EQ(g_radio.channelCount, 2);
    EXPECT_STREQ(g_radio.channels[1].name, "Channel 2");
    EXPECT_EQ(Editor().selectedChannel, 1);
    NewTrack();
    NewTrack();
    ASSERT_EQ(g_radio.trackCount, 3);
    EXPECT_EQ(Editor().selectedTrack, 2);
    // Weights in the new channel: Track 2 up to the top and no further, Track 3 up one, Opening down to 0 and
    // no further.
    StepWeight("Track 2", true, 4);
    StepWeight("Track 3", true);
    StepWeight("Opening", false);
    EXPECT_TRUE(Editor().modified);
    EXPECT_EQ(g_radio.tracks[1].weights[1], 3);
    EXPECT_EQ(g_radio.tracks[2].weights[1], 1);
    EXPECT_EQ(g_radio.tracks[0].weights[1], 0);
    EXPECT_EQ(g_radio.tracks[0].weights[0], 2);

    Click("save");
    EXPECT_TRUE(LineShows("Saved radio.rad"));
    EXPECT_FALSE(Editor().modified);
    const Radio saved = g_radio;
    ASSERT_TRUE(ReadRadioFile());
    ASSERT_EQ(g_radio.channelCount, 2);
    ASSERT_EQ(g_radio.trackCount, 3);
    for (int32_t t = 0; t < 3; ++t) {
        EXPECT_STREQ(g_radio.tracks[t].name, saved.tracks[t].name);
        EXPECT_EQ(g_radio.tracks[t].weights, saved.tracks[t].weights);
    }
    EXPECT_STREQ(g_radio.channels[1].name, "Channel 2");

    // Changes after the save: undo reads the saved lists back and clears the selections.
    NewChannel();
    NewTrack();
    Click("undo");
    EXPECT_EQ(g_radio.channelCount, 2);
    EXPECT_EQ(g_radio.trackCount, 3);
    EXPECT_FALSE(Editor().modified);
    EXPECT_EQ(Editor().selectedChannel, 0);
    EXPECT_EQ(Editor().selectedTrack, 0);
}

TEST_F(RadioEditor, LimitsAndTheSetupChannel) {
    // Channel 0 is neither renamed nor deleted.
    for (const char* button : {"del", "name"}) {
        Click(button, 0);
        ASSERT_TRUE(MessageBoxOpen()) << button;
        EXPECT_TRUE(test::ListShows(std::strcmp(button, "del") == 0 ? "Can't delete the setup channel"
                                                                    : "Can't rename the setup channel"));
        g_currentScreen->key(g_currentScreen, kVkEnter);
        Frame();
    }
    EXPECT_EQ(g_radio.channelCount, 1);
    EXPECT_STREQ(g_radio.channels[0].name, "Menu");
    // A ninth channel and a 65th track are ignored.
    for (int i = 0; i < 9; ++i) NewChannel();
    EXPECT_EQ(g_radio.channelCount, kMaxRadioChannels);
    for (int i = 0; i < 64; ++i) NewTrack();
    EXPECT_EQ(g_radio.trackCount, kMaxRadioTracks);
    EXPECT_STREQ(g_radio.tracks[63].name, "Track 64");
    // The new last track is shown on its page; the page keys go back and forward by 24.
    EXPECT_EQ(Editor().firstRow, 48);
    g_currentScreen->key(g_currentScreen, KEY_PAGE_UP);
    g_currentScreen->key(g_currentScreen, KEY_PAGE_UP);
    g_currentScreen->key(g_currentScreen, KEY_PAGE_UP);
    EXPECT_EQ(Editor().firstRow, 0);
    for (int i = 0; i < 4; ++i) g_currentScreen->key(g_currentScreen, KEY_PAGE_DOWN);
    EXPECT_EQ(Editor().firstRow, 48);
}

TEST_F(RadioEditor, DeletingAChannelMovesTheLastIntoItsPlace) {
    NewChannel();
    NewChannel();
    NewChannel(); // channels 1..3, channel 3 selected
    StepWeight("Opening", true, 3);
    Click("Channel 2");
    StepWeight("Opening", true);
    Click("del", 0);
    ASSERT_TRUE(MessageBoxOpen());
    g_currentScreen->key(g_currentScreen, kVkEnter);
    Frame();
    ASSERT_EQ(g_radio.channelCount, 3);
    EXPECT_STREQ(g_radio.channels[1].name, "Channel 4");
    EXPECT_EQ(g_radio.tracks[0].weights[1], 3);
    EXPECT_EQ(g_radio.tracks[0].weights[3], 0);
}

TEST_F(RadioEditor, LeavingAsksOnlyWhenModifiedAndDropsTheChanges) {
    // Unchanged: Esc closes at once.
    g_currentScreen->key(g_currentScreen, kVkEscape);
    Frame();
    EXPECT_EQ(parent.subScreen, nullptr);

    OpenSubScreen(&parent, CreateRadioEditorScreen(&parent));
    Frame();
    NewTrack();
    Click("back");
    ASSERT_TRUE(MessageBoxOpen());
    EXPECT_TRUE(test::ListShows("Exit without saving?"));
    // "no": the editor stays with its change.
    g_currentScreen->key(g_currentScreen, kVkEscape);
    Frame();
    ASSERT_NE(parent.subScreen, nullptr);
    EXPECT_EQ(g_radio.trackCount, 2);
    // "yes": it closes and the radio holds the file's lists again.
    g_currentScreen->key(g_currentScreen, 'Q');
    Frame();
    ASSERT_TRUE(MessageBoxOpen());
    g_currentScreen->key(g_currentScreen, kVkEnter);
    Frame();
    Frame();
    EXPECT_EQ(parent.subScreen, nullptr);
    EXPECT_EQ(g_radio.trackCount, 1);
}

TEST_F(RadioEditor, AFailedSaveIsToldAndKeepsTheChanges) {
    // radio.rad turned into a folder: it cannot be written.
    const std::filesystem::path rad = folder.Path() / "radio.rad";
    std::filesystem::remove(rad);
    std::filesystem::create_directory(rad);
    NewTrack();
    Click("save");
    EXPECT_TRUE(MessageBoxOpen());
    EXPECT_FALSE(LineShows("Saved radio.rad"));
    EXPECT_TRUE(Editor().modified);
    EXPECT_EQ(g_radio.trackCount, 2);
    EXPECT_TRUE(std::filesystem::is_directory(rad));
}

} // namespace
} // namespace qv

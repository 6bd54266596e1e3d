/*
 * Covers the radio's file, its choice of tracks and its change between the channels of the menus
 * and of a game. The lists live in the global g_radio and the user's choices in g_settings;
 * UpdateRadio reads both and opens the next track through g_musicStream when none is playing. The
 * tests fill the lists by hand, put small Ogg files beside them and call UpdateRadio frame by
 * frame. Stopping and starting may fall into different calls, which is why several updates are
 * made where a track has to change.
 */
#include "sound/radio.h"

#include "core/data_file.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "gfx/messages.h"
#include "platform/audio.h"
#include "race/game_session.h"
#include "sound/car_sound_stream.h"
#include "sound/messages.h"
#include "sound/music_stream.h"
#include "sound/sound_device.h"
#include "vehicle/car_sound_listener.h"
#include "tests/support/music_folder.h"
#include "tests/support/test_music.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace qv {
namespace {

using namespace platform;

// Little-endian, low byte first: 1000 is 0x3E8 and is written as E8 03 00 00.
void AppendU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// A fixed-width name, cut or filled up with zeros: "Menu" in 32 bytes is 4 letters and 28 zeros. A
// text that fills the width has no terminator, which the test of long names relies on.
void Field(std::string& out, const std::string& text, size_t n) {
    std::string f = text.substr(0, n);
    f.resize(n, '\0');
    out += f;
}
// The version has its high byte first, unlike the counts: 231 goes out as 00 E7 and 246 as 00 F6.
std::string RadioHeader(int version) {
    std::string out = "KXRDIO";
    out += static_cast<char>(version >> 8);
    out += static_cast<char>(version & 0xFF);
    return out;
}

class RadioChannels : public ::testing::Test {
protected:
    void SetUp() override {
        savedChannel = g_settings.musicChannel;
        g_settings.musicSetup = 1;
    }
    void TearDown() override { g_sessionState = SESSION_STATE_IDLE; }
    std::string Rad() const { return folder / "radio.rad"; }
    // Takes the next free slot. There is one weight for each of the eight channels, and those left
    // out of a short list are 0, so {2} means a track for channel 0 alone.
    void AddTrack(const char* name, std::array<uint8_t, 8> weights) {
        RadioTrack& t = g_radio.tracks[g_radio.trackCount++];
        std::snprintf(t.name, sizeof t.name, "%s", name);
        t.weights = weights;
    }
    void PutMusic(const char* name, uint32_t seed) {
        const std::vector<uint8_t> bytes = test::TestOggStream(1, 44100, 0.1, seed);
        folder.Write(std::string(name) + ".ogg", std::string(bytes.begin(), bytes.end()));
    }
    static std::string Line(int32_t slot) { return g_messageArea.live[slot].text; }

    test::MusicFolder folder;
    int32_t savedChannel = 0;
};

TEST_F(RadioChannels, FilesRoundTripAndOldNamesAndLimits) {
    g_radio.channelCount = 2;
    std::strcpy(g_radio.channels[0].name, "Menu");
    std::strcpy(g_radio.channels[1].name, "Race");
    AddTrack("One", {1, 3, 0, 0, 0, 0, 0, 2});
    AddTrack("Two", {0, 1});
    ASSERT_TRUE(WriteRadioFileAt(nullptr, Rad().c_str()));
    const std::string first = folder.Read("radio.rad");
    // 8 bytes of header, a count and two channels of 32, a count and two tracks of 48 (40 of name,
    // 8 of weights): 176 in all.
    EXPECT_EQ(first.size(), 8u + 4 + 2 * 32 + 4 + 2 * 48);
    // Emptied first, so that the second file can get its content from reading alone.
    g_radio = Radio{};
    ASSERT_TRUE(ReadRadioFileAt(Rad().c_str()));
    ASSERT_TRUE(WriteRadioFileAt(nullptr, (folder / "again.rad").c_str()));
    EXPECT_EQ(folder.Read("again.rad"), first);

    // Version 231: 24-byte track names.
    std::string old = RadioHeader(231);
    AppendU32(old, 1);
    Field(old, "Menu", 32);
    AppendU32(old, 1);
    Field(old, "Short", 24);
    // The length is given because a plain literal would end at the first zero byte. The old record
    // is thus 24 + 8 = 32 bytes long.
    old += std::string("\1\0\0\0\0\0\0\0", 8);
    folder.Write("radio.rad", old);
    ASSERT_TRUE(ReadRadioFileAt(Rad().c_str()));
    EXPECT_EQ(g_radio.trackCount, 1);
    EXPECT_STREQ(g_radio.tracks[0].name, "Short");

    // 9 channels and 65 tracks keep the first 8 and 64; unterminated names are cut.
    std::string many = RadioHeader(246);
    AppendU32(many, 9);
    for (int c = 0; c < 9; ++c) Field(many, std::string(32, static_cast<char>('a' + c)), 32);
    AppendU32(many, 65);
    for (int t = 0; t < 65; ++t) {
        Field(many, std::string(40, static_cast<char>('A' + t % 26)), 40);
        many += std::string(8, '\7');
    }
    folder.Write("radio.rad", many);
    // A history of played tracks holds track numbers, which mean nothing for a new list, so
    // reading must clear it.
    g_radio.recent[0] = 1;
    g_radio.recentCount = 1;
    ASSERT_TRUE(ReadRadioFileAt(Rad().c_str()));
    EXPECT_EQ(g_radio.channelCount, 8);
    EXPECT_EQ(g_radio.trackCount, 64);
    // The eighth channel is 'h', and track 63 has letter 63 % 26 = 11, an 'L'. The last byte of
    // each field goes to the terminator, which leaves 31 and 39 letters.
    EXPECT_EQ(std::string(g_radio.channels[7].name), std::string(31, 'h'));
    EXPECT_EQ(std::string(g_radio.tracks[63].name), std::string(39, 'L'));
    EXPECT_EQ(g_radio.recentCount, 0);
    EXPECT_EQ(g_messageArea.lineCount, 0);

    // Counts the bytes cannot hold: refused, the lists empty.
    std::string lying = RadioHeader(246);
    AppendU32(lying, 1);
    Field(lying, "Menu", 32);
    // 1000 tracks would need 48000 bytes and none follow. The channel before them is readable, yet
    // it is dropped too, so no half-read list remains.
    AppendU32(lying, 1000);
    folder.Write("radio.rad", lying);
    EXPECT_FALSE(ReadRadioFileAt(Rad().c_str()));
    EXPECT_EQ(g_radio.channelCount, 0);
    EXPECT_EQ(g_radio.trackCount, 0);
    EXPECT_EQ(Line(0), std::string(msg::FileIsCorrupted) + " ^L" + Rad());

    // A missing file: empty lists, silently.
    g_messageArea = {};
    // Having no radio file counts as success, unlike having a damaged one.
    EXPECT_TRUE(ReadRadioFileAt((folder / "none.rad").c_str()));
    EXPECT_EQ(g_radio.trackCount, 0);
    EXPECT_EQ(g_messageArea.lineCount, 0);
}

TEST_F(RadioChannels, EveryPlayableTrackPlaysOnceBeforeAnyRepeats) {
    ASSERT_EQ(StartSound(), SOUND_ON);
    g_radio.channelCount = 1;
    AddTrack("a", {1});
    AddTrack("b", {2});
    AddTrack("c", {3});
    AddTrack("absent", {3}); // no file: never a candidate
    AddTrack("../up", {3});  // not a plain name: never a candidate
    AddTrack("silent", {0}); // weight 0 in the channel
    // "silent" gets a file as well, so its weight of 0 is the one thing that keeps it out.
    for (const char* name : {"a", "b", "c", "silent"}) PutMusic(name, static_cast<uint32_t>(name[0]));
    folder.Write("up.ogg", folder.Read("a.ogg"));
    // Three tracks can be played, so three picks make a full round. The next round may start with
    // any of them.
    for (int round = 0; round < 5; ++round) {
        std::vector<int32_t> picks;
        for (int i = 0; i < 3; ++i) {
            UpdateRadio(false);
            ASSERT_TRUE(g_musicStream.open);
            picks.push_back(g_radio.currentTrack);
            // Ending the track here lets the next update choose another.
            StopMusic(0);
        }
        // Compared as a set, since the order within a round is left to the radio.
        EXPECT_EQ(std::set<int32_t>(picks.begin(), picks.end()), (std::set<int32_t>{0, 1, 2})) << round;
    }
    // Playing must not change the user's channel while something can be played.
    EXPECT_EQ(g_settings.musicChannel, savedChannel);
}

TEST_F(RadioChannels, NothingPlayableSetsTheChannelToMinusOne) {
    ASSERT_EQ(StartSound(), SOUND_ON);
    g_radio.channelCount = 2;
    // Weight 1 in channel 0 and 0 in channel 1, so the track can be played, but not on the channel
    // chosen below.
    AddTrack("a", {1, 0});
    PutMusic("a", 1);
    SetRadioInGame(true);
    g_sessionState = SESSION_STATE_LIVE;
    g_settings.musicGame = 1;
    g_settings.musicChannel = 5; // lowered to the last channel, 1, where nothing has weight
    UpdateRadio(false);
    EXPECT_FALSE(g_musicStream.open);
    EXPECT_EQ(g_settings.musicChannel, -1);
    // A negative channel plays nothing.
    UpdateRadio(false);
    EXPECT_FALSE(g_musicStream.open);
    // Music off in games: a playing track is asked to stop.
    g_settings.musicChannel = 0;
    UpdateRadio(false);
    ASSERT_TRUE(g_musicStream.open);
    g_settings.musicGame = 0;
    // One update asks the track to stop and the next gives the stop time to finish, so the state
    // is checked after two.
    UpdateRadio(false);
    UpdateRadio(false);
    EXPECT_FALSE(g_musicStream.open);
    EXPECT_FALSE(g_soundDevice.musicBufferRunning);
}

// A game's sound tunes the radio to the game channel ("Music Game " on) and
// the game's end back to the menus' channel.
TEST_F(RadioChannels, AGameTunesToTheGameChannelAndItsEndBackToTheMenus) {
    ASSERT_EQ(StartSound(), SOUND_ON);
    g_radio.channelCount = 2;
    AddTrack("menu", {1, 0});
    AddTrack("race", {0, 1});
    PutMusic("menu", 1);
    PutMusic("race", 2);
    g_settings.musicGame = 1;
    // Channel 1 holds "race" alone. Outside a game "menu" is still expected, so the setting must
    // not count there.
    g_settings.musicChannel = 1;
    // Lets the radio settle and returns the name of the track being played, or an empty string if
    // the stream is closed or no track is current.
    const auto playing = [] {
        for (int frame = 0; frame < 3; ++frame) UpdateRadio(false); // a track asked to stop, the next one
        return g_musicStream.open && g_radio.currentTrack >= 0 ? std::string(g_radio.tracks[g_radio.currentTrack].name)
                                                               : std::string();
    };
    EXPECT_EQ(playing(), "menu");
    // The session is live before the listener is told that the sound started, and still live when
    // it is told that the sound ended.
    g_sessionState = SESSION_STATE_LIVE;
    CarSoundMixerListener().GameSoundStarted();
    EXPECT_EQ(playing(), "race");
    CarSoundMixerListener().GameSoundEnded();
    g_sessionState = SESSION_STATE_IDLE;
    EXPECT_EQ(playing(), "menu");
    StopMusic(1);
}

TEST_F(RadioChannels, ATrackThatCannotBeDecodedFailsOnce) {
    ASSERT_EQ(StartSound(), SOUND_ON);
    g_radio.channelCount = 1;
    AddTrack("bad", {2});
    folder.Write("bad.ogg", std::string(5000, 'x'));
    // Ten updates but one attempt: after the first failure the track is marked and no longer
    // chosen, so the message area ends with three lines and not thirty.
    for (int frame = 0; frame < 10; ++frame) UpdateRadio(false);
    ASSERT_EQ(g_messageArea.lineCount, 3);
    EXPECT_EQ(Line(0), msg::OggNotOgg);
    EXPECT_EQ(Line(1), std::string(msg::ErrorInitialising) + " ^L" + MusicFilePath(g_settings.musicDir, "bad"));
    EXPECT_EQ(Line(2), "Failed : bad");
    // With its one track marked as failed the channel has nothing left to play and is switched
    // off.
    EXPECT_EQ(g_settings.musicChannel, -1);
    // Reading the radio file again gives it another chance.
    g_radio.channelCount = 1;
    ASSERT_TRUE(WriteRadioFileAt(nullptr, Rad().c_str()));
    ASSERT_TRUE(ReadRadioFileAt(Rad().c_str()));
    EXPECT_FALSE(g_radio.tracks[0].failed);
}

} // namespace
} // namespace qv

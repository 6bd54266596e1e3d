/*
 * Plays generated Ogg files through an output that is advanced by hand and compares what was
 * heard, value for value, with a separate decode of the same file. A test writes a file, starts it
 * by its bare name and then turns the crank: the output moves, the stream refills its ring buffer,
 * the radio does its part. As the ring starts silent, a file is heard kMusicBufferFrames later,
 * and the comparisons begin at that offset. Other tests cover the messages for files that can't be
 * played and the moment at which decoding starts.
 */
#include "sound/music_stream.h"

#include "core/message_lines.h"
#include "core/settings.h"
#include "platform/audio.h"
#include "sound/messages.h"
#include "sound/radio.h"
#include "sound/sound_device.h"
#include "tests/support/music_folder.h"
#include "tests/support/test_music.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace {

using namespace platform;

// The music stream on the hand-driven test output, its folder a temporary one.
class MusicStream : public ::testing::Test {
protected:
    void SetUp() override {
        // The reference decodes below use VolumeGain(15), so the stream has to play at the same
        // volume.
        SetMusicVolume(15);
        ASSERT_EQ(StartSound(), SOUND_ON);
    }
    std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) {
        // The string is built from the byte range, so zero bytes in the Ogg data don't cut it
        // short.
        folder.Write(name + ".ogg", std::string(bytes.begin(), bytes.end()));
        return folder / (name + ".ogg");
    }
    // Plays on: the output moves 1024 frames a frame, the music refills and the input is kept fed.
    static void Run(int32_t frames) {
        // Whole steps of 1024 are played, so the run can go past the request: 5000 frames take
        // five steps, or 5120. The output moves first, because the refill depends on how far the
        // cursor has gone.
        for (int32_t done = 0; done < frames; done += 1024) {
            AudioTestAdvance(g_soundDevice.device, 1024);
            UpdateMusic();
            RunRadio(true);
        }
    }
    static std::string Line(int32_t slot) { return g_messageArea.live[slot].text; }

    test::MusicFolder folder;
};

TEST_F(MusicStream, ALargeFilePlaysAsTheReferenceDecodeAfterOneRingTurn) {
    const std::string path = Put("big", test::TestOggStream(2, 44100, 6.0, 0x1234, {"TITLE=Big"}));
    // More than twice the input buffer, so the file can't be decoded from a single filling.
    ASSERT_GT(std::filesystem::file_size(path), 2u * kMusicInputBytes) << "the input must be refilled";
    const std::vector<int16_t> reference = test::ReferenceDecode(path, VolumeGain(15));
    // The decode is interleaved stereo, two values a frame.
    const auto frames = static_cast<int32_t>(reference.size() / 2);
    ASSERT_TRUE(PlayMusicFile("big"));
    EXPECT_EQ(g_soundDevice.state, SOUND_MUSIC);
    EXPECT_EQ(Line(0), "OGG: TITLE=Big");
    // One silent turn of the ring, the whole file, and 2048 frames more in which its end is
    // noticed and the file closed.
    Run(kMusicBufferFrames + frames + 2048);
    EXPECT_FALSE(g_musicStream.open) << "the radio closes the file at its end";
    const std::vector<int16_t>& out = AudioTestOutput();
    // The size is asserted first because the loop below reads the output by index.
    ASSERT_GE(out.size(), (kMusicBufferFrames + static_cast<size_t>(frames)) * 2);
    // The first turn of the ring is silent; then every frame of the file, value for value.
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + kMusicBufferFrames * 2),
              std::vector<int16_t>(kMusicBufferFrames * 2, 0));
    // A difference of 1 is allowed for rounding. Counting gives one result at the end and not a
    // failure for each value.
    int32_t differing = 0;
    for (size_t i = 0; i < reference.size(); ++i)
        if (std::abs(out[kMusicBufferFrames * 2 + i] - reference[i]) > 1) ++differing;
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(g_messageArea.lineCount, 1);
}

// The music volume's law, 0.06109855 x 1.15^x, as heard: the played file is
// the unscaled decode times the gain, within 1 %.
TEST_F(MusicStream, TheMusicVolumeScalesWhatIsHeardByTheGainLaw) {
    const std::string path = Put("law", test::TestOggStream(2, 44100, 0.5, 0x51));
    const std::vector<int16_t> unscaled = test::ReferenceDecode(path, 1.0f);
    // The law worked out: 1.15^14 = 7.0757 times 0.06109855 is 0.43232, and 1.15^3 = 1.520875
    // times the same is 0.092923.
    for (const auto& [volume, gain] : {std::pair{14.0f, 0.43232}, std::pair{3.0f, 0.092923}}) {
        SCOPED_TRACE(volume);
        SetMusicVolume(volume);
        // The recorded output has to start anew for each volume, or the offset of one ring turn
        // would point into the earlier play.
        AudioTestReset();
        ASSERT_TRUE(PlayMusicFile("law"));
        Run(kMusicBufferFrames + static_cast<int32_t>(unscaled.size() / 2) + 2048);
        const std::vector<int16_t>& out = AudioTestOutput();
        ASSERT_GE(out.size(), kMusicBufferFrames * 2 + unscaled.size());
        // The least-squares share of the unscaled decode in what was heard.
        double both = 0, alone = 0;
        // Sum of heard times unscaled over sum of unscaled squared is the gain that fits best.
        // Rounding errors of single values nearly cancel out over the whole file, which makes the
        // 1 % limit workable.
        for (size_t i = 0; i < unscaled.size(); ++i) {
            both += static_cast<double>(out[kMusicBufferFrames * 2 + i]) * unscaled[i];
            alone += static_cast<double>(unscaled[i]) * unscaled[i];
        }
        // A silent decode would make the division below one by zero.
        ASSERT_GT(alone, 0);
        EXPECT_NEAR(both / alone, gain, gain * 0.01);
        StopMusic(1);
    }
    SetMusicVolume(15);
}

TEST_F(MusicStream, MonoPlaysOnBothSidesAndOtherRatesAreRefused) {
    const std::string mono = Put("mono", test::TestOggStream(1, 44100, 0.5, 0x77));
    // The reference of a mono file has two values a frame as well, so the same arithmetic applies
    // as for stereo.
    const std::vector<int16_t> reference = test::ReferenceDecode(mono, VolumeGain(15));
    ASSERT_TRUE(PlayMusicFile("mono"));
    Run(kMusicBufferFrames + static_cast<int32_t>(reference.size() / 2) + 2048);
    const std::vector<int16_t>& out = AudioTestOutput();
    ASSERT_GE(out.size(), kMusicBufferFrames * 2 + reference.size());
    EXPECT_EQ(std::vector<int16_t>(out.begin() + kMusicBufferFrames * 2, out.begin() + kMusicBufferFrames * 2 + reference.size()),
              reference);
    StopMusic(1);

    // Cleared so that the two lines of the refusal stand in slots 0 and 1.
    g_messageArea = {};
    const std::string fast = Put("fast", test::TestOggStream(2, 48000, 0.2, 0x78));
    EXPECT_FALSE(PlayMusicFile("fast"));
    EXPECT_EQ(Line(0), msg::OggUnsupportedFormat);
    EXPECT_EQ(Line(1), std::string(msg::ErrorInitialising) + " ^L" + MusicFilePath(g_settings.musicDir, "fast"));
    // A refused file leaves the device as it was before, on but without music.
    EXPECT_EQ(g_soundDevice.state, SOUND_ON);
    EXPECT_FALSE(g_soundDevice.musicBufferRunning);
}

TEST_F(MusicStream, DamagedStreamsReportTheFailingHeaderStep) {
    const std::vector<uint8_t> good = test::TestOggStream(2, 44100, 0.3, 0x99);
    std::vector<uint8_t> junk(5000);
    // Neighbouring bytes differ by 7 modulo 256, while "O" and "g" are 24 apart, so the Ogg mark
    // "OggS" can't turn up by chance.
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 7 + 3);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"no Ogg at all", junk, msg::OggNotOgg},
        {"short and no Ogg", std::vector<uint8_t>(junk.begin(), junk.begin() + 100), msg::OggRunOutOfData},
        {"cut inside the headers", std::vector<uint8_t>(good.begin(), good.begin() + 200), msg::OggEndBeforeHeaders},
    };
    for (const auto& c : cases) {
        g_messageArea = {};
        Put("bad", c.bytes);
        EXPECT_FALSE(PlayMusicFile("bad")) << c.what;
        // The exact cause comes first and the general line with the file's path second.
        EXPECT_EQ(Line(0), c.message) << c.what;
        EXPECT_EQ(Line(1), std::string(msg::ErrorInitialising) + " ^L" + MusicFilePath(g_settings.musicDir, "bad"));
        EXPECT_EQ(g_messageArea.lineCount, 2) << c.what;
    }
    g_messageArea = {};
    EXPECT_FALSE(PlayMusicFile("missing"));
    // A file that isn't there gives a single line, as no header step is reached.
    EXPECT_EQ(g_messageArea.lineCount, 1);
    EXPECT_NE(std::string(Line(0)).find("missing"), std::string::npos);
}

TEST_F(MusicStream, NothingIsDecodedUntilTheCursorHasMovedARegion) {
    Put("short", test::TestOggStream(2, 44100, 1.0, 0x55));
    ASSERT_TRUE(PlayMusicFile("short"));
    // The cursor stops 100 frames short of a region, and the next 200 frames take it 100 past the
    // edge.
    AudioTestAdvance(g_soundDevice.device, kMusicRegionFrames - 100);
    UpdateMusic();
    EXPECT_EQ(g_musicStream.writePosition, 0);
    AudioTestAdvance(g_soundDevice.device, 200);
    UpdateMusic();
    // Decoding fills the region until less than kMusicMinFreeFrames are left free, so the position
    // ends just below or at the edge but not beyond it.
    EXPECT_GT(g_musicStream.writePosition, kMusicRegionFrames - kMusicMinFreeFrames);
    EXPECT_LE(g_musicStream.writePosition, kMusicRegionFrames);
    // Pausing stops the buffer where it is; resuming plays on.
    EXPECT_TRUE(PauseMusic());
    // A second pause finds nothing playing and says so by returning false.
    EXPECT_FALSE(PauseMusic());
    ResumeMusic();
    EXPECT_TRUE(AudioBufferPlaying(g_soundDevice.musicBuffer));
}

} // namespace
} // namespace qv

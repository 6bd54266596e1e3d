/*
 * Decides which music file plays and keeps the table of channels and weighted tracks in radio.rad.
 * UpdateRadio calls RunRadio, which refills the stream's input, closes a finished file, obeys a
 * switch request and, with nothing open, has PickAndPlay draw a track at random. The table and the
 * recent list live in g_radio, the chosen channel in the settings, and the open file in
 * g_musicStream. The refill serves files the radio did not start as well, so the update must keep
 * running for them too.
 */
#include "sound/radio.h"

#include "core/data_file.h"
#include "core/debug_log.h"
#include "core/file_names.h"
#include "core/game_clock.h"
#include "core/leave_request.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "core/colours.h"
#include "gfx/messages.h"
#include "race/game_session.h"
#include "sound/messages.h"
#include "sound/music_stream.h"
#include "sound/sound_device.h"
#include "ui/hud_messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace qv {

Radio g_radio;

namespace {

constexpr const char* kRadioMagic = "KXRDIO";
// Files below this version store track names in the shorter field.
constexpr int32_t kShortNamesBelowVersion = 232;
constexpr size_t kShortTrackNameBytes = 24;

std::string RadioFilePath() { return std::string(g_settings.musicDir) + "\\radio.rad"; }

// Reads `n` bytes into a terminated field of `size` bytes, keeping what fits.
void ReadName(DataFile& stream, char* field, size_t size, size_t n) {
    // Limits n to kRadioTrackNameBytes; a larger count would overrun this array.
    char bytes[kRadioTrackNameBytes] = {};
    ReadDataBytes(stream, bytes, n);
    std::memset(field, 0, size);
    // The last byte of the field stays zero, so a stored name that fills all its bytes is still
    // terminated.
    std::memcpy(field, bytes, std::min(n, size - 1));
}

// A track plays only under a plain name whose file is there.
bool TrackPlayable(const RadioTrack& track) {
    // The name is tested before a path is built from it.
    return !track.failed && IsPlainFileName(track.name, kRadioTrackNameBytes) &&
           FileExists(MusicFilePath(g_settings.musicDir, track.name).c_str());
}

// The cap keeps BuildCandidates within its fixed list whatever the file holds. Weight 0 means the
// track is not on the channel.
int32_t Weight(const RadioTrack& track, int32_t channel) {
    return std::min<int32_t>(track.weights[channel], kMaxRadioWeight);
}

// Only the first recentCount entries count, oldest first.
bool InRecent(int32_t track) {
    return std::find(g_radio.recent.begin(), g_radio.recent.begin() + g_radio.recentCount, track) !=
           g_radio.recent.begin() + g_radio.recentCount;
}

// Needs at least one entry; both callers make sure of that.
void DropOldestRecent() {
    std::copy(g_radio.recent.begin() + 1, g_radio.recent.begin() + g_radio.recentCount, g_radio.recent.begin());
    --g_radio.recentCount;
}

struct Candidate {
    int32_t track = 0;
    // Marks an entry whose track failed to start. It stays in the list so that draws keep the same
    // range.
    bool used = false;
};

// Every playable track not played recently, entered as often as its weight.
int32_t BuildCandidates(int32_t channel, std::array<Candidate, kMaxRadioTracks * kMaxRadioWeight>& list) {
    int32_t count = 0;
    for (int32_t t = 0; t < g_radio.trackCount; ++t) {
        const RadioTrack& track = g_radio.tracks[t];
        const int32_t weight = Weight(track, channel);
        // The test that looks for the file on disk comes last.
        if (weight == 0 || InRecent(t) || !TrackPlayable(track)) continue;
        // With weights 3 and 1 the list has four entries, so the first track is drawn about three
        // times in four.
        for (int32_t w = 0; w < weight; ++w) list[count++] = Candidate{t, false};
    }
    return count;
}

void ShowRadioMessage(const char* format, const char* name, const RgbColour& colour) {
    char text[kMessageLineSize];
    std::snprintf(text, sizeof text, format, name);
    ShowHudMessage(text, colour);
}

// The channel to play now, or -1 for none (a playing file is then asked to stop).
int32_t ChosenChannel() {
    if (g_radio.inGame) {
        const bool live = g_sessionState == SESSION_STATE_LIVE && g_settings.musicGame;
        const bool replay = g_sessionState == SESSION_STATE_REPLAY && g_settings.musicReplay;
        if (!live && !replay) return -1;
        // A stored channel beyond the table falls back to the last one, and an empty table gives
        // -1.
        return std::min(g_settings.musicChannel, g_radio.channelCount - 1);
    }
    // Outside a game the radio uses channel 0, whatever channel is set.
    return g_settings.musicSetup ? 0 : -1;
}

void PickAndPlay(int32_t channel) {
    std::array<Candidate, kMaxRadioTracks * kMaxRadioWeight> list;
    int32_t count = BuildCandidates(channel, list);
    // Forgets recent tracks one at a time, oldest first, so the track heard longest ago comes back
    // first.
    while (count == 0 && g_radio.recentCount > 0) {
        DropOldestRecent();
        count = BuildCandidates(channel, list);
    }
    if (count == 0) {
        // In a game this keeps the radio quiet until a channel is set again, instead of searching
        // the files on every call.
        g_settings.musicChannel = -1;
        return;
    }
    // `left` counts the entries not yet struck out. A draw that lands on a used entry is simply
    // repeated with the next seed.
    for (int32_t left = count; left > 0;) {
        g_gameClock.seed = NextFrameSeed(g_gameClock.seed);
        Candidate& pick = list[g_gameClock.seed % static_cast<uint32_t>(count)];
        if (pick.used) continue;
        RadioTrack& track = g_radio.tracks[pick.track];
        if (PlayMusicFile(track.name)) {
            // Must follow PlayMusicFile, which clears both this flag and the current track.
            g_musicStream.radioOwned = true;
            if (g_radio.inGame) ShowRadioMessage(msg::RadioPlay, track.name, kColourInfo);
            if (g_radio.recentCount == kMaxRadioTracks) DropOldestRecent();
            g_radio.recent[g_radio.recentCount++] = pick.track;
            g_radio.currentTrack = pick.track;
            return;
        }
        ShowRadioMessage(msg::RadioFailed, track.name, kColourError);
        // TrackPlayable leaves the track out of later lists as well.
        track.failed = true;
        // Strikes out every entry of the failed track: a weight of 3 lowers `left` by 3.
        for (int32_t i = 0; i < count; ++i)
            if (list[i].track == pick.track && !list[i].used) {
                list[i].used = true;
                --left;
            }
    }
    g_settings.musicChannel = -1;
}

} // namespace

bool ReadRadioStream(DataFile& stream, int32_t version, Radio& radio) {
    radio.channelCount = radio.trackCount = 0;
    const int32_t channels = ReadDataI32(stream);
    // The count is checked against the bytes left, multiplied in 64 bits, so a corrupt count is
    // refused before the loop starts.
    if (DataFileFailed(stream) || channels < 0 ||
        static_cast<uint64_t>(channels) * kRadioChannelNameBytes > DataFileBytesLeft(stream))
        return false;
    for (int32_t c = 0; c < channels; ++c) {
        // Channels beyond the table are still read, into a throwaway, so that the stream arrives
        // at the track count.
        RadioChannel skipped;
        RadioChannel& to = c < kMaxRadioChannels ? radio.channels[c] : skipped;
        ReadName(stream, to.name, sizeof to.name, kRadioChannelNameBytes);
    }
    radio.channelCount = std::min(channels, kMaxRadioChannels);
    const size_t nameBytes = version < kShortNamesBelowVersion ? kShortTrackNameBytes : kRadioTrackNameBytes;
    const int32_t tracks = ReadDataI32(stream);
    if (DataFileFailed(stream) || tracks < 0 ||
        static_cast<uint64_t>(tracks) * (nameBytes + kMaxRadioChannels) > DataFileBytesLeft(stream))
        return false;
    for (int32_t t = 0; t < tracks; ++t) {
        RadioTrack skipped;
        RadioTrack& to = t < kMaxRadioTracks ? radio.tracks[t] : skipped;
        // Clears the failed mark and the weights of whatever the entry held before.
        to = RadioTrack{};
        ReadName(stream, to.name, sizeof to.name, nameBytes);
        ReadDataBytes(stream, to.weights.data(), kMaxRadioChannels);
    }
    radio.trackCount = std::min(tracks, kMaxRadioTracks);
    return !DataFileFailed(stream);
}

bool ReadRadioFileAt(const char* path) {
    // Reads into a separate table, so a half-read file never shows in g_radio. A missing file is
    // no error and gives an empty table; a corrupt one also leaves it empty but returns false.
    Radio read;
    read.inGame = g_radio.inGame;
    bool ok = true;
    if (FileExists(path)) {
        DataFile stream;
        int32_t version = 0;
        const char* error = CheckDataFileHeader(stream, path, kRadioMagic, version, kRadioVersion);
        if (!error && !ReadRadioStream(stream, version, read)) error = msg::FileIsCorrupted;
        CloseDataFile(stream);
        if (error) {
            AddSystemLineLatin(error, path, kColourError);
            read.channelCount = read.trackCount = 0;
            ok = false;
        }
    }
    // Such a track is only logged. It stays in the table, so writing the file again keeps it,
    // while TrackPlayable refuses it.
    for (int32_t t = 0; t < read.trackCount; ++t)
        if (!IsPlainFileName(read.tracks[t].name, kRadioTrackNameBytes)) {
            char line[kLogLineLength + 1];
            std::snprintf(line, sizeof line, "radio: track name is not a plain file name, not played: %.60s",
                          read.tracks[t].name);
            LogLine(line);
        }
    // What plays goes on; the recent list starts again.
    read.currentTrack = g_radio.currentTrack;
    read.switchRequest = g_radio.switchRequest;
    g_radio = read;
    return ok;
}

bool ReadRadioFile() { return ReadRadioFileAt(RadioFilePath().c_str()); }

bool WriteRadioFileAt(Screen* screen, const char* path) {
    DataFile stream;
    if (!CreateDataFile(stream, screen, path, kRadioMagic, kRadioVersion)) return false;
    // Order and field sizes must match ReadRadioStream; a change to one needs the other and a new
    // version.
    WriteDataU32(stream, static_cast<uint32_t>(g_radio.channelCount));
    for (int32_t c = 0; c < g_radio.channelCount; ++c)
        WriteDataString(stream, g_radio.channels[c].name, kRadioChannelNameBytes);
    WriteDataU32(stream, static_cast<uint32_t>(g_radio.trackCount));
    for (int32_t t = 0; t < g_radio.trackCount; ++t) {
        WriteDataString(stream, g_radio.tracks[t].name, kRadioTrackNameBytes);
        WriteDataBytes(stream, g_radio.tracks[t].weights.data(), kMaxRadioChannels);
    }
    // The single writes are not checked here; the result is what closing reports.
    return CloseDataFile(stream);
}

bool WriteRadioFile(Screen* screen) { return WriteRadioFileAt(screen, RadioFilePath().c_str()); }

void SetRadioChannel(int32_t channel) {
    g_settings.musicChannel = channel;
    // Makes the next RunRadio drop the current track even if it is on the new channel too. The
    // request is discarded if that call is forced or another caller's file is open.
    g_radio.switchRequest = true;
}

void SetRadioInGame(bool inGame) { g_radio.inGame = inGame; }

void RunRadio(bool force) {
    MusicStream& m = g_musicStream;
    if (g_soundDevice.state == SOUND_OFF || (LeavePending() && !g_leaveRequest.toEntry)) return;
    // The refill mark, 122880, lies 7168 bytes below the point where decoding stalls, so the
    // refill normally comes first.
    if (m.open && MusicDecoderValid() && !MusicFileFullyRead() && m.readOffset > kMusicRefillMark)
        RefillMusicInput();
    // The buffer keeps running, so the next track can follow without a restart.
    if (m.open && m.decoder.Ended()) StopMusic(0);
    if (force || (m.open && !m.radioOwned)) {
        g_radio.switchRequest = false;
        return;
    }
    if (g_radio.switchRequest) {
        StopMusic(0);
        g_radio.switchRequest = false;
    }
    const int32_t channel = ChosenChannel();
    // A track that does not belong to the channel is only marked here; the next call stops it and
    // picks another.
    if (m.open) {
        if (channel < 0 || g_radio.currentTrack < 0 || Weight(g_radio.tracks[g_radio.currentTrack], channel) == 0)
            g_radio.switchRequest = true;
        return;
    }
    // A negative channel (nothing could play) plays nothing.
    if (channel < 0) return;
    PickAndPlay(channel);
}

void UpdateRadio(bool force) {
    // RunRadio may close one file and open the next in the same call. The buffer is stopped and
    // rewound only when no file took over.
    const bool wasOpen = g_musicStream.open != 0;
    RunRadio(force);
    if (wasOpen && !g_musicStream.open) StopMusic(1);
}

} // namespace qv

/*
 * Moves compressed bytes through libogg and libvorbis in stages: input chunks become pages, pages
 * become packets, packets become float samples. Open runs the first stages until the headers are
 * read, and Step then does one stage per call, chosen by decodeState. Consume releases the frames
 * the caller has taken. The library structures live together in State, so Close frees them by
 * destroying it.
 */
#include "platform/ogg_vorbis.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>

namespace qv::platform {

namespace {

// The stage Step tries next. A stage that runs dry falls back to the one before it: HAVE_SAMPLES
// to NEED_PACKET, NEED_PACKET to NEED_PAGE.
enum DecodeState : int32_t {
    NEED_PAGE = 0,
    NEED_PACKET = 1,
    HAVE_SAMPLES = 2,
};

} // namespace

// The block keeps a pointer to dsp, and dsp one to info, so a State must stay at one address while
// it is in use.
struct OggVorbisDecoder::State {
    ogg_sync_state sync{};
    ogg_stream_state stream{};
    ogg_page page{};
    ogg_packet packet{};
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    bool streamReady = false; // stream, info and comment initialised
    bool synthesisReady = false;
    bool ended = false;
    // Set from the latest page Step read; ended follows only once the packets of that page are
    // used up.
    bool lastPageEnded = false;
    int32_t decodeState = NEED_PAGE;

    State() { ogg_sync_init(&sync); }
    ~State() {
        // Users go before what they point to: block, dsp, then info. The flags keep the clear
        // calls away from structures that a failed Open never initialised.
        if (synthesisReady) {
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        if (streamReady) {
            ogg_stream_clear(&stream);
            vorbis_comment_clear(&comment);
            vorbis_info_clear(&info);
        }
        ogg_sync_clear(&sync);
    }

    // Hands the next chunk of the input to the sync layer; false when none is left.
    bool Feed(const uint8_t* input, size_t available, size_t& consumed) {
        // With 10000 bytes available, successive calls take 4096, 4096 and 1808 bytes, and the
        // fourth returns false.
        if (consumed >= available) return false;
        const size_t n = std::min(kOggChunkBytes, available - consumed);
        char* to = ogg_sync_buffer(&sync, static_cast<long>(n));
        if (!to) return false;
        std::memcpy(to, input + consumed, n);
        ogg_sync_wrote(&sync, static_cast<long>(n));
        consumed += n;
        return true;
    }
};

OggVorbisDecoder::OggVorbisDecoder() = default;
OggVorbisDecoder::~OggVorbisDecoder() = default;

void OggVorbisDecoder::Close() {
    state.reset();
    comments.clear();
}

bool OggVorbisDecoder::IsOpen() const { return state && state->synthesisReady; }
// A decoder without a stream counts as ended, so a loop that runs until Ended also stops after a
// failed Open.
bool OggVorbisDecoder::Ended() const { return !state || state->ended; }
int32_t OggVorbisDecoder::Channels() const { return state && state->streamReady ? state->info.channels : 0; }
int32_t OggVorbisDecoder::Rate() const {
    return state && state->streamReady ? static_cast<int32_t>(state->info.rate) : 0;
}

OggVorbisStatus OggVorbisDecoder::Open(const uint8_t* input, size_t available, size_t& consumed) {
    Close();
    state = std::make_unique<State>();
    State& s = *state;
    consumed = 0;
    s.Feed(input, available, consumed);
    if (ogg_sync_pageout(&s.sync, &s.page) != 1) {
        // A full chunk without a page is taken for another format, while a shorter input, say 3000
        // bytes, may just be cut off.
        const OggVorbisStatus status = consumed >= kOggChunkBytes ? OGGV_NOT_OGG : OGGV_RUN_OUT_OF_DATA;
        Close();
        return status;
    }
    // The serial number binds the stream to the first page's logical stream.
    ogg_stream_init(&s.stream, ogg_page_serialno(&s.page));
    vorbis_info_init(&s.info);
    vorbis_comment_init(&s.comment);
    s.streamReady = true;
    OggVorbisStatus status = OGGV_OK;
    if (ogg_stream_pagein(&s.stream, &s.page) < 0)
        status = OGGV_FIRST_PAGE;
    else if (ogg_stream_packetout(&s.stream, &s.packet) != 1)
        status = OGGV_INITIAL_HEADER;
    else if (vorbis_synthesis_headerin(&s.info, &s.comment, &s.packet) < 0)
        status = OGGV_NOT_VORBIS;
    // The two remaining headers may share a page or span several, so each turn tries the cheapest
    // source first: a packet already there, then a buffered page, then new input. Bytes left over
    // in sync and stream are used by Step.
    for (int headers = 0; status == OGGV_OK && headers < 2;) {
        const int got = ogg_stream_packetout(&s.stream, &s.packet);
        if (got == 1) {
            if (vorbis_synthesis_headerin(&s.info, &s.comment, &s.packet) < 0)
                status = OGGV_CORRUPT_SECONDARY;
            else
                ++headers;
        } else if (got < 0) {
            status = OGGV_CORRUPT_SECONDARY;
        } else if (ogg_sync_pageout(&s.sync, &s.page) == 1) {
            // A page with another serial number is refused here and adds no packet, so the loop
            // simply goes on to the next one.
            ogg_stream_pagein(&s.stream, &s.page);
        } else if (!s.Feed(input, available, consumed)) {
            status = OGGV_END_BEFORE_HEADERS;
        }
    }
    if (status != OGGV_OK) {
        Close();
        return status;
    }
    for (int i = 0; i < s.comment.comments; ++i)
        comments.emplace_back(s.comment.user_comments[i], static_cast<size_t>(s.comment.comment_lengths[i]));
    vorbis_synthesis_init(&s.dsp, &s.info);
    vorbis_block_init(&s.dsp, &s.block);
    s.synthesisReady = true;
    s.decodeState = NEED_PAGE;
    return OGGV_OK;
}

int32_t OggVorbisDecoder::Step(const uint8_t* input, size_t available, size_t& consumed, int32_t maxFrames,
                               float* const*& pcm) {
    pcm = nullptr;
    if (!IsOpen() || state->ended || maxFrames <= 0) return 0;
    State& s = *state;
    switch (s.decodeState) {
    case NEED_PAGE:
        if (ogg_sync_pageout(&s.sync, &s.page) == 1) {
            ogg_stream_pagein(&s.stream, &s.page);
            s.lastPageEnded = ogg_page_eos(&s.page) != 0;
            s.decodeState = NEED_PACKET;
        } else if (!s.Feed(input, available, consumed)) {
            // Running out of input is final until the next Open, so the caller must refill the
            // input before a step that may need it.
            s.ended = true;
        }
        return 0;
    case NEED_PACKET: {
        // A negative result marks a gap in the data; the state stays as it is and the next step
        // tries the packet after the gap.
        const int got = ogg_stream_packetout(&s.stream, &s.packet);
        if (got == 0) {
            if (s.lastPageEnded)
                s.ended = true;
            else
                s.decodeState = NEED_PAGE;
        } else if (got == 1) {
            // A packet that cannot be decoded adds no samples; the next step then finds none and
            // returns to NEED_PACKET.
            if (vorbis_synthesis(&s.block, &s.packet) == 0) vorbis_synthesis_blockin(&s.dsp, &s.block);
            s.decodeState = HAVE_SAMPLES;
        }
        return 0;
    }
    default: {
        float** out = nullptr;
        // This only looks at the waiting samples. With 1024 waiting and maxFrames 600, Step
        // returns 600, then 424 after Consume(600); without Consume it would return the same
        // frames again.
        const int samples = vorbis_synthesis_pcmout(&s.dsp, &out);
        if (samples <= 0) {
            s.decodeState = NEED_PACKET;
            return 0;
        }
        pcm = out;
        return std::min(samples, maxFrames);
    }
    }
}

void OggVorbisDecoder::Consume(int32_t frames) {
    if (IsOpen() && frames > 0) vorbis_synthesis_read(&state->dsp, frames);
}

} // namespace qv::platform

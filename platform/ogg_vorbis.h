// Ogg Vorbis decoding, fed the compressed bytes in chunks as they arrive.
//
// The caller keeps the input; the decoder is handed at most 4096 bytes of it
// at a time (never past what is available) and says how many it took, so every
// byte goes to the decoder exactly once however the caller refills its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::platform {

// Where setting the decoder up failed.
enum OggVorbisStatus : int32_t {
    OGGV_OK = 0,
    OGGV_NOT_OGG = 1,              // the first 4096 bytes hold no Ogg page
    OGGV_RUN_OUT_OF_DATA = 2,      // fewer than 4096 bytes and no page in them
    OGGV_FIRST_PAGE = 3,           // the first page does not start a stream
    OGGV_INITIAL_HEADER = 4,       // no packet in the first page
    OGGV_NOT_VORBIS = 5,           // the first packet is no Vorbis header
    OGGV_CORRUPT_SECONDARY = 6,    // a damaged comment or setup header
    OGGV_END_BEFORE_HEADERS = 7,   // the input ended inside the headers
};

inline constexpr size_t kOggChunkBytes = 4096;

class OggVorbisDecoder {
public:
    OggVorbisDecoder();
    ~OggVorbisDecoder();
    OggVorbisDecoder(const OggVorbisDecoder&) = delete;
    OggVorbisDecoder& operator=(const OggVorbisDecoder&) = delete;

    // Starts a new stream from `input` (the start of the file): reads the
    // three headers. `consumed` is the number of bytes taken.
    OggVorbisStatus Open(const uint8_t* input, size_t available, size_t& consumed);
    // Frees everything of the stream.
    void Close();
    bool IsOpen() const;
    // True once the stream ended (its last page, or no input left).
    bool Ended() const;

    int32_t Channels() const;
    int32_t Rate() const;
    // The user comments ("TITLE=..."), in the order of the stream.
    const std::vector<std::string>& Comments() const { return comments; }

    // One step of decoding: takes a page (handing over the next chunk of
    // `input` when no page is complete), a packet, or returns decoded frames.
    // Returns the number of frames ready (at most maxFrames) with `pcm`
    // pointing at one float array per channel, or 0 when this step produced
    // none. Frames returned must be taken with Consume before the next step.
    int32_t Step(const uint8_t* input, size_t available, size_t& consumed, int32_t maxFrames,
                 float* const*& pcm);
    void Consume(int32_t frames);

private:
    struct State;
    std::unique_ptr<State> state;
    std::vector<std::string> comments;
};

} // namespace qv::platform

/*
 * Encodes a whole clip of interleaved floats into an Ogg Vorbis stream in memory. Samples go to
 * the Vorbis analysis in chunks, finished blocks pass through the bitrate manager as packets, and
 * the Ogg stream groups the packets into pages that AppendPage adds to the output. The three
 * header packets must be paged before the audio, and the end must be signalled to the analysis so
 * that its last blocks come out.
 */
#include "platform/encoder/ogg_vorbis_encoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace qv::platform {

namespace {

// A page's header and body are separate memory owned by the stream and valid only until its next
// call, so both are copied at once.
void AppendPage(const ogg_page& page, std::vector<uint8_t>& out) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

} // namespace

bool EncodeOggVorbis(const OggVorbisEncoding& encoding, const float* frames, int64_t frameCount,
                     std::vector<uint8_t>& out) {
    out.clear();
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, encoding.channels, encoding.rate, encoding.quality) != 0) {
        // The info structure needs clearing even after a refused setup; nothing else has been
        // created yet.
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    for (const std::string& c : encoding.comments) vorbis_comment_add(&comment, c.c_str());
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, encoding.serial);

    ogg_packet header, commentHeader, setup;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &setup);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &setup);
    // Flushing, unlike pageout, does not wait for a full page. It closes the header pages so that
    // the first audio packet begins a fresh page, as Ogg Vorbis requires.
    ogg_page page;
    while (ogg_stream_flush(&stream, &page)) AppendPage(page, out);

    constexpr int64_t kChunk = 1024;
    bool ended = false;
    for (int64_t at = 0; !ended;) {
        // For 2500 frames the passes take 1024, 1024 and 452; the fourth finds 0 left and signals
        // the end. With no frames at all the first pass does that.
        const int64_t n = std::min(kChunk, frameCount - at);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            // The analysis wants one array per channel, so the interleaved frames are split here.
            for (int64_t i = 0; i < n; ++i)
                for (int32_t c = 0; c < encoding.channels; ++c) buffer[c][i] = frames[(at + i) * encoding.channels + c];
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            at += n;
        } else {
            // Writing zero samples marks the end of the input; the blocks still held back are then
            // released, and the last packet carries the end-of-stream mark.
            vorbis_analysis_wrote(&dsp, 0);
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) {
                    AppendPage(page, out);
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
        if (n <= 0) ended = true;
    }
    while (ogg_stream_flush(&stream, &page)) AppendPage(page, out);

    // Cleared in the reverse order of setup, because the block refers to the analysis state and
    // that state refers to info.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}

} // namespace qv::platform

// Double-byte text on the quiet recording device, each iteration one
// interface frame end (queue, mark, draw before and after the mark):
//   BM_DoubleByteText/latin            200 Latin letters (no blanks: 200 glyphs drawn)
//   BM_DoubleByteText/cached_japanese  200 different Japanese characters, all
//                                      in their cache cells (four caches)
//   BM_DoubleByteText/new_character    one Japanese character in no cell:
//                                      drawn by the system's face, uploaded into
//                                      its cell and drawn (measured beforehand)
// Targets (docs/font.md): cached Japanese at most 1.2 x Latin; a new character
// at most 150 us. Run from anywhere; the font is the build's (build/game).
#include "bench/quiet_engine.h"
#include "gfx/text/character_caches.h"
#include "gfx/text/font.h"
#include "gfx/text/text_layers.h"
#include "gfx/text/text_walk.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace qv;

enum class TextKind { LATIN, CACHED_JAPANESE, NEW_CHARACTER };

constexpr int32_t kCharacters = 200;
// Enough different characters that each comes back long after its cell went to another.
constexpr int32_t kNewCharacters = 2000;

// The n-th kanji of Shift-JIS from lead 0x89 on, 188 to a lead byte.
std::string Kanji(int32_t n) {
    const int32_t trail = n % 188;
    return {static_cast<char>(0x89 + n / 188), static_cast<char>(trail < 63 ? 0x40 + trail : 0x41 + trail)};
}

void FrameEnd() {
    MarkQueuedText();
    DrawQueuedTextBeforeMark();
    DrawQueuedTextAfterMark();
}

void BM_DoubleByteText(benchmark::State& state, TextKind kind) {
    bench::QuietEngine engine;
    const std::string font = std::string(QV_BUILD_DIR) + "/game/data/abc/qvr.abc";
    if (!engine.ok || !LoadFontFile(font.c_str()) || !BuildFontTextures()) {
        state.SkipWithError("skipped, this build made no content");
        return;
    }
    if (GameFont()->codePages[4].fontMissing) {
        state.SkipWithError("skipped, no face for Japanese (fonts-wqy-microhei)");
        return;
    }
    SelectTextLayer(0);
    std::string text;
    if (kind == TextKind::LATIN) {
        const std::string pangram = "TheQuickBrownFoxJumpsOverTheLazyDog";
        while (text.size() < kCharacters) text += pangram;
        text.resize(kCharacters);
    } else if (kind == TextKind::CACHED_JAPANESE) {
        text = "^J";
        for (int32_t i = 0; i < kCharacters; ++i) text += Kanji(i);
    }
    std::vector<std::string> newCharacters;
    if (kind == TextKind::NEW_CHARACTER) {
        for (int32_t i = 0; i < kNewCharacters; ++i) newCharacters.push_back("^J" + Kanji(i));
        for (const std::string& c : newCharacters) MeasureText(c.c_str(), 0.05f, 0);
    } else {
        DrawTextRun(text.c_str(), -1, 0, 0.01f, 0.02f, 0, ~0u, ~0u, -1, 0); // into the cells
        FrameEnd();
    }
    int64_t next = 0;
    for (auto _ : state) {
        const std::string& drawn = kind == TextKind::NEW_CHARACTER ? newCharacters[next++ % kNewCharacters] : text;
        DrawTextRun(drawn.c_str(), -1, 0, 0.01f, 0.02f, 0, ~0u, ~0u, -1, 0);
        FrameEnd();
    }
    state.counters["caches"] = CountCharacterCaches();
    UnloadFontFile();
}
BENCHMARK_CAPTURE(BM_DoubleByteText, latin, TextKind::LATIN);
BENCHMARK_CAPTURE(BM_DoubleByteText, cached_japanese, TextKind::CACHED_JAPANESE);
BENCHMARK_CAPTURE(BM_DoubleByteText, new_character, TextKind::NEW_CHARACTER);

} // namespace

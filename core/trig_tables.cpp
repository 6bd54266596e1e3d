#include "core/trig_tables.h"

#include "core/det_math.h"
#include "core/math_constants.h"

#include <cmath>

namespace qv {

TrigTables g_trigTables;

namespace {

// The single-precision constants the tables were defined with; the entries
// depend on exactly these values.
constexpr float kTwoPiSingle = static_cast<float>(2.0 * kPiDouble);
constexpr float kPiSingle = static_cast<float>(kPiDouble);
constexpr float kOneOver180Single = 1.0f / 180.0f;
static_assert(kTwoPiSingle == 6.2831855f);

// A unit value scaled to 16.16, rounded to single precision and then to the
// nearest integer, ties to even.
int32_t TableEntry(double unitValue) {
    const float scaled = static_cast<float>(unitValue * 65536.0);
    return static_cast<int32_t>(std::nearbyint(scaled));
}

FixedCosSin ByteAngleEntry(int32_t degrees) {
    // The angle is the exact product rounded once to single precision. d × pi
    // is exact in double; rounding the full product to double and then to
    // single could differ from that only on a tie, which no byte angle meets
    // (scripts/trig-checksum.py rounds the exact product).
    const double product = static_cast<double>(degrees) * kPiSingle * kOneOver180Single;
    const double angle = static_cast<float>(product);
    return {TableEntry(dmath::Cos(angle)), TableEntry(dmath::Sin(angle))};
}

} // namespace

void BuildTrigTables() {
    for (int32_t i = 0; i < TrigTables::kAngleCount; ++i) {
        const double angle = i * (1.0 / 65536.0) * static_cast<double>(kTwoPiSingle);
        g_trigTables.sine[i] = TableEntry(dmath::Sin(angle));
        // The cosine was defined from the angle in single precision.
        g_trigTables.cosine[i] = TableEntry(dmath::Cos(static_cast<double>(static_cast<float>(angle))));
    }

    // Byte k holds the angle -k degrees for k up to 90, 256 - k degrees from
    // 166 on (the signed byte's own angle, negated); the bytes between are out
    // of the texture rotation's range and stay zero.
    for (int32_t k = 0; k < 256; ++k) {
        if (k <= 90) {
            g_trigTables.byteAngle[k] = ByteAngleEntry(-k);
        } else if (k >= 166) {
            g_trigTables.byteAngle[k] = ByteAngleEntry(256 - k);
        } else {
            g_trigTables.byteAngle[k] = {};
        }
    }
}

uint64_t TrigTablesChecksum(const TrigTables& tables) {
    uint64_t hash = 0xcbf29ce484222325ull;
    auto add = [&hash](int32_t value) {
        const uint32_t bits = static_cast<uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8) {
            hash = (hash ^ ((bits >> shift) & 0xff)) * 0x100000001b3ull;
        }
    };
    for (int32_t value : tables.cosine) add(value);
    for (int32_t value : tables.sine) add(value);
    for (const FixedCosSin& pair : tables.byteAngle) {
        add(pair.cos);
        add(pair.sin);
    }
    return hash;
}

bool VerifyTrigTables() {
    return TrigTablesChecksum(g_trigTables) == kTrigTablesChecksum;
}

} // namespace qv

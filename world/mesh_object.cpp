/*
 * Reads, keeps and writes the pre-lit colours of mesh objects, and picks the level of detail to
 * draw at a distance. Records are allocated per light scheme before they are read; builders then
 * fetch colours through GetLodColours, where null means there are none to use. For drawing,
 * LodDistance scales the raw distance, and both WorldMeshLod and ChooseOwnMesh expect that scaled
 * value. Those two share the same limits in lodLinks, so they agree on which LOD a distance
 * belongs to.
 */
#include "world/mesh_object.h"

#include "core/data_file.h"
#include "gfx/lit_mesh.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Reads `count` colours after checking that they fit in the stream.
bool ReadColourArray(DataFile& stream, int32_t count, std::vector<uint32_t>& colours) {
    // Checked before resize, so a corrupt count cannot cause a huge allocation. Dividing the bytes
    // left avoids an overflowing product: with 10 bytes left at most 2 colours pass. A count of 0
    // is valid and gives an empty array.
    if (count < 0 || static_cast<size_t>(count) > DataFileBytesLeft(stream) / 4) return false;
    colours.resize(static_cast<size_t>(count));
    for (uint32_t& colour : colours) colour = static_cast<uint32_t>(ReadDataI32(stream));
    return !DataFileFailed(stream);
}

} // namespace

// Unpacks from the low byte up: 0x80FF4010 becomes 0x10, 0x40, 0xFF, 0x80.
std::vector<RgbColour> LodColours::BuilderColours() const {
    std::vector<RgbColour> colours;
    colours.reserve(second.size());
    for (const uint32_t c : second) {
        colours.push_back({static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                           static_cast<uint8_t>(c >> 24)});
    }
    return colours;
}

std::vector<RevolvedSplit> LodColours::BuilderSplits() const {
    std::vector<RevolvedSplit> splits;
    splits.reserve(third.size());
    // A word of 0x00050002 gives the pair 2, 5.
    for (const uint32_t split : third) splits.push_back({static_cast<uint16_t>(split), static_cast<uint16_t>(split >> 16)});
    return splits;
}

// Colours are read into a local array and moved into lods only after everything has passed, so any
// early return leaves flags 0 and no LODs.
bool SchemeLighting::Read(DataFile& stream) {
    Free();
    const uint32_t fileFlags = static_cast<uint32_t>(ReadDataI32(stream));
    auto colours = std::make_unique<std::array<LodColours, kMaxMeshLods>>();
    bool anyKept = false;
    if (fileFlags & kLightingStored) {
        for (int32_t lod = 0; lod < kMaxMeshLods; ++lod) {
            LodColours& lodColours = (*colours)[lod];
            if (!ReadColourArray(stream, ReadDataI32(stream), lodColours.first)) return false;
            if (!ReadColourArray(stream, ReadDataI32(stream), lodColours.second)) return false;
            const int32_t thirdCount = ReadDataI32(stream);
            // The extra word is present only with a non-zero count and precedes the array; reading
            // it at any other time would shift the rest of the record.
            if (thirdCount != 0) lodColours.thirdExtra = ReadDataI32(stream);
            if (!ReadColourArray(stream, thirdCount, lodColours.third)) return false;
            anyKept = anyKept || !lodColours.first.empty() || !lodColours.second.empty();
            // Only the builder of LOD 0 takes these.
            if (lod > 0) {
                // The arrays of higher LODs still have to be read to keep the stream in step; they
                // are dropped only afterwards.
                lodColours.second = {};
                lodColours.third = {};
            }
        }
    }
    const float value = ReadDataFloat(stream);
    if (DataFileFailed(stream) || !std::isfinite(value)) return false;
    schemeValue = value;
    if (anyKept) {
        // GetLodColours asks for both bits, so kLightingKept is set only together with the LODs it
        // vouches for.
        flags = fileFlags | kLightingKept;
        lods = std::move(colours);
    } else if (!(fileFlags & kLightingStored)) {
        flags = fileFlags;
    }
    // A record whose colours were all empty (a third array alone included) keeps none.
    return true;
}

// Writes only the stored bit; Read works out kLightingKept again from the arrays. The second and
// third arrays that Read dropped for LODs 1 to 3 come out as zero counts.
void SchemeLighting::Write(DataFile& stream) const {
    const bool stored = (flags & kLightingStored) && lods;
    WriteDataU32(stream, stored ? kLightingStored : 0);
    if (stored) {
        for (const LodColours& lodColours : *lods) {
            for (const std::vector<uint32_t>* colours : {&lodColours.first, &lodColours.second}) {
                WriteDataU32(stream, static_cast<uint32_t>(colours->size()));
                for (const uint32_t colour : *colours) WriteDataU32(stream, colour);
            }
            WriteDataU32(stream, static_cast<uint32_t>(lodColours.third.size()));
            if (!lodColours.third.empty()) WriteDataU32(stream, static_cast<uint32_t>(lodColours.thirdExtra));
            for (const uint32_t colour : lodColours.third) WriteDataU32(stream, colour);
        }
    }
    WriteDataFloat(stream, schemeValue);
}

// schemeValue is left alone, so GetSchemeValue still answers with it after the colours are gone.
void SchemeLighting::Free() {
    flags = 0;
    lods.reset();
}

void MeshWorldObject::AllocateSchemeLighting(int32_t schemeCount) {
    // Clearing first makes every record a fresh one; resize alone would keep the old contents of
    // those that remain.
    schemeLighting.clear();
    schemeLighting.resize(static_cast<size_t>(schemeCount > 0 ? schemeCount : 0));
}

// The pointer leads into the record, so it is void once that scheme is freed or read again, or the
// records are reallocated.
const LodColours* MeshWorldObject::GetLodColours(int32_t lod, int32_t scheme) const {
    if (scheme < 0 || static_cast<size_t>(scheme) >= schemeLighting.size()) return nullptr;
    if (lod < 0 || lod >= kMaxMeshLods) return nullptr;
    const SchemeLighting& record = schemeLighting[static_cast<size_t>(scheme)];
    const uint32_t both = kLightingStored | kLightingKept;
    if ((record.flags & both) != both || !record.lods) return nullptr;
    return &(*record.lods)[static_cast<size_t>(lod)];
}

float MeshWorldObject::GetSchemeValue(int32_t scheme) const {
    if (scheme < 0 || static_cast<size_t>(scheme) >= schemeLighting.size()) return 0;
    return schemeLighting[static_cast<size_t>(scheme)].schemeValue;
}

void MeshWorldObject::FreeSchemeLighting(int32_t scheme) {
    if (scheme < 0 || static_cast<size_t>(scheme) >= schemeLighting.size()) return;
    schemeLighting[static_cast<size_t>(scheme)].Free();
}

MeshWorldObject::~MeshWorldObject() = default;

void MeshWorldObject::ReleaseGraphics(bool recomputeBounds) {
    FreeMesh();
    // The records are emptied but not removed, so scheme indices stay valid.
    for (SchemeLighting& record : schemeLighting) record.Free();
    if (recomputeBounds) UpdateBounds();
}

// A distance of 655360 (10.0 in 16.16) with a factor of 1.5 gives 983040. The limits are applied
// before the cast because converting a double outside the int32_t range is undefined.
int32_t MeshWorldObject::LodDistance(int32_t distance, float lodFactor) const {
    if (!hasDistanceLods) return 0;
    const double scaled = std::nearbyint(static_cast<double>(distance) * lodFactor);
    if (!(scaled < 2147483647.0)) return INT32_MAX; // also a factor that is not a number
    if (scaled < -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

int32_t MeshWorldObject::WorldMeshLod(int32_t distance) const {
    const int32_t used = UsedLods();
    int32_t lod = 0;
    while (lod < used && distance > lodLinks[lod].distance) ++lod;
    // With limits 100 and 200, distance 200 picks LOD 1 and 201 gives -1. The count is tested
    // first so that no link past the used ones is read. An unmerged LOD gives -1 rather than
    // trying the next one.
    if (lod >= used || lodLinks[lod].worldMesh == -1) return -1;
    return lod;
}

OwnMeshChoice MeshWorldObject::ChooseOwnMesh(int32_t distance, const MeshDistanceRange* built) const {
    if (built && built->Holds(distance)) return {OwnMeshChoice::KEEP, 0, 0};
    const int32_t used = UsedLods();
    for (int32_t lod = 0; lod < used; ++lod) {
        if (lodLinks[lod].distance >= distance) return {OwnMeshChoice::BUILD, lod, 0};
    }
    const int32_t lastLimit = used > 0 ? lodLinks[used - 1].distance : 0;
    // With limits 100 and 200, distance 250 gives an empty mesh valid from 200 on; if its range
    // has no end, coming back to 199 builds LOD 1. Without any LODs the limit is 0.
    return {OwnMeshChoice::EMPTY, 0, lastLimit};
}

void MeshWorldObject::FreeMesh() {
    builtMesh.reset();
}

} // namespace qv

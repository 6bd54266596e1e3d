#include "world/tree_object.h"

#include "core/data_file.h"
#include "world/colour_record.h"
#include "world/world_units.h"

#include <algorithm>

namespace qv {

bool TreeObject::Read(DataFile& stream, int32_t /*version*/) {
    leafTexture = ReadDataI32(stream);
    leafRing = ReadDataI32(stream);
    trunkLength = ReadDataFloat(stream);
    trunkRadius = ReadDataFloat(stream);
    lengthFactor = ReadDataFloat(stream);
    jitter = ReadDataI32(stream);
    seed = ReadDataI32(stream);
    branchCount = ReadDataI32(stream);
    leafLength = ReadDataFloat(stream);
    leafWidth = ReadDataFloat(stream);
    baseHeight = ReadDataFloat(stream);
    ReadDataI32(stream);
    treeFlags = ReadDataI32(stream);
    trunkColour = ReadColourRecord(stream);
    foliageColour = ReadColourRecord(stream);
    // The numbers index the leaf materials and the foliage sphere and bound
    // the generation's loops.
    return !DataFileFailed(stream) && leafTexture >= 0 && leafTexture < kLeafTextureCount && leafRing >= 0 &&
           leafRing < kFoliageRings && jitter >= 0 && jitter <= kMaxTreeJitter && branchCount >= 0 &&
           branchCount <= kMaxTreeBranches && IsWorldMetres(trunkLength) && IsWorldMetres(trunkRadius) &&
           IsFiniteFloat(lengthFactor) && IsWorldMetres(leafLength) && IsWorldMetres(leafWidth) &&
           IsWorldMetres(baseHeight);
}

void TreeObject::Write(DataFile& stream) const {
    WriteDataU32(stream, static_cast<uint32_t>(leafTexture));
    WriteDataU32(stream, static_cast<uint32_t>(leafRing));
    WriteDataFloat(stream, trunkLength);
    WriteDataFloat(stream, trunkRadius);
    WriteDataFloat(stream, lengthFactor);
    WriteDataU32(stream, static_cast<uint32_t>(jitter));
    WriteDataU32(stream, static_cast<uint32_t>(seed));
    WriteDataU32(stream, static_cast<uint32_t>(branchCount));
    WriteDataFloat(stream, leafLength);
    WriteDataFloat(stream, leafWidth);
    WriteDataFloat(stream, baseHeight);
    WriteDataU32(stream, 0);
    WriteDataU32(stream, static_cast<uint32_t>(treeFlags));
    WriteColourRecord(stream, trunkColour);
    WriteColourRecord(stream, foliageColour);
}

void TreeObject::UpdateBounds() {
    SetPointBox();
    // A byte of centimetres: a trunk wider than 2.55 m is held at that.
    if (radiusByte != 0)
        radiusByte = static_cast<uint8_t>(std::clamp(RoundToInt(trunkRadius * 100.0f), 0, 255));
    boundCentre = {x, y, MetresToFixed(baseHeight)};
    boundRadius = 0;
}

} // namespace qv

#include "world/cloth_object.h"

#include "core/data_file.h"
#include "world/world.h"
#include "world/world_units.h"

#include <algorithm>
#include <cmath>

namespace qv {

bool ClothObject::Read(DataFile& stream, int32_t /*version*/) {
    clothFlags = ReadDataI32(stream);
    top = ReadDataFloat(stream);
    width = ReadDataFloat(stream);
    height = ReadDataFloat(stream);
    material = static_cast<uint16_t>(ReadDataI16(stream));
    ReadDataI16(stream);
    if (DataFileFailed(stream) || !IsWorldMetres(top) || !IsFiniteFloat(width) || !IsFiniteFloat(height)) {
        return false;
    }
    width = std::max(width, kMinClothWidth);
    height = std::max(height, kMinClothHeight);
    if (width > kMaxClothWidth) {
        height *= kMaxClothWidth / width;
        width = kMaxClothWidth;
    }
    height = std::min(height, kMaxClothHeight);
    return true;
}

bool ClothObject::LinkObjects(World& world, int32_t /*selfIndex*/) {
    return world.materials.Find(material) != nullptr;
}

void ClothObject::Write(DataFile& stream) const {
    WriteDataU32(stream, static_cast<uint32_t>(clothFlags));
    WriteDataFloat(stream, top);
    WriteDataFloat(stream, width);
    WriteDataFloat(stream, height);
    WriteDataU16(stream, material);
    WriteDataU16(stream, 0);
}

void ClothObject::UpdateBounds() {
    flags |= kObjectFlagBounds;
    SetPointBox();
    boundCentre = {x, y, MetresToFixed(top - height / 2)};
    boundRadius = RoundToInt(std::sqrt(width * width + height * height / 4) * 65536.0f);
}

} // namespace qv

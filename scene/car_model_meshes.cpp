// A car's batched meshes: all solid parts of all levels in one mesh ("SOL",
// a draw group per level), the blended parts in another ("ALP"), level 1 as
// the shadow caster, and one mesh per lamp kind ("PRT") from the model's
// named lamp parts, each a group per level.
#include "core/string_helpers.h"
#include "gfx/colour_packing.h"
#include "gfx/interface_textures.h"
#include "gfx/material.h"
#include "gfx/mesh.h"
#include "gfx/model_materials.h"
#include "gfx/render_engine.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace qv {
namespace {

// Stays the same while one car's SOL, ALP and SHD meshes are made and moves on once after them, so
// those three share a number. The lamp counter below moves on with every lamp mesh instead.
int32_t g_carMeshCounter = 0;
int32_t g_lampMeshCounter = 0;

// Name slots a lamp kind doesn't use stay null, and BuildLampGroup skips them.
struct LampPartNames {
    std::array<const char*, kLampGroupParts> names{};
    uint8_t side = LAMP_SIDE_ALL;
};

// The row number is also the index into visual.lamps and lights, so rows can't be moved on their
// own. Two rows list the same indicator parts and differ only in the side whose points they keep.
const std::array<LampPartNames, kLampGroupCount> kLampParts{{
    {{"l_brk", "l_sbrk", "l_tbrk", "l_cbrk"}, LAMP_SIDE_ALL},
    {{"l_head", "l_side"}, LAMP_SIDE_ALL},
    {{"l_tail"}, LAMP_SIDE_ALL},
    {{"l_rind", "l_find", "l_rsind", "l_fsind"}, LAMP_SIDE_NEGATIVE_X},
    {{"l_rind", "l_find", "l_rsind", "l_fsind"}, LAMP_SIDE_POSITIVE_X},
    {{"l_rfog"}, LAMP_SIDE_ALL},
    {{"l_ffog"}, LAMP_SIDE_ALL},
    {{"l_rev"}, LAMP_SIDE_ALL},
}};
// Tail lamps a model lacks are lit from its brake lamps.
const LampPartNames kTailFromBrakes{{"l_brk", "l_sbrk", "l_tbrk"}, LAMP_SIDE_ALL};

// Sixteen bytes hold a three-letter prefix, the longest int32_t with its sign (11 characters) and
// the terminator.
Mesh* CreateNumberedMesh(const char* prefix, int32_t number) {
    char name[16];
    std::snprintf(name, sizeof name, "%s%d", prefix, number);
    return CreateMesh(name);
}

// The texture a part's triangles show (through its mapping's plain surface); null for none.
TextureObject* PartTexture(const ObjectModel& model, const ModelPart& part) {
    if (part.mapping >= model.mappings.size()) return nullptr;
    // As size_t a negative index would become a huge one, so the single comparison below rejects
    // it too.
    const auto surface = static_cast<size_t>(model.mappings[part.mapping].plainSurface);
    if (surface >= model.surfaces.size() || !model.surfaces[surface].material) return nullptr;
    return model.surfaces[surface].material->texture;
}

// Without modulate2x the brightening is done here, clamped per channel: 100 becomes 200 and 200
// becomes 255. With it the colour goes in as it is.
uint32_t LampVertexColour(const RgbColour& colour) {
    if (g_modelMaterials.modulate2x) return PackColour(colour.red, colour.green, colour.blue);
    const auto doubled = [](uint8_t c) { return std::min<uint32_t>(c * 2u, 255u); };
    return PackColour(doubled(colour.red), doubled(colour.green), doubled(colour.blue));
}

} // namespace

// Does nothing once bodyMesh exists, so it can be called again freely. Lamp meshes have to exist
// before the level loop fills them, and no mesh is finished until every level is in.
void CarObject::BuildBodyMeshes() {
    if (visual.bodyMesh || !visual.model || !ActiveDevice()) return;
    // Counts up to the first missing node: with nodes 0, 1 and 3 present, two levels are used.
    int32_t levels = 0;
    while (levels < kMaxModelLods && visual.lodNodes[static_cast<size_t>(levels)]) ++levels;
    if (levels == 0) return;

    // 1. The distinct materials of every level, solid and blended.
    std::vector<Material*> solid;
    std::vector<Material*> blended;
    for (int32_t level = 0; level < levels; ++level) {
        for (const MaterialGroup& group : visual.lodNodes[static_cast<size_t>(level)]->groups) {
            // A material used by both solid and blended groups gets into both lists, and so gets a
            // part in each mesh.
            std::vector<Material*>& list = (group.flags & kGroupAlpha) ? blended : solid;
            // One entry per material over all levels, in order of first appearance; the position
            // becomes the part number in the mesh.
            if (std::find(list.begin(), list.end(), group.material) == list.end())
                list.push_back(group.material);
        }
    }
    // 2.
    const auto makeMesh = [&](const char* prefix, const std::vector<Material*>& materials) {
        Mesh* mesh = CreateNumberedMesh(prefix, g_carMeshCounter);
        mesh->AllocateParts(static_cast<int32_t>(materials.size()), levels);
        for (size_t part = 0; part < materials.size(); ++part)
            mesh->SetPartMaterial(static_cast<int32_t>(part), materials[part], kVertexTypeFromMaterial);
        return mesh;
    };
    // Made even when the solid list is empty, because a non-null bodyMesh is what marks the car as
    // built.
    visual.bodyMesh = makeMesh("SOL", solid);
    visual.alphaMesh = blended.empty() ? nullptr : makeMesh("ALP", blended);
    visual.shadowMesh = makeMesh("SHD", {DefaultMaterial()});
    ++g_carMeshCounter;
    visual.meshGeneration = MeshGeneration();
    // 3.
    FindLampParts(true);
    ApplyColours();
    // 4.
    for (int32_t level = 0; level < levels; ++level) {
        const ModelNode& node = *visual.lodNodes[static_cast<size_t>(level)];
        for (const LampGroup& lamp : visual.lamps) {
            if (lamp.mesh)
                AddLampParts(*lamp.mesh, node, lamp.material, lamp.parts, LampVertexColour(lamp.colour),
                             lamp.side);
        }
        node.AddToMesh(*visual.bodyMesh, 0);
        if (visual.alphaMesh) node.AddToMesh(*visual.alphaMesh, 1);
        if (level == 1) node.AddWholeToPart(*visual.shadowMesh, visual.shadowMesh->parts[0]);
    }
    // 5.
    for (const LampGroup& lamp : visual.lamps) {
        // Finish comes after the last level's group. The drawn meshes pass false, the shadow mesh
        // here and the wheels' shadow meshes pass true.
        if (lamp.mesh) lamp.mesh->Finish(false);
    }
    visual.bodyMesh->Finish(false);
    if (visual.alphaMesh) visual.alphaMesh->Finish(false);
    visual.shadowMesh->Finish(true);
}

// Passing false doesn't leave existing lamp meshes alone: BuildLampGroup destroys them first and
// then only records the parts again.
void CarObject::FindLampParts(bool withMeshes) {
    if (!visual.model) return;
    for (int32_t group = 0; group < kLampGroupCount; ++group) {
        const LampPartNames& lamp = kLampParts[static_cast<size_t>(group)];
        BuildLampGroup(group, *visual.model, lamp.names.data(), kLampGroupParts, lamp.side, withMeshes);
    }
    // Parts fill from slot 0, so a null first slot means that no tail part was found. The second
    // call rebuilds the group from brake geometry but still takes its colour from the tail entry
    // of lights.
    if (!visual.lamps[LAMP_TAIL].parts[0]) {
        BuildLampGroup(LAMP_TAIL, *visual.model, kTailFromBrakes.names.data(), kLampGroupParts,
                       kTailFromBrakes.side, withMeshes);
    }
}

// Stores pointers into the model's part table, which AddLampParts later compares with each
// vertex's part. The table must therefore stay in place while the group is used.
void CarObject::BuildLampGroup(int32_t group, const ObjectModel& model, const char* const* names,
                               int32_t nameCount, uint8_t side, bool withMesh) {
    LampGroup& lamp = visual.lamps[static_cast<size_t>(group)];
    // Must precede the reset on the next line, which overwrites the only pointer to the mesh held
    // here.
    DestroyMesh(&lamp.mesh);
    lamp = LampGroup();
    lamp.side = side;
    lamp.colour = lights[static_cast<size_t>(group)];
    // The car's variant is the part table's first group.
    size_t found = 0;
    const int32_t entries = model.parts.groupCount > 0 ? model.parts.entriesPerGroup : 0;
    // Parts are taken in table order, not in the order of the names, until the slots are full.
    for (int32_t index = 0; index < entries && found < lamp.parts.size(); ++index) {
        const ModelPart& part = model.parts.Entry(0, index);
        const bool named = std::any_of(names, names + nameCount, [&](const char* name) {
            return name && EqualsNoCase(NameView(part.name), name);
        });
        if (named) lamp.parts[found++] = &part;
    }
    // The parts found above stay recorded even when no mesh is made.
    if (!withMesh || found == 0 || !ActiveDevice()) return;
    TextureObject* texture = nullptr;
    // The first texture found serves the whole group, since the lamp mesh has a single part and
    // material.
    for (size_t i = 0; i < found && !texture; ++i) texture = PartTexture(model, *lamp.parts[i]);
    lamp.hasOwnTexture = texture ? 1 : 0;
    lamp.material = texture ? CreateMaterial(texture, g_modelMaterials.modulate2x ? 1 : 0, 0, 0, 0, nullptr)
                            : g_interfaceMaterials.white;
    int32_t levels = 0;
    while (levels < kMaxModelLods && visual.lodNodes[static_cast<size_t>(levels)]) ++levels;
    lamp.mesh = CreateNumberedMesh("PRT", g_lampMeshCounter++);
    lamp.mesh->AllocateParts(1, levels);
    lamp.mesh->SetPartMaterial(0, lamp.material, kVertexTypeFromMaterial);
}

void CarObject::AddLampParts(Mesh& mesh, const ModelNode& levelNode, const Material* material,
                             const std::array<const ModelPart*, kLampGroupParts>& parts, uint32_t colour,
                             uint8_t side) const {
    // The group is opened and closed even if the material has no part or no point qualifies, so
    // that group numbers keep matching levels.
    mesh.BeginGroup();
    MeshPart* part = mesh.FindPart(material);
    if (part) {
        // Each point of the lamp parts on the group's side, and the triangles all of whose corners are.
        std::vector<int32_t> index(levelNode.vertices.size(), -1);
        // Points past the vertex limit keep index -1, and the triangles that use them are left out
        // below.
        int32_t count = 0;
        for (size_t i = 0; i < levelNode.vertices.size() && count < kMaxPartVertices; ++i) {
            const ModelVertex& v = levelNode.vertices[i];
            // The null test has to come first: unused slots of parts are null too, so a vertex
            // without a part would otherwise match one.
            if (!v.part || std::find(parts.begin(), parts.end(), v.part) == parts.end()) continue;
            // A point at exactly x = 0 belongs to neither side, so a triangle touching the centre
            // line is dropped from both sided groups.
            if ((side == LAMP_SIDE_NEGATIVE_X && v.position.x >= 0) ||
                (side == LAMP_SIDE_POSITIVE_X && v.position.x <= 0))
                continue;
            MeshVertex out = PlacedVertex(v);
            out.u = v.u;
            out.v = v.v;
            out.diffuse = colour;
            index[i] = part->AddVertex(out);
            ++count;
        }
        for (const ModelNodeTriangle& t : levelNode.triangles) {
            const int32_t a = index[t.corners[0]], b = index[t.corners[1]], c = index[t.corners[2]];
            if (a >= 0 && b >= 0 && c >= 0) part->AddTriangle(a, b, c);
        }
    }
    mesh.EndGroup();
}

} // namespace qv

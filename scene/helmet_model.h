// The helmet every driver wears (data\hmn\helmet.sre), painted with the
// driver's helmet skin "HEL_<skin>". The model is read once at start-up; its
// levels are built into one mesh "HEL<n>" (a draw range per level, one part
// per material) for the cars' batched drawing, and into one node per level
// for drawing straight through the batch. A missing or damaged file means no
// helmet: none is drawn and no helmet textures are made; nothing else changes.
//
// A helmet skin the skin folders lack is looked for among the downloaded
// skins; when it must be downloaded the download is queued and the built-in
// "DEFAULT" is worn meanwhile.
//
// The model is stored in the head bone's axes turned half a turn about x
// (crown toward -z, visor toward -y), its origin at the head bone's centre.
//
// Main thread only.
#pragma once

#include "gfx/model_materials.h"
#include "gfx/model_node.h"
#include "gfx/object_model.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

class Mesh;
struct Material;
struct TextureObject;

inline constexpr char kHelmetModelPath[] = "data\\hmn\\helmet.sre";
// The prefix of the helmet's skin textures and files.
inline constexpr char kHelmetSkinCode[] = "HEL";
inline constexpr char kDefaultHelmetSkin[] = "DEFAULT";
inline constexpr int32_t kHelmetNodeSlots = 4;

struct HelmetModel {
    std::unique_ptr<ObjectModel> model; // null: no helmet
    Mesh* mesh = nullptr;               // "HEL<n>", a range per level
    uint32_t meshGeneration = 0;
    std::array<std::unique_ptr<ModelNode>, kHelmetNodeSlots> nodes;
    // The materials of the skin-painted surfaces: a car's skin stands in for
    // their texture while its helmet is drawn.
    std::array<Material*, kMaxEnvironmentMaterials> skinMaterials{};
    int32_t skinMaterialCount = 0;
    std::array<Material*, kMaxEnvironmentMaterials> environmentMaterials{};
    int32_t environmentCount = 0;
};
extern HelmetModel g_helmet;

// What the skin downloads allow now; the download links keep it current.
// Until they queue, every download is refused.
struct HelmetDownloads {
    bool available = false;                 // the network offers skin downloads
    bool hostForbids = false;               // the host's flags forbid them
    uint32_t timeLimitMinutes = UINT32_MAX; // a downloaded file at least this new is current
    // Queues a download: false when refused (with the reason in `failure`).
    bool (*queue)(std::string_view prefix, std::string_view skin, bool forGame, bool secondSize,
                  const char** failure) = nullptr;
};
extern HelmetDownloads g_helmetDownloads;

// False (and no helmet) when the file is missing or damaged. Builds the mesh
// when there are graphics.
bool LoadHelmetModel();
void FreeHelmetModel();
void BuildHelmetMesh();
void FreeHelmetNodes();
// After every graphics resource was freed: the mesh and nodes are forgotten.
void ResetHelmetModels();
// After a graphics reload: reset, then build again.
void RebuildHelmet();
// Names the model's skin-painted textures "HEL_<skin>".
void SetHelmetMappingNames(std::string_view skin);
// The skin to wear now for `skin` known to be `skinTime` (file minutes) new.
std::string ChooseHelmetSkin(std::string_view skin, uint32_t skinTime);
// The helmet's environment-mapped materials take the current environment picture, returned.
TextureObject* ApplyHelmetEnvironment();
// While it lives, the helmet's skin-painted materials show a driver's skin
// picture (their own when it is null): they are shared by every driver.
class HelmetSkinShown {
public:
    explicit HelmetSkinShown(TextureObject* skin);
    ~HelmetSkinShown();
    HelmetSkinShown(const HelmetSkinShown&) = delete;
    HelmetSkinShown& operator=(const HelmetSkinShown&) = delete;

private:
    std::array<TextureObject*, kMaxEnvironmentMaterials> saved_{};
};

// False for "DEFAULT" (the built-in skin has no file); else whether a helmet skin file of the name exists.
bool HelmetSkinExists(std::string_view skin);

} // namespace qv

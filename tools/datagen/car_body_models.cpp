// The 13 car body models, data\veh\<code>.vob: generated from their designs
// (tools/datagen/car_body_designs.h), written with the engine's model writer
// and read back with its reader, which must give the very same file.
#include "core/car_catalogue.h"
#include "platform/files.h"
#include "tools/datagen/car_bodies.h"
#include "tools/datagen/car_model_kit.h"
#include "tools/datagen/content_set.h"

#include <string>
#include <vector>

namespace qv::datagen {

namespace {

// The most a body's levels may make: what one node build takes.
constexpr int32_t kMaxBuiltTriangles = 16382;
constexpr int32_t kMaxBuiltVertices = 16378;

void GenerateBodyModels(ContentSet& content) {
    if (!platform::CreateFolders("data\\veh")) {
        content.Fail("cannot make data\\veh");
        return;
    }
    for (const char* code : CarBodyModelCodes()) {
        const CarBodyDesign* design = FindCarBodyDesign(code);
        if (!design) {
            content.Fail(std::string("no design for body ") + code);
            return;
        }
        ObjectModel model;
        const std::string error = BuildCarBody(*design, model);
        if (!error.empty()) {
            content.Fail(std::string(code) + ": " + error);
            return;
        }
        for (int32_t lod = 0; lod < kCarLodCount; ++lod) {
            const BuiltCounts built = CountBuilt(model, lod);
            if (built.triangles > kMaxBuiltTriangles || built.vertices > kMaxBuiltVertices) {
                content.Fail(std::string(code) + ": level " + std::to_string(lod) + " is too big to build");
                return;
            }
        }
        const std::string path = std::string("data\\veh\\") + code + ".vob";
        std::vector<uint8_t> written, rewritten;
        ObjectModel read;
        if (!model.SaveFile(nullptr, path.c_str()) || !platform::ReadWholeFile(path, written) ||
            !read.LoadFile(nullptr, path.c_str(), true, code)) {
            content.Fail("cannot write and read back " + path);
            return;
        }
        // What the reader keeps must write out to the same bytes: no repair touched it.
        if (!read.SaveFile(nullptr, path.c_str()) || !platform::ReadWholeFile(path, rewritten) ||
            rewritten != written) {
            content.Fail(path + " changes when read back");
            return;
        }
    }
}

} // namespace

QV_DATAGEN_STEP(210, "car body models", GenerateBodyModels);

} // namespace qv::datagen

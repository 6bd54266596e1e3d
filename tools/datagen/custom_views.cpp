// The kit's custom view of every catalogue car, data\views\<code>.cvw: a
// close chase view, the eye 3 m behind and 0.5 m above the driver's eye,
// outside the car, so the whole car is drawn (draw setting 2). Without the
// file the custom view draws the wheels alone.
#include "core/car_catalogue.h"
#include "platform/files.h"
#include "scene/custom_views.h"
#include "tools/datagen/content_set.h"

#include <string>

namespace qv::datagen {

namespace {

constexpr float kChaseBehind = 3.0f;
constexpr float kChaseAbove = 0.5f;

void GenerateCustomViews(ContentSet& content) {
    if (!platform::CreateFolders("data\\views")) {
        content.Fail("cannot make data\\views");
        return;
    }
    CustomViews& views = g_customViews;
    for (const CarCatalogueEntry& entry : CarCatalogue()) {
        views = CustomViews();
        std::string(entry.code).copy(views.carCode, 3);
        views.customPass = 2;
        views.custom.y = -kChaseBehind;
        views.custom.z = kChaseAbove;
        views.changed = true;
        if (!SaveCustomViews()) {
            content.Fail("cannot write " + CustomViewsPath(entry.code));
            break;
        }
        // Read back with the program's reader.
        views = CustomViews();
        LoadCustomViews(entry.code);
        if (views.customPass != 2 || views.custom.y != -kChaseBehind || views.custom.z != kChaseAbove) {
            content.Fail(CustomViewsPath(entry.code) + " does not read back");
            break;
        }
    }
    views = CustomViews();
}

} // namespace

QV_DATAGEN_STEP(223, "custom views", GenerateCustomViews);

} // namespace qv::datagen

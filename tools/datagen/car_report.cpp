// quivra-datagen --car-report: the figures of the 20 built-in cars as the
// program loads them (default setup, driver, no fuel), one tab-separated line
// per car in catalogue order after a header line.
#include "tools/datagen/car_report.h"

#include "core/car_catalogue.h"
#include "tools/datagen/car_compiler.h"
#include "vehicle/car_body_models.h"
#include "vehicle/car_loading.h"

#include <cstdio>
#include <memory>
#include <string>

namespace qv::datagen {

namespace {

// 200 / 3.6 turns km/h into m/s, 55.56, whose square is about 3086.
constexpr float kSpeed200Squared = (200 / 3.6f) * (200 / 3.6f);

} // namespace

// Reads car.mass as it stands, so the caller must bring the mass properties up to date first. On
// false, `line` is left untouched.
bool CarReportLine(const CarObject& car, std::string& line) {
    StaticBalance balance;
    if (!ComputeStaticBalance(car, balance)) return false;
    const float mass = car.mass;
    float lift = 0;
    for (const AeroSurface& s : car.aero) {
        if (s.flags & 1) lift += s.lift;
    }
    float rear = 0, front = 0;
    car.GetDownforceSplit(rear, front);
    // Downforce is negative lift, so the sign is turned: a lift sum of -0.5 prints as 1543.
    const float downforce = -lift * kSpeed200Squared;
    // A car without downforce would divide zero by zero; it prints 0 instead.
    const float aeroFront = rear + front != 0 ? front / (rear + front) * 100 : 0;
    const int32_t topGear = car.gearCount - 3;
    const bool frontDrive = car.driveAxles == DRIVE_FRONT;
    // Axle 0 is the rear and axle 1 the front, as in the balance arrays. Every drive other than
    // DRIVE_FRONT is reckoned on the rear tyre.
    const float driven = frontDrive ? car.axles[1].tyreRadius : car.axles[0].tyreRadius;
    // Engine speed over the total ratio is wheel speed, times the radius gives road speed: 700
    // rad/s / (1.0 * 3.5) * 0.3 m = 60 m/s, or 216 km/h. A top gear outside 0 to 6 gives 0.
    const float gearTop = topGear >= 0 && topGear < 7
                              ? car.engine.revLimit /
                                    (car.gearRatio[static_cast<size_t>(topGear)] * car.finalDrive) * driven *
                                    3.6f
                              : 0.0f;
    char text[512];
    // The order must match the header line in RunCarReport. Watts per kilogram equal kilowatts per
    // tonne, so that column needs no scaling.
    std::snprintf(text, sizeof text,
                  "%s\t%d\t%.0f\t%.0f\t%.1f\t%.3f\t%.0f\t%.0f\t%.0f\t%.0f\t%.0f\t%.1f\t%.0f\t%.0f\t%.0f\t%."
                  "0f\t%.1f\t%.1f"
                  "\t%.0f\t%.0f\t%.0f\t%.0f\t%.0f\t%d\t%d\t%d",
                  car.fileCode.data(), car.vehicleClass, car.bodyMass, mass, balance.frontPct,
                  balance.cogHeight, car.engine.maxPower / 1000, car.engine.maxPower / mass,
                  car.topSpeedEstimate * 3.6f, gearTop, downforce, aeroFront, balance.sag[0] * 1000,
                  balance.sag[1] * 1000, balance.travel[0] * 1000, balance.travel[1] * 1000,
                  balance.tyreDeflection[0] * 1000, balance.tyreDeflection[1] * 1000,
                  balance.tyreRate[0] / 1000, balance.tyreRate[1] / 1000, balance.contactLength[0] * 1000,
                  balance.contactLength[1] * 1000, car.fuelCapacity, (car.flags2 & CARFLAG2_ABS) ? 1 : 0,
                  car.hasTractionControl ? 1 : 0, (car.flags & CARFLAG_PIT_LIMITER) ? 1 : 0);
    line = text;
    return true;
}

int RunCarReport() {
    std::string failed;
    if (!LoadCarBodyModels(failed)) {
        std::fprintf(stderr, "quivra-datagen: cannot load %s\n", failed.c_str());
        return 1;
    }
    std::printf(
        "code\tclass\tbody_mass_kg\tmass_kg\tfront_pct\tcog_height_m\tpower_kw\tkw_per_t\ttop_speed_kmh"
        "\tgear_top_speed_kmh\tdownforce_200_n\taero_front_pct\tsag_rear_mm\tsag_front_mm\ttravel_rear_mm"
        "\ttravel_front_mm\ttyre_defl_rear_mm\ttyre_defl_front_mm\ttyre_rate_rear_kn_m\ttyre_rate_front_kn_m"
        "\tcontact_len_rear_mm\tcontact_len_front_mm\tfuel_l\tabs\ttc\tlimiter\n");
    int result = 0;
    for (const CarCatalogueEntry& entry : CarCatalogue()) {
        auto car = std::make_unique<CarObject>();
        std::string line;
        // The comma expression updates the masses only after a successful load and before the line
        // is made.
        if (!LoadCarDefinition(*car, entry.fullName, 0, 0, 0, nullptr, 0, nullptr, 0, "", false) ||
            (car->UpdateMassProperties(), !CarReportLine(*car, line))) {
            std::fprintf(stderr, "quivra-datagen: %s does not load\n", entry.code);
            // A failed car loses its row but the others still print.
            result = 1;
            continue;
        }
        std::printf("%s\n", line.c_str());
    }
    // Each car died with its loop pass, so none outlives the models.
    FreeCarBodyModels();
    return result;
}

} // namespace qv::datagen

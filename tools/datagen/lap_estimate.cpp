/*
 * Turns a line round a closed loop into a speed at each node, then into the time and fuel of one
 * lap. PointMassOf reduces the car to the few figures the sums need, and Distances gives the gap
 * from each node to the next. EstimatedSpeeds starts from the cornering limit and from then on
 * only lowers it, sweeping forwards for acceleration and backwards for braking. EstimateLap adds
 * up time and work over the same gaps. The offsets need one entry per node.
 */
#include "tools/datagen/lap_estimate.h"

#include "vehicle/car_object.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qv::datagen {

namespace {

constexpr double kGrip = 9.81;

struct PointMass {
    double mass, power, top, downforce, drag;
};

PointMass PointMassOf(const CarObject& car) {
    PointMass p;
    p.mass = car.mass;
    p.power = std::max(car.engine.maxPower, 1.0f);
    p.top = std::max(car.topSpeedEstimate, 10.0f);
    double lift = 0;
    for (const AeroSurface& s : car.aero)
        if (s.flags & 1) lift += s.lift;
    // Negative lift presses the car down; divided by mass it is extra grip per speed squared, and
    // net upward lift counts as none.
    p.downforce = std::max(-lift / p.mass, 0.0);
    // Chosen so that drag × top² × top equals the power: at top speed nothing is left to
    // accelerate with.
    p.drag = p.power / (p.top * p.top * p.top);
    return p;
}

std::vector<double> Distances(const CurvatureLoop& loop, const std::vector<double>& offsets) {
    const int32_t n = loop.Count();
    std::vector<double> distance(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const Vec2 b = loop.At(i, offsets[i]), c = loop.At((i + 1) % n, offsets[(i + 1) % n]);
        distance[i] = std::hypot(c.x - b.x, c.y - b.y);
    }
    return distance;
}

} // namespace

std::vector<double> EstimatedSpeeds(const CurvatureLoop& loop, const std::vector<double>& offsets,
                                    const CarObject& car) {
    const int32_t n = loop.Count();
    const PointMass p = PointMassOf(car);
    const std::vector<double> distance = Distances(loop, offsets);
    std::vector<double> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        // Grip balance v² × curvature = kGrip + downforce × v², solved for v. Curvature 0.02 with
        // downforce 0.005 leaves 0.015, so about 25.6 m/s; at zero or below, only top speed
        // limits.
        const double room = std::fabs(LineCurvature(loop, offsets, i)) - p.downforce;
        v[i] = room > 0 ? std::min(std::sqrt(kGrip / room), p.top) : p.top;
    }
    for (int32_t pass = 0; pass < 2; ++pass) {
        // Two laps, so a limit found near the last node carries on past node 0.
        for (int32_t k = 0; k < 2 * n; ++k) { // forwards: power and grip
            const int32_t i = k % n, j = (i + 1) % n;
            const double a =
                std::min(p.power / (p.mass * std::max(v[i], 1.0)), kGrip) - p.drag * v[i] * v[i] / p.mass;
            v[j] = std::min(v[j], std::sqrt(std::max(v[i] * v[i] + 2 * a * distance[i], 1.0)));
        }
        for (int32_t k = 2 * n; k > 0; --k) { // backwards: brakes, grip and drag
            const int32_t j = k % n, i = (j + n - 1) % n;
            const double b = kGrip + (p.drag / p.mass + p.downforce) * v[j] * v[j];
            v[i] = std::min(v[i], std::sqrt(v[j] * v[j] + 2 * b * distance[i]));
        }
    }
    return v;
}

void EstimateLap(const CurvatureLoop& loop, const std::vector<double>& offsets, const CarObject& car,
                 float& lapTime, float& fuelPerLap) {
    const int32_t n = loop.Count();
    const PointMass p = PointMassOf(car);
    const std::vector<double> distance = Distances(loop, offsets);
    const std::vector<double> v = EstimatedSpeeds(loop, offsets, car);
    double time = 0, energy = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = (i + 1) % n;
        const double mean = std::max((v[i] + v[j]) * 0.5, 0.5), dt = distance[i] / mean;
        time += dt;
        const double work = 0.5 * p.mass * (v[j] * v[j] - v[i] * v[i]) + p.drag * mean * mean * distance[i];
        // Braking gives no fuel back, so a gap with negative work adds nothing.
        energy += std::max(work, 0.0);
    }
    lapTime = static_cast<float>(time);
    // kWh at the wheels, 85 % of the engine's; 0.3 kg of fuel per engine kWh, 0.745 kg a litre.
    fuelPerLap = static_cast<float>(energy / 3.6e6 / 0.85 * 0.3 / 0.745);
}

} // namespace qv::datagen

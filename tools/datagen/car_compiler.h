// The car compiler: turns a car's design (tools/datagen/car_designs.h) on its
// body (tools/datagen/car_body_designs.h) into the car's definition, and
// writes the built-in definition blocks.
//
// The design gives measurements and targets; the compiler lays out the frame,
// wheels, suspension and aero, then tunes the concentrated mass (its size and
// place), the frame's link stiffness, the springs and the ride heights with
// the engine's own ApplySetup until the car with its driver weighs its target
// within 1 %, puts its front share within 0.5 points and its centre of mass
// within 5 mm of its targets at static ride; otherwise it fails. Everything
// is plain float arithmetic and the deterministic maths module: the same
// design gives the same bytes on every machine.
#pragma once

#include "gfx/object_model.h"
#include "vehicle/car_definition.h"
#include "vehicle/car_object.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::datagen {

// A car standing on flat ground at rest, from the engine's own functions:
// per axle (rear, front) the spring's compression, the travel, the tyre's
// deflection, rate and print length, and the ground's height under the axle
// in the car's frame; the car's front share and the height of its centre of
// mass above that ground.
struct StaticBalance {
    std::array<float, 2> sag{};
    std::array<float, 2> travel{};
    std::array<float, 2> tyreDeflection{};
    std::array<float, 2> tyreRate{};
    std::array<float, 2> contactLength{};
    std::array<float, 2> groundZ{};
    float frontPct = 0;
    float cogHeight = 0;
};

// False when a wheel has no spring or a tyre cannot carry its load.
bool ComputeStaticBalance(const CarObject& car, StaticBalance& balance);

// Builds catalogue car `index` on `body` (its shared body model, built or
// loaded). False with the reason in `error`.
bool CompileCar(int32_t index, const ObjectModel& body, CarDefinition& definition, std::string& error);

// The definition's block: a data-file image with a zero magic and version 251.
std::vector<uint8_t> CarBlockImage(const CarDefinition& definition);

// Builds the 13 bodies and the 20 cars; the blocks in catalogue order.
bool CompileAllCars(std::array<std::vector<uint8_t>, 20>& blocks, std::string& error);

// The source file of the built-in blocks and their check words.
std::string CarBlocksSource(const std::array<std::vector<uint8_t>, 20>& blocks);

} // namespace qv::datagen

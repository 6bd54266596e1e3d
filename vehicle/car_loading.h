// Loading the catalogue's cars from their built-in definition blocks.
#pragma once

#include "vehicle/car_object.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace qv {

// The file code of the car loaded last.
extern std::array<char, 4> g_lastLoadedCarCode;

// Reads data\engine\<name>.eng (a plain name) into a temporary engine whose
// sound part goes into the car's engine; the name is kept. False, the sound
// as it was, when there is no such file or it does not read.
bool ReadEngineSound(CarObject& car, std::string_view name);

// Reads the built-in definition block of catalogue car `index` (0..19); false
// for another index or a block that does not read.
bool ReadBuiltInDefinition(int32_t index, CarDefinition& definition, bool headerOnly = false);

// Reads the built-in definition of the catalogue car `modelName` (full name,
// case ignored) into `car`: the setup is the definition's `setupIndex`, or
// `setup` (kept alive by the caller) with index -1; colours likewise. An
// index past the definition's lists takes the first, with a message line.
// With `headerOnly` only the definition's head is taken. The car wears the
// helmet skin `helmetName` (up to 15 characters) with `helmetNumber`. False
// for an unknown car or a definition that cannot be read.
bool LoadCarDefinition(CarObject& car, const char* modelName, int32_t optionWord, int32_t driverBody,
                       int32_t setupIndex, CarSetup* setup, int32_t colourIndex, const ColourConfig* colour,
                       int32_t colourFlags, const char* plateText, bool headerOnly,
                       const char* helmetName = nullptr, int32_t helmetNumber = 0);

// A new car holding the head of the catalogue car's definition (its setups
// and colours among it), for taking a numbered setup or colour configuration
// from it; null for an unknown car or a definition that cannot be read.
std::unique_ptr<CarObject> NewCarFromFile(const char* modelName);

} // namespace qv

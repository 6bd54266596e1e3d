// The built-in car catalogue: the 20 car models that come with the program.
//
// A car's index in the catalogue is its identity everywhere: bit n of a car
// mask, the car byte of network and master-server packets, the per-car entries
// of the driver profile. Cars are named by their full name (the "Selected Car "
// setting, the car of a player) or by their three-letter code (file names,
// typed commands). All lookups ignore case and give "unknown" for a null name.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

inline constexpr int kCarCount = 20;
inline constexpr int kCarBodyModelCount = 13;

enum GearboxKind : uint8_t {
    GEARBOX_H_PATTERN = 1,
    GEARBOX_MOTORBIKE = 2,
    GEARBOX_SEQUENTIAL = 3,
    GEARBOX_SEQUENTIAL_CUT = 4, // sequential with ignition cut on up-shifts
    GEARBOX_PADDLE = 5,
};

struct CarCatalogueEntry {
    const char* fullName;
    uint8_t listPosition;     // where the car stands in car lists, 0..19
    uint8_t gearboxKind;      // GearboxKind
    uint8_t aiCanDriveOnDirt; // 1 when AI drivers can race it on unpaved tracks
    const char* code;         // three letters
    uint8_t bodyModel;        // index into CarBodyModelCodes()
};

const std::array<CarCatalogueEntry, kCarCount>& CarCatalogue();
// The codes of the body models; cars of one family share a body model, and
// each body model is loaded once at start-up.
const std::array<const char*, kCarBodyModelCount>& CarBodyModelCodes();

// 0..19, or -1 when the name is not in the catalogue.
int CarIndexForName(const char* fullName);
int CarIndexForCode(const char* code);
// The three-letter code, or null.
const char* CarCodeForName(const char* fullName);
// A GearboxKind, or 0 when the name is unknown.
int CarGearboxKind(const char* fullName);
int AiCanDriveCarOnDirt(const char* fullName);

// Car masks: bit n allows car n of the catalogue. The group words name fixed
// sets of cars in car lists (command line, host setup, host list filter).
inline constexpr uint32_t kCarMaskAll = 0xFFFFF;
inline constexpr uint32_t kCarMaskRoad = 0x0077F;   // the road cars
inline constexpr uint32_t kCarMaskRace = 0xFF800;   // the racing cars (car 7 is in neither group)
inline constexpr uint32_t kCarMaskTamber = 0x0001C; // the three Tamber road cars
inline constexpr uint32_t kCarMaskDune = 0x00640;   // the three Dune buggies
inline constexpr uint32_t kCarMaskArrow = 0x38000;  // the three Arrow formula cars

struct CarGroupWord {
    const char* word;
    uint32_t mask;
};

const std::array<CarGroupWord, 6>& CarGroupWords();
// The mask of a group word, or 0 when the word names no group.
uint32_t CarGroupMask(const char* word);
// The car mask of a car list such as "ALL-RACE" or "TA2+DUNE": car codes and
// group words joined by "+" (add) and "-" (remove), ended by a blank or the
// end. False for an unknown word, a word under 3 characters or an empty mask.
bool ParseCarMask(const char* text, uint32_t& mask);

} // namespace qv

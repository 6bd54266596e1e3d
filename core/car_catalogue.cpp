/*
 * Answers questions about the built-in cars from constant tables, by linear search that ignores
 * letter case. The name lookups share FindByName and the code lookup scans the same table, so a
 * car's index, its mask bit and its table position are one number. ParseCarMask builds on them: it
 * cuts a list into words, turns each into a mask as a car code or else a group word, and applies
 * the masks from left to right. The tables are fixed at compile time, so the functions need no
 * set-up or call order.
 */
#include "core/car_catalogue.h"

#include <cstddef>
#include <string>

namespace qv {

namespace {

// Body models, in the order they are loaded at start-up.
enum : uint8_t {
    BODY_MHA,
    BODY_TAM,
    BODY_ORO,
    BODY_DUB,
    BODY_CRF,
    BODY_OCO,
    BODY_DUR,
    BODY_OGT,
    BODY_FGT,
    BODY_FGR,
    BODY_ARW,
    BODY_TFO,
    BODY_VV8
};

// Indexed by the BODY_ values above, so both lists must keep the same order. If kCarBodyModelCount
// grew without a new code here, the last entry would be a null pointer.
constexpr std::array<const char*, kCarBodyModelCount> kBodyModelCodes = {
    "MHA", "TAM", "ORO", "DUB", "CRF", "OCO", "DUR", "OGT", "FGT", "FGR", "ARW", "TFO", "VV8",
};

// Car lists show the cars in catalogue order, so each car's list position is
// its own index.
constexpr std::array<CarCatalogueEntry, kCarCount> kCatalogue = {{
    {"Moray Hatch", 0, GEARBOX_H_PATTERN, 0, "MHA", BODY_MHA},
    {"Moray Hatch R", 1, GEARBOX_H_PATTERN, 0, "MHR", BODY_MHA},
    {"Tamber 2.0", 2, GEARBOX_H_PATTERN, 0, "TA2", BODY_TAM},
    {"Tamber Turbo", 3, GEARBOX_H_PATTERN, 0, "TAT", BODY_TAM},
    {"Tamber V6", 4, GEARBOX_H_PATTERN, 0, "TA6", BODY_TAM},
    {"Ostra Roadster", 5, GEARBOX_H_PATTERN, 0, "ORO", BODY_ORO},
    {"Dune Buggy", 6, GEARBOX_SEQUENTIAL, 1, "DUB", BODY_DUB},
    {"Campus Racer", 7, GEARBOX_SEQUENTIAL, 0, "CRF", BODY_CRF},
    {"Ostra Coupe", 8, GEARBOX_H_PATTERN, 0, "OCO", BODY_OCO},
    {"Dune Rally", 9, GEARBOX_SEQUENTIAL, 1, "DUR", BODY_DUR},
    {"Dune Rally 4x4", 10, GEARBOX_SEQUENTIAL, 1, "DU4", BODY_DUR},
    {"Tamber Cup", 11, GEARBOX_SEQUENTIAL, 0, "TCU", BODY_TAM},
    {"Ostra GT", 12, GEARBOX_PADDLE, 0, "OGT", BODY_OGT},
    {"Falco GT", 13, GEARBOX_SEQUENTIAL_CUT, 0, "FGT", BODY_FGT},
    {"Falco GTR", 14, GEARBOX_PADDLE, 0, "FGR", BODY_FGR},
    {"Arrow F1600", 15, GEARBOX_SEQUENTIAL, 0, "AF6", BODY_ARW},
    {"Arrow F1800", 16, GEARBOX_SEQUENTIAL, 0, "AF8", BODY_ARW},
    {"Arrow F2000", 17, GEARBOX_SEQUENTIAL_CUT, 0, "AF2", BODY_ARW},
    {"Tempest Formula", 18, GEARBOX_PADDLE, 0, "TFO", BODY_TFO},
    {"Vortex V8", 19, GEARBOX_PADDLE, 0, "VV8", BODY_VV8},
}};

constexpr std::array<CarGroupWord, 6> kGroupWords = {{
    {"ALL", kCarMaskAll},
    {"ROAD", kCarMaskRoad},
    {"RACE", kCarMaskRace},
    {"TAMBER", kCarMaskTamber},
    {"DUNE", kCarMaskDune},
    {"ARROW", kCarMaskArrow},
}};

// Names and codes are plain ASCII, so case folding needs no locale.
char FoldCase(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The loop stops at the first difference or at the end of `a`, and a `b` that ends early counts as
// a difference, so neither text is read past its terminator. The last comparison holds only if
// both ended together: "TA" does not match "TA2".
bool SameTextNoCase(const char* a, const char* b) {
    for (; *a != '\0' && FoldCase(*a) == FoldCase(*b); ++a, ++b) {
    }
    return FoldCase(*a) == FoldCase(*b);
}

const CarCatalogueEntry* FindByName(const char* fullName) {
    if (fullName == nullptr) return nullptr;
    for (const CarCatalogueEntry& car : kCatalogue) {
        if (SameTextNoCase(car.fullName, fullName)) return &car;
    }
    return nullptr;
}

} // namespace

const std::array<CarCatalogueEntry, kCarCount>& CarCatalogue() {
    return kCatalogue;
}

const std::array<const char*, kCarBodyModelCount>& CarBodyModelCodes() {
    return kBodyModelCodes;
}

int CarIndexForName(const char* fullName) {
    const CarCatalogueEntry* car = FindByName(fullName);
    // FindByName returns a pointer into kCatalogue itself, so its distance from the start of the
    // table is the car's index.
    return car != nullptr ? static_cast<int>(car - kCatalogue.data()) : -1;
}

int CarIndexForCode(const char* code) {
    if (code == nullptr) return -1;
    for (size_t i = 0; i < kCatalogue.size(); ++i) {
        if (SameTextNoCase(kCatalogue[i].code, code)) return static_cast<int>(i);
    }
    return -1;
}

const char* CarCodeForName(const char* fullName) {
    const CarCatalogueEntry* car = FindByName(fullName);
    return car != nullptr ? car->code : nullptr;
}

int CarGearboxKind(const char* fullName) {
    const CarCatalogueEntry* car = FindByName(fullName);
    return car != nullptr ? car->gearboxKind : 0;
}

// An unknown name gives the same 0 as a known car that AI drivers cannot race on dirt. Gearbox
// kinds start at 1, so there 0 does tell an unknown name apart.
int AiCanDriveCarOnDirt(const char* fullName) {
    const CarCatalogueEntry* car = FindByName(fullName);
    return car != nullptr ? car->aiCanDriveOnDirt : 0;
}

const std::array<CarGroupWord, 6>& CarGroupWords() {
    return kGroupWords;
}

uint32_t CarGroupMask(const char* word) {
    if (word == nullptr) return 0;
    for (const CarGroupWord& group : kGroupWords) {
        if (SameTextNoCase(group.word, word)) return group.mask;
    }
    return 0;
}

namespace {

// The mask of one word of a car list: a car code or a group word; 0 for anything else.
uint32_t CarListWordMask(const std::string& word) {
    // Codes are tried before group words, so a new car code spelled like a group word would hide
    // that group. "OGT" is car 12 and gives 0x1000.
    const int car = CarIndexForCode(word.c_str());
    if (car >= 0) return uint32_t{1} << car;
    return CarGroupMask(word.c_str());
}

} // namespace

// `text` must not be null. `mask` is written only on success, so a caller keeps its old mask when
// the list is refused. "TA2+DUNE" gives 0x00004 | 0x00640 = 0x00644.
bool ParseCarMask(const char* text, uint32_t& mask) {
    // The longest word in the tables is "TAMBER", with six letters. A new group word of more than
    // 7 letters would be cut here and never match.
    constexpr size_t kMaxWord = 7;
    constexpr size_t kMinWord = 3;
    uint32_t result = 0;
    bool removing = false;
    const char* c = text;
    for (;;) {
        std::string word;
        while (*c != '\0' && *c != '+' && *c != '-' && *c != ' ' && word.size() < kMaxWord) word += *c++;
        // This also refuses an empty word, so an empty text, a leading sign, a doubled sign and a
        // trailing sign as in "ALL-" all fail.
        if (word.size() < kMinWord) return false;
        const uint32_t wordMask = CarListWordMask(word);
        if (wordMask == 0) return false;
        // Order matters, as each word acts on the result so far: "ALL-DUNE+DUB" goes from 0xFFFFF
        // to 0xFF9BF and then puts car 6 back for 0xFF9FF, while "ALL+DUB-DUNE" ends without it.
        result = removing ? result & ~wordMask : result | wordMask;

        if (*c == '\0' || *c == ' ') break;
        if (*c == '+' || *c == '-') removing = *c++ == '-';
        // Otherwise the word went on past 7 characters: the rest is the next word.
    }
    // Removal can leave nothing, as "TA2-TAMBER" does.
    if (result == 0) return false;
    mask = result;
    return true;
}

} // namespace qv

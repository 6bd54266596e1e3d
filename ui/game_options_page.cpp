#include "ui/game_options_page.h"

#include "core/function_key_texts.h"
#include "core/messages.h"
#include "core/screen.h"
#include "core/settings.h"
#include "race/ai_names.h"
#include "race/quick_messages.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/screen_defaults.h"
#include "ui/screen_messages.h"
#include "ui/settings_saving.h"
#include "ui/text_entry_dialog.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

constexpr int32_t kGamePageLayout = 6;
constexpr int32_t kAiPlateEntryLength = 9;

enum GameListKind : int32_t {
    GAME_LIST_AI_NAMES = 0,
    GAME_LIST_F_KEYS = 1,
    GAME_LIST_CTRL = 2,
    GAME_LIST_ALT = 3,
};

const char* const* const kReplaySave[] = {&msg::ReplaySaveOff, &msg::ReplaySaveManual, &msg::ReplaySaveAuto};
const char* const* const kRestartOrder[] = {&msg::RestartFixed, &msg::RestartFinishing, &msg::RestartReverse,
                                            &msg::RestartRandom};

struct GameOptionsPage : Screen {
    int32_t listKind = GAME_LIST_AI_NAMES;
    std::array<std::array<char, 32>, kAiNameCount> rowLabels{};
    std::array<std::array<char, 16>, kAiNameCount> plates{};
};

void ChooseList(Screen* screen, const ControlWord&, const ControlWord& kind) {
    static_cast<GameOptionsPage*>(screen)->listKind = kind.As<int32_t>();
}

void ToggleAiGender(Screen*, const ControlWord&, const ControlWord& index) {
    const int32_t i = index.As<int32_t>();
    if (i >= 0 && i < kAiNameCount) g_aiNames[static_cast<size_t>(i)].model ^= 1;
}

void SetAiPlate(Screen* screen, const char* text, int32_t i) {
    if (i < 0 || i >= kAiNameCount || text == nullptr) return;
    auto& plate = static_cast<GameOptionsPage*>(screen)->plates[static_cast<size_t>(i)];
    std::snprintf(plate.data(), plate.size(), "%s", text);
    // The record's plate holds 8 bytes, not always terminated.
    std::memset(g_aiNames[static_cast<size_t>(i)].plate, 0, kAiPlateSize);
    std::memcpy(g_aiNames[static_cast<size_t>(i)].plate, plate.data(), std::min(std::strlen(plate.data()), kAiPlateSize));
}

void AskAiPlate(Screen* screen, const ControlWord&, const ControlWord& index) {
    const int32_t i = index.As<int32_t>();
    if (i < 0 || i >= kAiNameCount) return;
    OpenTextEntry(screen, SetAiPlate, msg::DriverPlate, kAiPlateEntryLength, i,
                  static_cast<GameOptionsPage*>(screen)->plates[static_cast<size_t>(i)].data(), 0, ENTRY_SINGLE_BYTE,
                  nullptr);
}

void CopyPlates(GameOptionsPage& page) {
    for (size_t i = 0; i < page.plates.size(); ++i) {
        page.plates[i] = {};
        std::memcpy(page.plates[i].data(), g_aiNames[i].plate, kAiPlateSize);
    }
}

// The list under the buttons: the AI drivers, or the function keys' texts.
void AddGameList(GameOptionsPage* page, float y) {
    const OptionRowLayout& l = CurrentRowLayout();
    const float labelX1 = l.labelX1 - 0.2f;
    if (page->listKind == GAME_LIST_AI_NAMES) {
        for (int32_t i = 0; i < kAiNameCount; ++i, y += l.height) {
            auto& label = page->rowLabels[static_cast<size_t>(i)];
            std::snprintf(label.data(), label.size(), msg::GameAiDriver, i + 1);
            AddTextFieldAt(page, label.data(), l.labelX0, labelX1, l.valueX1 - 0.25f, y,
                           g_aiNames[static_cast<size_t>(i)].name, static_cast<int32_t>(kAiNameSize));
            AddPlainControl(page, l.valueX1 - 0.25f, y, l.valueX1 - 0.1f, y + l.height, i,
                            page->plates[static_cast<size_t>(i)].data(), {}, {}, CTL_BUTTON,
                            &g_interfaceColours.textString, AskAiPlate);
            AddControl(page, l.valueX1 - 0.1f, y, l.valueX1, y + l.height, i,
                       g_aiNames[static_cast<size_t>(i)].model != 0 ? msg::GameWoman : msg::GameMan, {}, {},
                       CTL_BUTTON, &g_interfaceColours.textUnselected, ToggleAiGender);
        }
        return;
    }
    const int32_t first = page->listKind == GAME_LIST_F_KEYS ? 0
                          : page->listKind == GAME_LIST_CTRL ? kFirstCtrlFunctionKeyText
                                                             : kFirstAltFunctionKeyText;
    const int32_t count = page->listKind == GAME_LIST_F_KEYS ? kFirstCtrlFunctionKeyText : 12;
    const char* format = page->listKind == GAME_LIST_F_KEYS ? msg::GameFKey
                         : page->listKind == GAME_LIST_CTRL ? msg::ControlCtrlF
                                                            : msg::ControlAltF;
    for (int32_t i = 0; i < count; ++i, y += l.height) {
        auto& label = page->rowLabels[static_cast<size_t>(i)];
        std::snprintf(label.data(), label.size(), format, i + 1);
        AddTextFieldAt(page, label.data(), l.labelX0, labelX1, l.valueX1, y,
                       g_functionKeyTexts[static_cast<size_t>(first + i)].text,
                       static_cast<int32_t>(kFunctionKeyTextSize));
    }
}

void CloseGamePage(GameOptionsPage* page) {
    if (!SaveAiNames()) ShowScreenMessagePair(nullptr, msg::CouldNotCreateFile, kAiNamesPath);
    if (!SaveFunctionKeyMessages()) ShowScreenMessagePair(nullptr, msg::CouldNotCreateFile, kQuickMessagesPath);
    SaveSettingsClosingPage();
    delete page;
}

Screen* GameOptionsFrame(Screen* screen) {
    auto* page = static_cast<GameOptionsPage*>(screen);
    if (!page->alive) {
        CloseGamePage(page);
        return nullptr;
    }
    RunSubScreen(page);
    if (ScreenIsBlocked(page)) return page;
    BeginOptionPage(msg::OptionsTitleGame, kGamePageLayout);
    const OptionRowLayout& l = CurrentRowLayout();
    const float h = l.height;
    ConfigSettings& s = g_settings;
    float y = -0.75f;
    AddOptionCycleRow(page, msg::GameSprSave, y, &s.sprAutoSave, 3, kReplaySave, nullptr, nullptr);
    AddOptionCycleRow(page, msg::GameMprSave, y += h, &s.mprAutoSave, 3, kReplaySave, nullptr, nullptr);
    AddOptionCycleRow(page, msg::GameRaceRestart, y += h, &s.raceStart, 4, kRestartOrder, nullptr, nullptr);
    y += 3 * h;
    AddControl(nullptr, l.labelX0, y, l.labelX1, y + h, {}, msg::GameEditLists, {}, {}, CTL_TEXT,
               &g_interfaceColours.textUnselected, nullptr);
    const float half = (l.valueX1 - l.valueX0) / 2;
    const char* const* const kinds[] = {&msg::GameListAiNames, &msg::GameListFKeys, &msg::ControlsTabCtrl,
                                        &msg::ControlsTabAlt};
    for (int32_t kind = 0; kind < 4; ++kind) {
        const float x0 = l.valueX0 + half * static_cast<float>(kind % 2);
        const float y0 = y + h * static_cast<float>(kind / 2);
        AddControl(page, x0, y0, x0 + half, y0 + h, kind, *kinds[kind], {}, {}, CTL_BUTTON,
                   kind == page->listKind ? &g_interfaceColours.textSelected : &g_interfaceColours.textUnselected,
                   ChooseList);
    }
    AddGameList(page, y + 4 * h);
    return page;
}

} // namespace

Screen* CreateGameOptionsPage(Screen* parent) {
    auto* page = new GameOptionsPage;
    CopyPlates(*page);
    InitScreen(page, parent, GameOptionsFrame, DefaultScreenKeys, DefaultScreenMouse, nullptr, true);
    SetCurrentScreen(page);
    return page;
}

} // namespace qv

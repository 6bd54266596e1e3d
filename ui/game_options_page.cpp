/*
 * Builds a menu page by adding its controls afresh on every unblocked call of GameOptionsFrame.
 * The click handlers change the page's own state (list kind, fonts or languages) or the globals
 * g_settings and g_aiNames directly, and the next call shows the result. g_fontFaceList is shared
 * as well: it is filled while the faces are listed or a font is rebuilt, and has to be freed
 * again. CreateGameOptionsPage must copy the plates and scan the languages before the first frame,
 * and CloseGamePage saves and frees everything once the page is no longer alive.
 */
#include "ui/game_options_page.h"

#include "core/function_key_texts.h"
#include "core/keys.h"
#include "core/messages.h"
#include "core/screen.h"
#include "core/settings.h"
#include "gfx/text/character_caches.h"
#include "gfx/text/code_pages.h"
#include "gfx/text/double_byte_fonts.h"
#include "gfx/text/font.h"
#include "race/ai_names.h"
#include "race/quick_messages.h"
#include "ui/control_list.h"
#include "ui/file_list.h"
#include "ui/interface_colours.h"
#include "ui/interface_geometry.h"
#include "ui/language_choice.h"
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
// The right side's list: rows of 0.05 from the top, squeezed to fit 38 of them.
constexpr int32_t kListRowsAtFullHeight = 38;
// At full height 38 rows of 0.05 take 1.9, which reaches from kListTop at -0.95 down to 0.95.
// Change the row height, the top or kListRowsAtFullHeight only together.
constexpr float kGameListRowHeight = 0.05f;
constexpr float kListTop = -0.95f;
constexpr float kListRight = 0.95f;
constexpr int32_t kLightestWeight = 100, kHeaviestWeight = 900, kWeightStep = 100;
// The weight buttons' arrows in the font's code page 0.
constexpr char kWeightDown[] = "\x8B";
constexpr char kWeightUp[] = "\x9B";

// The values double as positions in the kinds array of GameOptionsFrame, whose buttons pass their
// position to ChooseList. A new kind needs its place in both, and its own case in AddGameList,
// which takes any unknown value for the Alt list.
enum GameListKind : int32_t {
    GAME_LIST_AI_NAMES = 0,
    GAME_LIST_F_KEYS = 1,
    GAME_LIST_CTRL = 2,
    GAME_LIST_ALT = 3,
};

// These hold the addresses of the message pointers, not the texts, so a row reads whatever text
// the pointer holds at that moment. The counts 3 and 4 given in GameOptionsFrame must match the
// lengths of these arrays.
const char* const* const kReplaySave[] = {&msg::ReplaySaveOff, &msg::ReplaySaveManual, &msg::ReplaySaveAuto};
const char* const* const kRestartOrder[] = {&msg::RestartFixed, &msg::RestartFinishing, &msg::RestartReverse,
                                            &msg::RestartRandom};

// The text buffers are members because the controls are handed pointers into them, which must
// outlast the call that adds the controls. rowLabels serves all four lists, so no list may have
// more than kAiNameCount rows.
struct GameOptionsPage : Screen {
    int32_t listKind = GAME_LIST_AI_NAMES;
    std::array<std::array<char, 32>, kAiNameCount> rowLabels{};
    // Terminated copies of the records' plates, for showing and editing; SetAiPlate writes both,
    // so they stay in step.
    std::array<std::array<char, 16>, kAiNameCount> plates{};
    bool fontListShown = false; // the right side lists the font faces, not the languages
    FileList languages;
    std::array<char, 8> weightText{};
};

GameOptionsPage& GamePageOf(Screen* screen) {
    return *static_cast<GameOptionsPage*>(screen);
}

// The double-byte page (0..3) of the code page in use; -1 for a single-byte one.
int32_t DoubleBytePageInUse() {
    // A missing font or a missing record for the code page gives -1 too. The result is an index
    // into g_settings.fontNames and fontWeights, so it has to be tested before it is used as one.
    const Font* font = GameFont();
    const CodePageRecord* record = font ? FontCodePage(*font, CurrentCodePage()) : nullptr;
    return record ? record->doubleBytePage : -1;
}

// The page's font made again from its chosen face and weight, when it has faces.
void RebuildCodePageFont(int32_t page) {
    Font* font = GameFont();
    // Without faces the old font and its cached characters stay in use, though the caller has
    // already stored the new face or weight in the settings.
    if (font == nullptr || !EnumerateFontFaces(page)) return;
    // Characters drawn in the old face are drawn again when next met.
    ReleaseCharacterCacheTextures();
    DiscardCharacterCaches();
    CreateCodePageFont(*font, page);
}

// The name control and the flag control of a row both come here with the row's number. The entry's
// file name is passed on, not the translated name that is usually shown.
void SelectLanguage(Screen* screen, const ControlWord&, const ControlWord& index) {
    const GameOptionsPage& page = GamePageOf(screen);
    const int32_t i = index.As<int32_t>();
    if (i >= 0 && i < page.languages.count) ChooseLanguage(page.languages.entries[static_cast<size_t>(i)].name);
}

// The code page is asked for again at the click, and the row is checked against the face list as
// it is now, so a click that no longer fits either of them does nothing.
void SelectFontFace(Screen*, const ControlWord&, const ControlWord& index) {
    const int32_t page = DoubleBytePageInUse();
    const int32_t i = index.As<int32_t>();
    if (page < 0 || i < 0 || i >= static_cast<int32_t>(g_fontFaceList.faces.size())) return;
    auto& chosen = g_settings.fontNames[static_cast<size_t>(page)];
    // The name has to be copied out before the rebuild, which enumerates the faces again and so
    // replaces the list it is read from. A name too long for the setting is cut.
    std::snprintf(chosen.data(), chosen.size(), "%s", g_fontFaceList.faces[static_cast<size_t>(i)].name.c_str());
    RebuildCodePageFont(page);
}

// While the faces are shown, g_fontFaceList stays filled, as AddLanguageOrFontList reads it on
// each pass. Going back to the languages frees it, and CloseGamePage does so if the page is left
// with the faces still open.
void ToggleLanguageFontList(Screen* screen, const ControlWord&, const ControlWord&) {
    GameOptionsPage& page = GamePageOf(screen);
    if (page.fontListShown) {
        page.fontListShown = false;
        FreeFontFaceList();
        return;
    }
    // Without faces to choose from the languages stay.
    page.fontListShown = EnumerateFontFaces(DoubleBytePageInUse());
}

void StepFontWeight(Screen* screen, const ControlWord&, const ControlWord& up) {
    const int32_t page = DoubleBytePageInUse();
    if (page < 0) return;
    int32_t& weight = g_settings.fontWeights[static_cast<size_t>(page)];
    // The arrows stop at the ends: 900 and up gives 1000, held at 900; 100 and down gives 0, held
    // at 100. The font is made again even when the weight did not change.
    weight = std::clamp(weight + (up.As<int32_t>() != 0 ? kWeightStep : -kWeightStep), kLightestWeight,
                        kHeaviestWeight);
    RebuildCodePageFont(page);
    // The rebuild enumerated the faces afresh; the list shown stays as it was.
    if (!GamePageOf(screen).fontListShown) FreeFontFaceList();
}

// The language list or the font-face list down the right edge; returns the
// list's left edge.
float AddLanguageOrFontList(GameOptionsPage& page, int32_t count, float scale) {
    // With 76 rows the scale is 0.5 and a row 0.025 high, so the list still ends at 0.95.
    const float h = kGameListRowHeight * scale;
    if (page.fontListShown) {
        const float x0 = kListRight - 0.3f * scale;
        const int32_t current = g_fontFaceList.current;
        for (int32_t i = 0; i < count; ++i) {
            const float y = kListTop + h * static_cast<float>(i);
            AddPlainControl(&page, x0, y, kListRight, y + h, i, g_fontFaceList.faces[static_cast<size_t>(i)].name.c_str(),
                            {}, {}, CTL_PARAM_BUTTON,
                            i == current ? &g_interfaceColours.textSelected : &g_interfaceColours.textUnselected,
                            SelectFontFace);
        }
        return x0;
    }
    // The flag's width follows the row height, so flags shrink along with squeezed rows; the
    // aspect factor keeps their shape on the screen.
    const float flagWidth = 1.5f * GetInterfaceGeometry().aspect * h;
    const float x0 = kListRight - std::max(flagWidth + 0.1f, 0.34f) * scale;
    // Holding Ctrl and Shift shows the language files' names in place of the translated ones, for
    // as long as both are down when the list is built.
    const bool fileNames = g_keys.ctrlDown && g_keys.shiftDown;
    for (int32_t i = 0; i < count; ++i) {
        const FileListEntry& e = page.languages.entries[static_cast<size_t>(i)];
        const float y = kListTop + h * static_cast<float>(i);
        AddPlainControl(&page, x0, y, kListRight - flagWidth, y + h, i, fileNames ? e.name : e.translatedName, {}, {},
                        CTL_PARAM_BUTTON,
                        IsLanguageInUse(e) ? &g_interfaceColours.textSelected : &g_interfaceColours.textUnselected,
                        SelectLanguage);
        AddControl(&page, kListRight - flagWidth, y, kListRight, y + h, i, {}, e.languageOrder + 1, {}, CTL_ICON,
                   nullptr, SelectLanguage);
    }
    return x0;
}

// Left of the list, for a double-byte code page: the way to the other list
// (the face in use, or the language in use) and the font's weight.
void AddFontPanel(GameOptionsPage& page, int32_t doubleBytePage, float listLeft, float scale) {
    // The panel's rows keep the full height however far the list is squeezed; only the width
    // follows the scale. From the top the rows start at -0.95 (label), -0.90 (button), -0.775
    // (weight label) and -0.725 (weight).
    const float h = kGameListRowHeight;
    const float x1 = listLeft - 0.05f;
    const float x0 = x1 - 0.3f * scale;
    float y = kListTop;
    AddControl(nullptr, x0, y, x1, y + h, {}, page.fontListShown ? msg::GameLanguageLabel : msg::GameFontLabel, {}, {},
               CTL_TEXT, &g_interfaceColours.textUnselected, nullptr);
    y += h;
    if (!page.fontListShown) {
        AddPlainControl(&page, x0, y, x1, y + h, {}, g_settings.fontNames[static_cast<size_t>(doubleBytePage)].data(), {},
                        {}, CTL_PARAM_BUTTON, &g_interfaceColours.textUnselected, ToggleLanguageFontList);
    } else {
        for (const FileListEntry& e : page.languages.entries) {
            // Only the first language in use gets a button, since a second would lie on the same
            // spot; with none in use the row stays empty.
            if (!IsLanguageInUse(e)) continue;
            AddPlainControl(&page, x0, y, x1, y + h, {}, e.translatedName, {}, {}, CTL_PARAM_BUTTON,
                            &g_interfaceColours.textUnselected, ToggleLanguageFontList);
            break;
        }
    }
    y += 2.5f * h; // below the button, a row and a half of space
    AddControl(nullptr, x0, y, x1, y + h, {}, msg::GameFontWeight, {}, {}, CTL_TEXT, &g_interfaceColours.textUnselected,
               nullptr);
    y += h;
    // The arrows take a quarter of the width each and the number the half between them: at scale 1
    // that is 0.075, 0.15 and 0.075.
    const float quarter = (x1 - x0) / 4;
    std::snprintf(page.weightText.data(), page.weightText.size(), "%d",
                  g_settings.fontWeights[static_cast<size_t>(doubleBytePage)]);
    // The number passed with each arrow, 0 here and 1 for the other, is what StepFontWeight reads
    // as down or up.
    AddPlainControl(&page, x0, y, x0 + quarter, y + h, 0, kWeightDown, {}, {}, CTL_BUTTON,
                    &g_interfaceColours.textUnselected, StepFontWeight);
    AddPlainControl(nullptr, x0 + quarter, y, x1 - quarter, y + h, {}, page.weightText.data(), {}, {}, CTL_TEXT,
                    &g_interfaceColours.textString, nullptr);
    AddPlainControl(&page, x1 - quarter, y, x1, y + h, 1, kWeightUp, {}, {}, CTL_BUTTON,
                    &g_interfaceColours.textUnselected, StepFontWeight);
}

// An empty list adds nothing, the font panel included. Above 38 rows the scale is 38 / count: 50
// rows give 0.76, a row height of 0.038 and again 1.9 in all. The list goes first because the
// panel is placed from its left edge.
void AddLanguagesAndFonts(GameOptionsPage& page) {
    const int32_t count =
        page.fontListShown ? static_cast<int32_t>(g_fontFaceList.faces.size()) : page.languages.count;
    if (count == 0) return;
    const float scale = count > kListRowsAtFullHeight
                            ? static_cast<float>(kListRowsAtFullHeight) / static_cast<float>(count)
                            : 1.0f;
    const float listLeft = AddLanguageOrFontList(page, count, scale);
    if (const int32_t doubleBytePage = DoubleBytePageInUse(); doubleBytePage >= 0)
        AddFontPanel(page, doubleBytePage, listLeft, scale);
}

void ChooseList(Screen* screen, const ControlWord&, const ControlWord& kind) {
    static_cast<GameOptionsPage*>(screen)->listKind = kind.As<int32_t>();
}

// Flips the lowest bit, 0 to 1 and back; AddGameList shows 0 as a man and anything else as a
// woman. The record itself changes at once, but reaches the file only when the page closes.
void ToggleAiGender(Screen*, const ControlWord&, const ControlWord& index) {
    const int32_t i = index.As<int32_t>();
    if (i >= 0 && i < kAiNameCount) g_aiNames[static_cast<size_t>(i)].model ^= 1;
}

// Called by the text entry that AskAiPlate opens, with the driver's index handed through it. A
// null text leaves the plate as it was.
void SetAiPlate(Screen* screen, const char* text, int32_t i) {
    if (i < 0 || i >= kAiNameCount || text == nullptr) return;
    auto& plate = static_cast<GameOptionsPage*>(screen)->plates[static_cast<size_t>(i)];
    std::snprintf(plate.data(), plate.size(), "%s", text);
    // The record's plate holds 8 bytes, not always terminated.
    std::memset(g_aiNames[static_cast<size_t>(i)].plate, 0, kAiPlateSize);
    // The length is held to the record's size, so a text that fills the plate has no terminator,
    // while a shorter one ends in the zeros just set: "ABC" is followed by five of them.
    std::memcpy(g_aiNames[static_cast<size_t>(i)].plate, plate.data(), std::min(std::strlen(plate.data()), kAiPlateSize));
}

// The entry starts from the page's copy of the plate, because the record's own bytes may lack a
// terminator.
void AskAiPlate(Screen* screen, const ControlWord&, const ControlWord& index) {
    const int32_t i = index.As<int32_t>();
    if (i < 0 || i >= kAiNameCount) return;
    OpenTextEntry(screen, SetAiPlate, msg::DriverPlate, kAiPlateEntryLength, i,
                  static_cast<GameOptionsPage*>(screen)->plates[static_cast<size_t>(i)].data(), 0, ENTRY_SINGLE_BYTE,
                  nullptr);
}

// Clearing all 16 bytes before copying the record's 8 guarantees a terminator even for a full
// plate.
void CopyPlates(GameOptionsPage& page) {
    for (size_t i = 0; i < page.plates.size(); ++i) {
        page.plates[i] = {};
        std::memcpy(page.plates[i].data(), g_aiNames[i].plate, kAiPlateSize);
    }
}

// The list under the buttons: the AI drivers, or the function keys' texts.
void AddGameList(GameOptionsPage* page, float y) {
    const OptionRowLayout& l = CurrentRowLayout();
    // The label column gives up 0.2 of its usual width to make the text fields longer.
    const float labelX1 = l.labelX1 - 0.2f;
    if (page->listKind == GAME_LIST_AI_NAMES) {
        for (int32_t i = 0; i < kAiNameCount; ++i, y += l.height) {
            auto& label = page->rowLabels[static_cast<size_t>(i)];
            std::snprintf(label.data(), label.size(), msg::GameAiDriver, i + 1);
            // The field is given the record's own name buffer and its size, so there is no page
            // copy to keep in step as there is for the plates.
            AddTextFieldAt(page, label.data(), l.labelX0, labelX1, l.valueX1 - 0.25f, y,
                           g_aiNames[static_cast<size_t>(i)].name, static_cast<int32_t>(kAiNameSize));
            // The end of the row is divided by fixed widths: the name stops 0.25 before the right
            // edge, the plate takes 0.15 and the man or woman button the last 0.1.
            AddPlainControl(page, l.valueX1 - 0.25f, y, l.valueX1 - 0.1f, y + l.height, i,
                            page->plates[static_cast<size_t>(i)].data(), {}, {}, CTL_BUTTON,
                            &g_interfaceColours.textString, AskAiPlate);
            AddControl(page, l.valueX1 - 0.1f, y, l.valueX1, y + l.height, i,
                       g_aiNames[static_cast<size_t>(i)].model != 0 ? msg::GameWoman : msg::GameMan, {}, {},
                       CTL_BUTTON, &g_interfaceColours.textUnselected, ToggleAiGender);
        }
        return;
    }
    // The texts of all three key lists lie in one array: plain keys from 0, then Ctrl and Alt from
    // their own first index. The plain list starts at 0, so the first Ctrl index is also its
    // length.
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

// Each save is tried whatever became of the one before, and the errors are shown over no screen
// because this page is about to go. The page is deleted here, so the caller may not touch it
// afterwards.
void CloseGamePage(GameOptionsPage* page) {
    FreeFontFaceList();
    if (!SaveAiNames()) ShowScreenMessagePair(nullptr, msg::CouldNotCreateFile, kAiNamesPath);
    if (!SaveFunctionKeyMessages()) ShowScreenMessagePair(nullptr, msg::CouldNotCreateFile, kQuickMessagesPath);
    SaveSettingsClosingPage();
    page->languages.Destroy();
    delete page;
}

// Returns null once the page has been closed and deleted, so the caller must drop its pointer
// then.
Screen* GameOptionsFrame(Screen* screen) {
    auto* page = static_cast<GameOptionsPage*>(screen);
    if (!page->alive) {
        CloseGamePage(page);
        return nullptr;
    }
    RunSubScreen(page);
    // While something blocks the page, such as an open sub-screen, none of its controls are added,
    // so its rows cannot be clicked.
    if (ScreenIsBlocked(page)) return page;
    BeginOptionPage(msg::OptionsTitleGame, kGamePageLayout);
    const OptionRowLayout& l = CurrentRowLayout();
    const float h = l.height;
    ConfigSettings& s = g_settings;
    float y = -0.75f;
    AddOptionCycleRow(page, msg::GameSprSave, y, &s.sprAutoSave, 3, kReplaySave, nullptr, nullptr);
    AddOptionCycleRow(page, msg::GameMprSave, y += h, &s.mprAutoSave, 3, kReplaySave, nullptr, nullptr);
    AddOptionCycleRow(page, msg::GameRaceRestart, y += h, &s.raceStart, 4, kRestartOrder, nullptr, nullptr);
    // y still stands on the last row drawn, so three steps leave two empty rows before the list
    // buttons.
    y += 3 * h;
    AddControl(nullptr, l.labelX0, y, l.labelX1, y + h, {}, msg::GameEditLists, {}, {}, CTL_TEXT,
               &g_interfaceColours.textUnselected, nullptr);
    const float half = (l.valueX1 - l.valueX0) / 2;
    const char* const* const kinds[] = {&msg::GameListAiNames, &msg::GameListFKeys, &msg::ControlsTabCtrl,
                                        &msg::ControlsTabAlt};
    for (int32_t kind = 0; kind < 4; ++kind) {
        // Two buttons to a row: kind 3 gives column 1 and row 1, the lower right.
        const float x0 = l.valueX0 + half * static_cast<float>(kind % 2);
        const float y0 = y + h * static_cast<float>(kind / 2);
        AddControl(page, x0, y0, x0 + half, y0 + h, kind, *kinds[kind], {}, {}, CTL_BUTTON,
                   kind == page->listKind ? &g_interfaceColours.textSelected : &g_interfaceColours.textUnselected,
                   ChooseList);
    }
    // The buttons fill two rows from y, so starting four down leaves two rows free above the list.
    AddGameList(page, y + 4 * h);
    AddLanguagesAndFonts(*page);
    return page;
}

} // namespace

// The page belongs to its frame function, which deletes it after alive turns false. The language
// list is set up before the scan fills it, and CloseGamePage destroys it.
Screen* CreateGameOptionsPage(Screen* parent) {
    auto* page = new GameOptionsPage;
    CopyPlates(*page);
    page->languages.Init();
    ScanLanguageFiles(page->languages);
    InitScreen(page, parent, GameOptionsFrame, DefaultScreenKeys, DefaultScreenMouse, nullptr, true);
    SetCurrentScreen(page);
    return page;
}

} // namespace qv

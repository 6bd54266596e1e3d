/*
 * Builds the Graphics page anew on each frame it is not blocked and turns its buttons into
 * settings. GraphicsOptionsFrame lays the rows from top to bottom by advancing y, with helpers for
 * the filter and device rows; a click comes back through a callback that stores the value and,
 * where needed, resets or rebuilds what depends on it. Sample counts, button texts and adapter
 * names are gathered once in CreateGraphicsOptionsPage and live in the page object until the frame
 * function deletes it. Depth classes 0 to 3 are the common index for the depth tables, the buttons
 * and the stored choice.
 */
#include "ui/graphics_options_page.h"

#include "core/settings.h"
#include "gfx/card_settings.h"
#include "gfx/graphics_engine.h"
#include "gfx/render_engine.h"
#include "gfx/shadow_textures.h"
#include "gfx/textures.h"
#include "scene/sky.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/list_picker.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/options_menu.h"
#include "ui/screen_defaults.h"
#include "ui/settings_saving.h"
#include "world/world.h"

#include <array>
#include <cstdio>
#include <string>

namespace qv {

namespace {

constexpr int32_t kGraphicsPageLayout = 6;
// Bounds both the device query and the page's arrays. Counts run from 2 to 16, so at most 15 are
// found, and with "none" in front they fill at most 16 of the 17 button entries.
constexpr int32_t kMaxSampleCount = 16;
// Must stay ascending: TextureFilterChoiceCount returns how many entries from the front are
// offered, and its thresholds have to be changed along with this list.
constexpr std::array<int32_t, 5> kFilterLevels{1, 2, 4, 8, 16};
// Indexed by depth class, in the same order as kDepthTexts and the return values of
// DepthClassInUse.
constexpr std::array<int32_t, 4> kDepthBits{15, 16, 24, 32};
const char* const kDepthTexts[] = {"15", "16", "24", "32"};

// These tables hold the addresses of the message pointers, not the texts, so a pointer that is set
// later is still followed.
const char* const* const kGraphicsNoYes[] = {&msg::GraphicsNo, &msg::GraphicsYes};
const char* const* const kSkyChoices[] = {&msg::GraphicsOff, &msg::Graphics16Bit, &msg::Graphics32Bit};
const char* const* const kShadowChoices[] = {&msg::GraphicsOff, &msg::GraphicsLowRes, &msg::GraphicsHighRes};
const char* const* const kGraphicsDrawChoices[] = {&msg::GraphicsPlusMirror, &msg::GraphicsMain, &msg::GraphicsOff};
const char* const* const kResolutionChoices[] = {&msg::GraphicsHighRes, &msg::GraphicsLowRes};
const char* const* const kSkinChoices[] = {&msg::GraphicsFull, &msg::GraphicsCompressed};

struct GraphicsOptionsPage : Screen {
    std::vector<int32_t> sampleCounts; // asked of the device once, as the page opens
    std::array<std::array<char, 8>, kMaxSampleCount> sampleTexts{};
    std::array<std::array<char, 8>, kFilterLevels.size()> filterTexts{};
    // The three adapter lists form a chain: adapterTexts points into these strings and adapterList
    // points at the elements of adapterTexts. Adding to either of the first two after the page is
    // made could move its elements and leave the next list dangling.
    std::vector<std::string> adapterNames;
    std::vector<const char*> adapterTexts; // the list picker's text variables
    std::vector<const char* const*> adapterList;
    char depthLabel[64] = {};
    char memoryText[64] = {};
};

void ResetDeviceOption(Screen*, const ControlWord&, const ControlWord&) {
    ResetRenderDevice();
}

// The sky textures load again only when a world is loaded; the meshes are forgotten in both cases.
void RebuildSky(Screen*, const ControlWord&, const ControlWord&) {
    if (g_world != nullptr && g_world->IsLoaded()) g_world->LoadSkyTextures();
    ForgetSkyMeshes();
}

// The setting already holds the new choice here. It is copied first because the caps probe may
// lower it: if 2 (high) was chosen and 1 remains after the probe, the player gets the message.
void ShadowModeChanged(Screen* screen, const ControlWord&, const ControlWord&) {
    const int32_t chosen = g_settings.shadowMode;
    ReleaseShadowTextures();
    ProbeGraphicsCaps();
    if (g_settings.shadowMode < chosen) ShowScreenMessage(screen, msg::GraphicsNoShadows);
}

void QualityChoice(Screen* screen, const ControlWord&, const ControlWord&) {
    TextureQualityChanged(screen);
}

void SetAntialiasing(Screen*, const ControlWord&, const ControlWord& samples) {
    // The main loop makes the display again with the new count.
    g_settings.antialiasing = samples.As<int32_t>();
}

// Stores the level itself and not the button's position: 0 for none, otherwise a value from
// kFilterLevels such as 8.
void SetTextureFilter(Screen*, const ControlWord&, const ControlWord& level) {
    g_settings.mipFilter = level.As<int32_t>();
}

void DepthButton(Screen* screen, const ControlWord&, const ControlWord& depthClass) {
    SelectDepthBuffer(screen, depthClass.As<int32_t>());
}

// The index is a position in adapterList, which keeps the order of g_renderEngine.adapters.
void AdapterChosen(Screen*, int32_t, int32_t index) {
    g_cardSettings.adapterSelect = index;
}

void AskAdapter(Screen* screen, const ControlWord&, const ControlWord&) {
    auto& page = *static_cast<GraphicsOptionsPage*>(screen);
    OpenListPicker(screen, AdapterChosen, &msg::GraphicsSelectAdapter, page.adapterList.data(),
                   static_cast<int32_t>(page.adapterList.size()), 0, g_cardSettings.adapterSelect);
}

// Returns a pointer into the shared interface colours, so the caller must not change the colour
// through it.
RgbColour* ChoiceStyle(bool chosen) {
    return chosen ? &g_interfaceColours.textSelected : &g_interfaceColours.textUnselected;
}

// A row of buttons that each set a value: the first `firstShare` of the
// value column for the first, the rest shared by the others.
void AddValueButtons(Screen* page, float y, const char* const* texts, const int32_t* values, int32_t count,
                     int32_t current, float firstShare, ControlCallback callback) {
    const OptionRowLayout& l = CurrentRowLayout();
    const float width = l.valueX1 - l.valueX0;
    float x = l.valueX0;
    // With a width of 0.9, four buttons and a first share of 1/3, the first button is 0.3 wide and
    // the other three 0.2 each. A single button takes the whole width, which also avoids dividing
    // by zero below.
    const float first = count > 1 ? width * firstShare : width;
    const float rest = count > 1 ? (width - first) / static_cast<float>(count - 1) : 0;
    for (int32_t i = 0; i < count; ++i) {
        // The last button ends exactly at the column's edge, so rounding in the summed widths
        // cannot leave a gap there.
        const float x1 = i == count - 1 ? l.valueX1 : x + (i == 0 ? first : rest);
        // If the current setting matches none of the values, no button is shown as selected.
        AddControl(page, x, y, x1, y + l.height, values[i], texts[i], {}, {}, CTL_PARAM_BUTTON,
                   ChoiceStyle(values[i] == current), callback);
        x = x1;
    }
}

void AddGraphicsLabel(const char* text, float y, float x1 = -1) {
    const OptionRowLayout& l = CurrentRowLayout();
    AddControl(nullptr, l.labelX0, y, x1 < 0 ? l.labelX1 : x1, y + l.height, 0.0f, text, {}, {},
               CTL_FLOAT_TEXT_LEFT, &g_interfaceColours.textUnselected, nullptr);
}

void AddHelpButton(Screen* page, const char* label, const char* topic, float y) {
    const OptionRowLayout& l = CurrentRowLayout();
    AddControl(page, l.helpX0, y, l.helpX1, y + l.height, label, {}, topic, {}, CTL_HELP_BUTTON,
               &g_interfaceColours.textUnselected, OpenHelpTopicCallback);
}

// y is a reference: on return it stands at the last mip bias row, and the caller goes on from
// there. When the device offers no sample counts the antialiasing row is left out and the rows
// below move up by 1.5 heights.
void AddFilterRows(GraphicsOptionsPage& page, float& y, float h) {
    if (!page.sampleCounts.empty()) {
        std::array<const char*, kMaxSampleCount + 1> texts{msg::GraphicsNone};
        // Entry 0 is "none" with the value 0, so the device's counts sit one place further on:
        // counts of 2 and 4 give the values 0, 2, 4.
        std::array<int32_t, kMaxSampleCount + 1> values{0};
        const auto count = static_cast<int32_t>(page.sampleCounts.size());
        for (int32_t i = 0; i < count; ++i) {
            values[static_cast<size_t>(i + 1)] = page.sampleCounts[static_cast<size_t>(i)];
            texts[static_cast<size_t>(i + 1)] = page.sampleTexts[static_cast<size_t>(i)].data();
        }
        AddGraphicsLabel(msg::GraphicsAntialiasing, y);
        AddValueButtons(&page, y, texts.data(), values.data(), count + 1, g_settings.antialiasing, 1.0f / 3,
                        SetAntialiasing);
        y += 1.5f * h;
    }
    std::array<const char*, kFilterLevels.size() + 1> texts{msg::GraphicsNone};
    std::array<int32_t, kFilterLevels.size() + 1> values{0};
    // Between 2 and 5. With 3 the values become 0, 1, 2, 4, and texts beyond that stay unused.
    const int32_t filters = TextureFilterChoiceCount();
    for (int32_t i = 0; i < filters; ++i) {
        values[static_cast<size_t>(i + 1)] = kFilterLevels[static_cast<size_t>(i)];
        texts[static_cast<size_t>(i + 1)] = page.filterTexts[static_cast<size_t>(i)].data();
    }
    AddGraphicsLabel(msg::GraphicsFilter, y);
    // This share makes all the buttons equally wide: with 3 filters the first gets 1/4 and the
    // other three split the remaining 3/4.
    AddValueButtons(&page, y, texts.data(), values.data(), filters + 1, g_settings.mipFilter,
                    1.0f / static_cast<float>(filters + 1), SetTextureFilter);
    AddHelpButton(&page, msg::GraphicsFilter, "tex_filter", y);
    // Entry i here, in biasLabels and in g_settings.mipBias belong together, so all three must
    // keep the same order.
    std::array<float, 4> biasRanges{-1.5f, -3.0f, -4.5f, -6.0f};
    const std::array<const char*, 4> biasLabels{msg::GraphicsMipBiasInterface, msg::GraphicsMipBiasObjects,
                                                msg::GraphicsMipBiasGrass, msg::GraphicsMipBiasRoad};
    for (size_t i = 0; i < biasLabels.size(); ++i) {
        // y moves before the row is placed, so the first slider sits one row below the filter
        // buttons, and the help button added next shares that slider's row.
        AddOptionSliderRow(&page, biasLabels[i], y += h, &g_settings.mipBias[i], biasRanges[i], 0.0f, nullptr);
        if (i == 0) AddHelpButton(&page, msg::GraphicsMipBiasHelp, "mip_bias", y);
    }
}

void AddDeviceRows(GraphicsOptionsPage& page, float y, float h) {
    const OptionRowLayout& l = CurrentRowLayout();
    // One adapter is shown as plain text and several as a button that opens the picker. With none
    // the row stays empty but still takes its height.
    if (page.adapterNames.size() == 1) {
        AddPlainControl(nullptr, l.labelX0, y, l.valueX1, y + h, 0.0f, page.adapterNames[0].c_str(), {}, {},
                        CTL_FLOAT_TEXT_LEFT, &g_interfaceColours.titleGrey, nullptr);
    } else if (page.adapterNames.size() > 1) {
        AddGraphicsLabel(msg::GraphicsAdapter, y, l.labelX0 + 0.2f);
        // A stored number outside the list shows the first adapter's name; a negative one becomes
        // a huge size_t and takes the same way. Only the text falls back, the setting is left
        // alone.
        const auto chosen = static_cast<size_t>(g_cardSettings.adapterSelect) < page.adapterNames.size()
                                ? static_cast<size_t>(g_cardSettings.adapterSelect)
                                : 0;
        AddPlainControl(&page, l.labelX0 + 0.2f, y, l.valueX1, y + h, 0, page.adapterNames[chosen].c_str(), {}, {},
                        CTL_PARAM_BUTTON, &g_interfaceColours.bigText, AskAdapter);
    }
    y += h;
    const int32_t inUse = DepthClassInUse();
    // The label tells the depth in use now, while the buttons below mark the stored choice, so the
    // two can differ. An unknown format (-1) must not index the table and prints 0.
    std::snprintf(page.depthLabel, sizeof page.depthLabel, msg::GraphicsDepthBuffer,
                  inUse >= 0 ? kDepthBits[static_cast<size_t>(inUse)] : 0);
    AddGraphicsLabel(page.depthLabel, y);
    const float quarter = (l.valueX1 - l.valueX0) / 4;
    for (int32_t k = 0; k < 4; ++k) {
        const float x0 = l.valueX0 + quarter * static_cast<float>(k);
        const bool available = g_renderEngine.depthClassAvailable[static_cast<size_t>(k)] != 0;
        // Being unavailable wins over being selected, so a stored class the device lacks is not
        // shown as chosen.
        RgbColour* style = !available                       ? &g_interfaceColours.textUnavailable
                           : k == g_cardSettings.zbdSelect ? &g_interfaceColours.textSelected
                                                           : &g_interfaceColours.textUnselected;
        // An unavailable class gets neither the page nor a callback, so its button cannot change
        // the setting.
        AddPlainControl(available ? &page : nullptr, x0, y, x0 + quarter, y + h, k, kDepthTexts[k], {}, {},
                        CTL_PARAM_BUTTON, style, available ? DepthButton : nullptr);
    }
}

Screen* GraphicsOptionsFrame(Screen* screen) {
    auto& page = *static_cast<GraphicsOptionsPage*>(screen);
    // Closing is handled before anything else touches the page. The settings are saved, the page
    // frees itself, and the null result tells the caller that its pointer is no longer valid.
    if (!page.alive) {
        SaveSettingsClosingPage();
        delete &page;
        return nullptr;
    }
    // The sub-screen runs first, then a blocked page returns without adding any rows for this
    // frame.
    RunSubScreen(&page);
    if (ScreenIsBlocked(&page)) return &page;
    BeginOptionPage(msg::OptionsTitleGraphics, kGraphicsPageLayout);
    // Read only after BeginOptionPage has been given this page's layout number.
    const float h = CurrentRowLayout().height;
    ConfigSettings& s = g_settings;
    // Rows go down as y grows. The three sliders stand at -0.75 plus 0, 1 and 2 heights, and the
    // 1.5 step puts the haze row at 3.5 heights, which leaves a gap between the groups.
    float y = -0.75f;
    AddOptionSliderRow(&page, msg::GraphicsUserLod, y, &s.mainLod, 0.4f, 1.0f, nullptr);
    AddOptionSliderRow(&page, msg::GraphicsMirrorLod, y += h, &s.mirrLod, 0.2f, 0.4f, nullptr);
    AddOptionSliderRow(&page, msg::GraphicsDustLod, y += h, &s.dustLod, 0.2f, 1.0f, nullptr);
    y += 1.5f * h;
    AddOptionChoiceRow(&page, msg::GraphicsHaze, y, &s.hazeEffect, 2, kGraphicsNoYes, ResetDeviceOption, nullptr, 0);
    AddOptionChoiceRow(&page, msg::GraphicsSky, y += h, &s.skyRes, 3, kSkyChoices, RebuildSky, nullptr, 0);
    AddOptionChoiceRow(&page, msg::GraphicsShadows, y += h, &s.shadowMode, 3, kShadowChoices, ShadowModeChanged,
                       nullptr, 0);
    AddOptionChoiceRow(&page, msg::GraphicsTrees, y += h, &s.noTrees, 3, kGraphicsDrawChoices, nullptr, nullptr, 1);
    AddOptionChoiceRow(&page, msg::GraphicsFlags, y += h, &s.noFlags, 3, kGraphicsDrawChoices, nullptr, nullptr, 1);
    AddOptionChoiceRow(&page, msg::GraphicsRubber, y += h, &s.noRubber, 3, kGraphicsDrawChoices, nullptr, nullptr, 1);
    y += 1.5f * h;
    AddFilterRows(page, y, h);
    y += 1.5f * h;
    AddOptionChoiceRow(&page, msg::GraphicsTextures, y, &s.halfTexRes, 2, kResolutionChoices, QualityChoice, nullptr,
                       1);
    const OptionRowLayout& l = CurrentRowLayout();
    // Bytes to megabytes: 268435456 bytes are given to the format as 256.0.
    std::snprintf(page.memoryText, sizeof page.memoryText, msg::GraphicsTextureMemory,
                  static_cast<double>(GetTextureMemoryTotal()) / 1048576.0);
    AddControl(nullptr, l.helpX0, y, 1.0f, y + h, 0.0f, page.memoryText, {}, {}, CTL_FLOAT_TEXT_LEFT,
               InfoTextStyle(), nullptr);
    AddOptionChoiceRow(&page, msg::GraphicsSkins, y += h, &s.localSkinsDds, 2, kSkinChoices, QualityChoice,
                       "comp_full", 1);
    AddDeviceRows(page, y + 2 * h, h);
    return &page;
}

} // namespace

std::vector<int32_t> SupportedSampleCounts() {
    std::vector<int32_t> counts;
    Device* device = ActiveDevice();
    // Without a device the list is empty, and the page then has no antialiasing row.
    if (device == nullptr) return counts;
    const RenderEngine& e = g_renderEngine;
    // Asks with the present back buffer format and windowed state, so the result holds only for
    // those. The counts come out in ascending order.
    for (int32_t samples = 2; samples <= kMaxSampleCount; ++samples)
        if (device->CheckDeviceMultiSampleType(0, e.backBufferFormat, e.windowed != 0,
                                               static_cast<uint32_t>(samples)))
            counts.push_back(samples);
    return counts;
}

int32_t TextureFilterChoiceCount() {
    const uint32_t largest = g_renderEngine.caps.maxAnisotropy;
    // A largest anisotropy of 8 passes the first two tests and gives 4 choices (1, 2, 4, 8); 6
    // gives 3. Anything below 4, even 0, still gives 2.
    if (largest < 4) return 2;
    if (largest < 8) return 3;
    if (largest < 16) return 4;
    return static_cast<int32_t>(kFilterLevels.size());
}

int32_t DepthClassInUse() {
    switch (g_renderEngine.present.autoDepthStencilFormat) {
    case FMT_D15S1:
        return 0;
    case FMT_D16:
        return 1;
    // The 24-bit formats differ only in what fills the other 8 bits, so they share one class.
    case FMT_D24S8:
    case FMT_D24X8:
    case FMT_D24X4S4:
        return 2;
    case FMT_D32:
        return 3;
    default:
        return -1;
    }
}

void SelectDepthBuffer(Screen* page, int32_t depthClass) {
    g_cardSettings.zbdSelect = depthClass;
    // The choice is stored at once but the buffer in use stays, hence the message. Choosing the
    // class already in use shows none, and when the class in use is -1 every choice shows it.
    if (depthClass != DepthClassInUse()) ShowScreenMessage(page, msg::GraphicsRestartForDepth);
}

void TextureQualityChanged(Screen* page) {
    // Runs after the row has written the setting. Full resolution without device compression is
    // put back to 1, and the early return skips the costly rebuild.
    if (g_settings.halfTexRes == 0 && !g_textureLoads.deviceCompression) {
        g_settings.halfTexRes = 1;
        ShowScreenMessage(page, msg::GraphicsNoFullTextures);
        return;
    }
    RebuildAllGraphics();
}

Screen* CreateGraphicsOptionsPage(Screen* parent) {
    auto* page = new GraphicsOptionsPage;
    page->sampleCounts = SupportedSampleCounts();
    for (size_t i = 0; i < page->sampleCounts.size(); ++i)
        std::snprintf(page->sampleTexts[i].data(), page->sampleTexts[i].size(), msg::GraphicsTimes,
                      page->sampleCounts[i]);
    for (size_t i = 0; i < kFilterLevels.size(); ++i)
        std::snprintf(page->filterTexts[i].data(), page->filterTexts[i].size(), msg::GraphicsTimes,
                      kFilterLevels[i]);
    for (const AdapterInfo& adapter : g_renderEngine.adapters) page->adapterNames.push_back(adapter.identifier.description);
    // Each pass starts only when the list before it is complete, because push_back may move the
    // elements whose addresses are taken here.
    for (const std::string& name : page->adapterNames) page->adapterTexts.push_back(name.c_str());
    for (const char*& text : page->adapterTexts) page->adapterList.push_back(&text);
    InitScreen(page, parent, GraphicsOptionsFrame, DefaultScreenKeys, DefaultScreenMouse, nullptr, true);
    SetCurrentScreen(page);
    return page;
}

} // namespace qv

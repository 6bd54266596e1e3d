// The track screen's layout rows: the saved layouts of the chosen
// configuration, the one chosen for the next race, "Delete" and "Clear".
//
// The default layout (the prefix and "_", "OP1_") is the one a race takes;
// choosing a row copies that layout over it and makes the chosen file the
// newest, so the newest file names the choice when the screen opens again.
#include "core/data_paths.h"
#include "core/message_lines.h"
#include "core/string_helpers.h"
#include "net/admin_commands.h"
#include "net/multiplayer_state.h"
#include "net/track_choice.h"
#include "platform/files.h"
#include "race/race_setup_settings.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/message_box.h"
#include "ui/messages.h"
#include "ui/track_screen.h"
#include "world/layout.h"
#include "world/layout_file.h"
#include "world/track_table.h"

#include <cstdio>
#include <string>

namespace qv {

namespace {

constexpr float kLayoutRowHeight = 0.05f;
constexpr int32_t kLayoutListNameLength = 32;
constexpr int32_t kListedRowsAndConfigs = 35;

// "OP1" of the chosen configuration; empty without a chosen track.
std::string ChosenTrackCode(const TrackScreen& screen) {
    const int32_t row = FindTrackIndex(screen.request.name);
    if (row < 0) return {};
    char code[8] = {};
    FormatTrackCode(code, sizeof code, TrackTable()[static_cast<size_t>(row)].code, screen.request.configuration,
                    screen.request.reversed != 0);
    return code;
}

std::string DefaultLayoutPath(const TrackScreen& screen) {
    return LayoutPath(ChosenTrackCode(screen) + "_");
}

bool LayoutsListed() {
    return g_raceSetup.hotLapping == 0 && (!g_multiplayer.gameActive || g_multiplayer.hosting);
}

const char* SelectedLayout(const TrackScreen& screen) {
    const FileList& list = screen.layouts;
    if (list.selected < 0 || list.selected >= list.count) return nullptr;
    return list.entries[static_cast<size_t>(list.selected)].name;
}

void OnLayoutRow(Screen* owner, const ControlWord&, const ControlWord& value) {
    LoadLayoutAction(static_cast<TrackScreen*>(owner), value.As<int32_t>());
}

void OnClear(Screen* owner, const ControlWord&, const ControlWord&) {
    LoadLayoutAction(static_cast<TrackScreen*>(owner), -1);
}

void OnDelete(Screen* owner, const ControlWord&, const ControlWord&) {
    DeleteLayoutAction(static_cast<TrackScreen*>(owner), false);
}

} // namespace

void RefreshLayoutList(TrackScreen* screen) {
    FileList& list = screen->layouts;
    list.Clear();
    list.selected = -1;
    const std::string code = ChosenTrackCode(*screen);
    if (code.empty() || !LayoutsListed()) return;
    const std::string defaultName = code + "_";
    const std::string defaultPath = LayoutPath(defaultName);
    if (!platform::IsFile(defaultPath)) WriteEmptyLayout(defaultPath.c_str());
    list.Scan(LayoutSearchPattern(code).c_str(), SORT_BY_DATE_LAYOUTS, kLayoutListNameLength, nullptr, true, nullptr,
              true);
    // Newest first: the first entry is the choice unless it is the default.
    const bool defaultNewest = list.count > 0 && EqualsNoCase(list.entries[0].name, defaultName.c_str());
    list.Remove(defaultName.c_str());
    list.selected = !defaultNewest && list.count > 0 ? 0 : -1;
}

void LoadLayoutAction(TrackScreen* screen, int32_t row) {
    const std::string defaultPath = DefaultLayoutPath(*screen);
    std::string name;
    if (row >= 0 && row < screen->layouts.count) name = screen->layouts.entries[static_cast<size_t>(row)].name;
    if (name.empty()) {
        WriteEmptyLayout(defaultPath.c_str());
    } else {
        platform::CopyFile(LayoutPath(name), defaultPath);
        platform::TouchFile(LayoutPath(name)); // newer than the copy: it stays the choice
    }
    RefreshLayoutList(screen);
    // File times within one tick do not order: the choice is the one made.
    screen->layouts.selected = -1;
    if (!name.empty()) screen->layouts.Select(name.c_str());
    // The chosen configuration is the loaded one: the layout changes now.
    const std::string code = ChosenTrackCode(*screen);
    if (code.empty() || code != CurrentLayoutTrackCode()) return;
    if (g_multiplayer.gameActive && RefuseLayoutChange(false)) return;
    const char* selected = SelectedLayout(*screen);
    LoadAndShareLayout(selected != nullptr ? selected : (code + "_").c_str());
}

void DeleteLayoutAction(TrackScreen* screen, bool confirmed) {
    const char* selected = SelectedLayout(*screen);
    if (selected == nullptr) return;
    if (!confirmed) {
        OpenMessageBox(
            screen, [](Screen* owner, int32_t, int32_t) { DeleteLayoutAction(static_cast<TrackScreen*>(owner), true); },
            msg::DeleteLayoutQuestion, selected, 0, 0, MESSAGEBOX_NAME);
        return;
    }
    platform::DeleteFile(LayoutPath(selected));
    RefreshLayoutList(screen);
}

void AddLayoutRows(TrackScreen& screen, float y, int32_t configCount) {
    FileList& list = screen.layouts;
    if (list.count == 0) return;
    InterfaceColours& c = g_interfaceColours;
    if (SelectedLayout(screen) != nullptr) {
        AddControl(nullptr, -0.1f, y, 0.1f, y + kLayoutRowHeight, {}, msg::LayoutHeading, {}, {}, CTL_TEXT_NO_BOX,
                   &c.titleGrey, nullptr);
        AddControl(&screen, 0.1f, y, 0.2f, y + kLayoutRowHeight, {}, msg::DeleteButton, {}, {}, CTL_BUTTON,
                   &c.bigText, OnDelete);
        AddControl(&screen, 0.2f, y, 0.3f, y + kLayoutRowHeight, -1, msg::LayoutClear, {}, {}, CTL_BUTTON,
                   &c.textUnselected, OnClear);
    } else {
        std::snprintf(screen.layoutHeading, sizeof screen.layoutHeading, msg::LayoutHeadingNone, msg::LayoutHeading,
                      msg::LayoutNoneSelected);
        AddControl(nullptr, -0.1f, y, 0.3f, y + kLayoutRowHeight, {}, static_cast<const char*>(screen.layoutHeading),
                   {}, {}, CTL_TEXT_NO_BOX, &c.titleGrey, nullptr);
    }
    list.AddRowControls(&screen, OnLayoutRow, -0.1f, 0.3f, y + kLayoutRowHeight, kLayoutRowHeight,
                        kListedRowsAndConfigs - configCount, list.selected);
}

} // namespace qv

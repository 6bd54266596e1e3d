/*
 * Builds the engine sound editor's panel anew for each frame and turns its clicks into calls on
 * the editor functions. DrawEngineSoundEditor first makes the shared `working` copy follow the
 * car, then lays out the box, the top row and the slider rows; the sliders write straight into
 * that copy and SliderMoved passes it to the car. Each button carries a number (an action, a
 * source or a wave) that comes back as its callback's last argument. Buttons that need a name open
 * a text entry, whose own callback does the work once a name is given. Callbacks look the car up
 * through EditedCar when they run, not when the panel was drawn.
 */
#include "sound/engine_sound_panel.h"

#include "core/colours.h"
#include "core/message_lines.h"
#include "race/game_session.h"
#include "sound/car_sound_mixer.h"
#include "sound/engine_sound_editor.h"
#include "sound/messages.h"
#include "ui/control_list.h"
#include "ui/interface_boxes.h"
#include "ui/interface_colours.h"
#include "ui/option_rows.h"
#include "ui/text_entry_dialog.h"
#include "vehicle/car_object.h"
#include "vehicle/engine_model.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace qv {

namespace {

// Option row layout 12: labels from x -0.95, sliders from -0.65 to -0.25,
// rows 0.05 high from the top edge.
constexpr int32_t kPanelRowLayout = 12;
// Screen coordinates in which y grows downwards: the panel starts at the top left corner, and its
// rows are added below one another.
constexpr float kPanelTop = -1.0f;
constexpr float kPanelLeft = -1.0f;
constexpr float kPanelRight = 0.0f;
constexpr float kPanelBottomMargin = 0.02f;
constexpr char kSoloGlyph[] = "\x95"; // a bullet, code page 0
constexpr int32_t kEngineNameLength = 32;
// LoadEngineSoundPack puts the car's code and "_" before the pack name and checks the result
// against 32, so 28 leaves 4 for that prefix.
constexpr int32_t kPackNameLength = 28;
constexpr int32_t kWaveNameLength = 32;
// Waves 0..7 have import and export buttons; a source's wave has its number.
constexpr int32_t kEditedWaveCount = 8;

// One slider of the panel. `label` is the address of the message pointer, read when the row is
// drawn. The table below has kEngineSoundValueCount elements, so a new sound value needs a row
// too: an element left out would be zero-filled and its null label dereferenced while drawing.
// `source` is set on the first row of a source, where its buttons go.
struct SliderRow {
    int32_t value;            // EngineSoundValue
    const char* const* label; // its format shows the value
    int32_t source;           // the switches on this row; -1 none
    bool turboOnly;
};

// The Part's order: the exhaust's values, the turbo's and dump valve's (for
// an engine with a turbo), then the recorded waves', the wind and the tyres.
constexpr std::array<SliderRow, kEngineSoundValueCount> kSliderRows = {{
    {SOUNDVAL_EXHAUST_PULSE_TONE, &msg::EsExhaustPulseTone, SOUNDSRC_EXHAUST, false},
    {SOUNDVAL_OFF_POWER_TONE, &msg::EsOffPowerTone, -1, false},
    {SOUNDVAL_OFF_POWER_VOLUME, &msg::EsOffPowerVolume, -1, false},
    {SOUNDVAL_IDLE_VOLUME_BOOST, &msg::EsIdleVolumeBoost, -1, false},
    {SOUNDVAL_UNEVENNESS, &msg::EsUnevenness, -1, false},
    {SOUNDVAL_EXHAUST_PIPE_TONE, &msg::EsExhaustPipeTone, -1, false},
    {SOUNDVAL_TONE_VARIATION, &msg::EsToneVariation, -1, false},
    {SOUNDVAL_HEADER_MIX, &msg::EsHeaderMix, -1, false},
    {SOUNDVAL_COLLECTOR_MIX, &msg::EsCollectorMix, -1, false},
    {SOUNDVAL_TAIL_MIX, &msg::EsTailMix, -1, false},
    {SOUNDVAL_SILENCERS, &msg::EsSilencers, -1, false},
    {SOUNDVAL_EXHAUST_VOLUME, &msg::EsExhaustVolume, -1, false},
    {SOUNDVAL_COCKPIT_MUFFLING, &msg::EsCockpitMuffling, -1, false},
    {SOUNDVAL_TURBO_RECORDED_SPEED, &msg::EsTurboRecorded, SOUNDSRC_TURBO, true},
    {SOUNDVAL_TURBO_MUFFLER, &msg::EsTurboMuffler, -1, true},
    {SOUNDVAL_TURBO_VOLUME, &msg::EsTurboVolume, -1, true},
    {SOUNDVAL_DUMP_VALVE_MUFFLER, &msg::EsDumpValveMuffler, SOUNDSRC_DUMP_VALVE, true},
    {SOUNDVAL_DUMP_VALVE_VOLUME, &msg::EsDumpValveVolume, -1, true},
    {SOUNDVAL_GEAR_WHINE_RECORDED_SPEED, &msg::EsGearWhineRecorded, SOUNDSRC_GEAR_WHINE, false},
    {SOUNDVAL_GEAR_WHINE_MUFFLER, &msg::EsGearWhineMuffler, -1, false},
    {SOUNDVAL_GEAR_WHINE_VOLUME, &msg::EsGearWhineVolume, -1, false},
    {SOUNDVAL_AIR_INTAKE_MUFFLER, &msg::EsAirIntakeMuffler, SOUNDSRC_AIR_INTAKE, false},
    {SOUNDVAL_AIR_INTAKE_VOLUME, &msg::EsAirIntakeVolume, -1, false},
    {SOUNDVAL_GEAR_SHIFT_MUFFLER, &msg::EsGearShiftMuffler, SOUNDSRC_GEAR_SHIFT, false},
    {SOUNDVAL_GEAR_SHIFT_VOLUME, &msg::EsGearShiftVolume, -1, false},
    {SOUNDVAL_STARTER_MUFFLER, &msg::EsStarterMuffler, SOUNDSRC_STARTER, false},
    {SOUNDVAL_STARTER_VOLUME, &msg::EsStarterVolume, -1, false},
    {SOUNDVAL_WIND_VOLUME, &msg::EsWindVolume, SOUNDSRC_WIND, false},
    {SOUNDVAL_SKID_VOLUME, &msg::EsSkidVolume, SOUNDSRC_TYRES, false},
}};

// The top row's buttons.
enum PanelAction : int32_t {
    // These numbers travel as the button's value and arrive in TopClicked as its last argument.
    PANEL_LOAD,
    PANEL_SAVE,
    PANEL_UNDO,
    PANEL_PACK,
};

// Texts that live until the frame's controls are drawn.
struct PanelTexts {
    // Rewritten by SoundName, so the pointer it returns holds good until its next call; the save
    // dialog's starting text has a buffer of its own.
    std::array<char, kEngineNameLength> name{};
    std::array<char, kEngineNameLength + 4> saveStart{};
};
PanelTexts g_panelTexts;
// A variable rather than a constant, as the control takes a pointer to its colour.
RgbColour g_clippingColour = kColourError;

// The car the buttons and dialogs act on: the own car while a game runs.
// Looked up when they act, so a dialog outliving the car does nothing.
CarObject* EditedCar() {
    return g_gameSession != nullptr ? g_gameSession->ownCar : nullptr;
}

std::string CarCodeOf(const CarObject& car) {
    return std::string(car.fileCode.data(), strnlen(car.fileCode.data(), car.fileCode.size()));
}

// The sound's name, "DEFAULT" for the kit's default sound of the car type.
const char* SoundName(const CarObject& car) {
    // Returns the message pointer msg::EsDefaultName itself for a default or unnamed sound,
    // because TopClicked recognises that case by comparing addresses. Returning a copy of the text
    // would break that test. The name comparison ignores case.
    const std::string name(car.engineFileName.data(), strnlen(car.engineFileName.data(), car.engineFileName.size()));
    if (name.empty() || strcasecmp(name.c_str(), (CarCodeOf(car) + "_default").c_str()) == 0)
        return msg::EsDefaultName;
    std::snprintf(g_panelTexts.name.data(), g_panelTexts.name.size(), "%s", name.c_str());
    return g_panelTexts.name.data();
}

// --- what the controls do -------------------------------------------------------

void SliderMoved(Screen*, const ControlWord&, const ControlWord&) {
    // The slider has already written to `working` by now. If the own car has changed since the
    // panel was drawn, the copy still belongs to the other car, and the owner test keeps its
    // values out of this one.
    if (CarObject* car = EditedCar(); car != nullptr && g_engineSoundEditor.owner == car)
        ApplyEngineSoundEdit(g_engineSoundEditor, *car);
}

// Changes the sound mask alone and leaves `modified` as it is, so listening to one source does not
// enable save and undo.
void SoloClicked(Screen*, const ControlWord&, const ControlWord& source) {
    if (CarObject* car = EditedCar()) SoloEngineSoundSource(car->engine, source.As<int32_t>());
}

void SwitchClicked(Screen*, const ControlWord&, const ControlWord& source) {
    if (CarObject* car = EditedCar()) ToggleEngineSoundSource(car->engine, source.As<int32_t>());
}

// `wave` is the number given to OpenTextEntry by ImportClicked, handed back with the name entered.
// The car may have gone while the dialog was open, in which case nothing happens.
void WaveImported(Screen* parent, const char* name, int32_t wave) {
    if (CarObject* car = EditedCar()) ImportEngineWave(parent, g_engineSoundEditor, *car, wave, name);
}

void WaveExported(Screen* parent, const char* name, int32_t wave) {
    if (const CarObject* car = EditedCar()) ExportEngineWave(parent, *car, wave, name);
}

void EngineSaved(Screen* parent, const char* name, int32_t) {
    if (CarObject* car = EditedCar()) SaveEngineSound(parent, g_engineSoundEditor, *car, name);
}

void EngineLoaded(Screen*, const char* name, int32_t) {
    if (CarObject* car = EditedCar()) LoadEngineSoundNamed(g_engineSoundEditor, *car, name);
}

// Runs without a car as well: the profile choices of the car types are still set, and just the
// step that reads the sound into the edited car drops out.
void PackLoaded(Screen*, const char* name, int32_t) {
    LoadEngineSoundPack(g_engineSoundEditor, EditedCar(), name);
}

// The cases match those of EngineWaveImportLimit that do not loop; a wave changed there needs its
// title changed here.
const char* ImportTitle(int32_t wave) {
    switch (wave) {
    case ENGINEWAVE_EXHAUST_PULSE:
        return msg::EsImportPulse;
    case ENGINEWAVE_GEAR_SHIFT:
        return msg::EsImportGearShift;
    case ENGINEWAVE_STARTER:
        return msg::EsImportStarter;
    default:
        return msg::EsImportLooping;
    }
}

// The wave number serves twice: it picks the title now and goes with the dialog to WaveImported,
// which has no other way to tell which button was pressed.
void ImportClicked(Screen* owner, const ControlWord&, const ControlWord& wave) {
    OpenTextEntry(owner, WaveImported, ImportTitle(wave.As<int32_t>()), kWaveNameLength, wave.As<int32_t>(), "", 0,
                  ENTRY_LOAD_FILE, "data\\engine\\%s.wav");
}

void ExportClicked(Screen* owner, const ControlWord&, const ControlWord& wave) {
    OpenTextEntry(owner, WaveExported, msg::EsExportWave, kWaveNameLength, wave.As<int32_t>(), "", 0,
                  ENTRY_SAVE_FILE, "data\\engine\\%s.wav");
}

void TopClicked(Screen* owner, const ControlWord&, const ControlWord& action) {
    CarObject* car = EditedCar();
    // Without a car no dialog opens, though each dialog callback still checks again, since the car
    // can go while the text is being typed.
    if (car == nullptr) return;
    switch (action.As<int32_t>()) {
    case PANEL_LOAD:
        OpenTextEntry(owner, EngineLoaded, msg::EsLoadEngine, kEngineNameLength, 0, "", 0, ENTRY_LOAD_FILE,
                      "data\\engine\\%s.eng");
        return;
    case PANEL_SAVE: {
        // The current name, or the car's code and "_" for its default sound.
        const char* name = SoundName(*car);
        // An address comparison, not a text one: SoundName returns this very pointer for the
        // default. Code ABC on its default sound then starts the entry with "ABC_", ready for a
        // name to be added, while a sound called "ABC_loud" starts with its full name.
        if (name == msg::EsDefaultName)
            std::snprintf(g_panelTexts.saveStart.data(), g_panelTexts.saveStart.size(), "%s_",
                          CarCodeOf(*car).c_str());
        else
            std::snprintf(g_panelTexts.saveStart.data(), g_panelTexts.saveStart.size(), "%s", name);
        OpenTextEntry(owner, EngineSaved, msg::EsSaveEngine, kEngineNameLength, 0, g_panelTexts.saveStart.data(), 0,
                      ENTRY_SAVE_FILE, "data\\engine\\%s.eng");
        return;
    }
    case PANEL_UNDO:
        UndoEngineSoundEdits(g_engineSoundEditor, *car);
        return;
    case PANEL_PACK:
        // No path pattern goes with this entry, because a pack name stands for a file per car type
        // rather than for one file.
        OpenTextEntry(owner, PackLoaded, msg::EsLoadPack, kPackNameLength, 0, "", 0, ENTRY_FILE_NAME, nullptr);
        return;
    default:
        return;
    }
}

// --- the rows -------------------------------------------------------------------

// A button of the panel; without `available` it is greyed and takes no click.
void AddPanelButton(Screen* owner, float x0, float y, float x1, const char* text, int32_t value,
                    ControlCallback callback, RgbColour* style, bool available = true) {
    // The height comes from the row layout in force, so SelectOptionRowLayout must have run before
    // any button is added. An unavailable button loses its owner, its callback and its own colour
    // together.
    const float h = CurrentRowLayout().height;
    AddControl(available ? owner : nullptr, x0, y, x1, y + h, value, text, {}, {}, CTL_BUTTON,
               available ? style : &g_interfaceColours.textUnavailable, available ? callback : nullptr);
}

void AddTopRow(Screen* owner, const CarObject& car, float y) {
    InterfaceColours& c = g_interfaceColours;
    const float h = CurrentRowLayout().height;
    // Added without an owner or a callback: it shows the name and takes no click.
    AddPlainControl(nullptr, -0.95f, y, -0.6f, y + h, {}, SoundName(car), {}, {}, CTL_TEXT, &c.textSelected, nullptr);
    // Set by slider moves and wave imports, cleared by saving, loading and undoing. Save and undo
    // stay greyed while there is nothing to write or take back; load and pack are open at all
    // times.
    const bool modified = g_engineSoundEditor.modified;
    AddPanelButton(owner, -0.59f, y, -0.5f, msg::EsLoad, PANEL_LOAD, TopClicked, &c.bigText);
    AddPanelButton(owner, -0.49f, y, -0.4f, msg::EsSave, PANEL_SAVE, TopClicked, &c.bigText, modified);
    AddPanelButton(owner, -0.39f, y, -0.3f, msg::EsUndo, PANEL_UNDO, TopClicked, &c.bigText, modified);
    AddPanelButton(owner, -0.29f, y, -0.2f, msg::EsPack, PANEL_PACK, TopClicked, &c.bigText);
    if (g_carSoundMixer.clip != 0)
        AddControl(nullptr, -0.19f, y, -0.02f, y + h, {}, msg::EsClipping, {}, {}, CTL_TEXT, &g_clippingColour,
                   nullptr);
}

// Right of a source's first slider: solo, on/off, and its wave's import and export.
void AddSourceButtons(Screen* owner, const EngineModel& engine, int32_t source, float y) {
    InterfaceColours& c = g_interfaceColours;
    // The same bit colours both switches, so the solo bullet shows that the source is on, not that
    // it is heard alone.
    const bool on = (engine.soundMask & (1u << source)) != 0;
    const float h = CurrentRowLayout().height;
    AddPlainControl(owner, -0.24f, y, -0.2f, y + h, source, kSoloGlyph, {}, {}, CTL_BUTTON,
                    on ? &c.textSelected : &c.textUnselected, SoloClicked);
    AddPanelButton(owner, -0.19f, y, -0.12f, on ? msg::EsSourceOn : msg::EsSourceOff, source, SwitchClicked,
                   on ? &c.textSelected : &c.textUnselected);
    // From here the source number is used as a wave number. Sources from 8 up have no wave to edit
    // and end with the two switches.
    if (source >= kEditedWaveCount) return;
    AddPanelButton(owner, -0.11f, y, -0.07f, msg::EsLoadWave, source, ImportClicked, &c.bigText);
    AddPanelButton(owner, -0.06f, y, -0.02f, msg::EsSaveWave, source, ExportClicked, &c.bigText);
}

} // namespace

// Call it once a frame. The order inside matters: the working copy must belong to this car before
// the sliders show it, the row layout must be chosen before its height is read, and the box is
// drawn ahead of the controls that lie on it.
void DrawEngineSoundEditor(Screen* screen, CarObject* car) {
    if (car == nullptr) return;
    EngineSoundEditor& editor = g_engineSoundEditor;
    if (editor.owner != car) TakeEngineSoundValues(editor, *car);
    SelectOptionRowLayout(kPanelRowLayout);
    const float h = CurrentRowLayout().height;
    const bool turbo = (car->engine.engineFlags & ENGINE_TURBO) != 0;

    // Starts at 1 for the top row. The test must match the one in the drawing loop, or the box
    // would not fit its rows. With rows 0.05 high, a turbo engine has 30 rows and the box ends at
    // -1 + 1.5 + 0.02 = 0.52; without the 5 turbo rows it ends at 0.27.
    int32_t rows = 1;
    for (const SliderRow& row : kSliderRows)
        if (turbo || !row.turboOnly) ++rows;
    DrawPanelBox(g_interfaceColours.bigCol, false, kPanelLeft, kPanelTop, kPanelRight,
                 kPanelTop + static_cast<float>(rows) * h + kPanelBottomMargin, kBoxTranslucent, true);

    float y = kPanelTop;
    AddTopRow(screen, *car, y);
    const auto& ranges = EngineSoundValueRanges();
    for (const SliderRow& row : kSliderRows) {
        if (row.turboOnly && !turbo) continue;
        // Moved after the skip, so a hidden turbo row leaves no gap.
        y += h;
        // Indexed by the row's value and not by its place in the table, since the table has its
        // own order.
        const EngineSoundValueRange& range = ranges[static_cast<size_t>(row.value)];
        // The slider gets the address of a value in the global editor, which outlives this call,
        // so it can be moved after the function has returned.
        AddOptionSliderRow(screen, *row.label, y, &editor.working.soundValues[static_cast<size_t>(row.value)],
                           range.lowest, range.highest, SliderMoved);
        // The turbo's and dump valve's switches sit on turbo rows, so they disappear with those
        // rows.
        if (row.source >= 0) AddSourceButtons(screen, car->engine, row.source, y);
    }
}

} // namespace qv

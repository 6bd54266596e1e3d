#include "ui/first_run_screen.h"

#include "core/keys.h"
#include "core/leave_request.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "gfx/graphics_engine.h"
#include "sound/radio.h"
#include "ui/controls_options_page.h"
#include "ui/credits_screen.h"
#include "ui/driver_options_page.h"
#include "ui/entry_screen.h"
#include "ui/garage_screen.h"
#include "ui/help_screen.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/screen_defaults.h"
#include "ui/settings_saving.h"
#include "ui/tips_screen.h"

namespace qv {

namespace {

struct FirstRunScreen : Screen {
    int32_t step = FIRST_RUN_DRIVER;
    int32_t stepChange = 0; // +1, -1 or 0 for none
};

void OpenStepScreen(FirstRunScreen& run) {
    switch (run.step) {
    case FIRST_RUN_DRIVER:
        OpenSubScreen(&run, CreateDriverOptionsPage(&run, 1));
        break;
    case FIRST_RUN_AGREEMENT:
        OpenSubScreen(&run, OpenHelpScreen(&run, msg::AgreementTitle, "agreement", HELP_NO_BUTTONS));
        break;
    case FIRST_RUN_GARAGE: {
        GarageScreen* garage = CreateGarageScreen(&run, false);
        garage->firstRun = true;
        OpenSubScreen(&run, garage);
        break;
    }
    case FIRST_RUN_CONTROLS:
        OpenSubScreen(&run, CreateControlsOptionsPage(&run, 1));
        break;
    case FIRST_RUN_TIPS:
        CreateTipsScreen(&run); // it opens itself over the sequence
        break;
    default:
        break;
    }
}

// Without graphics, or while the program is quitting, nothing follows.
Screen* OpenCredits(FirstRunScreen* run) {
    Screen* next = nullptr;
    if (g_graphicsOn != 0 && g_hostRestartState != HOST_RESTART_QUIT) next = CreateCreditsScreen(run->parent);
    delete run;
    return next;
}

// The entry screen turns "Welcome Z " off before the files are written, so
// the next start goes straight to it.
Screen* OpenEntryScreen(FirstRunScreen* run) {
    Screen* entry = CreateEntryScreen(run->parent);
    SaveSettingsClosingPage();
    SaveControlsClosingPage();
    delete run;
    return entry;
}

void StepButton(Screen* screen, const ControlWord&, const ControlWord& change) {
    auto* run = static_cast<FirstRunScreen*>(screen);
    if (run->subScreen == nullptr) return;
    run->stepChange = change.As<int32_t>();
    CloseScreen(run->subScreen);
}

void AddStepButtons(FirstRunScreen& run) {
    const bool firstSteps = run.step == FIRST_RUN_DRIVER || run.step == FIRST_RUN_AGREEMENT;
    AddBackButton(&run, -1, StepButton, firstSteps ? msg::ButtonExit : msg::ButtonBack);
    const char* forward = run.step == FIRST_RUN_AGREEMENT ? msg::ButtonAgree
                          : run.step == FIRST_RUN_TIPS    ? msg::ButtonGo
                                                          : msg::ButtonNext;
    AddGoButton(&run, 1, StepButton, forward);
}

// The option pages and the tips are drawn for a light picture behind them:
// they stand on the options menu's backdrop (the agreement and the garage
// are drawn for a dark frame).
bool StepOnBackdrop(int32_t step) {
    return step == FIRST_RUN_DRIVER || step == FIRST_RUN_CONTROLS || step == FIRST_RUN_TIPS;
}

Screen* FirstRunFrame(Screen* screen) {
    auto* run = static_cast<FirstRunScreen*>(screen);
    if (!run->alive) return OpenCredits(run);
    if (StepOnBackdrop(run->step)) AddPageBackdrop();
    RunSubScreen(run);
    if (run->subScreen == nullptr) {
        if (LeavePending()) {
            CloseScreen(run);
            return run;
        }
        // A step that closed itself is done with, as after "next".
        const int32_t change = run->stepChange != 0 ? run->stepChange : 1;
        run->stepChange = 0;
        run->step += change;
        // Back from the agreement leaves: the driver page is not shown again.
        if (run->step == FIRST_RUN_DRIVER) run->step = FIRST_RUN_CANCELLED;
        if (run->step == FIRST_RUN_CANCELLED) return OpenCredits(run);
        if (run->step == FIRST_RUN_FINISHED) return OpenEntryScreen(run);
        OpenStepScreen(*run);
        return run;
    }
    if (run->subScreen->subScreen == nullptr && g_noDrawThisFrame == 0 && !FrameDeviceLost()) AddStepButtons(*run);
    UpdateRadio(false);
    return run;
}

void FirstRunKeys(Screen* screen, int32_t key) {
    if (key == kVkEscape || key == 'Q' || key == 'X') CloseScreen(screen);
}

} // namespace

Screen* CreateFirstRunScreen(Screen* parent) {
    auto* run = new FirstRunScreen;
    InitScreen(run, parent, FirstRunFrame, FirstRunKeys, DefaultScreenMouse, nullptr, true);
    SetCurrentScreen(run);
    OpenStepScreen(*run);
    return run;
}

int32_t FirstRunScreenStep(const Screen& screen) {
    return static_cast<const FirstRunScreen&>(screen).step;
}

} // namespace qv

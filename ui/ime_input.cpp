/*
 * Hands the system input method's text to the open text entry: an unfinished composition is kept
 * in g_textComposition with its cursor and code page, and a finished one is inserted into the
 * line. Both are turned away while no entry dialog is open.
 */
#include "ui/ime_input.h"

#include "gfx/text/keyboard_code_page.h"
#include "gfx/text/text_composition.h"
#include "sound/interface_sounds.h"
#include "sound/sound_device.h"
#include "ui/text_entry.h"
#include "ui/text_entry_dialog.h"

namespace qv {

void TakeComposition(const platform::Composition& composition) {
    if (!TextEntryDialogOpen() || composition.text.empty()) {
        EndComposition();
        return;
    }
    TextComposition& c = g_textComposition;
    c.active = true;
    c.text = composition.text;
    c.attributes = composition.attributes;
    c.cursor = composition.cursor;
    c.codePage = KeyboardFontCodePage();
    // Shown whole, but it will not all fit.
    if (static_cast<int32_t>(c.text.size()) > g_textEntry.freeCount) PlayInterfaceSound(SMP_INVALID_KEY);
}

bool TakeCompositionResult(const char* text) {
    if (!TextEntryDialogOpen()) return false;
    // Cleared before the insert, so the finished text does not also stand as a composition.
    EndComposition();
    TextEntryInsertString(text);
    return true;
}

void EndComposition() {
    g_textComposition = TextComposition{};
}

void CloseTextEntryIme() {
    g_textEntry.freeCount = 0;
    EndComposition();
}

} // namespace qv

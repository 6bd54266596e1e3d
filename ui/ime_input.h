// The system input method's side of the text entry: while the text entry
// dialog is open, the composition in progress is shown at the caret
// (gfx/text/text_composition.h) and a finished composition is typed into the
// line as a whole, cut where it no longer fits. The system owns whether the
// input method is on and how it converts; outside an entry nothing is composed.
//
// Main thread only.
#pragma once

#include "platform/window.h"

namespace qv {

// The window's composition changed (empty: it ended).
void TakeComposition(const platform::Composition& composition);
// A finished composition's text (keyboard code page): typed into the open
// entry; false when no entry is open (the text then goes on as characters).
bool TakeCompositionResult(const char* text);
// Forgets the composition.
void EndComposition();
// The entry closed: nothing is composed until the next one opens.
void CloseTextEntryIme();

} // namespace qv

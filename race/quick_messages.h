// The quick messages: the 32 function-key texts as the driver keeps them in
// data\misc\fkeys.msg (core/function_key_texts.h holds them while the program
// runs). A text that begins with a slash runs as a text command when sent.
//
// Main thread only.
#pragma once

#include "core/function_key_texts.h"

#include <array>
#include <cstdint>

namespace qv {

struct DataFile;

inline constexpr char kQuickMessagesPath[] = "data\\misc\\fkeys.msg";
inline constexpr char kQuickMessagesMagic[] = "KXAINM";
inline constexpr int32_t kQuickMessagesVersion = 250;
inline constexpr int32_t kQuickMessagesOldestVersion = 248;

using QuickMessageTexts = std::array<std::array<char, kFunctionKeyTextSize>, kFunctionKeyTextCount>;

// The 24 default texts; the last 8 slots are empty.
void SetDefaultQuickMessages(QuickMessageTexts& texts);
// Fills the function-key texts from fkeys.msg, as texts of this machine. A
// missing, damaged or too old file gives the defaults; files older than
// version 250 hold fewer texts (16 or 20) and keep the defaults of the rest.
void LoadFunctionKeyMessages();
// Writes the function-key texts. A command stored from a remote origin is
// kept for this session only: it is written empty, so that it never comes
// back as a text of this machine. False when the file could not be written.
bool SaveFunctionKeyMessages();
// The texts of a file of `version` after the header, over `texts`; each is
// cut to 63 characters. False, leaving `texts` alone, when the file ends early.
bool ReadFunctionKeyMessages(DataFile& stream, int32_t version, QuickMessageTexts& texts);

} // namespace qv

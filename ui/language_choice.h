// The interface languages as the pages that offer them list them: the
// language files of data\language (the help texts beside them left out), in
// language order, each under its own name and with its flag.
//
// Main thread only.
#pragma once

#include "ui/file_list.h"

namespace qv {

// Fills the list with the language files, each a plain file name.
void ScanLanguageFiles(FileList& list);
// Whether the listed language is the one in use (English when none is set).
bool IsLanguageInUse(const FileListEntry& entry);
// Loads the language and takes its code page and word order.
void ChooseLanguage(const char* name);

} // namespace qv

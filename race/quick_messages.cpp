/*
 * Keeps the function-key texts in a file between runs. Loading starts from the defaults, lays the
 * texts of a readable file over them and then sets every key, so a bad file still leaves a usable
 * set. Saving goes the other way from the global texts, blanking commands that came from another
 * machine.
 */
#include "race/quick_messages.h"

#include "core/data_file.h"
#include "core/string_helpers.h"
#include "platform/files.h"

#include <iterator>

namespace qv {

namespace {

constexpr const char* kMiscFolder = "data\\misc";

// F1..F8, Ctrl+F1..F12, Alt+F1..F4; Alt+F5..F12 start empty.
// clang-format off
constexpr const char* kDefaultTexts[24] = {
    ":)", ":-)", "good pass", "good race", "", "", "", "",
    ":)", "", "hi", "bye", "", "", "/w pb", "/w wr", "/press up", "/press down", "/press left", "/press right",
    "", "", "", "/exit",
};
// clang-format on

int32_t TextsInVersion(int32_t version) {
    switch (version) {
    case 248:
        return 16;
    case 249:
        return 20;
    default:
        return kFunctionKeyTextCount;
    }
}

} // namespace

void SetDefaultQuickMessages(QuickMessageTexts& texts) {
    texts = {};
    for (size_t i = 0; i < std::size(kDefaultTexts); ++i) {
        CopyStringPadded(texts[i].data(), kDefaultTexts[i], texts[i].size());
    }
}

bool ReadFunctionKeyMessages(DataFile& stream, int32_t version, QuickMessageTexts& texts) {
    const size_t count = static_cast<size_t>(TextsInVersion(version));
    // The size is checked before anything is read: version 249 needs 20 full texts, and one byte
    // less refuses the whole file.
    if (DataFileBytesLeft(stream) < count * kFunctionKeyTextSize) return false;
    // Starting from the caller's texts keeps the slots that an older file does not have.
    QuickMessageTexts read = texts;
    for (size_t i = 0; i < count; ++i) {
        ReadDataBytes(stream, read[i].data(), kFunctionKeyTextSize);
        read[i].back() = '\0';
    }
    if (DataFileFailed(stream)) return false;
    texts = read;
    return true;
}

void LoadFunctionKeyMessages() {
    QuickMessageTexts texts;
    SetDefaultQuickMessages(texts);
    DataFile stream;
    int32_t version = 0;
    if (OpenDataFile(stream, nullptr, kQuickMessagesPath, kQuickMessagesMagic, version,
                     kQuickMessagesVersion)) {
        // A refused read needs no handling here, because it leaves the defaults in `texts`.
        if (version >= kQuickMessagesOldestVersion) ReadFunctionKeyMessages(stream, version, texts);
        CloseDataFile(stream);
    }
    for (int32_t i = 0; i < kFunctionKeyTextCount; ++i)
        SetFunctionKeyText(i, texts[i].data(), ORIGIN_FUNCTION_KEY);
}

bool SaveFunctionKeyMessages() {
    platform::CreateFolders(kMiscFolder);
    DataFile stream;
    if (!CreateDataFile(stream, nullptr, kQuickMessagesPath, kQuickMessagesMagic, kQuickMessagesVersion))
        return false;
    for (const FunctionKeyText& entry : g_functionKeyTexts) {
        // Remote texts without a slash are kept; they are chat and run nothing.
        const bool remoteCommand = !IsLocalOrigin(entry.origin) && entry.text[0] == '/';
        WriteDataString(stream, remoteCommand ? "" : entry.text, kFunctionKeyTextSize);
    }
    return CloseDataFile(stream);
}

} // namespace qv

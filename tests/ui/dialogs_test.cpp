// The dialogs, file lists, pickers and help over a screen in a game folder of
// their own: frames built, keys pressed and controls clicked as the window
// would deliver them.
#include "core/keys.h"
#include "core/language_files.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "platform/window.h"
#include "tests/support/game_folder.h"
#include "tests/support/screen_clicks.h"
#include "ui/control_drawing.h"
#include "ui/control_list.h"
#include "ui/control_mouse.h"
#include "ui/file_list.h"
#include "ui/file_picker.h"
#include "ui/help_screen.h"
#include "ui/list_picker.h"
#include "ui/message_box.h"
#include "ui/text_entry.h"
#include "ui/text_entry_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

// Each accepted text is kept here as "text:value". The list is a global that outlives a test, so
// SetUp empties it; comparing the whole list then also shows that no extra call was made.
std::vector<std::string> g_called;

// Passed to OpenTextEntry as its callback. The number given at opening comes back as value, so a
// save opened with 5 and typed as race is kept as "XRT_race:5".
void Remember(Screen*, const char* text, int32_t value) {
    g_called.push_back(std::string(text) + ":" + std::to_string(value));
}

// The owner adds no controls of its own, so what the tests find in the control list comes from the
// dialog over it.
Screen* OwnerFrame(Screen* s) {
    RunSubScreen(s);
    return s;
}

// Fixture that puts a bare owner screen under each dialog. Dialogs are driven through the globals
// g_currentScreen and g_controlList, so SetUp and TearDown have to leave those as the next test
// expects them.
class Dialogs : public testing::Test {
protected:
    void SetUp() override {
        // Both drawing flags are program globals. They are saved before being changed so that
        // TearDown can put back what was there.
        savedGraphics = g_graphicsOn;
        savedNoDraw = g_noDrawThisFrame;
        g_graphicsOn = 1;
        g_noDrawThisFrame = 0;
        g_called.clear();
        InitScreen(&owner, nullptr, OwnerFrame, test::IgnoreKeys, nullptr, "owner", false);
        SetCurrentScreen(&owner);
    }
    void TearDown() override {
        // Closes whatever a test left open, one Escape for each dialog. The limit of four keeps a
        // dialog that ignores Escape from looping here forever.
        for (int i = 0; i < 4 && g_currentScreen && g_currentScreen != &owner; ++i) Key(kVkEscape);
        // A closed dialog frees itself during the next frame, so one has to run before the link to
        // it is cleared.
        Frame();
        owner.subScreen = nullptr;
        g_keys.ctrlDown = 0;
        ResetControlList();
        g_graphicsOn = savedGraphics;
        g_noDrawThisFrame = savedNoDraw;
        // The owner is a member of the fixture and dies with it; without this the global would
        // point at a destroyed screen.
        SetCurrentScreen(nullptr);
    }

    // One drawn frame: the list built by the owner and its dialog.
    void Frame() {
        // Emptied first, so the list holds the controls of this frame only and a text from an
        // earlier frame can't satisfy a check.
        ResetControlList();
        owner.frame(&owner);
    }
    // The current screen is looked up for each key. When one key closes or opens a dialog, the
    // next goes to whichever screen is current by then.
    static void Key(int32_t key) {
        if (g_currentScreen) g_currentScreen->key(g_currentScreen, key);
    }
    static void Type(const char* text) {
        // The cast keeps bytes above 127 positive where char is signed; they would otherwise
        // arrive as negative keys.
        for (const char* p = text; *p; ++p) Key(static_cast<uint8_t>(*p));
    }
    // The texts the frame shows, in the order added.
    std::vector<std::string> Shown() {
        Frame();
        std::vector<std::string> texts;
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            char text[128];
            // The asterisk is what hidden characters are shown as: a password of six letters is
            // read here as six asterisks. Controls without text are left out of the result.
            ControlShownText(g_controlList.controls[static_cast<size_t>(i)], text, sizeof text, '*');
            if (text[0]) texts.push_back(text);
        }
        return texts;
    }
    // Compares whole texts, not parts: "XRT_" does not match a control showing "XRT_race". Each
    // call builds a new frame, so the answer reflects the keys sent just before.
    bool Shows(const std::string& text) {
        for (const std::string& t : Shown())
            if (t == text) return true;
        return false;
    }
    // A click on the last clickable control showing `text` in a fresh frame.
    void Click(const std::string& text) {
        Frame();
        for (int32_t i = g_controlList.count - 1; i >= 0; --i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            char shown[128];
            ControlShownText(c, shown, sizeof shown, '*');
            if (text != shown || !c.owner) continue;
            // The point is the middle of the control, so one from 0.75 to 0.925 is clicked at
            // 0.8375. It is copied into m before the first call, and the release uses the same
            // point even if handling the press changes the control list.
            MouseState m;
            m.x = (c.x0 + c.x1) / 2;
            m.y = (c.y0 + c.y1) / 2;
            m.click = 1;
            HandleControlMouse(g_currentScreen, m);
            m.click = 0;
            m.release = 1;
            HandleControlMouse(g_currentScreen, m);
            return;
        }
        // Marks the test as failed without stopping it, so the checks after the click still run
        // and may fail as a result.
        ADD_FAILURE() << "nothing to click shows " << text;
    }
    // A setup file with a last write `age` seconds ago.
    void AddSetupFile(const std::string& name, int age = 0) {
        folder.Write("data/setups/" + name, "setup");
        // Set after the write, which would otherwise leave the current time. The extra 100 seconds
        // keep even age 0 in the past: ages 30 and 10 become 130 and 110 seconds before now.
        fs::last_write_time(folder.Path() / "data/setups" / name, now - std::chrono::seconds(age + 100));
    }
    // The default locks the four characters of "XRT_", so typing starts after them. The ASSERT
    // leaves only this helper when it fails; the calling test goes on.
    void OpenSave(const char* initial = "XRT_", int32_t locked = 4) {
        ASSERT_NE(OpenTextEntry(&owner, Remember, "Save setup", 32, 5, initial, locked, ENTRY_SAVE_FILE,
                                "data\\setups\\%s.set"),
                  nullptr);
    }

    test::GameFolder folder;
    // Taken once per test, so files added with the same age get exactly the same time. The sorting
    // of equal dates depends on that.
    const fs::file_time_type now = fs::file_time_type::clock::now();
    Screen owner;
    int32_t savedGraphics = 0;
    int32_t savedNoDraw = 0;
};

TEST_F(Dialogs, SavingAsksBeforeOverwritingAndRefusesNoName) {
    AddSetupFile("XRT_race.set");
    OpenSave();
    // Nothing after the locked prefix.
    Key(kVkEnter);
    EXPECT_TRUE(Shows("Can't save with no name"));
    // This key only dismisses the message. It is not typed, or the name below would hold a space.
    Key(' ');
    Type("race");
    Key(kVkEnter);
    EXPECT_TRUE(Shows("Overwrite existing file?"));
    Key('n'); // back to typing, the text kept
    EXPECT_TRUE(Shows("XRT_race"));
    EXPECT_TRUE(Shows("Save setup"));
    Key(kVkEnter);
    Key('y');
    EXPECT_FALSE(TextEntryDialogOpen());
    // One call in all: neither the refused empty name nor the overwrite answered with no reached
    // the callback. It is an ASSERT because the next line reads the first element.
    ASSERT_EQ(g_called.size(), 1u);
    EXPECT_EQ(g_called[0], "XRT_race:5");
}

TEST_F(Dialogs, RowsFillTheEntryAndASecondClickConfirms) {
    AddSetupFile("XRT_one.set", 30);
    AddSetupFile("XRT_two.set", 10);
    AddSetupFile("XRT_.set");
    AddSetupFile("ABC_other.set");
    OpenSave("XRT_", 4);
    const std::vector<std::string> shown = Shown();
    // By date, newest first; the bare prefix and other prefixes are not listed.
    const auto two = std::find(shown.begin(), shown.end(), "XRT_two");
    const auto one = std::find(shown.begin(), shown.end(), "XRT_one");
    ASSERT_NE(two, shown.end());
    ASSERT_NE(one, shown.end());
    // Shown keeps the order in which controls were added, so comparing positions compares rows.
    // XRT_two is 20 seconds newer and must come first.
    EXPECT_LT(two, one);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "XRT_"), 1); // the entry line only
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "ABC_other"), 0);
    Click("XRT_one");
    EXPECT_TRUE(TextEntryDialogOpen());
    EXPECT_STREQ(g_textEntry.encoded.data(), "XRT_one");
    Click("XRT_one"); // confirms, as OK: the file exists, so the question comes first
    EXPECT_TRUE(Shows("Overwrite existing file?"));
    Key('y');
    EXPECT_FALSE(TextEntryDialogOpen());
    EXPECT_EQ(g_called, std::vector<std::string>{"XRT_one:5"});
}

TEST_F(Dialogs, RenameAndDeleteActOnlyOnPlainNamesOfTheFolder) {
    AddSetupFile("XRT_one.set");
    AddSetupFile("XRT_two.set");
    folder.Write("data/secret.set", "keep");
    OpenSave();
    Click("XRT_one");
    // Holding Ctrl shows the colour buttons and hides Rename and Delete.
    g_keys.ctrlDown = 1;
    EXPECT_FALSE(Shows("Rename"));
    g_keys.ctrlDown = 0;
    Click("Rename");
    EXPECT_TRUE(Shows("Enter new name for file"));
    // Onto an existing name: refused, and OK goes back to renaming.
    for (int i = 0; i < 3; ++i) Key(8);
    Type("two");
    Key(kVkEnter);
    EXPECT_TRUE(Shows("File name already exists"));
    Key(kVkEnter);
    EXPECT_TRUE(Shows("Enter new name for file"));
    // Out of the folder: "../secret" is no plain name.
    for (int i = 0; i < 3; ++i) Key(8);
    Type("/../secret");
    Key(kVkEnter);
    EXPECT_TRUE(Shows("File name already exists"));
    Key(kVkEnter);
    // Twenty backspaces are more than the ten characters after the prefix. The locked "XRT_"
    // withstands the rest, so typing "new" gives "XRT_new".
    for (int i = 0; i < 20; ++i) Key(8);
    Type("new");
    Key(kVkEnter);
    EXPECT_TRUE(Shows("Save setup"));
    EXPECT_TRUE(fs::exists(folder.Path() / "data/setups/XRT_new.set"));
    EXPECT_FALSE(fs::exists(folder.Path() / "data/setups/XRT_one.set"));
    // Delete (the entry holds the new name) asks first; no keeps it; yes deletes.
    Click("Delete");
    EXPECT_TRUE(Shows("Delete existing file?"));
    Key('n');
    EXPECT_TRUE(fs::exists(folder.Path() / "data/setups/XRT_new.set"));
    Click("Delete");
    Key('y');
    EXPECT_FALSE(fs::exists(folder.Path() / "data/setups/XRT_new.set"));
    EXPECT_EQ(folder.Read("data/secret.set"), "keep");
    // Rename and Delete do their work inside the dialog; the callback is for a confirmed entry
    // only.
    EXPECT_TRUE(g_called.empty());
}

TEST_F(Dialogs, LoadingFromAnEmptyFolderOrAMissingFile) {
    ASSERT_NE(OpenTextEntry(&owner, Remember, "Load setup", 32, 1, nullptr, 0, ENTRY_LOAD_FILE, "data\\setups\\%s.set"),
              nullptr);
    EXPECT_TRUE(Shows("No files to load"));
    // With nothing to load, closing the message ends the whole dialog, unlike the missing file
    // below, which returns to typing.
    Key(kVkEnter);
    EXPECT_FALSE(TextEntryDialogOpen());
    EXPECT_TRUE(g_called.empty());
    AddSetupFile("here.set");
    OpenTextEntry(&owner, Remember, "Load setup", 32, 1, nullptr, 0, ENTRY_LOAD_FILE, "data\\setups\\%s.set");
    Type("gone");
    Key(kVkEnter);
    EXPECT_TRUE(Shows("Could not find file"));
    Key(' ');
    Type("x");
    // The typed name survived the message, and the space that dismissed it was not added.
    EXPECT_STREQ(g_textEntry.encoded.data(), "gonex");
    Key(kVkEscape);
    EXPECT_FALSE(TextEntryDialogOpen());
    EXPECT_TRUE(g_called.empty());
}

TEST_F(Dialogs, APasswordIsNeverCopiedOrShown) {
    // A known text goes in first, so finding it unchanged after the copy key proves that nothing
    // was copied.
    platform::SetClipboardText("before");
    ASSERT_NE(OpenTextEntry(&owner, Remember, "Password", 16, 0, nullptr, 0, ENTRY_PASSWORD, nullptr), nullptr);
    Type("secret");
    Key(KEY_COPY);
    EXPECT_EQ(platform::ClipboardText(), "before");
    EXPECT_TRUE(Shows("******"));
    EXPECT_FALSE(Shows("secret"));
    Key(kVkEnter);
    // Only the display is masked; the callback still receives the real text.
    EXPECT_EQ(g_called, std::vector<std::string>{"secret:0"});
}

TEST_F(Dialogs, AnOpenDialogRefusesASecondOne) {
    ASSERT_NE(OpenTextEntry(&owner, Remember, "Name", 16, 0, nullptr, 0, ENTRY_ANY_TEXT, nullptr), nullptr);
    EXPECT_EQ(OpenTextEntry(&owner, Remember, "Again", 16, 0, nullptr, 0, ENTRY_ANY_TEXT, nullptr), nullptr);
    // A title of 128 characters or more is cut, not emptied.
    Key(kVkEscape);
    const std::string title(200, 't');
    // Of the 200 characters 127 remain, which with the terminator fill 128. The Escape above is
    // needed because an open dialog would refuse this one.
    OpenTextEntry(&owner, Remember, title.c_str(), 16, 0, nullptr, 0, ENTRY_ANY_TEXT, nullptr);
    EXPECT_TRUE(Shows(std::string(127, 't')));
}

// A sum rather than a flag: the box is opened with 1 and 2, so one correct call gives 12, swapped
// values give 21 and a double call gives 24.
int g_boxAnswers = 0;
void Answer(Screen*, int32_t a, int32_t b) {
    g_boxAnswers += a * 10 + b;
}

TEST_F(Dialogs, MessageBoxAndListPickerKeys) {
    struct Case {
        bool callback;
        int32_t key;
        bool confirmed;
        bool closed;
    };
    // With a callback, Enter and y confirm while n and Escape only close. Without one there is
    // nothing to confirm, so Enter or space merely closes the box, and q leaves it open.
    const Case cases[] = {
        {true, kVkEnter, true, true}, {true, 'y', true, true},    {true, 'n', false, true},
        {true, kVkEscape, false, true}, {false, kVkEnter, false, true}, {false, ' ', false, true},
        {false, 'q', false, false},
    };
    for (const Case& c : cases) {
        g_boxAnswers = 0;
        OpenMessageBox(&owner, c.callback ? Answer : nullptr, "Question", nullptr, 1, 2, MESSAGEBOX_PLAIN);
        ASSERT_TRUE(MessageBoxOpen());
        Key(c.key);
        EXPECT_EQ(g_boxAnswers, c.confirmed ? 12 : 0) << c.key;
        EXPECT_EQ(!MessageBoxOpen(), c.closed) << c.key;
        // The q case leaves its box open; it has to go before the next dialog can open over the
        // owner.
        if (MessageBoxOpen()) Key(kVkEscape);
    }
    // A box over a screen that has a dialog does not open.
    OpenTextEntry(&owner, Remember, "Name", 16, 0, nullptr, 0, ENTRY_ANY_TEXT, nullptr);
    OpenMessageBox(&owner, nullptr, "Over", nullptr, 0, 0, MESSAGEBOX_PLAIN);
    EXPECT_FALSE(MessageBoxOpen());
    Key(kVkEscape);

    static const char* title = "Pick";
    static const char* a = "alpha";
    static const char* b = "beta";
    // The picker takes addresses of string pointers, not the strings themselves, so title, a and b
    // have to be variables.
    static const char* const* list[] = {&a, &b};
    // Being static, it can be set by the lambda without a capture, which lets the lambda convert
    // to a plain function pointer. The value -1 is no valid index and so means that nothing was
    // picked.
    static int32_t picked = -1;
    const auto pick = [](Screen*, int32_t, int32_t index) { picked = index; };
    OpenListPicker(&owner, pick, &title, list, 2, 0, 0);
    Click("beta");
    EXPECT_EQ(picked, 1);
    EXPECT_FALSE(ListPickerOpen());
    picked = -1;
    OpenListPicker(&owner, pick, &title, list, 2, 0, 0);
    Key('a'); // any key closes without a choice
    EXPECT_FALSE(ListPickerOpen());
    EXPECT_EQ(picked, -1);
}

TEST_F(Dialogs, FileListsScanSortAndFilter) {
    AddSetupFile("b_two.set", 20);
    AddSetupFile("A_one.set", 20);
    AddSetupFile("c.three.set", 10);
    AddSetupFile("abc_layout.set", 5);
    AddSetupFile("ab_x.set", 5);
    AddSetupFile("abcd.set", 5);
    // The name holds bytes above 126, so it is missing from the scans below that ask for plain
    // names.
    folder.Write("data/setups/d\xE9j\xE0.set", "");
    FileList list;
    struct Case {
        const char* pattern;
        int32_t sort;
        const char* excluded;
        bool plain;
        std::vector<std::string> names;
    };
    // Letter case doesn't matter in patterns: *.SET finds .set files and a* finds A_one. The
    // extension is dropped when the pattern names it and kept for a*. The excluded text is a
    // prefix, so "ab" removes ab_x, abc_layout and abcd.
    const Case cases[] = {
        {"data\\setups\\*.set", SORT_BY_NAME, nullptr, true, {"A_one", "ab_x", "abc_layout", "abcd", "b_two", "c.three"}},
        {"data\\setups\\*.SET", SORT_BY_NAME, "ab", true, {"A_one", "b_two", "c.three"}},
        {"data\\setups\\a*", SORT_BY_NAME, nullptr, true, {"A_one.set", "ab_x.set", "abc_layout.set", "abcd.set"}},
        // By date, newest first; equal times in the reverse of the order found.
        {"data\\setups\\a*.set", SORT_BY_DATE, nullptr, true, {"abcd", "abc_layout", "ab_x", "A_one"}},
        // Layout names: 5 to 19 characters, the fourth an underscore.
        {"data\\setups\\*.set", SORT_BY_DATE_LAYOUTS, nullptr, true, {"abc_layout"}},
    };
    for (const Case& c : cases) {
        // The same list is used for each case, so the names match only if a scan replaces the
        // earlier entries instead of adding to them.
        list.Scan(c.pattern, c.sort, 64, c.excluded, c.plain, nullptr, false);
        std::vector<std::string> names;
        for (int32_t i = 0; i < list.count; ++i) names.push_back(list.entries[static_cast<size_t>(i)].name);
        EXPECT_EQ(names, c.names) << c.pattern << " " << c.sort;
    }
    list.Scan("data\\setups\\*.set", SORT_BY_NAME, 64, nullptr, false, nullptr, false);
    EXPECT_EQ(list.count, 7); // with the name above 126 this time
    // Select accepts the name with its extension, though the entry is stored without it. The order
    // is A_one, ab_x, abc_layout, abcd, which makes its index 3.
    list.Select("abcd.set");
    EXPECT_EQ(list.selected, 3);
    // The first match counts and case is ignored, so "AB" finds ab_x at 1, not abcd.
    EXPECT_EQ(list.FindPrefix("AB"), 1);
    list.Remove("ABCD");
    EXPECT_EQ(list.count, 6);
    // Names are cut to the maximum length (less the terminator).
    list.Scan("data\\setups\\abc_*.set", SORT_BY_NAME, 5, nullptr, true, nullptr, false);
    ASSERT_EQ(list.count, 1);
    EXPECT_STREQ(list.entries[0].name, "abc_");
    EXPECT_FALSE(list.Scan("data\\nothing\\*.set", SORT_BY_NAME, 64, nullptr, true, nullptr, false));
    EXPECT_EQ(GetLanguageOrder("english"), 0);
    EXPECT_EQ(GetLanguageOrder("Korean"), 31);
    EXPECT_EQ(GetLanguageOrder("Klingon"), 255);
}

TEST_F(Dialogs, LongListsScrollNoFurtherThanTheirEnd) {
    // Starting at 10 keeps the numbers at two digits, so order by name is also order by number.
    for (int i = 0; i < 20; ++i) AddSetupFile("f" + std::to_string(10 + i) + ".set");
    FileList list;
    list.Scan("data\\setups\\*.set", SORT_BY_NAME, 64, nullptr, true, nullptr, false);
    list.firstShown = 10;
    ResetControlList();
    list.AddRowControls(&owner, nullptr, -0.5f, 0.5f, -0.8f, 0.05f, 16, -1);
    // Of 20 files 16 fit, so the last useful first row is 20 - 16 = 4, and the 10 set above is
    // pulled back to it.
    EXPECT_EQ(list.firstShown, 4);
    int32_t thumbs = 0, rows = 0;
    for (int32_t i = 0; i < g_controlList.count; ++i) {
        const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
        thumbs += c.kind == CTL_SCROLL_THUMB;
        if (c.kind == CTL_BUTTON) {
            ++rows;
            // The rows stop 0.025 short of the right edge of 0.5 because this list is long enough
            // to need a scroll bar.
            EXPECT_FLOAT_EQ(c.x1, 0.475f);
        }
    }
    EXPECT_EQ(thumbs, 1);
    EXPECT_EQ(rows, 16);
}

TEST_F(Dialogs, FilePickerRowsAndTheLanguageScale) {
    static std::string chosen;
    const auto choose = [](Screen*, const char* name, int32_t) { chosen = name; };
    // Builds a frame and counts its scroll thumbs; 0 means that the files fit without scrolling.
    const auto thumbs = [&] {
        Frame();
        int32_t n = 0;
        for (int32_t i = 0; i < g_controlList.count; ++i) n += g_controlList.controls[static_cast<size_t>(i)].kind == CTL_SCROLL_THUMB;
        return n;
    };
    // 36 files fit without a scroll bar.
    for (int i = 0; i < 36; ++i) AddSetupFile("f" + std::to_string(10 + i) + ".set");
    ASSERT_NE(OpenFilePicker(&owner, choose, "data\\setups\\*.set", "Setups", 32, nullptr, SORT_BY_NAME, nullptr),
              nullptr);
    EXPECT_EQ(thumbs(), 0);
    Key(kVkEscape);
    Frame();
    // The 37th file, one more than fits, so the picker now needs a scroll bar.
    AddSetupFile("f46.set");
    ASSERT_NE(OpenFilePicker(&owner, choose, "data\\setups\\*.set", "Setups", 32, "f12.set", SORT_BY_NAME, nullptr),
              nullptr);
    EXPECT_EQ(OpenFilePicker(&owner, choose, "data\\setups\\*.set", "Setups", 32, nullptr, SORT_BY_NAME, nullptr),
              nullptr);
    Frame();
    int32_t scrollBars = 0;
    float rowsEnd = 0;
    for (int32_t i = 0; i < g_controlList.count; ++i) {
        const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
        scrollBars += c.kind == CTL_SCROLL_THUMB;
        // Picks out the rows of the column starting at 0.75, leaving out buttons with y0 at or
        // below -0.9. If none is found rowsEnd stays 0 and the check below fails.
        if (c.kind == CTL_BUTTON && c.x0 == 0.75f && c.y0 > -0.9f) rowsEnd = c.x1;
    }
    EXPECT_EQ(scrollBars, 1);
    EXPECT_FLOAT_EQ(rowsEnd, 0.925f);
    Click("f12");
    EXPECT_EQ(chosen, "f12");
    Frame(); // the closed picker frees itself
    EXPECT_EQ(owner.subScreen, nullptr);
    EXPECT_FLOAT_EQ(ListRowScale(38), 1.0f);
    EXPECT_FLOAT_EQ(ListRowScale(76), 0.5f);
}

TEST_F(Dialogs, HelpComesFromTheLanguageFileThenHelpTxt) {
    // A backslash line starts a topic and the text runs to the next such line. "agreementplus"
    // begins with "agreement", so it shows that topic names are compared whole. The long topic has
    // 25 lines to exceed the limit of 20.
    folder.Write("data/language/help.txt",
                 "\\other\nnot this\n\\agreement\n@Title line\nThe English text.\n\\agreementplus\nwrong topic\n"
                 "\\long\n" + [] {
                     std::string lines;
                     for (int i = 0; i < 25; ++i) lines += "line " + std::to_string(i) + "\n";
                     return lines;
                 }());
    folder.Write("data/language/help_Deutsch.txt", "\\agreement\nDer deutsche Text.\n");
    // Shared by the cases, so the topic that isn't found must also clear the panel: its row
    // expects no lines after an earlier one was filled.
    TextPanel panel;
    struct Case {
        const char* language;
        const char* topic;
        bool found;
        const char* first;
        int32_t lines;
    };
    const Case cases[] = {
        {"Deutsch", "agreement", true, "Der deutsche Text.", 1},
        {"Deutsch", "other", true, "not this", 1},     // missing in Deutsch: from help.txt
        {"", "agreement", true, "The English text.", 1}, // the title line is skipped
        {"", "agreementplus", true, "wrong topic", 1},
        {"", "nowhere", false, "", 0},
        {"", "long", true, "line 0", 20}, // cut at 20 lines
    };
    char saved[kLanguageNameSize];
    // The language setting is a program global. The loop uses EXPECT, which doesn't leave the test
    // on failure, so the copy back below is still reached.
    std::memcpy(saved, g_languageSetting, sizeof saved);
    for (const Case& c : cases) {
        std::snprintf(g_languageSetting, sizeof g_languageSetting, "%s", c.language);
        EXPECT_EQ(ReadHelpTopic(panel, c.topic), c.found) << c.topic;
        EXPECT_STREQ(panel.lines[0].data(), c.first) << c.topic;
        EXPECT_EQ(panel.LineCount(), c.lines) << c.topic;
    }
    std::memcpy(g_languageSetting, saved, sizeof saved);
    // The confirmation mode: Esc leaves it unconfirmed, OK confirms.
    OpenSubScreen(&owner, OpenHelpScreen(&owner, "Agreement", "agreement", HELP_CONFIRMATION));
    EXPECT_EQ(g_helpConfirmed, 0);
    Key(kVkEscape);
    EXPECT_EQ(g_helpConfirmed, 0);
    // Lets the closed help screen go before another is opened over the same owner.
    Frame();
    OpenSubScreen(&owner, OpenHelpScreen(&owner, "Agreement", "agreement", HELP_CONFIRMATION));
    Click("OK");
    EXPECT_EQ(g_helpConfirmed, 1);
    Frame();
    EXPECT_EQ(owner.subScreen, nullptr);
}

} // namespace
} // namespace qv

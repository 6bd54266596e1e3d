/*
 * Turns the program's start options into a start mode, settings and, for a race run, a filled
 * RaceRunOptions. Arguments first go through CommandLineFromArguments, which groups them into
 * options or hands back a single file; a CommandLineParser then joins them into one text and walks
 * it with a cursor, as it does a text given whole. For each option the walk reads the word, looks
 * up its number, reads the value and applies it at once to global state. The first failure stores
 * a message, sets START_ERROR and ends the walk. Limits that depend on several options are settled
 * after the last one.
 */
#include "app/command_line.h"

#include "app/shell_file.h"
#include "core/car_catalogue.h"
#include "core/data_file.h"
#include "core/data_paths.h"
#include "core/debug_log.h"
#include "core/exit_codes.h"
#include "core/file_names.h"
#include "core/message_lines.h"
#include "core/messages.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "net/multiplayer_options.h"
#include "net/replay/spr_format.h"
#include "net/replay/spr_recorder.h"
#include "platform/files.h"
#include "platform/net.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "scene/view_modes.h"
#include "world/track_table.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qv {

namespace {

// The values are indexes into the word tables below, so an entry and its word must be added at the
// same place. The order carries meaning too: everything up to OPT_KILL is a start parameter, and
// the race runner's words begin where the program's end, at OPT_COUNT.
enum OptionWord : int32_t {
    // Start parameters.
    OPT_CFG,
    OPT_HOST,
    OPT_JOIN,
    OPT_DUVE,
    OPT_KILL,
    // Info parameters.
    OPT_GAMEPASS,
    OPT_USEMASTER,
    OPT_PASS,
    OPT_ADMIN,
    OPT_IP,
    OPT_PORT,
    OPT_TRACK,
    OPT_WEATHER,
    OPT_CARS,
    OPT_MAXGUESTS,
    OPT_ADMINSLOTS,
    OPT_CARSMAX,
    OPT_CARSHOST,
    OPT_CARSGUEST,
    OPT_PPS,
    OPT_QUAL,
    OPT_LAPS,
    OPT_HOURS,
    OPT_WIND,
    OPT_DEDICATED,
    OPT_VOTE,
    OPT_SELECT,
    OPT_MIDRACE,
    OPT_MUSTPIT,
    OPT_CANRESET,
    OPT_FCV,
    OPT_CRUISE,
    OPT_RSTMIN,
    OPT_RSTEND,
    OPT_AUTOKICK,
    OPT_START,
    OPT_RACELINK,
    OPT_PLAYER,
    OPT_WINDOWED,
    OPT_WELCOME,
    OPT_TRACKS,
    OPT_LOG,
    OPT_NDEBUG,
    OPT_AUTOSAVE,
    OPT_MPRDIR,
    OPT_LYTDIR,
    OPT_COUNT,
    // The race runner's words.
    OPT_RACE = OPT_COUNT,
    OPT_DRIVERS,
    OPT_SEED,
    OPT_MAXSTEPS,
    OPT_WATCH,
    OPT_SPR,
    OPT_REPLAY,
    OPT_RLWAIT,
    OPT_SEEKS,
    OPT_HOTLAP,
    OPT_LAN,
    OPT_GUESTS,
    OPT_MPR,
    OPT_RACE_RUN_END
};

// The array size is fixed by OPT_COUNT, so one word too many fails to compile, but one too few
// compiles and leaves a null pointer at the end, which FindOption would then compare.
constexpr std::array<const char*, OPT_COUNT> kOptionWords = {
    "cfg",       "host",     "join",      "duve",     "kill",     "gamepass", "usemaster", "pass",
    "admin",     "ip",       "port",      "track",    "weather",  "cars",     "maxguests", "adminslots",
    "carsmax",   "carshost", "carsguest", "pps",      "qual",     "laps",     "hours",     "wind",
    "dedicated", "vote",     "select",    "midrace",  "mustpit",  "canreset", "fcv",       "cruise",
    "rstmin",    "rstend",   "autokick",  "start",    "racelink", "player",   "windowed",  "welcome",
    "tracks",    "log",      "ndebug",    "autosave", "mprdir",   "lytdir",
};

// Indexed by the option less OPT_COUNT, in the order of the enum from OPT_RACE on.
constexpr std::array<const char*, OPT_RACE_RUN_END - OPT_COUNT> kRaceRunWords = {"race", "drivers", "seed",
                                                                                 "maxsteps", "watch", "spr", "replay",
                                                                                 "rlwait", "seeks", "hotlap",
                                                                                 "lan", "guests", "mpr"};

// Gives the word for an error message or a lookup. With 46 program words, OPT_SEED is 48 and reads
// entry 48 - 46 = 2 of the second table, "seed". The option must be a real one; -1 would index
// before the table.
const char* OptionWord(int32_t option) {
    return option < OPT_COUNT ? kOptionWords[option] : kRaceRunWords[option - OPT_COUNT];
}

// Relies on the start parameters coming first in the enum. A -1 from FindOption would pass this
// test as well, so callers must turn unknown words away beforehand.
bool IsStartParameter(int32_t option) {
    return option <= OPT_KILL || option == OPT_RACE;
}

// In these word lists the position is the value that gets stored, so reordering one changes what a
// setting means: "hidden" is stored as 2, "reverse" as 2, "no" as 0.
constexpr const char* kYesNo[] = {"no", "yes"};
constexpr const char* kUseMasterWords[] = {"no", "yes", "hidden"};
constexpr const char* kDedicatedWords[] = {"no", "yes", "nogfx", "invisible"};
constexpr const char* kAutoKickWords[] = {"no", "kick", "ban", "spec"};
constexpr const char* kRaceStartWords[] = {"fixed", "finish", "reverse", "random"};

// The "MP Flags " bit of each yes/no race rule.
int32_t RaceRuleBit(int32_t option) {
    // The seven rules are separate bits, so they combine by OR: vote and midrace together are 1 +
    // 32 = 33. Any option without a case of its own gets the cruise bit, so a new rule needs its
    // case here as well as in Apply.
    switch (option) {
    case OPT_VOTE:
        return 1;
    case OPT_SELECT:
        return 2;
    case OPT_MIDRACE:
        return 32;
    case OPT_MUSTPIT:
        return 64;
    case OPT_CANRESET:
        return 128;
    case OPT_FCV:
        return 256;
    default:
        return 512; // cruise
    }
}

// Counts characters kept, after control characters are dropped: 95 are accepted and the 96th
// fails.
constexpr size_t kMaxNameOrValue = 95;
// Serves twice: as the largest options file accepted, and as the reading limit for path values,
// which lets a path past kMaxFileValueLength reach the more exact message in FitsIn.
constexpr size_t kOptionFileMaxBytes = 4096;
// Options whose value is a path, relative to the folder the program was started from.
bool IsFileOption(int32_t option) {
    return option == OPT_CFG || option == OPT_WELCOME || option == OPT_TRACKS || option == OPT_LOG;
}

// A number is digits alone after any blanks: "abc", "5x" or "-1" are out of
// bounds as a number past the range is, never read as 0 or 5.
bool ReadNumber(std::string_view value, int32_t& number) {
    // For a value of blanks alone the search finds nothing and returns npos; the min turns that
    // into the value's size, so substr yields an empty text instead of throwing.
    return ParseWholeNumber(value.substr(std::min(value.find_first_not_of(' '), value.size())), number);
}

bool IsControl(char c) {
    // Without the cast, a byte above 127 (part of an accented letter in UTF-8) could be negative
    // where char is signed, and would be dropped as a control character.
    return static_cast<unsigned char>(c) < 32;
}

// The field's size is deduced from the array, so it can't disagree with the declaration. The text
// is copied first because a string_view need not end in a zero, which c_str() provides.
template <size_t N> void SetText(char (&field)[N], std::string_view text) {
    const std::string copy(text);
    CopyStringPadded(field, copy.c_str(), N);
}

// Holds the state of one walk through one command line. Nothing resets `failed` or `optionEnds`
// for a second run, so each command line needs a parser of its own.
class CommandLineParser {
public:
    CommandLineParser(std::string startFolder, RaceRunOptions* raceRun)
        : startFolder(std::move(startFolder)), raceRun(raceRun) {}
    // The options of a text: each from a slash to the next slash.
    void Run(const char* text);
    // The options of the program's arguments: each one whole, slashes and all.
    void RunArguments(std::span<const std::string> options);

private:
    // Tells Parse whether to go on to the next option. Stop is returned after a failure, which has
    // already left its message.
    enum class Step { Next, Stop };

    void Parse();
    // The format attribute counts the hidden `this` as argument 1, hence 2 for the format and 3
    // for the first value.
    void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    size_t OptionEnd() const;
    bool ReadName(std::string& name);
    bool ReadValue(std::string& value, size_t maxLength);
    std::string FromStartFolder(const std::string& path) const;
    void SkipComments();
    int32_t FindOption(const std::string& name) const;
    Step Apply(int32_t option, const std::string& value);
    Step ApplyRaceRun(int32_t option, const std::string& value);
    void CheckRaceRun();
    Step ReadOptionFile(const std::string& name);

    // Each returns false after failing.
    bool Number(const std::string& value, int32_t option, int32_t low, int32_t high, int32_t& number);
    bool Keyword(const std::string& value, int32_t option, std::span<const char* const> words,
                 int32_t& index);
    bool FitsIn(const std::string& value, size_t maxLength, const char* tooLong);

    std::string startFolder; // file values are relative to it; empty: the working folder
    RaceRunOptions* raceRun; // the race runner's options; null: the program's words only
    std::string text;        // the command line, or the options file that replaced it
    // Arguments: where each option of `text` ends (one per argument); empty
    // for a text, whose options end at the next slash.
    std::vector<size_t> optionEnds;
    size_t cursor = 0; // at the slash before the next option
    // Number of the current option, counted from 1 and used in messages. OptionEnd also uses it to
    // find the argument's end, so it must go up exactly once per option.
    int32_t parameter = 0;
    int32_t startOption = -1; // the first option: a start parameter, racelink or player
    bool startSeen = false;
    bool inOptionFile = false;
    // Set by Fail alone. Apply and ApplyRaceRun read it at their end, so a failing case needs only
    // to break.
    bool failed = false;
};

// Overwrites whatever start mode an earlier option chose. It returns nothing, which lets the void
// methods write "return Fail(...)" to report and leave in one statement.
void CommandLineParser::Fail(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(g_commandLineError, sizeof g_commandLineError, format, arguments);
    va_end(arguments);
    g_startMode = START_ERROR;
    failed = true;
}

// Where the current option's text ends: its argument's end, or the text's.
size_t CommandLineParser::OptionEnd() const {
    // For the arguments "/host=My Host" and "/laps=10" the ends are 13 and 21, so option 1 stops
    // at 13 and option 2 at 21. For a text `optionEnds` is empty, and the text's size is the
    // answer for any option.
    const size_t index = static_cast<size_t>(parameter) - 1;
    return index < optionEnds.size() ? optionEnds[index] : text.size();
}

// The name runs to "=" or "/"; blanks belong to it.
bool CommandLineParser::ReadName(std::string& name) {
    // Success needs one of the two separators, and the cursor is left just past it, at the value.
    // A word that reaches the option's end without one falls out of the loop and fails.
    for (const size_t end = OptionEnd(); cursor < end; ++cursor) {
        const char c = text[cursor];
        if (c == '=' || c == '/') {
            ++cursor;
            return true;
        }
        // Line breaks and tabs are dropped here, so a word may be broken across lines in an
        // options file.
        if (IsControl(c)) continue;
        if (name.size() == kMaxNameOrValue) break;
        name += c;
    }
    Fail(msg::ParameterInvalid, parameter);
    return false;
}

// A text's value runs to the next slash; an argument's to its end.
bool CommandLineParser::ReadValue(std::string& value, size_t maxLength) {
    const size_t end = OptionEnd();
    // The loop leaves the cursor at the next option's slash in both forms: at the slash itself in
    // a text, at the argument's end in joined arguments, where the next one begins. Parse counts
    // on this when it steps over one character.
    for (; cursor < end && (!optionEnds.empty() || text[cursor] != '/'); ++cursor) {
        const char c = text[cursor];
        if (IsControl(c)) continue;
        // Blanks at the end count towards the limit, because they are trimmed only after the loop.
        if (value.size() == maxLength) {
            Fail(msg::ParameterTooLong, parameter);
            return false;
        }
        value += c;
    }
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return true;
}

// A "//" after a value starts a comment: the rest of its line, then
// everything up to the next slash.
void CommandLineParser::SkipComments() {
    if (!optionEnds.empty()) return; // arguments hold no comments
    // The outer loop takes several comments in a row. In "/laps=10 // ten\n/wind=1" the value ends
    // at the first slash, the first inner loop runs to the line break and the second to the slash
    // of "/wind", which has no second slash and so ends the skipping.
    while (cursor + 1 < text.size() && text[cursor] == '/' && text[cursor + 1] == '/') {
        cursor += 2;
        while (cursor < text.size() && text[cursor] != '\n' && text[cursor] != '\r') ++cursor;
        while (cursor < text.size() && text[cursor] != '/') ++cursor;
    }
}

// Both bounds are included. `number` may have been written even when this returns false, so
// callers store it only on true.
bool CommandLineParser::Number(const std::string& value, int32_t option, int32_t low, int32_t high,
                               int32_t& number) {
    if (ReadNumber(value, number) && number >= low && number <= high) return true;
    Fail(msg::OutOfBounds, OptionWord(option));
    return false;
}

// Compares without regard to case and returns the word's position in `index`. After a failure
// `index` is negative and must not be stored as a setting.
bool CommandLineParser::Keyword(const std::string& value, int32_t option, std::span<const char* const> words,
                                int32_t& index) {
    index = FindWordNoCase(value, words);
    if (index >= 0) return true;
    Fail(msg::UnknownOption, OptionWord(option));
    return false;
}

bool CommandLineParser::FitsIn(const std::string& value, size_t maxLength, const char* tooLong) {
    if (value.size() <= maxLength) return true;
    // The message goes in as a value, not as the format, so a percent sign in it would be printed
    // as it stands.
    Fail("%s", tooLong);
    return false;
}

std::string CommandLineParser::FromStartFolder(const std::string& path) const {
    // Reads the first character, so the path must not be empty; Parse has refused empty file
    // values before any caller gets here.
    if (startFolder.empty() || path.front() == '/') return path;
    return startFolder + '/' + path;
}

// The text must not be null; ParseCommandLine replaces a null with an empty text.
void CommandLineParser::Run(const char* commandLine) {
    text = commandLine;
    Parse();
}

// Joins the options without a separator, so the recorded ends are what keeps them apart. Each
// option after the first must begin with a slash, since Parse steps over that character without
// looking at it.
void CommandLineParser::RunArguments(std::span<const std::string> options) {
    for (const std::string& option : options) {
        text += option;
        optionEnds.push_back(text.size());
    }
    Parse();
}

void CommandLineParser::Parse() {
    // No options at all is an ordinary start, with no error and the settings untouched. A race run
    // can't start that way, and CheckRaceRun refuses it for lack of a name.
    if (text.empty()) {
        if (raceRun) CheckRaceRun();
        return;
    }
    if (text[0] != '/') {
        Fail("%s", msg::InvalidCommandLine);
        return;
    }
    // At the top of each round the cursor stands on an option's slash. The size is read afresh
    // every time because an options file may have replaced `text` during the round before.
    while (cursor < text.size()) {
        ++cursor; // the slash
        ++parameter;
        std::string name;
        if (!ReadName(name)) return;

        const int32_t option = FindOption(name);
        // Must come before the start parameter tests, for which -1 would count as a start
        // parameter.
        if (option < 0) return Fail(msg::ParameterInvalid, parameter);

        // The first option must be a start parameter, racelink or player, and no start parameter
        // may follow it. Apply depends on this: host and join clear passwords and rules that the
        // options after them then set.
        if (!startSeen) {
            if (!IsStartParameter(option) && option != OPT_RACELINK && option != OPT_PLAYER) {
                return Fail("%s", msg::InfoBeforeStart);
            }
            startSeen = true;
            startOption = option;
        } else if (IsStartParameter(option)) {
            return Fail("%s", msg::TooManyStartParameters);
        }

        // Leaves at once: the value and the options after it are not read, and the packet limit
        // below is not applied.
        if (option == OPT_KILL) {
            g_startMode = START_KILL;
            return;
        }

        std::string value;
        // A path may be longer than other values; its own limit says so below.
        if (!ReadValue(value, IsFileOption(option) ? kOptionFileMaxBytes : kMaxNameOrValue)) return;
        // Only the two passwords may be empty, which is how a stored password is cleared.
        if (value.empty() && option != OPT_PASS && option != OPT_ADMIN) {
            return Fail(msg::ParameterNoInfo, parameter);
        }
        if (option == OPT_CFG) {
            if (ReadOptionFile(value) == Step::Stop) return;
            // Skips SkipComments, because the cursor now stands at the first slash of the file's
            // text and not after a value.
            continue;
        }
        if ((raceRun ? ApplyRaceRun(option, value) : Apply(option, value)) == Step::Stop) return;
        SkipComments();
    }

    // A master server takes fewer packets per second than a local host.
    const int32_t maxPacketsPerSecond = g_settings.connToMaster != 0 ? 6 : 12;
    // Done after the walk so that the order of pps and usemaster makes no difference: pps=10 with
    // usemaster=yes ends as 6 either way. It also lowers a rate that was in the settings before.
    g_settings.packsPerSec = std::min(g_settings.packsPerSec, maxPacketsPerSecond);
    if (raceRun) CheckRaceRun();
}

// The option of a word; -1 for none. The race runner has start parameters of
// its own: the program's other start parameters are unknown to it.
int32_t CommandLineParser::FindOption(const std::string& name) const {
    // The whole table is searched without stopping. For the program itself the search ends after
    // this table, so the race runner's words stay unknown to it.
    int32_t option = -1;
    for (int32_t i = 0; i < OPT_COUNT; ++i) {
        if (EqualsNoCase(name, kOptionWords[i])) option = i; // the last match wins
    }
    if (!raceRun) return option;
    // Takes out host, join, duve and kill but keeps cfg, so a race run can read its options from a
    // file too.
    if (option >= OPT_HOST && option <= OPT_KILL) return -1;
    for (int32_t i = OPT_COUNT; i < OPT_RACE_RUN_END; ++i) {
        if (EqualsNoCase(name, OptionWord(i))) option = i;
    }
    return option;
}

// A race run needs its name and a race of laps (the options file's race
// length included); practice and timed races never end by themselves.
void CommandLineParser::CheckRaceRun() {
    // Called once the options are all in, so the checks on combinations don't depend on the order
    // they were given in.
    if (raceRun->name.empty()) return Fail("%s", msg::InvalidCommandLine);
    // A watched race is drawn in a window; the race itself is the same.
    if (raceRun->watchView >= 0) {
        // The race option turned graphics off; this turns them back on. Coming last, it also
        // overrides a windowed=no among the options.
        g_graphicsOn = 1;
        g_settings.startWindowed = 1;
    }
    // The hours option is refused in a race run, so a timed length found here was in g_raceSetup
    // before parsing. It is refused even when a replay is to be played, unlike a missing lap
    // count.
    if (HoursFromLengthCode(g_raceSetup.raceLength) != 0)
        return Fail(msg::OutOfBounds, OptionWord(OPT_HOURS));
    // A replay brings its own race length.
    if (raceRun->replayName.empty() && LapsFromLengthCode(g_raceSetup.raceLength) == 0)
        return Fail(msg::OutOfBounds, OptionWord(OPT_LAPS));
    // A hot lap is one driver's.
    if (raceRun->hotLap && raceRun->drivers != 1) return Fail(msg::OutOfBounds, OptionWord(OPT_DRIVERS));
    // Guests and the multiplayer recording belong to a hosted race, which records no .spr.
    if (raceRun->lanPort < 0) {
        // Hosting is told by the port being 0 or more, since port 0 is a valid choice; -1 stands
        // for no hosting.
        if (raceRun->guests > 0) return Fail(msg::OutOfBounds, OptionWord(OPT_GUESTS));
        if (!raceRun->mprName.empty()) return Fail(msg::OutOfBounds, OptionWord(OPT_MPR));
    } else if (!raceRun->sprName.empty() || !raceRun->replayName.empty() || raceRun->hotLap) {
        return Fail(msg::OutOfBounds, OptionWord(OPT_LAN));
    }
}

// The options file replaces the rest of the command line and starts again
// with a start parameter.
CommandLineParser::Step CommandLineParser::ReadOptionFile(const std::string& name) {
    if (!FitsIn(name, kMaxFileValueLength, msg::ConfigFileNameTooLong)) return Step::Stop;
    // The options file must not name another, or itself.
    if (inOptionFile) {
        Fail("%s", msg::ConfigFileNotValid);
        return Step::Stop;
    }
    std::vector<uint8_t> bytes;
    // Paths inside the options file are resolved against the same start folder, not against the
    // folder the file lies in.
    const std::string path = FromStartFolder(name);
    if (!FileExists(path.c_str()) || !platform::ReadWholeFile(path, bytes)) {
        Fail(msg::ConfigFileNotFound, name.c_str());
        return Step::Stop;
    }
    if (bytes.size() > kOptionFileMaxBytes) {
        Fail("%s", msg::ConfigFileTooLong);
        return Step::Stop;
    }
    if (bytes.empty()) {
        Fail("%s", msg::ConfigFileEmpty);
        return Step::Stop;
    }
    // Parse checks the first character of its text only once, before its loop, so a text put in
    // place during the loop has to be checked here. It also makes sure that the text is not empty
    // after the cut at a zero byte.
    if (bytes[0] != '/') {
        Fail("%s", msg::ConfigFileNotValid);
        return Step::Stop;
    }
    // A zero byte ends the options, as it ends any text.
    text.assign(bytes.begin(), std::find(bytes.begin(), bytes.end(), uint8_t{0}));
    // The walk starts over: messages count the file's options from 1, and the file must open with
    // a start parameter of its own. Since cfg can only come first, no other option has been
    // applied yet.
    cursor = 0;
    parameter = 0;
    startSeen = false;
    inOptionFile = true;
    optionEnds.clear(); // the file's options are split at slashes
    return Step::Next;
}

// Handles the race runner's own words and the shared options that a race run limits or refuses;
// the rest fall through to Apply, so they act as they do in the program.
CommandLineParser::Step CommandLineParser::ApplyRaceRun(int32_t option, const std::string& value) {
    RaceRunOptions& run = *raceRun;
    int32_t n = 0;
    switch (option) {
    case OPT_RACE:
        // The name names the results file.
        if (!IsPlainFileName(value, kMaxRaceRunNameSize)) {
            Fail(msg::ParameterInvalid, parameter);
            break;
        }
        run.name = value;
        g_graphicsOn = 0;
        g_hostLevel = HOST_LEVEL_ORDINARY;
        g_startMode = START_RACE_RUN;
        break;
    case OPT_DRIVERS:
        if (Number(value, option, 1, kSinglePlayerLimit, n)) run.drivers = n;
        break;
    case OPT_SEED:
        if (Number(value, option, 0, 65535, n)) run.seed = n;
        break;
    case OPT_MAXSTEPS:
        // 0 is refused as a value, so a maxSteps of 0 can only mean that the option was not given.
        if (Number(value, option, 1, INT32_MAX, n)) run.maxSteps = n;
        break;
    case OPT_RLWAIT:
        if (Number(value, option, 1, 8, n)) run.programWait = n;
        break;
    case OPT_WATCH:
        run.watchView = ViewModeOfWord(value.c_str());
        if (run.watchView < 0) Fail(msg::ParameterInvalid, parameter);
        break;
    case OPT_SPR:
        // The recording is saved under this name, made plain, at the run's end.
        run.sprName = MakePlainReplayName(value.c_str());
        // The length is tested on the name as MakePlainReplayName returns it, not on the value
        // typed; a name that comes back empty is refused too.
        if (run.sprName.empty() || run.sprName.size() >= kReplayNameLimit) Fail(msg::ParameterInvalid, parameter);
        break;
    case OPT_REPLAY: {
        // data/spr/<name>.spr (<name>.mpr: the multiplayer replay) is played instead of a race being run.
        std::string name = value;
        // The size test keeps ".mpr" alone from counting as a suffix, which would leave an empty
        // name. "lap.mpr" has 7 characters and is cut to "lap". The suffix must be in small
        // letters.
        run.replayIsMpr = name.size() > 4 && name.ends_with(".mpr");
        if (run.replayIsMpr) name.resize(name.size() - 4);
        if (!IsPlainFileName(name, kReplayNameLimit)) {
            Fail(msg::ParameterInvalid, parameter);
            break;
        }
        run.replayName = name;
        break;
    }
    case OPT_SEEKS:
        if (!ParseReplaySeeks(value, run.seeks)) Fail(msg::ParameterInvalid, parameter);
        break;
    case OPT_HOTLAP:
        // Accepts exactly "yes", in small letters, unlike the yes/no options that go through
        // Keyword. To race without a hot lap the option is left out.
        if (value != "yes") Fail(msg::ParameterInvalid, parameter);
        run.hotLap = true;
        break;
    case OPT_LAN:
        if (Number(value, option, 0, 65535, n)) run.lanPort = n;
        break;
    case OPT_GUESTS:
        if (Number(value, option, 1, kMaxRunGuests, n)) run.guests = n;
        break;
    case OPT_MPR:
        // The hosted race's recording is saved under this name, made plain, at the run's end.
        run.mprName = MakePlainReplayName(value.c_str());
        if (run.mprName.empty() || run.mprName.size() >= kReplayNameLimit) Fail(msg::ParameterInvalid, parameter);
        break;
    case OPT_LAPS:
        // Starts at 1 where the program's own laps option allows 0, since a race run has to end by
        // itself.
        if (Number(value, option, 1, 1000, n)) g_raceSetup.raceLength = RaceLengthCodeForLaps(n);
        break;
    case OPT_HOURS:
        Fail(msg::OutOfBounds, OptionWord(option));
        break;
    case OPT_DEDICATED:
        // Never with graphics or a host's terminal.
        Fail(msg::ParameterInvalid, parameter);
        break;
    case OPT_CARS: {
        uint32_t mask = 0;
        if (!ParseCarMask(value.c_str(), mask)) {
            Fail("%s", msg::InvalidCarsOption);
            break;
        }
        // The mask is kept for handing out cars to the drivers; Apply then parses the same value
        // again for the race rules.
        run.carMask = mask;
        return Apply(option, value); // the cars allowed as well
    }
    default:
        return Apply(option, value);
    }
    return failed ? Step::Stop : Step::Next;
}

// Writes each accepted value straight into the global settings. Cases check first and store
// afterwards, so a refused value leaves its own setting as it was.
CommandLineParser::Step CommandLineParser::Apply(int32_t option, const std::string& value) {
    ConfigSettings& s = g_settings;
    int32_t n = 0;
    const auto stopIfFailed = [this] { return failed ? Step::Stop : Step::Next; };

    switch (option) {
    case OPT_HOST:
        // A host name that is too long is shortened with a message and the start goes on, while
        // join below refuses one, since a shortened name would no longer be the one asked for.
        if (value.size() >= sizeof s.gameName) AddSystemLine(msg::HostNameTruncated, kColourError);
        SetText(s.gameName, value);
        // Clears the stored password and car limits, so a host started from the command line has
        // only those its later options give.
        s.gamePass[0] = '\0';
        s.mpRules = static_cast<int32_t>(kCarMaskAll);
        g_startMode = START_HOST;
        break;
    case OPT_JOIN:
        if (!FitsIn(value, sizeof s.serverName - 1, msg::HostNameTooLong)) break;
        SetText(s.serverName, value);
        s.serverPass[0] = '\0';
        s.addressName = 1;
        g_startMode = START_JOIN;
        break;
    case OPT_DUVE:
        if (!FitsIn(value, 47, msg::ReplayNameTooLong)) break;
        SetText(g_pendingReplay.name, value);
        g_pendingReplay.fromCommand = 1;
        g_graphicsOn = 0;
        g_startMode = START_REPLAY_CHECK;
        AwaitReplayCheckResult();
        break;
    case OPT_GAMEPASS:
        if (FitsIn(value, 23, msg::GamePasswordTooLong))
            SetText(g_multiplayerOptions.onlineAccountPassword, value);
        break;
    case OPT_USEMASTER:
        // Both "yes" (1) and "hidden" (2) are nonzero and so bring the lower packet limit at the
        // end of Parse.
        if (Keyword(value, option, kUseMasterWords, n)) s.connToMaster = n;
        break;
    case OPT_PASS:
        if (!FitsIn(value, 15, msg::PasswordTooLong)) break;
        // A copy started as a player only joins: its password is the host's.
        if (g_startMode == START_JOIN || startOption == OPT_PLAYER)
            SetText(s.serverPass, value);
        else
            SetText(s.gamePass, value);
        break;
    case OPT_ADMIN:
        if (!FitsIn(value, 15, msg::AdminPasswordTooLong)) break;
        // On a join the admin password goes into the same field as the pass option's, so the later
        // of the two counts.
        if (g_startMode == START_JOIN)
            SetText(s.serverPass, value);
        else
            SetText(s.gameAdmin, value);
        break;
    case OPT_IP: {
        // Kept in cfg.txt for every later start: four dotted numbers or nothing.
        uint32_t address = 0;
        if (!FitsIn(value, 15, msg::IpAddressTooLong)) break;
        if (platform::ParseDottedAddress(value, address))
            SetText(s.gameIp, value);
        else
            Fail(msg::OutOfBounds, OptionWord(option));
        break;
    }
    // The number is written back as text, which drops leading blanks: " 80" is stored as "80".
    case OPT_PORT:
        // 0 lets the system pick a free port.
        if (FitsIn(value, 5, msg::PortTooLong) && Number(value, option, 0, 65535, n))
            SetText(s.gamePort, std::to_string(n));
        break;
    case OPT_TRACK: {
        // Two letters, a configuration digit and "R" for reversed: "PI4R".
        const int track =
            value.size() == 3 || value.size() == 4 ? FindTrackByCode(value.substr(0, 2).c_str()) : -1;
        if (track < 0) {
            Fail("%s", msg::UnknownTrack);
            break;
        }
        const TrackTableEntry& entry = TrackTable()[track];
        // For "PI4R" the code is "PI", the configuration '4' - '0' = 4, and the fourth character
        // makes it reversed. The checks below come before any setting is written, and value[3] is
        // read only when there are four characters.
        const int config = value[2] - '0';
        const bool reversed = value.size() == 4;
        if (config < 1 || config > entry.configCount || (reversed && value[3] != 'R' && value[3] != 'r')) {
            Fail("%s", msg::UnknownTrackConfig);
            break;
        }
        SetText(s.mapName, entry.name);
        s.config = config;
        // Asking for reversed on a configuration that can't be reversed is no error: the track is
        // set with flip 0. The index is in range because config was checked above.
        s.flip = reversed && entry.reversible[config - 1] ? 1 : 0;
        break;
    }
    case OPT_WEATHER:
        // Given as 1 to 4, stored as 0 to 3.
        if (Number(value, option, 1, 4, n)) s.lighting = n - 1;
        break;
    case OPT_CARS: {
        uint32_t mask = 0;
        if (!ParseCarMask(value.c_str(), mask)) {
            Fail("%s", msg::InvalidCarsOption);
            break;
        }
        s.mpRules = static_cast<int32_t>(mask);
        g_multiplayerOptions.hostListCarFilter = mask;
        break;
    }
    case OPT_MAXGUESTS:
        if (!Number(value, option, 1, 47, n)) break;
        // The host takes a connection too, so 10 guests make 11 connections. Admin slots are then
        // held to one less than the guests: with 10 guests, at most 9.
        s.maxConns = n + 1;
        if (s.adminSlots >= n - 1) s.adminSlots = n - 1;
        break;
    case OPT_ADMINSLOTS:
        // The same limit as under maxguests, worked out from connections: 11 - 2 = 9 for 10
        // guests. With both cases applying it, the two options may come in either order.
        if (Number(value, option, 0, 8, n)) s.adminSlots = std::min(n, s.maxConns - 2);
        break;
    case OPT_CARSMAX:
        if (Number(value, option, 1, 32, n)) s.carsInRace = n;
        break;
    case OPT_CARSHOST:
        if (Number(value, option, 0, 3, n)) s.carsPerHost = n;
        break;
    case OPT_CARSGUEST:
        if (Number(value, option, 0, 3, n)) s.carsPerGuest = n;
        break;
    case OPT_PPS:
        if (Number(value, option, 3, 12, n)) s.packsPerSec = n;
        break;
    case OPT_QUAL:
        if (Number(value, option, 0, 60, n)) g_raceSetup.qualifyingMinutes = n;
        break;
    case OPT_LAPS:
        // Laps and hours share one coded length, so the later of the two replaces the earlier.
        if (Number(value, option, 0, 1000, n)) g_raceSetup.raceLength = RaceLengthCodeForLaps(n);
        break;
    case OPT_HOURS:
        if (Number(value, option, 1, 48, n)) g_raceSetup.raceLength = RaceLengthCodeForHours(n);
        break;
    case OPT_WIND:
        if (Number(value, option, 0, 2, n)) g_raceSetup.wind = n;
        break;
    case OPT_DEDICATED:
        if (!Keyword(value, option, kDedicatedWords, n)) break;
        g_hostLevel = n;
        // Graphics are only turned off here; dedicated=no does not turn them on again.
        if (n >= HOST_LEVEL_DEDICATED) g_graphicsOn = 0;
        break;
    case OPT_VOTE:
    case OPT_SELECT:
    case OPT_MIDRACE:
    case OPT_MUSTPIT:
    case OPT_CANRESET:
    case OPT_FCV:
    case OPT_CRUISE:
        if (!Keyword(value, option, kYesNo, n)) break;
        // Changes the one bit and leaves the other rules alone, so "no" also clears a rule that
        // the settings already had on.
        if (n != 0)
            s.mpFlags |= RaceRuleBit(option);
        else
            s.mpFlags &= ~RaceRuleBit(option);
        break;
    case OPT_RSTMIN:
        if (Number(value, option, 0, 300, n)) g_multiplayerOptions.restartMinSeconds = n;
        break;
    case OPT_RSTEND:
        if (Number(value, option, 0, 300, n)) g_multiplayerOptions.restartEndSeconds = n;
        break;
    case OPT_AUTOKICK:
        if (Keyword(value, option, kAutoKickWords, n)) s.autoKick = n;
        break;
    case OPT_START:
        if (Keyword(value, option, kRaceStartWords, n)) s.raceStart = n;
        break;
    case OPT_RACELINK:
        // No lower bound is needed, since ReadNumber takes no minus sign. The check is made here
        // and not through Number because this option has a message of its own.
        if (!ReadNumber(value, n) || n > 65535)
            Fail("%s", msg::RaceLinkPortOutOfBounds);
        else
            g_raceLinkPortOption = n;
        break;
    case OPT_PLAYER:
        if (value.size() >= sizeof s.plyName) AddSystemLine(msg::PlayerNameTruncated, kColourError);
        SetText(s.plyName, value);
        break;
    case OPT_WINDOWED:
        if (Keyword(value, option, kYesNo, n)) s.startWindowed = n;
        break;
    case OPT_WELCOME: {
        if (!FitsIn(value, kMaxFileValueLength, msg::WelcomeFileNameTooLong)) break;
        const std::string path = FromStartFolder(value);
        if (!FileExists(path.c_str()) || !LoadWelcomeText(path.c_str())) Fail("%s", msg::WelcomeFileNotFound);
        break;
    }
    case OPT_TRACKS: {
        if (!FitsIn(value, kMaxFileValueLength, msg::TracksFileNameTooLong)) break;
        const std::string path = FromStartFolder(value);
        // FitsIn measured the value alone; the start folder may have lengthened it, so the full
        // path is measured again. The >= leaves room for the ending zero. A path too long gets the
        // same message as a missing file.
        if (!FileExists(path.c_str()) || path.size() >= sizeof g_multiplayerOptions.trackListFile)
            Fail("%s", msg::TracksFileNotFound);
        else
            SetText(g_multiplayerOptions.trackListFile, path);
        break;
    }
    case OPT_LOG: {
        if (!FitsIn(value, kMaxFileValueLength, msg::LogFileNameTooLong)) break;
        const std::string path = FromStartFolder(value);
        // The full path is measured again here as well, and before the file is tried for writing.
        if (path.size() >= kLogFileNameSize || !FileIsWritable(path.c_str()))
            Fail("%s", msg::LogFileError);
        else
            StartNamedLog(path.c_str());
        break;
    }
    case OPT_NDEBUG:
        if (Keyword(value, option, kYesNo, n)) SetNetDebugLines(n != 0);
        break;
    case OPT_AUTOSAVE:
        if (Number(value, option, 0, 2, n)) s.mprAutoSave = n;
        break;
    case OPT_MPRDIR:
        if (!FitsIn(value, kDataFolderNameSize - 1, msg::MprFolderNameTooLong)) break;
        // The folder is created only if SetMprFolder accepted the name; either refusal gives the
        // same message.
        if (!SetMprFolder(value) || !EnsureDataFolder(value)) Fail("%s", msg::CouldNotCreateMprFolder);
        break;
    case OPT_LYTDIR:
        if (!FitsIn(value, kDataFolderNameSize - 1, msg::LytFolderNameTooLong)) break;
        if (!SetLayoutFolder(value) || !EnsureDataFolder(value)) Fail("%s", msg::CouldNotCreateLytFolder);
        break;
    }
    return stopIfFailed();
}

} // namespace

// Leaves out the race runner's words. The span points at a constant table, so it stays valid as
// long as the program runs.
std::span<const char* const> CommandLineOptionWords() {
    return kOptionWords;
}

bool IsFileArgument(std::string_view argument) {
    // The empty test comes first because argument[0] must not be read from an empty view; an empty
    // argument therefore counts as a file.
    if (argument.empty() || argument[0] != '/') return true;
    // An absolute path begins with a slash too: a file manager hands files over so.
    return argument.find('=') == std::string_view::npos && KindOfFileText(argument) != PENDING_NONE;
}

void CommandLineFromArguments(std::span<const char* const> arguments, std::vector<std::string>& options,
                              std::string& fileArgument) {
    options.clear();
    fileArgument.clear();
    // Applies only to an argument given alone. Beside others, a path that begins with a slash
    // starts an option, and any other path is added to the option before it.
    if (arguments.size() == 1 && IsFileArgument(arguments[0])) {
        fileArgument = arguments[0];
        return;
    }
    for (const char* argument : arguments) {
        // "/host=My" and "Host" become the one option "/host=My Host". An empty argument is fine
        // here: its first character is the ending zero, so it adds just a blank.
        if (argument[0] == '/' || options.empty())
            options.emplace_back(argument);
        else
            options.back().append(" ").append(argument);
    }
}

void ParseCommandLineOptions(std::span<const std::string> options, const std::string& startFolder,
                             RaceRunOptions* raceRun) {
    // The parser lives only for this call; the results stay in the global settings and in
    // `raceRun`, which the caller owns.
    CommandLineParser parser(startFolder, raceRun);
    parser.RunArguments(options);
}

void ParseCommandLine(const char* text) {
    // With an empty start folder, relative file values are left as they are and so refer to the
    // working folder.
    CommandLineParser parser("", nullptr);
    parser.Run(text != nullptr ? text : "");
}

bool ParseReplaySeeks(std::string_view text, std::vector<ReplaySeekOrder>& seeks) {
    seeks.clear();
    for (;;) {
        const size_t comma = text.find(',');
        // Without a comma, `comma` is npos and the rest of the text is the last pair. In
        // "10:200,300:50" the first round takes "10:200" and removes seven characters, and the
        // second takes "300:50" and returns true.
        const std::string_view pair = text.substr(0, comma);
        const size_t colon = pair.find(':');
        ReplaySeekOrder order;
        // An empty text, or a comma at the end, leaves a pair without a colon and is refused.
        // Pairs are kept in the order given; neither sorting nor a check for repeats is done.
        if (colon == std::string_view::npos || !ParseWholeNumber(pair.substr(0, colon), order.at) ||
            !ParseWholeNumber(pair.substr(colon + 1), order.to)) {
            // Drops the pairs already read, so a caller never sees part of a list.
            seeks.clear();
            return false;
        }
        seeks.push_back(order);
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
}

} // namespace qv

/*
 * Turns the program's arguments into settings fields by way of a table. Each row pairs a switch
 * with a pointer to its field, so the parser needs no code for a particular switch. The argument
 * vector kept by SetProcessArguments is separate: ParseCommandLine works on what its caller passes
 * in.
 */
#include "frontend/CommandLine.h"

#include <cstdlib>
#include <cstring>

#include "core/base/Logger.h"

namespace
{
constexpr const char* kCommandLineSource = "frontend/CommandLine";

using V = GCommandLineValues;

// The unused field pointers stay null; ParseCommandLine picks the pointer by Kind alone, so the
// two must agree.
constexpr GCommandLineSwitch StringSwitch(const char* name, const char* description, GBaseString<char> V::*field)
{
    return {name, description, SWITCH_STRING, nullptr, field, nullptr};
}

constexpr GCommandLineSwitch FlagSwitch(const char* name, const char* description, uint8 V::*field)
{
    return {name, description, SWITCH_FLAG, nullptr, nullptr, field};
}

int gArgumentCount = 0;
// Only the pointer is kept, so the array must outlive its readers.
const char* const* gArguments = nullptr;
} // namespace

// The count in the header must match the rows: too small does not compile, too large leaves zeroed
// rows whose null Switch would reach strcmp.
const GCommandLineSwitch kCommandLineSwitches[kCommandLineSwitchCount] = {
    StringSwitch("-map", "Map file name", &V::MapName),
    FlagSwitch("-movierec", "Enable movie record mode", &V::MovieRecord),
    FlagSwitch("-hidegui", "Hide game gui", &V::HideGui),
    FlagSwitch("-hidedebug", "Hide debug info", &V::HideDebug),
    FlagSwitch("-server", "Start multiplayer server", &V::Server),
    StringSwitch("-connect", "Connect to specified server", &V::ConnectAddress),
    FlagSwitch("-saveskin", "Save skin files", &V::SaveSkin),
    FlagSwitch("-nosound", "Disable all sounds", &V::NoSound),
    FlagSwitch("-nologo", "Disable all logos", &V::NoLogo),
    StringSwitch("-load", "Load a savegame", &V::LoadName),
    FlagSwitch("-lan", "Config multiplayer az lan", &V::Lan),
    FlagSwitch("-coop", "Config multi game as coop", &V::Coop),
};

void ParseCommandLine(GCommandLineValues& values, int argc, const char* const* argv)
{
    for (const GCommandLineSwitch& row : kCommandLineSwitches)
    {
        if (row.Kind == SWITCH_NUMBER)
            values.*row.Number = 0;
        else if (row.Kind == SWITCH_FLAG)
            values.*row.Flag = 0;
    }
    // The first argument is the program itself, so fewer than two means there are no switches; the
    // fields above are cleared even then.
    if (argc < 2 || argv == nullptr)
        return;
    for (int i = 1; i < argc; ++i)
    {
        // A null entry becomes an empty text, which matches no row and ends as an unknown
        // parameter.
        const char* argument = argv[i] != nullptr ? argv[i] : "";
        const GCommandLineSwitch* row = nullptr;
        for (const GCommandLineSwitch& candidate : kCommandLineSwitches)
            if (std::strcmp(candidate.Switch, argument) == 0)
            {
                row = &candidate;
                break;
            }
        GLogger::SetLocation(kCommandLineSource, __LINE__, "GSettings::ParseCommandline");
        // Panic must not return, since row is used right after it.
        if (row == nullptr)
            GLogger::Panic("Unknown command line parameter %s", argument);
        switch (row->Kind)
        {
        case SWITCH_STRING:
            if (i + 1 >= argc || argv[i + 1] == nullptr)
                GLogger::Panic("The switch '%s' needs a string parameter", row->Switch);
            // The next argument is taken whatever it looks like: "-map -lan" sets the map name to
            // "-lan" and leaves Lan at 0.
            values.*row->String = argv[++i];
            break;
        case SWITCH_FLAG:
            values.*row->Flag = 1;
            break;
        case SWITCH_NUMBER:
        {
            // A missing value becomes -1 and so fails the same test as a negative one.
            const int value = (i + 1 < argc && argv[i + 1] != nullptr) ? std::atoi(argv[i + 1]) : -1;
            if (value < 0)
                GLogger::Panic("The switch '%s' needs a non-negative numerical value", row->Switch);
            values.*row->Number = value;
            ++i;
            break;
        }
        }
    }
}

void SetProcessArguments(int argc, const char* const* argv)
{
    gArgumentCount = argc;
    gArguments = argv;
}

int GetProcessArgumentCount()
{
    return gArgumentCount;
}

const char* const* GetProcessArguments()
{
    return gArguments;
}

#pragma once
// The command line: twelve switches read once into the settings object.
// An unknown switch or a switch without its value stops the program.

#include "core/templates/BaseString.h"
#include "platform/Types.h"

// The values the switches set (fields of GSettings).
struct GCommandLineValues
{
    GBaseString<char> MapName;        // -map: first screen a scenario on that map
    uint8 MovieRecord = 0;            // -movierec
    uint8 HideGui = 0;                // -hidegui
    uint8 HideDebug = 0;              // -hidedebug
    uint8 Server = 0;                 // -server: host a multiplayer game
    GBaseString<char> ConnectAddress; // -connect: join that server
    uint8 SaveSkin = 0;               // -saveskin: write the skin files with defaults
    uint8 NoSound = 0;                // -nosound
    uint8 NoLogo = 0;                 // -nologo: no intro movies
    GBaseString<char> LoadName;       // -load: load that saved game
    uint8 Lan = 0;                    // -lan: multiplayer over the LAN, not the lobby
    uint8 Coop = 0;                   // -coop: the multiplayer game is co-operative
};

enum GSwitchKind
{
    SWITCH_NUMBER = 0,
    SWITCH_STRING = 1,
    SWITCH_FLAG = 2,
};

// One row of the switch table. Exactly one of the field pointers is set,
// the one of the row's kind.
struct GCommandLineSwitch
{
    const char* Switch;
    const char* Description; // kept with the table, never shown
    GSwitchKind Kind;
    int32 GCommandLineValues::*Number;
    GBaseString<char> GCommandLineValues::*String;
    uint8 GCommandLineValues::*Flag;
};

constexpr int kCommandLineSwitchCount = 12;
extern const GCommandLineSwitch kCommandLineSwitches[kCommandLineSwitchCount];

// Clears every flag and number, keeps the strings, then reads argv[1..]:
// each argument must be a switch of the table (case-sensitive); string and
// number switches take the next argument; a switch given twice keeps the
// last value. Errors stop the program ("Unknown command line parameter %s",
// "The switch '%s' needs a string parameter", "The switch '%s' needs a
// non-negative numerical value").
void ParseCommandLine(GCommandLineValues& values, int argc, const char* const* argv);

// The program's main hands its arguments over here before anything reads
// them; the settings object parses them when the main window is made.
void SetProcessArguments(int argc, const char* const* argv);
int GetProcessArgumentCount();
const char* const* GetProcessArguments();

/*
 * Checks how ParseCommandLine fills a GCommandLineValues from an argument array, and that
 * GSettings gets the same flags from arguments handed over beforehand. Most tests make a fresh
 * values object, run it through Parse and compare its fields. The switch table is also walked row
 * by row, which pins its order. Bad input ends the process, so those cases run as death tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/CommandLine.h"
#include "frontend/Settings.h"

namespace
{
void Parse(GCommandLineValues& values, std::vector<const char*> args)
{
    // The parser takes index 0 for the program name. Without this entry the first switch of a test
    // would stand there and go unread.
    args.insert(args.begin(), "tessarine");
    ParseCommandLine(values, int(args.size()), args.data());
}

TEST(CommandLine, NoArgumentsClearsFlagsAndKeepsStrings)
{
    GCommandLineValues values;
    // The flags start at 1 so that the check for 0 proves a reset. A string changes only when its
    // switch is given.
    values.Server = 1;
    values.NoLogo = 1;
    values.MapName = "kept";
    Parse(values, {});
    EXPECT_EQ(values.Server, 0);
    EXPECT_EQ(values.NoLogo, 0);
    EXPECT_STREQ(values.MapName.CStr(), "kept");
    EXPECT_STREQ(values.ConnectAddress.CStr(), "");
}

TEST(CommandLine, EverySwitchSetsItsField)
{
    GCommandLineValues values;
    Parse(values, {"-map", "maps/a.map", "-movierec", "-hidegui", "-hidedebug", "-server", "-connect",
                   "10.0.0.2:5000", "-saveskin", "-nosound", "-nologo", "-load", "save1", "-lan", "-coop"});
    EXPECT_STREQ(values.MapName.CStr(), "maps/a.map");
    EXPECT_STREQ(values.ConnectAddress.CStr(), "10.0.0.2:5000");
    EXPECT_STREQ(values.LoadName.CStr(), "save1");
    for (uint8 flag : {values.MovieRecord, values.HideGui, values.HideDebug, values.Server, values.SaveSkin,
                       values.NoSound, values.NoLogo, values.Lan, values.Coop})
        EXPECT_EQ(flag, 1);
}

TEST(CommandLine, TableOrderAndKinds)
{
    const char* names[kCommandLineSwitchCount] = {"-map",      "-movierec", "-hidegui", "-hidedebug",
                                                  "-server",   "-connect",  "-saveskin", "-nosound",
                                                  "-nologo",   "-load",     "-lan",      "-coop"};
    for (int i = 0; i < kCommandLineSwitchCount; ++i)
    {
        const GCommandLineSwitch& row = kCommandLineSwitches[i];
        EXPECT_STREQ(row.Switch, names[i]);
        // Rows 0, 5 and 9 are -map, -connect and -load, the switches that take the next argument
        // as their value.
        const bool isString = i == 0 || i == 5 || i == 9;
        EXPECT_EQ(row.Kind, isString ? SWITCH_STRING : SWITCH_FLAG) << row.Switch;
        EXPECT_EQ(row.String != nullptr, isString) << row.Switch;
        EXPECT_EQ(row.Flag != nullptr, !isString) << row.Switch;
    }
}

TEST(CommandLine, LastValueWins)
{
    GCommandLineValues values;
    Parse(values, {"-map", "first", "-connect", "a", "-map", "second"});
    EXPECT_STREQ(values.MapName.CStr(), "second");
    EXPECT_STREQ(values.ConnectAddress.CStr(), "a");
}

TEST(CommandLine, ValueMayLookLikeASwitch)
{
    GCommandLineValues values;
    // A string switch takes the next argument whatever it looks like, so "-nologo" ends up as the
    // load name and is not read again as a flag.
    Parse(values, {"-load", "-nologo"});
    EXPECT_STREQ(values.LoadName.CStr(), "-nologo");
    EXPECT_EQ(values.NoLogo, 0);
}

TEST(CommandLineDeathTest, ErrorsStopTheProgram)
{
    struct Case
    {
        std::vector<const char*> Args;
        const char* Message;
    };
    // Switches are matched with their case and their leading dash, so "-MAP" and "/map" are as
    // unknown as a bare word.
    const Case cases[] = {
        {{"-map"}, "The switch '-map' needs a string parameter"},
        {{"-nologo", "-connect"}, "The switch '-connect' needs a string parameter"},
        {{"-MAP", "x"}, "Unknown command line parameter -MAP"},
        {{"/map", "x"}, "Unknown command line parameter /map"},
        {{"-nologo", "extra"}, "Unknown command line parameter extra"},
        {{""}, "Unknown command line parameter"},
    };
    for (const Case& c : cases)
    {
        GCommandLineValues values;
        // The parse runs in a child process, so its exit with code 1 does not end the test run.
        // The message is a pattern searched for in the error output, so a part of the text is
        // enough.
        EXPECT_EXIT(Parse(values, c.Args), testing::ExitedWithCode(1), c.Message) << c.Message;
    }
}

// No switch of the table takes a number, but the parser does: a table of
// one number switch shows its rule through the same code path.
TEST(CommandLine, SettingsParseTheHandedOverArguments)
{
    const char* args[] = {"tessarine", "-nologo", "-nosound"};
    SetProcessArguments(3, args);
    GSettings settings;
    settings.ParseCommandline();
    EXPECT_EQ(settings.NoLogo, 1);
    EXPECT_EQ(settings.NoSound, 1);
    EXPECT_EQ(settings.Server, 0);
    // args is a local array, so the handed-over arguments are set back to none before it goes out
    // of scope.
    SetProcessArguments(0, nullptr);
}
} // namespace

/*
 * Runs the program's start-up in forked children and judges it from outside. A test writes startup
 * files into two scratch folders, then a child calls Enter and GCore::Initialize, and the parent
 * checks the exit code, the stderr text and the logs left behind. The files have to be written
 * before EXPECT_EXIT, because the child reads the same folders. The cases cover which startup file
 * is chosen, how the language is put into search paths, where logs go and how old ones are
 * dropped, and what ends the start with exit code 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/base/Logger.h"
#include "core/time/Timer.h"
#include "core/dstruct/Localizer.h"
#include "core/startup/Boot.h"
#include "core/startup/CoreProperties.h"
#include "platform/Cpu.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace
{
// The element count is written from paths.size(), so it agrees with the list; an empty list gives
// a count of 0 and an empty block. Paths and language are inserted as they are, without escaping.
std::string StartupFile(const std::string& language, const std::vector<std::string>& paths, int level = 1)
{
    std::string text = "{\r\n\tstring[] SearchPaths = " + std::to_string(paths.size()) + " \r\n\t{\r\n";
    for (size_t i = 0; i < paths.size(); ++i)
        text += "\t\t\"" + paths[i] + "\"" + (i + 1 < paths.size() ? ", \r\n" : "\r\n");
    text += "\t};\r\n\tstring HomePath = \"home\";\r\n\tint DebugLevel = " + std::to_string(level) +
            ";\r\n\tstring Language = \"" + language + "\";\r\n}";
    return text;
}

// directory_iterator promises no order, so the names are sorted to let tests address them by
// index. A missing folder throws here instead of giving an empty list.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Start-up changes process-wide state (working directory, log, file
// system), so every start runs in a forked child that reports through its
// exit code and the files it leaves in the scratch folders.
class BootTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "fast");
        fs::create_directories(Config / "tessarine");
    }

    // In the child: the scratch folders stand for the working directory and
    // the per-user configuration folder.
    void Enter()
    {
        // These changes happen in the child only, so the environment and working directory of the
        // test process stay as they were.
        setenv("XDG_CONFIG_HOME", Config.Path().c_str(), 1);
        // 90 is distinct from the expected codes 0 and 1 and from the 2 of a failed check.
        if (chdir(Work.Path().c_str()) != 0)
            std::exit(90);
    }

    TempDir Work;
    TempDir Config;
};
} // namespace

TEST_F(BootTest, LocalStartupFileWinsAndLogsGoToLog)
{
    WriteWholeFile(Work / "v7local.ini", StartupFile("DE", {"data/$/", "x$y$"}, 0));
    // The per-user file would stop the start if it were read.
    WriteWholeFile(Config / "tessarine/v7.ini", StartupFile("xx", {}));
    // The language given as "DE" is expected back as "de". Only the first $ of a path is replaced:
    // "data/$/" becomes "data/de/", but "x$y$" becomes "xdey$". The properties are compared before
    // Shutdown, and the exit code adds the check that the timer instance is gone afterwards.
    EXPECT_EXIT(
        {
            Enter();
            GCore::Initialize("QZR", "Tessarine");
            const GCoreProperties& p = GCoreProperties::Get();
            bool ok = p.Language == GBaseString<char>("de") && GLocalizer::Get().GetLanguage() == 3 &&
                      p.SearchPaths.GetCount() == 2 && p.SearchPaths[0] == GBaseString<char>("data/de/") &&
                      p.SearchPaths[1] == GBaseString<char>("xdey$") && GTimerInstance != nullptr &&
                      Platform::IsFlushToZeroEnabled();
            GCore::Shutdown();
            std::exit(ok && GTimerInstance == nullptr ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
    std::vector<std::string> logs = Names(Work / "Log");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(std::regex_match(logs[0], std::regex("QZR_[0-9A-F]{8}_[0-9A-F]{4}_final\\.log")));
    std::string log = ReadWholeFile(Work / "Log/" + logs[0]);
    // Searching backwards from position 0 can match only at the start, so the log must begin with
    // this header.
    EXPECT_EQ(log.rfind("Logging started (log level: 0)\r\nApplication name: Tessarine\r\n\r\n", 0), 0u);
    EXPECT_NE(log.find("<0> CPU supports SSE2\r\n"), std::string::npos);
    EXPECT_NE(log.find("<0> GTimer: NumberOfProcessors = "), std::string::npos);
    EXPECT_FALSE(fs::exists(Config / "tessarine/Log_V7"));
}

TEST_F(BootTest, RotationKeepsFourOldLogsOfTheApplicationOnly)
{
    WriteWholeFile(Work / "v7local.ini", StartupFile("us", {"$"}));
    fs::create_directories(Work / "Log");
    // The files are created out of numerical order, so the expected survivors 3 to 6 can only come
    // from ordering by name, not by creation.
    const char* old[] = {"QZR_00000006_0001_final.log", "QZR_00000001_0001_final.log",
                         "QZR_00000003_0001_final.log", "QZR_00000005_0001_final.log",
                         "QZR_00000002_0001_final.log", "QZR_00000004_0001_final.log",
                         "ABC_00000001_0001_final.log", "notes.txt"};
    for (const char* name : old)
        WriteWholeFile(Work / (std::string("Log/") + name), "x");
    // Here the text put in for $ is "en", not the configured "us".
    EXPECT_EXIT(
        {
            Enter();
            GCore::Initialize("QZR", "Tessarine");
            bool ok = GLocalizer::Get().GetLanguage() == 9 &&
                      GCoreProperties::Get().SearchPaths[0] == GBaseString<char>("en");
            std::exit(ok ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
    std::vector<std::string> logs = Names(Work / "Log");
    // Four old QZR logs, the new one, the ABC log and notes.txt make seven. Capitals sort before
    // small letters, so notes.txt comes last and the new log is at index 5.
    ASSERT_EQ(logs.size(), 7u);
    EXPECT_EQ(logs[0], "ABC_00000001_0001_final.log");
    EXPECT_EQ(logs[1], "QZR_00000003_0001_final.log");
    EXPECT_EQ(logs[4], "QZR_00000006_0001_final.log");
    EXPECT_EQ(logs[6], "notes.txt");
    // The new log ends properly at process exit.
    std::string log = ReadWholeFile(Work / "Log/" + logs[5]);
    EXPECT_NE(log.find("\r\nLogging finished\r\n"), std::string::npos);
}

TEST_F(BootTest, FallbackStartupFileInTheConfigurationFolder)
{
    WriteWholeFile(Config / "tessarine/v7.ini", StartupFile("fr", {}));
    EXPECT_EXIT(
        {
            Enter();
            GCore::Initialize("QZR", "Tessarine");
            std::exit(GLocalizer::Get().GetLanguage() == 1 ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
    // The log folder follows the startup file: a start from the per-user file logs beside it and
    // creates no Log folder in the working directory.
    EXPECT_EQ(Names(Config / "tessarine/Log_V7").size(), 1u);
    EXPECT_FALSE(fs::exists(Work / "Log"));
}

TEST_F(BootTest, StartupStops)
{
    // This case has to run first, while neither folder holds a startup file.
    EXPECT_EXIT(
        {
            Enter();
            GCore::Initialize("QZR", "Tessarine");
        },
        testing::ExitedWithCode(1),
        "Startup file not found! Looked for v7local\\.ini in /.+ and for /.+/v7\\.ini\\. Start the game from its folder");

    WriteWholeFile(Work / "v7local.ini", StartupFile("xx", {}));
    EXPECT_EXIT(
        {
            Enter();
            GCore::Initialize("QZR", "Tessarine");
        },
        testing::ExitedWithCode(1), "GCoreProperties::Load: Unknown language 'xx'");

    // The local file with the unknown language is still there, yet the folder message is expected,
    // so the lookup of the per-user folder must fail before that language is reported. The
    // variables are cleared after Enter because Enter sets one of them.
    EXPECT_EXIT(
        {
            Enter();
            unsetenv("XDG_CONFIG_HOME");
            unsetenv("HOME");
            GCore::Initialize("QZR", "Tessarine");
        },
        testing::ExitedWithCode(1), "GetSystemDirectory failed");
}

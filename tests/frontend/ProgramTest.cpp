// The game program as a process: a second start while a game runs shows
// the message and ends with 0 before the core starts (no log), and an
// unknown switch stops the program with exit code 1 and the logged text.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

#include "platform/InstanceLock.h"
#include "support/TempDir.h"

namespace
{
std::string ReadAll(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the program in folder with its configuration folder there too;
// answers the exit code, stderr in err.
int RunProgram(const TempDir& dir, const std::string& arguments, std::string& err)
{
    const std::string command = "cd '" + dir.Path() + "' && XDG_CONFIG_HOME='" + dir.Path() +
                                "/config' SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" TESS_BINARY_DIR
                                "/tessarine' " +
                                arguments + " 2>'" + dir.Path() + "/stderr.txt' >/dev/null";
    const int status = std::system(command.c_str());
    err = ReadAll(dir / "stderr.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A start-up file naming the authored and the generated data.
void WriteStartupFile(const TempDir& dir)
{
    std::ofstream(dir / "v7local.ini") << "{\n\tstring[] SearchPaths = 2\n\t{\n\t\t\"" TESS_SOURCE_DIR
                                          "/data\",\n\t\t\"" TESS_BINARY_DIR
                                          "/data\"\n\t};\n\tstring HomePath = \"home\";\n\tstring CachePath = "
                                          "\"cache\";\n\tint DebugLevel = 1;\n\tstring Language = \"en\";\n}\n";
}
} // namespace

TEST(Program, ASecondStartShowsTheMessageAndEndsWithZeroBeforeTheCoreStarts)
{
    TempDir dir;
    WriteStartupFile(dir);
    int lock = -1;
    std::string failure;
    ASSERT_EQ(Platform::AcquireInstanceLock(dir / "config/tessarine/instance.lock", lock, &failure),
              Platform::GInstanceLock::Acquired)
        << failure;
    std::string err;
    EXPECT_EQ(RunProgram(dir, "-nologo", err), 0);
    EXPECT_NE(err.find("Tessarine is already running!\n\nThe game cannot be started again while it's already "
                       "running!"),
              std::string::npos)
        << err;
    EXPECT_FALSE(std::filesystem::exists(dir / "Log"));
    Platform::ReleaseInstanceLock(lock);
}

TEST(Program, AnUnknownSwitchEndsWithOneAndTheLoggedText)
{
    TempDir dir;
    WriteStartupFile(dir);
    std::string err;
    EXPECT_EQ(RunProgram(dir, "-nologo -bogus", err), 1);
    EXPECT_NE(err.find("-bogus"), std::string::npos) << err;
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "Log"))
        log += ReadAll(entry.path().string());
    EXPECT_NE(log.find("Unknown command line parameter -bogus"), std::string::npos) << log;
    // The lock went with the process.
    int lock = -1;
    EXPECT_EQ(Platform::AcquireInstanceLock(dir / "config/tessarine/instance.lock", lock, nullptr),
              Platform::GInstanceLock::Acquired);
    Platform::ReleaseInstanceLock(lock);
}

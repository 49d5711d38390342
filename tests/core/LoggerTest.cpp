#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <regex>
#include <string>
#include <thread>

#include "DiskSyncSpy.h"
#include "core/base/Logger.h"
#include "platform/Exceptions.h"
#include "support/TempDir.h"

namespace
{
// Opens a fresh log in a scratch folder and closes it at the end, so each
// test reads exactly its own lines.
class LoggerTest : public testing::Test
{
protected:
    void Open(int level)
    {
        GLogger::OpenLogFile(LogPath().c_str(), "Tessarine", level);
    }
    std::string Close()
    {
        GLogger::CloseLogFile();
        return ReadWholeFile(LogPath());
    }
    std::string LogPath() const { return Dir / "test.log"; }
    // The children of these death tests must write into this test's own
    // scratch folder, so they are forked rather than re-executed.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
    void TearDown() override
    {
        GLogger::SetLocation(nullptr, 0, nullptr);
        GLogger::CloseLogFile();
    }
    TempDir Dir;
};

constexpr const char* kHeader = "Logging started (log level: 1)\r\nApplication name: Tessarine\r\n\r\n";
constexpr const char* kFooter = "\r\nLogging finished\r\n";
} // namespace

TEST_F(LoggerTest, LineFormatsAndLevels)
{
    Open(1);
    GLogger::SetLocation("io/x", 12, "GFoo::Bar");
    GLogger::Message(0, "abc");
    GLogger::Message(1, "plain %d", 7);
    // Above the level: nothing written, but the pending location is used up.
    GLogger::SetLocation("io/y", 5, "GFoo::Baz");
    GLogger::Message(2, "hidden");
    GLogger::Message(1, "after");
    GLogger::SetLocation("a.cpp", 3, "A::B");
    GLogger::Warning("careful %s", "now");
    GLogger::Warning("unlocated");
    GLogger::Write("raw %s", "line");
    EXPECT_EQ(Close(), std::string(kHeader) +
                           "io/x(12): GFoo::Bar: <0> abc\r\n"
                           "<1> plain 7\r\n"
                           "<1> after\r\n"
                           "a.cpp(3): A::B: <Warning> careful now\r\n"
                           "<Warning> unlocated\r\n"
                           "raw line\r\n" +
                           kFooter);
}

TEST_F(LoggerTest, LocationFormsPrintTheSameWay)
{
    // The current-line form takes the line of its own use; a fixed row
    // prints its own line whatever the source's is; a template row takes
    // the instance's function text.
    static constexpr GLogLocation kFixed{"io/fixed", 116, "GFoo::Fixed"};
    static constexpr GLogLine kShared{"io/shared", 42};
    Open(1);
    const int here = __LINE__ + 1;
    G_LOG_LOCATION("io/here", "GFoo::Here");
    GLogger::Message(0, "a");
    GLogger::SetLocation(kFixed);
    GLogger::Warning("b");
    GLogger::SetLocation(kShared, "GBar<int>::Pop");
    GLogger::Message(1, "c");
    GLogger::Message(1, "d");
    EXPECT_EQ(Close(), std::string(kHeader) + "io/here(" + std::to_string(here) +
                           "): GFoo::Here: <0> a\r\n"
                           "io/fixed(116): GFoo::Fixed: <Warning> b\r\n"
                           "io/shared(42): GBar<int>::Pop: <1> c\r\n"
                           "<1> d\r\n" +
                           kFooter);
}

TEST_F(LoggerTest, WarningsIgnoreTheLevelAndOutsideTextIsNotAFormat)
{
    Open(-5);
    GLogger::Message(0, "not written");
    GLogger::Warning("%s", "100%d %s %n");
    std::string log = Close();
    EXPECT_EQ(log.find("not written"), std::string::npos);
    EXPECT_NE(log.find("<Warning> 100%d %s %n\r\n"), std::string::npos);
}

TEST_F(LoggerTest, LongTextIsCutToTheLine)
{
    Open(1);
    std::string longText(3000, 'x');
    GLogger::Message(0, "%s", longText.c_str());
    GLogger::Warning("%s", longText.c_str());
    std::string log = Close();
    std::regex message("<0> (x+)\r\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, message));
    EXPECT_EQ(m.length(1), 1024 - 4);
    std::regex warning("<Warning> (x+)\r\n");
    ASSERT_TRUE(std::regex_search(log, m, warning));
    EXPECT_EQ(m.length(1), 1023);
}

TEST_F(LoggerTest, OpenFailureLeavesLevelAndNoLog)
{
    GLogger::OpenLogFile((Dir / "missing/dir/x.log").c_str(), nullptr, 3);
    EXPECT_FALSE(GLogger::IsOpen());
    EXPECT_EQ(GLogger::GetDebugLevel(), 3);
    GLogger::OpenLogFile(LogPath().c_str(), nullptr, 1);
    EXPECT_EQ(Close(), std::string("Logging started (log level: 1)\r\n\r\n") + kFooter);
}

TEST_F(LoggerTest, PanicWritesLocatedLineShowsBoxAndExitsWithOne)
{
    // The child's stderr carries the box text "Fatal error: function: message".
    EXPECT_EXIT(
        {
            Open(1);
            GLogger::SetLocation("core/templates/Array", 116, "GArray<int>::Remove");
            GLogger::Panic("invalid index (%d) Size = %d", 1, 1);
        },
        testing::ExitedWithCode(1), "Fatal error: GArray<int>::Remove: invalid index \\(1\\) Size = 1");
    // The log ends with the panic line; no "Logging finished" follows.
    std::string log = ReadWholeFile(LogPath());
    EXPECT_EQ(log, std::string(kHeader) +
                       "core/templates/Array(116): GArray<int>::Remove: <Panic> invalid index (1) Size = 1\r\n");
}

TEST_F(LoggerTest, PanicInsideAnExitHandlerStillEndsWithOne)
{
    EXPECT_EXIT(
        {
            Open(1);
            std::atexit([] { GLogger::Panic("second"); });
            GLogger::Panic("first");
        },
        testing::ExitedWithCode(1), "Fatal error: first(.|\n)*Fatal error: second");
    std::string log = ReadWholeFile(LogPath());
    EXPECT_NE(log.find("<Panic> first\r\n"), std::string::npos);
    EXPECT_EQ(log.find("second"), std::string::npos);
}

namespace
{
// Failure detection only: a passing run never waits this long.
constexpr auto kStuck = std::chrono::seconds(10);

int CountCalls(const std::vector<DiskSyncSpy::GEvent>& events, const char* call)
{
    int count = 0;
    for (const DiskSyncSpy::GEvent& event : events)
        count += event.Call == call ? 1 : 0;
    return count;
}
} // namespace

TEST_F(LoggerTest, OtherThreadsLogWhileAWarningIsFlushed)
{
    Open(1);
    // The first flush is held until another thread has logged two lines;
    // were the flush run under the log's lock, that thread would wait.
    std::promise<void> logged;
    std::future<void> loggedFuture = logged.get_future();
    std::thread other;
    bool otherFinished = false;
    DiskSyncSpy::SetFlushHook([&] {
        if (other.joinable())
            return;
        other = std::thread([&logged] {
            GLogger::Message(0, "during the flush");
            GLogger::Write("raw too");
            logged.set_value();
        });
        otherFinished = loggedFuture.wait_for(kStuck) == std::future_status::ready;
    });
    GLogger::Warning("slow disk");
    DiskSyncSpy::SetFlushHook({});
    other.join();
    EXPECT_TRUE(otherFinished);
    const std::string log = Close();
    EXPECT_NE(log.find("<Warning> slow disk\r\n"), std::string::npos);
    EXPECT_NE(log.find("<0> during the flush\r\nraw too\r\n"), std::string::npos);
}

TEST_F(LoggerTest, EachWarningIsFlushedAndWaitingWarningsShareOneFlush)
{
    Open(1);
    DiskSyncSpy::Start();
    GLogger::Message(0, "no flush");
    GLogger::Write("no flush either");
    GLogger::Warning("one");
    GLogger::Warning("two");
    EXPECT_EQ(CountCalls(DiskSyncSpy::Stop(), "fdatasync"), 2);

    // Two warnings written while the first flush runs wait for the next
    // one, which covers both.
    DiskSyncSpy::Start();
    std::thread a, b;
    bool bothWritten = false;
    DiskSyncSpy::SetFlushHook([&] {
        if (a.joinable())
            return;
        a = std::thread([] { GLogger::Warning("from a"); });
        b = std::thread([] { GLogger::Warning("from b"); });
        const auto giveUp = std::chrono::steady_clock::now() + kStuck;
        while (!bothWritten && std::chrono::steady_clock::now() < giveUp)
        {
            const std::string log = ReadWholeFile(LogPath());
            bothWritten = log.find("from a") != std::string::npos && log.find("from b") != std::string::npos;
            std::this_thread::yield();
        }
    });
    GLogger::Warning("first");
    a.join();
    b.join();
    DiskSyncSpy::SetFlushHook({});
    EXPECT_TRUE(bothWritten);
    EXPECT_EQ(CountCalls(DiskSyncSpy::Stop(), "fdatasync"), 2);
    Close();
}

namespace
{
std::string gExitMarker;
}

TEST_F(LoggerTest, PanicOnAnotherThreadEndsTheProcessAtOnce)
{
    // The main thread is still running: the worker must neither show the box
    // nor run the exit handlers under it.
    gExitMarker = Dir / "exit-handlers-ran";
    EXPECT_EXIT(
        {
            Open(1);
            std::atexit([] { WriteWholeFile(gExitMarker, "ran"); });
            std::thread worker([] {
                GLogger::SetLocation("sound/Mixer", 40, "GMixer::Run");
                GLogger::Panic("mixer %s", "failed");
            });
            worker.join();
            std::exit(0);
        },
        testing::ExitedWithCode(1), "Fatal error: GMixer::Run: mixer failed");
    EXPECT_FALSE(std::filesystem::exists(gExitMarker));
    EXPECT_EQ(ReadWholeFile(LogPath()),
              std::string(kHeader) + "sound/Mixer(40): GMixer::Run: <Panic> mixer failed\r\n");
}

namespace
{
int Filter(const Platform::GExceptionInfo& info)
{
    return GLogger::ReportException(info);
}

volatile int gZero = 0;
volatile int* volatile gNull = nullptr;

// The faults must reach the hardware, not the undefined-behaviour checks.
__attribute__((no_sanitize("undefined"))) void Segv(void*) { *gNull = 1; }
__attribute__((no_sanitize("undefined"))) void DivideByZero(void*) { gZero = 10 / gZero; }
void Illegal(void*) { __builtin_trap(); }
// Recurses until the stack runs out (the bound is never reached).
int Recurse(int depth)
{
    volatile char pad[4096];
    pad[0] = static_cast<char>(depth);
    if (depth == gZero - 1)
        return 0;
    return Recurse(depth + 1) + pad[0];
}
void Overflow(void*) { Recurse(0); }

struct SignalCase
{
    const char* Name;
    void (*Body)(void*);
    const char* Text;
};
} // namespace

TEST_F(LoggerTest, HardwareExceptionsAreLoggedAndTheRunIsLeft)
{
    const SignalCase cases[] = {
        {"segv", Segv, "Access violation"},
        {"intdiv", DivideByZero, "Divide overflow"},
        {"trap", Illegal, "Invalid instruction"},
        {"stack", Overflow, "Stack overflow"},
    };
    for (const SignalCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // A real signal in a child: the guarded run is left, the process
        // goes on and ends with the code the entry chooses.
        EXPECT_EXIT(
            {
                Open(1);
                bool completed = Platform::RunGuarded(c.Body, nullptr, Filter);
                GLogger::Write("completed=%d", completed ? 1 : 0);
                std::exit(0);
            },
            testing::ExitedWithCode(0), "");
        std::string log = ReadWholeFile(LogPath());
        std::regex line(std::string("<0> EXCEPTION: ") + c.Text + " \\([0-9A-F]{8}\\)\\.\r\ncompleted=0\r\n");
        EXPECT_TRUE(std::regex_search(log, line)) << log;
    }
}

TEST_F(LoggerTest, ExceptionTextsByCode)
{
    const struct
    {
        uint32 Code;
        const char* Text;
    } cases[] = {
        {0xC0000005u, "Access violation"},        {0xC0000006u, "In page error"},
        {0xC000001Du, "Invalid instruction"},     {0xC0000096u, "Invalid instruction"},
        {0xC000008Cu, "Array bounds exceeded"},   {0xC000008Du, "Floating-point exception"},
        {0xC0000093u, "Floating-point exception"}, {0xC0000094u, "Divide overflow"},
        {0xC0000095u, "Divide overflow"},         {0xC00000FDu, "Stack overflow"},
        {0x80000003u, "Oh no, the cloak is on fire"},
    };
    Open(0);
    for (const auto& c : cases)
        EXPECT_EQ(GLogger::ReportException({c.Code, 0x123456789ABCDEF0ull}), 1);
    std::string log = Close();
    for (const auto& c : cases)
        EXPECT_NE(log.find(std::string("<0> EXCEPTION: ") + c.Text + " (9ABCDEF0).\r\n"), std::string::npos)
            << c.Text;
}

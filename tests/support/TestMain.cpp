// Test entry. Death tests fork at the statement ("fast"): the child holds
// the test's state up to that point and nothing else, and re-running the
// whole binary for each case (with every fixture's engine start-up) made the
// misuse tables of the engine the slowest tests of the suite, most of all
// under the sanitizers. Tests that need a clean process set their own style.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include "support/RunFolder.h"

// CTest runs one suite per process (tests/support/SuiteEntries.cmake) and
// reports the entry as skipped on this code: only when every case that ran
// skipped and nothing failed, so a skip never hides a failure beside it.
constexpr int kEverythingSkipped = 77;

// Set in the folder's maker and seen by every process it starts.
constexpr const char* kRunFolderVariable = "TESS_TEST_RUN_FOLDER";

// The run's folder and the process that made it, as plain data: removed at
// exit after the statics made during the run, which may still write there.
char gRunFolder[4096];
pid_t gRunFolderMaker = 0;

void RemoveRunFolder()
{
    // A death test's forked child may exit through here too.
    if (gRunFolderMaker != ::getpid())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(gRunFolder, ignored);
}

// Every scratch folder of a run goes below one folder made here (as TMPDIR)
// and removed with the run: the child of a death test in a clean process
// makes its own fixture's folders and dies without their destructors. A
// process started by the run keeps the run's folder.
void MakeRunFolder()
{
    if (std::getenv(kRunFolderVariable) != nullptr)
        return;
    if (!MakeTemporaryRunFolder("tess-run", gRunFolder))
        return;
    ::setenv(kRunFolderVariable, gRunFolder, 1);
    gRunFolderMaker = ::getpid();
    std::atexit(RemoveRunFolder);
}

int main(int argc, char** argv)
{
    MakeRunFolder();
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "fast");
    const int result = RUN_ALL_TESTS();
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    if (result == 0 && run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count())
        return kEverythingSkipped;
    return result;
}

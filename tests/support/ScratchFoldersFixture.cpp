// The program behind the check that a test run leaves no scratch folder
// (check-scratch-folders.cmake): a fixture's folder made in a death test's
// child that starts afresh, which dies without its destructors, and one made
// in the run itself.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/TempDir.h"

class ScratchFolders : public testing::Test
{
protected:
    TempDir Dir;
};

TEST_F(ScratchFolders, ADeathTestInACleanProcessKeepsItsFolderInTheRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            WriteWholeFile(Dir / "left", "by the child");
            std::_Exit(3);
        },
        testing::ExitedWithCode(3), "");
}

TEST_F(ScratchFolders, TheRunsOwnFolderIsRemovedWithIt)
{
    WriteWholeFile(Dir / "kept", "by the run");
    EXPECT_EQ(ReadWholeFile(Dir / "kept"), "by the run");
}

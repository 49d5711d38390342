// Test entry. Death tests fork at the statement ("fast"): the child holds
// the test's state up to that point and nothing else, and re-running the
// whole binary for each case (with every fixture's engine start-up) made the
// misuse tables of the engine the slowest tests of the suite, most of all
// under the sanitizers. Tests that need a clean process set their own style.
#include <gtest/gtest.h>

// CTest runs one suite per process (tests/support/SuiteEntries.cmake) and
// reports the entry as skipped on this code: only when every case that ran
// skipped and nothing failed, so a skip never hides a failure beside it.
constexpr int kEverythingSkipped = 77;

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "fast");
    const int result = RUN_ALL_TESTS();
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    if (result == 0 && run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count())
        return kEverythingSkipped;
    return result;
}

// Test entry. Death tests fork at the statement ("fast"): the child holds
// the test's state up to that point and nothing else, and re-running the
// whole binary for each case (with every fixture's engine start-up) made the
// misuse tables of the engine the slowest tests of the suite, most of all
// under the sanitizers. Tests that need a clean process set their own style.
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "fast");
    return RUN_ALL_TESTS();
}

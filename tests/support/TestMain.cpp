// Test entry: death tests fork and re-run the test binary ("threadsafe"), so
// a fatal stop in one test cannot disturb the process state of another.
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}

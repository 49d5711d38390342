// The switch that turns a display test's skip into a failure on CI.
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "support/DisplaySkip.h"

namespace
{
// Sets TESS_REQUIRE_DISPLAY for one test and puts back what was there.
class DisplaySkipTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* value = std::getenv("TESS_REQUIRE_DISPLAY"))
            Saved = value;
    }
    void TearDown() override
    {
        if (Saved)
            setenv("TESS_REQUIRE_DISPLAY", Saved->c_str(), 1);
        else
            unsetenv("TESS_REQUIRE_DISPLAY");
    }
    std::optional<std::string> Saved;
};

void StartWithoutDisplay()
{
    SKIP_WITHOUT_DISPLAY() << "no OpenGL 4.5 context: test";
}

TEST_F(DisplaySkipTest, RequiredDisplayTurnsTheSkipIntoAFailure)
{
    for (const char* value : {"1", "yes"})
    {
        setenv("TESS_REQUIRE_DISPLAY", value, 1);
        EXPECT_FATAL_FAILURE(StartWithoutDisplay(), "TESS_REQUIRE_DISPLAY is set\nno OpenGL 4.5 context: test");
    }
}

TEST_F(DisplaySkipTest, WithoutTheSwitchTheTestSkips)
{
    for (const char* value : {static_cast<const char*>(nullptr), "", "0"})
    {
        if (value == nullptr)
            unsetenv("TESS_REQUIRE_DISPLAY");
        else
            setenv("TESS_REQUIRE_DISPLAY", value, 1);
        EXPECT_FALSE(TessDisplayRequired()) << (value ? value : "(unset)");
        testing::TestPartResultArray results;
        {
            testing::ScopedFakeTestPartResultReporter reporter(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            StartWithoutDisplay();
        }
        ASSERT_EQ(results.size(), 1);
        EXPECT_TRUE(results.GetTestPartResult(0).skipped());
        EXPECT_STREQ(results.GetTestPartResult(0).message(), "No display\nno OpenGL 4.5 context: test");
    }
}
} // namespace

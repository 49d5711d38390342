#pragma once
// Tests that need a window or an OpenGL context skip when the offscreen
// driver cannot give one, so a machine without a usable driver can still
// run the rest. Where a display is required (CI sets TESS_REQUIRE_DISPLAY=1)
// such a machine has a broken driver, and the same statement fails the test
// instead: a CI run must never turn green by skipping everything it draws.
//
//     if (!Started)
//         SKIP_WITHOUT_DISPLAY() << "no OpenGL 4.5 context: " << why;

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

inline bool TessDisplayRequired()
{
    const char* value = std::getenv("TESS_REQUIRE_DISPLAY");
    return value != nullptr && *value != 0 && std::strcmp(value, "0") != 0;
}

#define SKIP_WITHOUT_DISPLAY()                                                                               \
    return GTEST_MESSAGE_(TessDisplayRequired() ? "No display, and TESS_REQUIRE_DISPLAY is set"              \
                                                : "No display",                                              \
                          TessDisplayRequired() ? ::testing::TestPartResult::kFatalFailure                   \
                                                : ::testing::TestPartResult::kSkip)

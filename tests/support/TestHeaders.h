// GoogleTest, which every test file includes, compiled once per build tree
// and reused by every test program (tests/CMakeLists.txt): parsing it was
// the largest share of a test file's compile time. Only system headers
// belong here (the project's own change too often), and only those nearly
// every test file includes: a larger header costs each file more to load
// than it saves (GoogleMock, used by a few files, made every file slower).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

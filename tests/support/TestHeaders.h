// The headers nearly every test file includes, compiled once per build tree
// and reused by every test program (tests/CMakeLists.txt): parsing
// GoogleTest and GoogleMock was most of a test file's compile time. Only
// system headers belong here; the project's own change too often.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

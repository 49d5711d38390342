#pragma once
// The authored maps as the build wrote them into its data/maps (the map
// content maker, run by the build before the tests), copied into a test's
// folder: a picture of a map needs the map's files, not another run of the
// whole generation, which MapContentGenerationTest checks on its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "support/TempDir.h"

inline ::testing::AssertionResult CopyBuildMaps(const TempDir& dir)
{
    std::error_code error;
    std::filesystem::copy(TESS_BINARY_DIR "/data/maps", dir / "maps",
                          std::filesystem::copy_options::recursive, error);
    if (error)
        return ::testing::AssertionFailure() << "cannot copy the build's maps: " << error.message();
    return ::testing::AssertionSuccess();
}

// The authored maps generated twice in one process, each time into a folder
// of its own: the second generation comes after an engine of the first
// folder has set the search paths and the folder is gone, and still loads
// its maps (for their search graphs) against its own folder's data.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/io/FileSystem.h"
#include "support/TempDir.h"
#include "tools/mapcontent/MapContent.h"

TEST(MapContentGenerationTest, GeneratesAgainAfterAnotherFoldersSearchPaths)
{
    for (int round = 0; round < 2; ++round)
    {
        TempDir dir;
        // The doodads and the water the maps place.
        for (const char* folder : {"objects", "workshop", "water"})
            std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/" + folder, dir / folder,
                                  std::filesystem::copy_options::recursive);
        std::string failure;
        ASSERT_TRUE(MapContent::Generate(dir.Path() + "/", &failure)) << failure;
        EXPECT_TRUE(std::filesystem::exists(dir / MapContent::kSkirmishMap)) << round;
        // What a test's engine does next: its own folder searched (a stale
        // setting once the folder goes).
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>(dir.Path().c_str()));
        GetFileSystem().SetSearchPaths(paths, dir.Path().c_str());
    }
    GetFileSystem().SetSearchPaths(GArray<GBaseString<char>>(), "");
}

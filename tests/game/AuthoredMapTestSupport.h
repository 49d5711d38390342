#pragma once
// The authored maps of the build's data loaded as the game loads them:
// the search paths of both data folders, the authored unit prototypes
// and the navigation's map readers.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MapTestSupport.h"
#include "core/base/Error.h"
#include "core/dstruct/Localizer.h"
#include "core/io/FileSystem.h"
#include "game/entities/EntityArchive.h"
#include "game/GameParts.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/navigation/Navigation.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/units/WorldStateHash.h"
#include "game/world/map/MissionVariables.h"
#include "game/world/base/World.h"
#include "support/SearchPaths.h"

inline const std::string kBuildData = std::string(TESS_BINARY_DIR) + "/data";

class AuthoredMapTest : public MapLoadTest
{
protected:
    void Started() override
    {
        MapLoadTest::Started();
        // The maps place the authored doodads of the source tree's data.
        UseScratchSearchPaths(Dir, {kBuildData.c_str(), TESS_SOURCE_DIR "/data"});
    }
    void TearDown() override
    {
        // A case that installs the game parts takes them back: their race
        // unit preload would load the next suite's maps through its own
        // prototypes (and a fake engine without their models).
        RemoveGameParts();
        GetMissionVariables() = GMissionVariables();
        MapLoadTest::TearDown();
    }
    // The authored unit prototypes and the navigation's map readers, undone
    // when the returned object goes.
    struct GAuthoredUnits
    {
        explicit GAuthoredUnits(GEngine& engine) : Registry(engine) { SetUnitPrototypes(&Registry); }
        ~GAuthoredUnits()
        {
            SetMapSectionReader(GStream::MakeTag("GRPH"), nullptr);
            SetUnitPrototypes(nullptr);
        }
        GUnitPrototypeRegistry Registry;
    };
    std::unique_ptr<GAuthoredUnits> UseAuthoredUnits()
    {
        UseScratchSearchPaths(Dir, {kBuildData.c_str(), TESS_SOURCE_DIR "/data"});
        GLocalizer::Get().SetLanguage(0);
        InstallNavigationMapReaders();
        return std::make_unique<GAuthoredUnits>(*Engine);
    }
    // The first soldier and tank of player 0 that no container carries.
    static void FindPlayersSoldierAndTank(const GWorld& world, int32& soldier, int32& tank)
    {
        for (int32 i = 0; i < world.UnitHeap.GetCount(); ++i)
        {
            const GUnit* unit = world.GetUnit(i);
            if (unit == nullptr || unit->Player != 0 || unit->OwnerUnitIdx != -1)
                continue;
            const char* file = unit->GetPrototype()->FileName.CStr();
            if (soldier < 0 && strstr(file, "Ranger.unit") != nullptr)
                soldier = i;
            if (tank < 0 && strstr(file, "Tank.unit") != nullptr)
                tank = i;
        }
    }
    // Loads a map of the build's data with its archive, as the game does.
    bool LoadFromData(const char* mapName)
    {
        GStream* map = GetFileSystem().OpenRead(mapName, nullptr);
        GBaseString<char> archiveName(mapName);
        archiveName.SetExtension("ma2");
        GStream* text = GetFileSystem().OpenRead(archiveName.CStr(), nullptr);
        EXPECT_NE(map, nullptr) << mapName;
        EXPECT_NE(text, nullptr) << archiveName.CStr();
        bool loaded = false;
        if (map != nullptr && text != nullptr)
        {
            GAWorld archive;
            archive.LoadFromStream(*text);
            loaded = World().Load(map, &archive, true, nullptr, nullptr, nullptr, nullptr);
        }
        delete map;
        delete text;
        return loaded;
    }
};

// A saved game in the middle of a run: the game state is written, the logic
// and mission are made afresh over the same world, and the state is read
// back, as loading a saved game of the running mission does. steps: the
// logic frame's world steps the new logic runs (null: the stand-in);
// presentation: the new logic's (null: none, so no physics is stepped).
inline void SaveAndRestartLogic(GWorld& world, std::unique_ptr<GGameLogic>& logic, std::unique_ptr<GMission>& mission,
                                GILogicSteps* steps = nullptr, GILogicPresentation* presentation = nullptr)
{
    GStreamBuffer saved;
    saved.BeginWriteChunk(GStream::MakeTag("SAVE"));
    logic->SaveGameState(saved);
    saved.EndWriteChunk();
    mission.reset();
    logic.reset();
    logic = std::make_unique<GGameLogic>(world, nullptr, steps, presentation);
    mission = std::make_unique<GMission>(world, *logic, nullptr);
    saved.Rewind();
    ASSERT_EQ(saved.BeginReadChunk(), GStream::MakeTag("SAVE"));
    try
    {
        logic->LoadGameState(saved);
    }
    catch (const GError& error)
    {
        FAIL() << error.What();
    }
    saved.EndReadChunk();
}

// The logic and mission a lock-step run plays the loaded map with, the
// mission's script loaded. steps: as for SaveAndRestartLogic.
inline void StartLogicAndMission(GWorld& world, std::unique_ptr<GGameLogic>& logic,
                                 std::unique_ptr<GMission>& mission, GILogicSteps* steps = nullptr)
{
    logic = std::make_unique<GGameLogic>(world, nullptr, steps, nullptr);
    mission = std::make_unique<GMission>(world, *logic, nullptr);
    std::string message;
    ASSERT_TRUE(mission->LoadScript(message)) << message;
}

// One frame of a lock-step run: the game saved and loaded again before the
// frame saveAt, then before(), then the logic frame, whose hash (the
// logic's with the world's fingerprint, its records every recordsEvery
// frames) joins hashes.
inline void PlayHashedFrame(GWorld& world, std::unique_ptr<GGameLogic>& logic, std::unique_ptr<GMission>& mission,
                            int frame, int saveAt, int recordsEvery, std::vector<uint64>& hashes,
                            const std::function<void()>& before = {}, GILogicSteps* steps = nullptr)
{
    if (frame == saveAt)
    {
        SaveAndRestartLogic(world, logic, mission, steps);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    if (before)
        before();
    logic->Update(2 * GGameLogic::kStepMicroseconds);
    hashes.push_back(logic->HashState() ^ WorldStateHash(world, frame % recordsEvery == 0));
}

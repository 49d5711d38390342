#pragma once
// A loaded map's entities for the tests of doodads, roads, lakes and decals:
// the cover-point kinds, the answer to a missing asset as the test sets it,
// and maps written from a world description with doodad models on disk.

#include <filesystem>
#include <string>

#include "MapTestSupport.h"
#include "game/entities/MapEntities.h"
#include "game/entities/WorldBuilder.h"
#include "game/units/FakeUnitPrototypes.h"
#include "game/units/unit/Unit.h"
#include "tools/modelcontent/DoodadModels.h"

using GModelWriters::Box;

constexpr const char* kKneeling = "units/coverpoint kneeling.unit";
constexpr const char* kStanding = "units/coverpoint.unit";

// The answer to a missing asset, as the test sets it.
inline int32 g_MissingAnswer = kMissingAssetKeep;

inline int32 AnswerMissing(int32, const char*, GBaseString<char>*, int32)
{
    return g_MissingAnswer;
}

class MapEntitiesTest : public MapLoadTest
{
protected:
    void Started() override
    {
        MapLoadTest::Started();
        UseProjectData();
        SetUnitPrototypes(&Prototypes);
        Prototypes.Add<GPCoverpointUnit>(kKneeling, 1.0f);
        Prototypes.Add<GPCoverpointUnit>(kStanding, 1.0f);
        g_MissingAnswer = kMissingAssetKeep;
        Description.Map.Width = Description.Map.Height = 64;
        Description.Map.Heights.Resize(65 * 65);
        for (float& h : Description.Map.Heights)
            h = 0.0f;
        std::filesystem::create_directories(Dir / "d");
        std::filesystem::create_directories(Dir / "workshop");
        ASSERT_TRUE(GDoodadModels::SaveDoodad(Dir / "workshop/missing object.4dp", "grey",
                                              {{-50, -50, 0, 50, 50, 100}}, {}, nullptr));
    }
    void TearDown() override
    {
        Made.reset();
        SetUnitPrototypes(nullptr);
        MapLoadTest::TearDown();
    }

    // A doodad model "d/<name>.4dp" of a 3 x 3 unit box (450 source units)
    // with the marks, and its "#Block" node when block is set.
    void Model(const std::string& name, std::initializer_list<GDoodadModels::Mark> marks = {}, bool block = true)
    {
        const Box box{-225, -225, 0, 225, 225, 150};
        ASSERT_TRUE(GDoodadModels::SaveDoodad(Dir / ("d/" + name + ".4dp"), "grey", {box}, marks,
                                              block ? &box : nullptr));
    }
    void Properties(const std::string& file, const char* obstacle, const char* animation)
    {
        ASSERT_TRUE(GDoodadModels::SaveProperties(Dir / file, obstacle, animation));
    }
    // Appends a placed doodad to the archive: its slot.
    int32 Place(const char* name, float x, float z)
    {
        GAWorld& archive = Description.Archive;
        archive.DoodadHeap.Add(1);
        GADoodad& record = archive.Doodads[archive.Doodads.AddEmpty()];
        record.Name = name;
        record.Pos = GPoint2(x, z);
        return archive.DoodadHeap.GetCount() - 1;
    }
    bool LoadDescription()
    {
        Renew();
        GStreamBuffer map, text;
        GWorldBuilder::WriteMap(Description, map, text);
        map.Rewind();
        text.Rewind();
        GAWorld archive;
        archive.LoadFromStream(text);
        return World().Load(&map, &archive, false, nullptr, nullptr, AnswerMissing, nullptr);
    }
    GHeap<GWDoodad>& Doodads() { return World().GetMapEntities().Doodads; }
    std::string PrototypeOf(int32 unit)
    {
        GUnit* live = World().GetUnit(unit);
        return live != nullptr ? live->GetPrototype()->FileName.CStr() : "";
    }

    FakePrototypes Prototypes;
    GWorldDescription Description;
};

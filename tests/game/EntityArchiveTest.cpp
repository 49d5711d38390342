/*
 * Checks the world archive in both directions: restoring archived records into live heaps, and
 * validating, writing and reading the archive itself. An archived heap is a byte per slot, nonzero
 * for a used one, beside a dense array holding a record per used slot in slot order. Records refer
 * to each other by slot number, not by position in that array, so a restore has to keep the
 * numbers. Loading an archive also replaces the process-wide mission settings, which the tests
 * that load one successfully set back to defaults at their end.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "game/entities/EntityArchive.h"

namespace
{
// A world object as the kinds' owners write them: refuses the names it
// cannot find and records what the restore did to it.
class TestObject : public GADoodad
{
public:
    // Returning false makes the restore drop the record, which lets a case lose a record by naming
    // it "missing". The flag is stored to show that the restore passes its own argument through.
    bool Validate(bool building) override
    {
        LastArgument = building;
        return Name.CompareCStr("missing", false) != 0;
    }
    void InitializeInternal(int32 slot) override { InitialisedSlot = slot; }
    void Refresh() override { ++Refreshes; }

    bool LastArgument = false;
    // No slot has the number -1, so an object the restore never initialised stands out.
    int32 InitialisedSlot = -1;
    int Refreshes = 0;
};
} // namespace
// The unnamed namespace is closed here and opened again below, so that both macros expand at
// global scope and ahead of the first heap of this type.
G_RELOCATABLE(TestObject)
G_TYPE_NAME(TestObject, "class TestObject")

namespace
{
// Builds a slot map: {1, 0, 1} means that slots 0 and 2 are used and slot 1 is free.
GArray<uint8> Bytes(std::initializer_list<uint8> values)
{
    GArray<uint8> out;
    for (uint8 v : values)
        out.Add(v);
    return out;
}

// Builds the dense record array that goes with a slot map. The other members keep their
// constructor values.
GArray<GADoodad> Records(std::initializer_list<const char*> names)
{
    GArray<GADoodad> out;
    for (const char* name : names)
        out[out.AddEmpty()].Name = name;
    return out;
}
} // namespace

TEST(EntityArchiveTest, RestoreKeepsArchivedSlots)
{
    // A dropped record still uses up its slot: with {1, 1, 1} and "missing" in the middle, "c"
    // lands in slot 2 and slot 1 becomes free. NextAdd is the slot a later Add must hand out. With
    // {0, 1, 0, 0} the slots 0, 2 and 3 are free and 3 is expected; with no slots at all the heap
    // grows to slot 0.
    const struct
    {
        const char* Name;
        GArray<uint8> Used;
        GArray<GADoodad> Records;
        std::vector<int> UsedSlots;
        int NextAdd;
    } cases[] = {
        {"free slot between", Bytes({1, 0, 1}), Records({"a", "b"}), {0, 2}, 1},
        {"dropped record keeps others' slots", Bytes({1, 1, 1}), Records({"a", "missing", "c"}), {0, 2}, 1},
        {"trailing free slots", Bytes({0, 1, 0, 0}), Records({"a"}), {1}, 3},
        {"nothing", Bytes({}), Records({}), {}, 0},
    };
    for (const auto& c : cases)
    {
        GHeap<TestObject> heap;
        int progress = 0;
        GRestoreHeap(heap, c.Used, c.Records, true, [&progress]() { ++progress; });
        std::vector<int> used;
        // The search begins after the given index, so -1 starts at slot 0, and a negative result
        // ends the walk.
        for (int i = heap.FindNextUsed(-1); i >= 0; i = heap.FindNextUsed(i))
        {
            used.push_back(i);
            EXPECT_EQ(heap[i].InitialisedSlot, i) << c.Name;
            EXPECT_EQ(heap[i].Refreshes, 1) << c.Name;
            EXPECT_TRUE(heap[i].LastArgument) << c.Name;
            EXPECT_TRUE(heap[i].IsActive()) << c.Name;
        }
        EXPECT_EQ(used, c.UsedSlots) << c.Name;
        // The callback runs once per object that stays in the heap; the dropped record is not
        // counted.
        EXPECT_EQ(progress, int(c.UsedSlots.size())) << c.Name;
        // The heap is as long as the slot map, with free slots at the end included.
        EXPECT_EQ(heap.GetCount(), c.Used.GetCount()) << c.Name;
        // Comes last because Add changes the heap that the checks above look at.
        EXPECT_EQ(heap.Add(), c.NextAdd) << c.Name;
    }
}

TEST(EntityArchiveTest, RestoreReplacesWhatTheHeapHeld)
{
    GHeap<TestObject> heap;
    heap.Add();
    heap.Add();
    heap[1].Name = "old";
    // Both slots were in use before. The new map frees slot 0 and gives slot 1 to the new record,
    // so nothing of the old content may remain.
    GRestoreHeap(heap, Bytes({0, 1}), Records({"new"}), false);
    EXPECT_FALSE(heap.IsValidIndex(0));
    EXPECT_STREQ(heap[1].Name.CStr(), "new");
}

TEST(EntityArchiveTest, ValidateRefusesIndicesThatNameNoUsedSlot)
{
    const struct
    {
        const char* Name;
        // Spoils one thing in the otherwise consistent world built below, so the error can only
        // come from that change.
        void (*Damage)(GAWorld&);
        const char* Error; // null: accepted
    } cases[] = {
        {"consistent", [](GAWorld&) {}, nullptr},
        {"more used bytes than records", [](GAWorld& w) { w.UnitHeap.Add(1); },
         "Entity archive: unit heap names more used slots than it has records"},
        {"cover unit on a free slot", [](GAWorld& w) { w.Units[0].CoverWUnitIdx = 1; },
         "Entity archive: unit \"u0\" has an invalid cover unit"},
        {"cover unit beyond the heap", [](GAWorld& w) { w.Units[0].CoverWUnitIdx = 9; },
         "Entity archive: unit \"u0\" has an invalid cover unit"},
        {"AI group that is not there", [](GAWorld& w) { w.Buildings[0].AIGroup = 0; },
         "Entity archive: building \"b0\" has an invalid AI group"},
        {"stored unit on a free slot", [](GAWorld& w) { w.Units[1].StoredUnits.Add(1); },
         "Entity archive: unit \"u2\" stores an invalid unit"},
        {"unit stored inside itself", [](GAWorld& w) { w.Units[0].StoredUnits.Add(0); },
         "Entity archive: unit \"u0\" is stored inside itself"},
        {"two units storing each other", [](GAWorld& w) { w.Units[0].StoredUnits.Add(2); },
         "Entity archive: unit \"u0\" is stored inside itself"},
        {"a unit reached by two chains is no loop", [](GAWorld& w) { w.Buildings[0].StoredUnits.Add(2); }, nullptr},
        {"river node of no river", [](GAWorld& w) { w.RiverNodes[0].WRiverIdx = 3; },
         "Entity archive: a river node names an invalid river"},
        {"river over a free node", [](GAWorld& w) { w.Rivers[0].WRiverNodeIndices.Add(1); },
         "Entity archive: river \"r\" names an invalid node"},
        {"position not a number", [](GAWorld& w) { w.Units[0].Pos.x = NAN; },
         "Entity archive: unit \"u0\" has an invalid position"},
    };
    for (const auto& c : cases)
    {
        GAWorld world;
        // Units[0] belongs to slot 0 and Units[1] to slot 2, hence the names "u0" and "u2". An
        // index of 1 therefore names the free slot, although a record with array position 1
        // exists.
        world.UnitHeap = Bytes({1, 0, 1});
        world.Units.AddEmpty();
        world.Units.AddEmpty();
        world.Units[0].Name = "u0";
        world.Units[1].Name = "u2";
        // The valid world already has "u2" storing "u0". When a case lets "u0" store slot 2 the
        // chain closes into a loop, while a building storing slot 2 only adds a second way to
        // reach "u0".
        world.Units[1].StoredUnits.Add(0);
        world.BuildingHeap = Bytes({1});
        world.Buildings[world.Buildings.AddEmpty()].Name = "b0";
        world.RiverNodeHeap = Bytes({1, 0});
        world.RiverNodes.AddEmpty();
        // Node and river name each other, so a case can break either direction by itself.
        world.RiverNodes[0].WRiverIdx = 0;
        world.RiverHeap = Bytes({1});
        world.Rivers[world.Rivers.AddEmpty()].Name = "r";
        world.Rivers[0].WRiverNodeIndices.Add(0);
        c.Damage(world);
        try
        {
            world.Validate();
            // Reached only when Validate did not throw, which is right just for the cases without
            // an error text.
            EXPECT_EQ(c.Error, nullptr) << c.Name << ": accepted";
        }
        catch (const GError& error)
        {
            // An unexpected error ends the test here, before the null text would be compared as a
            // string.
            ASSERT_NE(c.Error, nullptr) << c.Name << ": " << error.What();
            EXPECT_STREQ(error.What(), c.Error) << c.Name;
        }
    }
}

TEST(EntityArchiveTest, TextRoundTripKeepsHeapsAndMissionDefaults)
{
    GAWorld world;
    // Three slots with two records: "rock" is Doodads[1] but stands for slot 2. The free slot in
    // the middle must survive the text as a 0.
    world.DoodadHeap = Bytes({1, 0, 1});
    world.Doodads = Records({"tree", "rock"});
    world.Doodads[1].Pos = GPoint2(12.5f, 3.0f);
    world.AMissionVariables.MissionNameKey = "M1_NAME";
    world.WeatherIdx = 2;
    GStreamBuffer text;
    ASSERT_TRUE(GRTTI::WriteVariablesAsText(&text, GRTTIOf<GAWorld>(), &world, nullptr));
    text.Rewind();

    GAWorld read;
    // Loading fills the archive object and the process-wide mission settings, and both are checked
    // below.
    read.LoadFromStream(text);
    ASSERT_EQ(read.DoodadHeap.GetCount(), 3);
    EXPECT_EQ(read.DoodadHeap[1], 0);
    ASSERT_EQ(read.Doodads.GetCount(), 2);
    EXPECT_STREQ(read.Doodads[1].Name.CStr(), "rock");
    EXPECT_EQ(read.Doodads[1].Pos.x, 12.5f);
    EXPECT_EQ(read.WeatherIdx, 2);
    // Only the key was stored: the rest are the record's defaults, and the
    // process-wide settings are the archive's.
    const GMissionVariables& mission = GetMissionVariables();
    EXPECT_STREQ(mission.MissionNameKey.CStr(), "M1_NAME");
    EXPECT_EQ(mission.MaxNumberOfCivilsOnMap, 30);
    EXPECT_EQ(mission.CivilDangerTimeFrame, 400);
    EXPECT_EQ(mission.PatrolWaitingTimeBase, 5);
    EXPECT_EQ(mission.PatrolWaitingTimeSpread, 3);
    EXPECT_EQ(mission.StartTime, 1000);
    EXPECT_TRUE(mission.Assault);
    GetMissionVariables() = GMissionVariables();
}

// A map's effect substitutions come with its archive into the mission's
// settings, in their order; the next map without any leaves the list
// empty, not the last map's.
TEST(EntityArchiveTest, TheMapsEffectSubstitutionsBecomeTheMissionsAndGoWithIt)
{
    GAWorld withEffects;
    // The path contains a space and the list has two entries, so both quoting and order are
    // tested.
    withEffects.AMissionVariables.MapEffects.Add(GMapEffect{"Rain", "effects/weather/rain heavy.fx"});
    withEffects.AMissionVariables.MapEffects.Add(GMapEffect{"Dust", "effects/weather/dust.fx"});
    const GAWorld without;
    // The order matters: the map without effects comes second, so effects left over from the first
    // would show.
    const struct
    {
        const GAWorld* Archive;
        std::vector<std::pair<std::string, std::string>> Effects;
    } maps[] = {
        {&withEffects, {{"Rain", "effects/weather/rain heavy.fx"}, {"Dust", "effects/weather/dust.fx"}}},
        {&without, {}},
    };
    for (const auto& map : maps)
    {
        GStreamBuffer text;
        ASSERT_TRUE(GRTTI::WriteVariablesAsText(&text, GRTTIOf<GAWorld>(), map.Archive, nullptr));
        text.Rewind();
        // A fresh archive object for each map, so leftovers could only sit in the process-wide
        // settings.
        GAWorld read;
        read.LoadFromStream(text);
        std::vector<std::pair<std::string, std::string>> effects;
        for (const GMapEffect& effect : GetMissionVariables().MapEffects)
            effects.emplace_back(effect.EffectID.CStr(), effect.EffectName.CStr());
        EXPECT_EQ(effects, map.Effects);
    }
    GetMissionVariables() = GMissionVariables();
}

TEST(EntityArchiveTest, DamagedTextThrows)
{
    GStreamBuffer text;
    // Neither the array nor the outer block is closed, and the loader must report that by
    // throwing, not by keeping the part it has read.
    const char* source = "{\r\n\tbyte[] UnitHeap = {1, 2\r\n";
    text.Write(source, uint32(strlen(source)));
    text.Rewind();
    GAWorld world;
    EXPECT_THROW(world.LoadFromStream(text), GError);
}

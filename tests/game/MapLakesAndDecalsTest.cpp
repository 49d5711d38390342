// Lakes, navigation points, decals, effects and objectives of a loaded map,
// with the old sections they are read from.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "MapEntitiesTestSupport.h"
#include "engine/scene/IScene.h"
#include "engine/terrain/Terrain.h"
#include "game/entities/LegacyRecords.h"
#include "game/world/base/MapStream.h"
#include "game/world/map/MapWriter.h"

// --- Lakes ----------------------------------------------------------------------------------

TEST_F(MapEntitiesTest, LakesFloodOnceAndAMissingWaterMaterialMakesNone)
{
    for (const char* water : {"water/greenwater.fluid", "water/nothing.fluid"})
    {
        // The heap entry and the record are added in step: the entry marks a slot as used and the
        // record holds what that slot contains. Lake 0 has a material that exists and lake 1 has
        // one that does not, so one load shows both outcomes.
        Description.Archive.LakeHeap.Add(1);
        GALake& lake = Description.Archive.Lakes[Description.Archive.Lakes.AddEmpty()];
        lake.WaterMaterialName = water;
        lake.Pos = GPoint2(32.0f, 32.0f);
        lake.Yrel = 1.0f;
    }
    ASSERT_TRUE(LoadDescription());
    World().Initialize();
    GHeap<GWLake>& lakes = World().GetMapEntities().Lakes;
    ASSERT_EQ(lakes.GetUsedCount(), 2);
    EXPECT_TRUE(LogHas("Lake 1: water material \"water/nothing.fluid\" not found"));
    // A lake without its material keeps its slot, so the used count stays 2. Only its scene lake
    // is absent, which the index -1 says.
    EXPECT_EQ(lakes[1].SceneLake, -1);
    const int32 first = lakes[0].SceneLake;
    ASSERT_GE(first, 0);
    float bounds[4];
    EXPECT_TRUE(GetWorldScene()->GetLakeBounds(first, bounds));
    // The lake stands 1 above the ground at its position. The loose bound of 0.5 only asks that
    // the water there has risen, not for the exact level.
    EXPECT_GT(World().GetWaterHeight(32.0f, 32.0f), 0.5f);

    // Two refreshes, one rebuild; without a refresh nothing is rebuilt.
    lakes[0].Refresh();
    // The second request comes while the first is still pending. Both must be served by the single
    // update that follows, which clears Changed.
    lakes[0].Refresh();
    lakes[0].UpdateSceneLake();
    EXPECT_FALSE(lakes[0].Changed);
    // The index is read again because a rebuild may hand out another one. Nothing below relies on
    // it being equal to the one from before.
    const int32 second = lakes[0].SceneLake;
    ASSERT_GE(second, 0);
    // With Changed false this update must do nothing. A needless rebuild could show as a new
    // index, and the bounds below must still be found under the old one.
    lakes[0].UpdateSceneLake();
    EXPECT_EQ(lakes[0].SceneLake, second);
    EXPECT_TRUE(GetWorldScene()->GetLakeBounds(second, bounds));
}

// The lake's water is the world's own, written when the map's entities
// start from the lake's flood over the ground, also where the scene draws
// no lake (its water material is missing): every cell the flood wets takes
// the level at its four corners, so the first shore vertex is written too.
// A basin the flood cannot reach and the ground past the shore keep the
// water 1 below the ground. Loading the map again writes the same water.
TEST_F(MapEntitiesTest, LakesWriteTheirWaterAtLoadWithOrWithoutASceneLake)
{
    // Ground 3 with two basins at 0: x 10 to 20 and x 40 to 50, z 10 to 20.
    for (int z = 0; z <= 64; ++z)
        for (int x = 0; x <= 64; ++x)
        {
            // The limits are inclusive, so vertices 10 to 20 lie at 0 and the ground climbs to 3
            // between vertices 20 and 21. Water at level 1 ends a third of the way up that slope,
            // which makes the cell from 20 to 21 wet and its far corner part of the lake.
            const bool basin = z >= 10 && z <= 20 && ((x >= 10 && x <= 20) || (x >= 40 && x <= 50));
            // 64 cells have 65 vertices per row, hence the stride: vertex (10, 10) is entry 10 *
            // 65 + 10 = 660.
            Description.Map.Heights[z * 65 + x] = basin ? 0.0f : 3.0f;
        }
    Description.Archive.LakeHeap.Add(1);
    GALake& lake = Description.Archive.Lakes[Description.Archive.Lakes.AddEmpty()];
    lake.WaterMaterialName = "water/nothing.fluid";
    // The point lies in the first basin, where the ground is 0, so Yrel 1 gives the level 1
    // expected in the table below.
    lake.Pos = GPoint2(15.0f, 15.0f);
    lake.Yrel = 1.0f;
    // Copies the water grid row by row into a plain vector, so the state after one load outlives
    // the next load and can be compared with it as a whole.
    auto water = [&]() {
        std::vector<float> grid;
        for (int z = 0; z <= 64; ++z)
            for (int x = 0; x <= 64; ++x)
                grid.push_back(World().WaterHeights(x, z));
        return grid;
    };
    ASSERT_TRUE(LoadDescription());
    // Ground 0 less 1: until the entities start, the basin has only the default water below its
    // floor.
    EXPECT_EQ(World().GetWaterHeight(15.0f, 15.0f), -1.0f) << "before the entities start";
    World().Initialize();
    EXPECT_EQ(World().GetMapEntities().Lakes[0].SceneLake, -1) << "no scene lake";
    const struct
    {
        // Levels follow from the ground where the flood does not come: (23, 15) is ground 3, so
        // its water is 2, and (45, 15) is the second basin at 0, so its water is -1. The point
        // (15.5, 12.25) lies between vertices whose four corners are all at 1.
        float X, Z, Level;
    } cases[] = {
        {15.0f, 15.0f, 1.0f}, {15.5f, 12.25f, 1.0f}, {10.0f, 10.0f, 1.0f}, {20.0f, 20.0f, 1.0f},
        // The shore vertices of wet cells, then dry ground and the other basin.
        {21.0f, 15.0f, 1.0f}, {15.0f, 9.0f, 1.0f}, {23.0f, 15.0f, 2.0f}, {15.0f, 30.0f, 2.0f},
        {45.0f, 15.0f, -1.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(World().GetWaterHeight(c.X, c.Z), c.Level) << c.X << "," << c.Z;
    // Taken before the second load, since that load writes the grid again.
    const std::vector<float> first = water();
    ASSERT_TRUE(LoadDescription());
    World().Initialize();
    EXPECT_EQ(water(), first);
}

TEST_F(MapEntitiesTest, LegacyLakesTakeTheNewWaterNameAndReplaceTheArchives)
{
    // Two "LAKE" records: a zero byte before the name, and a name whose
    // length's first byte is the byte read first.
    GStreamBuffer payload;
    // A stored heap opens with three words: the number of slots, the first free slot and the
    // number in use. Here that is 2 slots, -1 for no free one, and 2 used.
    payload.WriteU32(2);
    payload.WriteU32(uint32(-1));
    payload.WriteU32(2);
    const struct
    {
        uint32 Version;
        bool Zero;
        const char* Name;
    } records[] = {{GStream::MakeTag("v100"), true, "water/greenwater.ini"},
                   {GStream::MakeTag("v102"), false, "water/greenwater.fluid"}};
    for (const auto& r : records)
    {
        // A used slot starts with this marker, and its record follows directly.
        payload.WriteU32(0x7FFFFFFF);
        payload.BeginWriteChunk(GStream::MakeTag("LAKE"));
        payload.WriteU32(r.Version);
        // Only the v100 record has the extra byte. A reader that expects it in the other record
        // would swallow the first byte of the name's length and misread the rest.
        if (r.Zero)
            GMapStream::WriteByte(payload, 0);
        GMapStream::WriteString(payload, r.Name);
        // The third value, 24, is the one that must come out as Pos.y.
        for (float v : {20.0f, 1.0f, 24.0f, 0.0f, 0.0f})
            payload.WriteFloat(v);
        // The later version stores two more values, seven in place of five, so how much is read
        // has to depend on the version tag.
        if (r.Version != GStream::MakeTag("v100"))
            for (int i = 0; i < 2; ++i)
                payload.WriteFloat(0.0f);
        payload.EndWriteChunk();
    }
    Description.Map.Sections.Add(GMapWriter::MakeSection(GStream::MakeTag("LAKS"), true, payload));
    // The archive gets a lake of its own with a material that does not exist. If it were kept
    // beside the old records or preferred to them, the count or the names checked below would
    // differ.
    Description.Archive.LakeHeap.Add(1);
    Description.Archive.Lakes.AddEmpty();
    Description.Archive.Lakes[0].WaterMaterialName = "water/nothing.fluid";
    ASSERT_TRUE(LoadDescription());

    EXPECT_TRUE(LogHas("Old lake format, resave map file!"));
    GHeap<GWLake>& lakes = World().GetMapEntities().Lakes;
    ASSERT_EQ(lakes.GetUsedCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        // The first record named an .ini file and must come out with the .fluid name. The second
        // already had it and stays as it was.
        EXPECT_STREQ(lakes[i].WaterMaterialName.CStr(), "water/greenwater.fluid");
        EXPECT_EQ(lakes[i].Pos.y, 24.0f);
        EXPECT_GE(lakes[i].SceneLake, 0);
    }
}

TEST_F(MapEntitiesTest, NavigationPointsKeepTheirSlots)
{
    GAWorld& archive = Description.Archive;
    // Three slots with the middle one free, but only two records below: free slots have none. The
    // records go to the used slots in order, so the second record, at x 40, belongs to slot 2 and
    // not to slot 1.
    for (uint8 used : {1, 0, 1})
        archive.NavPointHeap.Add(used);
    for (float x : {10.0f, 40.0f})
    {
        GANavPoint& point = archive.NavPoints[archive.NavPoints.AddEmpty()];
        point.Pos = GPoint2(x, 20.0f);
    }
    ASSERT_TRUE(LoadDescription());
    const GHeap<GWNavPoint>& points = World().GetMapEntities().NavPoints;
    EXPECT_EQ(points.GetUsedCount(), 2);
    EXPECT_FALSE(points.IsValidIndex(1));
    ASSERT_TRUE(points.IsValidIndex(2));
    EXPECT_EQ(points[2].Pos.x, 40.0f);
    EXPECT_TRUE(points[2].IsActive());
}

TEST_F(MapEntitiesTest, DecalsAreLaidOnTheTerrainAndMissingOnesAreAskedAbout)
{
    GAWorld& archive = Description.Archive;
    // Both decals have the same place and height, so the name is the only difference that can
    // decide which one is kept.
    for (const char* name : {"decals/crater.mat", "decals/nothing.mat"})
    {
        archive.DecalHeap.Add(1);
        GADecal& decal = archive.Decals[archive.Decals.AddEmpty()];
        decal.Name = name;
        decal.X = 20;
        decal.Z = 24;
        decal.YRel = 1;
    }
    // The answer has to be set before the load, because the question about the missing material is
    // asked while the decals are read. Dropping it leaves one decal of the two.
    g_MissingAnswer = kMissingAssetDrop;
    ASSERT_TRUE(LoadDescription());
    GHeap<GWDecal>& decals = World().GetMapEntities().Decals;
    ASSERT_EQ(decals.GetUsedCount(), 1);
    const int32 laid = decals[0].TerrainDecal;
    ASSERT_GE(laid, 0);
    EXPECT_TRUE(World().GetTerrain()->IsPointInDecal(laid, 20.0f, 24.0f));
    // Changing the field alone does not move what lies on the terrain; Refresh carries it over.
    // The check uses the index from before, so the decal must be moved under the same index.
    decals[0].X = 40;
    decals[0].Refresh();
    EXPECT_TRUE(World().GetTerrain()->IsPointInDecal(laid, 40.0f, 24.0f));
    Made.reset();
}

// An old map's decal list: each decal with a name is stacked above those
// laid before it; the archive's decals are then left out, its stacking
// range kept.
TEST_F(MapEntitiesTest, LegacyDecalsStackInListOrderAndSkipEmptyNames)
{
    GStreamBuffer payload;
    // This list starts with a plain count, without the free-slot and used words that the stored
    // heaps have.
    payload.WriteU32(3);
    const struct
    {
        const char* Name;
        int32 X;
    } records[] = {{"decals/crater.mat", 20}, {"", 30}, {"decals/crater.mat", 40}};
    for (const auto& r : records)
    {
        GADecal decal;
        decal.Name = r.Name;
        decal.X = r.X;
        decal.Z = 24;
        decal.Dir = 3;
        // The 9 is there to be lost. The heights expected below, 1 and 2, can then only come from
        // the stacking.
        decal.YRel = 9; // not stored
        WriteLegacyDecal(payload, decal);
    }
    Description.Map.Sections.Add(GMapWriter::MakeSection(GStream::MakeTag("DECS"), true, payload));
    GAWorld& archive = Description.Archive;
    archive.DecalHeap.Add(1);
    archive.Decals[archive.Decals.AddEmpty()].Name = "decals/crater.mat";
    // The range differs on purpose from the heights the old decals get. They take 1 and 2, so a
    // range worked out from them could not pass for 2 to 7.
    archive.DecalMinYRel = 2;
    archive.DecalMaxYRel = 7;
    ASSERT_TRUE(LoadDescription());

    EXPECT_TRUE(LogHas("Old decal format, resave map file!"));
    const GMapEntities& entities = World().GetMapEntities();
    ASSERT_EQ(entities.Decals.GetUsedCount(), 2);
    // The record with the empty name uses up neither a slot nor a height: the third record becomes
    // decal 1 and gets height 2, not 3.
    const int32 expected[][2] = {{20, 1}, {40, 2}};
    for (int i = 0; i < 2; ++i)
    {
        const GWDecal& decal = entities.Decals[i];
        EXPECT_EQ(decal.X, expected[i][0]);
        EXPECT_EQ(decal.YRel, expected[i][1]);
        EXPECT_EQ(decal.Dir, 3);
        EXPECT_TRUE(decal.IsActive());
        ASSERT_GE(decal.TerrainDecal, 0);
        EXPECT_TRUE(World().GetTerrain()->IsPointInDecal(decal.TerrainDecal, float(decal.X), 24.0f));
    }
    EXPECT_EQ(entities.DecalMinYRel, 2);
    EXPECT_EQ(entities.DecalMaxYRel, 7);
    Made.reset();
}

// Old objectives: the ignored value after the texts changes nothing, and the
// used target slots close up, not visible.
// An old map's effect section: its records keep their slots (a free one
// between them stays free), stand where the records say with Dir 0, and
// start; the archive's effects are then left alone.
TEST_F(MapEntitiesTest, LegacyEffectsKeepTheirSlotsStartAndReplaceTheArchives)
{
    GStreamBuffer payload;
    // Header of a stored heap with a gap: 3 slots, slot 1 is the first free one, 2 are used.
    payload.WriteU32(3);
    payload.WriteU32(1);
    payload.WriteU32(2);
    GAEffect smoke;
    smoke.Name = "effects/smoke.fx";
    smoke.Pos = GPoint2(20.0f, 24.0f);
    smoke.Yrel = 1.5f;
    smoke.TiltX = 0.25f;
    smoke.Dir = 2.0f;
    // The copy takes over the height and the tilt, which is why one pair of expected values serves
    // both effects below.
    GAEffect splash = smoke;
    splash.Name = "effects/splash.fx";
    splash.Pos = GPoint2(30.0f, 10.0f);
    payload.WriteU32(0x7FFFFFFF);
    WriteLegacyEffect(payload, smoke);
    // A free slot is this single word, with no marker or record after it. Reading a record here
    // would shift everything behind it.
    payload.WriteU32(uint32(-1));
    payload.WriteU32(0x7FFFFFFF);
    WriteLegacyEffect(payload, splash);
    Description.Map.Sections.Add(GMapWriter::MakeSection(GStream::MakeTag("EEFS"), true, payload));
    // The archive's effect sits in slot 0, where the old smoke effect also belongs, so a mix of
    // the two sources would show in the name of that slot.
    Description.Archive.EffectHeap.Add(1);
    Description.Archive.Effects.AddEmpty();
    Description.Archive.Effects[0].Name = "effects/bomb explosion.fx";
    ASSERT_TRUE(LoadDescription());

    EXPECT_TRUE(LogHas("Old Effect format! Please resave map file."));
    GHeap<GWEffect>& effects = World().GetMapEntities().Effects;
    ASSERT_EQ(effects.GetUsedCount(), 2);
    EXPECT_FALSE(effects.IsValidIndex(1));
    const struct
    {
        int32 Slot;
        const char* Name;
        float X;
    } expected[] = {{0, "effects/smoke.fx", 20.0f}, {2, "effects/splash.fx", 30.0f}};
    for (const auto& e : expected)
    {
        ASSERT_TRUE(effects.IsValidIndex(e.Slot));
        const GWEffect& effect = effects[e.Slot];
        EXPECT_STREQ(effect.Name.CStr(), e.Name);
        EXPECT_EQ(effect.Pos.x, e.X);
        EXPECT_EQ(effect.Yrel, 1.5f);
        EXPECT_EQ(effect.TiltX, 0.25f);
        EXPECT_EQ(effect.Dir, 0.0f) << "the old record keeps no heading";
        EXPECT_TRUE(effect.IsActive());
        // A prototype other than 0 shows that the effect was started and not merely read.
        EXPECT_NE(effect.EffectPrototype, 0u) << e.Name;
    }
}

TEST_F(MapEntitiesTest, OldObjectivesCompactTheirTargets)
{
    using namespace GMapStream;
    GStreamBuffer payload;
    payload.WriteU32(1);
    WriteI32(payload, -1);
    WriteI32(payload, 1);
    WriteI32(payload, 0x7FFFFFFF);
    WriteString(payload, "OBJ_Bridge");
    WriteString(payload, "OBJ_Bridge_Desc");
    // A value unlike any of the next three. If it were not skipped, it would land in Type, and
    // Status and Reward would each be off by one place.
    WriteI32(payload, 12345);
    for (int32 value : {2, 1, 500})
        WriteI32(payload, value);
    // Target slots 0 and 2 used, 1 free.
    payload.WriteU32(3);
    // The targets are a stored heap of their own inside the objective: slot 1 is the first free
    // one and 2 slots are used.
    WriteI32(payload, 1);
    WriteI32(payload, 2);
    for (int32 slot = 0; slot < 3; ++slot)
    {
        if (slot == 1)
        {
            WriteI32(payload, -1);
            continue;
        }
        WriteI32(payload, 0x7FFFFFFF);
        // Index and type are both derived from the slot, so slot 2 gives 12 and 3. Those values
        // must turn up as target 1 once the gap is closed.
        WriteI32(payload, 10 + slot);
        WriteByte(payload, uint8(slot + 1));
    }
    Description.Map.Sections.Add(GMapWriter::MakeSection(GStream::MakeTag("MOB2"), true, payload));
    ASSERT_TRUE(LoadDescription());

    EXPECT_TRUE(LogHas("Old mission objective format. Please resave map!"));
    ASSERT_EQ(World().Objectives.GetUsedCount(), 1);
    const GWObjective& objective = World().Objectives[0];
    EXPECT_STREQ(objective.ShortName.CStr(), "OBJ_Bridge");
    EXPECT_STREQ(objective.Description.CStr(), "OBJ_Bridge_Desc");
    EXPECT_EQ(objective.Type, 2);
    EXPECT_EQ(objective.Status, 1);
    EXPECT_EQ(objective.Reward, 500);
    EXPECT_TRUE(objective.IsActive());
    ASSERT_EQ(objective.Targets.GetCount(), 2);
    const int32 expected[][2] = {{10, 1}, {12, 3}};
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(objective.Targets[i].Indx, expected[i][0]);
        EXPECT_EQ(objective.Targets[i].Type, expected[i][1]);
        EXPECT_FALSE(objective.Targets[i].Visible);
    }
}

// Damaged old records end the load with their message; a count that the
// chunk's bytes cannot hold is refused before anything is allocated, and an
// old river section is refused whole.
TEST_F(MapEntitiesTest, DamagedOldDecalsAndObjectivesEndTheLoad)
{
    const struct
    {
        char Section[5];
        // Writes only the body of the section. The loop at the end wraps it in a map that is
        // otherwise valid.
        std::function<void(MapBytes&)> Write;
        const char* Message;
    } cases[] = {
        {"DECS",
         [](MapBytes& d) {
             // The count and the contents are as they should be; only the chunk's tag is wrong, so
             // the tag check alone can refuse it.
             d.U32(1);
             d.Buffer().BeginWriteChunk(GStream::MakeTag("DECX"));
             d.Tag("v100").Str("decals/crater.mat").U32(1).U32(2).U32(3);
             d.Buffer().EndWriteChunk();
         },
         "Expected decal chunk"},
        {"DECS",
         [](MapBytes& d) {
             d.U32(1);
             d.Buffer().BeginWriteChunk(GStream::MakeTag("DECA"));
             d.Tag("v101").Str("decals/crater.mat").U32(1).U32(2).U32(3);
             d.Buffer().EndWriteChunk();
         },
         "Unsupported decal version"},
        {"DECS", [](MapBytes& d) { d.U32(1000); }, "Invalid Array Size"},
        // Old effects: a stored heap of one used slot.
        {"EEFS",
         [](MapBytes& d) {
             // One slot, none free, one used, then the marker of the used slot. With a correct
             // heap around it, the fault lies in the record's own chunk.
             d.U32(1).U32(uint32(-1)).U32(1).U32(0x7FFFFFFF);
             d.Buffer().BeginWriteChunk(GStream::MakeTag("EFFX"));
             d.Tag("v100").Str("effects/smoke.fx").F32(1.0f).F32(0.0f).F32(2.0f).F32(0.0f).F32(0.0f);
             d.Buffer().EndWriteChunk();
         },
         "Expected effect chunk"},
        {"EEFS",
         [](MapBytes& d) {
             d.U32(1).U32(uint32(-1)).U32(1).U32(0x7FFFFFFF);
             d.Buffer().BeginWriteChunk(GStream::MakeTag("EFFE"));
             d.Tag("v101").Str("effects/smoke.fx").F32(1.0f).F32(0.0f).F32(2.0f).F32(0.0f).F32(0.0f);
             d.Buffer().EndWriteChunk();
         },
         "Unsupported effect version"},
        {"EEFS",
         [](MapBytes& d) {
             d.U32(1).U32(uint32(-1)).U32(1).U32(0x7FFFFFFF);
             d.Buffer().BeginWriteChunk(GStream::MakeTag("EFFE"));
             // Only the first coordinate is not a number. The message quotes the effect's name, so
             // the name must have been read before the position is checked.
             d.Tag("v100").Str("effects/smoke.fx").F32(std::nanf("")).F32(0.0f).F32(2.0f).F32(0.0f).F32(0.0f);
             d.Buffer().EndWriteChunk();
         },
         "Old effect \"effects/smoke.fx\" has an invalid position"},
        // The record's chunk says it holds more than its name and five values.
        {"EEFS",
         [](MapBytes& d) {
             d.U32(1).U32(uint32(-1)).U32(1).U32(0x7FFFFFFF);
             d.Buffer().BeginWriteChunk(GStream::MakeTag("EFFE"));
             // The last word makes the chunk 4 bytes longer than what the record reads, and the
             // leftover ends the load.
             d.Tag("v100").Str("effects/smoke.fx").F32(1.0f).F32(0.0f).F32(2.0f).F32(0.0f).F32(0.0f).U32(7);
             d.Buffer().EndWriteChunk();
         },
         "Read chunk size mismatch"},
        {"EEFS", [](MapBytes& d) { d.U32(100000).U32(uint32(-1)).U32(0); }, "Invalid Array Size"},
        // Old rivers: one node of river 0, then the river's node list.
        {"RVR5",
         [](MapBytes& d) {
             // The node claims river 3 while the section holds only river 0. The river itself, in
             // the next line, is in order.
             d.U32(1).U32(uint32(-1)).U32(1).U32(0x7FFFFFFF).U32(3).F32(1.0f).F32(2.0f).U32(0);
             d.U32(1).U32(uint32(-1)).U32(1).U32(0x7FFFFFFF).Str("w").F32(1.0f).F32(0.1f).U32(1).U32(0);
         },
         "Old river node 0 names no river (3)"},
        {"RVR5",
         [](MapBytes& d) {
             d.U32(1).U32(uint32(-1)).U32(1).U32(0x7FFFFFFF).U32(0).F32(1.0f).F32(2.0f).U32(0);
             // The river lists two nodes, 0 and 5. Node 0 exists, so the message must name the
             // second entry.
             d.U32(1).U32(uint32(-1)).U32(1).U32(0x7FFFFFFF).Str("w").F32(1.0f).F32(0.1f).U32(2).U32(0).U32(5);
         },
         "Old river 0 names no river node (5)"},
        {"RVR5",
         [](MapBytes& d) {
             d.U32(1).U32(uint32(-1)).U32(1).U32(0x7FFFFFFF).U32(0).F32(std::nanf("")).F32(2.0f).U32(0);
             d.U32(1).U32(uint32(-1)).U32(1).U32(0x7FFFFFFF).Str("w").F32(1.0f).F32(0.1f).U32(1).U32(0);
         },
         "Old river node 0 has an invalid position"},
        {"RVR5",
         [](MapBytes& d) {
             d.U32(0).U32(uint32(-1)).U32(0);
             // The node list claims 100000 entries and the section ends right there, so the count
             // has to be checked against the bytes left.
             d.U32(1).U32(uint32(-1)).U32(1).U32(0x7FFFFFFF).Str("w").F32(1.0f).F32(0.1f).U32(100000);
         },
         "Invalid Array Size"},
        {"MOB2",
         [](MapBytes& d) {
             // One objective with two texts, then four words for the ignored value, the type, the
             // status and the reward. The bad count is that of its target heap.
             d.U32(1).U32(uint32(-1)).U32(1).U32(0x7FFFFFFF).Str("a").Str("b");
             d.U32(0).U32(0).U32(0).U32(0);
             d.U32(100000).U32(uint32(-1)).U32(0);
         },
         "Invalid Array Size"},
    };
    for (const auto& c : cases)
    {
        // The heights come first because a map without them is refused with another message, which
        // would hide the one under test.
        MapBytes bytes = MapBytes::Map([&](MapBytes& b) {
            b.Chunk("TERR", [](MapBytes& t) { t.Tag("v100").HeightMap(16, 16); });
            b.Chunk("ENTS", [&](MapBytes& e) { e.Tag("v100").Chunk(c.Section, c.Write); });
        });
        // A refused load can leave a world half filled, so each case begins with Renew.
        Renew();
        EXPECT_FALSE(Load(bytes)) << c.Message;
        EXPECT_TRUE(LogHas(c.Message)) << c.Message;
    }
}

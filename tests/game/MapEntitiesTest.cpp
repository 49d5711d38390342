// Doodads of a loaded map: their properties, blocks, cover nodes, models
// and legacy section; and which points lie inside the map.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "MapEntitiesTestSupport.h"
#include "engine/scene/IScene.h"
#include "engine/scene/Model.h"
#include "game/entities/LegacyRecords.h"
#include "game/navigation/Obstacles.h"
#include "game/world/base/MapStream.h"

// Writes small doodad models and property files into a temporary folder, places them in a world
// description, loads it as a map and checks the entities that come out. Models and properties have
// to be on disk before LoadDescription, and slots follow the order of the Place calls, so the
// first one placed is Doodads()[0]. Many tests then change the live world, refresh or remove an
// entity and look again. The damaged section and the map bounds need no description: they use
// hand-written bytes and a bare map.
TEST_F(MapEntitiesTest, PropertiesComeFromTheModelsIniElseTheFoldersDefault)
{
    Model("own");
    Model("plain");
    // The folder "e" gets no default.ini and the model no ini of its own, so the third doodad ends
    // with no obstacle and the static animation. SaveDoodad is called directly because Model
    // writes into "d" only.
    std::filesystem::create_directories(Dir / "e");
    ASSERT_TRUE(GDoodadModels::SaveDoodad(Dir / "e/bare.4dp", "grey", {{-10, -10, 0, 10, 10, 10}}, {}, nullptr));
    Properties("d/own.ini", "OBSTACLE_HEAVY", "ANIMATION_TREE");
    Properties("d/default.ini", "OBSTACLE_LIGHT", "ANIMATION_BUSH");
    Place("d/own.4dp", 10, 10);
    Place("d/plain.4dp", 20, 20);
    Place("e/bare.4dp", 30, 30);
    ASSERT_TRUE(LoadDescription());

    ASSERT_EQ(Doodads().GetUsedCount(), 3);
    EXPECT_EQ(Doodads()[0].Properties.Obstacle, OBSTACLE_HEAVY);
    EXPECT_EQ(Doodads()[0].Properties.Animation, ANIMATION_TREE);
    EXPECT_EQ(Doodads()[1].Properties.Obstacle, OBSTACLE_LIGHT);
    EXPECT_EQ(Doodads()[1].Properties.Animation, ANIMATION_BUSH);
    EXPECT_EQ(Doodads()[2].Properties.Obstacle, OBSTACLE_NONE);
    EXPECT_EQ(Doodads()[2].Properties.Animation, ANIMATION_STATIC);
    // No obstacle class, no bush and no "#Block" node: nothing here could set a bit.
    EXPECT_EQ(Doodads()[2].BlockFlags, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(Doodads()[i].Model, nullptr);
    // The tree sways: its model carries the sway kind.
    EXPECT_EQ(Doodads()[0].Model->GetFlags() & 0x40u, 0x40u);
}

// Each obstacle class has one bit: light 0x100, heavy 0x80, all 0x40. A bush adds 0x200, so a
// light bush has 0x300 and a bush without a class 0x200 alone. The last case has both a class and
// a bush but no "#Block" node in its model, and without the node the flags stay 0.
TEST_F(MapEntitiesTest, BlockFlagsFollowTheObstacleClassAndBushes)
{
    const struct
    {
        const char* Obstacle;
        const char* Animation;
        bool Block;
        int32 Flags;
    } cases[] = {
        {"OBSTACLE_LIGHT", "ANIMATION_STATIC", true, 0x100}, {"OBSTACLE_HEAVY", "ANIMATION_STATIC", true, 0x80},
        {"OBSTACLE_ALL", "ANIMATION_STATIC", true, 0x40},    {"OBSTACLE_LIGHT", "ANIMATION_BUSH", true, 0x300},
        {"OBSTACLE_NONE", "ANIMATION_BUSH", true, 0x200},    {"OBSTACLE_ALL", "ANIMATION_BUSH", false, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const std::string name = "m" + std::to_string(i);
        Model(name, {}, cases[i].Block);
        Properties("d/" + name + ".ini", cases[i].Obstacle, cases[i].Animation);
        // Three to a row, 16 apart: case 4 stands at (24, 24). The boxes are 3 wide, so no block
        // reaches a neighbour's test circle.
        Place(("d/" + name + ".4dp").c_str(), 8.0f + 16.0f * float(i % 3), 8.0f + 16.0f * float(i / 3));
    }
    ASSERT_TRUE(LoadDescription());
    World().Initialize();
    EXPECT_TRUE(LogHas("6 doodads")) << Log();

    const GObstacleBlocks& blocks = World().GetObstacleBlocks();
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        const GWDoodad& doodad = Doodads()[int(i)];
        EXPECT_EQ(doodad.BlockFlags, cases[i].Flags);
        // The block stands where the doodad stands, under its bits only.
        const GCircle at(GVector2(doodad.Pos.x, doodad.Pos.y), 0.5f);
        EXPECT_EQ(blocks.IsCircleBlocked(at, uint16(cases[i].Flags)), cases[i].Flags != 0);
        // 0x3C0 is the four bits of the table together. For the light bush (0x300) this leaves
        // 0xC0, which must find nothing; for the case without a block it asks for all four.
        EXPECT_FALSE(blocks.IsCircleBlocked(at, uint16(~cases[i].Flags & 0x3C0)));
    }
    // Removing a doodad takes its block along; a free slot or -1 does nothing.
    World().RemoveDoodad(0);
    World().RemoveDoodad(0);
    World().RemoveDoodad(-1);
    World().RemoveDoodad(99);
    EXPECT_FALSE(blocks.IsCircleBlocked(GCircle(GVector2(8.0f, 8.0f), 0.5f), 0x100));
    // Six were placed and one is gone: the repeated and the out-of-range calls took no other
    // doodad.
    EXPECT_EQ(Doodads().GetUsedCount(), 5);
}

// The marks are numbered from 01 and the word before the number picks the kneeling or the standing
// prototype. The sandbag has 01, 02, 03 and 05: the search stops at the missing 04, so it gets
// three units and the mark 05 is never used.
TEST_F(MapEntitiesTest, CoverNodesMakeCoverUnitsUntilTheFirstGap)
{
    Model("sandbag", {{"cover_kneel01", {-100, -200, 0}},
                      {"cover_normal02", {0, -200, 0}},
                      {"cover_kneel03", {100, -200, 0}},
                      {"cover_kneel05", {200, -200, 0}}});
    Properties("d/sandbag.ini", "OBSTACLE_ALL", "ANIMATION_STATIC");
    std::string names[10];
    // The numbers have two digits, 9 giving cover_kneel09 and 10 giving cover_kneel10, so an
    // unbroken run has to go on past 9. The array keeps the strings alive while SaveDoodad reads
    // their c_str pointers.
    for (int n = 1; n <= 10; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof name, n < 10 ? "cover_kneel0%d" : "cover_kneel%d", n);
        names[n - 1] = name;
    }
    ASSERT_TRUE(GDoodadModels::SaveDoodad(
        Dir / "d/long.4dp", "grey", {{-10, -10, 0, 10, 10, 10}},
        {{names[0].c_str(), {0, 0, 0}}, {names[1].c_str(), {10, 0, 0}}, {names[2].c_str(), {20, 0, 0}},
         {names[3].c_str(), {30, 0, 0}}, {names[4].c_str(), {40, 0, 0}}, {names[5].c_str(), {50, 0, 0}},
         {names[6].c_str(), {60, 0, 0}}, {names[7].c_str(), {70, 0, 0}}, {names[8].c_str(), {80, 0, 0}},
         {names[9].c_str(), {90, 0, 0}}},
        nullptr));
    Place("d/sandbag.4dp", 20, 20);
    Place("d/long.4dp", 40, 40);
    ASSERT_TRUE(LoadDescription());

    GWDoodad& sandbag = Doodads()[0];
    ASSERT_EQ(sandbag.CoverUnits.GetCount(), 3);
    EXPECT_EQ(PrototypeOf(sandbag.CoverUnits[0]), kKneeling);
    EXPECT_EQ(PrototypeOf(sandbag.CoverUnits[1]), kStanding);
    EXPECT_EQ(PrototypeOf(sandbag.CoverUnits[2]), kKneeling);
    EXPECT_EQ(Doodads()[1].CoverUnits.GetCount(), 10);
    // Cover points take the place of the whole-model collision.
    EXPECT_FALSE(sandbag.Collision);

    // Units stand at their nodes; a second refresh moves, never adds.
    const GUnit* first = World().GetUnit(sandbag.CoverUnits[0]);
    ASSERT_NE(first, nullptr);
    // 150 source units make one map unit, so the mark at -100 lies 0.667 to the left of the
    // doodad: 20 - 0.667 = 19.33, and 29.33 once the doodad stands at 30.
    EXPECT_NEAR(first->Pos.x, 20.0f - 100.0f / 150.0f, 0.05f);
    sandbag.Pos = GPoint2(30.0f, 20.0f);
    sandbag.Refresh();
    EXPECT_EQ(sandbag.CoverUnits.GetCount(), 3);
    EXPECT_NEAR(World().GetUnit(sandbag.CoverUnits[0])->Pos.x, 30.0f - 100.0f / 150.0f, 0.05f);

    // The doodad's removal takes its cover units along.
    const int32 unit = sandbag.CoverUnits[1];
    // The unit's index was copied beforehand, because sandbag refers to the slot that is freed
    // here.
    World().RemoveDoodad(0);
    EXPECT_EQ(World().GetUnit(unit), nullptr);
}

// The answer to a missing asset is still "keep", so the doodad without a file stays in its slot
// and gets the replacement model that the fixture saved in the workshop folder. A "#Platform" node
// is what makes a doodad a platform, and only platforms change the ground when refreshed or
// removed.
TEST_F(MapEntitiesTest, MissingModelShowsTheFallbackAndPlatformsDirtyTheGround)
{
    Model("deck", {{"#Platform", {0, 0, 150}}});
    Model("crate");
    Place("d/nowhere.4dp", 10, 10);
    Place("d/deck.4dp", 20, 20);
    Place("d/crate.4dp", 30, 30);
    ASSERT_TRUE(LoadDescription());

    ASSERT_EQ(Doodads().GetUsedCount(), 3);
    ASSERT_NE(Doodads()[0].Model, nullptr);
    EXPECT_NE(Doodads()[0].Model->FindNode("body"), -1);
    EXPECT_TRUE(LogHas("Model not found: d/nowhere.4dp"));
    EXPECT_TRUE(Doodads()[1].HasPlatform);
    EXPECT_FALSE(Doodads()[2].HasPlatform);

    // Clears the dirty flag, so that what is read next comes from the crate's refresh alone.
    World().RefreshGroundHeights();
    Doodads()[2].Refresh();
    EXPECT_FALSE(World().GroundHeightsDirty);
    Doodads()[1].Refresh();
    EXPECT_TRUE(World().GroundHeightsDirty);
    World().RefreshGroundHeights();
    // The crate goes before the deck: the flag stays set until the next ground refresh, so the
    // deck's removal would hide whatever the crate's did.
    World().RemoveDoodad(2);
    EXPECT_FALSE(World().GroundHeightsDirty);
    World().RemoveDoodad(1);
    EXPECT_TRUE(World().GroundHeightsDirty);
}

// The ground grid after a load is the one its heights and platforms make
// when rebuilt afresh, also for the next map loaded into the same world
// with other heights (the deck of the map before stays placed).
TEST_F(MapEntitiesTest, ALoadLeavesTheGroundItsHeightsAndPlatformsMake)
{
    // Copies the grid first, since the rebuild writes into the same field, then marks it dirty so
    // that the refresh makes it anew. The floats are compared exactly, and the cells that differ
    // are counted to give one failure instead of thousands.
    auto expectFreshGround = [this]() {
        const GField<float>& ground = World().GroundHeights;
        const std::vector<float> loaded(ground.GetData(), ground.GetData() + ground.GetWidth() * ground.GetHeight());
        World().GroundHeightsDirty = true;
        World().RefreshGroundHeights();
        int32 differing = 0;
        for (size_t i = 0; i < loaded.size(); ++i)
            differing += loaded[i] != ground.GetData()[i] ? 1 : 0;
        EXPECT_EQ(differing, 0);
    };
    Model("deck", {{"#Platform", {0, 0, 150}}});
    Place("d/deck.4dp", 20, 20);
    // A map 64 wide has 65 height points in a row, so i % 65 is the column and the ground rises by
    // 0.25 per unit of x. At x = 40.25 that makes 10.0625 for any z, and the deck at (20, 20) is
    // far from the point asked for.
    for (int32 i = 0; i < Description.Map.Heights.GetCount(); ++i)
        Description.Map.Heights[i] = float(i % 65) * 0.25f;
    ASSERT_TRUE(LoadDescription());
    EXPECT_NEAR(World().GetGroundHeight(40.25f, 50.0f), 10.0625f, 1e-5f);
    expectFreshGround();

    // Only the map part is copied, so the second archive places no doodads. It is loaded through
    // World().Load directly because LoadDescription calls Renew first, and here the world has to
    // stay the same.
    GWorldDescription next;
    next.Map = Description.Map;
    for (float& h : next.Map.Heights)
        h = 2.0f;
    GStreamBuffer map, text;
    GWorldBuilder::WriteMap(next, map, text);
    // Writing leaves both streams at their end; the load reads from the start.
    map.Rewind();
    text.Rewind();
    GAWorld archive;
    archive.LoadFromStream(text);
    ASSERT_TRUE(World().Load(&map, &archive, false, nullptr, nullptr, AnswerMissing, nullptr));
    EXPECT_EQ(World().GetGroundHeight(40.25f, 50.0f), 2.0f);
    expectFreshGround();
}

// After the ground changed, refreshing the entity positions puts every
// doodad's model back on it (Yrel above), and not before.
TEST_F(MapEntitiesTest, DoodadsFollowTheGroundWhenEntityPositionsAreRefreshed)
{
    Model("crate");
    const int32 slot = Place("d/crate.4dp", 20, 24);
    Description.Archive.Doodads[0].Yrel = 0.5f;
    ASSERT_TRUE(LoadDescription());
    ASSERT_NE(Doodads()[slot].Model, nullptr);
    EXPECT_NEAR(Doodads()[slot].Model->GetPosition().y, 0.5f, 1e-5f);

    GField<float>& heights = World().Heights;
    for (int32 i = 0; i < heights.GetWidth() * heights.GetHeight(); ++i)
        heights.GetData()[i] = 3.0f;
    World().GroundHeightsDirty = true;
    World().RefreshGroundHeights();
    // Rebuilding the ground grid alone leaves the model at its old height of 0 + 0.5.
    EXPECT_NEAR(Doodads()[slot].Model->GetPosition().y, 0.5f, 1e-5f);
    RefreshEntityPositions(World());
    // The new ground of 3 plus Yrel 0.5; the place in x is kept.
    EXPECT_NEAR(Doodads()[slot].Model->GetPosition().y, 3.5f, 1e-5f);
    EXPECT_NEAR(Doodads()[slot].Model->GetPosition().x, 20.0f, 1e-5f);
}

// A load first lets the engine free the model prototypes nothing uses any
// more: the previous map's doodad models go.
TEST_F(MapEntitiesTest, ALoadFreesTheModelPrototypesOfTheMapBefore)
{
    Model("crate");
    Place("d/crate.4dp", 20, 24);
    ASSERT_TRUE(LoadDescription());
    uint32 handle = 0;
    // Loaded only to learn the handle; the scale is 1/150, source units to map units. The
    // reference is given back at once, or it would itself keep the prototype alive through the
    // next load.
    ASSERT_NE(Engine->LoadModelPrototype(handle, "d/crate.4dp", 0.0066666668f, nullptr, 0, false), 0u);
    Engine->ReleaseModelPrototype(handle);
    // Still there after the release, so it is the second load that makes it go.
    ASSERT_NE(Engine->GetModelPrototype(handle), nullptr);

    // The heap's slot list and the records go together, as Place adds one entry to each.
    Description.Archive.DoodadHeap.Clear();
    Description.Archive.Doodads.Clear();
    ASSERT_TRUE(LoadDescription());
    EXPECT_EQ(Engine->GetModelPrototype(handle), nullptr);
}

// Doodads of one model are made from its prototype once it is loaded: each
// has a model of its own, placed where it stands, and the load keeps no
// reference of its own to the prototype.
TEST_F(MapEntitiesTest, DoodadsOfOneModelEachHaveTheirOwnAndLeaveNoHoldOnItsPrototype)
{
    Model("crate");
    for (int i = 0; i < 3; ++i)
        Place("d/crate.4dp", 20.0f + 6.0f * float(i), 24.0f);
    // With the answer "keep" the missing model counts as a fourth doodad, after the three crates.
    Place("d/nowhere.4dp", 10, 10);
    ASSERT_TRUE(LoadDescription());
    ASSERT_EQ(Doodads().GetUsedCount(), 4);
    for (int32 i = 0; i < 3; ++i)
    {
        GIModel* model = Doodads()[i].Model;
        ASSERT_NE(model, nullptr) << i;
        EXPECT_NE(model->FindNode("body"), -1) << i;
        EXPECT_FLOAT_EQ(model->GetPosition().x, 20.0f + 6.0f * float(i)) << i;
        // Compares with the earlier slots only, which covers each pair once.
        for (int32 j = 0; j < i; ++j)
            EXPECT_NE(model, Doodads()[j].Model) << i << " " << j;
    }
    EXPECT_TRUE(LogHas("Model not found: d/nowhere.4dp"));
    // The next load frees the prototypes nothing holds any more.
    uint32 handle = 0;
    ASSERT_NE(Engine->LoadModelPrototype(handle, "d/crate.4dp", 0.0066666668f, nullptr, 0, false), 0u);
    Engine->ReleaseModelPrototype(handle);
    // With no doodads in the next map the crate's prototype has no user left. A reference that the
    // first load had kept for itself would show here as a prototype that is still found.
    Description.Archive.DoodadHeap.Clear();
    Description.Archive.Doodads.Clear();
    ASSERT_TRUE(LoadDescription());
    EXPECT_EQ(Engine->GetModelPrototype(handle), nullptr);
}

// The old records travel in a section of the map file, not in the archive. Both get the same
// values, but only the crate has a model on disk.
TEST_F(MapEntitiesTest, LegacyDoodadSectionLoadsAndDropsWhatTheLoaderDrops)
{
    Model("crate");
    GArray<GADoodad> legacy;
    for (const char* name : {"d/crate.4dp", "d/gone.4dp"})
    {
        GADoodad& d = legacy[legacy.AddEmpty()];
        d.Name = name;
        d.Pos = GPoint2(12.0f, 14.0f);
        d.Yrel = 0.5f;
        d.Dir = 1.0f;
        d.TiltX = 0.1f;
        d.TiltZ = 0.2f;
    }
    Description.Map.Sections.Add(GMapEntitySections::WriteLegacyDoodads(legacy));
    // With "drop" the doodad without a model is left out instead of getting the replacement, so
    // one of two remains. The fixture sets the answer back to "keep" when the next test starts.
    g_MissingAnswer = kMissingAssetDrop;
    ASSERT_TRUE(LoadDescription());

    EXPECT_TRUE(LogHas("Old doodad format, resave map file!"));
    ASSERT_EQ(Doodads().GetUsedCount(), 1);
    const GWDoodad& crate = Doodads()[0];
    EXPECT_STREQ(crate.Name.CStr(), "d/crate.4dp");
    EXPECT_EQ(crate.Pos.y, 14.0f);
    EXPECT_EQ(crate.Yrel, 0.5f);
    EXPECT_EQ(crate.TiltZ, 0.2f);
    // The test gives the old record no value for this, and it comes out as -1.
    EXPECT_EQ(crate.DemolitionIdx2, -1);
    EXPECT_TRUE(crate.IsActive());
}

TEST_F(MapEntitiesTest, DamagedLegacyDoodadEndsTheLoad)
{
    // Each case has one wrong value, the tag or the version, and the right one for the other, so
    // each message can have only one cause.
    const struct
    {
        uint32 Tag;
        uint32 Version;
        const char* Message;
    } cases[] = {{GStream::MakeTag("DOOX"), GStream::MakeTag("v100"), "Expected doodad chunk"},
                 {GStream::MakeTag("DOOD"), GStream::MakeTag("v101"), "Unsupported doodad version"}};
    for (const auto& c : cases)
    {
        MapBytes bytes = MapBytes::Map([&](MapBytes& b) {
            b.Chunk("TERR", [](MapBytes& t) { t.Tag("v100").HeightMap(16, 16); });
            b.Chunk("ENTS", [&](MapBytes& e) {
                e.Tag("v100").Chunk("DODS", [&](MapBytes& d) {
                    // The heap's header before the record: one slot, no free slot (-1), one in
                    // use, and the mark of a used slot.
                    d.U32(1).U32(uint32(-1)).U32(1).U32(0x7FFFFFFF);
                    // The chunk is written through the raw buffer because the tag and version come
                    // from the table as numbers.
                    d.Buffer().BeginWriteChunk(c.Tag);
                    d.Buffer().WriteU32(c.Version);
                    d.Str("d/crate.4dp");
                    for (int i = 0; i < 6; ++i)
                        d.F32(1.0f);
                    d.Buffer().EndWriteChunk();
                });
            });
        });
        Renew();
        EXPECT_FALSE(Load(bytes)) << c.Message;
        EXPECT_TRUE(LogHas(c.Message)) << c.Message;
    }
}


TEST_F(MapEntitiesTest, InsideTheMapIsHalfOpenAndNaNIsOutside)
{
    // Width and depth differ so that exchanged axes would show: (63.9, 31.9) is inside only if x
    // is held against 64 and z against 32.
    GWorld& world = WorldWithMap(64, 32);
    // Comparisons such as < and >= are false for NaN, so a check that only looked for x < 0 or x
    // >= width would let it through. It is tried on each axis alone.
    const float nan = std::nanf("");
    const struct
    {
        float X, Z;
        bool Inside;
    } cases[] = {{0.0f, 0.0f, true}, {63.9f, 31.9f, true}, {64.0f, 5.0f, false}, {5.0f, 32.0f, false},
                 {-0.1f, 5.0f, false}, {nan, 5.0f, false}, {5.0f, nan, false}};
    for (const auto& c : cases)
        EXPECT_EQ(world.IsInsideMap(c.X, c.Z), c.Inside) << c.X << " " << c.Z;
}

// Doodads, roads and junctions of a loaded map.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "MapTestSupport.h"
#include "engine/scene/IScene.h"
#include "engine/scene/Model.h"
#include "engine/terrain/Terrain.h"
#include "game/entities/LegacyRecords.h"
#include "game/entities/MapEntities.h"
#include "game/entities/RoadUpdates.h"
#include "game/entities/WorldBuilder.h"
#include "game/navigation/Obstacles.h"
#include "game/units/FakeUnitPrototypes.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/MapStream.h"
#include "game/world/map/MapWriter.h"
#include "tools/modelcontent/DoodadModels.h"

using GModelWriters::Box;

namespace
{
constexpr const char* kKneeling = "units/coverpoint kneeling.unit";
constexpr const char* kStanding = "units/coverpoint.unit";

int32 g_MissingAnswer = kMissingAssetKeep;

int32 AnswerMissing(int32, const char*, GBaseString<char>*, int32)
{
    return g_MissingAnswer;
}
} // namespace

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

TEST_F(MapEntitiesTest, PropertiesComeFromTheModelsIniElseTheFoldersDefault)
{
    Model("own");
    Model("plain");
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
    EXPECT_EQ(Doodads()[2].BlockFlags, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(Doodads()[i].Model, nullptr);
    // The tree sways: its model carries the sway kind.
    EXPECT_EQ(Doodads()[0].Model->GetFlags() & 0x40u, 0x40u);
}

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
        EXPECT_FALSE(blocks.IsCircleBlocked(at, uint16(~cases[i].Flags & 0x3C0)));
    }
    // Removing a doodad takes its block along; a free slot or -1 does nothing.
    World().RemoveDoodad(0);
    World().RemoveDoodad(0);
    World().RemoveDoodad(-1);
    World().RemoveDoodad(99);
    EXPECT_FALSE(blocks.IsCircleBlocked(GCircle(GVector2(8.0f, 8.0f), 0.5f), 0x100));
    EXPECT_EQ(Doodads().GetUsedCount(), 5);
}

TEST_F(MapEntitiesTest, CoverNodesMakeCoverUnitsUntilTheFirstGap)
{
    Model("sandbag", {{"cover_kneel01", {-100, -200, 0}},
                      {"cover_normal02", {0, -200, 0}},
                      {"cover_kneel03", {100, -200, 0}},
                      {"cover_kneel05", {200, -200, 0}}});
    Properties("d/sandbag.ini", "OBSTACLE_ALL", "ANIMATION_STATIC");
    std::string names[10];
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
    EXPECT_NEAR(first->Pos.x, 20.0f - 100.0f / 150.0f, 0.05f);
    sandbag.Pos = GPoint2(30.0f, 20.0f);
    sandbag.Refresh();
    EXPECT_EQ(sandbag.CoverUnits.GetCount(), 3);
    EXPECT_NEAR(World().GetUnit(sandbag.CoverUnits[0])->Pos.x, 30.0f - 100.0f / 150.0f, 0.05f);

    // The doodad's removal takes its cover units along.
    const int32 unit = sandbag.CoverUnits[1];
    World().RemoveDoodad(0);
    EXPECT_EQ(World().GetUnit(unit), nullptr);
}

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

    World().RefreshGroundHeights();
    Doodads()[2].Refresh();
    EXPECT_FALSE(World().GroundHeightsDirty);
    Doodads()[1].Refresh();
    EXPECT_TRUE(World().GroundHeightsDirty);
    World().RefreshGroundHeights();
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
    for (int32 i = 0; i < Description.Map.Heights.GetCount(); ++i)
        Description.Map.Heights[i] = float(i % 65) * 0.25f;
    ASSERT_TRUE(LoadDescription());
    EXPECT_NEAR(World().GetGroundHeight(40.25f, 50.0f), 10.0625f, 1e-5f);
    expectFreshGround();

    GWorldDescription next;
    next.Map = Description.Map;
    for (float& h : next.Map.Heights)
        h = 2.0f;
    GStreamBuffer map, text;
    GWorldBuilder::WriteMap(next, map, text);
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
    EXPECT_NEAR(Doodads()[slot].Model->GetPosition().y, 0.5f, 1e-5f);
    RefreshEntityPositions(World());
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
    ASSERT_NE(Engine->LoadModelPrototype(handle, "d/crate.4dp", 0.0066666668f, nullptr, 0, false), 0u);
    Engine->ReleaseModelPrototype(handle);
    ASSERT_NE(Engine->GetModelPrototype(handle), nullptr);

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
    Place("d/nowhere.4dp", 10, 10);
    ASSERT_TRUE(LoadDescription());
    ASSERT_EQ(Doodads().GetUsedCount(), 4);
    for (int32 i = 0; i < 3; ++i)
    {
        GIModel* model = Doodads()[i].Model;
        ASSERT_NE(model, nullptr) << i;
        EXPECT_NE(model->FindNode("body"), -1) << i;
        EXPECT_FLOAT_EQ(model->GetPosition().x, 20.0f + 6.0f * float(i)) << i;
        for (int32 j = 0; j < i; ++j)
            EXPECT_NE(model, Doodads()[j].Model) << i << " " << j;
    }
    EXPECT_TRUE(LogHas("Model not found: d/nowhere.4dp"));
    // The next load frees the prototypes nothing holds any more.
    uint32 handle = 0;
    ASSERT_NE(Engine->LoadModelPrototype(handle, "d/crate.4dp", 0.0066666668f, nullptr, 0, false), 0u);
    Engine->ReleaseModelPrototype(handle);
    Description.Archive.DoodadHeap.Clear();
    Description.Archive.Doodads.Clear();
    ASSERT_TRUE(LoadDescription());
    EXPECT_EQ(Engine->GetModelPrototype(handle), nullptr);
}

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
    g_MissingAnswer = kMissingAssetDrop;
    ASSERT_TRUE(LoadDescription());

    EXPECT_TRUE(LogHas("Old doodad format, resave map file!"));
    ASSERT_EQ(Doodads().GetUsedCount(), 1);
    const GWDoodad& crate = Doodads()[0];
    EXPECT_STREQ(crate.Name.CStr(), "d/crate.4dp");
    EXPECT_EQ(crate.Pos.y, 14.0f);
    EXPECT_EQ(crate.Yrel, 0.5f);
    EXPECT_EQ(crate.TiltZ, 0.2f);
    EXPECT_EQ(crate.DemolitionIdx2, -1);
    EXPECT_TRUE(crate.IsActive());
}

TEST_F(MapEntitiesTest, DamagedLegacyDoodadEndsTheLoad)
{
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
                    d.U32(1).U32(uint32(-1)).U32(1).U32(0x7FFFFFFF);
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

// --- Roads -----------------------------------------------------------------------------

class RoadsTest : public MapEntitiesTest
{
protected:
    // Nodes of a road at the points, owned by road `road`.
    GMapRoad& AddRoad(std::initializer_list<GVector2> points, const char* material = "roads/asphalt")
    {
        GMapRoads& roads = Roads;
        const int32 road = roads.Roads.GetCount();
        GMapRoad& r = roads.Roads[roads.Roads.AddEmpty()];
        r.Name = material;
        for (const GVector2& p : points)
        {
            GMapRoadNode node;
            node.Type = kRoadNodeOfRoad;
            node.Owner = road;
            node.X = p.x;
            node.Z = p.y;
            r.Nodes.Add(roads.Nodes.GetCount());
            roads.Nodes.Add(node);
        }
        return r;
    }
    bool LoadRoads()
    {
        Description.Map.Sections.Add(GMapEntitySections::WriteRoads(Roads));
        return LoadDescription();
    }
    GMapEntities& Entities() { return World().GetMapEntities(); }

    GMapRoads Roads;
};

TEST_F(RoadsTest, TwoNodesTenApartGiveOneSamplePerUnitAndAnEndSample)
{
    GHeap<GWRoadNode> nodes;
    for (float x : {5.0f, 15.0f, 15.3f})
    {
        const int32 i = nodes.Add();
        nodes[i].X = x;
        nodes[i].Z = 20.0f;
    }
    GArray<int32> first;
    first.Add(0);
    first.Add(1);
    ComputeRoadTangents(nodes, first);
    GArray<GWRoadTessNode> samples;
    TessellateRoad(nodes, first, samples);
    ASSERT_EQ(samples.GetCount(), 11);
    for (int k = 0; k < 10; ++k)
    {
        EXPECT_NEAR(samples[k].X, 5.0f + float(k), 1e-4f);
        EXPECT_NEAR(samples[k].Z, 20.0f, 1e-5f);
        EXPECT_NEAR(samples[k].Distance, float(k), 1e-4f);
        EXPECT_NEAR(samples[k].TangentX, 1.0f, 1e-5f);
    }
    EXPECT_EQ(samples[10].X, 15.0f);
    EXPECT_EQ(samples[10].Distance, 0.0f);

    // A segment shorter than half a unit still gives one sample.
    GArray<int32> shortRoad;
    shortRoad.Add(1);
    shortRoad.Add(2);
    ComputeRoadTangents(nodes, shortRoad);
    TessellateRoad(nodes, shortRoad, samples);
    EXPECT_EQ(samples.GetCount(), 2);
}

TEST_F(RoadsTest, TangentsOfCollinearCoincidentAndFixedNodes)
{
    GHeap<GWRoadNode> nodes;
    GArray<int32> line, same;
    for (GVector2 p : {GVector2(0, 0), GVector2(3, 4), GVector2(9, 12)})
    {
        const int32 i = nodes.Add();
        nodes[i].X = p.x;
        nodes[i].Z = p.y;
        line.Add(i);
    }
    ComputeRoadTangents(nodes, line);
    for (int32 i : line)
    {
        EXPECT_NEAR(nodes[i].TangentX, 0.6f, 1e-5f);
        EXPECT_NEAR(nodes[i].TangentZ, 0.8f, 1e-5f);
    }
    for (int k = 0; k < 2; ++k)
    {
        const int32 i = nodes.Add();
        nodes[i].X = nodes[i].Z = 7.0f;
        nodes[i].TangentX = 1.0f;
        same.Add(i);
    }
    // A fixed node keeps its tangent; the other falls back to (0, 1).
    nodes[same[1]].Flags = 1;
    nodes[same[1]].Angle = 0.5f;
    nodes[same[1]].Refresh();
    ComputeRoadTangents(nodes, same);
    EXPECT_EQ(nodes[same[0]].TangentX, 0.0f);
    EXPECT_EQ(nodes[same[0]].TangentZ, 1.0f);
    EXPECT_NEAR(nodes[same[1]].Angle, 0.5f, 1e-6f);
    EXPECT_TRUE(LogHas("Invalid tangent!"));
}

TEST_F(RoadsTest, VariantsAreLoadedUntilTheFirstGap)
{
    World();
    GArray<GRoadVariant> variants;
    int32 variant = -1;
    ASSERT_TRUE(LoadRoadVariants("roads/asphalt", false, true, variants, variant));
    EXPECT_EQ(variants.GetCount(), 2);
    EXPECT_TRUE(variant == 0 || variant == 1);
    for (const GRoadVariant& v : variants)
        EXPECT_NE(v.Material, 0u);
    ReleaseRoadVariants(variants);
    EXPECT_FALSE(LoadRoadVariants("roads/nothing", false, true, variants, variant));
    EXPECT_TRUE(variants.IsEmpty());
}

TEST_F(RoadsTest, RoadsAndJunctionsReachTheTerrainAndEndsFollowTheirConnection)
{
    AddRoad({GVector2(10, 32), GVector2(20, 32), GVector2(28, 32)});
    AddRoad({GVector2(36, 32), GVector2(50, 32)});
    // The junction at (32, 32) joins the first road's last node and the
    // second road's first node.
    GMapRoadNode centre;
    centre.Type = kRoadNodeJunctionCentre;
    centre.Owner = 0;
    centre.X = centre.Z = 32.0f;
    centre.Angle = 0.0f;
    Roads.Nodes.Add(centre);
    GMapJunction& junction = Roads.Junctions[Roads.Junctions.AddEmpty()];
    junction.CentreNode = 5;
    junction.Name = "roads/crossing";
    GMapJunctionConnection west{5, -4.0f, 0.0f, -1.5707964f, false, 2};
    GMapJunctionConnection east{5, 4.0f, 0.0f, 1.5707964f, false, 3};
    junction.Connections.Add(west);
    junction.Connections.Add(east);
    Roads.Nodes[2].Flags = Roads.Nodes[3].Flags = 1;
    ASSERT_TRUE(LoadRoads());
    World().Initialize();

    GMapEntities& e = Entities();
    ASSERT_EQ(e.Roads.GetUsedCount(), 2);
    ASSERT_EQ(e.Junctions.GetUsedCount(), 1);
    const GWRoadNode& lastOfFirst = e.RoadNodes[2];
    EXPECT_NEAR(lastOfFirst.X, 28.0f, 1e-5f);
    // The last node of a road takes the connection's angle turned by pi.
    EXPECT_NEAR(lastOfFirst.Angle, -1.5707964f + 3.14159265f, 1e-5f);
    EXPECT_NEAR(e.RoadNodes[3].Angle, 1.5707964f, 1e-5f);
    EXPECT_EQ(lastOfFirst.EndByte, 1);
    GTerrain* terrain = World().GetTerrain();
    ASSERT_NE(terrain, nullptr);
    for (int r = 0; r < 2; ++r)
    {
        ASSERT_GE(e.Roads[r].TerrainRoad, 0);
        EXPECT_NE(terrain->GetRoad(e.Roads[r].TerrainRoad), nullptr);
        EXPECT_FALSE(e.Roads[r].Tessellation.IsEmpty());
    }
    ASSERT_GE(e.Junctions[0].TerrainJunction, 0);
    EXPECT_NE(terrain->GetRoadJunction(e.Junctions[0].TerrainJunction), nullptr);
}

TEST_F(RoadsTest, RemovingNodesRepairsRoadsAndJunctions)
{
    AddRoad({GVector2(10, 10), GVector2(20, 10), GVector2(30, 10)});
    AddRoad({GVector2(40, 40), GVector2(50, 40)});
    GMapRoadNode centre;
    centre.Type = kRoadNodeJunctionCentre;
    centre.Owner = 0;
    centre.X = 45.0f;
    centre.Z = 50.0f;
    Roads.Nodes.Add(centre);
    GMapJunction& junction = Roads.Junctions[Roads.Junctions.AddEmpty()];
    junction.CentreNode = 5;
    junction.Name = "roads/crossing";
    junction.Connections.Add(GMapJunctionConnection{5, 0.0f, -5.0f, 0.0f, false, 4});
    Roads.Nodes[4].Flags = 1;
    ASSERT_TRUE(LoadRoads());
    World().Initialize();
    GMapEntities& e = Entities();

    // One node of a longer road: the road is rebuilt from the others.
    World().RemoveRoadNode(1);
    ASSERT_TRUE(e.Roads.IsValidIndex(0));
    EXPECT_EQ(e.Roads[0].Nodes.GetCount(), 2);
    EXPECT_EQ(e.Roads[0].Tessellation.GetCount(), 21);
    // The junction's centre: the junction goes, the attached end loses its
    // fixed tangent.
    const int32 terrainJunction = e.Junctions[0].TerrainJunction;
    World().RemoveRoadNode(5);
    EXPECT_EQ(e.Junctions.GetUsedCount(), 0);
    EXPECT_EQ(World().GetTerrain()->GetRoadJunction(terrainJunction), nullptr);
    EXPECT_EQ(e.RoadNodes[4].Flags & 1, 0);
    // The last nodes of a road: the road goes with them.
    World().RemoveRoadNode(0);
    World().RemoveRoadNode(2);
    EXPECT_FALSE(e.Roads.IsValidIndex(0));
    // Nothing for -1, a free slot or an index past the heap.
    for (int32 index : {-1, 0, 1000})
        World().RemoveRoadNode(index);
    EXPECT_EQ(e.Roads.GetUsedCount(), 1);
    EXPECT_EQ(e.RoadNodes.GetUsedCount(), 2);
}

TEST_F(RoadsTest, MissingMaterialDropsTheRoadWithAWarning)
{
    AddRoad({GVector2(10, 10), GVector2(20, 10)}, "roads/nothing");
    AddRoad({GVector2(10, 30), GVector2(20, 30)});
    ASSERT_TRUE(LoadRoads());
    EXPECT_TRUE(LogHas("Road 0 dropped: its material \"roads/nothing_1.mat\" is missing"));
    EXPECT_FALSE(Entities().Roads.IsValidIndex(0));
    EXPECT_TRUE(Entities().Roads.IsValidIndex(1));
    EXPECT_EQ(Entities().RoadNodes.GetUsedCount(), 2);
}

TEST_F(RoadsTest, IndicesNamingNoNodeOfTheirKindAreLoadErrors)
{
    const struct
    {
        const char* What;
        std::function<void(GMapRoads&)> Damage;
        const char* Message;
    } cases[] = {
        {"free node", [](GMapRoads& r) { r.Roads[0].Nodes.Add(77); }, "names road node 77"},
        {"listed twice", [](GMapRoads& r) { r.Roads[0].Nodes.Add(0); }, "which is not its own"},
        {"bad centre",
         [](GMapRoads& r) {
             GMapJunction& j = r.Junctions[r.Junctions.AddEmpty()];
             j.Name = "roads/crossing";
             j.CentreNode = 0;
         },
         "which is not its own"},
    };
    for (const auto& c : cases)
    {
        Roads = GMapRoads();
        Description.Map.Sections.Clear();
        AddRoad({GVector2(10, 10), GVector2(20, 10)});
        c.Damage(Roads);
        EXPECT_FALSE(LoadRoads()) << c.What;
        EXPECT_TRUE(LogHas(c.Message)) << c.What;
    }
}

// --- Lakes ----------------------------------------------------------------------------------

TEST_F(MapEntitiesTest, LakesFloodOnceAndAMissingWaterMaterialMakesNone)
{
    for (const char* water : {"water/greenwater.fluid", "water/nothing.fluid"})
    {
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
    EXPECT_EQ(lakes[1].SceneLake, -1);
    const int32 first = lakes[0].SceneLake;
    ASSERT_GE(first, 0);
    float bounds[4];
    EXPECT_TRUE(GetWorldScene()->GetLakeBounds(first, bounds));
    EXPECT_GT(World().GetWaterHeight(32.0f, 32.0f), 0.5f);

    // Two refreshes, one rebuild; without a refresh nothing is rebuilt.
    lakes[0].Refresh();
    lakes[0].Refresh();
    lakes[0].UpdateSceneLake();
    EXPECT_FALSE(lakes[0].Changed);
    const int32 second = lakes[0].SceneLake;
    ASSERT_GE(second, 0);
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
            const bool basin = z >= 10 && z <= 20 && ((x >= 10 && x <= 20) || (x >= 40 && x <= 50));
            Description.Map.Heights[z * 65 + x] = basin ? 0.0f : 3.0f;
        }
    Description.Archive.LakeHeap.Add(1);
    GALake& lake = Description.Archive.Lakes[Description.Archive.Lakes.AddEmpty()];
    lake.WaterMaterialName = "water/nothing.fluid";
    lake.Pos = GPoint2(15.0f, 15.0f);
    lake.Yrel = 1.0f;
    auto water = [&]() {
        std::vector<float> grid;
        for (int z = 0; z <= 64; ++z)
            for (int x = 0; x <= 64; ++x)
                grid.push_back(World().WaterHeights(x, z));
        return grid;
    };
    ASSERT_TRUE(LoadDescription());
    EXPECT_EQ(World().GetWaterHeight(15.0f, 15.0f), -1.0f) << "before the entities start";
    World().Initialize();
    EXPECT_EQ(World().GetMapEntities().Lakes[0].SceneLake, -1) << "no scene lake";
    const struct
    {
        float X, Z, Level;
    } cases[] = {
        {15.0f, 15.0f, 1.0f}, {15.5f, 12.25f, 1.0f}, {10.0f, 10.0f, 1.0f}, {20.0f, 20.0f, 1.0f},
        // The shore vertices of wet cells, then dry ground and the other basin.
        {21.0f, 15.0f, 1.0f}, {15.0f, 9.0f, 1.0f}, {23.0f, 15.0f, 2.0f}, {15.0f, 30.0f, 2.0f},
        {45.0f, 15.0f, -1.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(World().GetWaterHeight(c.X, c.Z), c.Level) << c.X << "," << c.Z;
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
        payload.WriteU32(0x7FFFFFFF);
        payload.BeginWriteChunk(GStream::MakeTag("LAKE"));
        payload.WriteU32(r.Version);
        if (r.Zero)
            GMapStream::WriteByte(payload, 0);
        GMapStream::WriteString(payload, r.Name);
        for (float v : {20.0f, 1.0f, 24.0f, 0.0f, 0.0f})
            payload.WriteFloat(v);
        if (r.Version != GStream::MakeTag("v100"))
            for (int i = 0; i < 2; ++i)
                payload.WriteFloat(0.0f);
        payload.EndWriteChunk();
    }
    Description.Map.Sections.Add(GMapWriter::MakeSection(GStream::MakeTag("LAKS"), true, payload));
    Description.Archive.LakeHeap.Add(1);
    Description.Archive.Lakes.AddEmpty();
    Description.Archive.Lakes[0].WaterMaterialName = "water/nothing.fluid";
    ASSERT_TRUE(LoadDescription());

    EXPECT_TRUE(LogHas("Old lake format, resave map file!"));
    GHeap<GWLake>& lakes = World().GetMapEntities().Lakes;
    ASSERT_EQ(lakes.GetUsedCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_STREQ(lakes[i].WaterMaterialName.CStr(), "water/greenwater.fluid");
        EXPECT_EQ(lakes[i].Pos.y, 24.0f);
        EXPECT_GE(lakes[i].SceneLake, 0);
    }
}

TEST_F(MapEntitiesTest, NavigationPointsKeepTheirSlots)
{
    GAWorld& archive = Description.Archive;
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
    for (const char* name : {"decals/crater.mat", "decals/nothing.mat"})
    {
        archive.DecalHeap.Add(1);
        GADecal& decal = archive.Decals[archive.Decals.AddEmpty()];
        decal.Name = name;
        decal.X = 20;
        decal.Z = 24;
        decal.YRel = 1;
    }
    g_MissingAnswer = kMissingAssetDrop;
    ASSERT_TRUE(LoadDescription());
    GHeap<GWDecal>& decals = World().GetMapEntities().Decals;
    ASSERT_EQ(decals.GetUsedCount(), 1);
    const int32 laid = decals[0].TerrainDecal;
    ASSERT_GE(laid, 0);
    EXPECT_TRUE(World().GetTerrain()->IsPointInDecal(laid, 20.0f, 24.0f));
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
        decal.YRel = 9; // not stored
        WriteLegacyDecal(payload, decal);
    }
    Description.Map.Sections.Add(GMapWriter::MakeSection(GStream::MakeTag("DECS"), true, payload));
    GAWorld& archive = Description.Archive;
    archive.DecalHeap.Add(1);
    archive.Decals[archive.Decals.AddEmpty()].Name = "decals/crater.mat";
    archive.DecalMinYRel = 2;
    archive.DecalMaxYRel = 7;
    ASSERT_TRUE(LoadDescription());

    EXPECT_TRUE(LogHas("Old decal format, resave map file!"));
    const GMapEntities& entities = World().GetMapEntities();
    ASSERT_EQ(entities.Decals.GetUsedCount(), 2);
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
    payload.WriteU32(3);
    payload.WriteU32(1);
    payload.WriteU32(2);
    GAEffect smoke;
    smoke.Name = "effects/smoke.fx";
    smoke.Pos = GPoint2(20.0f, 24.0f);
    smoke.Yrel = 1.5f;
    smoke.TiltX = 0.25f;
    smoke.Dir = 2.0f;
    GAEffect splash = smoke;
    splash.Name = "effects/splash.fx";
    splash.Pos = GPoint2(30.0f, 10.0f);
    payload.WriteU32(0x7FFFFFFF);
    WriteLegacyEffect(payload, smoke);
    payload.WriteU32(uint32(-1));
    payload.WriteU32(0x7FFFFFFF);
    WriteLegacyEffect(payload, splash);
    Description.Map.Sections.Add(GMapWriter::MakeSection(GStream::MakeTag("EEFS"), true, payload));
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
    WriteI32(payload, 12345);
    for (int32 value : {2, 1, 500})
        WriteI32(payload, value);
    // Target slots 0 and 2 used, 1 free.
    payload.WriteU32(3);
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
        std::function<void(MapBytes&)> Write;
        const char* Message;
    } cases[] = {
        {"DECS",
         [](MapBytes& d) {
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
             d.Tag("v100").Str("effects/smoke.fx").F32(std::nanf("")).F32(0.0f).F32(2.0f).F32(0.0f).F32(0.0f);
             d.Buffer().EndWriteChunk();
         },
         "Old effect \"effects/smoke.fx\" has an invalid position"},
        // The record's chunk says it holds more than its name and five values.
        {"EEFS",
         [](MapBytes& d) {
             d.U32(1).U32(uint32(-1)).U32(1).U32(0x7FFFFFFF);
             d.Buffer().BeginWriteChunk(GStream::MakeTag("EFFE"));
             d.Tag("v100").Str("effects/smoke.fx").F32(1.0f).F32(0.0f).F32(2.0f).F32(0.0f).F32(0.0f).U32(7);
             d.Buffer().EndWriteChunk();
         },
         "Read chunk size mismatch"},
        {"EEFS", [](MapBytes& d) { d.U32(100000).U32(uint32(-1)).U32(0); }, "Invalid Array Size"},
        // Old rivers: one node of river 0, then the river's node list.
        {"RVR5",
         [](MapBytes& d) {
             d.U32(1).U32(uint32(-1)).U32(1).U32(0x7FFFFFFF).U32(3).F32(1.0f).F32(2.0f).U32(0);
             d.U32(1).U32(uint32(-1)).U32(1).U32(0x7FFFFFFF).Str("w").F32(1.0f).F32(0.1f).U32(1).U32(0);
         },
         "Old river node 0 names no river (3)"},
        {"RVR5",
         [](MapBytes& d) {
             d.U32(1).U32(uint32(-1)).U32(1).U32(0x7FFFFFFF).U32(0).F32(1.0f).F32(2.0f).U32(0);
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
             d.U32(1).U32(uint32(-1)).U32(1).U32(0x7FFFFFFF).Str("w").F32(1.0f).F32(0.1f).U32(100000);
         },
         "Invalid Array Size"},
        {"MOB2",
         [](MapBytes& d) {
             d.U32(1).U32(uint32(-1)).U32(1).U32(0x7FFFFFFF).Str("a").Str("b");
             d.U32(0).U32(0).U32(0).U32(0);
             d.U32(100000).U32(uint32(-1)).U32(0);
         },
         "Invalid Array Size"},
    };
    for (const auto& c : cases)
    {
        MapBytes bytes = MapBytes::Map([&](MapBytes& b) {
            b.Chunk("TERR", [](MapBytes& t) { t.Tag("v100").HeightMap(16, 16); });
            b.Chunk("ENTS", [&](MapBytes& e) { e.Tag("v100").Chunk(c.Section, c.Write); });
        });
        Renew();
        EXPECT_FALSE(Load(bytes)) << c.Message;
        EXPECT_TRUE(LogHas(c.Message)) << c.Message;
    }
}

TEST_F(RoadsTest, TouchingConnectionsOfTwoJunctionsAreMarked)
{
    // Two junctions 8 apart whose facing connections meet half-way; their
    // other connections touch nothing.
    for (int j = 0; j < 2; ++j)
    {
        GMapRoadNode centre;
        centre.Type = kRoadNodeJunctionCentre;
        centre.Owner = j;
        centre.X = 20.0f + 8.0f * float(j);
        centre.Z = 20.0f;
        Roads.Nodes.Add(centre);
        GMapJunction& junction = Roads.Junctions[Roads.Junctions.AddEmpty()];
        junction.CentreNode = j;
        junction.Name = "roads/crossing";
        const float toward = j == 0 ? 4.0f : -4.0f;
        junction.Connections.Add(GMapJunctionConnection{j, toward, 0.0f, 0.0f, false, -1});
        junction.Connections.Add(GMapJunctionConnection{j, 0.0f, 4.0f, 0.0f, false, -1});
    }
    ASSERT_TRUE(LoadRoads());
    const GHeap<GWRoadJunction>& junctions = Entities().Junctions;
    for (int j = 0; j < 2; ++j)
    {
        EXPECT_TRUE(junctions[j].Connections[0].Contact) << j;
        EXPECT_FALSE(junctions[j].Connections[1].Contact) << j;
    }
}

TEST_F(MapEntitiesTest, InsideTheMapIsHalfOpenAndNaNIsOutside)
{
    GWorld& world = WorldWithMap(64, 32);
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

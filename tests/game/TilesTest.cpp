#include "WorldTestSupport.h"

#include "core/io/Stream.h"
#include "engine/scene/IScene.h"
#include "engine/terrain/Terrain.h"

namespace
{
// A sector named name with the given flags, at a new slot.
int32 AddSector(GWorld& world, const char* name, int32 flags)
{
    const int32 index = world.Sectors.Add();
    world.Sectors[index].Name = name;
    world.Sectors[index].Flags = flags;
    return index;
}

class RecordingServices : public GWorldServicesWithoutGame
{
public:
    void CreateWeather() override { ++WeatherRebuilds; }
    void UpdateSearchGraph(GWorld& world) override
    {
        GraphMasks.push_back(world.GetUpdateFlags());
        world.ClearUpdateFlags(0xFFFF);
    }
    bool GetUnitPlacement(int32 index, GVector2& position, float& heading) override
    {
        if (index != 3)
            return false;
        position = GVector2(40.0f, 24.0f);
        heading = 3.0f;
        return true;
    }
    int WeatherRebuilds = 0;
    std::vector<uint16> GraphMasks;
};
} // namespace

TEST_F(WorldTest, ASwitchedOffSectorClosesItsTilesUntilSwitchedOn)
{
    RecordingServices& services = Install<RecordingServices>();
    GWorld& world = WorldWithMap(64, 64);
    const int32 sector = AddSector(world, "Bridge", 0);
    world.Tiles(1, 2).Value = sector;

    world.SetSectorEnabled(sector, false);
    EXPECT_FALSE(world.IsTileOpen(20.0f, 40.0f));
    EXPECT_TRUE(world.IsTileOpen(4.0f, 40.0f));
    EXPECT_TRUE(world.IsSectorFlag4Set(sector));
    world.SetSectorEnabled(sector, true);
    EXPECT_TRUE(world.IsTileOpen(20.0f, 40.0f));
    EXPECT_FALSE(world.IsSectorFlag4Set(sector));
    // Every switch asks for all graph kinds and runs the update at once.
    EXPECT_EQ(services.GraphMasks, (std::vector<uint16>{0xFFF, 0xFFF}));
    EXPECT_EQ(world.GetUpdateFlags(), 0);
}

// Switching a sector rebuilds the terrain's outline of the shown parcels
// from the tiles at once, both ways.
TEST_F(WorldTest, ASwitchedSectorRebuildsTheTerrainsOutline)
{
    Install<RecordingServices>();
    // 6 x 6 tiles: a border ring round 4 x 4 open tiles; the sector holds
    // the open area's first corner tile.
    GWorld& world = WorldWithMap(96, 96);
    for (int32 z = 0; z < 6; ++z)
        for (int32 x = 0; x < 6; ++x)
            if (x == 0 || z == 0 || x == 5 || z == 5)
                world.Tiles(x, z).Flags = kTileBorder;
    world.Terrain = GetWorldScene()->CreateTerrain(96, 96, 2);
    world.SetGrids();
    const int32 sector = AddSector(world, "Bridge", 0);
    world.Tiles(1, 1).Value = sector;
    world.RefreshTileSectorFlags();
    const int32 open = world.GetTerrain()->GetEdgeCorners().GetCount();
    EXPECT_EQ(open, 4) << "one corner of the ring per corner of the open area";
    world.SetSectorEnabled(sector, false);
    EXPECT_NE(world.GetTerrain()->GetEdgeCorners().GetCount(), open);
    world.SetSectorEnabled(sector, true);
    EXPECT_EQ(world.GetTerrain()->GetEdgeCorners().GetCount(), open);
}

TEST_F(WorldTest, TileQueriesStopAtTheMapEdge)
{
    GWorld& world = WorldWithMap(64, 32);
    world.Tiles(3, 1).Flags = kTileBorder;
    struct Case
    {
        float X, Z;
        bool AnyFlag, Open;
    };
    const Case cases[] = {
        {64.0f, 20.0f, false, false},  // x = W is off the map
        {63.999f, 20.0f, true, false}, // the last column: a border tile
        {63.999f, 10.0f, true, true},  {-0.001f, 10.0f, false, false},      {10.0f, 32.0f, false, false},
        {0.0f, 0.0f, true, true},      {std::nanf(""), 1.0f, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(world.TileHasAnyFlag(c.X, c.Z), c.AnyFlag) << c.X << "," << c.Z;
        EXPECT_EQ(world.IsTileOpen(c.X, c.Z), c.Open) << c.X << "," << c.Z;
    }
}

TEST_F(WorldTest, AreaTestCoversTheTilesTheSquareTouchesClippedToTheMap)
{
    GWorld& world = WorldWithMap(64, 64);
    // Column 0 and the last column hold one tile each that the tests trip.
    world.Tiles(0, 1).Flags = 0;
    world.Tiles(3, 2).Flags = kTileOpen | kTileDisabledSector;
    struct Case
    {
        float X, Z, Half;
        bool Strict, Expected;
    };
    const Case cases[] = {
        {8.0f, 20.0f, 4.0f, false, false},  // inside the empty tile
        {20.0f, 20.0f, 4.0f, false, true},  // one open tile
        {20.0f, 20.0f, 8.0f, false, false}, // reaches back into column 0
        {-6.0f, 40.0f, 7.0f, false, true},  // past the left edge: starts at column 0
        {-6.0f, 24.0f, 7.0f, false, false},
        {60.0f, 40.0f, 100.0f, false, false}, // past the right edge: to the last column
        {90.0f, 40.0f, 10.0f, false, true},   // beyond the last column: no tile to test
        {60.0f, 40.0f, 3.0f, false, true},    // disabled, not strict
        {60.0f, 40.0f, 3.0f, true, false},    // disabled, strict
        {std::nanf(""), 40.0f, 3.0f, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(world.IsAreaOnOpenTiles(GVector2(c.X, c.Z), c.Half, c.Strict), c.Expected)
            << c.X << "," << c.Z << " half " << c.Half << (c.Strict ? " strict" : "");
}

// A map whose size is no whole number of tiles has cells past its last
// tile (a world smaller than one tile has none at all): an area there has
// no tile to test, and none past the grid is read.
TEST_F(WorldTest, AreaTestPastTheLastWholeTileReadsNoTile)
{
    struct Case
    {
        int Cells;
        float X, Z, Half;
        bool Expected;
    };
    const Case cases[] = {
        {24, 20.0f, 20.0f, 2.0f, true},  // the half tile past the only one
        {24, 12.0f, 12.0f, 6.0f, true},  // from the open tile into the half one
        {8, 4.0f, 4.0f, 1.0f, true},     // no tile at all
        {8, 4.0f, 4.0f, 100.0f, true},
    };
    for (const Case& c : cases)
    {
        GWorld& world = WorldWithMap(c.Cells, c.Cells);
        EXPECT_EQ(world.IsAreaOnOpenTiles(GVector2(c.X, c.Z), c.Half, true), c.Expected)
            << c.Cells << " cells: " << c.X << "," << c.Z << " half " << c.Half;
    }
    // The one whole tile is still tested.
    GWorld& world = WorldWithMap(24, 24);
    world.Tiles(0, 0).Flags = 0;
    EXPECT_FALSE(world.IsAreaOnOpenTiles(GVector2(12.0f, 12.0f), 6.0f, false));
}

TEST_F(WorldTest, SecondSectorFlagReachesTheTilesWithoutMarkingSectorsChanged)
{
    GWorld& world = WorldWithMap(32, 32);
    const int32 sector = AddSector(world, "Ford", 0);
    world.Tiles(1, 1).Value = sector;
    world.SetSectorFlag8(sector, true);
    EXPECT_TRUE(world.TileHasFlag8(20.0f, 20.0f));
    EXPECT_TRUE(world.IsSectorFlag8Set(sector));
    EXPECT_FALSE(world.AreSectorsChanged());
    world.SetSectorFlag8(sector, false);
    EXPECT_FALSE(world.TileHasFlag8(20.0f, 20.0f));
    // Unknown sectors change nothing but still refresh.
    world.SetSectorFlag8(99, true);
    EXPECT_FALSE(world.IsSectorFlag8Set(99));
    EXPECT_FALSE(world.IsSectorFlag4Set(-1));
}

TEST_F(WorldTest, TwoSwitchesInOneFrameApplyOnce)
{
    RecordingServices& services = Install<RecordingServices>();
    GWorld& world = WorldWithMap(32, 32);
    const int32 a = AddSector(world, "A", 0);
    const int32 b = AddSector(world, "B", 0);
    world.SetSectorEnabled(a, false);
    world.SetSectorEnabled(b, false);
    world.ApplySectorChanges();
    world.ApplySectorChanges();
    EXPECT_EQ(services.WeatherRebuilds, 1);
    EXPECT_FALSE(world.AreSectorsChanged());
    // An unknown sector still marks the sectors changed.
    world.SetSectorEnabled(42, true);
    EXPECT_TRUE(world.AreSectorsChanged());
}

TEST_F(WorldTest, RunTimeSectorIsEmptyWithValue255AndDisabled)
{
    GWorld& world = World();
    const int32 index = world.Sectors.Add();
    world.Sectors[index].Value = 7;
    world.Sectors[index].Flags = kSectorFlag8;
    world.Sectors[index].Reset();
    world.Sectors[index].Flags |= kSectorDisabled;
    EXPECT_TRUE(world.Sectors[index].Name.IsEmpty());
    EXPECT_EQ(world.Sectors[index].Value, 255);
    EXPECT_EQ(world.Sectors[index].Flags, 4);
}

TEST_F(WorldTest, ConcealingGroundOutsideTheGroundGridIsTrue)
{
    GWorld& world = WorldWithMap(32, 32);
    world.GroundFlags(10, 21) = 1;
    EXPECT_TRUE(world.IsConcealingGroundAt(5.2f, 10.9f));
    EXPECT_FALSE(world.IsConcealingGroundAt(5.7f, 10.9f));
    EXPECT_TRUE(world.IsConcealingGroundAt(-0.1f, 3.0f));
    EXPECT_TRUE(world.IsConcealingGroundAt(32.0f, 3.0f));
    EXPECT_TRUE(world.IsConcealingGroundAt(3.0f, std::nanf("")));
}

namespace
{
// Writes the sectors into a chunk and reads the chunk back into world.
void RoundTrip(GWorld& from, GWorld& into)
{
    GStreamBuffer buffer;
    buffer.BeginWriteChunk(GStream::MakeTag("SSEC"));
    from.SaveSectors(buffer);
    buffer.EndWriteChunk();
    buffer.Rewind();
    ASSERT_EQ(buffer.BeginReadChunk(), GStream::MakeTag("SSEC"));
    into.LoadSectors(buffer);
    buffer.EndReadChunk();
}
} // namespace

TEST_F(WorldTest, SavedSectorsComeBackInTheirSlots)
{
    GWorld& world = World();
    AddSector(world, "North", 0);
    const int32 gone = AddSector(world, "Gone", 0);
    AddSector(world, "South", kSectorDisabled | kSectorFlag8);
    world.Sectors[2].Value = -9;
    world.Sectors.Remove(gone);
    RoundTrip(world, world);
    EXPECT_EQ(world.Sectors.GetCount(), 3);
    EXPECT_EQ(world.Sectors.GetUsedCount(), 2);
    EXPECT_EQ(world.Sectors.GetFreeHead(), 1);
    EXPECT_EQ(world.Sectors[0].Name, "North");
    EXPECT_EQ(world.Sectors[2].Name, "South");
    EXPECT_EQ(world.Sectors[2].Value, -9);
    EXPECT_EQ(world.Sectors[2].Flags, kSectorDisabled | kSectorFlag8);
    // The freed slot is the next one handed out.
    EXPECT_EQ(world.Sectors.Add(), 1);
}

TEST_F(WorldTest, DamagedSectorRecordsAreRefusedWithinTheirChunk)
{
    GWorld& world = World();
    struct Case
    {
        const char* Name;
        std::vector<uint32> Words;
    };
    // Slot count, free head, used count, then per slot its link (free
    // slots only here, so no names follow).
    const Case cases[] = {
        {"free chain out of range", {2, 5, 0, 1, 0xFFFFFFFF}},
        {"cyclic free chain", {2, 0, 0, 1, 0}},
        {"used count at odds", {1, 0, 1, 0xFFFFFFFF}},
        {"count beyond the chunk", {1000, 0xFFFFFFFF, 0}},
        {"count beyond the array limit", {0x2000000, 0xFFFFFFFF, 0}},
        {"cut short", {3, 0xFFFFFFFF}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        AddSector(world, "Kept", 0);
        GStreamBuffer buffer;
        buffer.BeginWriteChunk(GStream::MakeTag("SSEC"));
        for (uint32 word : c.Words)
            buffer.WriteU32(word);
        buffer.EndWriteChunk();
        // A chunk after it that a runaway reader would walk into.
        buffer.BeginWriteChunk(GStream::MakeTag("NEXT"));
        for (int i = 0; i < 64; ++i)
            buffer.WriteU32(0x7FFFFFFF);
        buffer.EndWriteChunk();
        buffer.Rewind();
        buffer.BeginReadChunk();
        EXPECT_THROW(world.LoadSectors(buffer), GError);
        EXPECT_EQ(world.Sectors.GetUsedCount(), 0);
        EXPECT_EQ(world.Sectors.GetFreeHead(), -1);
        // Nothing past the chunk was read.
        EXPECT_LE(buffer.Seek(0, GStream::SeekCurrent), 8u + 4u * c.Words.size());
    }
}

TEST_F(WorldTest, UnitMarkerFollowsALiveUnitAndABadIndexOnlyRemovesIt)
{
    Install<RecordingServices>();
    UseProjectData();
    GWorld& world = WorldWithMap(64, 64);
    // Without a terrain there is nothing to draw on.
    world.SetUnitMarkerDecal(3, 1.0f);
    EXPECT_TRUE(world.GetUnitMarkerDecal().IsNone());

    world.Terrain = GetWorldScene()->CreateTerrain(64, 64, 2);
    world.SetGrids();
    world.SetUnitMarkerDecal(3, 2.0f);
    ASSERT_FALSE(world.GetUnitMarkerDecal().IsNone());
    const GDynamicDecalProp* decal = world.GetTerrain()->GetDynamicDecal(world.GetUnitMarkerDecal());
    ASSERT_NE(decal, nullptr);
    EXPECT_EQ(decal->X, 40.0f);
    EXPECT_EQ(decal->Z, 24.0f);
    // Heading 3 plus a quarter turn, brought back into -pi..pi.
    EXPECT_NEAR(decal->Angle, 3.0f + 1.5707963f - 6.2831853f, 1e-5f);
    EXPECT_NEAR(decal->Size, 0.6f, 1e-6f);

    const GDynamicDecalHandle old = world.GetUnitMarkerDecal();
    world.SetUnitMarkerDecal(-1, 2.0f);
    EXPECT_TRUE(world.GetUnitMarkerDecal().IsNone());
    EXPECT_EQ(world.GetTerrain()->GetDynamicDecal(old), nullptr);
}

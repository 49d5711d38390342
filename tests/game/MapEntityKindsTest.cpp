// Kinds of map entities of a loaded map: rivers (flow directions,
// connections and snapping, the scene's river, the water level, removal
// of nodes) and
// ambient sounds; and the world's tile layers.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <initializer_list>

#include "MapTestSupport.h"
#include "core/io/FileSystem.h"
#include "engine/cache/PackWave.h"
#include "engine/scene/IScene.h"
#include "engine/sound/SoundSys.h"
#include "engine/terrain/Terrain.h"
#include "game/entities/EntityArchive.h"
#include "game/entities/MapEntities.h"
#include "game/entities/WorldBuilder.h"
#include "game/world/base/MapStream.h"
#include "game/world/map/MapWriter.h"

namespace
{
constexpr const char* kWater = "water/greenwater.fluid";

// The world's sound system, noting what the ambients ask of it.
class SpySound : public GSoundSys
{
public:
    struct Made
    {
        bool Positioned;
        GVector3 At;
        float Volume, MinRange, MaxRange;
        bool Loop;
    };
    GSoundHandle CreateSound3D(GSoundPrototypeHandle prototype, int channel, const GVector3& at, float volume,
                               float minRange, float maxRange, bool loop, int offset) override
    {
        Sounds.push_back({true, at, volume, minRange, maxRange, loop});
        return GSoundSys::CreateSound3D(prototype, channel, at, volume, minRange, maxRange, loop, offset);
    }
    GSoundHandle CreateSound2D(GSoundPrototypeHandle prototype, int channel, float volume, bool loop,
                               int offset) override
    {
        Sounds.push_back({false, GVector3(0.0f, 0.0f, 0.0f), volume, 0.0f, 0.0f, loop});
        return GSoundSys::CreateSound2D(prototype, channel, volume, loop, offset);
    }
    void SetSoundVolume(GSoundHandle sound, float volume) override
    {
        ++VolumeSets;
        GSoundSys::SetSoundVolume(sound, volume);
    }
    void SetSoundPosition(GSoundHandle sound, const GVector3& at) override
    {
        ++PositionSets;
        GSoundSys::SetSoundPosition(sound, at);
    }
    std::vector<Made> Sounds;
    int VolumeSets = 0, PositionSets = 0;
};
} // namespace

class MapEntityKindsTest : public MapLoadTest
{
protected:
    void Started() override
    {
        MapLoadTest::Started();
        UseProjectData();
        Description.Map.Width = Description.Map.Height = 64;
        Description.Map.Heights.Resize(65 * 65);
        for (float& h : Description.Map.Heights)
            h = 0.0f;
    }
    void TearDown() override
    {
        Made.reset();
        MapLoadTest::TearDown();
    }

    // A river through the points at the altitude: its slot.
    int32 AddRiver(std::initializer_list<GPoint2> points, float altitude = 1.0f, const char* water = kWater)
    {
        GAWorld& archive = Description.Archive;
        archive.RiverHeap.Add(1);
        const int32 river = archive.RiverHeap.GetCount() - 1;
        GARiver& record = archive.Rivers[archive.Rivers.AddEmpty()];
        record.WaterMaterialName = water;
        record.Altitude = altitude;
        for (const GPoint2& point : points)
        {
            archive.RiverNodeHeap.Add(1);
            GARiverNode& node = archive.RiverNodes[archive.RiverNodes.AddEmpty()];
            node.Pos = point;
            node.WRiverIdx = river;
            record.WRiverNodeIndices.Add(archive.RiverNodeHeap.GetCount() - 1);
        }
        return river;
    }
    bool LoadDescription()
    {
        Renew().SetCameraSoundSystem(WorldSound);
        GStreamBuffer map, text;
        GWorldBuilder::WriteMap(Description, map, text);
        map.Rewind();
        text.Rewind();
        GAWorld archive;
        archive.LoadFromStream(text);
        return World().Load(&map, &archive, false, nullptr, nullptr, nullptr, nullptr);
    }
    GHeap<GWRiver>& Rivers() { return World().GetMapEntities().Rivers; }
    GHeap<GWRiverNode>& Nodes() { return World().GetMapEntities().RiverNodes; }

    GWorldDescription Description;
    GISoundSys* WorldSound = nullptr;
};

TEST_F(MapEntityKindsTest, FlowDirectionsOfTwoAndThreeNodesAndCoincidentNodes)
{
    AddRiver({{10.0f, 10.0f}, {20.0f, 10.0f}});
    AddRiver({{10.0f, 30.0f}, {20.0f, 30.0f}, {20.0f, 40.0f}});
    AddRiver({{40.0f, 40.0f}, {40.0f, 40.0f}});
    ASSERT_TRUE(LoadDescription());
    const struct
    {
        int32 Node;
        float X, Z;
    } cases[] = {
        {0, 1.0f, 0.0f},
        {1, 1.0f, 0.0f},
        // 1.5 (10, 0) - (10 / |(10, 10)| x 0.5) (10, 10), normalised.
        {2, 0.9555912f, -0.2946954f},
        // Both segments of length 10: (10, 0) + (0, 10) over 20.
        {3, 0.7071068f, 0.7071068f},
        // The same rule from the far end: 1.5 (P2 - P1) - k (P2 - P0).
        {4, -0.2946954f, 0.9555912f},
        // Coincident nodes: the fallback (0, 1).
        {5, 0.0f, 1.0f},
        {6, 0.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR(Nodes()[c.Node].FlowX, c.X, 1e-5f) << c.Node;
        EXPECT_NEAR(Nodes()[c.Node].FlowZ, c.Z, 1e-5f) << c.Node;
    }
    EXPECT_TRUE(LogHas("Invalid flow direction!"));
}

TEST_F(MapEntityKindsTest, ConnectionsLieBetweenTheEndsAndTheirBanks)
{
    AddRiver({{10.0f, 10.0f}, {30.0f, 10.0f}});
    ASSERT_TRUE(LoadDescription());
    const GWRiver& river = Rivers()[0];
    // Flow +x: even connections on the bank (d.z, -d.x) = (0, -1).
    EXPECT_EQ(river.Connections[0].WRiverNodeIdx, 0);
    EXPECT_EQ(river.Connections[3].WRiverNodeIdx, 1);
    EXPECT_NEAR(river.Connections[0].X, 10.0f, 1e-4f);
    EXPECT_LT(river.Connections[0].Z, 10.0f);
    EXPECT_GT(river.Connections[1].Z, 10.0f);
    EXPECT_NEAR(river.Connections[2].X, 30.0f, 1e-4f);
    for (const GWRiverConnection& connection : river.Connections)
        EXPECT_EQ(connection.ConnNodeIdx, -1);
}

// A first node 0.4 from a free connection of another river at the same
// altitude snaps to it, taking its position, direction and the texture
// offset advanced by that river's length; at 0.5 it does not.
TEST_F(MapEntityKindsTest, EndNodesSnapWithinTheReachAndCarryTheTextureOffset)
{
    for (const float gap : {0.4f, 0.5f})
    {
        Description.Archive = GAWorld();
        AddRiver({{10.0f, 10.0f}, {30.0f, 10.0f}});
        AddRiver({{30.0f, 20.0f}, {30.0f, 40.0f}});
        ASSERT_TRUE(LoadDescription());
        GWRiver& main = Rivers()[0];
        main.TexOffset = GTexCoords(2.0f, 0.0f);
        const GWRiverConnection& target = main.Connections[3];
        GWRiverNode& node = Nodes()[2];
        node.Pos = GPoint2(target.X + gap, target.Z);
        node.ConnectToRiver();
        if (gap < 0.45f)
        {
            EXPECT_EQ(node.ConnRiverIdx, 0);
            EXPECT_EQ(node.ConnRiverConnIdx, 3);
            EXPECT_EQ(target.ConnNodeIdx, 2);
            EXPECT_FLOAT_EQ(node.Pos.x, target.X);
            EXPECT_FLOAT_EQ(node.FlowX, target.FlowX);
            const float across = std::fabs(target.Z - 10.0f);
            EXPECT_NEAR(Rivers()[1].TexOffset.u, 2.0f + 20.0f, 1e-4f);
            EXPECT_NEAR(Rivers()[1].TexOffset.v, across, 1e-4f);
            // The attached river's first node flows as the connection does.
            EXPECT_FLOAT_EQ(Nodes()[2].FlowZ, target.FlowZ);
            // Letting go frees the connection.
            node.Disconnect();
            EXPECT_EQ(target.ConnNodeIdx, -1);
            EXPECT_EQ(node.ConnRiverIdx, -1);
        }
        else
        {
            EXPECT_EQ(node.ConnRiverIdx, -1);
            EXPECT_EQ(Rivers()[1].TexOffset.u, 0.0f);
        }
    }
}

TEST_F(MapEntityKindsTest, RefreshingANodeRefreshesItsRiverOnceAndTheSceneRiverIsRebuiltOnce)
{
    AddRiver({{10.0f, 10.0f}, {30.0f, 10.0f}, {40.0f, 20.0f}});
    AddRiver({{10.0f, 50.0f}, {30.0f, 50.0f}}, 1.0f, "water/nothing.fluid");
    ASSERT_TRUE(LoadDescription());
    World().Initialize();
    EXPECT_TRUE(LogHas("River 1: water material \"water/nothing.fluid\" not found"));
    EXPECT_EQ(Rivers()[1].SceneRiver, -1);
    GWRiver& river = Rivers()[0];
    const int32 first = river.SceneRiver;
    ASSERT_GE(first, 0);
    EXPECT_GT(GetWorldScene()->GetRiverLength(first), 20.0f);
    EXPECT_FALSE(river.Busy);
    // The node refreshes the river, which refreshes the node again: the
    // busy flag ends it.
    Nodes()[1].Refresh();
    EXPECT_FALSE(river.Busy);
    EXPECT_TRUE(river.Changed);
    river.UpdateSceneRiver();
    const int32 second = river.SceneRiver;
    ASSERT_GE(second, 0);
    river.UpdateSceneRiver();
    EXPECT_EQ(river.SceneRiver, second);
    EXPECT_NEAR(river.GetLength(), 20.0f + std::sqrt(200.0f), 1e-4f);

    GARiver same = river;
    EXPECT_FALSE(river.DiffersFrom(static_cast<const GEntity&>(same)));
    same.Altitude += 1.0f;
    EXPECT_TRUE(river.DiffersFrom(static_cast<const GEntity&>(same)));
}

// The river's water level is written when the map's entities start, from
// the river itself: a river the scene cannot draw (its water material is
// missing) has its water all the same, and building the scene's river
// changes no level. Off the rivers the water stays 1 below the ground.
TEST_F(MapEntityKindsTest, RiversWriteTheirWaterLevelAtLoadNotWhenDrawn)
{
    // Ground 5 with two channels at 0 along z, round x = 20 and x = 44.
    for (int z = 0; z <= 64; ++z)
        for (int x = 0; x <= 64; ++x)
            Description.Map.Heights[z * 65 + x] = (x >= 18 && x <= 22) || (x >= 42 && x <= 46) ? 0.0f : 5.0f;
    AddRiver({{20.0f, 10.0f}, {20.0f, 40.0f}}, 2.0f);
    AddRiver({{44.0f, 10.0f}, {44.0f, 40.0f}}, 3.0f, "water/nothing.fluid");
    ASSERT_TRUE(LoadDescription());
    EXPECT_EQ(World().GetWaterHeight(20.0f, 25.0f), -1.0f);
    World().Initialize();
    ASSERT_GE(Rivers()[0].SceneRiver, 0);
    EXPECT_EQ(Rivers()[1].SceneRiver, -1);
    const struct
    {
        float X, Z, Level;
    } cases[] = {
        {20.0f, 25.0f, 2.0f}, {22.0f, 12.0f, 2.0f}, {44.0f, 25.0f, 3.0f}, {44.0f, 39.0f, 3.0f},
        // Beside the channels and past the rivers' ends.
        {30.0f, 25.0f, 4.0f}, {20.0f, 50.0f, -1.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(World().GetWaterHeight(c.X, c.Z), c.Level) << c.X << "," << c.Z;

    std::vector<float> before;
    for (int z = 0; z < 64; ++z)
        for (int x = 0; x < 64; ++x)
            before.push_back(World().GetWaterHeight(float(x), float(z)));
    EXPECT_GT(GetWorldScene()->GetRiverLength(Rivers()[0].SceneRiver), 29.0f);
    std::vector<float> after;
    for (int z = 0; z < 64; ++z)
        for (int x = 0; x < 64; ++x)
            after.push_back(World().GetWaterHeight(float(x), float(z)));
    EXPECT_EQ(before, after);
}

// An old map's "RVR5": old nodes and rivers become river nodes and rivers
// slot for slot (free slots stay free), the river's altitude and flow
// speed come over, and the archive's rivers are then left alone.
TEST_F(MapEntityKindsTest, OldRiversBecomeRiversSlotForSlot)
{
    using namespace GMapStream;
    GStreamBuffer payload;
    // Nodes: 0 (10, 10), 1 free, 2 (30, 10), all of river 1.
    payload.WriteU32(3);
    WriteI32(payload, 1);
    WriteI32(payload, 2);
    for (int32 slot = 0; slot < 3; ++slot)
    {
        WriteI32(payload, slot == 1 ? -1 : 0x7FFFFFFF);
        if (slot == 1)
            continue;
        WriteI32(payload, 1);
        payload.WriteFloat(slot == 0 ? 10.0f : 30.0f);
        payload.WriteFloat(10.0f);
        WriteI32(payload, 77);
    }
    // Rivers: 0 free, 1 through nodes 0 and 2.
    payload.WriteU32(2);
    WriteI32(payload, 0);
    WriteI32(payload, 1);
    WriteI32(payload, -1);
    WriteI32(payload, 0x7FFFFFFF);
    WriteString(payload, kWater);
    payload.WriteFloat(2.0f);
    payload.WriteFloat(0.5f);
    payload.WriteU32(2);
    WriteI32(payload, 0);
    WriteI32(payload, 2);
    Description.Map.Sections.Add(GMapWriter::MakeSection(GStream::MakeTag("RVR5"), true, payload));
    AddRiver({{50.0f, 50.0f}, {60.0f, 50.0f}});
    ASSERT_TRUE(LoadDescription());

    EXPECT_TRUE(LogHas("Old river format, resave map file!"));
    ASSERT_EQ(Nodes().GetUsedCount(), 2);
    EXPECT_FALSE(Nodes().IsValidIndex(1));
    ASSERT_EQ(Rivers().GetUsedCount(), 1);
    ASSERT_TRUE(Rivers().IsValidIndex(1));
    const GWRiver& river = Rivers()[1];
    EXPECT_EQ(river.WorldIdx, 1);
    EXPECT_STREQ(river.WaterMaterialName.CStr(), kWater);
    EXPECT_EQ(river.Altitude, 2.0f);
    EXPECT_EQ(river.FlowSpeed, 0.5f);
    EXPECT_FALSE(river.Waterfall);
    EXPECT_EQ(std::vector<int32>(river.WRiverNodeIndices.begin(), river.WRiverNodeIndices.end()),
              (std::vector<int32>{0, 2}));
    for (int32 node : {0, 2})
    {
        EXPECT_EQ(Nodes()[node].WorldIdx, node);
        EXPECT_EQ(Nodes()[node].WRiverIdx, 1);
        EXPECT_TRUE(Nodes()[node].IsActive());
        // Refreshed: the flow runs from the first node to the second.
        EXPECT_EQ(Nodes()[node].FlowX, 1.0f);
    }
    EXPECT_EQ(Nodes()[2].Pos.x, 30.0f);
    EXPECT_EQ(river.Connections[2].WRiverNodeIdx, 2);
}

TEST_F(MapEntityKindsTest, RemovingNodesRebuildsTheRiverAndTheLastOneRemovesIt)
{
    AddRiver({{10.0f, 10.0f}, {30.0f, 10.0f}, {40.0f, 20.0f}});
    AddRiver({{30.0f, 30.0f}, {30.0f, 40.0f}});
    ASSERT_TRUE(LoadDescription());
    // The second river's first node hangs on the first river's last end.
    GWRiverNode& attached = Nodes()[3];
    attached.Pos = GPoint2(Rivers()[0].Connections[2].X, Rivers()[0].Connections[2].Z);
    attached.ConnectToRiver();
    ASSERT_EQ(attached.ConnRiverIdx, 0);

    for (const int32 ignored : {-1, 99})
        World().RemoveRiverNode(ignored);
    EXPECT_EQ(Nodes().GetUsedCount(), 5);

    World().RemoveRiverNode(2);
    EXPECT_EQ(Nodes()[3].ConnRiverIdx, -1);
    ASSERT_EQ(Rivers()[0].WRiverNodeIndices.GetCount(), 2);
    EXPECT_EQ(Rivers()[0].Connections[2].WRiverNodeIdx, 1);
    World().RemoveRiverNode(2);
    EXPECT_EQ(Nodes().GetUsedCount(), 4);

    World().RemoveRiverNode(3);
    World().RemoveRiverNode(4);
    EXPECT_FALSE(Rivers().IsValidIndex(1));
    EXPECT_TRUE(Rivers().IsValidIndex(0));
}

TEST_F(MapEntityKindsTest, DamagedConnectionsAreRefusedByTheArchive)
{
    AddRiver({{10.0f, 10.0f}, {30.0f, 10.0f}});
    GARiverConnection& connection = Description.Archive.Rivers[0].AConnections[
        Description.Archive.Rivers[0].AConnections.AddEmpty()];
    connection.ConnNodeIdx = 7;
    EXPECT_THROW(Description.Archive.Validate(), GError);
    connection.ConnNodeIdx = 1;
    EXPECT_NO_THROW(Description.Archive.Validate());
    Description.Archive.RiverNodes[0].ConnRiverConnIdx = 4;
    EXPECT_THROW(Description.Archive.Validate(), GError);
}

// Texture layer i "tiles/<name>", flags of layer i on weighted layer i - 1;
// a second, shorter list clears the rest.
TEST_F(MapEntityKindsTest, TileLayersReachTheTerrain)
{
    for (const auto& [name, flags] : {std::pair{"grass", 0u}, {"rock", 2u}, {"nothing", 4u}})
    {
        GMapTileLayer& layer = Description.Map.Layers[Description.Map.Layers.AddEmpty()];
        layer.Material = name;
        layer.Flags = flags;
    }
    ASSERT_TRUE(LoadDescription());
    GWorld& world = World();
    world.Initialize();
    GTerrain* terrain = world.GetTerrain();
    ASSERT_NE(terrain, nullptr);
    EXPECT_NE(terrain->GetLayerMaterial(0, 0), 0u);
    EXPECT_NE(terrain->GetLayerMaterial(0, 1), 0u);
    EXPECT_EQ(terrain->GetLayerMaterial(0, 2), 0u);
    EXPECT_EQ(terrain->GetLayerFlags(0), 2);
    EXPECT_EQ(terrain->GetLayerFlags(1), 4);
    world.TileLayers.Resize(1);
    world.ApplyTileLayers(true);
    EXPECT_EQ(terrain->GetLayerMaterial(0, 1), 0u);
    EXPECT_EQ(terrain->GetLayerFlags(0), 0);
    EXPECT_EQ(terrain->GetLayerFlags(1), 0);
}

// A mono ambient plays looping at its place from the ground + Yrel; a
// stereo one plays in 2D at volume 1 and is not positioned by a refresh;
// both start once. Without a sound system they stay entities.
TEST_F(MapEntityKindsTest, AmbientsStartTogetherAndStereoPlaysIn2D)
{
    std::filesystem::create_directories(Dir / "sounds");
    for (const auto& [name, channels] : {std::pair{"mono", 1}, {"stereo", 2}})
    {
        std::vector<int16> samples(size_t(2000 * channels), int16(1000));
        GStreamBuffer ogg;
        ASSERT_TRUE(EncodeWave(ogg, samples.data(), 2000, channels, 22050));
        std::string bytes(ogg.GetSize(), '\0');
        ogg.Seek(0, GStream::SeekStart);
        ogg.Read(bytes.data(), uint32(bytes.size()));
        std::ofstream(Dir / ("sounds/" + std::string(name) + ".wav"), std::ios::binary) << bytes;
        Description.Archive.AmbientHeap.Add(1);
        GAAmbient& ambient = Description.Archive.Ambients[Description.Archive.Ambients.AddEmpty()];
        ambient.Name = (std::string("sounds/") + name + ".wav").c_str();
        ambient.Pos = GPoint2(20.0f, 30.0f);
        ambient.Yrel = 2.0f;
        ambient.Volume = 0.5f;
        ambient.MinRange = 5.0f;
        ambient.MaxRange = 50.0f;
    }
    ASSERT_TRUE(LoadDescription());
    World().StartAmbientSounds();
    EXPECT_EQ(World().GetMapEntities().Ambients.GetUsedCount(), 2);
    EXPECT_EQ(World().GetMapEntities().Ambients[0].Sound, 0u);

    auto* spy = new SpySound();
    spy->SetAssetOpener([](const char* name) { return GetFileSystem().OpenRead(name, nullptr); });
    WorldSound = spy;
    ASSERT_TRUE(LoadDescription());
    GHeap<GWAmbient>& ambients = World().GetMapEntities().Ambients;
    EXPECT_TRUE(ambients[0].Positional);
    EXPECT_FALSE(ambients[1].Positional);
    EXPECT_TRUE(spy->Sounds.empty());
    World().StartAmbientSounds();
    World().StartAmbientSounds();
    ASSERT_EQ(spy->Sounds.size(), 2u);
    const SpySound::Made& mono = spy->Sounds[0];
    EXPECT_TRUE(mono.Positioned);
    EXPECT_TRUE(mono.Loop);
    EXPECT_FLOAT_EQ(mono.Volume, 0.5f);
    EXPECT_FLOAT_EQ(mono.At.x, 20.0f);
    EXPECT_FLOAT_EQ(mono.At.y, World().GetGroundHeight(20.0f, 30.0f) + 2.0f);
    EXPECT_FLOAT_EQ(mono.At.z, 30.0f);
    EXPECT_FLOAT_EQ(mono.MaxRange, 50.0f);
    const SpySound::Made& stereo = spy->Sounds[1];
    EXPECT_FALSE(stereo.Positioned);
    EXPECT_TRUE(stereo.Loop);
    EXPECT_FLOAT_EQ(stereo.Volume, 1.0f);
    EXPECT_NE(ambients[1].Sound, 0u);

    spy->VolumeSets = spy->PositionSets = 0;
    ambients[0].Refresh();
    ambients[1].Refresh();
    EXPECT_EQ(spy->VolumeSets, 2);
    EXPECT_EQ(spy->PositionSets, 1);
    Made.reset();
    spy->Release();
}

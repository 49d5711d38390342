// Lock-step peers must plan the same routes: 200 routes over an obstacle
// set that changes as they are planned (obstacles removed and added, the
// graphs updated between), twice in fresh worlds, and once more with the
// live graphs written out and read back half-way, give the same points.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../WorldTestSupport.h"
#include "NavigationTestSupport.h"
#include "core/base/MD5.h"
#include "core/io/Stream.h"
#include "game/navigation/Graph.h"
#include "game/navigation/Navigation.h"
#include "game/navigation/Obstacles.h"

namespace
{
struct RunResult
{
    // For each route its point count, then x and y of each point. A route of two points adds five
    // floats and a failed one adds a single 0, so routes cannot run into each other unnoticed.
    std::vector<float> Points;
    // The 16 raw MD5 bytes of Points, not hex text.
    std::string Digest;
    int Routes = 0;
};

class RouteDeterminismTest : public WorldTest
{
protected:
    void TearDown() override
    {
        ReleaseGraphs();
        WorldTest::TearDown();
    }
    void ReleaseGraphs()
    {
        // There is no world to release from before the first run.
        if (Made)
            ReleaseSearchGraphs(*Made);
    }
    float Coordinate(GWorld& world) { return 4.0f + float(world.Random(120)); }
    int32 AddBox(GWorld& world)
    {
        // The declarators are evaluated from left to right, so the random draws come in a fixed
        // order: x, z, then half. Passing the draws as arguments of one call would leave their
        // order to the compiler.
        const float x = Coordinate(world), z = Coordinate(world), half = 2.0f + float(world.Random(6));
        GArray<GLineSection> box;
        box.Add(GLineSection(x - half, z - half, x + half, z - half));
        box.Add(GLineSection(x + half, z - half, x + half, z + half));
        box.Add(GLineSection(x + half, z + half, x - half, z + half));
        box.Add(GLineSection(x - half, z + half, x - half, z - half));
        world.SetUpdateFlags(kObstacleLayer);
        return world.GetObstacleBlocks().Add(kBlockOwnerDoodad, 0, kObstacleLayer, box);
    }
    void RemoveBox(GWorld& world, int32 index)
    {
        // This refers into the block list, so the circle has to be taken from it before Remove
        // drops the block.
        const GPolygon& polygon = world.GetObstacleBlocks().GetBlocks()[index].Polygon;
        world.AddInvalidatedCircle(kObstacleLayer, polygon.CenterX, polygon.CenterY, polygon.Radius);
        world.GetObstacleBlocks().Remove(index);
        world.SetUpdateFlags(kObstacleLayer | 64);
    }
    // The live graphs written to their stored form in a chunk (as a saved
    // game holds them) and read back in order.
    void SaveAndRestoreGraphs(GWorld& world)
    {
        GStreamBuffer stream;
        stream.BeginWriteChunk(GStream::MakeTag("GRPH"));
        WriteSearchGraphs(stream, world.SearchGraphs2);
        stream.EndWriteChunk();
        // The graphs are destroyed and the list emptied before reading, so no pointer to a dead
        // graph stays behind and the rest of the run can use only what the stream held.
        for (GGraph* graph : world.SearchGraphs2)
            DestroySearchGraph(graph);
        world.SearchGraphs2.Clear();
        stream.Seek(0, 0);
        stream.BeginReadChunk();
        ReadSearchGraphs(stream, world.SearchGraphs2);
    }
    // Plans the 200 routes in a fresh world with a fixed seed. Before the route numbered restoreAt
    // the graphs go through the stream; -1 matches no route and leaves them alone.
    RunResult Run(int restoreAt)
    {
        // Must come before the reset, since releasing the graphs needs the world that holds them.
        ReleaseGraphs();
        Made.reset();
        GWorld& world = WorldWithMap(128, 128);
        world.SetRandomSeed(1234);
        std::vector<int32> boxes;
        for (int i = 0; i < 12; ++i)
            boxes.push_back(AddBox(world));
        UpdateSearchGraph(world, true);
        RunResult result;
        GArray<GVector2> noPoints;
        GArray<GPoint2> path;
        GMD5Context context;
        MD5Init(&context);
        for (int route = 0; route < 200; ++route)
        {
            if (route == restoreAt)
                SaveAndRestoreGraphs(world);
            // Happens before routes 24, 49 and so on up to 199, eight times in all. The oldest box
            // goes and a new one comes, so there are 12 boxes throughout.
            if (route % 25 == 24)
            {
                RemoveBox(world, boxes.front());
                boxes.erase(boxes.begin());
                boxes.push_back(AddBox(world));
                UpdateSearchGraph(world, true);
            }
            const float sx = Coordinate(world), sz = Coordinate(world);
            const float gx = Coordinate(world), gz = Coordinate(world);
            // Every third route is wider and uses another mask, so two kinds of graph are in use
            // side by side.
            const bool vehicle = route % 3 == 0;
            SearchPathA(world, noPoints, sx, sz, gx, gz, vehicle ? 3.0f : 1.0f, vehicle ? 0x1FA : 0x1EA, path);
            result.Routes += path.GetCount() > 0;
            const float count = float(path.GetCount());
            result.Points.push_back(count);
            for (const GPoint2& p : path)
            {
                result.Points.push_back(p.x);
                result.Points.push_back(p.y);
            }
        }
        MD5Update(&context, reinterpret_cast<const uint8*>(result.Points.data()),
                  uint32(result.Points.size() * sizeof(float)));
        uint8 digest[16];
        MD5Final(digest, &context);
        // The length is given because the digest has no terminator and may contain zero bytes.
        result.Digest.assign(reinterpret_cast<const char*>(digest), 16);
        return result;
    }
};
} // namespace

TEST_F(RouteDeterminismTest, TwoHundredRoutesRepeatExactly)
{
    const RunResult first = Run(-1);
    // Most spots are free: the runs route for real.
    EXPECT_GT(first.Routes, 120);
    const RunResult second = Run(-1);
    // Route 100 comes right after the box change at 99, so the restored graphs also go through the
    // four later updates, at 124, 149, 174 and 199.
    const RunResult restored = Run(100);
    EXPECT_EQ(first.Points, second.Points);
    // The digest compares bits where the vectors compare values: 0.0 and -0.0 are equal as floats
    // but give different digests.
    EXPECT_EQ(first.Digest, second.Digest);
    EXPECT_EQ(first.Points, restored.Points);
    EXPECT_EQ(first.Digest, restored.Digest);
}

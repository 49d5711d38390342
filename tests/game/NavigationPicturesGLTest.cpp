// Navigation on the authored skirmish map drawn as `preview graph` and
// `preview routes` draw it, one pixel a world unit, z growing upwards: the
// stored search graph with the route it finds between two corners
// (build/pictures/search_graph.tga), and a squad, a tank and a truck
// marked every 10 frames along the routes they drive under a game logic
// (build/pictures/unit_routes.tga).

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/terrain/TerrainPreviewData.h"
#include "game/BuildMapsCopy.h"
#include "tools/mapcontent/MapContent.h"
#include "tools/preview/PreviewKinds.h"

namespace
{
constexpr int kSide = 256;

uint32 PixelAt(const GImage& image, float x, float z)
{
    uint32 value = 0;
    std::memcpy(&value, image.PixelAddress(int(std::floor(x)), int(std::floor(float(kSide) - z))), 4);
    return value;
}

void Save(GImage& picture, const char* name)
{
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(picture.SaveTGA((std::string(TESS_BINARY_DIR "/pictures/") + name).c_str(), "NavigationPicturesGL"));
}

// The stored graph's nodes and edges and the route between the corners.
void ExpectGraph(const GImage& picture, const GArray<GPoint2>& path)
{
    // The route runs from one corner to the other through graph nodes.
    ASSERT_GE(path.GetCount(), 3);
    EXPECT_EQ(path[path.GetCount() - 1].x, 244.0f);
    EXPECT_EQ(path[path.GetCount() - 1].y, 244.0f);
    for (const GPoint2& point : path)
        EXPECT_EQ(PixelAt(picture, point.x, point.y), kGraphPathColour) << point.x << "," << point.y;
    // Half-way along its second leg, the route's colour too.
    const GPoint2 middle((path[1].x + path[2].x) * 0.5f, (path[1].y + path[2].y) * 0.5f);
    EXPECT_EQ(PixelAt(picture, middle.x, middle.y), kGraphPathColour);

    // Cell nodes sit at the centres of the 16-unit cells: the north-west
    // cell's (8, 248), far from the route, and an edge runs on to its
    // neighbour.
    EXPECT_EQ(PixelAt(picture, 8.0f, 248.0f), kGraphNodeColour);
    EXPECT_EQ(PixelAt(picture, 16.0f, 248.0f), kGraphEdgeColour);
    // Between the rows of nodes much of the ground still shows.
    int ground = 0;
    for (int x = 0; x < kSide; ++x)
    {
        const uint32 p = PixelAt(picture, float(x) + 0.5f, 250.5f);
        ground += p != kGraphNodeColour && p != kGraphEdgeColour && p != kGraphPathColour;
    }
    EXPECT_GT(ground, kSide / 2);
}

// The squad's, the tank's and the truck's routes: each arrived near its
// goal, and two of the paths show in their colours.
void ExpectRoutes(const GImage& picture, const GRoutesPicture& routes, int frames)
{
    ASSERT_EQ(routes.Ends.size(), 5u);
    ASSERT_EQ(routes.Marks.size(), 5u);
    // The squad's members end on spots of their own round its goal.
    for (int i = 0; i < 5; ++i)
    {
        const GPoint2& goal = routes.Goals[i < 3 ? 0 : i - 2];
        const float off = std::hypot(routes.Ends[i].x - goal.x, routes.Ends[i].y - goal.y);
        EXPECT_LT(off, i < 3 ? 6.0f : 3.0f) << i << " at " << routes.Ends[i].x << "," << routes.Ends[i].y;
        EXPECT_EQ(routes.Marks[i].size(), size_t(frames / 10 + 1)) << i;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < i; ++j)
            EXPECT_GT(std::hypot(routes.Ends[i].x - routes.Ends[j].x, routes.Ends[i].y - routes.Ends[j].y), 0.5f);

    // The tank's and the truck's paths in their colours: where each
    // started, at its goal, and at a mark a quarter of the way, which lies
    // well away from the start.
    struct Case
    {
        int unit;
        uint32 colour;
    } cases[] = {{3, kRouteTankColour}, {4, kRouteTruckColour}};
    for (const Case& c : cases)
    {
        const std::vector<GPoint2>& marks = routes.Marks[c.unit];
        const GPoint2& goal = routes.Goals[c.unit - 2];
        EXPECT_EQ(PixelAt(picture, marks[0].x, marks[0].y), c.colour) << c.unit;
        EXPECT_EQ(PixelAt(picture, goal.x, goal.y), c.colour) << c.unit;
        const GPoint2& quarter = marks[marks.size() / 4];
        EXPECT_GT(std::hypot(quarter.x - marks[0].x, quarter.y - marks[0].y), 5.0f) << c.unit;
        EXPECT_EQ(PixelAt(picture, quarter.x, quarter.y), c.colour) << c.unit;
    }
    // The ground far from every route is not marked.
    for (uint32 colour : {kRouteSquadColour, kRouteTankColour, kRouteTruckColour})
        EXPECT_NE(PixelAt(picture, 200.0f, 60.0f), colour);
}

// The skirmish map the build made, in the test's folder with the doodads
// and water it places, the authored unit files, their names, models and
// the side flags the build makes. Each picture has a suite of its own.
class NavigationPicturesGL : public TerrainPreviewGLTest
{
protected:
    GEngine* StartOnSkirmishMap()
    {
        for (const char* folder : {"objects", "workshop", "water", "units", "buildings", "locales", "models"})
            std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/" + folder, Dir / folder,
                                  std::filesystem::copy_options::recursive);
        for (const char* folder : {"water", "flags"})
            std::filesystem::copy(std::string(TESS_BINARY_DIR) + "/data/" + folder, Dir / folder,
                                  std::filesystem::copy_options::recursive);
        for (const char* file : {"gamevariables.ini", "camera.ini"})
            std::filesystem::copy_file(std::string(TESS_SOURCE_DIR) + "/data/" + file, Dir / file);
        EXPECT_TRUE(CopyBuildMaps(Dir));
        return Start();
    }
};
using SearchGraphPictureGL = NavigationPicturesGL;
using UnitRoutesPictureGL = NavigationPicturesGL;
} // namespace

TEST_F(SearchGraphPictureGL, StoredGraphAndARouteBetweenTwoCorners)
{
    GEngine* engine = StartOnSkirmishMap();
    ASSERT_NE(engine, nullptr) << Failure;
    GArray<GPoint2> path;
    std::unique_ptr<GImage> graph(DrawSearchGraphPreview(*engine, MapContent::kSkirmishMap, kSide, &path));
    Stop();
    ASSERT_NE(graph, nullptr);
    Save(*graph, "search_graph.tga");
    ASSERT_EQ(graph->Width, kSide);
    ExpectGraph(*graph, path);
}

TEST_F(UnitRoutesPictureGL, ASquadATankAndATruckEveryTenFrames)
{
    GEngine* engine = StartOnSkirmishMap();
    ASSERT_NE(engine, nullptr) << Failure;
    GRoutesPicture routes;
    constexpr int kFrames = 600;
    std::unique_ptr<GImage> driven(DrawUnitRoutesPreview(*engine, MapContent::kSkirmishMap, kSide, kFrames, &routes));
    Stop();
    ASSERT_NE(driven, nullptr);
    Save(*driven, "unit_routes.tga");
    ASSERT_EQ(driven->Width, kSide);
    ExpectRoutes(*driven, routes, kFrames);
}

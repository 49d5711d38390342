// Navigation drawn over a map's ground from above: the search graph with
// one route it finds (preview graph), and the routes units drive under a
// game logic (preview routes).

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/dstruct/Localizer.h"
#include "core/imagelib/Image.h"
#include "core/io/Stream.h"
#include "engine/2d/Layout.h"
#include "engine/include/Engine.h"
#include "game/logic/frame/GameLogic.h"
#include "game/navigation/Graph.h"
#include "game/navigation/Navigation.h"
#include "game/navigation/Obstacles.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/MapLoading.h"
#include "game/world/base/World.h"
#include "tools/preview/PreviewKinds.h"

namespace
{
// World (x, z) to the picture's pixels: one side for the larger of the
// map's extents, z growing upwards.
struct GPixelMap
{
    float Scale = 1.0f;
    int Side = 0;
    float X(float x) const { return x * Scale; }
    // On a map 256 units wide drawn at side 512 the scale is 2, so z = 0 gives y = 512, one row
    // below the picture, and z = 256 gives y = 0.
    float Y(float z) const { return float(Side) - z * Scale; }
};

GPixelMap PixelMapOf(const GWorld& world, int side)
{
    const float span = float(world.GetWidth() > world.GetHeight() ? world.GetWidth() : world.GetHeight());
    return {float(side) / span, side};
}

void Plot(GImage& image, int x, int y, uint32 colour)
{
    // Pixels outside the picture are dropped here, so Mark and Line may run over its edges without
    // checks of their own. Copying four bytes relies on a 32-bit picture, which DrawMapGround
    // supplies.
    if (x >= 0 && x < image.Width && y >= 0 && y < image.Height)
        std::memcpy(image.PixelAddress(x, y), &colour, 4);
}

// A square of (2 half + 1) pixels round the world point.
void Mark(GImage& image, const GPixelMap& map, float x, float z, int half, uint32 colour)
{
    // Floor and not a plain cast: a cast would turn -0.5 into 0 and pull a point from outside onto
    // the edge, while floor gives -1.
    const int px = int(std::floor(map.X(x))), py = int(std::floor(map.Y(z)));
    for (int y = py - half; y <= py + half; ++y)
        for (int x0 = px - half; x0 <= px + half; ++x0)
            Plot(image, x0, y, colour);
}

// A line between two world points, each step a square of (2 half + 1).
void Line(GImage& image, const GPixelMap& map, float x1, float z1, float x2, float z2, int half, uint32 colour)
{
    const float dx = map.X(x2) - map.X(x1), dy = map.Y(z2) - map.Y(z1);
    // One step more than the longer axis has pixels, so neighbouring marks are less than a pixel
    // apart and leave no gap: dx 10 and dy -4 give 11 steps. The extra one also keeps the division
    // below from being by zero when both ends coincide.
    const int steps = int(std::ceil(std::fabs(dx) > std::fabs(dy) ? std::fabs(dx) : std::fabs(dy))) + 1;
    for (int i = 0; i <= steps; ++i)
    {
        const float t = float(i) / float(steps);
        Mark(image, map, x1 + (x2 - x1) * t, z1 + (z2 - z1) * t, half, colour);
    }
}

// Returns -1 after printing the message, which the callers turn into exit code 2. Text that is no
// number reads as 0 and is refused as well.
int SideArgument(const GPreviewArgs& args, int index, int fallback, const char* kind)
{
    const int side = args.ExtraCount > index ? std::atoi(args.Extra[index]) : fallback;
    if (side < 16 || side > 4096)
    {
        std::fprintf(stderr, "preview %s: side %d out of range (16 to 4096)\n", kind, side);
        return -1;
    }
    return side;
}

// The stored graph of the smallest movers: the first of the map's list.
const GGraph* SmallestStoredGraph(const GWorld& world)
{
    // Picks by smallest Radius wherever it is in the list; of equal ones the first wins. Null when
    // the map stores no graph.
    const GGraph* best = nullptr;
    for (const GGraph* graph : world.GetStoredSearchGraphs())
        if (best == nullptr || graph->Radius < best->Radius)
            best = graph;
    return best;
}
} // namespace

GImage* DrawSearchGraphPreview(GEngine& engine, const char* mapName, int side, GArray<GPoint2>* pathOut)
{
    // Has to come before DrawMapGround, because section readers can only act while the map is
    // being loaded.
    InstallNavigationMapReaders();
    uint32 root = 0;
    engine.GetLayoutObject()->AllocFrame(root, side, side, 0);
    GImage* picture = nullptr;
    {
        // The world lives in this inner block so that it is destroyed before its root frame is
        // freed below.
        GWorld world(0u, root, 0u, 0);
        picture = DrawMapGround(engine, world, mapName, side);
        const GGraph* graph = picture != nullptr ? SmallestStoredGraph(world) : nullptr;
        if (picture != nullptr && graph == nullptr)
        {
            std::fprintf(stderr, "preview graph: %s stores no search graph\n", mapName);
            delete picture;
            picture = nullptr;
        }
        if (picture != nullptr)
        {
            // The terrain blocks as the first logic frame makes them.
            world.SetUpdateFlags(0xFFF);
            UpdateSearchGraph(world, false);
            const GPixelMap map = PixelMapOf(world, side);
            const GHeap<GVectorBlock>& blocks = world.GetObstacleBlocks().GetBlocks();
            // The heap may have unused slots, so it is walked by used index until a negative one
            // comes back. Only blocks whose type shares a bit with the graph's mask are drawn, as
            // the others don't concern this graph's movers.
            for (int32 i = blocks.FindNextUsed(-1); i >= 0; i = blocks.FindNextUsed(i))
                if ((blocks[i].Type & graph->Mask) != 0)
                    for (const GLineSection& edge : blocks[i].Polygon.Edges)
                        Line(*picture, map, edge.x1, edge.y1, edge.x2, edge.y2, 0, VectorBlockColour(blocks[i].Type));
            // A link between nodes 3 and 7 is drawn while n is 3 and skipped when n is 7.
            for (int32 n = 0; n < graph->Nodes.GetCount(); ++n)
                for (uint32 edge : graph->Nodes[n].Edges)
                {
                    const int32 target = GraphEdgeTarget(edge);
                    if (target > n) // each pair once
                        Line(*picture, map, graph->Nodes[n].X, graph->Nodes[n].Z, graph->Nodes[target].X,
                             graph->Nodes[target].Z, 0, kGraphEdgeColour);
                }
            // Drawn after the edges so that the nodes stay visible on top of them; the route then
            // goes over both.
            for (const GGraphNode& node : graph->Nodes)
                Mark(*picture, map, node.X, node.Z, 1, kGraphNodeColour);
            // Corner to corner, a mover as wide as the graph's class.
            const float far = float(world.GetWidth()) - 12.0f;
            GArray<GPoint2> path;
            GArray<GVector2> noPoints;
            // On a map 256 wide the route runs from (12, 12) to (244, 244). The graph keeps a
            // radius while the search is given a full width, hence the doubling.
            SearchPathA(world, noPoints, 12.0f, 12.0f, far, far, graph->Radius * 2.0f, graph->Mask, path);
            // The path is treated as not holding its start, so the first line is drawn from here
            // and the start is added separately to pathOut.
            GPoint2 from(12.0f, 12.0f);
            for (const GPoint2& point : path)
            {
                Line(*picture, map, from.x, from.y, point.x, point.y, 1, kGraphPathColour);
                from = point;
            }
            if (pathOut != nullptr)
            {
                pathOut->Clear();
                pathOut->Add(GPoint2(12.0f, 12.0f));
                for (const GPoint2& point : path)
                    pathOut->Add(point);
            }
            // Only a message: the picture with blocks and graph is still returned and saved, and
            // pathOut then holds just the start.
            if (path.GetCount() == 0)
                std::fprintf(stderr, "preview graph: no route between the corners of %s\n", mapName);
        }
    }
    engine.GetLayoutObject()->FreeFrame(root);
    // Takes the section reader out again on success and failure alike, so that later map loads
    // don't go through it.
    SetMapSectionReader(GStream::MakeTag("GRPH"), nullptr);
    return picture;
}

int PreviewGraph(GEngine& engine, const GPreviewArgs& args)
{
    const int side = SideArgument(args, 0, 512, "graph");
    if (side < 0)
        return 2;
    return SavePreviewImage(DrawSearchGraphPreview(engine, args.What, side), args.Out, args.What) ? 0 : 1;
}

namespace
{
// Side 0's units that stand on the map: the first three soldiers of one
// kind (a squad), the first tank and the first truck; -1 where missing.
struct GPreviewMovers
{
    // Indices into the world's unit heap. The squad fills from the front, so Squad[2] >= 0 alone
    // proves that all three were found.
    int32 Squad[3] = {-1, -1, -1};
    int32 Tank = -1;
    int32 Truck = -1;
};

GPreviewMovers FindMovers(const GWorld& world)
{
    GPreviewMovers movers;
    int squad = 0;
    for (int32 i = 0; i < world.UnitHeap.GetCount(); ++i)
    {
        const GUnit* unit = world.GetUnit(i);
        // Skips empty heap slots, other players' units, units that have an owner unit and hidden
        // ones.
        if (unit == nullptr || unit->Player != 0 || unit->OwnerUnitIdx != -1 || unit->Hidden)
            continue;
        const GPUnit& kind = *unit->GetPrototype();
        const char* file = kind.FileName.CStr();
        // The first soldier found fixes the kind, compared by prototype pointer: with soldiers of
        // kinds A, B, A, A the squad is the three A.
        if (kind.IsInfantry() && squad < 3 && (squad == 0 || world.GetUnit(movers.Squad[0])->GetPrototype() == &kind))
            movers.Squad[squad++] = i;
        else if (movers.Tank < 0 && std::strstr(file, "Tank.unit") != nullptr)
            movers.Tank = i;
        else if (movers.Truck < 0 && std::strstr(file, "Truck.unit") != nullptr)
            movers.Truck = i;
    }
    return movers;
}

// The order goes to whatever is selected, so the units are deselected afterwards; otherwise the
// next call would send them to its goal too.
void OrderTo(GGameLogic& logic, const int32* units, int count, const GPoint2& goal)
{
    for (int i = 0; i < count; ++i)
        logic.CmdSelectUnit(units[i]);
    logic.CmdOrderPoint(TARGET_TASK_MOVE, goal.x, goal.y, false);
    for (int i = 0; i < count; ++i)
        logic.CmdDeselectUnit(units[i]);
}
} // namespace

GImage* DrawUnitRoutesPreview(GEngine& engine, const char* mapName, int side, int frames, GRoutesPicture* routes)
{
    GLocalizer::Get().SetLanguage(0);
    InstallNavigationMapReaders();
    // Declared outside the world's block so that it outlives the units using its prototypes. It is
    // registered by address, so the registration is cleared before this function returns.
    GUnitPrototypeRegistry prototypes(engine);
    SetUnitPrototypes(&prototypes);
    uint32 root = 0;
    engine.GetLayoutObject()->AllocFrame(root, side, side, 0);
    GImage* picture = nullptr;
    {
        GWorld world(0u, root, 0u, 0);
        picture = DrawMapGround(engine, world, mapName, side);
        const GPreviewMovers movers = picture != nullptr ? FindMovers(world) : GPreviewMovers();
        // Without a full set the picture is dropped here, so the code below can use all five
        // indices unchecked.
        if (picture != nullptr && (movers.Squad[2] < 0 || movers.Tank < 0 || movers.Truck < 0))
        {
            std::fprintf(stderr, "preview routes: %s has no squad, tank and truck of side 0\n", mapName);
            delete picture;
            picture = nullptr;
        }
        if (picture != nullptr)
        {
            // Declared after the world it refers to, and so destroyed before it.
            GGameLogic logic(world, nullptr, nullptr, nullptr);
            // The first frame binds the units to the playable area: before
            // it they are nobody's to command.
            logic.Update(2 * GGameLogic::kStepMicroseconds);
            // Each is sent some way towards the middle of the map from where
            // it stands: the squad east, the tank north-east, the truck north.
            const GPoint3 squadAt = world.GetUnit(movers.Squad[0])->Pos;
            const GPoint3 tankAt = world.GetUnit(movers.Tank)->Pos;
            const GPoint3 truckAt = world.GetUnit(movers.Truck)->Pos;
            // Offsets from the positions after that first update: a tank at (50, 60) is sent to
            // (90, 85).
            const GPoint2 goals[3] = {GPoint2(squadAt.x + 20.0f, squadAt.z), GPoint2(tankAt.x + 40.0f, tankAt.z + 25.0f),
                                      GPoint2(truckAt.x + 10.0f, truckAt.z + 45.0f)};
            // All three orders are given before the frame loop, so the groups set off together and
            // can meet on the way.
            OrderTo(logic, movers.Squad, 3, goals[0]);
            OrderTo(logic, &movers.Tank, 1, goals[1]);
            OrderTo(logic, &movers.Truck, 1, goals[2]);
            // This order, squad then tank then truck, is shared by colours, marks and Ends; change
            // them together.
            const int32 units[5] = {movers.Squad[0], movers.Squad[1], movers.Squad[2], movers.Tank, movers.Truck};
            const uint32 colours[5] = {kRouteSquadColour, kRouteSquadColour, kRouteSquadColour, kRouteTankColour,
                                       kRouteTruckColour};
            std::vector<std::vector<GPoint2>> marks(5);
            const GPixelMap map = PixelMapOf(world, side);
            // Runs one pass more than there are updates, so the start and the state after the last
            // update can both be marked: 600 frames give 61 marks a unit.
            for (int frame = 0; frame <= frames; ++frame)
            {
                if (frame % 10 == 0)
                    for (int i = 0; i < 5; ++i)
                    {
                        const GUnit& unit = *world.GetUnit(units[i]);
                        marks[i].push_back(GPoint2(unit.Pos.x, unit.Pos.z));
                        Mark(*picture, map, unit.Pos.x, unit.Pos.z, 1, colours[i]);
                    }
                if (frame < frames)
                    logic.Update(2 * GGameLogic::kStepMicroseconds);
            }
            if (routes != nullptr)
            {
                for (int i = 0; i < 3; ++i)
                    routes->Goals[i] = goals[i];
                routes->Ends.clear();
                // Read from the units and not from the last mark, since the two differ when frames
                // is no multiple of 10: with 605 the last mark is from frame 600.
                for (int i = 0; i < 5; ++i)
                    routes->Ends.push_back(GPoint2(world.GetUnit(units[i])->Pos.x, world.GetUnit(units[i])->Pos.z));
                routes->Marks = marks;
            }
        }
    }
    engine.GetLayoutObject()->FreeFrame(root);
    // Clears the registration while the registry still exists; the world and its units are already
    // gone.
    SetUnitPrototypes(nullptr);
    SetMapSectionReader(GStream::MakeTag("GRPH"), nullptr);
    return picture;
}

int PreviewRoutes(GEngine& engine, const GPreviewArgs& args)
{
    const int side = SideArgument(args, 0, 512, "routes");
    const int frames = args.ExtraCount > 1 ? std::atoi(args.Extra[1]) : 600;
    if (side < 0)
        return 2;
    // Also refuses text that is no number, which reads as 0.
    if (frames < 1 || frames > 100000)
    {
        std::fprintf(stderr, "preview routes: frames %d out of range (1 to 100000)\n", frames);
        return 2;
    }
    return SavePreviewImage(DrawUnitRoutesPreview(engine, args.What, side, frames), args.Out, args.What) ? 0 : 1;
}

// The map entities of the skirmish map: two roads meeting at a junction,
// a lake in the basin, a river down the valley, two decals, navigation points along the roads, and
// doodads (trees, bushes, a fence, sandbags with cover points, power
// poles with wires between them, stone walls on the crest of the hill
// between the bases that hide what stands behind them, and one doodad whose model is missing,
// which shows the fallback),
// with the flags and landing zones of SupplyPlaces.cpp, a ferry
// crossing over the lake, and two transformer huts on the east edge with a
// power line between their masts.
#include "game/entities/MapEntities.h"
#include "core/math/Elementary.h"
#include "tools/mapcontent/MapContent.h"

namespace MapContent
{
namespace
{
using GMath::kHalfPi;
// The lake's surface: the map's water level, which its preview shows.
constexpr float kLakeLevel = 1.0f;

int32 AddRoadNode(GMapRoads& roads, int32 type, int32 owner, float x, float z, float angle = 0.0f, int32 flags = 0)
{
    GMapRoadNode node;
    node.Type = type;
    node.Owner = owner;
    node.X = x;
    node.Z = z;
    node.Angle = angle;
    node.Flags = flags;
    roads.Nodes.Add(node);
    return roads.Nodes.GetCount() - 1;
}

void PlaceDoodad(GAWorld& archive, const char* file, float x, float z, float dir)
{
    archive.DoodadHeap.Add(1);
    GADoodad& doodad = archive.Doodads[archive.Doodads.AddEmpty()];
    doodad.Name = file;
    doodad.Pos = GPoint2(x, z);
    doodad.Dir = dir;
}
// A dock off the west and off the east shore of the lake, each facing the
// land so that its berth lies on deep water; the ferry lies by the west
// dock, and a tank with its crew waits on the west bank to cross. Placed
// after every other unit: the indices of the units before stay as they were.
void AddLakeCrossing(GAWorld& archive, GPoint2 centre)
{
    // Jetties out from either shore, whose berths leave the ferry room to
    // sail clear of the shallows, with their land ends near dry ground.
    constexpr float kDockOut = 14.5f;
    Place(archive, true, "buildings/dock.unit", GPoint2(centre.x - kDockOut, centre.y), -kHalfPi, -1);
    Place(archive, true, "buildings/dock.unit", GPoint2(centre.x + kDockOut, centre.y), kHalfPi, -1);
    // The first side's, so that its player may select and order them.
    constexpr int32 kOwner = 0;
    Place(archive, false, "units/QZR - Watercraft/Ferry.unit", GPoint2(centre.x - kDockOut + 2.8f, centre.y), -kHalfPi,
          kOwner);
    const GPoint2 tankAt(centre.x - 30.0f, centre.y + 6.0f);
    const int32 tank = Place(archive, false, "units/QZR - Vehicles/Tank.unit", tankAt, kHalfPi, kOwner);
    for (int i = 0; i < 3; ++i)
    {
        // Placed first: placing may move the records.
        const int32 crew = Place(archive, false, "units/QZR - Infantry/Crew.unit", tankAt, kHalfPi, kOwner);
        archive.Units[tank].StoredUnits.Add(crew);
    }
}

// Two transformer huts by the east edge, their masts' power line between
// them. Placed after every other building, so the units and buildings
// before keep their indices.
void AddTransformerLine(GAWorld& archive, GWires& wires)
{
    const int32 first = Place(archive, true, "buildings/transformer.unit", GPoint2(238.0f, 120.0f), 0.0f, -1);
    const int32 second = Place(archive, true, "buildings/transformer.unit", GPoint2(238.0f, 140.0f), 0.0f, -1);
    for (const char* node : {"wire1", "wire2"})
    {
        int32 ends[2] = {-1, -1};
        for (int32 i = 0; i < 2; ++i)
        {
            ends[i] = wires.Points.Add();
            GWWirePoint& point = wires.Points[ends[i]];
            point.UnitScriptID = archive.Buildings[i == 0 ? first : second].ScriptID;
            point.NodeName = node;
        }
        GWWire& wire = wires.Wires[wires.Wires.Add()];
        wire.PointA = ends[0];
        wire.PointB = ends[1];
        wire.Width = 0.05f;
    }
}
} // namespace

void AddSkirmishEntities(GWorldDescription& world)
{
    // The junction north-east of the centre hill: a road from the south-west
    // ends at its west connection, a road to the north starts at its north
    // one. The attached ends keep the connections' directions.
    GMapRoads roads;
    const int32 centre = AddRoadNode(roads, kRoadNodeJunctionCentre, 0, 150.0f, 100.0f);
    GMapRoad& west = roads.Roads[roads.Roads.AddEmpty()];
    west.Name = "roads/asphalt";
    for (GPoint2 p : {GPoint2(100.0f, 62.0f), GPoint2(122.0f, 88.0f)})
        west.Nodes.Add(AddRoadNode(roads, kRoadNodeOfRoad, 0, p.x, p.y));
    const int32 westEnd = AddRoadNode(roads, kRoadNodeOfRoad, 0, 146.0f, 100.0f, kHalfPi, 1);
    roads.Roads[0].Nodes.Add(westEnd);
    GMapRoad& north = roads.Roads[roads.Roads.AddEmpty()];
    north.Name = "roads/asphalt";
    const int32 northStart = AddRoadNode(roads, kRoadNodeOfRoad, 1, 150.0f, 104.0f, 0.0f, 1);
    roads.Roads[1].Nodes.Add(northStart);
    for (GPoint2 p : {GPoint2(154.0f, 150.0f), GPoint2(150.0f, 196.0f)})
        roads.Roads[1].Nodes.Add(AddRoadNode(roads, kRoadNodeOfRoad, 1, p.x, p.y));
    GMapJunction& junction = roads.Junctions[roads.Junctions.AddEmpty()];
    junction.CentreNode = centre;
    junction.Name = "roads/crossing";
    junction.Connections.Add(GMapJunctionConnection{centre, -4.0f, 0.0f, -kHalfPi, false, westEnd});
    junction.Connections.Add(GMapJunctionConnection{centre, 0.0f, 4.0f, 0.0f, false, northStart});
    world.Map.Sections.Add(GMapEntitySections::WriteRoads(roads));

    GAWorld& archive = world.Archive;
    // The lake fills the basin to the water level the preview shows.
    const int32 lakeX = 180, lakeZ = 150;
    const float ground = world.Map.Heights[lakeZ * (world.Map.Width + 1) + lakeX];
    archive.LakeHeap.Add(1);
    GALake& lake = archive.Lakes[archive.Lakes.AddEmpty()];
    lake.Name = "Basin";
    lake.WaterMaterialName = "water/greenwater.fluid";
    lake.Pos = GPoint2(float(lakeX), float(lakeZ));
    lake.Yrel = kLakeLevel - ground;
    // The river follows the valley's bed from the foot of the north-west
    // hill southwards, at the map's water level, and ends short of the
    // way between the bases.
    archive.RiverHeap.Add(1);
    const int32 river = archive.RiverHeap.GetCount() - 1;
    GARiver& valley = archive.Rivers[archive.Rivers.AddEmpty()];
    valley.Name = "Valley";
    valley.WaterMaterialName = "water/greenwater.fluid";
    valley.Altitude = kLakeLevel;
    for (GPoint2 p : {GPoint2(53.9f, 170.0f), GPoint2(58.6f, 153.0f), GPoint2(65.4f, 136.0f), GPoint2(73.0f, 119.0f),
                      GPoint2(80.0f, 102.0f)})
    {
        archive.RiverNodeHeap.Add(1);
        GARiverNode& node = archive.RiverNodes[archive.RiverNodes.AddEmpty()];
        node.Pos = p;
        node.WRiverIdx = river;
        valley.WRiverNodeIndices.Add(archive.RiverNodeHeap.GetCount() - 1);
    }
    const char* tree = "objects/doodads/trees/tree.4dp";
    const char* bush = "objects/doodads/trees/bush.4dp";
    for (GPoint2 p : {GPoint2(100.0f, 160.0f), GPoint2(106.0f, 167.0f), GPoint2(96.0f, 172.0f),
                      GPoint2(112.0f, 176.0f), GPoint2(138.0f, 112.0f)})
        PlaceDoodad(archive, tree, p.x, p.y, 0.0f);
    for (GPoint2 p : {GPoint2(110.0f, 158.0f), GPoint2(92.0f, 163.0f), GPoint2(143.0f, 116.0f)})
        PlaceDoodad(archive, bush, p.x, p.y, 0.0f);
    PlaceDoodad(archive, "objects/doodads/props/fence.4dp", 56.0f, 62.0f, kHalfPi);
    PlaceDoodad(archive, "objects/doodads/props/fence.4dp", 62.0f, 56.0f, 0.0f);
    PlaceDoodad(archive, "objects/doodads/props/sandbag.4dp", 140.0f, 92.0f, 0.0f);
    PlaceDoodad(archive, "objects/doodads/props/sandbag.4dp", 200.0f, 196.0f, 3.14159f);
    for (float z : {120.0f, 140.0f, 160.0f})
        PlaceDoodad(archive, "objects/doodads/props/pole.4dp", 158.0f, z, 0.0f);
    // Power wires from pole to pole on both arms.
    GWires wires;
    const int32 firstPole = archive.DoodadHeap.GetCount() - 3;
    for (int32 pole = 0; pole < 3; ++pole)
        for (const char* node : {"wire1", "wire2"})
        {
            GWWirePoint& point = wires.Points[wires.Points.Add()];
            point.Doodad = firstPole + pole;
            point.NodeName = node;
        }
    for (int32 pole = 0; pole < 2; ++pole)
        for (int32 arm = 0; arm < 2; ++arm)
        {
            GWWire& wire = wires.Wires[wires.Wires.Add()];
            wire.PointA = pole * 2 + arm;
            wire.PointB = (pole + 1) * 2 + arm;
            wire.Width = 0.05f;
        }
    // Written once the transformer huts, placed last, have their names.
    const int32 wireSection = world.Map.Sections.GetCount();
    world.Map.Sections.Add(GMapEntitySections::WriteWires(wires));
    // Two decals by the junction: a crater and a scorch mark.
    const char* decals[2] = {"decals/crater.mat", "decals/scorch.mat"};
    for (int i = 0; i < 2; ++i)
    {
        archive.DecalHeap.Add(1);
        GADecal& decal = archive.Decals[archive.Decals.AddEmpty()];
        decal.Name = decals[i];
        decal.X = 160 + 6 * i;
        decal.Z = 92 + 4 * i;
        decal.YRel = i + 1;
    }
    archive.DecalMinYRel = 1;
    archive.DecalMaxYRel = 2;
    // Smoke rising from the crater: the map's placed effect.
    archive.EffectHeap.Add(1);
    GAEffect& smoke = archive.Effects[archive.Effects.AddEmpty()];
    smoke.Name = "effects/smoke.fx";
    smoke.Pos = GPoint2(160.5f, 92.5f);
    // Navigation points along the roads: the movers' graphs pass there.
    for (GPoint2 p : {GPoint2(110.0f, 74.0f), GPoint2(150.0f, 96.0f), GPoint2(152.0f, 170.0f)})
    {
        archive.NavPointHeap.Add(1);
        archive.NavPoints[archive.NavPoints.AddEmpty()].Pos = p;
    }
    // A barrel by the road (no obstacle: it stands where the stand-in stood).
    PlaceDoodad(archive, "objects/doodads/props/barrel.4dp", 70.0f, 40.0f, 0.0f);
    // Stone walls west, east and south of the top of the hill between the
    // bases: cover on the crest that hides each side's approach from the
    // other.
    PlaceDoodad(archive, "objects/doodads/props/wall.4dp", 118.0f, 128.0f, kHalfPi);
    PlaceDoodad(archive, "objects/doodads/props/wall.4dp", 138.0f, 128.0f, kHalfPi);
    PlaceDoodad(archive, "objects/doodads/props/wall.4dp", 128.0f, 118.0f, 0.0f);
    AddSkirmishSupplies(world);
    AddLakeCrossing(world.Archive, GPoint2(float(lakeX), float(lakeZ)));
    AddTransformerLine(world.Archive, wires);
    world.Map.Sections[wireSection] = GMapEntitySections::WriteWires(wires);
}
} // namespace MapContent

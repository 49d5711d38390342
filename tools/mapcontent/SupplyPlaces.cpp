// Where purchases and supports come from and land: the skirmish map's
// capture flags and landing zones with their "Landing" paths, and the first
// scenario's start, exit and landing paths, its landing zone and two
// watched locations.
#include <cstdio>

#include "tools/mapcontent/MapContent.h"

namespace MapContent
{
namespace
{
constexpr const char* kFlag = "buildings/flag.unit";
constexpr const char* kLandingZone = "buildings/landing zone.unit";

void AddPath(GMapDescription& map, const char* name, std::initializer_list<GPoint2> points)
{
    GMapPath& path = map.Paths[map.Paths.AddEmpty()];
    path.Name = name;
    for (const GPoint2& point : points)
        path.Points.Add(point);
}
} // namespace

void AddSkirmishSupplies(GWorldDescription& world)
{
    // Three neutral flags between the corners.
    for (GPoint2 p : {GPoint2(128.0f, 64.0f), GPoint2(128.0f, 192.0f), GPoint2(90.0f, 128.0f)})
        Place(world.Archive, true, kFlag, p, 0.0f, -1);
    // A neutral landing zone beside each start corner, within capture
    // reach of the army that starts there; the aeroplane lands on the
    // path's first point heading for its second.
    struct Zone
    {
        GPoint2 Pad;
        GPoint2 Heading;
    };
    const Zone zones[4] = {{GPoint2(62.0f, 36.0f), GPoint2(62.0f, 46.0f)},
                           {GPoint2(194.0f, 220.0f), GPoint2(194.0f, 210.0f)},
                           {GPoint2(62.0f, 220.0f), GPoint2(62.0f, 210.0f)},
                           {GPoint2(194.0f, 36.0f), GPoint2(194.0f, 46.0f)}};
    for (int32 i = 0; i < 4; ++i)
    {
        Place(world.Archive, true, kLandingZone, zones[i].Pad, 0.0f, -1);
        char name[16];
        std::snprintf(name, sizeof name, "Landing %d", int(i + 1));
        AddPath(world.Map, name, {zones[i].Pad, zones[i].Heading});
    }
}

void AddScenarioLandings(GWorldDescription& world)
{
    GMapDescription& map = world.Map;
    // The player's transports come in over the south-west corner and
    // leave over the north-west one.
    AddPath(map, "Start 1", {GPoint2(2.0f, 2.0f)});
    AddPath(map, "Exit 1", {GPoint2(2.0f, 62.0f)});
    // The player's landing zone east of the start, its path pointing north.
    Place(world.Archive, true, kLandingZone, GPoint2(30.0f, 10.0f), 0.0f, 0);
    AddPath(map, "Landing 1", {GPoint2(30.0f, 10.0f), GPoint2(30.0f, 20.0f)});
    // The scripts watch the landing field (ground units) and the ridge
    // (ground and air): squares round a centre.
    struct Watched
    {
        const char* Name;
        uint8 Kind;
        float X, Z, Half;
    };
    for (const Watched& watched : {Watched{"LandingField", 1, 30.0f, 10.0f, 6.0f}, Watched{"Ridge", 3, 50.0f, 50.0f, 10.0f}})
    {
        GMapLocation& location = map.Locations[map.Locations.AddEmpty()];
        location.Name = watched.Name;
        location.Kind = watched.Kind;
        location.Flag = true;
        for (float sx : {-1.0f, 1.0f})
            for (float sz : {-1.0f, 1.0f})
                location.Corners.Add(GPoint2(watched.X + sx * watched.Half, watched.Z + sx * sz * watched.Half));
    }
}
} // namespace MapContent

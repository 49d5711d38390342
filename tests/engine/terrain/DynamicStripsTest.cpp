// Dynamic strips: the band of a closed and an open polyline (vertex count,
// sides, u along the loop), coincident points, updates that are ignored,
// the turn and position, and the slot rules.

#include <cmath>

#include "engine/terrain/TerrainTestSupport.h"

namespace
{
// Material ids that the fixture gives these texture sizes. 32 texels span one cell, so 64 give a
// band two cells wide.
constexpr uint32 kRing = 80; // 64 x 64: half width 1
constexpr uint32 kThin = 81; // 32 x 32: half width 0.5

GArray<GVector2> Points(std::initializer_list<GVector2> list)
{
    GArray<GVector2> points;
    for (const GVector2& p : list)
        points.Add(p);
    return points;
}

class DynamicStripsTest : public testing::Test
{
protected:
    // The texture sizes are set before a strip is created because the tests expect a band's half
    // width and u step to follow from them.
    DynamicStripsTest() : Grids(32, 32)
    {
        Site.TextureSizes[kRing] = {64, 64};
        Site.TextureSizes[kThin] = {32, 32};
        Terrain = std::make_unique<GTerrain>(Site, 32, 32, 2);
        Grids.GiveTo(*Terrain);
    }
    // The strip must exist: GetDynamicStrip answers null for a destroyed slot, and this
    // dereferences it unchecked. A live strip with too few points is fine and gives an empty
    // array.
    const GArray<GDynamicStripVertex>& Band(GStripIndex strip) const
    {
        return Terrain->GetDynamicStrip(strip)->Vertices;
    }

    // Declared before Terrain, so it is destroyed after it. The terrain gives its material
    // references back to the site as it goes.
    TestTerrainSite Site;
    TestTerrainGrids Grids;
    std::unique_ptr<GTerrain> Terrain;
};
} // namespace

TEST_F(DynamicStripsTest, ClosedTriangleRunsTheTextureOnceAPoint)
{
    // Sides 4, 5 and 3: 12 around, three repeats: u grows by 1/4 a cell.
    const GStripIndex strip = Terrain->CreateDynamicStrip(
        kRing, GVector2(10.0f, 10.0f), 0xFFFFFF, Points({{0, 0}, {4, 0}, {0, 3}}), 1.0f, true);
    EXPECT_EQ(strip, 0) << "slot 0 is a valid strip";
    const GArray<GDynamicStripVertex>& band = Band(strip);
    // Two vertices a point, plus a closing pair that repeats the first point: (3 + 1) * 2.
    ASSERT_EQ(band.GetCount(), 8);
    // Starts at 0.5 and adds a quarter of each side: 0.5 + 4/4 = 1.5, + 5/4 = 2.75, + 3/4 = 3.5.
    // The whole loop adds 3, one repeat for each point.
    const float u[4] = {0.5f, 1.5f, 2.75f, 3.5f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(band[2 * i].U, u[i]) << i;
        EXPECT_FLOAT_EQ(band[2 * i + 1].U, u[i]) << i;
        // Even vertices lie on one side of the line at v 0, odd ones on the other at v 1.
        EXPECT_EQ(band[2 * i].V, 0.0f);
        EXPECT_EQ(band[2 * i + 1].V, 1.0f);
    }
    // The last pair lies on the first point, as the first pair does.
    EXPECT_FLOAT_EQ(band[6].X, band[0].X);
    // Only the position repeats. The closing pair has u 3.5 where the first has 0.5, so the two
    // pairs can't share vertices.
    EXPECT_FLOAT_EQ(band[7].Z, band[1].Z);
    // The first point's direction is p1 - p(n-1) = (4, -3) / 5; its sides
    // lie one half width (1) off it.
    EXPECT_FLOAT_EQ(band[0].X, 0.6f);
    // The direction (0.8, -0.6) turned a quarter gives (0.6, 0.8); the odd vertex is its negative.
    EXPECT_FLOAT_EQ(band[0].Z, 0.8f);
    EXPECT_FLOAT_EQ(band[1].X, -0.6f);
    EXPECT_FLOAT_EQ(band[1].Z, -0.8f);
}

TEST_F(DynamicStripsTest, CoincidentPointsGiveFiniteCoordinates)
{
    // With all points equal, both the directions and the loop's length are zero, so an unguarded
    // division by either would give NaN or infinity.
    const GStripIndex strip = Terrain->CreateDynamicStrip(kRing, GVector2(10.0f, 10.0f), 0xFFFFFF,
                                                          Points({{1, 1}, {1, 1}, {1, 1}}), 1.0f, true);
    const GArray<GDynamicStripVertex>& band = Band(strip);
    ASSERT_EQ(band.GetCount(), 8);
    for (int i = 0; i < band.GetCount(); ++i)
    {
        EXPECT_TRUE(std::isfinite(band[i].X) && std::isfinite(band[i].Z)) << i;
        // No length is covered, so u stays at its start.
        EXPECT_EQ(band[i].U, 0.5f) << i;
    }
}

TEST_F(DynamicStripsTest, OpenStripsStepByTheTextureWidth)
{
    const struct Case
    {
        uint32 Material;
        // Three cells at 1 a cell from 0.5 give 3.5; with no step the last u is still 0.5.
        float LastU;
    } cases[] = {{kThin, 3.5f}, {kRing, 0.5f}}; // 32 texels: 1 a cell; wider: none
    for (const Case& c : cases)
    {
        const GStripIndex strip = Terrain->CreateDynamicStrip(c.Material, GVector2(5.0f, 5.0f), 0, 
                                                              Points({{0, 0}, {3, 0}}), 1.0f, false);
        const GArray<GDynamicStripVertex>& band = Band(strip);
        // An open strip has no closing pair: two points, two vertices each.
        ASSERT_EQ(band.GetCount(), 4);
        EXPECT_EQ(band[3].U, c.LastU) << c.Material;
        Terrain->DestroyDynamicStrip(strip);
    }
}

TEST_F(DynamicStripsTest, TooFewPointsLeaveTheBandAlone)
{
    const GStripIndex strip = Terrain->CreateDynamicStrip(kRing, GVector2(10.0f, 10.0f), 0xFFFFFF,
                                                          Points({{0, 0}, {4, 0}, {0, 3}}), 1.0f, true);
    // An open strip needs two points and a closed one three. Both updates fall one short, so the
    // first band must survive.
    Terrain->UpdateDynamicStrip(strip, Points({{7, 7}}), 1.0f, false);
    Terrain->UpdateDynamicStrip(strip, Points({{7, 7}, {8, 8}}), 1.0f, true);
    ASSERT_EQ(Band(strip).GetCount(), 8);
    EXPECT_FLOAT_EQ(Band(strip)[0].X, 0.6f);
    // The pair refused above is accepted here because the strip is now open; an update may change
    // a closed strip into an open one.
    Terrain->UpdateDynamicStrip(strip, Points({{7, 7}, {8, 7}}), 1.0f, false);
    EXPECT_EQ(Band(strip).GetCount(), 4) << "two points make an open band";
    // A strip made with too few points has no band and draws nothing.
    const GStripIndex empty =
        Terrain->CreateDynamicStrip(kRing, GVector2(10.0f, 10.0f), 0, Points({{7, 7}}), 1.0f, false);
    // The strip still takes a slot, otherwise Band would dereference null.
    EXPECT_EQ(Band(empty).GetCount(), 0);
}

TEST_F(DynamicStripsTest, TurningAndMovingPlaceTheBand)
{
    const GStripIndex strip = Terrain->CreateDynamicStrip(kRing, GVector2(10.0f, 10.0f), 0xFFFFFF,
                                                          Points({{0, 0}, {4, 0}, {0, 3}}), 1.0f, true);
    // A point one cell along the strip's own x axis, not taken from its band: placing needs only
    // the strip's angle and position.
    const GDynamicStripVertex unit{1.0f, 0.0f, 0.0f, 0.0f};
    const struct Case
    {
        // Around (10, 10), a quarter turn takes +x to -z, hence (10, 9), and a half turn takes it
        // to -x, hence (9, 10).
        float Angle, X, Z;
    } cases[] = {{0.0f, 11.0f, 10.0f}, {1.5707964f, 10.0f, 9.0f}, {3.1415927f, 9.0f, 10.0f}};
    for (const Case& c : cases)
    {
        Terrain->SetDynamicStripAngle(strip, c.Angle);
        const GVector2 p = Terrain->PlaceStripVertex(*Terrain->GetDynamicStrip(strip), unit);
        // The angles are rounded floats, so their sines and cosines miss 0 slightly and an exact
        // comparison could fail.
        EXPECT_NEAR(p.x, c.X, 1e-5f) << c.Angle;
        EXPECT_NEAR(p.y, c.Z, 1e-5f) << c.Angle;
    }
    Terrain->SetDynamicStripPosition(strip, GVector2(3.0f, 4.0f));
    Terrain->SetDynamicStripAngle(strip, 0.0f);
    const GVector2 p = Terrain->PlaceStripVertex(*Terrain->GetDynamicStrip(strip), unit);
    // At angle 0 nothing is rounded: 3 + 1 and 4 + 0 are exact.
    EXPECT_EQ(p.x, 4.0f);
    EXPECT_EQ(p.y, 4.0f);
}

TEST_F(DynamicStripsTest, SlotsAndReferences)
{
    // Taken before any strip exists, to compare with once the terrain is gone.
    const int held = Site.HeldReferences();
    const GStripIndex a = Terrain->CreateDynamicStrip(kRing, GVector2(1.0f, 1.0f), 0,
                                                      Points({{0, 0}, {4, 0}, {0, 3}}), 1.0f, true);
    Terrain->CreateDynamicStrip(kRing, GVector2(1.0f, 1.0f), 0, Points({{0, 0}, {4, 0}, {0, 3}}), 1.0f, true);
    EXPECT_EQ(Site.References[kRing], 2);
    Terrain->DestroyDynamicStrip(a);
    // Destroying a freed slot must do nothing. A second release would take the count checked below
    // from 1 to 0, although the other strip still uses the material.
    Terrain->DestroyDynamicStrip(a);
    Terrain->DestroyDynamicStrip(-1);
    // Only two strips were made, so slot 7 holds none; the setters and the update must ignore it.
    Terrain->SetDynamicStripAngle(7, 1.0f);
    Terrain->SetDynamicStripPosition(7, GVector2(1.0f, 1.0f));
    Terrain->UpdateDynamicStrip(7, Points({{0, 0}, {4, 0}, {0, 3}}), 1.0f, true);
    EXPECT_EQ(Terrain->GetDynamicStrip(a), nullptr);
    EXPECT_EQ(Site.References[kRing], 1);
    // One strip is still alive here, so the terrain itself must release that last reference.
    Terrain.reset();
    EXPECT_EQ(Site.HeldReferences(), held);
    // Material 0 ends the process even though the point list is empty too. The statement runs in a
    // child process, so it builds its own terrain and leaves this one's state alone.
    EXPECT_DEATH(GTerrain(Site, 16, 16, 2).CreateDynamicStrip(0, GVector2(1.0f, 1.0f), 0, GArray<GVector2>(),
                                                              1.0f, true),
                 "Invalid material.");
}

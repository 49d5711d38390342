// Per-parcel visibility, far flags and seam masks.

#include <algorithm>

#include "engine/render/Viewport.h"
#include "engine/terrain/TerrainTestSupport.h"

namespace
{
class TerrainCulling : public testing::Test
{
public:
    TerrainCulling() : Terrain(Site, 64, 64, 2), Grids(64, 64) { Grids.GiveTo(Terrain); }

    // Every vertex of parcel (px, pz) at height h.
    void SetParcelHeight(int px, int pz, float h)
    {
        for (int z = 16 * pz; z <= 16 * pz + 16; ++z)
            for (int x = 16 * px; x <= 16 * px + 16; ++x)
                Grids.Heights(x, z) = h;
        Terrain.InvalidateRect(16 * px, 16 * pz, 16 * px + 17, 16 * pz + 17);
    }
    std::string VisibleRows()
    {
        std::string rows;
        for (int pz = 0; pz < 4; ++pz)
        {
            for (int px = 0; px < 4; ++px)
                rows += Terrain.GetParcel(px, pz).Visible != 0 ? '#' : '.';
            rows += '/';
        }
        return rows;
    }

    TestTerrainSite Site;
    GTerrain Terrain;
    TestTerrainGrids Grids;
    GArray<GPlane> Planes;
};
} // namespace

TEST_F(TerrainCulling, FarIsStrictlyBeyondSeventyUnits)
{
    Terrain.Refresh();
    // Parcel (0, 0)'s centre is (8, 0, 8).
    Terrain.CullParcels(GVector3(78.0f, 0.0f, 8.0f), Planes);
    EXPECT_EQ(Terrain.GetParcel(0, 0).Far, 0);
    Terrain.CullParcels(GVector3(8.0f, 70.0f, 8.0f), Planes);
    EXPECT_EQ(Terrain.GetParcel(0, 0).Far, 0);
    Terrain.CullParcels(GVector3(8.0f, 70.01f, 8.0f), Planes);
    EXPECT_EQ(Terrain.GetParcel(0, 0).Far, 1);
    // A viewport is asked for its camera position.
    GViewport view(nullptr, 0, 0, 640, 480);
    view.SetCamera(GVector3(78.0f, 0.0f, 8.0f), 0.0f, 0.0f, 0.0f);
    Terrain.CullParcels(view, Planes);
    EXPECT_EQ(Terrain.GetParcel(0, 0).Far, 0);
    EXPECT_EQ(Terrain.GetParcel(1, 0).Far, 0);
    EXPECT_EQ(Terrain.GetParcel(0, 1).Far, 1);
    EXPECT_EQ(VisibleRows(), "####/####/####/####/");
}

TEST_F(TerrainCulling, SeamMasksPointAtNearNeighbours)
{
    Terrain.Refresh();
    // Above parcel (1, 1): it alone is near.
    Terrain.CullParcels(GVector3(24.0f, 69.5f, 24.0f), Planes);
    uint32 masks[4][4];
    for (int pz = 0; pz < 4; ++pz)
        for (int px = 0; px < 4; ++px)
            masks[pz][px] = Terrain.GetParcel(px, pz).SeamMask;
    const uint32 expected[4][4] = {{0, 8, 0, 0}, {2, 0, 1, 0}, {0, 4, 0, 0}, {0, 0, 0, 0}};
    for (int pz = 0; pz < 4; ++pz)
        for (int px = 0; px < 4; ++px)
            EXPECT_EQ(masks[pz][px], expected[pz][px]) << px << "," << pz;
    EXPECT_EQ(Terrain.GetParcel(1, 1).Far, 0);
    EXPECT_EQ(Terrain.GetParcel(2, 1).Far, 1);

    // Everything near: no seams; a row of near parcels in the middle gives
    // both sides to the far ones between them, never bits past the edge.
    Terrain.CullParcels(GVector3(32.0f, 0.0f, 32.0f), Planes);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Terrain.GetParcel(i % 4, i / 4).SeamMask, 0u);
}

TEST_F(TerrainCulling, PlanesCullWholeColumnsOnly)
{
    // Parcel (0, 0) at 20; parcel (2, 2) at 9, which also lifts the edges
    // and corners it shares with its neighbours.
    SetParcelHeight(0, 0, 20.0f);
    SetParcelHeight(2, 2, 9.0f);
    Terrain.Refresh();
    // Inside below y = 10: only a column wholly above it goes.
    Planes.Add(GPlane(0.0f, 1.0f, 0.0f, -10.0f));
    Terrain.CullParcels(GVector3(0, 0, 0), Planes);
    EXPECT_EQ(VisibleRows(), ".###/####/####/####/");

    // Inside above y = 10: columns wholly below it go (9 + 2.0 of margin
    // reaches 11), unless the objects standing on them reach it.
    Planes.Clear();
    Planes.Add(GPlane(0.0f, -1.0f, 0.0f, 10.0f));
    Site.ObjectTops.assign(16, -1e30f);
    Site.ObjectTops[3] = 10.0f; // parcel (3, 0)
    Terrain.CullParcels(GVector3(0, 0, 0), Planes);
    EXPECT_EQ(VisibleRows(), "##.#/####/.###/.###/");

    // Planes add up.
    Planes.Add(GPlane(0.0f, 1.0f, 0.0f, -10.0f));
    Terrain.CullParcels(GVector3(0, 0, 0), Planes);
    EXPECT_EQ(VisibleRows(), ".#.#/####/.###/.###/");
}

TEST_F(TerrainCulling, NearVerticalPlanesIgnoreHeights)
{
    SetParcelHeight(1, 0, 1e6f);
    SetParcelHeight(2, 0, -1e6f);
    Terrain.Refresh();
    // x <= 20 (b = 0.005 counts as vertical): parcel columns 0 and 1 touch it.
    Planes.Add(GPlane(1.0f, 0.005f, 0.0f, -20.0f));
    Terrain.CullParcels(GVector3(0, 0, 0), Planes);
    EXPECT_EQ(VisibleRows(), "##../##../##../##../");
    // A tilted vertical plane: x + z <= 16 reaches the parcels whose
    // nearest corner is inside.
    Planes.Clear();
    Planes.Add(GPlane(0.7071f, 0.0f, 0.7071f, -0.7071f * 16.0f));
    Terrain.CullParcels(GVector3(0, 0, 0), Planes);
    EXPECT_EQ(VisibleRows(), "##../#.../..../..../");
}

TEST_F(TerrainCulling, ParcelsNeverRefreshedAreNotCulledByHeight)
{
    Planes.Add(GPlane(0.0f, 1.0f, 0.0f, 1e30f));
    Planes.Add(GPlane(0.0f, -1.0f, 0.0f, 1e30f));
    Planes.Add(GPlane(0.3f, 0.9f, 0.3f, 50.0f));
    Terrain.CullParcels(GVector3(0, 0, 0), Planes);
    EXPECT_EQ(VisibleRows(), "####/####/####/####/");
}

TEST_F(TerrainCulling, SlopedPlanesAgreeWithTheCornersOfEachColumn)
{
    FillRandomHeights(Grids.Heights, 5, 30.0f);
    Terrain.Refresh();
    GSRand(11);
    auto random = []() { return float(GRand()) / 32767.0f * 2.0f - 1.0f; };
    int culled = 0;
    for (int trial = 0; trial < 200; ++trial)
    {
        GVector3 n(random(), random(), random());
        n.Normalize();
        const GPlane plane(n.x, n.y, n.z, random() * 60.0f);
        Planes.Clear();
        Planes.Add(plane);
        Terrain.CullParcels(GVector3(0, 0, 0), Planes);
        for (int pz = 0; pz < 4; ++pz)
            for (int px = 0; px < 4; ++px)
            {
                const GParcelInfo& parcel = Terrain.GetParcel(px, pz);
                // The column is visible when one of its eight box corners is
                // inside (a x + b y + c z + d <= 0); for a vertical plane the
                // heights do not matter.
                const bool vertical = std::abs(plane.b) <= 0.01f;
                double best = 1e300;
                for (int corner = 0; corner < 8; ++corner)
                {
                    const double x = 16.0 * (px + (corner & 1));
                    const double z = 16.0 * (pz + ((corner >> 1) & 1));
                    const double y = vertical ? 0.0 : (corner & 4) != 0 ? parcel.MaxHeight : parcel.MinHeight;
                    best = std::min(best, plane.a * x + plane.b * y + plane.c * z + plane.d);
                }
                // Values within rounding of the plane are not judged.
                if (std::abs(best) < 1e-3)
                    continue;
                EXPECT_EQ(parcel.Visible != 0, best <= 0.0)
                    << "trial " << trial << " parcel " << px << "," << pz << " value " << best;
                culled += parcel.Visible == 0;
            }
    }
    EXPECT_GT(culled, 100);
}

TEST_F(TerrainCulling, SaveRestoreAndTheLowestVisibleLevel)
{
    SetParcelHeight(3, 3, -7.0f);
    SetParcelHeight(0, 0, -3.0f);
    Terrain.Refresh();
    Terrain.CullParcels(GVector3(0, 0, 0), Planes);
    EXPECT_EQ(Terrain.GetLowestVisibleParcelLevel(), -7.0f);
    // x <= 24 only: the parcels touching (3, 3) are gone.
    Planes.Add(GPlane(1.0f, 0.0f, 0.0f, -24.0f));
    Terrain.CullParcels(GVector3(0, 0, 0), Planes);
    EXPECT_EQ(Terrain.GetLowestVisibleParcelLevel(), -3.0f);
    // A special view culls everything, then the saved flags come back.
    Planes.Add(GPlane(-1.0f, 0.0f, 0.0f, 100.0f));
    Terrain.CullParcels(GVector3(0, 0, 0), Planes);
    EXPECT_EQ(VisibleRows(), "..../..../..../..../");
    Terrain.RestoreParcelVisibility();
    EXPECT_EQ(VisibleRows(), "##../##../##../##../");
    Terrain.CullParcels(GVector3(0, 0, 0), Planes);
    EXPECT_EQ(Terrain.GetLowestVisibleParcelLevel(), 0.0f); // nothing visible
    Terrain.MarkAllParcelsVisible();
    EXPECT_EQ(VisibleRows(), "####/####/####/####/");
    Terrain.RestoreParcelVisibility(); // the all-zero flags saved above
    EXPECT_EQ(VisibleRows(), "..../..../..../..../");
}

// Per-parcel visibility for one view. The plane test walks the parcels row
// by row and accumulates each plane's value by fixed steps in single
// precision, so every machine culls alike.

#include "engine/render/Viewport.h"
#include "engine/terrain/Terrain.h"

namespace
{
constexpr float kFarDistanceSquared = 4900.0f; // 70 units
constexpr float kVerticalPlane = 0.01f;
constexpr float kParcelEdge = 16.0f;
// Lowest finite float, so without object data the parcel's own MaxHeight decides the test.
constexpr float kNoObjects = -3.4028235e38f;
} // namespace

void GTerrain::CullParcels(GIViewport& viewport, const GArray<GPlane>& planes)
{
    CullParcels(viewport.GetPosition(), planes);
}

// Recomputes Far, SeamMask and Visible for each parcel. Visible starts at 1 and planes can only
// clear it, so a parcel must pass every plane, and an empty plane list leaves all of them visible.
void GTerrain::CullParcels(const GVector3& camera, const GArray<GPlane>& planes)
{
    GParcelInfo* parcels = Parcels.GetData();
    for (int i = 0; i < ParcelCount; ++i)
    {
        GParcelInfo& parcel = parcels[i];
        parcel.Visible = 1;
        const GVector3 d = parcel.Center - camera;
        // Comparing squared distances avoids a square root. A centre exactly 70 units away still
        // counts as near.
        parcel.Far = d.x * d.x + d.y * d.y + d.z * d.z > kFarDistanceSquared ? 1 : 0;
    }
    // Needs its own pass: it reads the right and next-row neighbours, whose Far flags must already
    // be current.
    for (int pz = 0; pz < ParcelsZ; ++pz)
        for (int px = 0; px < ParcelsX; ++px)
        {
            GParcelInfo& parcel = Parcels(px, pz);
            // Near parcels keep mask 0. Only a far parcel records which sides touch a near one, in
            // the bit order BuildSeam reads.
            uint32 mask = 0;
            if (parcel.Far != 0)
            {
                if (px > 0 && Parcels(px - 1, pz).Far == 0)
                    mask |= 1;
                if (px < ParcelsX - 1 && Parcels(px + 1, pz).Far == 0)
                    mask |= 2;
                if (pz > 0 && Parcels(px, pz - 1).Far == 0)
                    mask |= 4;
                if (pz < ParcelsZ - 1 && Parcels(px, pz + 1).Far == 0)
                    mask |= 8;
            }
            parcel.SeamMask = mask;
        }
    const float* objectTops = Site.GetParcelObjectTops();
    for (int p = 0; p < planes.GetCount(); ++p)
    {
        const GPlane& plane = planes[p];
        // A small b would make the division below blow up, so such planes are tested in x and z
        // alone, leaving out the b term.
        const bool vertical = !(plane.b > kVerticalPlane || plane.b < -kVerticalPlane);
        float sx, sz, start;
        if (vertical)
        {
            // The smallest a x + c z + d over the parcel's corners.
            sx = kParcelEdge * plane.a;
            sz = kParcelEdge * plane.c;
            start = plane.d;
            if (sx < 0.0f)
                start += sx;
            if (sz < 0.0f)
                start += sz;
        }
        else
        {
            // The plane's height over the corners: the largest when the
            // inside is below it (b > 0), the smallest when above.
            const float k = -1.0f / plane.b;
            sx = kParcelEdge * plane.a * k;
            sz = kParcelEdge * plane.c * k;
            start = plane.d * k;
            if (plane.b > 0.0f)
            {
                if (sx > 0.0f)
                    start += sx;
                if (sz > 0.0f)
                    start += sz;
            }
            else
            {
                if (sx < 0.0f)
                    start += sx;
                if (sz < 0.0f)
                    start += sz;
            }
        }
        // Row and column values start from the best corner of parcel (0, 0). Later parcels differ
        // by whole steps, so the corner choice is made once per plane.
        float rowValue = start;
        for (int pz = 0; pz < ParcelsZ; ++pz)
        {
            float value = rowValue;
            for (int px = 0; px < ParcelsX; ++px)
            {
                GParcelInfo& parcel = parcels[pz * ParcelsX + px];
                if (parcel.Visible != 0)
                {
                    bool keep;
                    if (vertical)
                        keep = value <= 0.0f;
                    else if (plane.b > 0.0f)
                        keep = value >= parcel.MinHeight;
                    else
                    {
                        // Objects can rise above the ground, so the taller of the two must reach
                        // the plane before the parcel is dropped.
                        const float objects =
                            objectTops != nullptr ? objectTops[pz * ParcelsX + px] : kNoObjects;
                        keep = (parcel.MaxHeight > objects ? parcel.MaxHeight : objects) >= value;
                    }
                    if (!keep)
                        parcel.Visible = 0;
                }
                // Must run for culled parcels too, or the rest of the row would be tested against
                // the wrong position.
                value += sx;
            }
            rowValue += sz;
        }
    }
}

// There is one saved flag per parcel, so a second save replaces the first.
void GTerrain::SaveParcelVisibility()
{
    GParcelInfo* parcels = Parcels.GetData();
    for (int i = 0; i < ParcelCount; ++i)
        parcels[i].SavedVisible = parcels[i].Visible;
}

void GTerrain::RestoreParcelVisibility()
{
    GParcelInfo* parcels = Parcels.GetData();
    for (int i = 0; i < ParcelCount; ++i)
        parcels[i].Visible = parcels[i].SavedVisible;
}

// Leaves SavedVisible, Far and SeamMask alone, so a later restore still brings back the saved
// state.
void GTerrain::MarkAllParcelsVisible()
{
    GParcelInfo* parcels = Parcels.GetData();
    for (int i = 0; i < ParcelCount; ++i)
        parcels[i].Visible = 1;
}

// Takes the smallest MinHeight among visible parcels. It also overwrites the saved visibility with
// the current one, which matters to a caller holding an earlier save.
float GTerrain::GetLowestVisibleParcelLevel()
{
    SaveParcelVisibility();
    float lowest = 3.4028235e38f;
    const GParcelInfo* parcels = Parcels.GetData();
    for (int i = 0; i < ParcelCount; ++i)
        if (parcels[i].Visible != 0 && parcels[i].MinHeight < lowest)
            lowest = parcels[i].MinHeight;
    // The start value survives when no parcel is visible, and 0 is returned instead.
    return lowest == 3.4028235e38f ? 0.0f : lowest;
}

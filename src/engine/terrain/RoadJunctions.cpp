// Road junctions: one road texture laid as a rotated rectangle onto the
// terrain's vertices at a crossing, the variant picked with the junction's
// own seed.

#include <algorithm>
#include <cmath>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "engine/terrain/Terrain.h"
#include "platform/Rand.h"

namespace
{
constexpr const char* kRoadJunctionsSource = "engine/terrain/RoadJunctions";
// Together with the size limits in CheckRoadJunction, this bounds the sums of position and reach
// that UpdateRoadJunction converts to int; a conversion out of int's range would be undefined.
constexpr float kPositionReach = 4.0f * float(kMaxTerrainCells);

bool IsFinite(float value)
{
    return std::isfinite(value);
}

// The warning of an index that names no junction.
bool CheckIndex(const GHeap<GRoadJunction>& junctions, int index, int line, const char* function)
{
    // The caller passes its own line and function, so the warning points at the method that got
    // the bad index rather than at this helper.
    if (junctions.IsValidIndex(index))
        return true;
    GLogger::SetLocation(kRoadJunctionsSource, line, function);
    GLogger::Warning("Invalid index (%d).", index);
    return false;
}
} // namespace

void GTerrain::CheckRoadJunction(const GArray<GRoadMaterial>& materials, float x, float z, float dirX,
                                 float dirZ)
{
    // NaN compares false with everything, so the range tests alone would let it through; hence the
    // separate finite tests.
    if (!IsFinite(x) || !IsFinite(z) || std::fabs(x) > kPositionReach || std::fabs(z) > kPositionReach)
        throw GError("Invalid road junction (position out of range).");
    // Finite components can still overflow when squared (1e20 squared exceeds a float), which
    // would make the length in UpdateRoadJunction infinite. A zero direction is accepted.
    if (!IsFinite(dirX) || !IsFinite(dirZ) || !IsFinite(dirX * dirX + dirZ * dirZ))
        throw GError("Invalid road junction (direction out of range).");
    // All variants are checked, not just one, because the seed picks among them only later, in
    // StoreRoadJunction.
    for (const GRoadMaterial& m : materials)
    {
        if (!IsFinite(m.Length) || !IsFinite(m.Width) || !IsFinite(m.InnerLength) ||
            !IsFinite(m.InnerWidth) || std::fabs(m.Length) > float(kMaxTerrainCells) ||
            std::fabs(m.Width) > float(kMaxTerrainCells) ||
            std::fabs(m.InnerLength) > float(kMaxTerrainCells) ||
            std::fabs(m.InnerWidth) > float(kMaxTerrainCells))
            throw GError("Invalid road junction material (size out of range).");
        // The texture coordinates divide by both.
        if (m.Length <= 0.0f || m.Width <= 0.0f)
            throw GError::Formatted("Invalid road junction material (%g x %g cells).", double(m.Length),
                                    double(m.Width));
    }
}

int GTerrain::CreateRoadJunction(const GArray<GRoadMaterial>& materials, int seed, float x, float z,
                                 float dirX, float dirZ, uint32 flags)
{
    // Checked before the slot is added, so a throw leaves no half-filled junction in the heap.
    CheckRoadJunction(materials, x, z, dirX, dirZ);
    const int index = Junctions.Add();
    Junctions[index].Parcels.Clear();
    // Only stores the values and flags the junction; the meshes come from UpdateRoadJunction.
    StoreRoadJunction(Junctions[index], materials, seed, x, z, dirX, dirZ, flags);
    return index;
}

// An invalid index only warns, while invalid values throw and leave the junction as it was. The
// parcel records of the old placement stay until UpdateRoadJunction clears them.
void GTerrain::SetRoadJunction(int index, const GArray<GRoadMaterial>& materials, int seed, float x, float z,
                               float dirX, float dirZ, uint32 flags)
{
    if (!CheckIndex(Junctions, index, __LINE__, "GTerrain::SetRoadJunction"))
        return;
    CheckRoadJunction(materials, x, z, dirX, dirZ);
    StoreRoadJunction(Junctions[index], materials, seed, x, z, dirX, dirZ, flags);
}

void GTerrain::StoreRoadJunction(GRoadJunction& junction, const GArray<GRoadMaterial>& materials, int seed,
                                 float x, float z, float dirX, float dirZ, uint32 flags)
{
    junction.Flags = flags | kRoadRebuild;
    junction.X = x;
    junction.Z = z;
    junction.DirX = dirX;
    junction.DirZ = dirZ;
    junction.Set = 1;
    junction.Materials = materials;
    junction.Seed = seed;
    // Without variants there is nothing to choose (and nothing to divide
    // by): the junction lays nothing and the generator is left alone.
    if (materials.IsEmpty())
    {
        // An index of -1 fails the validity test in UpdateRoadJunction, which then stops after
        // clearing the old records.
        junction.MaterialIndex = -1;
        return;
    }
    // The generator is shared, so a number drawn beforehand reseeds it after the pick; otherwise
    // later draws elsewhere would follow from this junction's seed. The same seed and variant
    // count give the same variant: a draw of 7 among 3 materials picks index 1.
    const int resume = GRand();
    GSRand(uint32(seed));
    junction.MaterialIndex = GRand() % materials.GetCount();
    GSRand(uint32(resume));
}

void GTerrain::InvalidateJunctionParcels(int index)
{
    if (Junctions.IsValidIndex(index))
        InvalidateParcelRecords(Junctions[index].Parcels);
}

void GTerrain::DestroyRoadJunction(int index)
{
    if (!Junctions.IsValidIndex(index))
        return;
    // Must come before Remove, since the list of affected parcels belongs to the junction.
    InvalidateJunctionParcels(index);
    Junctions.Remove(index);
}

void GTerrain::UpdateRoadJunction(int index)
{
    if (!CheckIndex(Junctions, index, __LINE__, "GTerrain::UpdateRoadJunction"))
        return;
    GRoadJunction& junction = Junctions[index];
    ClearRoadParcels(junction.Parcels);
    // Cleared before the material test, so a junction without variants does not stay marked for
    // rebuilding.
    junction.Flags &= ~kRoadRebuild;
    if (!junction.Materials.IsValidIndex(junction.MaterialIndex))
        return;
    const GRoadMaterial& m = junction.Materials[junction.MaterialIndex];
    // An 8-texel border of the texture is never shown.
    const float coveredLength = 0.25f * m.InnerLength + 0.75f * m.Length;
    // Three quarters of the way from the inner to the outer size: an outer width of 8 and an inner
    // one of 4 cover 1 + 6 = 7 cells.
    const float coveredWidth = 0.25f * m.InnerWidth + 0.75f * m.Width;
    // Half the longer side times 1.5. A rectangle's half diagonal is at most about 1.414 times
    // that half side, so this exceeds it at any rotation, provided the inner sizes are not larger
    // than the outer ones.
    const float reach = std::max(m.Length, m.Width) * 0.5f * 1.5f;

    const int mapX = kParcelCells * ParcelsX, mapZ = kParcelCells * ParcelsZ;
    const float X = junction.X, Z = junction.Z;
    // The box is x0 to x1 and z0 to z1 with exclusive ends. A junction wholly off the map yields
    // an empty range, and the loops below do nothing.
    int x0 = X - reach < float(mapX) ? int(X - reach) : mapX;
    int x1 = X + reach > 0.0f ? int(X + reach) : 0;
    int z0 = Z - reach < float(mapZ) ? int(Z - reach) : mapZ;
    int z1 = Z + reach > 0.0f ? int(Z + reach) : 0;
    x0 = std::max(x0, 0);
    z0 = std::max(z0, 0);
    x1 = std::min(x1, Width + 1);
    z1 = std::min(z1, Height + 1);

    // The local frame; a zero direction stays zero, so every vertex of the
    // box lies inside.
    float dx = junction.DirX, dz = junction.DirZ;
    // The side axis is the direction turned a quarter: direction (0, 2) gives, after scaling, (0,
    // 1) along and (1, 0) across.
    float sx = junction.DirZ, sz = -junction.DirX;
    const float length = std::sqrt(dx * dx + dz * dz);
    if (length != 0.0f)
    {
        dx /= length;
        dz /= length;
        sx /= length;
        sz /= length;
    }

    // One more vertex than cells per side, as neighbouring parcels share their border vertices and
    // each record keeps its own copy. A flag of 2 marks a vertex inside the rectangle; numbers
    // holds its index in the record.
    uint8 flags[kParcelCells + 1][kParcelCells + 1];
    int numbers[kParcelCells + 1][kParcelCells + 1];
    // The last cell column is x1 - 2, so a parcel touched only by its first vertex column is left
    // out. With 16 cells a side, x1 = 17 ends after parcel 0, and x1 = 18 adds parcel 1.
    for (int px = x0 / kParcelCells; px < (x1 + kParcelCells - 2) / kParcelCells; ++px)
        for (int pz = z0 / kParcelCells; pz < (z1 + kParcelCells - 2) / kParcelCells; ++pz)
        {
            const int bx = kParcelCells * px, bz = kParcelCells * pz;
            std::fill(&flags[0][0], &flags[0][0] + (kParcelCells + 1) * (kParcelCells + 1), uint8(0));
            std::fill(&numbers[0][0], &numbers[0][0] + (kParcelCells + 1) * (kParcelCells + 1), -1);
            GRoadParcel* record = nullptr;
            int recordIndex = -1;
            for (int x = std::max(bx, x0); x <= bx + kParcelCells && x < x1; ++x)
                for (int z = std::max(bz, z0); z <= bz + kParcelCells && z < z1; ++z)
                {
                    const float ox = float(x) - X, oz = float(z) - Z;
                    const float along = ox * dx + oz * dz;
                    const float across = ox * sx + oz * sz;
                    // The direction runs along the texture's width, so the along distance is held
                    // against the width and the across distance against the length.
                    if (!(std::fabs(along) <= coveredWidth / 2.0f &&
                          std::fabs(across) <= coveredLength / 2.0f))
                        continue;
                    // The record is created at the first vertex inside, so parcels the rectangle
                    // misses get none.
                    if (record == nullptr)
                    {
                        recordIndex = junction.Parcels.Add();
                        record = &junction.Parcels[recordIndex];
                        record->Parcel = px + pz * ParcelsX;
                    }
                    flags[z - bz][x - bx] = 2;
                    // Taken before the vertex is added, so the count is the new vertex's index.
                    numbers[z - bz][x - bx] = record->Vertices.GetCount();
                    GVertexPNDT& v = record->Vertices[record->Vertices.Add(GroundVertex(x, z))];
                    // Divides by the full size, not the covered one, which keeps the border out of
                    // sight: length 8 with 7 covered gives across ±3.5 and U from 0.0625 to
                    // 0.9375.
                    v.U = across / m.Length + 0.5f;
                    v.V = 0.5f - along / m.Width;
                }
            if (record == nullptr)
                continue;
            record->Built = 1;
            for (int x = std::max(bx, x0); x < bx + kParcelCells && x < x1 - 1; ++x)
                for (int z = std::max(bz, z0); z < bz + kParcelCells && z < z1 - 1; ++z)
                {
                    const int lx = x - bx, lz = z - bz;
                    // A cell is laid only when all four corners are inside, so the mesh edge
                    // follows the grid in steps instead of cutting through cells.
                    if (flags[lz][lx] != 2 || flags[lz][lx + 1] != 2 || flags[lz + 1][lx] != 2 ||
                        flags[lz + 1][lx + 1] != 2)
                        continue;
                    const int n00 = numbers[lz][lx], n10 = numbers[lz][lx + 1];
                    const int n01 = numbers[lz + 1][lx], n11 = numbers[lz + 1][lx + 1];
                    // Two triangles of equal winding share the diagonal n10 to n01. Numbering
                    // restarts in each record, so the indices stay well within 16 bits.
                    for (int n : {n00, n10, n01, n01, n10, n11})
                        record->Indices.Add(uint16(n));
                }
            // Scattered vertices can lie inside without completing a cell; such a record has
            // nothing to draw and is dropped.
            if (record->Indices.IsEmpty())
                junction.Parcels.Remove(recordIndex);
        }
    // Runs last because the finished record list names the parcels to invalidate.
    InvalidateJunctionParcels(index);
}

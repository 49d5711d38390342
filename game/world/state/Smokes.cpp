/*
 * Stores smoke clouds in a heap whose slot numbers serve as handles, and answers whether a point
 * or a line of sight meets one. Both queries walk the used slots in ascending order and stop at
 * the first hit. Set, Remove and Get check the slot first, so an unused one is harmless.
 */
#include "game/world/state/Smokes.h"

#include <cmath>
#include <initializer_list>

#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "game/world/base/MapStream.h"

int32 GSmokeList::Add(const GSmokeCloud& cloud)
{
    const int32 slot = Clouds.Add();
    Clouds[slot] = cloud;
    return slot;
}

bool GSmokeList::Set(int32 slot, const GSmokeCloud& cloud)
{
    if (!Clouds.IsValidIndex(slot))
        return false;
    Clouds[slot] = cloud;
    return true;
}

bool GSmokeList::Remove(int32 slot)
{
    if (!Clouds.IsValidIndex(slot))
        return false;
    Clouds.Remove(slot);
    return true;
}

const GSmokeCloud* GSmokeList::Get(int32 slot) const { return Clouds.IsValidIndex(slot) ? &Clouds[slot] : nullptr; }

bool GSmokeList::IsPointInSmoke(float x, float y, float z) const
{
    for (int32 i = Clouds.FindNextUsed(-1); i >= 0; i = Clouds.FindNextUsed(i))
    {
        const GSmokeCloud& c = Clouds[i];
        const float dx = x - c.X;
        const float dz = z - c.Z;
        // Squares are compared to avoid a root, and the rim is outside: at dx 3, dz 4 and radius
        // 5, 25 < 25 fails.
        if (dx * dx + dz * dz < c.Radius * c.Radius && y < c.Top)
            return true;
    }
    return false;
}

bool GSmokeList::BlocksSegment(const GVector3& a, const GVector3& b) const
{
    for (int32 i = Clouds.FindNextUsed(-1); i >= 0; i = Clouds.FindNextUsed(i))
    {
        const GSmokeCloud& c = Clouds[i];
        if (IntersectSegmentCylinder(GCylinder{c.X, c.Z, c.Radius, c.Top}, a, b))
            return true;
    }
    return false;
}

void GSmokeList::Save(GStream& stream) const
{
    GMapStream::WriteHeap(stream, Clouds, [](GStream& out, const GSmokeCloud& c) {
        // Load reads the four values in this same order.
        for (float value : {c.X, c.Z, c.Radius, c.Top})
            out.WriteFloat(value);
    });
}

void GSmokeList::Load(GStream& stream)
{
    try
    {
        GMapStream::ReadHeap(stream, Clouds, [](GStream& in, GSmokeCloud& c) {
            c.X = in.ReadFloat();
            c.Z = in.ReadFloat();
            c.Radius = in.ReadFloat();
            c.Top = in.ReadFloat();
            // The sign test alone would let a NaN radius pass, as every comparison with NaN is
            // false.
            if (!std::isfinite(c.X) || !std::isfinite(c.Z) || !std::isfinite(c.Radius) || !std::isfinite(c.Top) ||
                c.Radius < 0.0f)
                throw GError("Invalid smoke cloud");
        });
    }
    catch (...)
    {
        // Clouds read before the failure may already be in the heap, so they are dropped before
        // the error goes on to the caller.
        Clouds.Clear();
        throw;
    }
}

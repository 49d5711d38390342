// Mouse picking of live units: a ray from the camera through a screen point
// against each unit's model hull, or a sphere about its position when the
// unit has no hull to test.

#include "core/geometry/Bounds.h"
#include "engine/scene/Model.h"
#include "game/units/unit/PUnit.h"
#include "game/units/roster/SelectionCounts.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/SelectionLogic.h"
#include "game/world/base/World.h"

bool GUnit::PickWithRay(const GRay& ray, float& bestDistSq, bool& modelHit) const
{
    // A model answers to ray tests through its collision hull; one
    // without (a soldier) is picked by its sphere.
    if (Model != nullptr && Model->HasCollisionHull())
    {
        GVector3 hit;
        if (!Model->IntersectRay(ray, hit))
            return false;
        const GVector3 d = hit - ray.origin;
        const float distSq = d.Dot(d);
        // The first hull hit beats any sphere found before it.
        if (distSq < bestDistSq || !modelHit)
        {
            bestDistSq = distSq;
            modelHit = true;
            return true;
        }
        return false;
    }
    if (modelHit)
        return false;
    const float least = Prototype->IsCoverpoint() ? 2.5f : 1.5f;
    const float radius = (CollisionRadius > least ? CollisionRadius : least) * 0.4f;
    if (ray.DistanceSqrToPoint(Pos) >= radius * radius)
        return false;
    const GVector3 d = GVector3(Pos.x, Pos.y, Pos.z) - ray.origin;
    const float distSq = d.Dot(d);
    if (distSq >= bestDistSq)
        return false;
    bestDistSq = distSq;
    modelHit = Model != nullptr;
    return true;
}

namespace
{
template <typename Keep> int32 NearestAlong(const GWorld& world, const GRay& ray, Keep&& keep)
{
    float best = 3.4028235e38f;
    bool modelHit = false;
    int32 found = -1;
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        const GUnit& unit = *world.UnitHeap[i];
        if (keep(unit) && unit.PickWithRay(ray, best, modelHit))
            found = i;
    }
    return found;
}
} // namespace

int32 GWorld::FindNearestUnit(const GRay& ray) const
{
    return NearestAlong(*this, ray, [](const GUnit& unit) { return unit.IsPickableByLocalPlayer(); });
}

int32 GWorld::SelectUnitWithRay(const GRay& ray, int32 code)
{
    const int32 local = GetLocalPlayerField();
    const int32 hit = NearestAlong(*this, ray, [local](const GUnit& unit) { return unit.IsSelectableByPlayer(local); });
    SelectUnit(hit, code);
    // A clicked unit of the local player that the code sets or toggles
    // into the selection answers with its selection reply.
    constexpr int32 kSetOrToggleBitZero = 1 << 2 | 1 << 4;
    constexpr int32 kSpeechSelected = 13;
    const GUnit* unit = GetUnit(hit);
    if (unit != nullptr && (code & kSetOrToggleBitZero) != 0 && (unit->ClientSelection & 1) != 0 &&
        unit->Player == local)
        GetSelectionLogic().Speech(hit, kSpeechSelected);
    return hit;
}

namespace
{
int32 CountSelected(const GHeapDRB<GUnit*>& units, bool buildings)
{
    int32 count = 0;
    for (int32 i = units.FindNextUsed(-1); i >= 0; i = units.FindNextUsed(i))
        if ((units[i]->ClientSelection & 1) != 0 && units[i]->GetPrototype()->IsBuilding() == buildings)
            ++count;
    return count;
}
} // namespace

int32 GWorld::CountSelectedNonBuildings() const
{
    return CountSelected(UnitHeap, false);
}

int32 CountSelectedBuildings(const GWorld& world)
{
    return CountSelected(world.UnitHeap, true);
}

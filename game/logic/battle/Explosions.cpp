// Explosion damage: every eligible unit within the radius takes a hit that
// falls off linearly from the centre; armour-piercing, high-explosive and
// thermite blasts knock down the light and heavy doodads of their cell.

#include <cmath>

#include "game/entities/MapEntities.h"
#include "game/logic/frame/GameLogic.h"
#include "game/navigation/Obstacles.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
// Obstacle type of building interiors.
constexpr uint16 kInteriorBlock = 0x400;
// Radii of the probes for interior blocks: a small one around the blast's centre and a wider one
// around each unit.
constexpr float kPointInsideRadius = 0.1f;
constexpr float kUnitInsideRadius = 0.5f;
// A blast this far or more above the ground counts as outside even over an interior: with ground
// at 5, one at height 7.5 is outside.
constexpr float kInsideHeight = 2.0f;
} // namespace

// Fells doodads first, then damages units. A null origin means that the hits are reported as
// coming from the centre itself.
void GGameLogic::ApplyExplosion(float damage, int32 attacker, int32 source, float x, float y, float z, float radius,
                                int32 extra, int32 weaponType, const GVector3* origin)
{
    // The map's edges are included, and a coordinate that is not a number fails the test. A blast
    // off the map does nothing at all.
    if (!(x >= 0.0f && x <= float(World.GetWidth()) && z >= 0.0f && z <= float(World.GetHeight())))
        return;

    if (weaponType == WEAPONTYPE_AP || weaponType == WEAPONTYPE_HE || weaponType == WEAPONTYPE_THERMITE)
    {
        // Only the explosion's own cell is examined, even where the radius
        // reaches into a neighbour.
        const int32 columns = World.GetWidth() / 16;
        const int32 rows = World.GetHeight() / 16;
        const int32 cx = int32(x / 16.0f);
        const int32 cz = int32(z / 16.0f);
        // A blast exactly on the far edge passes the test above but has no cell: at x = 64 on a
        // map 64 wide, cx is 4 of 4 columns. Doodads are then skipped, while units are still hit.
        if (cx < columns && cz < rows && DoodadCellHeads.GetCount() == columns * rows)
        {
            GHeap<GWDoodad>& doodads = World.GetMapEntities().Doodads;
            for (int32 e = DoodadCellHeads[cz * columns + cx]; e >= 0; e = DoodadChains[e].Next)
            {
                const int32 d = DoodadChains[e].Doodad;
                const GWDoodad& doodad = doodads[d];
                const GDoodadObstacleType obstacle = doodad.Properties.Obstacle;
                if (doodad.DemolitionValue != 0 || doodad.DemolitionIdx >= 0 ||
                    (obstacle != OBSTACLE_LIGHT && obstacle != OBSTACLE_HEAVY))
                    continue;
                // Ground distance to the doodad's centre; neither its size nor the blast's height
                // counts.
                const float dx = doodad.Pos.x - x;
                const float dz = doodad.Pos.y - z;
                if (dx * dx + dz * dz < radius * radius)
                    KnockDownDoodad(d, x, y, z);
            }
        }
    }

    const GObstacleBlocks& blocks = World.GetObstacleBlocks();
    const bool inside = blocks.IsCircleBlocked(GCircle(GVector2(x, z), kPointInsideRadius), kInteriorBlock) &&
                        y < World.GetGroundHeight(x, z) + kInsideHeight;
    const GPoint3 centre(x, y, z);
    const GPoint3 from = origin != nullptr ? GPoint3(origin->x, origin->y, origin->z) : centre;
    const float radiusSq = radius * radius;
    int32 infantryKilled = 0;
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        GUnit* unit = World.GetUnit(i);
        // The source unit is spared, and a unit already dying takes no further hit, so it cannot
        // be counted as killed twice.
        if (i == source || unit == nullptr || unit->Dying)
            continue;
        const GPUnit* prototype = unit->GetPrototype();
        if (!prototype->IsInfantry() && !prototype->IsVehicle() && !prototype->IsBuilding() &&
            !prototype->IsTankMine() && !prototype->IsBomb())
            continue;
        // A hidden unit is hit only in a seat its container leaves open to
        // fire.
        if (unit->Hidden)
        {
            const auto* carrier = dynamic_cast<const GContainerUnit*>(World.GetUnit(unit->OwnerUnitIdx));
            if (carrier == nullptr || !carrier->IsStoredUnitShootable(i))
                continue;
        }
        const float dx = unit->Pos.x - x;
        const float dy = unit->Pos.y - y;
        const float dz = unit->Pos.z - z;
        float distanceSq = dx * dx + dy * dy + dz * dz;
        if (prototype->IsBuilding())
        {
            // Buildings are measured from their rim, not their centre: with a size of 10 and a
            // distance of 14, the blast is 4 away.
            const float edge = std::sqrt(distanceSq) - prototype->UnitSize;
            distanceSq = edge * edge;
        }
        // Being strict, this also lets nothing through at radius 0, which keeps the division below
        // from having a zero divisor.
        if (!(distanceSq < radiusSq))
            continue;
        // A unit in the air counts as outside, whatever lies beneath it.
        const bool unitInside =
            !unit->InTheAir &&
            blocks.IsCircleBlocked(GCircle(GVector2(unit->Pos.x, unit->Pos.z), kUnitInsideRadius), kInteriorBlock);
        // Interiors shield both ways: a blast inside hits only units inside, and one outside only
        // those outside.
        if (unitInside != inside)
            continue;
        // Full damage at the centre, falling to none at the rim: 100 damage with radius 10 does 50
        // at distance 5.
        const float amount = damage * (1.0f - std::sqrt(distanceSq / radiusSq));
        unit->TakeDamage(amount, GWeaponType(weaponType), attacker, -1, from, extra, 1.0f);
        // Dying was false when the unit was picked, so it was this hit that killed it.
        if (prototype->IsInfantry() && unit->Dying)
            ++infantryKilled;
    }
    // The TV's damage overlays (this machine's own picture).
    if (TVActive && TVKind == int32(kTVUnitShot))
        OnExplosionForTV(x, y, z, radius, damage, infantryKilled);
}

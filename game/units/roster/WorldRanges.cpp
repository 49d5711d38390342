// The range rings of the shown unit: flat outlines on the ground, one per
// distinct weapon range and kind, rebuilt only when the unit or the display
// flags change and otherwise moved with the unit and turned slowly.

#include <cmath>

#include "core/math/Elementary.h"
#include "core/time/Timer.h"
#include "engine/terrain/Terrain.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
using GMath::kTwoPi;
// Shorter weapons (12.5 metres) show no ring.
constexpr float kShortestRing = 12.5f * (2.0f / 3.0f);

// Materials in the order the world loads them.
enum : int
{
    kMatBullet = 0,
    kMatHB,
    kMatHE,
    kMatAP,
    // Added to one of the four weapon slots for a minimum range, giving slots 4 to 7; the slots
    // from 8 on have no such pair.
    kMatMinOffset = 4,
    kMatBuy = 8,
    kMatRepair = 9,
    kMatAirstrike = 10,
};

// Guns that share a kind and radius share one ring: an AP and a bullet gun both reaching 40 leave
// one ring with both bits set. The radii must be exactly equal to merge.
void AddRing(GArray<GUnitRangeProp>& rings, int32 kind, float radius, uint32 weaponBit)
{
    for (GUnitRangeProp& ring : rings)
        if (ring.Kind == kind && ring.Radius == radius)
        {
            ring.WeaponBits |= weaponBit;
            return;
        }
    GUnitRangeProp ring;
    ring.Kind = kind;
    ring.Radius = radius;
    ring.WeaponBits = weaponBit;
    rings.Add(ring);
}

// The material slot of a ring, or -1 for no shape.
int RingMaterial(const GUnitRangeProp& ring)
{
    switch (ring.Kind)
    {
    case kRangeBuy:
        return kMatBuy;
    case kRangeSupport:
        return kMatRepair;
    case kRangeAirstrike:
        return kMatAirstrike;
    default:
        break;
    }
    const int offset = ring.Kind == kRangeMin ? kMatMinOffset : 0;
    const uint32 bits = ring.WeaponBits;
    // The first match decides the look of a shared ring, so AP goes before HE, HE before HB, and
    // bullets come last. A ring with AP and bullet bits gets slot 3, or 7 for a minimum range.
    if (bits & (1u << WEAPONTYPE_AP))
        return kMatAP + offset;
    if (bits & (1u << WEAPONTYPE_HE))
        return kMatHE + offset;
    if (bits & (1u << WEAPONTYPE_HB))
        return kMatHB + offset;
    if (bits & ((1u << WEAPONTYPE_BULLET) | (1u << WEAPONTYPE_SNIPER)))
        return kMatBullet + offset;
    return -1;
}
} // namespace

// Does one of three things: hides the rings, moves the existing ones, or builds a new set. The
// value of buyRadius counts only while building, so a new radius shows only once the unit or the
// flags change too.
void GWorld::UpdateUnitRanges(int32 index, int32 flags, float buyRadius)
{
    const GUnit* unit = RangeDisplayEnabled ? GetUnit(index) : nullptr;
    if (unit == nullptr)
        index = -1;
    // Comes before the early return below, so that hiding the display also removes the old rings.
    if (RangeUnit != -1 && (index != RangeUnit || flags != RangeFlags))
        ClearRangeRings();
    if (index == -1)
    {
        RangeUnit = -1;
        RangeFlags = flags;
        return;
    }
    const GVector2 centre(unit->Pos.x, unit->Pos.z);
    if (index == RangeUnit && flags == RangeFlags)
    {
        const float seconds = GTimerInstance != nullptr ? float(GTimerInstance->GetTime()) : 0.0f;
        if (Terrain != nullptr)
            for (const GUnitRangeProp& ring : RangeRings)
                if (ring.ShapeId >= 0)
                {
                    Terrain->SetDynamicStripPosition(ring.ShapeId, centre);
                    // The angle follows from the total time, not from a step per call, so the
                    // turning speed does not depend on the frame rate. After 10 seconds it is 1.0,
                    // or -1.0 for a minimum range.
                    Terrain->SetDynamicStripAngle(ring.ShapeId, seconds * (ring.Kind == kRangeMin ? -0.1f : 0.1f));
                }
        return;
    }

    const GPUnit& prototype = *unit->GetPrototype();
    if (flags & kShowWeaponRanges)
        for (const GGunner* gunner : unit->GetGunners())
        {
            if (gunner == nullptr)
                continue;
            // The weapon type is a bit position and must stay below 32.
            const uint32 bit = 1u << uint32(gunner->GetWeaponType());
            if (gunner->GetMaxRange() > kShortestRing)
                AddRing(RangeRings, kRangeMax, gunner->GetMaxRange(), bit);
            if (gunner->GetMinRange() > kShortestRing)
                AddRing(RangeRings, kRangeMin, gunner->GetMinRange(), bit);
        }
    if ((flags & kShowBuyRange) && buyRadius > 0.0f)
        AddRing(RangeRings, kRangeBuy, buyRadius, 0);
    if (flags & kShowAirstrikeRange)
        AddRing(RangeRings, kRangeAirstrike, prototype.Sight * 1.5f, 0);
    if ((flags & kShowSupportRange) && prototype.UnitType == UNITTYPE_TCS)
        AddRing(RangeRings, kRangeSupport, GetGameVariables().SupportRange, 0);

    for (GUnitRangeProp& ring : RangeRings)
    {
        // Marks the ring as having no strip, so the moving branch above passes over it if the
        // checks below skip it.
        ring.ShapeId = -1;
        // A quarter of the circumference gives about one point every four units of length: radius
        // 40 gives 62.8, so 63 points.
        const int32 n = int32(std::lround(ring.Radius * kTwoPi * 0.25f));
        const int material = RingMaterial(ring);
        if (n < 3 || material < 0 || Terrain == nullptr)
            continue;
        GArray<GVector2> outline;
        outline.Reserve(n);
        for (int32 i = 0; i < n; ++i)
        {
            float a = kTwoPi * float(i) / float(n);
            if (ring.Kind == kRangeMin)
                a = -a;
            // Points are offsets from the centre, which is passed separately and can later move
            // without a new outline.
            outline.Add(GVector2(GMath::Sin(a) * ring.Radius, GMath::Cos(a) * ring.Radius));
        }
        ring.ShapeId = Terrain->CreateDynamicStrip(RangeMaterials[material], centre, 0xFFFFFFFFu, outline, 1.0f, true);
    }
    RangeUnit = index;
    RangeFlags = flags;
}

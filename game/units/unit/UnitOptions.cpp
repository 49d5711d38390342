// The player's switches of a unit's automatic behaviour (the unit-option
// command) and the rule of which hero skill may be learnt next.

#include "game/units/unit/Gunner.h"
#include "game/units/unit/UnitKinds.h"

void GUnit::SetGunnerTypeAutoUse(GGunnerType type, bool on)
{
    if (auto* container = dynamic_cast<GContainerUnit*>(this))
    {
        // A container remembers the switch for gunner types it has no
        // gunner of yet: its passengers' weapons follow it.
        if (int32(type) >= 0 && int32(type) < GContainerUnit::kGunnerTypeCount)
            container->AutoUsageOfGunnerTypes[type] = on;
    }
    else if (!Prototype->IsInfantry() && !OneOperatorHandlesOneOfAllGunners())
        return;
    for (GGunner* gunner : Gunners)
        if (gunner->GetGunnerType() == type)
            gunner->AutoUsage = on;
}

void GUnit::SetAutoSupply(bool on)
{
    if (auto* container = dynamic_cast<GContainerUnit*>(this))
        container->AutoSupply = on;
}

void GUnit::SetAutoFirePosition(bool on)
{
    if (auto* vehicle = dynamic_cast<GVehicleUnit*>(this))
        vehicle->AutoFirePosition = on;
}

bool GInfantryUnit::CanLearnSkill(int32 branch, int32 index) const
{
    if (branch < 0 || branch >= Skills.Branches.GetCount())
        return false;
    const GArray<GSkill>& skills = Skills.Branches[branch].Skills;
    if (index < 0 || index >= skills.GetCount() || skills[index].Available)
        return false;
    if (index > 0 && !skills[index - 1].Available)
        return false;
    return skills[index].MinimumHeroLevel <= GetHeroLevel();
}

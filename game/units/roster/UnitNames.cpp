// The unit names of GUnit, kept beside the rules that build them.

#include "core/dstruct/Localizer.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/World.h"

namespace
{
// Picks the most specific name first: the hero's, then the civilian text for militia that is not
// active, then the prototype's. The display flag matters only for the equipment suffix of active
// militia.
GBaseString<GWChar> BuildName(const GUnit& unit, bool display)
{
    const GPUnit& prototype = *unit.GetPrototype();
    const bool infantry = prototype.IsInfantry();
    const bool militia = prototype.UnitType == UNITTYPE_MILITIA;
    // Null for a unit that is not a GInfantryUnit, which then skips the hero name.
    const auto* soldier = dynamic_cast<const GInfantryUnit*>(&unit);
    GBaseString<GWChar> name;
    if (soldier != nullptr && !soldier->HeroName.IsEmpty())
        name = GLocalizer::Get().LookupW(soldier->HeroName);
    else if (infantry && militia && !unit.IsActiveMilitia)
        name = GLocalizer::Get().Lookup("Afghan Civilian 1");
    else
        name = prototype.DisplayName;
    // Carried equipment is added in brackets, as in "Name (Item)". Ordinary infantry always
    // qualifies, active militia only for display, inactive militia never.
    if (infantry && (!militia || (display && unit.IsActiveMilitia)))
        if (const GUnit* item = unit.GetWorld().GetUnit(unit.EquipmentUnitIdx))
        {
            name += GBaseString<GWChar>(u" (");
            name += item->GetPrototype()->DisplayName;
            name += GBaseString<GWChar>(u")");
        }
    return name;
}
} // namespace

GBaseString<GWChar> GUnit::GetName() const { return BuildName(*this, false); }

GBaseString<GWChar> GUnit::GetDisplayName() const
{
    // Tests bit 1, not the selection bit 0.
    if (!GetWorld().ShowUnitOverlays || (ClientSelection & 2) == 0)
        return GBaseString<GWChar>();
    return BuildName(*this, true);
}

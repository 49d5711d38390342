/*
 * Turns the map's place-holder soldiers into heroes and reads heroes back into records.
 * CreateHeroUnit chooses a slot by the type of the hero's prototype, finds the soldier that marks
 * it and passes his index to the current placement. The built-in placement forwards to
 * PlaceHeroUnit, which rebuilds the unit under the same index and fills in the hero's progress; an
 * installed one can replace that step. CopyHeroState reads back what PlaceHeroUnit writes, so a
 * new hero value belongs in both. The slot counters are the caller's and must be carried from one
 * hero to the next.
 */
#include "game/units/roster/WorldHeroes.h"

#include <cstdio>

#include "core/dstruct/Localizer.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Target.h"
#include "game/units/roster/UnitRebuild.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/HeroInfo.h"
#include "game/world/base/HeroPlacement.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
// The first live soldier of the player (any player with anyPlayer) whose
// ScriptID is the slot name; -1 when none.
int32 FindHeroSlot(const GWorld& world, int32 player, bool anyPlayer, const GBaseString<char>& slot)
{
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        const GUnit* unit = world.GetUnit(i);
        if (unit == nullptr || unit->GetPrototype() == nullptr || !unit->GetPrototype()->IsInfantry())
            continue;
        if ((anyPlayer || unit->Player == player) && unit->ScriptID.Compare(slot, true) == 0)
            return i;
    }
    return -1;
}
} // namespace

namespace WorldHeroes
{
int32 CreateHeroUnit(GWorld& world, int32 player, int32 activeIndex, int32 (&counters)[2], const GHeroInfo& hero,
                     bool keyFigure, bool anyPlayer)
{
    const GPUnit* prototype = nullptr;
    if (GIUnitPrototypes* prototypes = GetUnitPrototypes())
        prototype = prototypes->FindPrototype(hero.Hero.UnitName.CStr(), false, true);
    // An unknown prototype is not refused here: UNITTYPE_ERROR takes an ordinary slot like the
    // other types without a slot of their own.
    const GUnitType type = prototype != nullptr ? prototype->UnitType : UNITTYPE_ERROR;
    // Engineers and pilots have one slot each; crews and the others count.
    int32* counter = type == UNITTYPE_CREW ? &counters[1]
                     : type == UNITTYPE_ENGINEER || type == UNITTYPE_PILOT ? nullptr
                                                                            : &counters[0];
    GBaseString<char> slot = type == UNITTYPE_ENGINEER ? GBaseString<char>("HeroE")
                             : type == UNITTYPE_PILOT  ? GBaseString<char>("HeroP")
                             : type == UNITTYPE_CREW   ? GBaseString<char>::Formatted("HeroC %d", counters[1])
                                                       : GBaseString<char>::Formatted("Hero %d", counters[0]);
    int32 found = FindHeroSlot(world, player, anyPlayer, slot);
    if (found < 0)
    {
        // A pilot without his slot waits for a transport; the others take
        // an ordinary slot.
        if (type == UNITTYPE_PILOT)
        {
            GetUnitLogic().KeepPilotHero(player, hero, activeIndex);
            return -1;
        }
        // The counter changes along with the slot. With counters of 2 and 1, a crew hero who finds
        // no "HeroC 1" tries "Hero 2", and then the ordinary counter goes to 3.
        counter = &counters[0];
        found = FindHeroSlot(world, player, anyPlayer, GBaseString<char>::Formatted("Hero %d", counters[0]));
        if (found < 0)
            return -1;
    }
    // Counted only once a soldier was found, so a failed search leaves the number for the next
    // hero.
    if (counter != nullptr)
        ++*counter;
    return GetHeroPlacement().PlaceHeroUnit(world, found, hero, keyFigure);
}

int32 PlaceHeroUnit(GWorld& world, int32 index, const GHeroInfo& hero, bool keyFigure)
{
    GUnit* old = world.GetUnit(index);
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    if (old == nullptr || prototypes == nullptr)
        return index;
    // Looked up first: a missing prototype leaves the place holder.
    GPUnit* prototype = prototypes->FindPrototype(hero.Hero.UnitName.CStr(), true, true);
    if (prototype == nullptr)
        return index;
    // All that must outlive the place holder is copied now, because old is not to be used after
    // the rebuild. The ground position is x and z.
    GAUnit descriptor;
    descriptor.Name = hero.Hero.UnitName;
    descriptor.Behavior = old->Behavior;
    descriptor.ActiveUnitState = old->UnitStateProperties.ActiveState;
    descriptor.Dir = old->Dir;
    descriptor.HP = old->HP;
    descriptor.OwnedGear = old->OwnedGear;
    descriptor.Player = old->Player;
    descriptor.Pos = GPoint2(old->Pos.x, old->Pos.z);
    descriptor.ScriptID = old->ScriptID;
    descriptor.XP = float(hero.Hero.XP);
    descriptor.AIGroup = old->AIGroup;
    const int32 containerIdx = old->OwnerUnitIdx;
    // Taken out before the rebuild and stored again after it, so the container takes in the
    // finished hero and not a unit in the middle of being replaced.
    if (GUnit* container = world.GetUnit(containerIdx))
        container->Unload(index);

    GUnit* unit = RebuildUnitAt(world, index, *prototype, descriptor);
    if (auto* soldier = dynamic_cast<GInfantryUnit*>(unit))
    {
        soldier->HeroName = hero.Hero.HeroName;
        const GArray<GKnownTreeBranch>& known = hero.Hero.KnownSkills;
        const GArray<GSkillTreeBranch>& branches = soldier->Skills.Branches;
        // Both trees limit the loops, since the record may know more or fewer branches and skills
        // than the soldier's prototype offers.
        for (int32 b = 0; b < known.GetCount() && b < branches.GetCount(); ++b)
            for (int32 k = 0; k < known[b].KnownSkills.GetCount() && k < branches[b].Skills.GetCount(); ++k)
                if (known[b].KnownSkills[k])
                    soldier->LearnSkill(b, k);
        // Set after the skills are learnt, so the record's points, experience and rank stand
        // whatever LearnSkill did to them.
        soldier->SkillPoints = hero.Hero.SkillPoints;
        soldier->XP = float(hero.Hero.XP);
        soldier->Rank = hero.Hero.Rank;
        soldier->KeyFigure = keyFigure;
    }
    // Looked up again by index instead of keeping a pointer across the rebuild. For a soldier on
    // foot there is no container and nothing happens.
    if (GUnit* container = world.GetUnit(containerIdx))
    {
        container->StoreUnit(index);
        const GUnitType type = container->GetPrototype()->UnitType;
        if (type == UNITTYPE_ASSAULT_AIRPLANE || type == UNITTYPE_ANTITANK_AIRPLANE ||
            type == UNITTYPE_TRANSPORT_AIRPLANE || type == UNITTYPE_TRANSPORT_HELICOPTER ||
            type == UNITTYPE_ASSAULT_HELICOPTER)
        {
            GTarget* takeOff = new GTarget(TARGET_TASK_TAKEOFF);
            container->AssignTarget(takeOff, false);
            // Gives up the reference held here, only after the container has been handed the
            // target.
            takeOff->Release();
        }
    }
    return index;
}

namespace
{
class GUnitHeroPlacement : public GIHeroPlacement
{
public:
    int32 PlaceHeroUnit(GWorld& world, int32 unitIndex, const GHeroInfo& hero, bool keyFigure) override
    {
        return WorldHeroes::PlaceHeroUnit(world, unitIndex, hero, keyFigure);
    }
};
GUnitHeroPlacement g_Placement;
// Null means that the built-in placement is in use.
GIHeroPlacement* g_PlacementSet = nullptr;
} // namespace

bool ReadHeroState(const GWorld& world, int32 unitIndex, GHeroBaseInfo& hero)
{
    const GUnit* unit = world.GetUnit(unitIndex);
    if (unit == nullptr || unit->Dying || unit->Dead || unit->GetPrototype() == nullptr ||
        !unit->GetPrototype()->IsInfantry())
        return false;
    // The cast relies on a unit with an infantry prototype being a GInfantryUnit, which is why the
    // prototype is checked first.
    CopyHeroState(static_cast<const GInfantryUnit&>(*unit), hero);
    return true;
}

void CopyHeroState(const GInfantryUnit& soldier, GHeroBaseInfo& hero)
{
    hero.HeroName = soldier.HeroName;
    // The fraction is cut off, not rounded: 120.9 becomes 120.
    hero.XP = int32(soldier.XP);
    hero.SkillPoints = soldier.SkillPoints;
    hero.Rank = soldier.Rank;
    // The record may still hold an earlier state, and added branches would pile up behind it.
    // Every skill is stored, known or not, so that positions match when PlaceHeroUnit reads them
    // by index.
    hero.KnownSkills.Clear();
    for (const GSkillTreeBranch& branch : soldier.Skills.Branches)
    {
        GKnownTreeBranch& known = hero.KnownSkills[hero.KnownSkills.Add(GKnownTreeBranch())];
        for (const GSkill& skill : branch.Skills)
            known.KnownSkills.Add(skill.Available);
    }
}

// Each attempt takes one number from the world's generator, so the number of attempts shifts all
// later draws; machines in lock step need the same roster here.
GBaseString<GWChar> PickHeroName(GWorld& world, const GArray<GHeroInfo>& roster, const char* base, bool localised)
{
    const GLocalizer& localizer = GLocalizer::Get();
    GBaseString<GWChar> candidate;
    for (int32 attempt = 0; attempt < 10; ++attempt)
    {
        // Scales the draw to 1..5 in whole numbers: 20000 * 5 = 100000, shifted right by 15 gives
        // 3, plus 1 gives 4. The largest draw, 32767, gives 5.
        const uint32 n = (world.Random(0x8000) * 5u >> 15) + 1u;
        char key[96];
        std::snprintf(key, sizeof key, "KEY_%s_%u", base != nullptr ? base : "", n);
        candidate = localised ? localizer.Lookup(key) : GBaseString<GWChar>(GBaseString<char>(key));
        bool taken = false;
        for (int32 h = 0; h < roster.GetCount() && !taken; ++h)
            taken = roster[h].Hero.HeroName.CompareCStr(candidate.CStr(), true) == 0;
        if (!taken)
            return candidate;
    }
    return candidate;
}
} // namespace WorldHeroes

// There is always a placement to return, so callers need no null check.
GIHeroPlacement& GetHeroPlacement()
{
    return WorldHeroes::g_PlacementSet != nullptr ? *WorldHeroes::g_PlacementSet : WorldHeroes::g_Placement;
}

// Only the pointer is kept, so the object must live as long as it is set. Null brings back the
// built-in placement.
void SetHeroPlacement(GIHeroPlacement* placement) { WorldHeroes::g_PlacementSet = placement; }

// The computer player's once-a-second stages: what it knows of flags and
// landing zones, its hero (adoption, purchase, skills), the orders of its
// idle groups with the supports onto threatened flags, the purchases for
// its groups and the supply vehicle of its supply base.

#include <algorithm>

#include "game/ai/AIGroup.h"
#include "game/ai/AIGroups.h"
#include "game/ai/SkirmishAI.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/roster/HeroPurchases.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/SupportSkills.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/units/animation/VehicleAnimation.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/World.h"

namespace
{
// Largest finite float, the start value of the nearest-site searches: an ordinary squared distance
// compares below it.
constexpr float kFar = 3.4028235e38f;
// Least number of logic frames between two purchase attempts. The slots share one
// LastPurchaseFrame, so an attempt for one group also holds back the others and the supply
// vehicle.
constexpr int32 kPurchaseFrames = 60;
// Checked before a purchase, not after it: a group of 19 may still order several units through the
// hero and end above 20.
constexpr int32 kGroupLimit = 20;
// A follow-up group receives purchases once the group before it has more.
constexpr int32 kFollowUpThreshold = 14;

// Dereferences without a check. RunStages returns early when there is no world, and the stages
// rely on that.
GWorld& TheWorld()
{
    return *GetWorld();
}

int64 LogicFrame()
{
    return g_GameLogic != nullptr ? int64(g_GameLogic->GetFrame()) : 0;
}

// Stays squared to spare the root, so callers must compare it with squared ranges.
float DistanceSq(float x0, float z0, float x1, float z1)
{
    const float dx = x1 - x0, dz = z1 - z0;
    return dx * dx + dz * dz;
}

// A draw of the world's generator as a 15-bit value.
int32 Draw()
{
    return int32(TheWorld().Random(32768));
}

// Null for an empty name, an unknown unit or a missing prototype table; the purchase loops skip
// such options.
const GPUnit* FindPrototype(const GBaseString<char>& name)
{
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    return prototypes != nullptr && !name.IsEmpty() ? prototypes->FindPrototype(name.CStr(), false, true) : nullptr;
}

bool IsBuildingUnit(const GUnit* unit)
{
    return unit != nullptr && unit->GetPrototype()->IsBuilding();
}

// Kind 3 covers units bought at buildings.
bool IsUnitTypeAllowed(int32 kind, const char* name)
{
    return g_GameLogic == nullptr || g_GameLogic->IsUnitTypeAllowed(kind, name);
}
// The landing zone's offers to the player; false when it is no building.
bool ZoneOffers(GWorld& world, int32 zone, int32 player, GArray<GBuildingUnit::GBuyEntry>& options)
{
    const auto* building = dynamic_cast<const GBuildingUnit*>(world.GetUnit(zone));
    if (building == nullptr)
        return false;
    // FillBuyList wants a place for the discount, but it is not passed on: callers pay the Price
    // held in each option.
    float discount = 1.0f;
    building->FillBuyList(player, options, discount);
    return true;
}
} // namespace

GUnit* GSkirmishAI::LiveHero() const
{
    // A dying hero counts as none here, so its skills and its purchases end at once, even while
    // its unit still exists.
    GUnit* hero = TheWorld().GetUnit(Hero);
    return hero != nullptr && hero->GetPrototype()->IsHero() && !hero->Dying ? hero : nullptr;
}

bool GSkirmishAI::IsDelivered(const GUnit& unit)
{
    // A unit that still has an owner unit or a primary target is on its way; giving it to a group
    // now would be too early.
    if (unit.OwnerUnitIdx >= 0 || unit.PrimaryTarget != nullptr)
        return false;
    // A vehicle let go by a transport aeroplane is out of the hold but still
    // under its canopy: its orders wait until it is down.
    const auto* vehicle = dynamic_cast<const GVehicleUnit*>(&unit);
    const GVehicleAnimation* drop = vehicle != nullptr ? vehicle->GetVehicleAnimation() : nullptr;
    return drop == nullptr || !drop->ParachuteActive;
}

// --- State --------------------------------------------------------------------------

void GSkirmishAI::GatherState()
{
    GWorld& world = TheWorld();
    AlliedPlayers = CountAlliedPlayers();
    // Walks backwards so that a removal cannot make the loop skip an entry. Initialize alone fills
    // the lists, so these stages never take a dropped site up again.
    for (int32 i = CaptureFlags.GetCount() - 1; i >= 0; --i)
    {
        const GUnit* unit = world.GetUnit(CaptureFlags[i].unit);
        if (!IsBuildingUnit(unit) || unit->Cargo < 1)
            CaptureFlags.Remove(i);
    }
    for (int32 i = LandingZones.GetCount() - 1; i >= 0; --i)
        if (!IsBuildingUnit(world.GetUnit(LandingZones[i].unit)))
            LandingZones.Remove(i);

    if (GWAIGroup* main = GetAIGroup(Slots[kMainSlot].group))
    {
        // Cleared on each pass before being earned again; otherwise a dead hero's supports would
        // stay available.
        for (bool& cap : main->Caps)
            cap = false;
        const auto* hero = dynamic_cast<const GInfantryUnit*>(LiveHero());
        // Support types 42 to 45 map to Caps 0 to 3 and to unit kinds 4 to 7: type 43 sets Caps[1]
        // and asks for kind 43 - 38 = 5. A support needs the skill, a full recharge and the
        // permission together.
        if (hero != nullptr && g_GameLogic != nullptr)
            for (int32 type = 42; type <= 45; ++type)
                if (hero->KnowsSkill(SupportTypeToSkillType(type)) &&
                    g_GameLogic->GetSupportRechargeRatio(Player, type) >= 1.0f &&
                    IsUnitTypeAllowed(type - 38, nullptr))
                    main->Caps[type - 42] = true;
    }

    // True when an allied landing zone exists and kind 3 is allowed at all. The loop dereferences
    // each zone's unit unchecked, so it must stay behind the pass above that drops zones without a
    // building.
    TCSAtLandingZone = false;
    if (IsUnitTypeAllowed(3, nullptr))
        for (const GLZInfo& zone : LandingZones)
            if (IsSameTeam(world.GetUnit(zone.unit)->Player))
                TCSAtLandingZone = true;
}

// Updates each site from its building and, in the same walk, finds each enabled slot's nearest
// site and nearest open one. UpdateOrders must reset those fields and IncomePerAlly beforehand,
// since this method only improves on them or adds to them.
void GSkirmishAI::RefreshSites(GArray<GSiteInfo>& sites, bool flags)
{
    GWorld& world = TheWorld();
    for (int32 i = 0; i < sites.GetCount();)
    {
        const auto* building = dynamic_cast<const GBuildingUnit*>(world.GetUnit(sites[i].unit));
        if (building == nullptr || (flags && building->Cargo < 1))
        {
            // The index stays put to look at the entry that moved into the gap. Slots store
            // indices below i only, and the removal does not shift those.
            sites.Remove(i);
            continue;
        }
        GSiteInfo& site = sites[i];
        // Must come before value is overwritten, as it is the change since the last refresh. A
        // flag sinking from 0.75 to 0.5 gives -0.25, which UpdateOrders reads as a threat.
        site.delta = building->FlagHeight - site.value;
        site.value = building->FlagHeight;
        site.abandoned = building->Abandoned;
        site.owner = building->Player;
        const bool ours = !site.abandoned && IsSameTeam(site.owner);
        // Only a sum at this point; UpdateOrders divides it by the number of allied players
        // afterwards.
        if (flags && ours)
            IncomePerAlly += float(GetGameVariables().FlagIncome);
        for (Slot& slot : Slots)
        {
            const GWAIGroup* group = GetAIGroup(slot.group);
            if (!slot.enabled || group == nullptr)
                continue;
            // CurrentPos is a point on the map plane: its y is compared with the site's z.
            const float d = DistanceSq(group->CurrentPos.x, group->CurrentPos.y, site.x, site.z);
            int32& nearest = flags ? slot.nearestFlag : slot.nearestLZ;
            float& nearestSq = flags ? slot.nearestFlagSq : slot.nearestLZSq;
            int32& open = flags ? slot.nearestOpenFlag : slot.nearestOpenLZ;
            float& openSq = flags ? slot.nearestOpenFlagSq : slot.nearestOpenLZSq;
            if (d < nearestSq)
            {
                nearest = i;
                nearestSq = d;
            }
            // Open means not held by the team, which includes an abandoned site whose owner is
            // still an ally.
            if (!ours && d < openSq)
            {
                open = i;
                openSq = d;
            }
        }
        ++i;
    }
}

// --- Hero ---------------------------------------------------------------------------

void GSkirmishAI::UpdateReinforcements()
{
    // Handles one of three cases per pass: an existing hero spends one skill point, an ordered
    // hero that has arrived is adopted, or a new one is ordered or saved for.
    GWorld& world = TheWorld();
    if (GUnit* unit = world.GetUnit(Hero); unit != nullptr && unit->GetPrototype()->IsHero())
    {
        auto* hero = dynamic_cast<GInfantryUnit*>(unit);
        if (hero == nullptr || hero->SkillPoints <= 0)
            return;
        struct GCandidate
        {
            int32 Branch;
            int32 Index;
            float Weight;
        };
        GArray<GCandidate> candidates;
        const GGameVariables& variables = GetGameVariables();
        for (int32 b = 0; b < hero->Skills.Branches.GetCount(); ++b)
        {
            const GArray<GSkill>& skills = hero->Skills.Branches[b].Skills;
            for (int32 i = 0; i < skills.GetCount(); ++i)
            {
                const GSkill& skill = skills[i];
                if (!hero->CanLearnSkill(b, i))
                    continue;
                const int32 type = int32(skill.Type);
                // A skill type outside the prototype table weighs 0 and competes by its random
                // part alone.
                const float base =
                    type >= 0 && type < SKILL_TYPE_COUNT ? variables.SkillPrototypes[type].SkillWeight : 0.0f;
                // The draw adds from 0 to just under 2, so a skill heavier by 2 or more wins for
                // certain, while a smaller gap can be overturned: 1.0 + 1.5 beats 2.0 + 0.25.
                candidates.Add(GCandidate{b, i, base + float(Draw()) / 16384.0f});
            }
        }
        if (candidates.IsEmpty())
            return;
        // The heaviest first; equal weights keep their tree order.
        int32 best = 0;
        for (int32 c = 1; c < candidates.GetCount(); ++c)
            if (candidates[c].Weight > candidates[best].Weight)
                best = c;
        // One skill per pass. Further points wait for the next one, when the set of learnable
        // skills is worked out anew.
        hero->LearnSkill(candidates[best].Branch, candidates[best].Index);
        return;
    }

    if (Player < 0 || Player >= kPlayerCount || g_GameLogic == nullptr)
        return;
    GPlayer& record = world.GetPlayer(Player);
    const int32 ordered = record.HeroUnit;
    // The ordered hero joins the main group only once it is out of any carrier and has no target
    // left from its arrival.
    if (const GUnit* unit = world.GetUnit(ordered);
        unit != nullptr && !unit->Dying && unit->PrimaryTarget == nullptr && unit->OwnerUnitIdx < 0)
    {
        Hero = ordered;
        SetUnitAIGroup(ordered, Slots[kMainSlot].group);
        return;
    }
    Hero = -1;
    // A player without a hero to buy would pay for an order nobody fills.
    if (ordered != -1 || g_GameLogic->PlayerHeroes[Player].Hero.UnitName.IsEmpty())
        return;

    const GGameVariables& variables = GetGameVariables();
    // With a level price of 100 and a base price of 200, a hero of level 3 costs 3 * 100 + 200 =
    // 500.
    const int32 price =
        variables.GetHeroLevelForXp(g_GameLogic->PlayerHeroes[Player].Hero.XP) * variables.HeroLevelPrice +
        variables.HeroBasePrice;
    // Strictly less: exactly 500 in hand does not buy a hero for 500.
    if (price < record.Money)
    {
        const GWAIGroup* main = GetAIGroup(Slots[kMainSlot].group);
        if (main == nullptr)
            return;
        // The hero is sent to the allied flag nearest the main group. Without such a flag nothing
        // is ordered, and SavingMoney keeps its value.
        int32 nearest = -1;
        float nearestSq = kFar;
        for (int32 i = 0; i < CaptureFlags.GetCount(); ++i)
        {
            const GFlagInfo& flag = CaptureFlags[i];
            const GUnit* building = world.GetUnit(flag.unit);
            if (building == nullptr || !IsSameTeam(building->Player))
                continue;
            const float d = DistanceSq(main->CurrentPos.x, main->CurrentPos.y, flag.x, flag.z);
            if (d < nearestSq)
            {
                nearest = i;
                nearestSq = d;
            }
        }
        if (nearest < 0)
            return;
        // With the hero ordered, the other purchases and the supports may spend again. In these
        // stages nothing else clears SavingMoney.
        g_GameLogic->QueueHeroOrder(Player, price, CaptureFlags[nearest].x, CaptureFlags[nearest].z);
        SavingMoney = false;
        return;
    }
    // The money does not suffice. Without an allied zone that may supply vehicles, the player
    // saves unconditionally; with one, it depends on the income.
    if (!TCSAtLandingZone)
    {
        SavingMoney = true;
        return;
    }
    // Without income from flags no amount of waiting pays for the hero.
    const int32 patience = (Draw() * 20) >> 15;
    // Patience is 0 to 19 incomes. A price of 300 at 30 per ally takes 10 of them, so only a draw
    // of 11 or more starts saving; at 15 per ally it takes 20 and no draw does.
    if (IncomePerAlly > 0.0f && float(price) / IncomePerAlly < float(patience))
        SavingMoney = true;
}

// --- Orders -------------------------------------------------------------------------

void GSkirmishAI::OrderGroupTo(int32 slot, float x, float z)
{
    GWAIGroup* group = GetAIGroup(Slots[slot].group);
    if (group == nullptr)
        return;
    // Tactic 2, which Initialize gives to the main group, takes a combat order; the other groups
    // only have their base point moved.
    if (group->Tactic == 2)
        group->OrderSetBaseCombat(GVector2(x, z), false);
    else
        group->OrderSetBasePoint(GVector2(x, z), false);
}

// Sends idle, enabled groups other than the supply base to a site. The first group that reacts to
// a threat ends the whole pass, so the slots after it get no order until the next one.
void GSkirmishAI::UpdateOrders()
{
    GWorld& world = TheWorld();
    for (Slot& slot : Slots)
    {
        // RefreshSites keeps a site only if it is nearer than the stored one, so distances left
        // from the last pass would hide sites from a group that has moved.
        slot.nearestFlag = slot.nearestOpenFlag = slot.nearestLZ = slot.nearestOpenLZ = -1;
        slot.nearestFlagSq = slot.nearestOpenFlagSq = slot.nearestLZSq = slot.nearestOpenLZSq = kFar;
        const GWAIGroup* group = GetAIGroup(slot.group);
        slot.enabled = group != nullptr && !group->IsDisabled();
        slot.idle = group != nullptr && group->Status == AIS_EASE;
    }

    IncomePerAlly = 0.0f;
    RefreshSites(CaptureFlags, true);
    // Three allied flags of income 20 shared by two players give 60 / 2 = 30. With no allied
    // player counted the result is 0, not a division by zero.
    IncomePerAlly = AlliedPlayers > 0 ? IncomePerAlly / float(AlliedPlayers) : 0.0f;
    const GArray<GBaseString<char>>& supplyKinds = GetGameVariables().MultiTCSs;
    if (IsUnitTypeAllowed(3, nullptr) || (!supplyKinds.IsEmpty() && IsUnitTypeAllowed(3, supplyKinds[0].CStr())))
        RefreshSites(LandingZones, false);

    // These hold indices into the site lists. They are collected after both refreshes because a
    // removal there would shift them.
    GArray<int32> threatenedFlags, threatenedZones;
    for (int32 i = 0; i < CaptureFlags.GetCount(); ++i)
        if (IsSameTeam(CaptureFlags[i].owner) && CaptureFlags[i].delta < 0.0f)
            threatenedFlags.Add(i);
    for (int32 i = 0; i < LandingZones.GetCount(); ++i)
        if (IsSameTeam(LandingZones[i].owner) && LandingZones[i].delta < 0.0f)
            threatenedZones.Add(i);

    auto captured = [this](const GSiteInfo& site)
    { return site.value >= 1.0f && !site.abandoned && IsSameTeam(site.owner); };
    // Within capture range of a site not yet fully ours, the group waits.
    auto staysAt = [&](const GArray<GSiteInfo>& sites, int32 index, float distanceSq)
    {
        // The index is -1 when no site was found and must be tested before the arrays are read.
        // With a capture range of 10, rangeSq is 100: a group 9 away (81) stays, one exactly 10
        // away does not.
        return index >= 0 && world.GetUnit(sites[index].unit) != nullptr && distanceSq < sites[index].rangeSq &&
               !captured(sites[index]);
    };

    for (int32 s = 0; s < kSlots; ++s)
    {
        Slot& slot = Slots[s];
        GWAIGroup* group = GetAIGroup(slot.group);
        if (s == kSupplySlot || group == nullptr || !slot.enabled || !slot.idle)
            continue;
        if (staysAt(CaptureFlags, slot.nearestFlag, slot.nearestFlagSq) ||
            staysAt(LandingZones, slot.nearestLZ, slot.nearestLZSq))
            continue;

        // Defending: a threatened site near the group, or any when nothing
        // is left to conquer, draws the group in; else supports usually go.
        const GPoint2 at = group->CurrentPos;
        // Flags come before landing zones, so a threatened flag is answered first.
        for (const auto* list : {&threatenedFlags, &threatenedZones})
        {
            const GArray<GSiteInfo>& sites = list == &threatenedFlags ? CaptureFlags : LandingZones;
            for (int32 index : *list)
            {
                const GSiteInfo& site = sites[index];
                // Drawn anew for each site, from 40 to just under 120: a draw of 16384 gives 80,
                // compared as 6400.
                const float radius = 40.0f + float(Draw()) * 80.0f / 32768.0f;
                if (DistanceSq(at.x, at.y, site.x, site.z) < radius * radius || slot.nearestOpenFlag < 0)
                {
                    OrderGroupTo(s, site.x, site.z);
                    return;
                }
                // The scaled draw runs from 0 to 99, so about 79 in 100 call supports. The pass
                // then ends even if CallSupports declines; otherwise the next threatened site is
                // tried.
                if (((Draw() * 100) >> 15) >= 21)
                {
                    CallSupports(s, GVector2(site.x, site.z));
                    return;
                }
            }
        }

        // Conquering: a near open landing zone wins over the open flag.
        const bool toZone = slot.nearestOpenFlag < 0 ||
                            slot.nearestOpenLZSq <= (0.4f + float(Draw()) / 32768.0f) * slot.nearestOpenFlagSq;
        // The random factor, 0.4 to just under 1.4, applies to squared distances. With the open
        // flag 100 away, the zone wins up to about 63 at the lowest factor and about 118 at the
        // highest. A missing zone has kFar and loses to an open flag.
        if (toZone)
        {
            if (slot.nearestOpenLZ >= 0)
                OrderGroupTo(s, LandingZones[slot.nearestOpenLZ].x, LandingZones[slot.nearestOpenLZ].z);
        }
        else
            OrderGroupTo(s, CaptureFlags[slot.nearestOpenFlag].x, CaptureFlags[slot.nearestOpenFlag].z);
    }
}

// Launches each available support at the point, from type 45 down to 42, not just the first that
// fits.
void GSkirmishAI::CallSupports(int32 slot, const GVector2& point)
{
    const GWAIGroup* group = slot >= 0 && slot < kSlots ? GetAIGroup(Slots[slot].group) : nullptr;
    if (SavingMoney || slot == kSupplySlot || group == nullptr || group->IsDisabled() || g_GameLogic == nullptr)
        return;
    const int64 frame = LogicFrame();
    // The interval is scaled by 20 to frames: a setting of 30 blocks calls for 600 frames. The
    // time is stamped before the supports are tried, so a call that finds none affordable also
    // starts the wait.
    if (frame - LastSupportFrame < int64(GetGameVariables().AirSupportInterval) * 20)
        return;
    LastSupportFrame = frame;
    const GPoint2 target(point.x, point.y);
    for (int32 type = 45; type >= 42; --type)
    {
        if (!group->Caps[type - 42])
            continue;
        const GBaseString<char> name = g_GameLogic->GetSupportUnitName(type, Player);
        const GPUnit* prototype = FindPrototype(name);
        if (prototype == nullptr || !IsUnitTypeAllowed(type - 38, name.CStr()) ||
            !(prototype->Price < TheWorld().GetPlayer(Player).Money))
            continue;
        g_GameLogic->CreateSupportUnit(Player, type, &target, prototype->Price, true, nullptr);
    }
}

// --- Purchases ----------------------------------------------------------------------

int32 GSkirmishAI::FindAlliedLandingZone(int32 slot) const
{
    // Returns the zone's unit index, unlike the slots' nearestLZ, which is an index into
    // LandingZones. It is -1 without a group or an allied zone.
    GWorld& world = TheWorld();
    const GWAIGroup* group = GetAIGroup(Slots[slot].group);
    if (group == nullptr)
        return -1;
    int32 nearest = -1;
    float nearestSq = kFar;
    for (const GLZInfo& zone : LandingZones)
    {
        const GUnit* building = world.GetUnit(zone.unit);
        if (building == nullptr || !world.AreAllies(Player, building->Player))
            continue;
        const float d = DistanceSq(group->CurrentPos.x, group->CurrentPos.y, zone.x, zone.z);
        if (d < nearestSq)
        {
            nearest = zone.unit;
            nearestSq = d;
        }
    }
    return nearest;
}

// Works in two phases. While a bought unit is pending, the method only waits to hand it to its
// group; with none pending, it may make one new purchase.
void GSkirmishAI::UpdateGroupSlot(int32 slot)
{
    GWorld& world = TheWorld();
    if (g_GameLogic == nullptr || slot < 0 || slot >= kSlots)
        return;
    Slot& own = Slots[slot];
    if (own.pending >= 0)
    {
        GUnit* unit = world.GetUnit(own.pending);
        // The unit was lost before delivery; clearing the slot lets it buy again.
        if (unit == nullptr)
            own.pending = -1;
        else if (IsDelivered(*unit))
        {
            int32 group = own.group;
            // Artillery goes to the artillery group whichever slot paid for it, and is told to
            // take up its fire position first.
            if (unit->GetPrototype()->UnitType == UNITTYPE_SF_ARTILLERY)
            {
                if (!unit->IsInFirePosition())
                {
                    GTarget* change = new GTarget(TARGET_TASK_CHANGE_UNITSTATE);
                    change->UnitState = UNITSTATE_FIREPOSITION;
                    unit->AssignTarget(change, true);
                    // Gives up this method's own hold on the target after the hand-over, so change
                    // must not be used below.
                    change->Release();
                }
                if (auto* vehicle = dynamic_cast<GVehicleUnit*>(unit))
                    vehicle->AutoFirePosition = true;
                group = Slots[kArtillerySlot].group;
            }
            SetUnitAIGroup(own.pending, group);
            own.pending = -1;
        }
        return;
    }

    const GWAIGroup* group = GetAIGroup(own.group);
    const int64 frame = LogicFrame();
    // The 20 percent chance is tested last, so the generator is drawn from only when a purchase is
    // otherwise possible.
    if (group == nullptr || frame - LastPurchaseFrame < kPurchaseFrames || SavingMoney ||
        group->Members.GetCount() >= kGroupLimit || !(world.RandomFloat(100.0f) < 20.0f))
        return;
    // Stamped before the choice: an attempt that finds nothing to buy uses up the interval too.
    LastPurchaseFrame = frame;

    const int32 zone = FindAlliedLandingZone(slot);
    if (zone < 0)
    {
        BuyThroughHero(slot);
        return;
    }
    GArray<GBuildingUnit::GBuyEntry> options;
    if (!ZoneOffers(world, zone, Player, options))
        return;
    // Supply vehicles are the supply base's; an unfilled option gives way
    // to the same unit filled; the unit cap refuses what does not fit.
    GArray<GBuildingUnit::GBuyEntry> kept;
    for (const GBuildingUnit::GBuyEntry& option : options)
    {
        const GPUnit* prototype = FindPrototype(option.Unit);
        if (prototype == nullptr || prototype->UnitType == UNITTYPE_TCS)
            continue;
        bool filledTwin = false;
        if (!option.Filled)
            for (const GBuildingUnit::GBuyEntry& other : options)
                filledTwin = filledTwin || (other.Filled && other.Unit == option.Unit);
        if (!filledTwin && g_GameLogic->CanPlayerOrderUnits(Player, option.Slots))
            kept.Add(option);
    }
    if (kept.IsEmpty())
        return;
    const GBuildingUnit::GBuyEntry& choice = kept[int32(world.Random(uint16(kept.GetCount())))];
    // A negative result leaves the slot free for another try; otherwise the unit blocks it until
    // delivered or lost.
    own.pending = g_GameLogic->CreateUnitForPlayer(Player, zone, choice.Price, choice.Unit, choice.Filled);
}

// Fallback for a group without an allied landing zone. The queued order carries the group itself,
// so pending stays untouched. The caller has already checked g_GameLogic.
void GSkirmishAI::BuyThroughHero(int32 slot)
{
    GWorld& world = TheWorld();
    const GUnit* hero = LiveHero();
    if (hero == nullptr || g_GameLogic->OrderQueues[Player].GetCount() > 1)
        return;
    GArray<GBuildingUnit::GBuyEntry> options;
    GetHeroPurchases().FillHeroBuyList(*hero, Player, options);
    GArray<GBuildingUnit::GBuyEntry> kept;
    for (const GBuildingUnit::GBuyEntry& option : options)
    {
        const GPUnit* prototype = FindPrototype(option.Unit);
        if (prototype != nullptr && prototype->IsMobileVehicle() &&
            g_GameLogic->CanPlayerOrderUnits(Player, option.Slots))
            kept.Add(option);
    }
    if (kept.IsEmpty())
        return;
    const GBuildingUnit::GBuyEntry& choice = kept[int32(world.Random(uint16(kept.GetCount())))];
    // A free option would buy without end.
    if (choice.Price <= 0)
        return;
    const int32 affordable = world.GetPlayer(Player).Money / choice.Price;
    if (affordable <= 0)
        return;
    // With 1000 in hand and a price of 300, three are affordable and the draw gives 0 to 2; 0 buys
    // nothing. The cap keeps the 16-bit argument from wrapping to 0 at 65536.
    const int32 count = int32(world.Random(uint16(std::min(affordable, 0xFFFF))));
    if (count <= 0)
        return;
    // Not null here: options without a prototype were left out of kept.
    const GPUnit& prototype = *FindPrototype(choice.Unit);
    // Ground vehicles need a free circle of their size at the hero's position; aircraft skip the
    // test.
    if (!prototype.IsAircraft())
    {
        const GCircle circle(GVector2(hero->Pos.x, hero->Pos.z), prototype.UnitSize);
        if (GetRouteServices(world).IsCircleBlocked(circle, 0x10))
            return;
    }
    GArray<GGameLogic::GReinforcement> entries;
    GGameLogic::GReinforcement& entry = entries[entries.AddEmpty()];
    entry.UnitName = choice.Unit;
    entry.Count = uint32(count);
    entry.Price = uint32(choice.Price);
    // Each unit is paid for: count stays below what the money buys.
    g_GameLogic->QueueReinforcementOrder(Player, entries, choice.Price * count, hero->Pos.x, hero->Pos.z,
                                         Slots[slot].group);
}

void GSkirmishAI::UpdateMainGroup()
{
    UpdateGroupSlot(kMainSlot);
}

// The groups fill in sequence: the first follow-up group is served once the main group has 15
// members, the last once the first has 15 as well. The gate also covers a pending unit, which
// waits while the group before is smaller.
void GSkirmishAI::UpdateFollowUpGroups()
{
    const GWAIGroup* main = GetAIGroup(Slots[kMainSlot].group);
    if (main == nullptr || main->Members.GetCount() <= kFollowUpThreshold)
        return;
    UpdateGroupSlot(kFollowUpSlot);
    const GWAIGroup* first = GetAIGroup(Slots[kFollowUpSlot].group);
    if (first != nullptr && first->Members.GetCount() > kFollowUpThreshold)
        UpdateGroupSlot(kLastFollowUpSlot);
}

// --- Supply vehicle -----------------------------------------------------------------

void GSkirmishAI::UpdateUnits()
{
    // Keeps the supply base at one supply vehicle, with the same pending phase as UpdateGroupSlot.
    GWorld& world = TheWorld();
    Slot& supply = Slots[kSupplySlot];
    GWAIGroup* group = GetAIGroup(supply.group);
    if (group == nullptr || g_GameLogic == nullptr)
        return;
    if (supply.pending >= 0)
    {
        GUnit* unit = world.GetUnit(supply.pending);
        if (unit == nullptr)
            supply.pending = -1;
        else if (IsDelivered(*unit))
        {
            SetUnitAIGroup(supply.pending, supply.group);
            // Comes after the vehicle has joined, so that the group already counts it as a member.
            group->RefreshTCS();
            supply.pending = -1;
        }
        return;
    }
    const int64 frame = LogicFrame();
    // A living TCSMember rules out a second vehicle. The chance is 10 percent here, half that of
    // the combat groups.
    if (frame - LastPurchaseFrame < kPurchaseFrames || world.GetUnit(group->TCSMember) != nullptr || SavingMoney ||
        !(world.RandomFloat(100.0f) < 10.0f))
        return;
    LastPurchaseFrame = frame;
    const int32 zone = FindAlliedLandingZone(kSupplySlot);
    GArray<GBuildingUnit::GBuyEntry> options;
    if (!ZoneOffers(world, zone, Player, options))
        return;
    // Takes the first supply vehicle that fits the unit cap, with no random choice among them.
    for (const GBuildingUnit::GBuyEntry& option : options)
    {
        const GPUnit* prototype = FindPrototype(option.Unit);
        if (prototype != nullptr && prototype->IsVehicle() && prototype->UnitType == UNITTYPE_TCS &&
            g_GameLogic->CanPlayerOrderUnits(Player, option.Slots))
        {
            supply.pending = g_GameLogic->CreateUnitForPlayer(Player, zone, option.Price, option.Unit, option.Filled);
            return;
        }
    }
}

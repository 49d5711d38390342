// The AI group's once-a-second update: its members, its memory of enemies,
// the strength comparison, the status machine and keeping near the base.

#include "game/ai/AIGroup.h"
#include "core/math/Elementary.h"
#include "game/ai/AIGroups.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
// Runs a group's behaviour turn by turn: it drops lost members, finds where the group stands and
// fights, weighs it against the known enemies and moves its status on. MarkEnemiesNear sets flags
// in Enemies, and AssessEnemies cuts them down to EnemyIndices, from which the estimates and the
// decisions on help and falling back follow. Units sent off on their own carry a fighter exception
// note, which the tally, the movement test and the base check all read. Update has to run its
// steps in their present order, since each uses what earlier ones stored.
constexpr float kLargest = 3.4028235e38f;
using GMath::kPi;

GWorld& TheWorld()
{
    return *GetWorld();
}

float DistanceSq(const GVector2& a, const GVector2& b)
{
    const float dx = a.x - b.x, dz = a.y - b.y;
    return dx * dx + dz * dz;
}

GVector2 Ground(const GUnit& unit)
{
    return GVector2(unit.Pos.x, unit.Pos.z);
}

// True for a unit that SendJoiners or KeepNearBase sent off on an attack-move. Update removes the
// note once that order is no longer the current one.
bool IsFighterException(const GUnit& unit)
{
    return unit.AIGroupNote == AIN_FIGHTER_EXCEPTION;
}

// Tactics other than 0 and 1 share the default multiplier.
float TacticMultiplier(int32 tactic)
{
    const GGameVariables& v = GetGameVariables();
    return tactic == 0   ? v.AIGroupDefenseTacticMultiplier
           : tactic == 1 ? v.AIGroupScoutTacticMultiplier
                         : v.AIGroupDefaultTacticMultiplier;
}

// A value outside 0 to 3 gives 1, so bravery then changes nothing.
float BraveryMultiplier(int32 bravery)
{
    const GGameVariables& v = GetGameVariables();
    return bravery == 0   ? v.AIGroupCoward
           : bravery == 1 ? v.AIGroupNormal
           : bravery == 2 ? v.AIGroupBrave
           : bravery == 3 ? v.AIGroupFanatic
                          : 1.0f;
}
} // namespace

static_assert(kAICategories == kDamageRows, "one estimate category per damage row");

GWAIGroup* GWAIGroup::Other(int32 index)
{
    return GetAIGroup(index);
}

// Takes a position in Members, not a unit index. The result can be null even for a valid position,
// when the unit has gone since Update last cleared the list, so callers test it.
GUnit* GWAIGroup::Member(int32 position) const
{
    if (position < 0 || position >= Members.GetCount() || GetWorld() == nullptr)
        return nullptr;
    return TheWorld().GetUnit(Members[position]);
}

// The owner must still exist: a unit whose owner is gone counts as outside.
bool GWAIGroup::IsInsideContainer(const GUnit& unit) const
{
    return unit.OwnerUnitIdx >= 0 && TheWorld().GetUnit(unit.OwnerUnitIdx) != nullptr;
}

bool GWAIGroup::IsSameTeam(int32 player) const
{
    // A group of no player (or of none yet) is on nobody's team.
    const int32 own = GetPlayer();
    if (own < 0 || own >= kPlayerCount || player < 0 || player >= kPlayerCount)
        return false;
    if (player == own)
        return true;
    const int32 team = TheWorld().GetPlayer(own).Team;
    // Team 0 means no team, so two different players with team 0 are not allied.
    return team != 0 && team == TheWorld().GetPlayer(player).Team;
}

// A disabled group does not act: Update stops early, MarkEnemiesNear ignores it and BeginOrder
// only remembers commands. A missing first member is enough to disable it, which is why Update
// removes lost members before asking.
bool GWAIGroup::IsDisabled() const
{
    if (Members.IsEmpty() || Member(0) == nullptr || Tactic == 4)
        return true;
    if (TheWorld().TileHasFlag8(CurrentPos.x, CurrentPos.y))
        return true;
    const int32 player = GetPlayer();
    return player >= 0 && player < kPlayerCount &&
           TheWorld().GetPlayer(player).ControllerType == CONTROLLER_HUMAN;
}

// Adds up, per category, the time the firepower needs to wear down the strength. Strength 100
// against firepower 20 adds 5 to Time; strength 30 against firepower 0 adds 30 to Unhurtable and
// marks the category hopeless. A category with neither adds nothing.
void GWAIGroup::CompareStrengths(const float strength[kAICategories], GBattleEstimate& estimate,
                                 const float firepower[kAICategories])
{
    estimate = GBattleEstimate();
    for (int32 i = 0; i < kAICategories; ++i)
    {
        if (firepower[i] > 0.0f)
            estimate.Time += strength[i] / firepower[i];
        else if (strength[i] > 0.0f)
        {
            estimate.Unhurtable += strength[i];
            estimate.Hopeless[i] = 1;
        }
    }
}

// Update multiplies the enemy's estimate by this, so a larger value makes the group hold out
// longer before it falls back.
float GWAIGroup::GetAggression() const
{
    if (EnemyIndices.IsEmpty())
        return 1.0f;
    return TacticMultiplier(Tactic) * BraveryMultiplier(Bravery);
}

float GWAIGroup::GetTacticFactor() const
{
    // As the aggression: a group that knows no enemy does not scale.
    if (EnemyIndices.IsEmpty())
        return 1.0f;
    const float tactic = TacticMultiplier(Tactic);
    // Divides by the tactic multiplier where GetAggression multiplies; a multiplier of 0 gives 0
    // instead of a division by zero.
    return tactic != 0.0f ? BraveryMultiplier(Bravery) / tactic : 0.0f;
}

// Flags the units within the search radius of the given unit that are not on the group's team. If
// the given unit is already flagged the search is skipped, which saves a pass over the whole unit
// heap for each repeated call.
void GWAIGroup::MarkEnemiesNear(int32 unitIdx)
{
    if (IsDisabled())
        return;
    GWorld& world = TheWorld();
    const GUnit* unit = world.GetUnit(unitIdx);
    if (unit == nullptr || (unitIdx < Enemies.GetCount() && Enemies[unitIdx]))
        return;
    const float radius = GetGameVariables().AIGroupEnemySearchRadius;
    const GVector2 centre = Ground(*unit);
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        const GUnit* other = world.UnitHeap[i];
        if (IsSameTeam(other->Player) || DistanceSq(Ground(*other), centre) >= radius * radius)
            continue;
        // The flags grow only as far as needed. With 4 entries and unit 9, the array becomes 10
        // long, entries 4 to 9 are cleared and then 9 is set.
        if (i >= Enemies.GetCount())
        {
            const int32 old = Enemies.GetCount();
            Enemies.Resize(i + 1);
            for (int32 k = old; k <= i; ++k)
                Enemies[k] = false;
        }
        Enemies[i] = true;
    }
}

// Cuts the flagged units down to those that still matter and rebuilds the enemy list, its centre
// and the estimates from them. A unit that fails a test loses its flag, so MarkEnemiesNear must
// flag it again before it counts.
void GWAIGroup::AssessEnemies()
{
    GWorld& world = TheWorld();
    EnemyIndices.Clear();
    EnemyPos = GPoint2(0.0f, 0.0f);
    const int32 player = GetPlayer();
    const float range = MaxDefenseRange + GetGameVariables().AIGroupEnemyFledRadius;
    GVector2 sum(0.0f, 0.0f);
    for (int32 i = 0; i < Enemies.GetCount(); ++i)
    {
        if (!Enemies[i])
            continue;
        const GUnit* unit = world.GetUnit(i);
        // The order of the tests matters: the null test guards the reads after it, and the
        // player's range is checked before it indexes SeenByPlayer.
        bool keep = unit != nullptr && DistanceSq(Ground(*unit), CurrentPos) <= range * range &&
                    !IsSameTeam(unit->Player) && !unit->Hidden && !unit->Abandoned && !unit->Dying &&
                    player >= 0 && player < kPlayerCount && unit->SeenByPlayer[player];
        if (keep && unit->GetPrototype()->IsBuilding())
        {
            const GBuildingType kind = static_cast<const GPBuildingUnit*>(unit->GetPrototype())->BuildingType;
            keep = kind != BUILDINGTYPE_LANDING && kind != BUILDINGTYPE_FLAG;
        }
        if (!keep)
        {
            Enemies[i] = false;
            continue;
        }
        EnemyIndices.Add(i);
        sum.x += unit->Pos.x;
        sum.y += unit->Pos.z;
    }
    if (!EnemyIndices.IsEmpty())
    {
        EnemyPos = GPoint2(sum.x / float(EnemyIndices.GetCount()), sum.y / float(EnemyIndices.GetCount()));
        const float radius = GetGameVariables().AIGRoupDefenseRadius;
        for (int32 i = 0; i < Helpers.GetCount(); ++i)
        {
            GWAIGroup* helper = Other(Helpers[i]);
            // A helper is redirected only if it is still bound to this group, is not fighting and
            // has a goal too far from the enemy's centre. Without the distance test it would be
            // stopped and ordered anew on every update.
            if (helper != nullptr && helper->HelpID == WorldIndex && helper->Status != AIS_FIGHT &&
                DistanceSq(helper->Task.target, EnemyPos) > radius * radius)
                helper->OrderAttackMoveToPoint(EnemyPos, false);
        }
    }
    world.CountUnitsByArmorType(EnemyArmorCounts, EnemyIndices);
    AttackEstimate = world.EstimateBattle(Members, EnemyIndices, true, true);
    GroundAttackEstimate = world.EstimateBattle(Members, EnemyIndices, true, false);
    for (int32 i = 0; i < Helpers.GetCount(); ++i)
        if (GWAIGroup* helper = Other(Helpers[i]))
        {
            const GBattleEstimate theirs = world.EstimateBattle(helper->Members, EnemyIndices, true, true);
            // A category that some helper can hurt is not hopeless for this group either. Time and
            // Unhurtable still describe the group's own members alone.
            for (int32 c = 0; c < kAICategories; ++c)
                if (theirs.Hopeless[c] == 0)
                {
                    AttackEstimate.Hopeless[c] = 0;
                    GroundAttackEstimate.Hopeless[c] = 0;
                }
        }
}

void GWAIGroup::UpdateMembersMovementGroup()
{
    if (g_GameLogic == nullptr)
        return;
    for (int32 i = 0; i < Members.GetCount(); ++i)
        if (GUnit* unit = Member(i))
            g_GameLogic->UpdateUnitMovementGroup(*unit);
}

// With onlyBusy set, units under service, fighter exceptions and units without a primary target
// are left as they are. Otherwise each member that still exists gets a stop order.
void GWAIGroup::StopMembers(bool onlyBusy)
{
    UpdateMembersMovementGroup();
    for (int32 i = 0; i < Members.GetCount(); ++i)
    {
        GUnit* unit = Member(i);
        if (unit == nullptr ||
            (onlyBusy && (unit->UnderService || IsFighterException(*unit) || unit->PrimaryTarget == nullptr)))
            continue;
        GTarget* stop = new GTarget(TARGET_TASK_STOP);
        unit->AssignTarget(stop, false);
        stop->Release();
    }
}

void GWAIGroup::TurnAround()
{
    for (int32 i = 0; i < Members.GetCount(); ++i)
    {
        GUnit* unit = Member(i);
        if (unit == nullptr)
            continue;
        // Half a turn is added and the result brought back into -pi to pi: a direction of 2.0
        // becomes 5.14 and then -1.14, while -1.0 becomes 2.14 and stays.
        float dir = unit->Dir + kPi;
        if (dir > kPi)
            dir -= 2.0f * kPi;
        else if (dir < -kPi)
            dir += 2.0f * kPi;
        GTarget* turn = new GTarget(TARGET_TASK_MOVE);
        turn->SetDir(dir);
        unit->AssignTarget(turn, false);
        turn->Release();
    }
}

// The result is squared, so it must be compared with a squared radius. When no member is attacking
// it is kLargest, which SendJoiners reads as no attacker nearby.
float GWAIGroup::GetNearestAttackerDistanceSq(const GVector2& point) const
{
    float best = kLargest;
    for (int32 i = 0; i < Members.GetCount(); ++i)
    {
        const GUnit* unit = Member(i);
        if (unit != nullptr && unit->CurrentTarget != nullptr &&
            unit->CurrentTarget->Task == TARGET_TASK_ATTACK)
        {
            const float d = DistanceSq(Ground(*unit), point);
            best = d < best ? d : best;
        }
    }
    return best;
}

// An attack-move under a fighter exception does not count, or a few units sent to a fight would
// make the whole group seem to be under way.
bool GWAIGroup::IsGroupMoving() const
{
    for (int32 i = 0; i < Members.GetCount(); ++i)
    {
        const GUnit* unit = Member(i);
        if (unit == nullptr || unit->CurrentTarget == nullptr)
            continue;
        const GTargetTask task = unit->CurrentTarget->Task;
        if (task == TARGET_TASK_MOVE || (task == TARGET_TASK_ATTACK_MOVE && !IsFighterException(*unit)))
            return true;
    }
    return false;
}

void GWAIGroup::Update()
{
    GWorld& world = TheWorld();
    // A member whose unit is gone, or now belongs elsewhere, leaves first:
    // a freed index may already hold another unit.
    for (int32 i = Members.GetCount() - 1; i >= 0; --i)
    {
        const GUnit* unit = world.GetUnit(Members[i]);
        if (unit == nullptr || unit->AIGroup != WorldIndex)
            RemoveMember(Members[i]);
    }
    // ReplayMemory is reached only by an enabled group, so a command stored while it was disabled
    // is given on the first enabled update. The other steps then wait for the next one.
    if (IsDisabled() || ReplayMemory())
        return;

    LoFreqPhase = (LoFreqPhase + 1) % 10;
    const bool tenth = LoFreqPhase == 0;
    if (tenth)
    {
        world.CountUnitsByArmorType(OwnArmorCounts, Members);
        // AssessEnemies has not run yet in this update, so this uses the enemy list an earlier one
        // left.
        world.GetFirepower(EnemyIndices, EnemyFirepower, false, true, false);
    }

    // Tally the members.
    GVector2 sum(0.0f, 0.0f), fightSum(0.0f, 0.0f);
    int32 outside = 0, serviced = 0, fightingExceptions = 0, fightingOthers = 0;
    for (int32 i = 0; i < Members.GetCount(); ++i)
    {
        GUnit* unit = Member(i);
        if (unit == nullptr)
            continue;
        // Units in containers or under service are left out, so that they do not pull the group's
        // position away from those in the field.
        if (!IsInsideContainer(*unit) && !unit->UnderService)
        {
            sum.x += unit->Pos.x;
            sum.y += unit->Pos.z;
            ++outside;
        }
        const GTarget* order = unit->CurrentTarget;
        // The exception lasts only as long as its attack-move; left on, it would go on hiding the
        // unit from StopMembers and KeepNearBase.
        if (IsFighterException(*unit) && (order == nullptr || order->Task != TARGET_TASK_ATTACK_MOVE))
            unit->AIGroupNote = AIN_NONE;
        if (unit->UnderService)
            ++serviced;
        const bool fights = order != nullptr && order->Counter < 0 &&
                            (order->Task == TARGET_TASK_ATTACK ||
                             order->Task == TARGET_TASK_ATTACK_HOLDMOVE || IsFighterException(*unit));
        if (!fights)
            continue;
        // The fight is placed at the order's point or target unit, with the member's own position
        // as the fallback.
        GVector2 point = Ground(*unit);
        if (order->Type == TARGET_TYPE_POINT || order->Type == TARGET_TYPE_POINT_AND_DIR)
            point = GVector2(order->Point.x, order->Point.z);
        else if (order->Type == TARGET_TYPE_UNIT)
            if (const GUnit* target = world.GetUnit(order->UnitIdx))
                point = Ground(*target);
        fightSum.x += point.x;
        fightSum.y += point.y;
        // The two are counted apart because only fighters that were not sent as exceptions call
        // for joiners further down.
        ++(IsFighterException(*unit) ? fightingExceptions : fightingOthers);
    }
    // With no member in the field the position is (0, 0), and the distances taken from it in this
    // update start there.
    CurrentPos = outside > 0 ? GPoint2(sum.x / float(outside), sum.y / float(outside)) : GPoint2(0.0f, 0.0f);
    const int32 fighting = fightingExceptions + fightingOthers;
    const GVector2 fightPoint = fighting > 0
                                    ? GVector2(fightSum.x / float(fighting), fightSum.y / float(fighting))
                                    : GVector2(0.0f, 0.0f);
    const bool moving = IsGroupMoving();

    // Kept so that the steps for entering a fight can be told from those for staying in one.
    const GAIStatus previous = Status;
    // A group on a plain move or still regrouping does not let a fight change its status.
    if (fighting > 0 && Task.task != AIC_MOVE && Status != AIS_REGROUP)
    {
        Status = AIS_FIGHT;
        WaitCounter = CombatCounter = 0;
    }

    // While the group waits for helpers, its enemy list and estimates stay as they were.
    if ((Flags & kWaitingForHelpers) == 0)
        AssessEnemies();
    const float aggression = GetAggression();
    RefreshTCS();

    switch (Status)
    {
    case AIS_MOVE:
        if (!moving)
        {
            // Counts down the updates in which the group stands still. The first sets the counter
            // from 0 to 5, the fifth brings it to 1, and the sixth makes the group idle and sends
            // it back to its base if its task lies elsewhere.
            if (WaitCounter >= 2)
                --WaitCounter;
            else if (WaitCounter == 1)
            {
                WaitCounter = 0;
                Status = AIS_EASE;
                // These orders set a new status themselves, so idle remains only if the group is
                // already at its base or the order does not go through.
                if (BasePathIdx >= 0 && Task.targetpath != BasePathIdx)
                    OrderSetBasePath(BasePathIdx, false);
                else if (BasePathIdx < 0 && (Task.target.x != StartPos.x || Task.target.y != StartPos.y))
                    OrderSetBasePoint(StartPos, false);
            }
            else
            {
                if ((Flags & kWaitingForHelpers) == 0)
                    WaitCounter = 5;
                // A group that has finished falling back turns to face the way it came, once,
                // since the flag is cleared first.
                if ((Flags & kFallingBack) != 0)
                {
                    Flags &= ~uint32(kFallingBack);
                    StopMembers(false);
                    TurnAround();
                }
            }
        }
        if (tenth)
            RefreshUsage(false);
        break;
    case AIS_FIGHT:
        // A fight is over only after a quiet spell with nobody fighting, nobody under service and
        // no known enemy. The first quiet update sets the counter to 10, the tenth brings it to 1
        // and the eleventh takes up the task again.
        if (fighting == 0 && serviced == 0 && EnemyIndices.IsEmpty())
        {
            if (CombatCounter >= 2)
                --CombatCounter;
            else if (CombatCounter == 1)
            {
                CombatCounter = 0;
                if (!RefreshUsage(false))
                    ReissueTask(false);
            }
            else if ((Flags & kWaitingForHelpers) == 0)
                CombatCounter = 10;
        }
        else
        {
            if (previous != AIS_FIGHT)
            {
                CombatCounter = 0;
                // On entering the fight, members busy with other orders are stopped; serviced
                // units and those already sent as exceptions carry on.
                StopMembers(true);
            }
            if (fightingOthers > 0)
                SendJoiners(fightPoint);
        }
        // Runs at once on entering a fight, without waiting for the next tenth update.
        if (tenth || previous != AIS_FIGHT)
            FightUsage(aggression);
        break;
    case AIS_BOARD:
    {
        // One member still boarding or unloading holds the whole group in this status.
        bool boarding = false;
        for (int32 i = 0; i < Members.GetCount() && !boarding; ++i)
            if (const GUnit* unit = Member(i); unit != nullptr && unit->CurrentTarget != nullptr)
                boarding = unit->CurrentTarget->Task == TARGET_TASK_GO_ABOARD ||
                           unit->CurrentTarget->Task == TARGET_TASK_UNLOAD;
        // Usage is skipped here; otherwise BeginOrder would refresh it again right after the
        // boarding, and the move could be held back once more.
        if (!boarding)
            ReissueTask(true);
        break;
    }
    case AIS_REGROUP:
        // This starts the second pass of a path order, which continues from the node noted in
        // Task.startnode.
        if (!moving)
            ReissueTask(true);
        break;
    case AIS_EASE:
        if (tenth)
        {
            if (EnemyIndices.IsEmpty())
                RefreshUsage(true);
            else
                FightUsage(aggression);
        }
        Status = AIS_EASE;
        break;
    }

    KeepNearBase();

    if (EnemyIndices.IsEmpty())
    {
        // The ban on falling back lasts until no enemy is known. The flag is cleared before the
        // task is given again.
        if ((Flags & kNoFallback) != 0)
        {
            Flags &= ~uint32(kNoFallback);
            ReissueTask(false);
        }
        if ((Flags & kWaitingForHelpers) != 0)
            return;
        // Helpers lose their helping flag while a countdown stands at 2, before the group acts on
        // it at 1.
        if (WaitCounter == 2 || CombatCounter == 2)
            for (int32 i = 0; i < Helpers.GetCount(); ++i)
                if (GWAIGroup* helper = Other(Helpers[i]))
                    helper->Flags &= ~uint32(kHelping);
        GWAIGroup* helped = Other(HelpID);
        // Helpers are sent by attack-move, so the bond is kept while that task stands. After it, a
        // group still waiting is set going again and this one leaves its list of helpers.
        if (helped != nullptr && Task.task != AIC_ATTACK_MOVE)
        {
            if ((helped->Flags & kWaitingForHelpers) != 0)
            {
                helped->Flags &= ~uint32(kWaitingForHelpers);
                helped->ReissueTask(false);
                Flags &= ~uint32(kHelping);
            }
            helped->RemoveHelper(WorldIndex);
            HelpID = -1;
        }
    }
    else
    {
        // This is the same estimate with the sides swapped. It is scaled by aggression and
        // compared with the group's own: an enemy time of 40 at aggression 1.5 gives 60, which
        // holds against an own 50, while at aggression 1 it gives 40 and the group falls back.
        const GBattleEstimate e = world.EstimateBattle(EnemyIndices, Members, false, true);
        const float threat = (e.Time + e.Unhurtable) * aggression;
        const float own = AttackEstimate.Time + AttackEstimate.Unhurtable;
        const GWAIGroup* helped = Other(HelpID);
        // A group of tactic 2 that helps another of tactic 2 asks for no help itself.
        const bool helpsCombatGroup = Tactic == 2 && helped != nullptr && helped->Tactic == 2;
        if (Helpers.GetCount() < MaxHelpCount && !helpsCombatGroup &&
            (e.Time < AttackEstimate.Time || AttackEstimate.Unhurtable > 0.0f || threat < own))
            RequestHelp();
        // A group on its way carries on past enemies if its own estimate is low enough against the
        // threat. This return, like the other two cases, also skips UpdateService.
        if (((Status == AIS_MOVE || Status == AIS_BOARD) &&
             own < threat * GetGameVariables().AIGroupFanatic) ||
            (Flags & kNoFallback) != 0 || ((Flags & kWaitingForHelpers) != 0 && Status != AIS_FIGHT))
            return;
        if (threat < own)
            Fallback();
    }
    UpdateService();
}

// Draws in idle members that are far from the fight and from any attacking comrade. With a radius
// of 20, a unit 30 from the fight point but 15 from an attacker stays, since 225 is not above 400.
void GWAIGroup::SendJoiners(const GVector2& fightPoint)
{
    GWorld& world = TheWorld();
    const float radius = GetGameVariables().AIGroupCombatRadius;
    GArray<int32> joiners;
    for (int32 i = 0; i < Members.GetCount(); ++i)
    {
        const GUnit* unit = Member(i);
        if (unit == nullptr || IsInsideContainer(*unit))
            continue;
        const GTarget* order = unit->CurrentTarget;
        // The test for no order comes first because the others read the order.
        const bool idle = order == nullptr ||
                          (!unit->UnderService && !IsFighterException(*unit) &&
                           order->Task != TARGET_TASK_GO_ABOARD && order->Task != TARGET_TASK_ATTACK &&
                           order->Task != TARGET_TASK_ATTACK_HOLDMOVE && order->Task != TARGET_TASK_MOVE);
        const GVector2 position = Ground(*unit);
        if (idle && DistanceSq(position, fightPoint) > radius * radius &&
            GetNearestAttackerDistanceSq(position) > radius * radius)
            joiners.Add(Members[i]);
    }
    if (joiners.IsEmpty() || g_GameLogic == nullptr)
        return;
    GUnitGroup group;
    g_GameLogic->FillUnitGroupFromList(group, joiners);
    if (group.Members.IsEmpty())
        return;
    GTarget* target = new GTarget(TARGET_TASK_ATTACK_MOVE);
    target->SetGroundPoint(world, fightPoint);
    g_GameLogic->OrderMovementGroup(group, target, false);
    target->Release();
    // The note keeps these units from being picked as joiners again, and lets Update count them as
    // fighting.
    for (int32 index : group.Members)
        if (GUnit* unit = world.GetUnit(index))
            unit->AIGroupNote = AIN_FIGHTER_EXCEPTION;
}

// Calls back members that have strayed too far from the base, for tactics 0 and 1 only. Of the
// statuses, just idle and fighting get past the first test, so units on a group move are not
// pulled out of it.
void GWAIGroup::KeepNearBase()
{
    if ((Tactic != 0 && Tactic != 1) || Status == AIS_MOVE || Status == AIS_BOARD || Status == AIS_REGROUP ||
        (Flags & kWaitingForHelpers) != 0)
        return;
    GWorld& world = TheWorld();
    const float range = MaxDefenseRange + GetGameVariables().AIGRoupDefenseTolerance;
    const bool onPath = BasePathIdx >= 0 && world.Paths.IsValidIndex(BasePathIdx);
    // If the base path no longer exists nobody is called back; StartPos is not used in its place.
    if (BasePathIdx >= 0 && !onPath)
        return;
    GArray<int32> collected;
    GVector2 sum(0.0f, 0.0f);
    for (int32 i = 0; i < Members.GetCount(); ++i)
    {
        GUnit* unit = Member(i);
        if (unit == nullptr || IsInsideContainer(*unit) || unit->UnderService || IsFighterException(*unit))
            continue;
        const GVector2 position = Ground(*unit);
        GVector2 back;
        if (!onPath)
        {
            if (DistanceSq(position, StartPos) <= range * range)
                continue;
            back = StartPos;
        }
        else
        {
            float distance = 0.0f;
            // The way back leads to the nearest point of the path. If either query fails, the unit
            // is left where it is.
            if (!world.GetPathDistance(position, BasePathIdx, distance) || distance <= range ||
                !world.GetNearestPathPoint(BasePathIdx, position, back))
                continue;
        }
        // A unit already on a plain move is not ordered a second time.
        if (unit->PrimaryTarget != nullptr && unit->PrimaryTarget->Task == TARGET_TASK_MOVE)
            continue;
        if (g_GameLogic != nullptr)
            g_GameLogic->UpdateUnitMovementGroup(*unit);
        collected.Add(Members[i]);
        sum.x += back.x;
        sum.y += back.y;
    }
    if (collected.IsEmpty() || g_GameLogic == nullptr)
        return;
    GUnitGroup group;
    g_GameLogic->FillUnitGroupFromList(group, collected);
    if (group.Members.IsEmpty())
        return;
    GTarget* target = new GTarget(TARGET_TASK_ATTACK_MOVE);
    // The strays share one goal, the mean of their return points: (0, 0) and (100, 0) give (50,
    // 0). For a point base that is StartPos itself.
    target->SetGroundPoint(
        world, GVector2(sum.x / float(collected.GetCount()), sum.y / float(collected.GetCount())));
    g_GameLogic->OrderMovementGroup(group, target, false);
    target->Release();
    // With the note set, the next updates pass these units over while they are on their way back,
    // so the order is not repeated each time.
    for (int32 index : group.Members)
        if (GUnit* unit = world.GetUnit(index))
            unit->AIGroupNote = AIN_FIGHTER_EXCEPTION;
}

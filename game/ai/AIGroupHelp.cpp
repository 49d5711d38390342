// AI groups of one side help each other: the choice of a helper, air
// supports when none can come, falling back, counter-fire against enemy
// artillery and spreading out under fire.

#include <cmath>

#include "game/ai/AIGroup.h"
#include "game/ai/AIGroups.h"
#include "game/ai/AIServices.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
GWorld& TheWorld()
{
    return *GetWorld();
}

float DistanceSq(const GVector2& a, const GVector2& b)
{
    const float dx = a.x - b.x, dz = a.y - b.y;
    return dx * dx + dz * dz;
}

// Frame 0 stands in when no game logic runs. The 64-bit type keeps the interval subtractions below
// from overflowing.
int64 LogicFrame()
{
    return g_GameLogic != nullptr ? int64(g_GameLogic->GetFrame()) : 0;
}

bool IsArtillery(const GUnit& unit)
{
    const GUnitType type = unit.GetPrototype()->UnitType;
    return type == UNITTYPE_ARTILLERY || type == UNITTYPE_SF_ARTILLERY;
}

// True while the unit works off an attack with a counter, such as the one CallSupportOnEnemy
// orders. Callers pass over such units, since a new target would replace that attack.
bool HasLimitedAttack(const GUnit& unit)
{
    return unit.PrimaryTarget != nullptr && unit.PrimaryTarget->Task == TARGET_TASK_ATTACK &&
           unit.PrimaryTarget->Counter >= 0;
}
} // namespace

bool GWAIGroup::CallSupport(int32 type, const GVector2& point)
{
    const int32 player = GetPlayer();
    if (player < 0 || player >= kPlayerCount)
        return false;
    int32 price = 0;
    // The comparison is strict: a support for 500 is refused with 500 in hand and called with 501.
    if (!GetAISupports().GetSupport(type, player, price) || !(price < TheWorld().GetPlayer(player).Money))
        return false;
    GetAISupports().CallSupport(player, type, point, price);
    return true;
}

// Tries the supports in a fixed order and calls at most one. True means a support was called.
bool GWAIGroup::TryAirSupport()
{
    const GGameVariables& v = GetGameVariables();
    const int64 frame = LogicFrame();
    if (frame - LastReconFrame < int64(v.AirSupportEvalInterval) * 20)
        return false;
    // Stored before the remaining checks, so an attempt that calls nothing still uses up the
    // interval. CallSupportOnEnemy shares this timer, so either call delays the other.
    LastReconFrame = int32(frame);
    GWorld& world = TheWorld();
    const float r = float(world.Random(32768));
    // The limit is the threshold plus a random share of the spread; r = 16384 adds half of it. A
    // battle estimate below the limit calls nothing.
    if (GroundAttackEstimate.Time + GroundAttackEstimate.Unhurtable <
        r * v.AirSupportRequestSpread / 32768.0f + v.AirSupportRequestThreshold)
        return false;
    const int32 player = GetPlayer();
    if (player < 0 || player >= kPlayerCount)
        return false;
    const GVector2 target(EnemyPos.x, EnemyPos.y);
    auto affordable = [&](int32 type, int32& price)
    { return GetAISupports().GetSupport(type, player, price) && price < world.GetPlayer(player).Money; };
    int32 price = 0;
    if (Caps[1] && EnemyArmorCounts[ARMORTYPE_HEAVYARMOURED_VEHICLE] > 0.0f && affordable(43, price))
    {
        GetAISupports().CallSupport(player, 43, target, price);
        return true;
    }
    // The random number is drawn only once cap and price have passed, so reordering these
    // conditions changes the world's random sequence. With a mob count of 5 and a draw of 3, at
    // least 9 enemies are needed.
    if (Caps[2] && affordable(44, price) &&
        EnemyIndices.GetCount() > int32(world.Random(uint16(v.AirSupportMobSpread))) + v.AirSupportMobCount)
    {
        GetAISupports().CallSupport(player, 44, target, price);
        return true;
    }
    if (Caps[3] && affordable(45, price))
    {
        GetAISupports().CallSupport(player, 45, target, price);
        return true;
    }
    return false;
}

// A group that cannot reach the point remembers the requester in IgnoreList, so that requester is
// refused from then on without another reach test, even for a different point.
bool GWAIGroup::CanHelp(uint32 helpTypes, int32 requesterIndex, const GVector2& point)
{
    if (Tactic != 2 || (helpTypes & kHelpFromGroups) == 0 || FindIndex(IgnoreList, requesterIndex) >= 0)
        return false;
    if (CanBiggestMemberReach(point))
        return true;
    IgnoreList.Add(requesterIndex);
    return false;
}

// Scores the groups of the same side against the known enemies and sends the best one. Air support
// is tried only when no group qualifies.
void GWAIGroup::RequestHelp()
{
    GWorld& world = TheWorld();
    const GGameVariables& v = GetGameVariables();
    const bool waitingScout = Tactic == 1 && (Flags & kWaitingForHelpers) != 0;
    const GVector2 point =
        waitingScout ? GVector2(HelpTarget.x, HelpTarget.y) : GVector2(CurrentPos.x, CurrentPos.y);
    GWAIGroup* best = nullptr;
    int32 bestCount = 0;
    float bestScore = 0.0f;
    GHeap<GWAIGroup>& groups = GetAIGroupSet().Groups;
    for (int32 g = groups.FindNextUsed(-1); g >= 0; g = groups.FindNextUsed(g))
    {
        GWAIGroup& candidate = groups[g];
        if (g == WorldIndex || candidate.HelpID == WorldIndex || candidate.IsDisabled() ||
            (candidate.Flags & kHelping) != 0 || !IsSameTeam(candidate.GetPlayer()))
            continue;
        const float d = DistanceSq(candidate.CurrentPos, CurrentPos);
        // CanHelp comes last because it may write to the candidate's IgnoreList; a group that is
        // merely out of range must not be marked.
        if (!(d < MaxHelpRange * MaxHelpRange) || !candidate.CanHelp(HelpTypes, WorldIndex, point))
            continue;
        const GBattleEstimate e1 = world.EstimateBattle(candidate.Members, EnemyIndices, true, true);
        const GBattleEstimate e2 = world.EstimateBattle(EnemyIndices, candidate.Members, false, true);
        int32 count = 0;
        // Counts the categories that are hopeless for this group but not for the candidate.
        for (int32 c = 0; c < kAICategories; ++c)
            count += AttackEstimate.Hopeless[c] == 1 && e1.Hopeless[c] == 0 ? 1 : 0;
        // With positive weights, the enemies' estimate against the candidate raises the score,
        // while the candidate's own estimate and the distance lower it. d is squared, so twice the
        // distance weighs four times as much. The 1.0 keeps the divisor above zero when the other
        // terms are zero.
        const float score = (v.AIGroupHOwnDefense * e2.Time + v.AIGroupHOwnInvulnerability * e2.Unhurtable) /
                            (v.AIGroupHEnemyDefense * e1.Time +
                             v.AIGroupHEnemyInvulnerability * e1.Unhurtable + v.AIGroupHDistance * d + 1.0f);
        // The count outranks the score: 2 categories at score 0.1 beat 1 category at score 5. Full
        // ties keep the group found first, and a candidate with count 0 needs a score above 0.
        if (count > bestCount || (count == bestCount && score > bestScore))
        {
            best = &candidate;
            bestCount = count;
            bestScore = score;
        }
    }
    if (best != nullptr)
    {
        if (waitingScout)
        {
            best->HelpGroup(WorldIndex, HelpTarget);
            return;
        }
        // Fallback later retreats to Task.target, so this makes the group withdraw towards its
        // helper.
        if (Tactic == 1)
            Task.target = best->CurrentPos;
        best->HelpGroup(WorldIndex, EnemyPos);
        HelpTarget = EnemyPos;
        return;
    }
    if ((HelpTypes & kHelpAirSupport) != 0)
        TryAirSupport();
}

// Links the two groups both ways: HelpID here, and this group's index in the requester's Helpers.
// The list is not checked for duplicates, so the requester must not hold this group already.
void GWAIGroup::HelpGroup(int32 requesterIndex, const GVector2& point)
{
    GWAIGroup* requester = Other(requesterIndex);
    if (requester == nullptr)
    {
        Flags &= ~uint32(kHelping);
        return;
    }
    HelpID = requesterIndex;
    requester->Helpers.Add(WorldIndex);
    Flags |= kHelping;
    OrderAttackMoveToPoint(point, false);
}

void GWAIGroup::RemoveHelper(int32 groupIndex)
{
    const int32 at = FindIndex(Helpers, groupIndex);
    if (at >= 0)
        Helpers.Remove(at);
}

// Ends this group's help and, unless keepHelpers is set, passes its own helpers on to the group it
// helped until that one is full. With MaxHelpCount 3 and 2 helpers left there, the first of two is
// handed over and the second is freed.
void GWAIGroup::ReleaseHelpers(bool keepHelpers)
{
    GWAIGroup* helped = Other(HelpID);
    if (Tactic != 2 || helped == nullptr)
        return;
    helped->RemoveHelper(WorldIndex);
    if (keepHelpers)
        return;
    // A copy, so that changes the orders make to Helpers cannot disturb the loop.
    const GArray<int32> mine = Helpers;
    for (int32 index : mine)
    {
        GWAIGroup* helper = Other(index);
        if (helper == nullptr)
            continue;
        if (helped->Helpers.GetCount() < helped->MaxHelpCount)
            helper->HelpGroup(HelpID, Task.target);
        else
            helper->Flags &= ~uint32(kHelping);
    }
}

// Works in stages across calls: a first retreat to the helper for tactic 1, then a move to the
// fallback location, then joining another group. FallbackLocation holds the stage: a valid index
// is a place to go, -2 means join a group, and other values end falling back.
void GWAIGroup::Fallback()
{
    if ((Flags & kFallingBack) != 0)
    {
        // A retreat under way is ordered again only if the group has been drawn into a fight.
        if (Status == AIS_FIGHT)
            OrderMoveToPoint(Task.target, false);
        return;
    }
    if (Tactic == 1 && (Flags & kWaitingForHelpers) == 0 && !Helpers.IsEmpty())
    {
        OrderMoveToPoint(Task.target, false);
        Flags |= kWaitingForHelpers | kFallingBack;
        return;
    }
    GWorld& world = TheWorld();
    if (FallbackLocation == -2)
    {
        GHeap<GWAIGroup>& groups = GetAIGroupSet().Groups;
        for (int32 g = groups.FindNextUsed(-1); g >= 0; g = groups.FindNextUsed(g))
        {
            GWAIGroup& other = groups[g];
            // The first match in heap order is taken, not the nearest. Groups that have given up
            // falling back are passed over.
            if (g == WorldIndex || other.IsDisabled() || other.Tactic != 2 ||
                !(DistanceSq(other.CurrentPos, CurrentPos) < MaxHelpRange * MaxHelpRange) ||
                (other.Flags & kNoFallback) != 0)
                continue;
            const GArray<int32> members = Members;
            for (int32 index : members)
                if (GUnit* unit = world.GetUnit(index))
                {
                    // Membership is rebuilt from the unit's AIGroup, so it must change together
                    // with the other group's list.
                    unit->AIGroup = g;
                    other.AddMember(index);
                }
            ReleaseHelpers(false);
            Members.Clear();
            UnitBackups.Clear();
            // The emptied group stays in the heap; -1 keeps a later call from searching for a
            // group to join again.
            FallbackLocation = -1;
            return;
        }
        Flags |= kNoFallback;
        return;
    }
    if (world.Locations.IsValidIndex(FallbackLocation))
    {
        const GWLocation& location = world.Locations[FallbackLocation];
        StartPos = GPoint2(location.Centre[0], location.Centre[1]);
        // The next stage is to join a group, reached once kFallingBack has been cleared.
        FallbackLocation = -2;
        OrderMoveToPoint(StartPos, false);
        Flags |= kFallingBack;
        return;
    }
    Flags |= kNoFallback;
}

// Reacts to enemy artillery that is not yet marked in Enemies; an index beyond that array counts
// as unmarked. The members spread out even if no support or counter-fire follows.
void GWAIGroup::CallSupportOnEnemy(int32 enemyIdx)
{
    GWorld& world = TheWorld();
    const GUnit* enemy = world.GetUnit(enemyIdx);
    if (IsDisabled() || enemy == nullptr || (enemyIdx < Enemies.GetCount() && Enemies[enemyIdx]) ||
        !IsArtillery(*enemy))
        return;
    SpreadOut();
    const GGameVariables& v = GetGameVariables();
    const int64 frame = LogicFrame();
    const GVector2 at(enemy->Pos.x, enemy->Pos.z);
    // Recon takes precedence: a group set up for it returns here without counter-fire, even when
    // the interval has not passed or the call fails.
    if (Caps[0] && (HelpTypes & kHelpRecon) != 0)
    {
        if (frame - LastReconFrame >= int64(v.AirSupportEvalInterval) * 20)
        {
            LastReconFrame = int32(frame);
            CallSupport(42, at);
        }
        return;
    }
    if ((HelpTypes & kHelpCounterFire) == 0 || frame - LastArtilleryFrame < int64(v.AirSupportInterval) * 20)
        return;
    // Stored before the search, so finding no gun also starts the wait.
    LastArtilleryFrame = int32(frame);
    const int32 player = GetPlayer();
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        GUnit* unit = world.UnitHeap[i];
        // Any allied artillery may answer, not just members of this group. The first one able to
        // hit gets the order, and the search ends.
        if (!world.AreAllies(player, unit->Player) || !IsArtillery(*unit) || HasLimitedAttack(*unit))
            continue;
        bool canHit = false;
        for (const GGunner* gunner : unit->GetGunners())
            canHit = canHit || gunner->CanHitTargetPos(enemy->Pos.x, enemy->Pos.y, enemy->Pos.z, nullptr);
        if (!canHit)
            continue;
        GTarget* fire = new GTarget(TARGET_TASK_ATTACK);
        // Aims at the spot where the enemy stands now, so the fire does not follow it if it moves.
        fire->SetPoint(enemy->Pos);
        fire->Counter = v.AIGroupArtilleryShot;
        unit->AssignTarget(fire, false);
        // Gives up this function's own reference; the pointer must not be used afterwards.
        fire->Release();
        return;
    }
}

// Moves each free member outwards from the group's centre along its own direction. Only a group at
// ease does so, so marches and fights are not interrupted.
void GWAIGroup::SpreadOut()
{
    if (Status != AIS_EASE)
        return;
    GWorld& world = TheWorld();
    const GGameVariables& v = GetGameVariables();
    for (int32 i = 0; i < Members.GetCount(); ++i)
    {
        GUnit* unit = Member(i);
        if (unit == nullptr || IsInsideContainer(*unit) || HasLimitedAttack(*unit))
            continue;
        // The plane vector's y holds the world's z.
        GVector2 d(unit->Pos.x - CurrentPos.x, unit->Pos.z - CurrentPos.y);
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        float s = v.AIGroupSpreadInflation * length;
        if (!(s > v.AIGroupMinSpread))
            s = v.AIGroupMinSpread;
        if (!(s < v.AIGroupMaxSpread))
            s = v.AIGroupMaxSpread;
        const float r = float(world.Random(32768));
        // Adds between minus and nearly plus the variation: with 4, r = 0 gives -4 and r = 16384
        // gives 0. This follows the clamping, so the distance may pass either limit by that much.
        s += r * v.AIGroupSpreadVariation / 16384.0f - v.AIGroupSpreadVariation;
        // A member practically on the centre has no direction. Skipping the division avoids
        // dividing by zero and leaves its goal close to the centre.
        if (d.x * d.x + d.y * d.y > 1e-6f)
        {
            d.x /= length;
            d.y /= length;
        }
        GTarget* move = new GTarget(TARGET_TASK_MOVE);
        move->SetGroundPoint(world, GPoint2(CurrentPos.x + d.x * s, CurrentPos.y + d.y * s));
        unit->AssignTarget(move, false);
        move->Release();
    }
}

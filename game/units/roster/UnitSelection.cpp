// Who owns and steers a live unit, how its selection passes to a unit that
// replaces it, what its status overlay shows, and its alarm when an enemy
// hurts it.

#include "core/base/Logger.h"
#include "game/units/roster/CommandRights.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/AIGroupServices.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/SelectionLogic.h"
#include "game/world/state/SideColours.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
// Speech event 3, "FC_LowAmmo".
constexpr int32 kSpeechLowAmmo = 3;
// Blinking icons change every half second of the timer (microseconds).
constexpr int64 kBlinkPeriod = 500000;
} // namespace

// hp is a share of full health, not points. The limits are tested from the top and belong to the
// better colour: 0.6 is still green, 0.25 still yellow, 0.24 red.
uint32 HealthBarColour(float hp)
{
    if (hp >= 0.6f)
        return kHealthBarGreen;
    if (hp >= 0.25f)
        return kHealthBarYellow;
    return kHealthBarRed;
}

// Gives the unit to a real player and wipes what the previous one had set on it: selection,
// steering and group number. Whoever wants to keep those must take GetSelectionData before and
// call SetSelectionData after.
void GUnit::SetPlayer(int32 player)
{
    if (player < 0)
        GLogger::Panic("Player < 0");
    // A player record past the twelve would be read out of bounds.
    if (player >= kPlayerCount)
        GLogger::Panic("Player %d >= %d", player, kPlayerCount);
    Player = player;
    Color = World.GetPlayer(player).Colour;
    if (Model != nullptr)
        ApplySideColour(*Model, Color);
    ClientSelection = 0;
    SyncedSelection = 0;
    // A negative player skips the rights check, so this release works whoever owns the unit by
    // now. It also zeroes the steering inputs.
    SetDirectController(-1);
    GroupID = 0;
    // A militia unit counts as civil unless it is infantry and active: active militia infantry of
    // a computer player gives false, a militia vehicle gives true whatever the flag says.
    const bool civilian = World.GetPlayer(player).ControllerType == CONTROLLER_CIVILIAN ||
                          (Prototype->UnitType == UNITTYPE_MILITIA && (!Prototype->IsInfantry() || !IsActiveMilitia));
    for (bool& seems : SeemsToBeCivilByPlayer)
        seems = civilian;
}

// Asks only about the kind of unit; whether a given player has the right to it is for
// MayCommandUnit.
bool GUnit::CanBeDirectlyControlled() const
{
    return Prototype != nullptr && (Prototype->IsInfantry() || Prototype->IsVehicle() || Prototype->IsBarrier());
}

// Makes the player steer this unit, or releases it when player is negative. Keeps the rule that a
// player steers at most one unit. A player without the right leaves DirectController as it was.
void GUnit::SetDirectController(int32 player)
{
    // The camera belongs to this machine, so only the local player moves it. This runs before
    // DirectController changes, because a release must still see that the local player was the one
    // steering.
    const int32 local = World.GetLocalPlayerField();
    if (player == local)
        World.SetCameraFollow(kFollowUnit, WorldIdx);
    else if (DirectController == local && player < 0)
        World.SetCameraFollow(kFollowNone, -1);
    // Steering is game state: the rule every machine applies alike.
    if (player != DirectController && (player < 0 || MayCommandUnit(*this, player)))
        DirectController = player;
    // Also ends the recursion from the loop below: the nested release arrives here and returns
    // before it could loop itself.
    if (DirectController < 0)
    {
        // A released unit stops: all three inputs, strafing too.
        Direct_Control_Forward = 0.0f;
        Direct_Control_Turn = 0.0f;
        Direct_Control_Strafe = 0.0f;
        World.SetUnitMarkerDecal(-1, 0.0f);
        return;
    }
    // If player 2 steers unit 5 and takes unit 9, unit 5 is found here and released.
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        GUnit* other = World.UnitHeap[i];
        if (other != this && other->DirectController == DirectController)
            other->SetDirectController(-1);
    }
    // Releasing the player's previous unit freed the camera: follow this one.
    if (DirectController == local)
        World.SetCameraFollow(kFollowUnit, WorldIdx);
}

// Hands everything to one successor; null simply drops it. Only bit 0 of ClientSelection moves,
// the other bits stay with this unit.
void GUnit::TransferSelection(GUnit* other)
{
    if ((ClientSelection & 1) != 0)
    {
        if (other != nullptr)
            other->ClientSelection |= 1;
        ClientSelection &= ~1;
    }
    if (other != nullptr)
    {
        // Merged, not overwritten, so players who had already selected the successor keep it: 0x01
        // into 0x80 gives 0x81.
        other->SyncedSelection |= SyncedSelection;
        // When the successor accepts the controller, its own loop releases this unit, so no
        // separate release is needed. With DirectController at -1 the call releases the successor.
        other->SetDirectController(DirectController);
    }
    else
        SetDirectController(-1);
    SyncedSelection = 0;
}

// Spreads the selection over several units, but not the steering: one player can steer only one
// unit, so it is given up. Indices without a unit are skipped, and an empty list just clears this
// unit.
void GUnit::TransferSelectionToUnits(const GArray<int32>& units)
{
    const bool selected = (ClientSelection & 1) != 0;
    for (int32 index : units)
        if (GUnit* unit = World.GetUnit(index))
        {
            if (selected)
                unit->ClientSelection |= 1;
            unit->SyncedSelection |= SyncedSelection;
        }
    if (selected)
        ClientSelection &= ~1;
    SetDirectController(-1);
    SyncedSelection = 0;
}

// Counterpart of GetSelectionData. It overwrites where the transfers merge, and must come after
// SetPlayer, which resets all four values.
void GUnit::SetSelectionData(const GSelectionData& data)
{
    ClientSelection = data.ClientSelection;
    SyncedSelection = data.SyncedSelection;
    // Not a plain assignment: the rights rule may refuse the stored controller, and another unit
    // he steers is released.
    SetDirectController(data.DirectController);
    GroupID = data.GroupID;
}

GSelectionData GUnit::GetSelectionData() const
{
    GSelectionData data;
    data.ClientSelection = ClientSelection;
    data.SyncedSelection = SyncedSelection;
    data.DirectController = DirectController;
    data.GroupID = GroupID;
    return data;
}

// A unit with an owner unit obeys the owner's flag and its own is ignored. Only one level is
// followed: the owner's field is read, not its IsHoldFire.
bool GUnit::IsHoldFire() const
{
    const GUnit* owner = World.GetUnit(OwnerUnitIdx);
    return owner != nullptr ? owner->HoldFire : HoldFire;
}

namespace
{
// The selection rule; revealed: this machine shows the whole map.
bool SelectableBy(const GUnit& unit, int32 player, bool revealed)
{
    const GWorld& world = unit.GetWorld();
    // Must come first, since player indexes SeenByPlayer and the player records below.
    if (player < 0 || player >= kPlayerCount || world.GetPlayer(player).ControllerType == CONTROLLER_NONE)
        return false;
    // For this type sight replaces ownership, so it is decided before the owner is looked at. One
    // the player has not seen falls through to the ordinary rules.
    if (unit.GetPrototype()->UnitType == UNITTYPE_EQBOX && unit.IsSelectable() && unit.SeenByPlayer[player])
        return true;
    if (unit.Dying || unit.Abandoned || world.GetUnit(unit.OwnerUnitIdx) != nullptr || unit.Hidden ||
        !unit.IsSelectable())
        return false;
    const int32 owner = unit.Player;
    if (player == owner)
        return true;
    // Alliance alone is not enough; the owner must also have shared his control.
    if (world.AreAllies(player, owner) && world.GetPlayer(owner).SharedControl != 0)
        return true;
    if (revealed)
        return true;
    // A unit of no player (a dock, a ferry of the map) has no record to ask.
    return owner >= 0 && owner < kPlayerCount && world.GetPlayer(owner).ControllerType == CONTROLLER_SHARED;
}
} // namespace

bool GUnit::IsSelectableByPlayer(int32 player) const { return SelectableBy(*this, player, World.IsEverythingVisible()); }

// Passes false because a revealed map is the view of one machine. If it counted here, machines
// could disagree on who may steer a unit.
bool MayCommandUnit(const GUnit& unit, int32 player) { return SelectableBy(unit, player, false); }

// Wider than selection: ownership and alliance are not asked, so enemy and abandoned units pass
// too. Buildings, docks and roof doors need not have been seen.
bool GUnit::IsPickableByLocalPlayer() const
{
    if (Dying || World.GetUnit(OwnerUnitIdx) != nullptr || Hidden)
        return false;
    if (!IsSelectable() && !IsShootableSpecial())
        return false;
    const int32 local = World.GetLocalPlayerField();
    const bool seen = local >= 0 && local < kPlayerCount && SeenByPlayer[local];
    return seen || Prototype->IsBuilding() || Prototype->IsDock() || Prototype->IsRoofDoor() || World.IsEverythingVisible();
}

// More than a query: it stores ShowAmmo and may speak, so calling it has effects even when the
// returned overlay is ignored.
GUnitStatusOverlay GUnit::GetStatusOverlay(int64 timerMicroseconds)
{
    GUnitStatusOverlay overlay;
    const int32 local = World.GetLocalPlayerField();
    const bool localValid = local >= 0 && local < kPlayerCount;
    const GUnit* owner = World.GetUnit(OwnerUnitIdx);
    overlay.AllyMark = owner == nullptr && Player != local && localValid && World.AreAllies(local, Player);

    const bool coop = GetSelectionLogic().IsCooperative();
    // Each player has the bit of his number in SyncedSelection. 0x81 is bits 0 and 7, the two
    // partners used for the bracket colour below.
    const bool selected = coop ? (SyncedSelection & 0x81u) != 0 : (ClientSelection & 1) != 0;
    const int32 frame = int32(GetUnitLogic().GetFrame());
    // A unit last hit at frame 100 shows its bar while the frame is below 100 plus
    // kHealthBarFramesAfterHit.
    const bool recentlyHit = HP > 0.0f && IsKnownToLocalPlayer() && LastAttackedFrame > frame - kHealthBarFramesAfterHit;
    // Outside cooperative play any ClientSelection bit brings up the bar, while the brackets need
    // bit 0.
    overlay.HealthBar = (coop ? selected : ClientSelection != 0) || DirectController >= 0 || recentlyHit;
    // A passenger a shot can reach shows its bar with its carrier's: while
    // the carrier is selected here or was just hit.
    if (const auto* carrier = dynamic_cast<const GContainerUnit*>(owner);
        carrier != nullptr && Stored && HP > 0.0f &&
        (carrier->ClientSelection != 0 || carrier->LastAttackedFrame > frame - kHealthBarFramesAfterHit) &&
        IsKnownToLocalPlayer() && carrier->IsStoredUnitShootable(WorldIdx))
        overlay.HealthBar = true;

    // Ammunition of units on the local player's side.
    int32 ammo = kWarningNone;
    // A unit of no player is on nobody's side.
    const bool ownSide = localValid && World.AreAllies(local, Player);
    const int32 main = Prototype->MainGunner;
    if (ownSide && !Abandoned && IsSelectable() && main >= 0 && main < Gunners.GetCount() && Gunners[main] != nullptr)
    {
        const float left = Gunners[main]->Ammo;
        // Ammo left of 0.5 gives no warning, 0.05 blinks, 0 is steady.
        ammo = left <= 0.0f ? kWarningSteady : (left <= 0.1f ? kWarningBlinking : kWarningNone);
    }
    // ShowAmmo still holds the state of the last call, so a lasting warning is spoken once, when
    // it begins. Storing the new state first would silence it.
    if (Player == local && ShowAmmo == 0 && ammo > 0)
        GetSelectionLogic().Speech(WorldIdx, kSpeechLowAmmo);
    ShowAmmo = ammo;

    int32 repair = kWarningNone;
    if (Prototype->IsVehicle() && (MovementMask & 1) != 0 && IsSelectable() && localValid && SeenByPlayer[local])
    {
        // An unusable vehicle is marked for any local player who has seen it; low health, 0.2 or
        // less, shows only to the owner's side.
        if (NonUsable && !IsWreck)
            repair = kWarningSteady;
        else if (!NonUsable && HP <= 0.2f && !IsWreck && World.AreAllies(local, Player))
            repair = kWarningBlinking;
    }

    // Tested only now, so that the ammunition state and its speech go on while overlays are
    // switched off.
    if (!World.ShowUnitOverlays)
        return GUnitStatusOverlay();
    overlay.BarColour = HealthBarColour(HP);
    overlay.BarLength = HP * CollisionRadius;
    overlay.Brackets = selected;
    if (coop && Player == local && localValid)
    {
        const int32 partner = local == 0 ? 7 : 0;
        const bool mine = (SyncedSelection >> local) & 1u, theirs = (SyncedSelection >> partner) & 1u;
        // With local player 0, a selection of 0x01 gives 0xFFFFFFFF, 0x80 gives 0xFFFFFF00 and
        // 0x81 gives 0xFF7F7FFF.
        overlay.BracketColour = theirs ? (mine ? 0xFF7F7FFFu : 0xFFFFFF00u) : 0xFFFFFFFFu;
    }
    // At 1,200,000 the quotient is 2, even, so a blinking repair icon shows; at 1,700,000 it is 3
    // and the ammunition icon shows. The two never blink on together.
    const bool oddHalfSecond = ((timerMicroseconds / kBlinkPeriod) & 1) != 0;
    overlay.AmmoState = ammo;
    overlay.AmmoIcon = ammo == kWarningSteady || (ammo == kWarningBlinking && oddHalfSecond);
    overlay.RepairState = repair;
    overlay.RepairIcon = repair == kWarningSteady || (repair == kWarningBlinking && !oddHalfSecond);
    if ((ClientSelection & 1) != 0 && GroupID >= 1)
        overlay.GroupNumber = GroupID;
    return overlay;
}

// The attack marks are set for every hit, even from an unknown attacker. The alarm further down
// needs an AI group, a valid player and an enemy that still exists.
void GUnit::OnAttackedBy(int32 attackerIdx)
{
    IsAttacked = true;
    LastAttackerUnitIdx = attackerIdx;
    LastAttackedFrameForAI = int32(GetUnitLogic().GetFrame());
    IsRelaxing = false;
    if (AIGroup < 0 || attackerIdx < 0 || Player < 0 || Player >= kPlayerCount)
        return;
    const GUnit* attacker = World.GetUnit(attackerIdx);
    const int32 enemy = attacker != nullptr ? attacker->Player : -1;
    // Units of a computer player raise the alarm, and so do units that seem civil to their own
    // player. The range check on Player above protects both lookups.
    const bool guarded = World.GetPlayer(Player).ControllerType == CONTROLLER_COMPUTER || SeemsToBeCivilByPlayer[Player];
    if (guarded && attacker != nullptr && !World.AreAllies(Player, enemy))
    {
        // Artillery is reported before the alarm marks it: the group
        // answers only a gun it did not know yet.
        const int32 type = attacker->GetPrototype()->UnitType;
        if (type == UNITTYPE_ARTILLERY || type == UNITTYPE_SF_ARTILLERY)
            GetAIGroups().CallSupportOnEnemy(AIGroup, attackerIdx);
        World.AlertAIGroup(WorldIdx, attackerIdx);
    }
}

// The unit's side of its drivers: making and deleting them, the frame's
// driver step, and the unit operations drivers call.

#include "game/units/unit/Driver.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/World.h"

void GUnit::CreateDrivers()
{
    // A null prototype still adds a null entry, so a driver's index here matches its index in the
    // prototype's list.
    for (GPDriver* driverPrototype : Prototype->Drivers)
        Drivers.Add(driverPrototype != nullptr ? driverPrototype->CreateDriver(this) : nullptr);
}

void GUnit::DeleteDrivers()
{
    for (GDriver* driver : Drivers)
        delete driver;
    // The pointers are dangling after the deletes, so the list is emptied with them.
    Drivers.Clear();
}

GDriver* GUnit::GetActiveDriver() const
{
    return GetDriver(ActiveDriver);
}

void GUnit::RefreshDrivers()
{
    if (Hidden)
        return;
    // The decelerater driver only brakes while there is no active driver, so the two never step in
    // the same frame.
    if (GDriver* driver = GetActiveDriver())
        driver->ServerRefresh();
    else if (GDriver* braking = GetDriver(DeceleraterDriver))
        braking->BrakeStep();
}

// Anything but a vehicle can always move. A vehicle can't in a fixed stance, nor while changing
// into or out of one: going from dug in to normal, ActiveState is already normal, but OldState
// still holds it.
bool GUnit::CanMoveInState() const
{
    if (!Prototype->IsVehicle())
        return true;
    auto fixed = [](GUnitState state) {
        return state == UNITSTATE_DUG_IN_GROUND || state == UNITSTATE_SUPPLYMODE || state == UNITSTATE_FIREPOSITION;
    };
    const GUnitStateProperties& state = UnitStateProperties;
    if (fixed(state.ActiveState))
        return false;
    const bool changing = state.StateChanging || state.StartStateChanging;
    return !(changing && (fixed(state.NeededState) || fixed(state.OldState)));
}

void GUnit::RunOver(int32 killerIdx, const GPoint3& from)
{
    // Killed as by a bullet fired from where the vehicle stands.
    KillerWeaponType = WEAPONTYPE_BULLET;
    KillerInflictorPoint = from;
    StartDying(killerIdx);
}

void GUnit::SayCantMove()
{
    GetCombatLogic().PlaySpeech(WorldIdx, "CantMove");
}

void GUnit::SayVehicleDeployed()
{
    if (World.IsLocalPlayer(Player) && Prototype->IsMobileVehicle())
        GetCombatLogic().PlaySpeech(-1, "VehicleDeployed");
}

// Gives 0 when MainGunner names no gunner, so callers need no index check.
float GUnit::GetMainGunnerMaxRange() const
{
    if (MainGunner < 0 || MainGunner >= Gunners.GetCount())
        return 0.0f;
    return Gunners[MainGunner]->GetOwnPrototype()->MaxRange;
}

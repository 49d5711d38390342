// Vehicles: the gun mount and bearer steps of the fire position, the
// stance predicates, the footprint, the per-frame extras and the saved
// record.
#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "core/dstruct/RTTI.h"
#include "core/io/Stream.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/drivers/RunningGear.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"
#include "engine/include/IEngine.h"
#include "engine/scene/Model.h"

namespace
{
using GMath::kPi;
// The special mount swings up to this angle instead of down to -pi/2.
constexpr float kSpecialGunMountAngle = 1.9477875f;
// Radians per call. Raising from 0 to -pi/2 takes fifteen steps to about -1.5; the sixteenth call
// finds about 0.07 left and snaps to the target.
constexpr float kGunMountStep = 0.1f;
constexpr float kBearerStep = 0.02f;
constexpr float kBearerLowest = -0.4f;
} // namespace

// The list is what WriteChunk and ReadChunk carry for this class, so a new field that must survive
// a save belongs here. Gear is left out because RefreshRunningGear builds it again from the
// prototype.
G_RTTI_DESCRIBE(GVehicleUnit)
{
    G_RTTI_MEMBER(DigRotateCounter);
    G_RTTI_MEMBER(PreDigDir);
    G_RTTI_MEMBER(ActDigDir);
    G_RTTI_MEMBER(AutoFirePosition);
    G_RTTI_MEMBER(AutoDigIn);
    G_RTTI_MEMBER(CamouflageChangingCounter);
    G_RTTI_MEMBER(SupplyPackingCounter);
    G_RTTI_MEMBER(LandingAnimationCounter);
    G_RTTI_MEMBER(WreckDuration);
    G_RTTI_MEMBER(DockUnitIdx);
    G_RTTI_MEMBER(FerryIdx);
    G_RTTI_MEMBER(IsVehicleRolling);
    G_RTTI_MEMBER(FerryStorePoint);
    G_RTTI_MEMBER(DigInCoverModelPosition);
    G_RTTI_MEMBER(DigInCoverPresent);
    G_RTTI_MEMBER(PassengersDescend);
    G_RTTI_MEMBER(VehicleDescend);
    G_RTTI_MEMBER(IsDescendingFromHeli);
    G_RTTI_MEMBER(PassengersDescendState);
    G_RTTI_MEMBER(DescendUnitIdx);
    G_RTTI_MEMBER(DescendUnitNum);
    G_RTTI_MEMBER(DescendUnitCount);
    G_RTTI_MEMBER(NextDescendUnitIdx);
    G_RTTI_MEMBER(DescendWirePointIdx1);
    G_RTTI_MEMBER(DescendWirePointIdx2);
    G_RTTI_MEMBER(DescendWireIdx);
    G_RTTI_MEMBER(DescendDWireIdx);
    G_RTTI_MEMBER(DescendJumpFrames);
    // The transport's load: a game saved on the way must still unload it.
    G_RTTI_MEMBER(DeliveringInfantry);
    G_RTTI_MEMBER(DeliveringVehicle);
}

// The vehicle owns Gear, which stays null until a first successful RefreshRunningGear; deleting
// null does nothing.
GVehicleUnit::~GVehicleUnit()
{
    ReleaseDigInCoverModel();
    delete Gear;
}

// Builds the gear on the first frame that has a ready model, then feeds it position, heading and
// steering on each later call. Prototypes without vehicle animation or running gear leave Gear
// null and return here every frame.
void GVehicleUnit::RefreshRunningGear()
{
    if (Model == nullptr || FirstRefreshPending)
        return;
    if (Gear == nullptr)
    {
        const auto* animation = dynamic_cast<const GPVehicleAnimation*>(Prototype->Animation);
        if (animation == nullptr || animation->RunningGear == nullptr)
            return;
        Gear = new GRunningGear(*animation->RunningGear);
        // The tracks hold their own reference to the trail material.
        const GPCaterpillarBelt* belt = animation->RunningGear->CaterpillarBelt;
        GIEngine* engine = Prototype->GetResourceEngine();
        uint32 trail = 0;
        if (belt != nullptr && !belt->Trail.IsEmpty() && engine != nullptr && World.GetTerrain() != nullptr)
        {
            // Marks are presentation only: without their material the
            // belts still turn, and the warning names what is missing.
            engine->LoadMaterial(trail, belt->Trail.CStr());
            if (trail == 0)
                GLogger::Warning("Couldn't load material: %s", belt->Trail.CStr());
        }
        Gear->InitModel(Model, World.GetTerrain(), trail);
        // Drops the reference taken by LoadMaterial. A non-zero trail also means that engine
        // passed its null test above.
        if (trail != 0)
            engine->ReleaseMaterial(trail);
    }
    // On the way to or from a ferry (-1 means none), or while the model hangs on another,
    // something else moves the vehicle, so the belts and wheels must not follow its change of
    // position.
    if (RollingToFerry != -1 || RollingFromFerry != -1 || Model->IsAttached())
        return;
    // Half the wheel angle, with its sign turned in reverse: 0.4 gives 0.2 forwards and -0.2
    // backwards.
    const float steer = 0.5f * (MoveBackward ? -WheelTurnAngle : WheelTurnAngle);
    Gear->Update(Model, Pos.x, Pos.z, double(Dir), steer, World.IsEditMode());
}

// Moves the mount by one step towards its raised or rest angle and returns true once it is there,
// so the caller repeats the call until then. With immediately set it arrives in a single call.
bool GVehicleUnit::StepGunMountAngle(bool raise, bool immediately)
{
    float& angle = UnitStateProperties.GunMountAngle;
    const float target = !raise ? 0.0f : (GetKindPrototype()->SpecialGunmount ? kSpecialGunMountAngle : -kPi * 0.5f);
    if (immediately)
    {
        angle = target;
        return true;
    }
    // The distance is taken round the circle, so an angle nearly a full turn off counts as close:
    // 6.25 against a target of 0 gives about 0.03 and snaps.
    float difference = target > angle ? target - angle : angle - target;
    if (difference > kPi)
        difference = 2.0f * kPi - difference;
    if (difference < kGunMountStep)
    {
        angle = target;
        return true;
    }
    angle += target > angle ? kGunMountStep : -kGunMountStep;
    return false;
}

// Moves the bearer and the first gunner's barrel together. The result speaks for the barrel alone;
// the bearer may still be short of its end, and without a mounted first gunner the answer stays
// false although the bearer moves.
bool GVehicleUnit::StepBearerAndGun(bool raise)
{
    // Raised is the negative end: the height runs between 0 and -0.4 and is clamped at both, so
    // -0.39 goes to -0.4 and not to -0.41.
    float& height = UnitStateProperties.BearerHeight;
    if (raise)
        height = height - kBearerStep < kBearerLowest ? kBearerLowest : height - kBearerStep;
    else
        height = height + kBearerStep > 0.0f ? 0.0f : height + kBearerStep;
    if (Gunners.IsEmpty() || Gunners[0]->GetOwnPrototype()->MountNode < 0)
        return false;
    return raise ? Gunners[0]->RaiseToShotAngle(false) : Gunners[0]->LowerBarrel(false);
}

// True only when the stance is complete: a change that is requested or under way makes it false,
// even if ActiveState already names the stance. The two predicates below keep the same rule.
bool GVehicleUnit::IsDugIn() const
{
    const GUnitStateProperties& state = UnitStateProperties;
    return state.ActiveState == UNITSTATE_DUG_IN_GROUND && !state.StateChanging && !state.StartStateChanging;
}

bool GVehicleUnit::IsInFirePosition() const
{
    const GUnitStateProperties& state = UnitStateProperties;
    return state.ActiveState == UNITSTATE_FIREPOSITION && !state.StateChanging && !state.StartStateChanging;
}

bool GVehicleUnit::IsInSupplyMode() const
{
    const GUnitStateProperties& state = UnitStateProperties;
    return state.ActiveState == UNITSTATE_SUPPLYMODE && !state.StateChanging && !state.StartStateChanging;
}

void GVehicleUnit::RefreshFootprint()
{
    Footprint.SetFromCenter(Pos.x, Pos.z, Dir, Prototype->UnitLength, Prototype->UnitWidth);
}

void GVehicleUnit::RefreshMisc()
{
    // The descent steps come before the base class's step, and the footprint and running gear
    // after it, so those two work from the position and heading this frame ends with.
    RefreshDescendWirePoints();
    if (PassengersDescend)
        RefreshPassengersDescend();
    if (VehicleDescend)
        RefreshVehicleDescend();
    const GPUnit& proto = *Prototype;
    if (proto.IsAircraft() && InTheAir)
    {
        // An aircraft in the air is heard even when it hovers at speed 0, and only this case
        // alerts radars. Other units make noise only while moving.
        MadeNoiseForRadars = true;
        MadeNoise = true;
    }
    else if (MoveSpeed > 0.0f)
        MadeNoise = true;

    // Ambulances heal their wounded passengers one point at a time.
    const int32 healEvery = GetGameVariables().APCHealDurationOfOneHP;
    // Healing falls on frames divisible by healEvery: with 40, on frames 40, 80 and so on. The
    // test for healEvery above 0 must stay ahead of the remainder, which would otherwise divide by
    // zero.
    const int32 frame = int32(GetUnitLogic().GetFrame());
    if ((proto.UnitType == UNITTYPE_APC || proto.UnitType == UNITTYPE_FIRSTAID_TENT) && healEvery > 0 &&
        frame % healEvery == 0)
        for (const GStoredUnitProperties& entry : StoredUnits)
            if (GUnit* unit = World.GetUnit(entry.Idx);
                unit != nullptr && !unit->Dying && unit->GetPrototype()->IsInfantry() && unit->HP < 1.0f)
                unit->AddHealing(1.0f);

    GContainerUnit::RefreshMisc();
    RefreshFootprint();
    RefreshRunningGear();

    // An empty equipment box goes.
    if (!Dying && proto.UnitType == UNITTYPE_EQBOX && StoredUnits.IsEmpty())
        StartDying(-1);
}

void GVehicleUnit::SaveKindState(GStream& stream) const
{
    // The base record goes first, and LoadKindState must read in the same order or both records
    // are misread.
    GContainerUnit::SaveKindState(stream);
    GRTTI::WriteChunk(&stream, *this, GRTTIUnits());
}

void GVehicleUnit::LoadKindState(GStream& stream)
{
    GContainerUnit::LoadKindState(stream);
    GRTTI::ReadChunk(&stream, *this, GRTTIUnits());
}

/*
 * Builds a live unit from its prototype, applies a saved description to it and takes it down
 * again. The constructor makes the animation controller, gunners and drivers; Init then places the
 * unit, creates its model and sets its stance. Update applies a later description to a unit that
 * already stands in the world, sharing ApplyDescription with Init. Deinit gives up what the unit
 * owns and runs from the destructor if nobody called it before. The remaining functions answer
 * whether a player hears or spots the unit on radar, and convert between experience and level.
 */
#include "game/units/unit/Unit.h"
#include "core/math/Elementary.h"

#include <cmath>

#include "core/base/Logger.h"
#include "game/units/unit/UnitLastingEffects.h"
#include "game/entities/Descriptors.h"
#include "game/world/base/GameVariables.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/unit/UnitAnimation.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/map/MissionVariables.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PGunner.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
using GMath::kPi;
using GMath::kTwoPi;
} // namespace

float GUnit::WrapHeading(float dir)
{
    // Brings a heading into the range above -pi up to and including pi. fmod keeps the sign and
    // leaves less than one full turn, so a single correction is enough: 3.5 pi becomes 1.5 pi,
    // then -0.5 pi.
    float wrapped = std::fmod(dir, kTwoPi);
    if (wrapped > kPi)
        wrapped -= kTwoPi;
    else if (wrapped <= -kPi)
        wrapped += kTwoPi;
    return wrapped;
}

GUnit::GUnit(GPUnit* prototype, int32 worldIdx, GWorld& world) : WorldIdx(worldIdx), Prototype(prototype), World(world)
{
    SmokeGrenadeCount = prototype->SmokeCasterCount;
    PassiveEquipments = prototype->PassiveEquipments;
    ScheduleIdleSpeech();
    // Scales a random draw to the mission's waiting time: a draw of 16384 with a time of 100 gives
    // 16384 * 100 / 32768 = 50. The mask keeps the product within 32 bits for draws below 32768.
    if (world.GetPlayer(0).ControllerType == CONTROLLER_CIVILIAN)
        CivilWaitingCounter =
            int32((world.Random(32768) * (uint32(GetMissionVariables().CivilWaitingTime) & 0xFFFFu)) >> 15);
    Invulnerable = prototype->Invulnerable;
    Selectable = prototype->Selectable;
    Cargo = prototype->Cargo;
    // The frame numbers lie far enough back that a new unit does not count as heard or spotted
    // when the game starts. With a duration of 100, frame 0 tests -100 < -10000, which is false.
    for (int32 i = 0; i < kPlayerCount; ++i)
    {
        HPBufferForHealingXP[i] = prototype->HP;
        LastHeardFrame[i] = -10000;
        LastSpottedByRadarFrame[i] = -10000;
    }

    // The controller first: the gunners drive their parts of the model
    // through it.
    if (prototype->Animation != nullptr)
        Animation = prototype->Animation->CreateAnimation(this);

    // The mounts in order, then the parallel weapons they carry, appended
    // while walking the growing list.
    GIScene* scene = GetWorldScene();
    // Each gunner is told its own index, which is the list's length just before it is added. An
    // empty prototype entry is skipped without leaving a gap.
    for (GPGunner* gunnerPrototype : prototype->Gunners)
        if (gunnerPrototype != nullptr)
            Gunners.Add(gunnerPrototype->CreateGunner(this, prototype, Animation, Gunners.GetCount(), world, scene));
    // The count is read afresh on each pass, so an appended parallel weapon is visited as well and
    // may bring one of its own. With two mounts, the first parallel gets index 2. A chain of
    // parallel prototypes must end somewhere, or this loop would not.
    for (int32 i = 0; i < Gunners.GetCount(); ++i)
    {
        GPGunner* parallel = Gunners[i]->GetOwnPrototype()->ParallelPrototype;
        if (parallel == nullptr)
            continue;
        const int32 index = Gunners.GetCount();
        GGunner* gunner = parallel->CreateGunner(this, prototype, Animation, index, world, scene);
        gunner->IsParallelGunner = true;
        Gunners[i]->ParallelGunnerIdx = index;
        Gunners.Add(gunner);
    }

    if (Animation != nullptr)
        UnitStateProperties.ActiveState = UnitStateProperties.NeededState =
            Animation->GetUnitStateByText(GBaseString<char>("normal"));
    CreateDrivers();

    float size = prototype->UnitSize;
    if (prototype->IsVehicle())
    {
        // A vehicle's circle has to reach its corners at any heading. A length of 8 and a width of
        // 6 give a diagonal of 10, which replaces a UnitSize of 7 and makes the radius 5.
        const float diagonal =
            std::sqrt(prototype->UnitLength * prototype->UnitLength + prototype->UnitWidth * prototype->UnitWidth);
        if (diagonal > size)
            size = diagonal;
    }
    CollisionRadius = size * 0.5f;
    for (int32 i = 0; i < kPlayerCount; ++i)
        DangerFactors.Add(0.0f);
}

GUnit::~GUnit()
{
    // Deinit may have run long before. The prototype is held until after it, so a deinitialised
    // unit can still be asked for its kind.
    if (!Deinitialised)
        Deinit();
    Prototype->Release();
}

void GUnit::ApplyDescription(const GAUnit& descriptor, bool live)
{
    // HP is a share of the maximum, not a number of points: 0.5 with a maximum of 200 fills the
    // healing buffers with 100.
    HP = descriptor.HP;
    for (float& buffer : HPBufferForHealingXP)
        buffer = GetMaxHP() * HP;
    // On the way through Init the model has not been created yet, so only a refresh matches the
    // damage state here.
    if (live)
        MatchDamageStateToHP();
    XP = descriptor.XP;
    ScriptID = descriptor.ScriptID;
    EditMode = World.IsEditMode();
    AIGroup = descriptor.AIGroup;
    // A carried unit stays hidden inside its container whatever order the
    // descriptions are refreshed in.
    Hidden = descriptor.Hidden || Stored;
    IsRelaxing = descriptor.IsRelaxing;
    UnloadAtCriticalDamage = descriptor.UnloadAtCriticalDamage;
    // The description carries one ammunition figure, and it goes to the first gunner; the others
    // keep what they have.
    if (Gunners.GetCount() > 0)
        Gunners[0]->Ammo = descriptor.Ammo;
    // Here the description's cargo is a share of the prototype's, cut to a whole number: 0.5 of
    // 1500 is 750. Other kinds keep the amount the constructor gave them.
    if (Prototype->UnitType == UNITTYPE_TCS)
        Cargo = int32(float(Prototype->Cargo) * descriptor.Cargo);
    Behavior = descriptor.Behavior;
    Player = descriptor.Player;
    // A unit may belong to no player, for instance with -1. It then gets colour 0, and the player
    // table is not read.
    const bool validPlayer = Player >= 0 && Player < kPlayerCount;
    Color = validPlayer ? World.GetPlayer(Player).Colour : 0;
    const bool looksCivil = (validPlayer && World.GetPlayer(Player).ControllerType == CONTROLLER_CIVILIAN) ||
                            Prototype->UnitType == UNITTYPE_MILITIA;
    for (bool& civil : SeemsToBeCivilByPlayer)
        civil = looksCivil;
}

void GUnit::Init(const GAUnit& descriptor)
{
    GLogger::Message(1, "%s", Prototype->FileName.CStr());
    ApplyDescription(descriptor, false);

    // Projectiles start at their own height; everything else stands on the
    // ground (aircraft and buildings raise themselves from there).
    const float height = Prototype->IsProjectile() ? descriptor.Yrel
                                                   : World.GetGroundHeight(descriptor.Pos.x, descriptor.Pos.y);
    // All three positions start equal, as do the three headings below, so the first frame sees no
    // movement from some older place.
    Pos = LastPos = PreLastPos = GPoint3(descriptor.Pos.x, height, descriptor.Pos.y);
    Yrel = descriptor.Yrel;
    Dir = LastDir = PreLastDir = WrapHeading(descriptor.Dir);

    LastActiveDriver = ActiveDriver;
    // Units other than vehicles start with their first driver active, if they have one. Vehicles
    // start with -1, none.
    ActiveDriver = (!Prototype->IsVehicle() && Prototype->Drivers.GetCount() > 0) ? 0 : -1;
    DeceleraterDriver = -1;
    MainGunner = Gunners.GetCount() > 0 ? Prototype->MainGunner : -1;
    if (!HasNoModel())
        CreateModel();
    if (!Prototype->IsEquipment() && !Prototype->IsCoverpoint() && !Prototype->IsBarrier() &&
        !Prototype->IsBasePoint())
    {
        // Maps come from other players: a stance outside the list stands.
        const int32 stance = descriptor.ActiveUnitState;
        // The number is checked against both ends of the stance list before the cast, because it
        // comes straight from the description.
        SetUnitStateImmediately(stance >= UNITSTATE_NORMAL && stance <= UNITSTATE_SUPPLYMODE ? GUnitState(stance)
                                                                                            : UNITSTATE_NORMAL);
    }
    // The held weapon's model goes into the hand at once: a change from
    // the main gunner to itself, over in this frame.
    if (HasSingleActiveGunner() && MainGunner >= 0 && MainGunner < Gunners.GetCount())
        StartGunnerChange(MainGunner, 0, true);
    SettlePlatform();
    if (Prototype->IsCoverpoint())
        InsidePlayableArea = World.TileHasAnyFlag(Pos.x, Pos.z);

    // Done once Pos is set. From then on a change of position has to be reported with the old one,
    // as Update does.
    if (IsParcelTrackedKind())
        World.AddUnitToParcels(WorldIdx);
}

void GUnit::Update(const GAUnit& descriptor)
{
    ApplyDescription(descriptor, true);

    // Kept because the parcel update below needs to know where the unit came from, and Pos is
    // about to be overwritten.
    const GPoint3 previous = Pos;
    Pos = GPoint3(descriptor.Pos.x, World.GetGroundHeight(descriptor.Pos.x, descriptor.Pos.y), descriptor.Pos.y);
    World.UpdateUnitOnParcel(WorldIdx, previous);
    Yrel = descriptor.Yrel;
    Dir = WrapHeading(descriptor.Dir);
    MainGunner = Gunners.GetCount() > 0 ? Prototype->MainGunner : -1;
    // A carried unit keeps the seat's stance its container gave it,
    // whichever of the two descriptions is refreshed first.
    if (!Stored && !Prototype->IsEquipment() && !Prototype->IsCoverpoint() && !Prototype->IsBarrier() &&
        !Prototype->IsBasePoint())
    {
        const int32 stance = descriptor.ActiveUnitState;
        SetUnitStateImmediately(stance >= UNITSTATE_NORMAL && stance <= UNITSTATE_SUPPLYMODE ? GUnitState(stance)
                                                                                            : UNITSTATE_NORMAL);
    }
    // An unchanged name leaves the equipment in hand alone instead of making a new piece at each
    // refresh.
    if (Prototype->IsInfantry() && OwnedGear != descriptor.OwnedGear)
        ReplaceOwnedGear(descriptor.OwnedGear);
    // ApplyDescription has already set EditMode from the world, so this test sees the current
    // mode. In the editor mines and bombs stay selectable.
    if ((Prototype->UnitType == UNITTYPE_TANKMINE || Prototype->UnitType == UNITTYPE_BOMB) && !EditMode)
        Selectable = false;
    // The descriptions' selection marks are the map editor's; a game
    // starts every refreshed unit unselected on this machine.
    ClientSelection = 0;
}

void GUnit::ReplaceOwnedGear(const GBaseString<char>& gear)
{
    OwnedGear = gear;
    LastOwnedGear = gear;
    // The index is saved first, because dropping may clear EquipmentUnitIdx. The second lookup
    // below is needed since the dropped piece may be gone from the world by then.
    const int32 carried = EquipmentUnitIdx;
    if (World.GetUnit(carried) != nullptr)
    {
        DropEquipment();
        if (World.GetUnit(carried) != nullptr)
            World.RemoveUnit(carried);
    }
    // Dropping forgets the name; the description's stays.
    OwnedGear = gear;
    // An empty name means empty hands, and the old piece has already been removed.
    if (gear.IsEmpty())
        return;
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    const GPUnit* kind = prototypes != nullptr ? prototypes->FindPrototype(gear.CStr(), true, false) : nullptr;
    // A name that is unknown or belongs to something other than equipment makes no unit, yet
    // OwnedGear goes on holding it.
    if (kind == nullptr || !kind->IsEquipment())
        return;
    const int32 made = World.CreateUnitForPlayer(Player, gear.CStr(), Pos, 0.0f, 1.0f, -1, "");
    if (World.GetUnit(made) != nullptr)
        TakeEquipment(made);
}

void GUnit::Deinit()
{
    if (Deinitialised)
        return;
    // Set before the teardown starts, so a call that comes back here during it returns at once and
    // nothing is freed twice.
    Deinitialised = true;
    // The equipment carried goes with the unit; look it up by index, it
    // may have left the world already.
    if (EquipmentUnitIdx >= 0 && World.GetUnit(EquipmentUnitIdx) != nullptr)
    {
        // Its lent mount is the equipment's to delete.
        DetachEquipmentGunner();
        World.RemoveUnit(EquipmentUnitIdx);
    }
    DeleteDrivers();
    // The gunners were given this pointer when they were made and are deleted further down, so
    // their destructors must not use it.
    delete Animation;
    Animation = nullptr;
    // Before the model they hang on goes.
    delete LastingEffects;
    LastingEffects = nullptr;
    ReleaseModel();
    for (int32 i = 0; i < Gunners.GetCount(); ++i)
        delete Gunners[i];
    Gunners.Clear();
    // Each slot holds a reference of its own, even where two of them name the same target, so each
    // is released separately. Setting it to null keeps a later reader from using a target that may
    // be gone.
    GTarget** held[] = {&PrimaryTarget, &InterruptedMoveTarget, &CurrentTarget, &NextCurrentTarget};
    for (GTarget** target : held)
        if (*target != nullptr)
        {
            (*target)->Release();
            *target = nullptr;
        }
    for (GTarget* queued : OrderQueue)
        queued->Release();
    OrderQueue.Clear();
    // The flag records that this unit was added to the world's count, so that it is taken off
    // exactly once.
    if (CountedAsCivilian)
    {
        CountedAsCivilian = false;
        --World.CivilianCount;
    }
}

bool GUnit::IsParcelTrackedKind() const
{
    const GPUnit& p = *Prototype;
    return p.IsInfantry() || p.IsVehicle() || p.UnitType == UNITTYPE_TANKMINE || p.UnitType == UNITTYPE_BOMB ||
           p.UnitType == UNITTYPE_BARRIER;
}

namespace
{
// The outermost container of a stored unit (the unit itself when free).
const GUnit* Outermost(const GWorld& world, const GUnit* unit, bool& radarVisible)
{
    // Stays true only if the unit and every container around it can be spotted: a spottable
    // soldier inside a vehicle that radar misses gives false.
    radarVisible = unit->GetPrototype()->CanBeSpottedByRadar;
    // A chain of containers cannot be longer than the heap; the bound stops
    // a damaged save's loop.
    for (int32 steps = world.UnitHeap.GetCount(); steps > 0; --steps)
    {
        // A free unit has no valid owner, so the walk ends on its first step and returns the unit
        // itself.
        const GUnit* owner = world.GetUnit(unit->OwnerUnitIdx);
        if (owner == nullptr)
            break;
        unit = owner;
        radarVisible = radarVisible && unit->GetPrototype()->CanBeSpottedByRadar;
    }
    return unit;
}
} // namespace

bool GUnit::IsHeardByPlayer(int32 player) const
{
    if (player < 0 || player >= kPlayerCount)
        return false;
    bool radar = false;
    const GUnit* outer = Outermost(World, this, radar);
    GIUnitLogic& logic = GetUnitLogic();
    // The outermost container's record counts, since a carried unit is heard through it. With a
    // duration of 60 and a last sound at frame 100, frame 159 still passes (99 < 100) and frame
    // 160 does not. The signed 64-bit sum may drop below zero in the first frames without
    // wrapping.
    return logic.HasGameLogic() &&
           int64(logic.GetFrame()) - GetGameVariables().HearDuration < outer->LastHeardFrame[player];
}

bool GUnit::IsSpottedByRadarForPlayer(int32 player) const
{
    if (player < 0 || player >= kPlayerCount)
        return false;
    bool radar = false;
    const GUnit* outer = Outermost(World, this, radar);
    GIUnitLogic& logic = GetUnitLogic();
    // Same window as for hearing, but the whole chain of containers must also be open to radar.
    return radar && logic.HasGameLogic() &&
           int64(logic.GetFrame()) - GetGameVariables().RadarDuration < outer->LastSpottedByRadarFrame[player];
}

int32 GUnit::GetLevel() const
{
    const GGameVariables& variables = GetGameVariables();
    if (!Prototype->IsHero())
    {
        const int32 thresholds[] = {variables.XpLevel_1, variables.XpLevel_2, variables.XpLevel_3,
                                    variables.XpLevel_4};
        // The level is the number of thresholds reached, which needs them in rising order. With
        // 100, 200, 400 and 800, an XP of 250 gives level 2, and exactly 200 gives 2 as well.
        for (int32 level = 0; level < 4; ++level)
            if (XP < float(thresholds[level]))
                return level;
        return 4;
    }
    const int32 thresholds[] = {variables.HeroXpLevel_1, variables.HeroXpLevel_2, variables.HeroXpLevel_3,
                                variables.HeroXpLevel_4, variables.HeroXpLevel_5, variables.HeroXpLevel_6,
                                variables.HeroXpLevel_7, variables.HeroXpLevel_8, variables.HeroXpLevel_9};
    // Heroes continue the scale above the ordinary 0 to 4: 5 below the first threshold, 7 once two
    // are reached, and 14 past the last.
    for (int32 step = 0; step < 9; ++step)
        if (XP < float(thresholds[step]))
            return 5 + step;
    return 14;
}

void GUnit::SetLevel(int32 level)
{
    if (Prototype->IsHero())
        return;
    const GGameVariables& variables = GetGameVariables();
    // XP is put exactly on the level's threshold, so with rising thresholds GetLevel returns the
    // same level. Level 2 gives XpLevel_2, and any number outside 0 to 3 gives XpLevel_4. Heroes
    // have left above with their XP unchanged.
    const int32 thresholds[] = {0, variables.XpLevel_1, variables.XpLevel_2, variables.XpLevel_3};
    XP = float(level >= 0 && level < 4 ? thresholds[level] : variables.XpLevel_4);
}

GPoint3 GBuildingUnit::GetCenterPosition() const
{
    return Pos;
}

// --- The prototypes make their kinds. --------------------------------------
#define G_UNIT_FACTORY(Proto, Kind)                                                                                   \
    GUnit* Proto::CreateUnit(int32 worldIdx, GWorld& world) { return new Kind(this, worldIdx, world); }
// Each line defines one prototype's CreateUnit, so a new kind needs a line here and a constructor
// taking the prototype, the world index and the world. The caller receives a freshly allocated
// unit that is not yet placed: Init has still to run.
G_UNIT_FACTORY(GPProjectileUnit, GProjectileUnit)
G_UNIT_FACTORY(GPWasterUnit, GWasterUnit)
G_UNIT_FACTORY(GPEquipmentUnit, GEquipmentUnit)
G_UNIT_FACTORY(GPMineUnit, GMineUnit)
G_UNIT_FACTORY(GPInfantryUnit, GInfantryUnit)
G_UNIT_FACTORY(GPContainerUnit, GContainerUnit)
G_UNIT_FACTORY(GPVehicleUnit, GVehicleUnit)
G_UNIT_FACTORY(GPBarrierUnit, GBarrierUnit)
G_UNIT_FACTORY(GPBuildingUnit, GBuildingUnit)
G_UNIT_FACTORY(GPDoorUnit, GDoorUnit)
G_UNIT_FACTORY(GPBasePointUnit, GBasePointUnit)
G_UNIT_FACTORY(GPCoverpointUnit, GCoverpointUnit)
G_UNIT_FACTORY(GPDockUnit, GDockUnit)
#undef G_UNIT_FACTORY

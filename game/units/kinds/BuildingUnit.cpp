// Buildings: the model's named parts as obstacles, capture by presence,
// flags, buy lists, sight through the occupants, destruction and the saved
// record. The doors and the hangar interior are in BuildingDoors.cpp.
//
// The model is a data contract (node names case-insensitive): "#Block",
// "#Indoor", "#Door" and "#roof" are obstacle parts, "#Vision" the hangar's
// vision points, "door%d" where the doors stand, "entrance" and "roofdoor"
// the entrances, "flag" a landing pad's flag pole, "wire%d" wire points,
// "*collision", "*fix" and "*<part>" the physics proxies, "window",
// "window2" and "other" what a ruin hides.
#include <cmath>
#include <iterator>

#include "core/io/Stream.h"
#include "core/math/Elementary.h"
#include "engine/scene/IScene.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelBodies.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/Gunner.h"
#include "game/units/animation/ModelPose.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitAnimation.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/units/unit/UnitRecordTypes.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/HeroInfo.h"
#include "game/world/state/SideColours.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"
#include "game/world/base/WorldServices.h"

namespace
{
// The capture table: a side is team + 11 when the player has a team, else
// the player's index.
constexpr int32 kCaptureSides = 16;
// Height runs from 0 to 1, so a full raise or lowering takes 1 / 0.005 = 200 passes of
// RefreshFlag.
constexpr float kFlagStep = 0.005f;
const char* const kFlagPoleModel = "units_data/buildings/flag pole small.4DP";

// A node without a name matches nothing, so callers can scan by index without testing for null
// first.
bool SameName(GIModel& model, int32 node, const char* name)
{
    const char* own = model.GetNodeName(node);
    return own != nullptr && GBaseString<char>(own).CompareCStr(name, true) == 0;
}

// The side whose entry a player marks, -1 when it falls outside the table
// (teams come from maps and multiplayer set-ups).
int32 CaptureSide(const GWorld& world, int32 player)
{
    if (player < 0 || player >= kPlayerCount)
        return -1;
    const int32 team = world.GetPlayer(player).Team;
    // Without a team the player stands alone, as an entry under his own index.
    if (team == 0)
        return player;
    // Team 1 maps to entry 12 and team 4 to 15, the last one. Team 5 would give 16, past the
    // table, and returns -1, so its units mark nothing.
    const int32 side = team + 11;
    return side >= 0 && side < kCaptureSides ? side : -1;
}
// A breakable part's body thrown away from the building at pos.
void ThrowDebris(GWorld& world, GIModel& model, const GPoint3& pos, int32 body, int32 visible)
{
    // The draws are the logic's, made whatever the physics does with them,
    // so that every machine's generator stays in step.
    const float r = float(world.Random(32768)) / 65536.0f;
    // Three draws follow the one for r, four per thrown part. The order matters: the first spin
    // draw ends up as the z component below, the last as x.
    float spin[3];
    // 32768 steps of 0.6103515625 span 20000, so a draw of 0 gives -10000, 16384 gives 0 and the
    // highest stays just under 10000.
    for (float& axis : spin)
        axis = float(world.Random(32768)) * 0.6103515625f - 10000.0f;
    GVector3 away = model.GetNodePosition(visible);
    away = GVector3(away.x - pos.x, away.y - pos.y, away.z - pos.z);
    const float length = std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z);
    // A part whose node sits exactly at pos has no direction. The zero vector is kept instead of
    // dividing by zero, and such a part gets spin but neither speed nor push.
    if (length > 0.0f)
        away = GVector3(away.x / length, away.y / length, away.z / length);
    // The spin draws are thousandths of a radian a second: [-10, 10).
    const GVector3 angular(spin[2] * 0.001f, spin[1] * 0.001f, spin[0] * 0.001f);
    ModelBodies::SetVelocity(model, body, GVector3(away.x * 2.5f, away.y * 2.5f, away.z * 2.5f), angular);
    // r lies in [0, 0.5), so the impulse runs from 2500 up to just under 5000 along the same
    // direction as the starting velocity.
    const float impulse = 5000.0f * (r + 0.5f);
    ModelBodies::Push(model, body, GVector3(away.x * impulse, away.y * impulse, away.z * impulse));
}

} // namespace

// These members make up the building's own chunk in the saved record, written by SaveKindState and
// read by LoadKindState. Block lists and the flag model are not among them: AddBlocks and
// SetupCollisionNodes make those again from the model.
G_RTTI_DESCRIBE(GBuildingUnit)
{
    G_RTTI_MEMBER(DoorUnitIndices);
    G_RTTI_MEMBER(Delay);
    G_RTTI_MEMBER(DoorsOpen);
    G_RTTI_MEMBER(DoorsUnblocked);
    G_RTTI_MEMBER(OpeningDuration);
    G_RTTI_MEMBER(OpeningPhase);
    G_RTTI_MEMBER(FlagHeight);
    G_RTTI_MEMBER(FlagHeightMagicConstant);
    G_RTTI_MEMBER(FlagMovement);
    G_RTTI_MEMBER(EntranceDoorUnitIdx);
    G_RTTI_MEMBER(RoofDoorUnitIdx);
    G_RTTI_MEMBER(LandingPoint);
    G_RTTI_MEMBER(LandingDirection);
}

// Inside a destructor the call resolves to this class's Deinit, so blocks, doors and the flag are
// given back even when nobody called it before.
GBuildingUnit::~GBuildingUnit()
{
    if (!Deinitialised)
        Deinit();
}

// These types change hands by presence. The answer also switches the sight, gunner range and
// orders of the building, so a new type added here changes those as well.
bool GBuildingUnit::IsCaptureBuilding() const
{
    const GBuildingType type = GetKindPrototype()->BuildingType;
    return type == BUILDINGTYPE_LANDING || type == BUILDINGTYPE_FLAG || type == BUILDINGTYPE_CAPTUREABLE;
}

void GBuildingUnit::Init(const GAUnit& descriptor)
{
    // The building counts as ownerless while the base class initialises. Afterwards the descriptor
    // decides: a negative player leaves it abandoned, 0 and up gives it an owner.
    Abandoned = true;
    GContainerUnit::Init(descriptor);
    Abandoned = descriptor.Player < 0;
    RefreshEntrancePoints();
    CreateDoorUnits();
    RefreshInteriorVisionPoints();
    AddBlocks();
    if (GetUnitLogic().HasGameLogic())
        RefreshOrders();
}

void GBuildingUnit::Update(const GAUnit& descriptor)
{
    GContainerUnit::Update(descriptor);
    if (Model == nullptr)
        return;
    const float maxHP = GetMaxHP();
    // HP is measured against one point of the maximum, as a fraction: with a maximum of 200 the
    // building falls below 0.005. The maxHP test keeps the division from a zero maximum.
    if (!Dying && maxHP > 0.0f && HP < 1.0f / maxHP)
    {
        // The wreck must be in place first, because ShowDestroyedState works on the nodes of the
        // current model. It also sets Dying, which keeps the next Update from entering this branch
        // again.
        UseWreckModel();
        ShowDestroyedState();
    }
    else if (Dying && HP > 0.0f)
    {
        // The parts and bodies of the ruin first, then the intact model.
        RestoreIntactState();
        UseIntactModel();
    }
    // Placed after the possible swap of models, so that the one now shown gets the position.
    SnapToGround();
    // A heading about the vertical axis, as the building's animation sets
    // it: the obstacle blocks below are cut from the turned model, and a
    // loaded game cuts them from it too.
    GQuaternion heading;
    heading.FromAxisAngle(GVector3(0.0f, 1.0f, 0.0f), Dir);
    Model->SetRotation(heading);
    RefreshEntrancePoints();
    if (World.IsEditMode())
        PlaceDoorUnits();
    // Last, since the blocks are cut from the mesh in world coordinates and need the final
    // position and heading.
    AddBlocks();
}

void GBuildingUnit::SnapToGround()
{
    // A building's own floor raises the ground grid; it stands on the bare
    // terrain, or each rebuild of the grid would lift it by its floor.
    const float ground = HasPlatform() ? World.GetTerrainHeight(Pos.x, Pos.z) : World.GetGroundHeight(Pos.x, Pos.z);
    // Yrel is the offset from the ground: 2 above ground at 10 puts the building at 12. Pos.y is
    // derived here, so a height set by hand is overwritten.
    Pos.y = Yrel + ground;
    if (Model != nullptr)
        Model->SetPosition(GVector3(Pos.x, Pos.y, Pos.z));
}

void GBuildingUnit::CreateModelAndPlatform()
{
    GContainerUnit::CreateModelAndPlatform();
    if (Dying || Dead)
    {
        // A ruin loaded or placed shows the model it fell to.
        UseWreckModel();
        // This sets Dying for a building that was marked only as Dead, too.
        ShowDestroyedState();
    }
    PlaceDoorModels();
    // Comes after the swap to the wreck, so a dying ruin gets its obstacles from the wreck's
    // parts. A dead one gets none, as AddBlocks returns early.
    AddBlocks();
    RefreshEntrancePoints();
    RefreshInteriorVisionPoints();
}

void GBuildingUnit::SetupCollisionNodes()
{
    GContainerUnit::SetupCollisionNodes();
    // Drops the flag of an earlier set-up first, so running this again for another model does not
    // leak a reference or leave two poles.
    ReleaseFlagModel();
    if (Model == nullptr)
        return;
    const GBuildingType type = GetKindPrototype()->BuildingType;
    if (type == BUILDINGTYPE_LANDING)
    {
        const int32 node = Model->FindNode("flag");
        GIScene* scene = GetWorldScene();
        if (node >= 0 && scene != nullptr)
        {
            FlagModel = scene->CreateModelByName(kFlagPoleModel, 1.0f / 150.0f, 1, 0);
            if (FlagModel != nullptr)
            {
                FlagModel->AttachTo(Model, node);
                // The distance the cloth travels between lowered and raised, used by RefreshFlag.
                // A building of the flag type does not set it here and keeps the value it has.
                FlagHeightMagicConstant = 2.5f;
            }
        }
    }
    else if (type == BUILDINGTYPE_FLAG)
    {
        // Here the building is its own flag pole. The extra reference lets ReleaseFlagModel call
        // Release in both cases without taking the one that belongs to Model.
        FlagModel = Model;
        FlagModel->AddRef();
    }
}

void GBuildingUnit::ReleaseFlagModel()
{
    if (FlagModel == nullptr)
        return;
    // A separate pole hangs on a node of the building and must come off before its reference goes.
    // The building's own model was never attached here.
    if (FlagModel != Model)
        FlagModel->Detach();
    FlagModel->Release();
    FlagModel = nullptr;
}

bool GBuildingUnit::IsSelectable() const
{
    if (GetKindPrototype()->BuildingType == BUILDINGTYPE_HANGAR && !World.IsEditMode())
        return false;
    return GContainerUnit::IsSelectable();
}

// The price includes what is inside: a building of 500 holding units of 100 and 50 is worth 650.
// Each unit answers for itself, and a stored index without a unit adds nothing.
int32 GBuildingUnit::GetPrice() const
{
    int32 price = Prototype->Price;
    for (const GStoredUnitProperties& stored : StoredUnits)
        if (const GUnit* unit = World.GetUnit(stored.Idx))
            price += unit->GetPrice();
    return price;
}

float GBuildingUnit::GetSightRange(int32 targetClass) const
{
    // The class indexes a table of visibility factors, so anything outside 0 to 4 sees nothing
    // instead of reading past the five entries.
    if (targetClass < 0 || targetClass > 4)
        return 0.0f;
    const float factor = GetGameVariables().Visibility_Building[targetClass] * GetNightVisionFactor();
    // Occupants come before the building's own sight, and the first one alone decides: a Sight of
    // 40 with a factor of 0.5 gives 20. If that unit cannot be found the range is 0, even for an
    // owned capture building.
    if (!StoredUnits.IsEmpty())
    {
        const GUnit* first = World.GetUnit(StoredUnits[0].Idx);
        return first != nullptr ? first->GetPrototype()->Sight * factor : 0.0f;
    }
    // An empty building sees by itself only when it is of a capture type and has an owner.
    if (IsCaptureBuilding() && !Abandoned)
        return Prototype->Sight * factor;
    return 0.0f;
}

int32 GBuildingUnit::GetStorageCapacity() const
{
    // Gunner points are the seats that carry a gunner.
    int32 points = 0;
    for (const GStorePositionProperties& seat : StorePositions)
        if (seat.GunnerPointIdx >= 0)
            ++points;
    const GUnitType type = Prototype->UnitType;
    // Tents, and buildings without gunner seats, take the prototype's capacity. Elsewhere the
    // gunner seats set the limit: six seats of which four carry a gunner hold four.
    if (type == UNITTYPE_TENT || type == UNITTYPE_FIRSTAID_TENT || points == 0)
        return GetKindPrototype()->StorageCapacity;
    return points;
}

float GBuildingUnit::GetGunnerMaxRange(int32 gunnerIdx) const
{
    // A capture building reports the capture radius for whatever gunner is asked about, the same
    // radius RefreshOrders gathers its near units in.
    return IsCaptureBuilding() ? GetKindPrototype()->CaptureRange : GContainerUnit::GetGunnerMaxRange(gunnerIdx);
}

// --- Obstacles ---------------------------------------------------------------------

void GBuildingUnit::AddBlocks()
{
    if (Model == nullptr || Dead)
        return;
    // Old blocks go first, so Init, Update and CreateModelAndPlatform can each call this without
    // doubling them. It must also stay ahead of the new flags below, because RemoveBlocks reports
    // with the old BlockFlags.
    RemoveBlocks();
    const GPBuildingUnit* prototype = GetKindPrototype();
    // Inside (0x400), closed while the doors are (0x10); the roof a floor.
    InteriorFlags = DoorsOpen ? 0x400 : 0x410;
    RoofFlags = 0x810;
    BlockFlags = prototype->HighObstruction ? 0x20 : 0x40;
    const bool hangar = prototype->BuildingType == BUILDINGTYPE_HANGAR;
    const bool platform = prototype->BuildingType == BUILDINGTYPE_PLATFORM;
    // Scans the whole node list instead of using FindNode, since a model may hold several parts of
    // the same name and each becomes a block of its own.
    auto add = [this](const char* part, uint16 flags, GArray<int32>& into) {
        GArray<GPoint3> points;
        GArray<uint16> indices;
        for (int32 node = 0; node < Model->GetNodeCount(); ++node)
        {
            if (!SameName(*Model, node, part))
                continue;
            points.Clear();
            Model->GetNodeMeshWorld(node, points, indices);
            const int32 block = World.AddUnitBlock(WorldIdx, flags, points);
            // A negative result means that no block was made. Keeping it would hand RemoveBlocks
            // an index that was never given out.
            if (block >= 0)
                into.Add(block);
        }
    };
    add("#Block", BlockFlags, BlockIndices);
    if (hangar)
    {
        add("#Indoor", InteriorFlags, InteriorBlocks);
        // While DoorsUnblocked is set the doorway gets no obstacle, so the passage stays open to
        // movement when the blocks are rebuilt.
        if (!DoorsUnblocked)
            add("#Door", BlockFlags, DoorBlocks);
    }
    if (platform)
        add("#roof", RoofFlags, RoofBlocks);
    // Both kinds are reported together: without HighObstruction and with closed doors that is 0x40
    // | 0x410 = 0x450, with open doors 0x440.
    World.SetUpdateFlags(uint16(BlockFlags | InteriorFlags));
}

void GBuildingUnit::RemoveBlocks()
{
    // Each list is cleared along with its blocks, so a second call finds nothing left to remove.
    for (GArray<int32>* list : {&BlockIndices, &InteriorBlocks, &DoorBlocks, &RoofBlocks})
    {
        for (int32 block : *list)
            World.RemoveUnitBlock(block);
        list->Clear();
    }
    World.SetUpdateFlags(BlockFlags);
}

// --- Capture and flags -------------------------------------------------------------

void GBuildingUnit::RefreshOrders()
{
    // Counts down ahead of the early returns below, so the delivery delay runs on even where the
    // building gives no orders.
    if (Delay > 0)
        --Delay;
    const bool capture = IsCaptureBuilding();
    // Buildings of a player without a controller rest, except the capture types, which must keep
    // testing so that somebody can take them.
    if (!capture && Player >= 0 && Player < kPlayerCount &&
        World.GetPlayer(Player).ControllerType == CONTROLLER_NONE)
        return;
    if (IsAIDisabledHere())
        return;
    const int32 frame = int32(GetUnitLogic().GetFrame());
    // The index spreads the costly search over ten frames: building 7 runs it in frames 3, 13, 23
    // and so on.
    if ((frame + WorldIdx) % 10 == 0)
    {
        if (capture)
        {
            // The search must come first, since RunCaptureTest reads the NearUnits it fills.
            RefreshNearUnits(GetKindPrototype()->CaptureRange);
            RunCaptureTest();
        }
        else if (!Abandoned)
            RefreshNearUnits(GetGunnerMaxRange(MainGunner));
    }
    // RefreshAI may remove this very building. The index is copied beforehand and the world asked
    // afterwards, so that no member is touched once the object is gone.
    const int32 self = WorldIdx;
    if (CalcAI)
    {
        RefreshAI();
        if (World.GetUnit(self) != this)
            return;
    }
    if (CurrentTarget != nullptr)
        CurrentTarget->Refresh(World, WorldIdx);
    RefreshGunnerTargets();
    if (!Stored)
        RefreshTargetRange();
    // The primary target is a fallback, taken up when no current target is left after the refresh
    // above.
    if (PrimaryTarget != nullptr && CurrentTarget == nullptr)
        ApplyTarget(PrimaryTarget);
}

// Marks each side that has a fit unit near, then acts only if exactly one side is there. A
// building with a flag must have it lowered before it changes hands; one without a flag changes at
// once.
void GBuildingUnit::RunCaptureTest()
{
    bool marked[kCaptureSides] = {};
    for (int32 idx : NearUnits)
    {
        const GUnit* unit = World.GetUnit(idx);
        if (unit == nullptr || unit->Hidden || unit->InTheAir || unit->Abandoned || unit->Dying || unit->Dead)
            continue;
        const GPUnit* kind = unit->GetPrototype();
        if (!(kind->IsMobileVehicle() || kind->IsInfantry() || kind->IsBuilding()) || kind->Invulnerable)
            continue;
        // Capture buildings do not count as presence, otherwise two of them standing close
        // together could hold or take each other. Other buildings do count if they have an owner.
        if (kind->IsBuilding() && static_cast<const GBuildingUnit*>(unit)->IsCaptureBuilding())
            continue;
        const int32 player = unit->Player;
        if (player < 0 || player >= kPlayerCount)
            continue;
        const GPlayer& record = World.GetPlayer(player);
        const int32 controller = record.ControllerType;
        if (controller == CONTROLLER_CIVILIAN || controller == CONTROLLER_NONE || controller == 3 ||
            record.SlotState != 1)
            continue;
        const int32 side = CaptureSide(World, player);
        // A side is marked once however many units it has near; numbers do not decide a capture.
        if (side >= 0)
            marked[side] = true;
    }
    int32 count = 0;
    int32 side = -1;
    for (int32 i = 0; i < kCaptureSides; ++i)
        if (marked[i])
        {
            ++count;
            side = i;
        }
    // With nobody near, or with two sides such as 2 and 12 both marked, nothing changes.
    // FlagMovement is left alone as well, so a flag already moving goes on in its direction.
    if (count != 1)
        return;
    // Compared by side, not by player, so a teammate's units also hold the building and send a
    // half lowered flag up again.
    if (!Abandoned && CaptureSide(World, Player) == side)
    {
        if (FlagModel != nullptr)
            FlagMovement = 1;
        return;
    }
    int32 owner = -1;
    // The first player of the side becomes the owner. If players 3 and 5 share team 2, which is
    // side 13, units of player 5 take the building for player 3.
    for (int32 player = 0; player < kPlayerCount && owner < 0; ++player)
        if (CaptureSide(World, player) == side)
            owner = player;
    if (owner < 0)
        return;
    if (FlagModel != nullptr)
    {
        // The old flag has to reach 0 first. RefreshFlag lowers it between the tests, and the
        // first test that finds it down, with the same side still alone, passes on to the change
        // of owner.
        if (FlagHeight > 0.0f)
        {
            FlagMovement = -1;
            return;
        }
        FlagMovement = 1;
    }
    SetPlayer(owner);
    Abandoned = false;
}

void GBuildingUnit::RefreshAnimation()
{
    GContainerUnit::RefreshAnimation();
    RefreshFlag();
}

uint32 GBuildingUnit::GetFlagTexture() const
{
    const GIUnitPrototypes* flags = GetUnitPrototypes();
    if (flags == nullptr)
        return 0;
    // An owner outside the player table is treated like no owner, which also guards the lookup
    // below.
    if (Abandoned || Player < 0 || Player >= kPlayerCount)
        return flags->GetCampaignFlag(GUnitPrototypeRegistry::NeutralFlagSlot);
    const GPlayer& owner = World.GetPlayer(Player);
    // Teams count from 1; a player without a team shows his side's flag.
    if (GetWorldServices().IsMultiplayer() && owner.Team >= 1 &&
        owner.Team <= GUnitPrototypeRegistry::MultiplayerFlagCount)
        return flags->GetMultiplayerFlag(owner.Team - 1);
    return flags->GetCampaignFlag(owner.Race);
}

void GBuildingUnit::RefreshFlag()
{
    // While a pose scope is active the flag is drawn but not moved. RunCaptureTest reads
    // FlagHeight, so extra steps here would shift the moment of capture.
    if (!GModelPoseScope::Active())
    {
        FlagHeight += float(FlagMovement) * kFlagStep;
        if (FlagHeight < 0.0f)
            FlagHeight = 0.0f;
        if (FlagHeight > 1.0f)
            FlagHeight = 1.0f;
    }
    if (FlagModel == nullptr)
        return;
    const int32 morpher = FlagModel->FindNode("morpher");
    if (morpher < 0)
        return;
    // The cloth hangs below its top position: with a travel of 2.5 a height of 0 gives -2.5, 0.5
    // gives -1.25 and 1 gives 0.
    FlagModel->SetNodeOffset(morpher, GVector3(0.0f, 0.0f, (FlagHeight - 1.0f) * FlagHeightMagicConstant));
    FlagModel->SetNodeTexture(morpher, GetFlagTexture());
    if (!Abandoned && GetWorldServices().IsMultiplayer())
        ApplySideColour(*FlagModel, Color);
}

// --- Occupation marker -------------------------------------------------------------

GBuildingUnit::GOccupationMarker GBuildingUnit::GetOccupationMarker(int32 player) const
{
    // An empty building, or one this player does not see, gives nothing away. Both player numbers
    // are checked before they index anything.
    if (StoredUnits.IsEmpty() || player < 0 || player >= kPlayerCount || !SeenByPlayer[player] || Player < 0 ||
        Player >= kPlayerCount)
        return OccupationNone;
    if (Player == player)
        return OccupationOwn;
    if (World.AreAllies(Player, player))
        return OccupationAllied;
    const int32 controller = World.GetPlayer(Player).ControllerType;
    // Own and allied holders are settled above, so this hides only others: an occupant that seems
    // civil to the asking player gets no enemy marker.
    if ((controller >= 2 && controller <= 5) || SeemsToBeCivilByPlayer[player])
        return OccupationNone;
    return OccupationEnemy;
}

void GBuildingUnit::ChooseMarkers(GIScene& scene)
{
    GContainerUnit::ChooseMarkers(scene);
    // A star over the building says more than who holds it.
    const bool star = Markers.Get(kMarkerHero) != nullptr || Markers.Get(kMarkerKeyFigure) != nullptr;
    const GOccupationMarker shown = star ? OccupationNone : GetOccupationMarker(World.GetLocalPlayer());
    // Goes through the three markers each time and shows at most one, so the old one disappears
    // when the holder changes or a star takes over.
    for (int32 kind = OccupationOwn; kind <= OccupationEnemy; ++kind)
    {
        // The world's icons 4, 5 and 6: the house in green, white and red.
        const int32 slot = kMarkerOwnOccupation + kind;
        Markers.Show(slot, kind == shown, &scene, World.GetIconPrototype(slot), 0x900);
    }
}

// --- Buy list ----------------------------------------------------------------------

void GBuildingUnit::ResetDeliveryDelay()
{
    // RefreshOrders counts this down. Until it reaches 0 FillBuyList offers reduced availability
    // and FindNearestFreeLandingBuilding passes the building over.
    Delay = GetGameVariables().HeliDeliveryDelay;
}

bool GBuildingUnit::FillBuyList(int32 player, GArray<GBuyEntry>& entries, float& deliveryDiscount) const
{
    if (Abandoned || player < 0 || player >= kPlayerCount || World.GetPlayer(player).SlotState != 1)
        return false;
    const GGameVariables& variables = GetGameVariables();
    // Availability grows as the delay runs out: 300 left of 1200 gives 0.75. With no delay
    // configured it is 1, which also avoids dividing by zero.
    float availability = variables.HeliDeliveryDelay > 0 ? 1.0f - float(Delay) / float(variables.HeliDeliveryDelay)
                                                         : 1.0f;
    // A Delay larger than the configured one, as a saved record may hold, would turn this
    // negative.
    availability = availability < 0.0f ? 0.0f : (availability > 1.0f ? 1.0f : availability);
    const GPBuildingUnit* prototype = GetKindPrototype();
    // A waiting hero replaces the normal offer: the list ends with him and deliveryDiscount stays
    // as it came in.
    if (prototype->BuildingType == BUILDINGTYPE_FLAG && OfferWaitingHero(player, entries))
        return true;
    GIWorldServices& services = GetWorldServices();
    const int32 side = World.GetPlayer(player).Race;
    const GArray<GBuyOption>* options = &prototype->SOVBuyOptions;
    // The SOV list is the default. Race 1 has its own, and race 0 gets the third list only in
    // multiplayer that is not cooperative.
    if (side == 1)
        options = &prototype->QZRBuyOptions;
    else if (side == 0 && services.IsMultiplayer() && !services.IsCooperative())
        options = &prototype->TerrorBuyOptions;
    if (options->IsEmpty())
        return false;
    // The caller's value is lowered, never raised, so asking several buildings in turn leaves the
    // smallest: 0.9 passed in and 0.8 here gives 0.8.
    if (prototype->DeliveryDiscount < deliveryDiscount)
        deliveryDiscount = prototype->DeliveryDiscount;
    // Purchase kind 3: units bought at buildings, whoever buys.
    GIUnitLogic& logic = GetUnitLogic();
    for (const GBuyOption& option : *options)
    {
        if (!logic.IsUnitTypeAllowed(3, option.Unit.CStr()))
            continue;
        GIUnitPrototypes* source = GetUnitPrototypes();
        const GPUnit* unit = source != nullptr ? source->FindPrototype(option.Unit.CStr(), false, false) : nullptr;
        if (unit == nullptr)
            continue;
        AddBuyEntry(entries, option, *unit, 1.0f, availability);
    }
    // True says that this building has a list for the player. The filters above may still have
    // left out its units.
    return true;
}

bool GBuildingUnit::OfferWaitingHero(int32 player, GArray<GBuyEntry>& entries) const
{
    // The buyer's own hero (the computer players ask too, so never the
    // local player's), at a flag of his side.
    if (!World.AreAllies(Player, player))
        return false;
    const GHeroBaseInfo* hero = GetUnitLogic().GetWaitingHero(player);
    GIUnitPrototypes* source = GetUnitPrototypes();
    const GPUnit* unit =
        hero != nullptr && source != nullptr ? source->FindPrototype(hero->UnitName.CStr(), false, false) : nullptr;
    if (unit == nullptr)
        return false;
    const GGameVariables& variables = GetGameVariables();
    GBuyEntry entry;
    entry.Unit = hero->UnitName;
    entry.HeroName = hero->HeroName;
    entry.Icon = unit->UnitIcon;
    // With a base price of 1000 and 200 a level, a hero at level 3 costs 1600.
    entry.Price = variables.HeroBasePrice + variables.GetHeroLevelForXp(hero->XP) * variables.HeroLevelPrice;
    entry.Availability = 1.0f;
    entry.Slots = 1;
    entries.Add(entry);
    return true;
}

void GBuildingUnit::AddBuyEntry(GArray<GBuyEntry>& entries, const GBuyOption& option, const GPUnit& unit,
                                float modifier, float availability)
{
    // Adding 0.5 before floor rounds to the nearest whole price: 150 at a discount of 0.75 is
    // 112.5 and becomes 113.
    const int32 price =
        int32(std::floor(float(option.Filled ? unit.FilledPrice : unit.Price) * option.Discount * modifier + 0.5f));
    // The same unit offered twice stays one entry with the better of both terms: 400 at 0.5 and
    // 450 at 1.0 become 400 at 1.0. Filled and empty versions remain separate entries.
    for (GBuyEntry& same : entries)
        if (same.Unit == option.Unit && same.Filled == option.Filled)
        {
            same.Price = same.Price < price ? same.Price : price;
            same.Availability = same.Availability > availability ? same.Availability : availability;
            return;
        }
    GBuyEntry entry;
    entry.Unit = option.Unit;
    entry.Icon = unit.UnitIcon;
    entry.Price = price;
    entry.Filled = option.Filled;
    entry.Availability = availability;
    if (unit.IsInfantry())
        entry.Slots = 1;
    else if (unit.IsMobileVehicle())
    {
        const auto& vehicle = static_cast<const GPVehicleUnit&>(unit);
        // A filled vehicle brings its passengers along: a crew of 3 and a default fill of 6 take 9
        // slots, the empty one 3.
        entry.Slots = vehicle.CrewCount + (option.Filled ? vehicle.DefaultFill.GetCount() : 0);
    }
    entries.Add(entry);
}

// --- Destruction -------------------------------------------------------------------

void GBuildingUnit::StartDying(int32 killerIdx)
{
    GContainerUnit::StartDying(killerIdx);
    if (GetKindPrototype()->BuildingType == BUILDINGTYPE_PLATFORM)
    {
        for (int32 i = 0; i < World.UnitHeap.GetCount(); ++i)
        {
            GUnit* unit = World.GetUnit(i);
            // Whatever stands on the platform falls with it, with this building as the killer. The
            // Dying test keeps a unit already falling from being started twice.
            if (unit != nullptr && i != WorldIdx && unit->PlatformBuildingIdx == WorldIdx && !unit->Dying)
                unit->StartDying(WorldIdx);
        }
        World.GroundHeightsDirty = true;
    }
    // Its floor leaves the ground grid with it.
    if (HasPlatform())
        World.GroundHeightsDirty = true;
    if (Model == nullptr)
        return;
    UseWreckModel();
    // Checked again, because the swap may have replaced the pointer tested above.
    if (Model == nullptr)
        return;
    if (CollisionNodeIdx >= 0)
    {
        Model->ReleaseRigidBody(CollisionNodeIdx);
        // Reset so that ShowDestroyedState does not release the same body again.
        CollisionNodeIdx = -1;
    }
    DebrisNodes.Clear();
    for (int32 node = 0; node < Model->GetNodeCount(); ++node)
    {
        const char* name = Model->GetNodeName(node);
        if (name == nullptr || name[0] != '*' || SameName(*Model, node, "*collision"))
            continue;
        if (SameName(*Model, node, "*fix"))
        {
            Model->CreateRigidBody(node, -1, 0);
            continue;
        }
        // The proxy's name without its star is the visible part: "*wall" moves "wall". A proxy
        // without a partner gets no body.
        const int32 visible = Model->FindNode(name + 1);
        if (visible < 0)
            continue;
        Model->CreateRigidBody(node, visible, 1);
        // The list holds the proxy's index, not the visible node's; RefreshDying and FinishDying
        // find the partner by name again.
        DebrisNodes.Add(node);
        ThrowDebris(World, *Model, Pos, node, visible);
    }
    for (const char* hidden : {"window", "window2", "other"})
    {
        const int32 node = Model->FindNode(hidden);
        if (node >= 0)
            Model->SetNodeVisible(node, false);
    }
    // Set after the base class has started the dying, so this length is the one that stands.
    DyingCounter = 200;
}

void GBuildingUnit::RefreshDying()
{
    // A part that has come to rest is left where it lies, its body gone.
    if (Model == nullptr)
        return;
    // Runs backwards because Remove(i) shifts the later entries, which have been dealt with by
    // then.
    for (int32 i = DebrisNodes.GetCount() - 1; i >= 0; --i)
    {
        const int32 node = DebrisNodes[i];
        if (ModelBodies::IsAwake(*Model, node))
            continue;
        const char* name = Model->GetNodeName(node);
        const int32 visible = name != nullptr ? Model->FindNode(name + 1) : -1;
        // The visible node is hidden in the same step as the body goes, the state
        // ShowDestroyedState gives a ruin that is loaded.
        if (visible >= 0)
            Model->SetNodeVisible(visible, false);
        Model->ReleaseRigidBody(node);
        DebrisNodes.Remove(i);
    }
}

void GBuildingUnit::FinishDying()
{
    // Parts still moving when the time is up end like those at rest, so no body outlives the dying
    // phase.
    if (Model != nullptr)
        for (int32 node : DebrisNodes)
        {
            const char* name = Model->GetNodeName(node);
            const int32 visible = name != nullptr ? Model->FindNode(name + 1) : -1;
            if (visible >= 0)
                Model->SetNodeVisible(visible, false);
            Model->ReleaseRigidBody(node);
        }
    DebrisNodes.Clear();
    GContainerUnit::FinishDying();
}

// Puts the current model into its fallen state at once, for ruins that are loaded or edited.
// Unlike StartDying it throws no debris and draws no random numbers, so it does not disturb the
// logic's generator.
void GBuildingUnit::ShowDestroyedState()
{
    if (Model == nullptr)
        return;
    if (CollisionNodeIdx >= 0)
    {
        Model->ReleaseRigidBody(CollisionNodeIdx);
        CollisionNodeIdx = -1;
    }
    for (int32 node = 0; node < Model->GetNodeCount(); ++node)
    {
        const char* name = Model->GetNodeName(node);
        if (name == nullptr || name[0] != '*' || SameName(*Model, node, "*collision"))
            continue;
        if (SameName(*Model, node, "*fix"))
            Model->CreateRigidBody(node, -1, 0);
        else if (const int32 visible = Model->FindNode(name + 1); visible >= 0)
            Model->SetNodeVisible(visible, false);
    }
    for (const char* hidden : {"window", "window2", "other"})
        if (const int32 node = Model->FindNode(hidden); node >= 0)
            Model->SetNodeVisible(node, false);
    Dying = true;
}

// The counterpart of ShowDestroyedState: the collision body returns, the "*fix" bodies go and the
// hidden parts are shown. A new node hidden there must be shown again here.
void GBuildingUnit::RestoreIntactState()
{
    if (Model == nullptr)
        return;
    for (int32 node = 0; node < Model->GetNodeCount(); ++node)
    {
        const char* name = Model->GetNodeName(node);
        if (name == nullptr || name[0] != '*')
            continue;
        if (SameName(*Model, node, "*collision"))
        {
            Model->CreateRigidBody(node, -1, 0);
            CollisionNodeIdx = node;
        }
        else if (SameName(*Model, node, "*fix"))
            // The body the destroyed state made sits on "*fix" itself.
            Model->ReleaseRigidBody(node);
        else if (const int32 visible = Model->FindNode(name + 1); visible >= 0)
            Model->SetNodeVisible(visible, true);
    }
    for (const char* shown : {"window", "window2", "other"})
        if (const int32 node = Model->FindNode(shown); node >= 0)
            Model->SetNodeVisible(node, true);
    Dying = false;
}

// --- Teardown and the saved record ------------------------------------------------------

void GBuildingUnit::Deinit()
{
    if (Deinitialised)
        return;
    // Goes ahead of the base class's teardown, since ReleaseFlagModel compares the flag with Model
    // to decide whether to detach it.
    ReleaseFlagModel();
    Markers.ReleaseAll();
    RemoveBlocks();
    if (HasPlatform())
        World.GroundHeightsDirty = true;
    RemoveDoorUnits();
    for (int32* door : {&EntranceDoorUnitIdx, &RoofDoorUnitIdx})
    {
        // The world may have removed the door already, so it is looked up first. The index is
        // cleared either way, so that it cannot point at a later unit in that place.
        if (*door >= 0 && World.GetUnit(*door) != nullptr)
            World.RemoveUnit(*door);
        *door = -1;
    }
    for (GIModel* door : DoorModels)
    {
        // Release gives back just this reference, so the door is hidden first in case something
        // else still holds the model.
        door->SetVisible(false);
        door->Release();
    }
    DoorModels.Clear();
    GContainerUnit::Deinit();
}

void GBuildingUnit::SaveKindState(GStream& stream) const
{
    // The base part comes first, and LoadKindState reads in the same order; changing one without
    // the other breaks the stream.
    GContainerUnit::SaveKindState(stream);
    GRTTI::WriteChunk(&stream, *this, GRTTIUnits());
}

void GBuildingUnit::LoadKindState(GStream& stream)
{
    GContainerUnit::LoadKindState(stream);
    GRTTI::ReadChunk(&stream, *this, GRTTIUnits());
    // Saved games come from other players: what the record names must fit.
    auto fail = [this](const char* what) { throw GError::Formatted("Saved unit %d: damaged %s", WorldIdx, what); };
    // A door cannot be the building itself, or removing the doors would remove their owner.
    for (int32 door : DoorUnitIndices)
        if (door < 0 || door == WorldIdx)
            fail("door list");
    // Written as a negated range so that a NaN fails too, since comparisons with it are false.
    // Movement is -1 for down, 0 for still and 1 for up.
    if (!(FlagHeight >= 0.0f && FlagHeight <= 1.0f) || FlagMovement < -1 || FlagMovement > 1)
        fail("flag");
    // A value that differs from itself is NaN, which would spread through the door timing. The
    // duration test rejects NaN along with negative values.
    if (!(OpeningPhase == OpeningPhase) || !(OpeningDuration >= 0.0f))
        fail("door opening");
}

// --- Landing buildings ------------------------------------------------------------------

int32 GWorld::FindNearestFreeLandingBuilding(int32 player, float x, float z) const
{
    int32 best = -1;
    float bestSq = 0.0f;
    for (int32 i = UnitHeap.FindNextUsed(-1); i >= 0; i = UnitHeap.FindNextUsed(i))
    {
        // The cast gives null for units of other kinds, which the test below then skips.
        const auto* building = dynamic_cast<const GBuildingUnit*>(UnitHeap[i]);
        if (building == nullptr || building->GetKindPrototype()->BuildingType != BUILDINGTYPE_LANDING ||
            building->Player != player || building->Abandoned || building->Dying || building->Dead ||
            building->Delay > 0)
            continue;
        const float dx = building->Pos.x - x, dz = building->Pos.z - z;
        // Squares are enough for comparing, so no root is taken: offsets of 3 and 4 give 25.
        // Height is left out.
        const float distanceSq = dx * dx + dz * dz;
        // The strict comparison keeps the first found of two equally near buildings, so the choice
        // does not waver between calls.
        if (best < 0 || distanceSq < bestSq)
        {
            best = i;
            bestSq = distanceSq;
        }
    }
    // Still -1 if the player has no free landing building, so callers must test it before using it
    // as an index.
    return best;
}

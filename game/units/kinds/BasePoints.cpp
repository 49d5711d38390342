// The small kinds that mark places: base points (civilian sources, meeting
// points, a platform's doors), cover points (one soldier at a time,
// protected toward where they face, linked to the cover points near them),
// barriers and docks.
#include <cmath>

#include "core/base/Logger.h"
#include "core/io/Stream.h"
#include "core/math/Elementary.h"
#include "engine/scene/Model.h"
#include "game/entities/Descriptors.h"
#include "game/entities/MapEntities.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/GameVariables.h"
#include "game/world/map/MissionVariables.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/World.h"

namespace
{
using GMath::kPi;
constexpr float kCoverFrontDistance = 2.0f;

// Where a cover point's protected arc is measured from: ahead of it.
GPoint3 FrontPoint(const GUnit& cover)
{
    // Heading 0 looks along +z and a quarter turn looks along +x, which is why the sine goes to x
    // and the cosine to z. A cover at x 10, z 5 with Dir 0 gets its front at x 10, z 7.
    return GPoint3(cover.Pos.x + kCoverFrontDistance * GMath::Sin(cover.Dir), cover.Pos.y,
                   cover.Pos.z + kCoverFrontDistance * GMath::Cos(cover.Dir));
}

// The world that was last told the mission names no civilians: each world
// warns once.
const GWorld* WarnedNoCivilians = nullptr;
} // namespace

// --- Base points -------------------------------------------------------------------

G_RTTI_DESCRIBE(GBasePointUnit)
{
    rtti.Base<GUnit>();
    G_RTTI_MEMBER(NumOfCreatedCivils);
    G_RTTI_MEMBER(CivilianShare);
    G_RTTI_MEMBER(CreatingCounter);
    G_RTTI_MEMBER(DestinationDoorIdx);
}

GBasePointUnit::GBasePointUnit(GPBasePointUnit* prototype, int32 worldIdx, GWorld& world)
    : GUnitKind(prototype, worldIdx, world)
{
    Abandoned = true;
    Player = -1;
    // Only source points start with a drawn wait, so sources made together need not all fall due
    // on the same call.
    if (prototype->Type == BASEPOINTTYPE_SOURCEPOINT)
        CreatingCounter = int32(world.Random(200));
}

const GRTTITypeDesc* GBasePointUnit::GetSavedRecordType() const
{
    return GRTTIOf<GBasePointUnit>();
}

void GBasePointUnit::Init(const GAUnit& descriptor)
{
    GUnit::Init(descriptor);
    NumOfCreatedCivils = 0;
    // With a share of 0 the cap test in RefreshMisc (0 >= 0) holds back every spawn, so a source
    // sends nobody out until its share is set after Init.
    CivilianShare = 0;
}

void GBasePointUnit::Update(const GAUnit& descriptor)
{
    GUnit::Update(descriptor);
    Pos.y = World.GetGroundHeight(Pos.x, Pos.z);
}

void GBasePointUnit::Deinit()
{
    // Walks from the end so that a removal cannot make the loop skip an entry it has not looked at
    // yet.
    for (int32 i = World.BasePoints.GetCount() - 1; i >= 0; --i)
        if (World.BasePoints[i] == WorldIdx)
            World.BasePoints.Remove(i);
    GUnit::Deinit();
}

// One call does at most one thing: answers an attack, counts down by one, or tries to send a
// civilian out. While the tile is not open the counter stands still and a pending attack mark is
// kept.
void GBasePointUnit::RefreshMisc()
{
    if (GetKindPrototype()->Type != BASEPOINTTYPE_SOURCEPOINT || !World.IsTileOpen(Pos.x, Pos.z))
        return;
    const GMissionVariables& mission = GetMissionVariables();
    if (IsAttacked)
    {
        IsAttacked = false;
        // The new wait replaces whatever was left of the old one. With a danger frame of 100 and a
        // draw of 30, the next 130 calls count down and the one after them may spawn.
        CreatingCounter = int32(World.Random(uint16(mission.CivilCreatingTimeFrame))) + mission.CivilDangerTimeFrame;
        return;
    }
    if (CreatingCounter >= 1)
    {
        --CreatingCounter;
        return;
    }
    // The counter is left at 0 here, so the caps are tested again on the next call and a civilian
    // comes out as soon as there is room.
    if (NumOfCreatedCivils >= CivilianShare || World.GetCivilianCount() >= mission.MaxNumberOfCivilsOnMap)
        return;
    // Set before the spawn, so an attempt that fails also waits before the next one instead of
    // being repeated at once.
    CreatingCounter = int32(World.Random(uint16(mission.CivilCreatingTimeFrame))) + 20;
    SpawnCivilian();
}

// Makes one civilian at the point, then shifts it to free ground nearby. It returns false, with
// nothing counted, when there is no name to pick or the unit could not be made.
bool GBasePointUnit::SpawnCivilian()
{
    const GMissionVariables& mission = GetMissionVariables();
    const int32 names = mission.CivilUnitNames.GetCount();
    if (names == 0)
    {
        // Mission data travels with maps: a source with nobody to send out
        // stays quiet rather than stopping the game.
        if (WarnedNoCivilians != &World)
        {
            WarnedNoCivilians = &World;
            GLogger::Warning("MissionVariables.CivilUnitNames is empty!");
        }
        return false;
    }
    const int32 pick = int32(World.Random(uint16(names)));
    const int32 idx =
        World.CreateUnitForPlayer(Player, mission.CivilUnitNames[pick].CStr(), Pos, Dir, 1.0f, -1, "");
    GUnit* civilian = World.GetUnit(idx);
    if (civilian == nullptr)
        return false;
    // The mask has to be set first because the search for an empty spot below reads it.
    civilian->InitMovementMask(0);
    GArray<int32> ignore;
    // The civilian already stands on the point, so it is put on the ignore list to keep it from
    // blocking its own search.
    ignore.Add(idx);
    // Starts as the source's own position, so a search that leaves it untouched keeps the civilian
    // there. The y of a GPoint2 holds the world's z.
    GPoint2 spot(Pos.x, Pos.z);
    GetRouteServices(World).FindEmptySpace(GPoint2(Pos.x, Pos.z), civilian->GetPrototype()->UnitSize,
                                           civilian->MovementMask, ignore, spot);
    // The old position is kept because UpdateUnitOnParcel is called after the move and needs to be
    // told where the unit came from.
    const GPoint3 previous = civilian->Pos;
    civilian->Pos = GPoint3(spot.x, World.GetGroundHeight(spot.x, spot.y), spot.y);
    World.UpdateUnitOnParcel(idx, previous);
    civilian->CivilWaitingCounter = -1;
    civilian->CalcAI = true;
    ++NumOfCreatedCivils;
    return true;
}

// --- Cover points ------------------------------------------------------------------

GCoverpointUnit::GCoverpointUnit(GPCoverpointUnit* prototype, int32 worldIdx, GWorld& world)
    : GUnitKind(prototype, worldIdx, world)
{
    Abandoned = true;
    ShootableSpecial = true;
    Player = -1;
    CollisionRadius = 2.0f;
}

// Deinit reaches into World, so the world must still exist when a cover point that was not
// deinitialised is destroyed.
GCoverpointUnit::~GCoverpointUnit()
{
    if (!Deinitialised)
        Deinit();
}

void GCoverpointUnit::Init(const GAUnit& descriptor)
{
    GUnit::Init(descriptor);
    CoverFrontPosition = FrontPoint(*this);
}

void GCoverpointUnit::CreateModelAndPlatform()
{
    GUnit::CreateModelAndPlatform();
    // Linked again, but the front point stays as Init or the saved game set
    // it: the point settles on the ground after Init, and a loaded game
    // holds the front the saved one had, not one from the settled height.
    const GPoint3 front = CoverFrontPosition;
    RefreshMarker();
    CoverFrontPosition = front;
}

void GCoverpointUnit::Update(const GAUnit& descriptor)
{
    GUnit::Update(descriptor);
    RefreshMarker();
}

// Takes the index of any unit, but only a cover point has a front to bring along. An index without
// a unit changes nothing.
void GWorld::MoveCoverPointUnit(int32 index, const GPoint3& position, float heading)
{
    GUnit* unit = GetUnit(index);
    if (unit == nullptr)
        return;
    const GPoint3 previous = unit->Pos;
    unit->Pos = position;
    unit->Dir = heading;
    UpdateUnitOnParcel(index, previous);
    // Its front point follows it, as it does when a saved game makes it
    // again at this place.
    if (auto* cover = dynamic_cast<GCoverpointUnit*>(unit))
        cover->CoverFrontPosition = FrontPoint(*cover);
}

// Links are kept on both sides, so this point is taken out of each neighbour's list before its own
// list is cleared. Clearing only its own would leave the others naming it.
void GCoverpointUnit::Unlink()
{
    for (int32 other : Neighbours)
        if (auto* neighbour = dynamic_cast<GCoverpointUnit*>(World.GetUnit(other)))
            for (int32 i = 0; i < neighbour->Neighbours.GetCount(); ++i)
                if (neighbour->Neighbours[i] == WorldIdx)
                {
                    neighbour->Neighbours.Remove(i);
                    break;
                }
    Neighbours.Clear();
}

void GCoverpointUnit::RefreshMarker()
{
    // The old links go first; otherwise a second refresh would enter the same neighbours twice.
    Unlink();
    CoverFrontPosition = FrontPoint(*this);
    const float range = GetGameVariables().CoverReserveRange;
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        if (i == WorldIdx)
            continue;
        auto* other = dynamic_cast<GCoverpointUnit*>(World.GetUnit(i));
        // A deinitialised point has already dropped its links, and linking to it again would leave
        // an index that nothing takes back.
        if (other == nullptr || other->Deinitialised)
            continue;
        const float dx = other->Pos.x - Pos.x, dy = other->Pos.y - Pos.y, dz = other->Pos.z - Pos.z;
        // Squares are compared, height included, and the limit itself still counts as near:
        // offsets of 3, 0 and 4 give 25, which links at a range of 5.
        if (dx * dx + dy * dy + dz * dz > range * range)
            continue;
        Neighbours.Add(i);
        other->Neighbours.Add(WorldIdx);
    }
}

namespace
{
bool IsCoverOrderOn(const GTarget* order, int32 cover)
{
    return order != nullptr && order->Task == TARGET_TASK_MOVE_TO_COVER && order->UnitIdx == cover;
}

// A unit heading for a cover it can no longer have gives that order up.
void GiveUpCoverOrder(GUnit& unit, int32 cover)
{
    // The primary order is looked at first. If only the current order leads to this cover, the
    // unit returns to its primary order, which is then a different one, or simply ends the current
    // one when it has no primary.
    if (IsCoverOrderOn(unit.PrimaryTarget, cover))
        unit.ClearPrimaryTarget();
    else if (IsCoverOrderOn(unit.CurrentTarget, cover))
    {
        if (unit.PrimaryTarget == nullptr)
            unit.EndCurrentTarget();
        else
            unit.ApplyTarget(unit.PrimaryTarget);
    }
}
} // namespace

// Handles both taking and leaving: an index that names no unit empties the point and sets its
// Player to -1. Any applicant is dropped either way.
void GCoverpointUnit::SetOccupant(int32 unitIdx)
{
    // Must be stored before the neighbours are visited, since they work out their side from the
    // occupants around them, and this point is one of those.
    OccupantUnitIdx = unitIdx;
    ApplicantUnitIdx = -1;
    const GUnit* occupant = World.GetUnit(unitIdx);
    Player = occupant != nullptr ? occupant->Player : -1;
    const bool occupied = occupant != nullptr;
    // Copied: giving orders up may remove units, never cover points.
    const GArray<int32> neighbours = Neighbours;
    for (int32 other : neighbours)
    {
        auto* neighbour = dynamic_cast<GCoverpointUnit*>(World.GetUnit(other));
        // A neighbour with an occupant of its own keeps that occupant's side; only free ones are
        // worked out again.
        if (neighbour == nullptr || World.GetUnit(neighbour->OccupantUnitIdx) != nullptr)
            continue;
        // A free neighbour belongs to the side holding a point linked to it, or to -1 if none is
        // held. If several are held, the last in its list decides.
        neighbour->Player = -1;
        for (int32 next : neighbour->Neighbours)
        {
            const auto* around = dynamic_cast<const GCoverpointUnit*>(World.GetUnit(next));
            if (around == nullptr)
                continue;
            if (const GUnit* holder = World.GetUnit(around->OccupantUnitIdx))
                neighbour->Player = holder->Player;
        }
        if (!occupied)
            continue;
        for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
        {
            GUnit* unit = World.GetUnit(i);
            // Free cover beside a held point is closed to the holder's enemies, so units not
            // allied with the new occupant drop orders to go there. Allies keep theirs.
            if (unit != nullptr && !World.AreAllies(unit->Player, Player))
                GiveUpCoverOrder(*unit, other);
        }
    }
    if (!occupied)
        return;
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        GUnit* unit = World.GetUnit(i);
        // For the point itself, side makes no difference: everyone but the occupant gives up
        // heading here.
        if (unit != nullptr && i != unitIdx)
            GiveUpCoverOrder(*unit, WorldIdx);
    }
}

// True for points beyond the line that runs through the front point at right angles to the
// heading; height is ignored. With the cover at the origin and Dir 0 the front is at z 2, so a
// target at z 3 is inside and one at z 1 is not.
bool GCoverpointUnit::IsInProtectedArc(const GPoint3& point) const
{
    float dx = point.x - CoverFrontPosition.x, dz = point.z - CoverFrontPosition.z;
    const float lengthSq = dx * dx + dz * dz;
    // Avoids dividing by zero. A point exactly on the front gives a product of 0 and counts as
    // outside.
    if (lengthSq > 0.000001f)
    {
        const float length = std::sqrt(lengthSq);
        dx /= length;
        dz /= length;
    }
    return dx * GMath::Sin(Dir) + dz * GMath::Cos(Dir) > 0.0f;
}

// Answers as if the shooter already stood here: range, arc and the gunner's own test are all taken
// from this point's Pos, not from where the shooter is now.
bool GCoverpointUnit::CanFireFromCover(int32 targetIdx, int32 shooterIdx, int32 gunnerIdx) const
{
    const GUnit* target = World.GetUnit(targetIdx);
    const GUnit* shooter = World.GetUnit(shooterIdx);
    if (target == nullptr || shooter == nullptr || gunnerIdx < 0 || gunnerIdx >= shooter->GetGunners().GetCount())
        return false;
    const float range = shooter->GetGunnerMaxRange(gunnerIdx);
    const float dx = target->Pos.x - Pos.x, dy = target->Pos.y - Pos.y, dz = target->Pos.z - Pos.z;
    if (dx * dx + dy * dy + dz * dz > range * range || !IsInProtectedArc(target->Pos))
        return false;
    return shooter->GetGunners()[gunnerIdx]->CanHitUnitAt(targetIdx, &Pos);
}

void GCoverpointUnit::Deinit()
{
    // Lets the destructor and an explicit call both come here without the links and parent slots
    // being undone twice.
    if (Deinitialised)
        return;
    // The occupant is sent out while the point is still linked and known to its parent. One that
    // is dying is left alone.
    if (GUnit* occupant = World.GetUnit(OccupantUnitIdx); occupant != nullptr && !occupant->Dying)
        occupant->LeaveCover();
    Unlink();
    if (auto* parent = dynamic_cast<GContainerUnit*>(World.GetUnit(ParentUnitIdx)))
    {
        for (int32& index : parent->CoverpointIndices)
            if (index == WorldIdx)
                index = -1;
    }
    else if (ParentDoodadIdx >= 0)
    {
        GHeap<GWDoodad>& doodads = World.GetMapEntities().Doodads;
        if (doodads.IsValidIndex(ParentDoodadIdx))
            for (int32& index : doodads[ParentDoodadIdx].CoverUnits)
                if (index == WorldIdx)
                    index = -1;
    }
    GUnit::Deinit();
}

// --- Barriers and docks ---------------------------------------------------------------

void GBarrierUnit::SnapToGround()
{
    Pos.y = World.GetGroundHeight(Pos.x, Pos.z);
}

void GDockUnit::RefreshDockingPoint()
{
    // A dock rests on whichever is higher: water at 5 over terrain at 3 puts it at 5, while dry
    // ground above the water wins.
    Pos.y = MaxFloat(World.GetWaterHeight(Pos.x, Pos.z), World.GetTerrainHeight(Pos.x, Pos.z));
    if (Model == nullptr)
        return;
    GQuaternion rotation;
    rotation.FromAxisAngle(GVector3(0.0f, 1.0f, 0.0f), Dir);
    // The model has to be placed before the node is read, or the docking point would come from its
    // former position.
    Model->SetPositionAndRotation(Pos, rotation);
    const int32 node = Model->FindNode("dockpoint");
    if (node < 0)
        return;
    const GVector3 point = Model->GetNodePosition(node);
    DockingPoint = GPoint2(point.x, point.z);
}

void GDockUnit::Init(const GAUnit& descriptor)
{
    GUnit::Init(descriptor);
    RefreshDockingPoint();
}

void GDockUnit::Update(const GAUnit& descriptor)
{
    GUnit::Update(descriptor);
    RefreshDockingPoint();
}

void GDockUnit::CreateModelAndPlatform()
{
    GUnit::CreateModelAndPlatform();
    // Refreshed again because the docking point is read from the model, and earlier calls without
    // one return before setting it.
    RefreshDockingPoint();
}

// Steps half the distance from the docking point, opposite to the dock's heading. With Dir 0 and a
// distance of 10, the result lies 5 lower in z and at the same x.
GPoint2 GDockUnit::GetDockPosition(float distance) const
{
    const float away = WrapHeading(Dir + kPi);
    const float half = distance * 0.5f;
    return GPoint2(DockingPoint.x + half * GMath::Sin(away), DockingPoint.y + half * GMath::Cos(away));
}

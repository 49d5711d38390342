// A building's doors and entrances: the door units in the "door%d"
// openings, the hangar's doors that open once and stop blocking once their
// opening has played, the interior a side sees through the "#Vision"
// points, and a platform's entrance and roof doors.
#include <cmath>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "engine/include/IEngine.h"
#include "engine/scene/Model.h"
#include "game/entities/Descriptors.h"
#include "game/units/animation/ModelPose.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
const char* const kDoorUnit = "buildings/door_base.unit";
const char* const kEntranceDoorUnit = "units/entrance door.unit";
const char* const kRoofDoorUnit = "units/roof door.unit";
// Obstacle type bits of a hangar's inside, open and closed.
constexpr uint16 kInteriorOpen = 0x400;
constexpr uint16 kInteriorClosed = 0x410;
// An observer's eye over its position.
constexpr float kEyeHeight = 2.0f / 3.0f * 2.0f;

GBaseString<char> DoorNodeName(int32 i)
{
    // Door nodes are counted from zero, so the first opening is "door0".
    return GBaseString<char>::Formatted("door%d", i);
}

float HeadingOf(const GVector3& axis)
{
    // Matches the game's headings, where 0 is +z: an axis along +x gives a quarter turn. The
    // axis's height is ignored.
    return GMath::Atan2(axis.x, axis.z);
}
} // namespace

// --- Door models of the prototype ------------------------------------------------------

void GPBuildingUnit::LoadResources(GIEngine& engine, GUnitPrototypeRegistry& registry)
{
    DoorModelHandles.Clear();
    for (const GBaseString<char>& door : Doors)
    {
        uint32 handle = 0;
        // The handle starts at 0 and is still 0 if loading failed, which the next test relies on.
        engine.LoadModelPrototype(handle, door.CStr(), UnitModelScale, nullptr, 0, false);
        if (handle == 0)
            GLogger::Panic("Cannot load model '%s'", door.CStr());
        DoorModelHandles.Add(handle);
    }
    GPUnit::LoadResources(engine, registry);
}

void GPBuildingUnit::ReleaseResources()
{
    // Every handle taken in LoadResources is given back once. Without an engine the list is only
    // cleared.
    if (GIEngine* engine = GetResourceEngine())
        for (uint32 handle : DoorModelHandles)
            engine->ReleaseModelPrototype(handle);
    DoorModelHandles.Clear();
    GPUnit::ReleaseResources();
}

// --- Door units -----------------------------------------------------------------------

void GBuildingUnit::CreateDoorUnits()
{
    // Removing the earlier doors first lets this be called again without leaving a second set in
    // the openings.
    RemoveDoorUnits();
    if (Model == nullptr)
        return;
    GAUnit descriptor;
    descriptor.Name = kDoorUnit;
    descriptor.Player = Player;
    for (int32 i = 0; i < GetKindPrototype()->Doors.GetCount(); ++i)
    {
        const int32 node = Model->FindNode(DoorNodeName(i).CStr());
        if (node < 0)
            continue;
        GVector3 position, axis;
        Model->GetNodePositionAndAxis(node, position, axis);
        descriptor.Pos = GPoint2(position.x, position.z);
        descriptor.Dir = HeadingOf(axis);
        const int32 door = World.CreateUnit(descriptor);
        // Made by name: a missing prototype answers -1.
        GUnit* unit = World.GetUnit(door);
        if (unit == nullptr)
            continue;
        // The descriptor carries only x and z, so the node's full position, height included, is
        // written once the unit exists.
        unit->Pos = GPoint3(position.x, position.y, position.z);
        unit->Dir = WrapHeading(HeadingOf(axis));
        DoorUnitIndices.Add(door);
    }
}

void GBuildingUnit::PlaceDoorUnits()
{
    if (Model == nullptr)
        return;
    for (int32 i = 0; i < DoorUnitIndices.GetCount(); ++i)
    {
        GUnit* door = World.GetUnit(DoorUnitIndices[i]);
        const int32 node = Model->FindNode(DoorNodeName(i).CStr());
        if (door == nullptr || node < 0)
            continue;
        GVector3 position, axis;
        Model->GetNodePositionAndAxis(node, position, axis);
        door->Pos = GPoint3(position.x, position.y, position.z);
        door->Dir = WrapHeading(HeadingOf(axis));
    }
}

void GBuildingUnit::RemoveDoorUnits()
{
    // The building's own index is skipped so that it cannot remove itself, and doors that are
    // already gone are passed over.
    for (int32 door : DoorUnitIndices)
        if (door != WorldIdx && World.GetUnit(door) != nullptr)
            World.RemoveUnit(door);
    DoorUnitIndices.Clear();
}

void GBuildingUnit::PlaceDoorModels()
{
    if (Model == nullptr)
        return;
    const bool opened = DoorsOpen && DoorsUnblocked;
    for (int32 i = 0; i < DoorModels.GetCount(); ++i)
    {
        const int32 node = Model->FindNode(DoorNodeName(i).CStr());
        if (node < 0)
            continue;
        GVector3 position, axis;
        Model->GetNodePositionAndAxis(node, position, axis);
        GIModel* door = DoorModels[i];
        // Running through the whole length of sequence 0 takes a door that has not played its
        // opening to the end of it, so a hangar that is already open does not show shut doors.
        if (opened)
            door->AdvanceSequence(door->GetSequenceLengthByIndex(0));
        door->SetPosition(position);
        door->SetRotationFromAngles(HeadingOf(axis), 0.0f);
    }
}

// --- Entrances -----------------------------------------------------------------------

void GBuildingUnit::RefreshEntrancePoints()
{
    // These values stand when there is no model or no "entrance" node: the entrance is then the
    // building's own position with heading 0.
    EntrancePoint = Pos;
    EntranceDir = 0.0f;
    if (Model == nullptr)
        return;
    GVector3 position, axis;
    const int32 entrance = Model->FindNode("entrance");
    if (entrance >= 0)
    {
        Model->GetNodePositionAndAxis(entrance, position, axis);
        EntrancePoint = GPoint3(position.x, position.y, position.z);
        EntranceDir = WrapHeading(HeadingOf(axis));
    }
    if (GetKindPrototype()->BuildingType != BUILDINGTYPE_PLATFORM || entrance < 0)
        return;
    auto replace = [this](int32& door, const char* file, const GPoint3& at, float dir) {
        // The door made before, or brought back by a saved game, is moved
        // to the point, not made again: a new one would take heap indices
        // that the game never saved runs without. An index naming some
        // other unit is left to that unit.
        GUnit* kept = door >= 0 ? World.GetUnit(door) : nullptr;
        if (kept != nullptr && kept->GetPrototype()->FileName.CompareCStr(file, true) == 0)
        {
            const GPoint3 from = kept->Pos;
            kept->Pos = at;
            kept->Dir = dir;
            World.UpdateUnitOnParcel(door, from);
            return;
        }
        door = World.CreateUnitForPlayer(-1, file, at, dir, 1.0f, -1, "");
        if (GUnit* unit = World.GetUnit(door))
            unit->Pos.y = at.y;
        else
            door = -1;
    };
    replace(EntranceDoorUnitIdx, kEntranceDoorUnit, EntrancePoint, EntranceDir);
    const int32 roof = Model->FindNode("roofdoor");
    // Without a roof door the entrance door stays in place but is not given a destination here.
    if (roof < 0)
        return;
    Model->GetNodePositionAndAxis(roof, position, axis);
    RoofPoint = GPoint3(position.x, position.y, position.z);
    RoofDir = WrapHeading(HeadingOf(axis));
    replace(RoofDoorUnitIdx, kRoofDoorUnit, RoofPoint, RoofDir);
    // Looked up only after both doors are in place, because the calls above may change either
    // index.
    auto* entranceDoor = dynamic_cast<GBasePointUnit*>(World.GetUnit(EntranceDoorUnitIdx));
    auto* roofDoor = dynamic_cast<GBasePointUnit*>(World.GetUnit(RoofDoorUnitIdx));
    if (entranceDoor == nullptr || roofDoor == nullptr)
        return;
    // Each door names the other: if the entrance door is unit 40 and the roof door 41, the
    // entrance leads to 41 and the roof back to 40.
    entranceDoor->DestinationDoorIdx = RoofDoorUnitIdx;
    roofDoor->DestinationDoorIdx = EntranceDoorUnitIdx;
    entranceDoor->PlatformBuildingIdx = roofDoor->PlatformBuildingIdx = WorldIdx;
}

// --- Hangar doors ----------------------------------------------------------------------

bool GBuildingUnit::OpenHangarDoors()
{
    if (GetKindPrototype()->BuildingType != BUILDINGTYPE_HANGAR || DoorsOpen)
        return false;
    DoorsOpen = true;
    InteriorFlags = kInteriorOpen;
    for (int32 block : InteriorBlocks)
        World.SetBlockType(block, InteriorFlags);
    // The closed value is passed because it includes 0x10, which the open value 0x400 lacks, so
    // both bits are reported.
    World.SetUpdateFlags(kInteriorClosed);
    return true;
}

void GBuildingUnit::UnblockDoors()
{
    // Both the zero-length case and the end of the opening lead here; the flag keeps the removal
    // to one time.
    if (DoorsUnblocked)
        return;
    DoorsUnblocked = true;
    RemoveDoorUnits();
    for (int32 block : DoorBlocks)
        World.RemoveUnitBlock(block);
    DoorBlocks.Clear();
    // For a hangar opened by OpenHangarDoors this is 0x400 with 0x40 added, which makes 0x440.
    World.SetUpdateFlags(uint16(InteriorFlags | 0x40));
}

// Returns true while the opening is still playing. With a longest sequence of 0.1, the first call
// only stores the length, the next three step the phase to 0.05, 0 and -0.05, and the fifth
// unblocks the doors.
bool GBuildingUnit::StepDoorOpening(float longestSequence)
{
    if (!DoorsOpen || DoorsUnblocked || GModelPoseScope::Active())
        return false;
    // A duration of 0 means the opening has not been timed yet, so the length is taken once, on
    // the first step.
    if (OpeningDuration == 0.0f)
    {
        OpeningDuration = OpeningPhase = longestSequence;
        // Doors with nothing to play would keep the hangar shut for good.
        if (!(longestSequence > 0.0f))
            UnblockDoors();
        return false;
    }
    if (OpeningPhase < 0.0f)
    {
        UnblockDoors();
        return false;
    }
    OpeningPhase -= 0.05f;
    return true;
}

// --- The interior -----------------------------------------------------------------------

void GBuildingUnit::RefreshInteriorVisionPoints()
{
    InteriorVisionPoints.Clear();
    InteriorVisionRadius = 0.0f;
    if (Model == nullptr)
        return;
    GArray<GPoint3> points;
    GArray<uint16> indices;
    for (int32 node = 0; node < Model->GetNodeCount(); ++node)
    {
        const char* name = Model->GetNodeName(node);
        if (name == nullptr || GBaseString<char>(name).CompareCStr("#Vision", true) != 0)
            continue;
        points.Clear();
        Model->GetNodeMeshWorld(node, points, indices);
        // A node without mesh points still counts, with its own position as the single point to be
        // seen.
        if (points.IsEmpty())
        {
            const GVector3 at = Model->GetNodePosition(node);
            points.Add(GPoint3(at.x, at.y, at.z));
        }
        for (const GPoint3& p : points)
        {
            InteriorVisionPoints.Add(p);
            const float dx = p.x - Pos.x, dz = p.z - Pos.z;
            const float d = std::sqrt(dx * dx + dz * dz);
            // The radius is the flat distance from the building to its farthest point;
            // IsInteriorSeenBy uses it to pass over distant units. A point offset by 3 and 4 gives
            // 5.
            if (d > InteriorVisionRadius)
                InteriorVisionRadius = d;
        }
    }
}

// Looks for one allied unit that has one vision point within its sight range and a clear line to
// it, and stops at the first. Buildings, mines, bombs and units that are abandoned, stored, dying
// or dead do not look.
bool GBuildingUnit::IsInteriorSeenBy(int32 player) const
{
    if (World.IsEditMode() && World.RevealAll)
        return true;
    // A building without vision points is never seen inside, apart from the revealed edit mode
    // above.
    if (!GetUnitLogic().HasGameLogic() || InteriorVisionPoints.IsEmpty())
        return false;
    GICombatLogic& logic = GetCombatLogic();
    for (int32 i = 0; i < World.UnitHeap.GetCount(); ++i)
    {
        const GUnit* unit = World.GetUnit(i);
        if (unit == nullptr || i == WorldIdx || unit->Abandoned || unit->Stored || unit->Dying || unit->Dead)
            continue;
        const GPUnit* kind = unit->GetPrototype();
        if (kind->IsTankMine() || kind->IsBomb() || kind->IsBuilding() || !World.AreAllies(unit->Player, player))
            continue;
        const float range = unit->GetSightRange(0);
        if (range <= 0.0f)
            continue;
        const float dx = unit->Pos.x - Pos.x, dz = unit->Pos.z - Pos.z;
        const float reach = InteriorVisionRadius + range;
        // Beyond the sum of both distances no point can be in range, so the unit's points need no
        // check. With a radius of 5 and a sight range of 20, a unit 26 away is skipped.
        if (dx * dx + dz * dz > reach * reach)
            continue;
        const GPoint3 eye(unit->Pos.x, unit->Pos.y + kEyeHeight, unit->Pos.z);
        for (const GPoint3& point : InteriorVisionPoints)
        {
            const float px = point.x - eye.x, py = point.y - eye.y, pz = point.z - eye.z;
            // The distance is tested first, so a line of sight is traced only to points nearer
            // than the range. Here height counts, measured from the eye and not from the unit's
            // feet.
            if (px * px + py * py + pz * pz < range * range && logic.LineOfSight(eye, point, i, WorldIdx))
                return true;
        }
    }
    return false;
}

// The world's live units: the unit heap, creation and removal, and the
// parcel grid of 16-unit cells that area searches read. These are world
// operations written with the units' code, which they need whole.
#include <algorithm>
#include <bit>
#include <cmath>

#include "core/base/Logger.h"
#include "core/templates/IndexMarks.h"
#include "game/entities/Descriptors.h"
#include "game/entities/Wires.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/units/roster/UnitRebuild.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/state/SideColours.h"
#include "game/world/base/World.h"

namespace
{
int32 IndexOf(const GArray<int32>& list, int32 value)
{
    for (int32 i = 0; i < list.GetCount(); ++i)
        if (list[i] == value)
            return i;
    return -1;
}
} // namespace

int32 GWorld::CreateUnit(const GAUnit& descriptor)
{
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    if (prototypes == nullptr)
    {
        GLogger::Message(0, "Unit prototypes: none installed");
        return -1;
    }
    const char* name = descriptor.Name.CStr() != nullptr ? descriptor.Name.CStr() : "";
    GPUnit* prototype = prototypes->FindPrototype(name, true, true);
    if (prototype == nullptr)
        return -1;
    const int32 index = UnitHeap.Add();
    if (index < 0)
        return -1;
    prototype->AddRef();
    GUnit* unit = prototype->CreateUnit(index, *this);
    UnitHeap[index] = unit;
    unit->Init(descriptor);
    const int32 player = descriptor.Player;
    CountCivilian(*unit);
    const float x = descriptor.Pos.x;
    const float z = descriptor.Pos.y;
    GLogger::Message(1, "Creating unit for player %d class %s WorldIdx %d x: %g [%08X] z: %g [%08X]", player, name,
                     index, double(x), std::bit_cast<uint32>(x), double(z), std::bit_cast<uint32>(z));
    return index;
}

int32 GWorld::CreateUnitForPlayer(int32 player, const char* prototypeFile, const GPoint3& position, float dir,
                                  float hitPoints, int32 ownerIdx, const char* scriptId)
{
    GAUnit descriptor;
    descriptor.Player = player;
    descriptor.Name = prototypeFile;
    descriptor.Pos = GPoint2(position.x, position.z);
    descriptor.Yrel = position.y;
    descriptor.Dir = dir;
    descriptor.HP = hitPoints;
    descriptor.ScriptID = scriptId;
    const int32 index = CreateUnit(descriptor);
    if (index >= 0)
        UnitHeap[index]->OwnerUnitIdx = ownerIdx;
    return index;
}

int32 GWorld::CreateBarrier(int32 ownerIdx, float x, float z, float size)
{
    const GUnit* owner = GetUnit(ownerIdx);
    if (owner == nullptr ||
        !(owner->GetPrototype()->IsVehicle() || owner->GetPrototype()->UnitType == UNITTYPE_GAS_GRENADE))
        return -1;
    static const struct
    {
        float Below;
        const char* File;
    } kBarriers[] = {
        {5.0f, "units/misc/barrier_size_0.unit"},   {12.0f, "units/misc/barrier_size_10.unit"},
        {14.5f, "units/misc/barrier_size_14.unit"}, {15.5f, "units/misc/barrier_size_15.unit"},
        {16.5f, "units/misc/barrier_size_16.unit"}, {17.5f, "units/misc/barrier_size_17.unit"},
        {22.5f, "units/misc/barrier_size_20.unit"}, {30.0f, "units/misc/barrier_size_25.unit"},
    };
    const char* file = "units/misc/barrier_size_36.unit";
    for (const auto& barrier : kBarriers)
        if (size < barrier.Below)
        {
            file = barrier.File;
            break;
        }
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    GPBarrierUnit* prototype =
        prototypes != nullptr ? dynamic_cast<GPBarrierUnit*>(prototypes->FindPrototype(file, true, true)) : nullptr;
    if (prototype == nullptr)
        return -1;
    const int32 index = UnitHeap.Add();
    if (index < 0)
        return -1;
    GAUnit descriptor;
    descriptor.Name = file;
    descriptor.Pos = GPoint2(x, z);
    descriptor.Dir = 0.0f;
    prototype->AddRef();
    GUnit* unit = prototype->CreateUnit(index, *this);
    UnitHeap[index] = unit;
    unit->Init(descriptor);
    return index;
}

void GWorld::ReplaceUnitByPrototype(int32 index, const char* prototypeFile, bool pay)
{
    GUnit* old = GetUnit(index);
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    if (old == nullptr || prototypes == nullptr)
        return;
    // Looked up first: a missing prototype must not cost the old unit.
    GPUnit* prototype = prototypes->FindPrototype(prototypeFile, true, true);
    if (prototype == nullptr)
        return;
    const int32 player = old->Player;
    if (pay && player >= 0 && player < kPlayerCount)
    {
        const GPUnit* equipment = prototypes->FindPrototype(prototype->MountedEquipment.CStr(), false, true);
        const int32 price = equipment != nullptr ? equipment->Price : 0;
        if (Players[player].Money < price)
            return;
        Players[player].SpendMoney(uint32(price));
    }
    GAUnit descriptor;
    descriptor.Name = prototypeFile;
    descriptor.AIGroup = old->AIGroup;
    descriptor.Behavior = old->Behavior;
    descriptor.ActiveUnitState = old->UnitStateProperties.ActiveState;
    descriptor.Dir = old->Dir;
    descriptor.HP = old->HP;
    descriptor.Player = old->Player;
    descriptor.Pos = GPoint2(old->Pos.x, old->Pos.z);
    descriptor.ScriptID = old->ScriptID;
    descriptor.XP = old->XP;
    // An emptied container loses its group: kept from before.
    const int32 group = old->GroupID;
    // Carried units leave first, always the first of them, and board the
    // new unit again in their order: none is left naming a container
    // that no longer holds it.
    GArray<int32> carried;
    if (auto* container = dynamic_cast<GContainerUnit*>(old))
        while (!container->StoredUnits.IsEmpty())
        {
            const int32 first = container->StoredUnits[0].Idx;
            if (!container->Unload(first))
                break;
            carried.Add(first);
        }
    GUnit* unit = RebuildUnitAt(*this, index, *prototype, descriptor);
    unit->GroupID = group;
    for (int32 stored : carried)
        unit->StoreUnit(stored);
}

GUnit* RebuildUnitAt(GWorld& world, int32 index, GPUnit& prototype, const GAUnit& descriptor)
{
    GUnit* old = world.GetUnit(index);
    if (old == nullptr)
        return nullptr;
    const int32 color = old->Color;
    const GSelectionData selection = old->GetSelectionData();
    world.RemoveUnitFromParcelsAt(index, old->Pos.x, old->Pos.z);
    old->Deinit();
    delete old;
    prototype.AddRef();
    GUnit* unit = prototype.CreateUnit(index, world);
    world.UnitHeap[index] = unit;
    unit->Init(descriptor);
    unit->Update(descriptor);
    // The old unit left the civilians; a civilian soldier in its place
    // joins them again.
    world.CountCivilian(*unit);
    unit->Color = color;
    if (GIModel* model = unit->GetModel())
        ApplySideColour(*model, color);
    unit->SetSelectionData(selection);
    return unit;
}

namespace
{
// An order (byTask) or a gunner's target on the target unit.
bool AttacksUnit(const GTarget* order, int32 target, bool byTask = true)
{
    return order != nullptr &&
           (!byTask || order->Task == TARGET_TASK_ATTACK || order->Task == TARGET_TASK_ATTACK_HOLDMOVE) &&
           order->Type == TARGET_TYPE_UNIT && order->UnitIdx == target;
}

void Drop(GTarget*& order)
{
    order->Release();
    order = nullptr;
}
} // namespace

void GWorld::CancelAttacksOnUnit(int32 target, int32 player)
{
    for (int32 i = UnitHeap.FindNextUsed(-1); i >= 0; i = UnitHeap.FindNextUsed(i))
    {
        GUnit* unit = UnitHeap[i];
        if ((player != -1 && unit->Player != player) || unit->OwnerUnitIdx != -1)
            continue;
        const GPUnit* prototype = unit->GetPrototype();
        if (prototype->IsWaster() || prototype->IsProjectile())
            continue;
        bool cleared = false;
        if (AttacksUnit(unit->PrimaryTarget, target))
        {
            Drop(unit->PrimaryTarget);
            cleared = true;
        }
        if (AttacksUnit(unit->CurrentTarget, target))
        {
            Drop(unit->CurrentTarget);
            cleared = true;
        }
        // The guns stop too, or they would go on firing at the target.
        for (GGunner* gunner : unit->GetGunners())
            if (!gunner->AimOnly && AttacksUnit(gunner->ShotTarget, target, false))
                gunner->StopShooting();
        if (cleared)
            unit->CalcAI = true;
    }
}

namespace
{
void DestroyUnit(GWorld& world, int32 index)
{
    GUnit* unit = world.UnitHeap[index];
    world.RemoveUnitFromParcelsAt(index, unit->Pos.x, unit->Pos.z);
    // Its wire points go with it, before its slot can name another unit;
    // a helicopter's rope with its free foot too.
    if (auto* vehicle = dynamic_cast<GVehicleUnit*>(unit))
        vehicle->RemoveDescendWires();
    GWireOps::RemoveUnitWirePoints(world, index);
    unit->Deinit();
    // Deinit may remove other units (the equipment carried), never this one.
    world.UnitHeap[index] = nullptr;
    world.UnitHeap.Remove(index);
    delete unit;
}
} // namespace

void GWorld::RemoveUnit(int32 index)
{
    GUnit* unit = GetUnit(index);
    if (unit == nullptr)
        return;
    GLogger::Message(1, "Remove unit from player %d class %s WorldIdx %d x: %g z: %g", unit->Player,
                     unit->GetPrototype()->FileName.CStr(), index, double(unit->Pos.x), double(unit->Pos.z));
    DestroyUnit(*this, index);
}

void GWorld::SafeRemoveUnit(int32 index)
{
    GUnit* unit = GetUnit(index);
    if (unit == nullptr)
        return;
    GLogger::Message(1, "(Safe)Remove unit from player %d class %s WorldIdx %d x: %g z: %g", unit->Player,
                     unit->GetPrototype()->FileName.CStr(), index, double(unit->Pos.x), double(unit->Pos.z));
    // Letting the unit out of its container is the containers' work; until
    // it exists the link is simply cut.
    unit->OwnerUnitIdx = -1;
    unit->Stored = false;
    if (GetUnit(index) != nullptr)
        DestroyUnit(*this, index);
}

void GWorld::RemoveAllUnits()
{
    for (int32 i = UnitHeap.FindNextUsed(-1); i >= 0; i = UnitHeap.FindNextUsed(i))
        RemoveUnit(i);
    UnitHeap.Reset();
    CivilianCount = 0;
}

namespace
{
// Map positions come from other players' files: a bound that is not a
// number or lies far outside gives an empty or clamped range, never a cell
// outside the grid.
int32 FirstCell(float low, int32 cells)
{
    if (!(low >= 0.0f))
        return 0;
    const float cell = low / float(kParcelCells);
    return cell >= float(cells) ? cells : int32(cell);
}

int32 LastCell(float high, float size, int32 cells)
{
    if (high >= size)
        return cells - 1;
    // The integer part: a bound less than a cell below 0 still gives
    // column 0, so a search centred just off the map's low edge finds the
    // units at the edge; a whole cell below (or no number) touches none.
    if (!(high > -float(kParcelCells)))
        return -1;
    const int32 cell = int32(high / float(kParcelCells));
    return cell < cells ? cell : cells - 1;
}
} // namespace

namespace
{
// The area search's marks by unit index, all clear between searches.
thread_local GIndexMarks tAreaMarks;
} // namespace

void GWorld::GetParcelRange(float x, float z, float r, int32 range[4]) const
{
    const int32 columns = UnitGrid.GetWidth();
    const int32 rows = UnitGrid.GetHeight();
    range[0] = FirstCell(x - r, columns);
    range[1] = LastCell(x + r, float(Width), columns);
    range[2] = FirstCell(z - r, rows);
    range[3] = LastCell(z + r, float(Height), rows);
}

void GWorld::AddUnitToParcels(int32 index)
{
    GUnit* unit = GetUnit(index);
    if (unit == nullptr || !unit->IsParcelTrackedKind())
        return;
    int32 range[4];
    GetParcelRange(unit->Pos.x, unit->Pos.z, unit->GetCollisionRadius(), range);
    for (int32 row = range[2]; row <= range[3]; ++row)
        for (int32 column = range[0]; column <= range[1]; ++column)
        {
            GArray<int32>& list = UnitGrid(column, row).Indices;
            if (IndexOf(list, index) < 0)
                list.Add(index);
        }
}

void GWorld::RemoveUnitFromParcelsAt(int32 index, float x, float z)
{
    GUnit* unit = GetUnit(index);
    if (unit == nullptr || !unit->IsParcelTrackedKind())
        return;
    int32 range[4];
    GetParcelRange(x, z, unit->GetCollisionRadius(), range);
    for (int32 row = range[2]; row <= range[3]; ++row)
        for (int32 column = range[0]; column <= range[1]; ++column)
        {
            GArray<int32>& list = UnitGrid(column, row).Indices;
            const int32 at = IndexOf(list, index);
            if (at >= 0)
                list.Remove(at);
        }
}

void GWorld::RemoveUnitFromCurrentParcels(int32 index)
{
    if (GUnit* unit = GetUnit(index))
        RemoveUnitFromParcelsAt(index, unit->Pos.x, unit->Pos.z);
}

bool GWorld::IsUnitInParcel(int32 column, int32 row, int32 index) const
{
    if (column < 0 || row < 0 || column >= UnitGrid.GetWidth() || row >= UnitGrid.GetHeight())
        return false;
    return IndexOf(UnitGrid(column, row).Indices, index) >= 0;
}

void GWorld::UpdateUnitOnParcel(int32 index, const GPoint3& previous)
{
    GUnit* unit = GetUnit(index);
    if (unit == nullptr)
        return;
    if (!std::isfinite(unit->Pos.x) || !std::isfinite(unit->Pos.y) || !std::isfinite(unit->Pos.z))
        GLogger::Panic("Unit Pos is not finite:%d", index);
    if (!unit->IsParcelTrackedKind())
        return;
    if (unit->Pos.x == previous.x && unit->Pos.z == previous.z)
        return;
    const float r = unit->GetCollisionRadius();
    int32 before[4];
    int32 after[4];
    GetParcelRange(previous.x, previous.z, r, before);
    GetParcelRange(unit->Pos.x, unit->Pos.z, r, after);
    if (before[0] == after[0] && before[1] == after[1] && before[2] == after[2] && before[3] == after[3])
        return;
    RemoveUnitFromParcelsAt(index, previous.x, previous.z);
    AddUnitToParcels(index);
}

void GWorld::GetUnitsInArea(float x, float z, float radius, bool inTheAir, const GArray<int32>* leaveOut,
                            GArray<int32>& result, bool includeMoving) const
{
    int32 range[4];
    GetParcelRange(x, z, radius, range);
    const int32 first = result.GetCount();
    // Room for every listing at once: a crowd's list would grow through a
    // dozen copies.
    int32 listed = 0;
    for (int32 row = range[2]; row <= range[3]; ++row)
        for (int32 column = range[0]; column <= range[1]; ++column)
            listed += UnitGrid(column, row).Indices.GetCount();
    if (first + listed > result.GetCapacity())
        result.Reserve(first + listed);
    // A parcel lists its units in the order they moved in, which a saved
    // game does not keep: the found ones go in index order. Each is marked
    // by its index and the marks read out in order, so a unit over several
    // parcels is kept once, and once found is not tested again.
    GIndexMarks& marks = tAreaMarks;
    for (int32 row = range[2]; row <= range[3]; ++row)
        for (int32 column = range[0]; column <= range[1]; ++column)
            for (int32 index : UnitGrid(column, row).Indices)
            {
                if (index < 0)
                    continue;
                if (marks.IsMarked(index))
                    continue;
                const GUnit* unit = GetUnit(index);
                if (unit == nullptr || unit->Hidden || unit->Dying || unit->InTheAir != inTheAir)
                    continue;
                if (!includeMoving && unit->IsMoving())
                    continue;
                if (leaveOut != nullptr && IndexOf(*leaveOut, index) >= 0)
                    continue;
                const float dx = unit->Pos.x - x;
                const float dz = unit->Pos.z - z;
                const float reach = unit->GetCollisionRadius() + radius;
                if (!(reach * reach > dx * dx + dz * dz))
                    continue;
                marks.Mark(index);
            }
    // One the caller already listed is not added again.
    marks.TakeAscending([&](int32 index) {
        bool listed = false;
        for (int32 k = 0; k < first && !listed; ++k)
            listed = result[k] == index;
        if (!listed)
            result.Add(index);
    });
}

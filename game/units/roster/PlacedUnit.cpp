/*
 * Ties a placed unit's description, GWUnit, to the live GUnit that the world holds under UnitIdx.
 * Validate settles the name and gear, the first Refresh of a visible record creates the live unit,
 * and later refreshes push the description into it. Picking, ray distance and frame tests read the
 * live unit, while the kind tests read the prototype found by name. Selection lives in Flags and
 * is handed down through the stored units. The restorers at the end fill the world's unit and
 * building heaps from an archive.
 */
#include "game/units/kinds/PlacedUnit.h"

#include <cstring>

#include "core/base/Logger.h"
#include "core/geometry/Bounds.h"
#include "engine/scene/Model.h"
#include "game/entities/ArchiveKinds.h"
#include "game/entities/EntityArchive.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
// Looks a prototype up without loading its resources and without a log
// line.
GPUnit* LookUp(const char* name)
{
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    if (prototypes == nullptr || name == nullptr)
        return nullptr;
    return prototypes->FindPrototype(name, false, false);
}

// True when the last path component has a '.'.
bool HasExtension(const char* name)
{
    // Only the part after the last slash of either sort counts: "maps.old/tank" has no extension,
    // "maps/tank.unit" has one.
    const char* last = name;
    for (const char* c = name; *c != 0; ++c)
        if (*c == '/' || *c == '\\')
            last = c + 1;
    return std::strchr(last, '.') != nullptr;
}

// Indices in StoredUnits refer to this heap, not to the heap of placed buildings. Null when there
// is no world.
GHeap<GWUnit>* PlacedUnitHeap()
{
    GWorld* world = GetWorld();
    return world != nullptr ? &world->GetPlacedUnits() : nullptr;
}
} // namespace

// The name is looked up on each call and nothing is cached, so a changed Name takes effect at once
// in every kind test.
const GPUnit* GWUnit::FindPrototype() const
{
    return LookUp(Name.CStr());
}

GUnit* GWUnit::GetLiveUnit() const
{
    GWorld* world = GetWorld();
    return world != nullptr ? world->GetUnit(UnitIdx) : nullptr;
}

bool GWUnit::IsUserPlaced() const
{
    return !IsCoverpoint();
}

// A record whose prototype cannot be found counts as selectable, because IsCoverpoint answers
// false for it.
bool GWUnit::IsSelectable() const
{
    return !IsCoverpoint();
}

// The parentheses around Test matter: without them the || chain of IsAircraft would split from the
// null check, and the second comparison would read through a null prototype.
#define G_KIND_TEST(Method, Test)                                                                                     \
    bool GWUnit::Method() const                                                                                        \
    {                                                                                                                  \
        const GPUnit* prototype = FindPrototype();                                                                     \
        return prototype != nullptr && (Test);                                                                         \
    }
G_KIND_TEST(IsBuilding, prototype->IsBuilding())
G_KIND_TEST(IsInfantry, prototype->IsInfantry())
G_KIND_TEST(IsVehicle, prototype->IsVehicle())
G_KIND_TEST(IsCoverpoint, prototype->IsCoverpoint())
G_KIND_TEST(IsDock, prototype->IsDock())
G_KIND_TEST(IsAircraft, prototype->UnitType == UNITTYPE_TRANSPORT_HELICOPTER ||
                            prototype->UnitType == UNITTYPE_ASSAULT_HELICOPTER ||
                            prototype->UnitType == UNITTYPE_TRANSPORT_AIRPLANE ||
                            prototype->UnitType == UNITTYPE_ASSAULT_AIRPLANE ||
                            prototype->UnitType == UNITTYPE_ANTITANK_AIRPLANE)
#undef G_KIND_TEST

bool GWUnit::Validate(bool building)
{
    // A bare name is completed to a path, so "tank" becomes "units/tank.unit"; a name that already
    // has an extension is left as it is.
    if (!HasExtension(Name.IsEmpty() ? "" : Name.CStr()))
        Name = GBaseString<char>("units/") + Name + ".unit";
    const GPUnit* prototype = FindPrototype();
    if (prototype == nullptr)
    {
        GWorld* world = GetWorld();
        // The answer replaces Name, and an empty answer drops the record. Without a world the name
        // stays and the second lookup below decides.
        if (world != nullptr)
            Name = world->QueryMissingAsset(building ? 6 : 5, building ? "Building" : "Unit", Name.CStr(), 0);
        if (Name.IsEmpty())
            return false;
        // A kept or replaced name that still names no prototype would leave
        // the record without a live unit: it is dropped instead.
        prototype = FindPrototype();
        if (prototype == nullptr)
        {
            GLogger::Warning("Placed unit \"%s\" dropped: no such unit", Name.CStr());
            return false;
        }
    }
    // Unsuitable gear costs the unit only its gear, not its place. The prototype is not null here,
    // since both failing lookups have returned.
    if (!OwnedGear.IsEmpty() && !prototype->CanUseEquipment(LookUp(OwnedGear.CStr())))
        OwnedGear = "";
    return true;
}

void GWUnit::InitializeInternal(int32)
{
    GWorld* world = GetWorld();
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    GPUnit* prototype = prototypes != nullptr ? prototypes->FindPrototype(Name.CStr(), false, true) : nullptr;
    if (prototype != nullptr && prototype->IsHero())
    {
        // The floor has to be applied before CreateUnit, which is given this description. If level
        // 4 stood at 400, a hero with 150 would be raised to 400 and one with 900 would keep 900.
        const float level4 = float(GetGameVariables().XpLevel_4);
        if (XP < level4)
            XP = level4;
    }
    // A missing world and a failed creation both end as a negative index, which is fatal, so a
    // name that Validate refused must not get this far.
    const int32 index = world != nullptr ? world->CreateUnit(*this) : -1;
    if (index < 0)
        GLogger::Panic("Unable to create unit");
    // Must be set before GetLiveUnit, which finds the unit through this index.
    UnitIdx = index;
    const GUnit* unit = GetLiveUnit();
    GIModel* model = unit != nullptr ? unit->GetModel() : nullptr;
    // Remembered here so that Refresh can mark the ground heights dirty without searching the
    // model for the node each time.
    HasPlatform = model != nullptr && model->FindNode("#Platform") >= 0;
}

void GWUnit::Refresh()
{
    // Done once per record, at its first refresh. Indices that go bad later are not removed from
    // the list; GetStoredUnit answers null for them.
    if (!StoredUnitsValidated)
    {
        ValidateStoredUnits();
        StoredUnitsValidated = true;
    }
    // Forgetting the applied state on deselection makes the next selection count as pending again
    // in IsSelectionPending.
    if ((Flags & FlagSelected) == 0)
        AppliedSelection = 0;
    GWorld* world = GetWorld();
    if (HasPlatform && world != nullptr)
        world->GroundHeightsDirty = true;
    // An existing live unit is updated even when the record is hidden; Hidden below only holds
    // back the creation of a new one.
    if (GUnit* unit = GetLiveUnit())
    {
        unit->Update(*this);
        return;
    }
    if (Hidden)
        return;
    InitializeInternal(-1);
    Active = 1;
    // The unit is looked up again because InitializeInternal has just set UnitIdx.
    if (GUnit* unit = GetLiveUnit())
        unit->Update(*this);
}

void GWUnit::ValidateStoredUnits()
{
    const GHeap<GWUnit>* heap = PlacedUnitHeap();
    // The index advances only past entries that are kept. With 7, 99, 12 and 99 invalid, removing
    // position 1 puts 12 there, and it is tested next instead of being skipped. Without a world no
    // entry can be confirmed, so all are removed.
    for (int32 i = 0; i < StoredUnits.GetCount();)
    {
        const int32 index = StoredUnits[i];
        if (heap != nullptr && heap->IsValidIndex(index))
        {
            ++i;
            continue;
        }
        StoredUnits.Remove(i);
        GLogger::Warning("Invalid stored unit removed!");
    }
}

bool GWUnit::IsPickable() const
{
    const GUnit* unit = GetLiveUnit();
    if (unit == nullptr)
        return false;
    // Cover points and base points have no model to point at: they are
    // picked by their position.
    const GPUnit* prototype = unit->GetPrototype();
    if (unit->GetModel() == nullptr && !prototype->IsCoverpoint() && !prototype->IsBasePoint())
        return false;
    // GetWorld needs no null check, since the live unit was found through it. A unit whose owner
    // exists cannot be picked by itself.
    if (GetWorld()->GetUnit(unit->OwnerUnitIdx) != nullptr)
        return false;
    return !unit->Hidden && unit->Selectable;
}

float GWUnit::GetRayDistance(const GEntityRay& ray, GVector3& point) const
{
    (void)point;
    const GUnit* unit = GetLiveUnit();
    if (unit == nullptr)
        return GEntity::GetRayDistance(ray, point);
    const GPUnit* prototype = unit->GetPrototype();
    const GRay pickRay(ray.Origin, ray.Direction);
    // The result is a squared distance: a ray passing 3 units from the position gives 9.
    // Comparisons with it must use squared values too.
    if (prototype->IsCoverpoint() || prototype->IsBasePoint())
        return pickRay.DistanceSqrToPoint(GVector3(unit->Pos.x, unit->Pos.y, unit->Pos.z));
    GIModel* model = unit->GetModel();
    if (model == nullptr)
        return GEntity::GetRayDistance(ray, point);
    // A building or dock is hit only where its own shape is; any other
    // unit is as near as the ray passes its model's centre.
    if (prototype->IsBuilding() || prototype->IsDock())
        return model->HitsRay(pickRay) ? 0.0f : GEntity::GetRayDistance(ray, point);
    return model->RayDistanceSqr(pickRay);
}

bool GWUnit::HitTest(const GVector4* planes, int32 count) const
{
    const GUnit* unit = GetLiveUnit();
    // The loops below read exactly four planes, so fewer are refused and further ones are ignored.
    if (unit == nullptr || count < 4)
        return false;
    if (unit->GetPrototype()->IsBasePoint())
    {
        const GVector3 at(unit->Pos.x, unit->Pos.y, unit->Pos.z);
        // A point is inside only when it is strictly on the positive side of all four planes. For
        // the plane (1, 0, 0, -5), x = 7 gives 2 and passes, while x = 5 gives 0 and fails.
        for (int32 i = 0; i < 4; ++i)
            if (planes[i].x * at.x + planes[i].y * at.y + planes[i].z * at.z + planes[i].w <= 0.0f)
                return false;
        return true;
    }
    GIModel* model = unit->GetModel();
    if (model == nullptr)
        return false;
    // The planes are laid end to end as x, y, z, w, so the w of plane 2 is at index 11.
    float values[16];
    for (int32 i = 0; i < 4; ++i)
    {
        values[4 * i] = planes[i].x;
        values[4 * i + 1] = planes[i].y;
        values[4 * i + 2] = planes[i].z;
        values[4 * i + 3] = planes[i].w;
    }
    return model->IsPositionInPlanes(values);
}

void GWUnit::RefreshSelection()
{
    if (!IsSelectable())
        Flags &= ~uint32(FlagSelected);
    // The selection counts as applied only when a visible live unit can show it; otherwise the old
    // value stays and IsSelectionPending can still report it.
    if (GetLiveUnit() != nullptr && !Hidden)
        AppliedSelection = int32(Flags & FlagSelected);
}

// Hands the selected flag down through every level of stored units. An unselected unit changes
// nothing below it; clearing is left to ClearChildSelection. The recursion needs storage without
// cycles, so no unit may hold itself, even indirectly.
void GWUnit::PropagateSelection()
{
    const uint32 selection = Flags & FlagSelected;
    if (selection == 0)
        return;
    for (int32 i = 0; i < GetStoredUnitCount(); ++i)
        if (GWUnit* stored = GetStoredUnit(i))
        {
            // Replaces the selection bit alone and keeps the stored unit's other flags.
            stored->Flags = (stored->Flags & ~uint32(FlagSelected)) | selection;
            stored->PropagateSelection();
        }
}

// Clears the bit on all levels below but not on this unit, whose own flag the caller handles.
void GWUnit::ClearChildSelection()
{
    for (int32 i = 0; i < GetStoredUnitCount(); ++i)
        if (GWUnit* stored = GetStoredUnit(i))
        {
            stored->Flags &= ~uint32(FlagSelected);
            stored->ClearChildSelection();
        }
}

bool GWUnit::IsSelectionPending() const
{
    return IsSelected() && AppliedSelection == 0;
}

namespace
{
// Runs an edit of the description and re-files the live unit in the
// parcel grid from where it stood before.
template <typename Edit> void EditAndRefile(GWUnit& description, Edit edit)
{
    // The position is copied before the edit runs, because the edit may move the unit and the grid
    // needs the place it is leaving.
    const GUnit* before = description.GetLiveUnit();
    const GPoint3 previous = before != nullptr ? before->Pos : GPoint3(0.0f, 0.0f, 0.0f);
    edit();
    // Without a live unit only the description changes and the grid is left alone.
    if (description.GetLiveUnit() != nullptr)
        GetWorld()->UpdateUnitOnParcel(description.UnitIdx, previous);
}
} // namespace

void GWUnit::Move(const GVector2& offset, bool step, bool refresh, bool clip)
{
    // The qualified call reaches the base class's move; an unqualified one would call this method
    // again without end.
    EditAndRefile(*this, [&] { GAUnit::Move(offset, step, refresh, clip); });
}

void GWUnit::Transform(const GVector2& offset, const GEntity& reference, bool whole, bool refresh)
{
    EditAndRefile(*this, [&] { GAUnit::Transform(offset, reference, whole, refresh); });
}

// Answers null for a position outside the list and for an index the heap no longer holds, so walks
// over GetStoredUnitCount must test each result.
GWUnit* GWUnit::GetStoredUnit(int32 i)
{
    GHeap<GWUnit>* heap = PlacedUnitHeap();
    if (heap == nullptr || i < 0 || i >= StoredUnits.GetCount() || !heap->IsValidIndex(StoredUnits[i]))
        return nullptr;
    return &(*heap)[StoredUnits[i]];
}

int32 GWUnit::GetStoredUnitIdx(int32 i) const
{
    return i >= 0 && i < StoredUnits.GetCount() ? StoredUnits[i] : -1;
}

// Returns the position in StoredUnits, not the heap index passed in. Neither duplicates nor
// invalid indices are refused here.
int32 GWUnit::AddStoredUnit(int32 index)
{
    StoredUnits.Add(index);
    return StoredUnits.GetCount() - 1;
}

void GWUnit::SetStoredUnitIdx(int32 i, int32 index)
{
    if (i >= 0 && i < StoredUnits.GetCount())
        StoredUnits[i] = index;
}

int32 GWUnit::GetStoredUnitCount() const
{
    return StoredUnits.GetCount();
}

// An ordinary method that must be called explicitly. It removes the live unit from the world and
// then resets the index, so that this record no longer refers to a slot another unit may take.
void GWUnit::Destructor()
{
    GLogger::Message(0, "RemoveUnit %d ", UnitIdx);
    if (GWorld* world = GetWorld())
        world->RemoveUnit(UnitIdx);
    UnitIdx = -1;
}

// The pointer leads into the StoredTmpUnits array itself, so do not hold it while the array may
// grow or shrink.
GWUnit* GWTmpUnit::GetStoredUnit(int32 i)
{
    return i >= 0 && i < StoredTmpUnits.GetCount() ? &StoredTmpUnits[i] : nullptr;
}

// --- The archive restorers. -------------------------------------------------
namespace
{
// One class serves both record kinds; the flag chooses the heap, the archive lists and the
// progress step together, and these must stay matched.
class GPlacedUnitRestorer : public GIArchiveKindRestorer
{
public:
    explicit GPlacedUnitRestorer(bool buildings) : Buildings(buildings) {}

    void Restore(const GAWorld& archive, GWorld& world) override
    {
        GHeap<GWUnit>& heap = Buildings ? world.GetPlacedBuildings() : world.GetPlacedUnits();
        // An older map section may have filled the heap already.
        if (heap.GetUsedCount() != 0)
            return;
        const GArray<GAUnit>& records = Buildings ? archive.Buildings : archive.Units;
        const int32 step = Buildings ? 4 : 3;
        const int32 total = records.GetCount() + 54;
        // The callback holds the world by reference but copies step and total. The total is larger
        // than the record count: 100 records give 154.
        GRestoreHeap(heap, Buildings ? archive.BuildingHeap : archive.UnitHeap, records, Buildings,
                     [&world, step, total] { world.ReportLoadProgress(step, total, false); });
    }

private:
    bool Buildings;
};

// The installer hands out the addresses of these two objects, so they live at file scope rather
// than inside a function call.
GPlacedUnitRestorer g_UnitRestorer(false);
GPlacedUnitRestorer g_BuildingRestorer(true);
} // namespace

void InstallPlacedUnitRestorers(bool install)
{
    SetArchiveKindRestorer(GArchiveKind::Units, install ? &g_UnitRestorer : nullptr);
    SetArchiveKindRestorer(GArchiveKind::Buildings, install ? &g_BuildingRestorer : nullptr);
}

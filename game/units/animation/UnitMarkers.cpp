// The marker models above a unit: a soldier's own hero or key-figure star
// and healing cross; a container's stars of the heroes inside and the
// service mark of a vehicle a supply truck serves; and their places on a
// small circle above the unit.

#include "game/units/unit/MarkerModels.h"

#include "core/geometry/Bounds.h"
#include "core/math/Elementary.h"
#include "engine/scene/IScene.h"
#include "engine/scene/Model.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/World.h"

namespace
{
using GMath::kTwoPi;
// A model's scale replaces the load factor its prototype gave it: the
// markers' sizes are in units of the icons' factor (centimetres to world
// units).
constexpr float kIconUnit = 1.0f / 150.0f;
constexpr float kVehicleStarScale = 1.5f * kIconUnit;
constexpr float kStarScale = 2.0f * kIconUnit;
// Above a vehicle, and the circle's radius there; a building's circle.
constexpr float kVehicleMarkerHeight = 3.5f;
constexpr float kVehicleMarkerRadius = 0.75f;
constexpr float kBuildingMarkerRadius = 1.0f;
constexpr float kBuildingMarkerRise = 1.0f;
// Above a soldier, and the circle's radius there.
constexpr float kInfantryMarkerHeight = 2.5f;
constexpr float kInfantryMarkerRadius = 0.5f;
// The medic station's entry among the received leader factors.
constexpr int32 kMedicStationFactor = 7;

bool IsLocalPlayerSeeing(const GWorld& world, const GUnit& unit)
{
    const int32 local = world.GetLocalPlayer();
    return world.ShowUnitOverlays && local >= 0 && local < kPlayerCount && unit.SeenByPlayer[local];
}

// Counts a unit inside: a hero or a key figure. A vehicle inside that the
// local player does not see has its own heroes counted (one level only).
void CountStars(GWorld& world, const GUnit& unit, int32 local, bool nested, bool& hero, bool& keyFigure)
{
    if (unit.Dying)
        return;
    if (unit.GetPrototype()->IsHero())
    {
        (unit.IsKeyFigure() ? keyFigure : hero) = true;
        return;
    }
    const auto* vehicle = dynamic_cast<const GContainerUnit*>(&unit);
    if (nested || vehicle == nullptr || !unit.GetPrototype()->IsVehicle() ||
        (local >= 0 && local < kPlayerCount && unit.SeenByPlayer[local]))
        return;
    for (const GStoredUnitProperties& entry : vehicle->StoredUnits)
        if (const GUnit* inner = world.GetUnit(entry.Idx))
            CountStars(world, *inner, local, true, hero, keyFigure);
}
} // namespace

// --- The slots ---------------------------------------------------------------------

bool GMarkerModels::Show(int32 slot, bool show, GIScene* scene, uint32 prototype, uint32 flags)
{
    if (slot < 0 || slot >= kMarkerSlotCount)
        return false;
    GIModel*& marker = Slots[slot];
    if (!show || scene == nullptr)
    {
        if (marker != nullptr)
            marker->Release();
        marker = nullptr;
        return false;
    }
    if (marker != nullptr || prototype == 0)
        return false;
    marker = scene->CreateModel(prototype, 1);
    if (marker == nullptr)
        return false;
    if (flags != 0)
        marker->SetFlags(flags);
    return true;
}

void GMarkerModels::ReleaseAll()
{
    for (int32 slot = 0; slot < kMarkerSlotCount; ++slot)
        Show(slot, false, nullptr, 0);
}

int32 GMarkerModels::Count() const
{
    int32 count = 0;
    for (GIModel* marker : Slots)
        count += marker != nullptr ? 1 : 0;
    return count;
}

void GMarkerModels::Place(float x, float y, float z, float radius, float t) const
{
    const int32 count = Count();
    if (count == 0)
        return;
    const float spin = Slots[kMarkerHero] != nullptr && count == 1 ? t * -2.0f : t * -4.0f;
    int32 k = 0;
    for (GIModel* marker : Slots)
    {
        if (marker == nullptr)
            continue;
        GVector3 at(x, y, z);
        if (count > 1)
        {
            const float a = t * 1.5f + kTwoPi * float(k) / float(count);
            at.x += GMath::Sin(a) * radius;
            at.z += GMath::Cos(a) * radius;
        }
        marker->SetPosition(at);
        marker->SetRotationFromAngles(spin, 0.0f);
        ++k;
    }
}

// --- The container's markers -----------------------------------------------------------

void GContainerUnit::RefreshAnimation()
{
    GUnit::RefreshAnimation();
    RefreshMarkerModels();
}

bool GContainerUnit::IsServiceTargetControlled(int32 unitIdx)
{
    const GTarget* order = CurrentTarget;
    if (order != nullptr && (order->Task == TARGET_TASK_SUPPLY || order->Task == TARGET_TASK_EQUIP_UNIT) &&
        order->UnitIdx == unitIdx)
        return !ControlledEngineers.IsEmpty();
    if (auto* served = dynamic_cast<GContainerUnit*>(World.GetUnit(unitIdx));
        served != nullptr && served->ServingUnitIdx == WorldIdx)
        served->ServingUnitIdx = -1;
    return false;
}

void GContainerUnit::ChooseMarkers(GIScene& scene)
{
    const int32 local = World.GetLocalPlayer();
    bool hero = false;
    bool keyFigure = false;
    if (!IsWreck)
        for (const GStoredUnitProperties& entry : StoredUnits)
            if (const GUnit* unit = World.GetUnit(entry.Idx))
                CountStars(World, *unit, local, false, hero, keyFigure);
    const float starScale = Prototype->IsMobileVehicle() ? kVehicleStarScale : kStarScale;
    if (Markers.Show(kMarkerKeyFigure, keyFigure, &scene, World.GetIconPrototype(kMarkerKeyFigure)))
        Markers.Get(kMarkerKeyFigure)->SetScale(starScale);
    if (Markers.Show(kMarkerHero, hero && !keyFigure, &scene, World.GetIconPrototype(kMarkerHero)))
        Markers.Get(kMarkerHero)->SetScale(starScale);

    auto* server = dynamic_cast<GContainerUnit*>(World.GetUnit(ServingUnitIdx));
    const bool served =
        Prototype->IsVehicle() && server != nullptr && !server->Dying && server->IsServiceTargetControlled(WorldIdx);
    Markers.Show(kMarkerService, served, &scene, World.GetIconPrototype(kMarkerService));
    if (GIModel* mark = Markers.Get(kMarkerService))
        mark->SetScale((GMath::Sin(scene.GetRealTime() * 8.0f) * 0.1f + 0.65f) * kIconUnit);
}

void GContainerUnit::RefreshMarkerModels()
{
    GIScene* scene = GetWorldScene();
    if (scene == nullptr || Model == nullptr || !IsLocalPlayerSeeing(World, *this))
    {
        Markers.ReleaseAll();
        return;
    }
    ChooseMarkers(*scene);
    if (Markers.Count() == 0)
        return;
    const float t = scene->GetRealTime();
    if (!Prototype->IsBuilding())
    {
        Markers.Place(Pos.x, Pos.y + kVehicleMarkerHeight, Pos.z, kVehicleMarkerRadius, t);
        return;
    }
    // Above the roof: the top of the "*collision" body, else of the model.
    GBox3 box;
    const int32 collision = Model->FindNode("*collision");
    if (collision >= 0)
    {
        GBox3 local;
        Model->GetNodeBox(collision, local);
        box.Reset();
        box.TransformBounds(local, Model->GetNodeMatrix(collision));
    }
    else
        Model->GetBounds(box);
    const float top = box.GetMax().y > Pos.y ? box.GetMax().y : Pos.y;
    Markers.Place(Pos.x, top + kBuildingMarkerRise, Pos.z, kBuildingMarkerRadius, t);
}

// --- The soldier's own markers ------------------------------------------------------

void GInfantryUnit::Deinit()
{
    // The markers are the scene's models: they go before the scene may.
    Markers.ReleaseAll();
    GUnit::Deinit();
}

void GInfantryUnit::RefreshAnimation()
{
    GUnit::RefreshAnimation();
    RefreshMarkerModels();
}

void GInfantryUnit::RefreshMarkerModels()
{
    GIScene* scene = GetWorldScene();
    if (scene == nullptr || Model == nullptr || !IsLocalPlayerSeeing(World, *this))
    {
        Markers.ReleaseAll();
        return;
    }
    const bool hero = !Dying && !Stored && OwnerUnitIdx < 0 && Prototype->IsHero();
    Markers.Show(kMarkerKeyFigure, hero && KeyFigure, scene, World.GetIconPrototype(kMarkerKeyFigure));
    Markers.Show(kMarkerHero, hero && !KeyFigure, scene, World.GetIconPrototype(kMarkerHero));
    // ToolTimestamp is the scene time a heal's second ends.
    const bool healing =
        ToolTimestamp > scene->GetSceneTime() || ReceivedLeaderFactors[kMedicStationFactor] > 0.0f;
    Markers.Show(kMarkerHealing, healing, scene, World.GetIconPrototype(kMarkerHealing));
    const float t = scene->GetRealTime();
    if (GIModel* cross = Markers.Get(kMarkerHealing))
        cross->SetScale((GMath::Sin(t * 8.0f) * 0.05f + 0.4f) * kIconUnit);
    Markers.Place(Pos.x, Pos.y + kInfantryMarkerHeight, Pos.z, kInfantryMarkerRadius, t);
}

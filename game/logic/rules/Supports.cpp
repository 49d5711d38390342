// The five off-map supports: recon flight (42), air strike (43),
// bombardment (44), missile strike (45) and satellite sweep (46), each
// recharging over its interval from the game variables.

#include <algorithm>
#include <cmath>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "engine/scene/Model.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/PUnit.h"
#include "game/units/kinds/PlacedUnit.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/World.h"

namespace
{
constexpr int32 kRecon = 42;
constexpr int32 kAirStrike = 43;
constexpr int32 kBombardment = 44;
constexpr int32 kMissileStrike = 45;
constexpr int32 kSatellite = 46;

int32 IntervalSeconds(int32 type)
{
    const GGameVariables& v = GetGameVariables();
    switch (type)
    {
    case kRecon:
        return v.ReconInterval;
    case kAirStrike:
        return v.AirSupportInterval;
    case kBombardment:
        return v.BombardmentInterval;
    case kMissileStrike:
        return v.MissileInterval;
    default:
        return v.SatelliteInterval;
    }
}

void Order(GUnit& unit, GTarget* target)
{
    unit.AssignTarget(target, true);
    target->Release();
}
} // namespace

int32 GGameLogic::SupportSlot(int32 type)
{
    // Slot 0 is the smoke auto-cast; then air strike, bombardment, missile
    // strike, recon and satellite, as saved games keep them.
    switch (type)
    {
    case kAirStrike:
        return 1;
    case kBombardment:
        return 2;
    case kMissileStrike:
        return 3;
    case kRecon:
        return 4;
    case kSatellite:
        return 5;
    default:
        return -1;
    }
}

bool GGameLogic::IsUnitTypeAllowed(int32 kind, const char* name) const
{
    return Mission == nullptr || Mission->IsUnitTypeAllowed(kind, name);
}

float GGameLogic::GetSupportRechargeRatio(int32 player, int32 type) const
{
    const int32 slot = SupportSlot(type);
    if (slot < 0 || player < 0 || player >= kPlayerCount)
        return 1.0f;
    // The game variables refuse an interval of 0; a hand-made record
    // counts as always charged.
    const float span = float(IntervalSeconds(type)) * 20.0f;
    if (span <= 0.0f)
        return 1.0f;
    const int64 elapsed = int64(Frame) - SupportLastUse[player][slot];
    const float ratio = std::min(float(elapsed), span) / span;
    return ratio < 0.0f ? 0.0f : ratio;
}

bool GGameLogic::CreateSupportUnit(int32 player, int32 type, const GPoint2* target, int32 price, bool checkAndStamp,
                                   int32* newUnit)
{
    const int32 slot = SupportSlot(type);
    if (slot < 0 || player < 0 || player >= kPlayerCount || target == nullptr)
        return false;
    GPlayer& record = World.GetPlayer(player);
    if (record.Money < price || (checkAndStamp && GetSupportRechargeRatio(player, type) < 1.0f))
        return false;
    const GBaseString<char> name = GetSupportUnitName(type, player);
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    const GPUnit* prototype =
        prototypes != nullptr && !name.IsEmpty() ? prototypes->FindPrototype(name.CStr(), false, true) : nullptr;
    const auto* vehicle = dynamic_cast<const GPVehicleUnit*>(prototype);
    const GBaseString<char> pilotName = GetRaceUnitName(player, kRacePilot);
    // A race without the aircraft (or its pilots) is refused before
    // anything is paid; the sweep needs no unit.
    if (type != kSatellite &&
        (prototype == nullptr || (vehicle != nullptr && vehicle->CrewCount > 0 &&
                                  (pilotName.IsEmpty() || prototypes->FindPrototype(pilotName.CStr(), false, true) ==
                                                              nullptr))))
        return false;
    record.SpendMoney(uint32(price));

    if (type == kSatellite)
    {
        SupportLastUse[player][slot] = Frame;
        return StartSatelliteSweep(World.IsLocalPlayer(player));
    }
    if (World.IsLocalPlayer(player) && SupportSpeech)
    {
        if (type == kAirStrike || type == kBombardment)
            SupportSpeech(32);
        else if (type == kMissileStrike)
            SupportSpeech(31);
    }

    GWTmpUnit a;
    a.Name = prototype->FileName;
    a.Player = player;
    a.Hidden = true;
    if (vehicle != nullptr)
        for (int32 i = 0; i < vehicle->CrewCount; ++i)
        {
            GWTmpUnit& pilot = a.StoredTmpUnits[a.StoredTmpUnits.AddEmpty()];
            pilot.Name = pilotName;
            pilot.Player = player;
        }
    const GVector2 e = GetStartPoint(player);
    a.Pos = GPoint2(e.x, e.y);
    const int32 index = CreateUnitTree(a);
    GUnit& unit = *World.GetUnit(index);
    GArray<int32> ignore;
    ignore.Add(index);
    GPoint2 f(e.x, e.y);
    GetRouteServices(World).FindEmptySpace(GPoint2(e.x, e.y), prototype->UnitSize, unit.MovementMask, ignore, f);
    a.Pos = f;
    a.Dir = GMath::Atan2(target->x - f.x, target->y - f.y);
    ApplyDescription(unit, a);
    unit.Unhide(f, a.Dir);
    unit.CanMoveOn_VB_TERRAIN_EDGE_Flag = true;
    if (GDriver* driver = unit.GetDriver(0))
        driver->RefreshAltitude();

    if (type == kBombardment)
    {
        // The gunners' bombs fall in a line along the flight, centred on
        // the target, each shifted by where its mount sits on the aircraft
        // (its "gun%dm0" node; none without a model or node).
        GVector2 v(target->x - e.x, target->y - e.y);
        const float length = std::sqrt(v.x * v.x + v.y * v.y);
        const float spacing = GetGameVariables().ChainBombSpacing;
        v = length > 0.0f ? GVector2(v.x / length * spacing, v.y / length * spacing) : GVector2(0.0f, 0.0f);
        const int32 n = prototype->Gunners.GetCount();
        // The model is brought to where the aircraft now is before its
        // nodes are read (it was placed when the unit was made, before its
        // heading was set); a model no animation places has no meaningful
        // nodes.
        GIModel* model = unit.GetAnimation() != nullptr ? unit.GetModel() : nullptr;
        unit.RefreshAnimation();
        for (int32 i = 0; i < n; ++i)
        {
            const float step = float(i - n / 2);
            GVector2 mount(0.0f, 0.0f);
            GBaseString<char> node;
            node.Format("gun%dm0", i);
            if (const int32 found = model != nullptr ? model->FindNode(node.CStr()) : -1; found >= 0)
            {
                const GVector3 at = model->GetNodePosition(found);
                mount = GVector2(at.x - unit.Pos.x, at.z - unit.Pos.z);
            }
            GTarget* attack = new GTarget(TARGET_TASK_ATTACK);
            attack->SetGroundPoint(World,
                                   GPoint2(target->x + step * v.x + mount.x, target->y + step * v.y + mount.y));
            attack->Counter = i + 1;
            Order(unit, attack);
        }
    }
    else
    {
        GTarget* strike = new GTarget(TARGET_TASK_ATSTRIKE);
        strike->SetGroundPoint(World, *target);
        Order(unit, strike);
        if (type == kRecon)
        {
            GTarget* exit = new GTarget(TARGET_TASK_EXITRECON);
            const GVector2 x = GetExitPoint(player);
            exit->SetGroundPoint(World, GPoint2(x.x, x.y));
            Order(unit, exit);
        }
    }
    if (checkAndStamp)
        SupportLastUse[player][slot] = Frame;
    if (newUnit != nullptr)
        *newUnit = index;
    return true;
}

int32 GGameLogic::Script_CallSupport(const GPoint2* target, int32 player, int32 kind)
{
    if (player > 11)
        return 9;
    return CreateSupportUnit(player, kind + kRecon, target, 0, false, nullptr) ? 0 : 7;
}

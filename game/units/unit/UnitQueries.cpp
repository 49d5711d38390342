// The live unit's small members: movement mask and move state, position
// helpers, hiding, selection and control, health and perception.
#include <cmath>
#include <random>

#include "core/math/Elementary.h"
#include "engine/scene/IScene.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitAnimation.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
using GMath::kPi;
constexpr uint16 kPlayableAreaBit = 0x1;
} // namespace

void GUnit::InitMovementMask(int32 mode)
{
    MovementMask = Prototype->GetDefaultMovementMask();
    if (mode == 0)
        UpdatePlayableAreaFlag();
    else if (mode == 1)
        RestrictToPlayableArea();
}

void GUnit::UpdateMoveState()
{
    if (UnitStateProperties.StateChanging)
        MoveState = MOVESTATE_CHANGING_STANCE;
    else if (MoveSpeed > 0.0f || std::fabs(Speed.x) >= 1e-18f || std::fabs(Speed.y) >= 1e-18f ||
             std::fabs(Speed.z) >= 1e-18f)
        MoveState = MOVESTATE_MOVING;
    else if (TurnSpeed > 0.00001f)
        MoveState = MOVESTATE_TURNING_LEFT;
    else if (TurnSpeed < -0.00001f)
        MoveState = MOVESTATE_TURNING_RIGHT;
    else
        MoveState = MOVESTATE_IDLE;
}

bool GUnit::IsInWater() const
{
    if (!(World.GetWaterHeight(Pos.x, Pos.z) - 0.01f > World.GetGroundHeight(Pos.x, Pos.z)))
        return false;
    // Ferry boarding (a vehicle on its way onto or off a ferry) belongs to
    // the vehicle kind.
    return true;
}

bool GUnit::RestrictToPlayableArea()
{
    MovementMask |= kPlayableAreaBit;
    InsidePlayableArea = true;
    return true;
}

void GUnit::StorePreviousPosition()
{
    PreLastDir = LastDir;
    PreLastPos = LastPos;
    LastDir = Dir;
    LastPos = Pos;
}

float GUnit::GetPointAround(const GUnit& other, GPoint2& out, int32 side) const
{
    const float otherSize = other.GetPrototype()->UnitSize;
    float direction = 0.0f;
    float distance = 0.0f;
    if (side == -1 || side == 1)
    {
        direction = Dir + float(side) * (kPi * 0.5f);
        distance = (Prototype->UnitWidth + otherSize + 0.1f) * 0.5f;
    }
    else
    {
        direction = Dir + kPi;
        distance = (Prototype->UnitLength + otherSize + 0.1f) * 0.5f;
    }
    out = GPoint2(Pos.x + GMath::Sin(direction) * distance, Pos.z + GMath::Cos(direction) * distance);
    return WrapHeading(direction);
}

void GUnit::Hide()
{
    if (Hidden)
        return;
    Hidden = true;
    HiddenModelVisible = false;
}

void GUnit::Unhide(const GPoint2& position, float dir)
{
    if (!Hidden)
        return;
    Hidden = false;
    HiddenModelVisible = false;
    const GPoint3 previous = Pos;
    Pos = GPoint3(position.x, Pos.y, position.y);
    Dir = dir;
    World.UpdateUnitOnParcel(WorldIdx, previous);
    RefreshAnimation();
    StorePreviousPosition();
}

bool GUnit::IsAIDisabledHere() const
{
    return AI_Disabled || AI_DisabledFromScript || World.TileHasFlag8(Pos.x, Pos.z);
}

bool GUnit::HasDirectControlInput() const
{
    return Direct_Control_Forward != 0.0f || Direct_Control_Turn != 0.0f || Direct_Control_Strafe != 0.0f;
}

bool GUnit::IsLonelyGuard() const
{
    return Player >= 0 && Player < kPlayerCount && World.GetPlayer(Player).ControllerType == CONTROLLER_COMPUTER &&
           AIGroup == -1 && Behavior == UNIT_BEHAVIOR_GUARD;
}

bool GUnit::CanMoveOnItsOwn() const
{
    return ActiveDriver >= 0 && (Behavior == UNIT_BEHAVIOR_FREEMOVE || Behavior == UNIT_BEHAVIOR_GUARD ||
                                 Behavior == UNIT_BEHAVIOR_PARTISAN);
}

bool GUnit::IsKnownToLocalPlayer() const
{
    // Containers are walked by index; the bound stops a damaged save's loop.
    const GUnit* unit = this;
    for (int32 steps = World.UnitHeap.GetCount() + 1; steps > 0; --steps)
    {
        if (unit->Hidden && !unit->HiddenModelVisible)
            return false;
        const GUnit* owner = World.GetUnit(unit->OwnerUnitIdx);
        if (owner == nullptr)
            break;
        unit = owner;
    }
    GIUnitLogic& logic = GetUnitLogic();
    if (World.IsEverythingVisible() || !logic.HasGameLogic())
        return true;
    // A stored unit is known where its outermost container is, but a radar
    // blip of the container tells nothing of a passenger radar cannot spot:
    // the blip would otherwise show that passenger whole on a ghost.
    const int32 local = World.GetLocalPlayer();
    if (local < 0 || local >= kPlayerCount)
        return false;
    return unit->SeenByPlayer[local] || unit->IsHeardByPlayer(local) || IsSpottedByRadarForPlayer(local);
}

void GUnit::SetHP(float hp)
{
    // A dead unit's hit points are never raised.
    if (HP != 0.0f)
        HP = hp;
}

void GUnit::AddHealing(float points)
{
    if (!Prototype->IsInfantry() || HP >= 1.0f)
        return;
    HP += points / GetMaxHP();
    if (HP > 1.0f)
        HP = 1.0f;
}

float GUnit::GetRepairNeed() const
{
    return Prototype->IsVehicle() && HP < 1.0f ? 1.0f - HP : 0.0f;
}

bool GUnit::IsMineDetector() const
{
    return Prototype->Detector || PassiveEquipments.MineDetector;
}

void GUnit::SetStartFightAnimation(bool start)
{
    if (Animation != nullptr)
        Animation->StartFightAnimation = start;
}

void GUnit::RefreshAnimation()
{
    if (Animation != nullptr && Model != nullptr)
        Animation->Refresh();
}

void GUnit::SetTimestampFromNow(uint64 delay)
{
    GIScene* scene = GetWorldScene();
    ToolTimestamp = (scene != nullptr ? scene->GetSceneTime() : 0) + int64(delay);
}

void GUnit::ClearCurrentTarget()
{
    if (CurrentTarget != nullptr)
    {
        CurrentTarget->Release();
        CurrentTarget = nullptr;
    }
}

void GUnit::ScheduleIdleSpeech()
{
    GIUnitLogic& logic = GetUnitLogic();
    const int32 frame = logic.HasGameLogic() ? int32(logic.GetFrame()) : 0;
    // Seeded by the unit and the frame, so that a replay schedules the same
    // lines without touching the world's generator.
    std::minstd_rand speech(uint32(WorldIdx) * 2654435761u + uint32(frame) + 1u);
    NextIdleSpeechFrame = frame + int32(speech() % 60 + 60) * 20;
}

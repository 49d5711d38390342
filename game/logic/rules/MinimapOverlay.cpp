// The minimap's content of one rendered frame: dots of the units in owner
// or relation colours, icons of flag and landing buildings (kept from frame
// to frame and moved), the outline of the camera's view, target markers and
// tile marks; the relation of a unit to a player; the per-frame update.
// Nothing here writes lock-step state.

#include "core/math/Elementary.h"
#include "core/time/Timer.h"
#include "engine/2d/MinimapFrame.h"
#include "engine/include/Engine.h"
#include "engine/include/LayoutTypes.h"
#include "engine/scene/Model.h"
#include "engine/terrain/Terrain.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/rules/MinimapLayout.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/world/map/MissionVariables.h"
#include "game/world/state/SideColours.h"
#include "game/world/base/World.h"

namespace
{
using GMath::kPi;
// Colours are packed with alpha in the top byte, then red, green and blue. The two hostile reds
// take turns in DrawMinimapUnits, which makes enemy dots blink.
constexpr uint32 kHostileBright = 0xC0FF0000u;
constexpr uint32 kHostileDark = 0xC0C00000u;
constexpr uint32 kOwnDot = 0xC000FF00u;
constexpr uint32 kNeutralDot = 0xC0C0C0C0u;
constexpr uint32 kAlliedDot = 0xC0FFFF00u;

// The result is -1 for a unit without a prototype and for one that is no building, so a caller can
// compare it with a building type directly.
int32 BuildingTypeOf(const GUnit& unit)
{
    const GPUnit* prototype = unit.GetPrototype();
    if (prototype == nullptr || !prototype->IsBuilding())
        return -1;
    // The cast holds only because IsBuilding() was tested just above.
    return static_cast<const GPBuildingUnit*>(prototype)->BuildingType;
}
} // namespace

int32 GGameLogic::GetUnitRelationToLocalPlayer(int32 unit) const
{
    return GetUnitRelation(unit, World.GetLocalPlayer());
}

// The blink's flag is false for the local player's own unit and true for an ally's; a unit of
// another side adds nothing. An ally's unit is tested for selection by its own owner, since the
// local player doesn't command it.
void GGameLogic::AddMinimapAttackBlink(int32 index)
{
    const GUnit* unit = World.GetUnit(index);
    if (Minimap == nullptr || unit == nullptr)
        return;
    const int32 local = World.GetLocalPlayer();
    const GVector2 point(unit->Pos.x, unit->Pos.z);
    if (unit->Player == local)
    {
        if (unit->IsSelectableByPlayer(local))
            AddMinimapBlink(point, false);
    }
    else if (World.GetPlayer(local).Team != 0 && World.AreAllies(unit->Player, local) &&
             unit->IsSelectableByPlayer(unit->Player))
        AddMinimapBlink(point, true);
}

// Shoots one ray through each corner of the screen and cuts it with the horizontal plane at the
// height of the camera's target, not with the real terrain. The corners come back as world x and
// z.
void GGameLogic::GetViewGroundCorners(float aspect, GVector2 corners[4]) const
{
    const GWorldCamera& camera = World.GetCamera();
    const GVector3& eye = World.GetCameraEye();
    const float yaw = World.CameraYaw(), pitch = camera.Pitch;
    const float sy = GMath::Sin(yaw), cy = GMath::Cos(yaw), sp = GMath::Sin(pitch), cp = GMath::Cos(pitch);
    // A negative pitch looks down, because the y part is the sine of the pitch.
    const GVector3 forward(sy * cp, sp, cy * cp);
    const GVector3 right(cy, 0.0f, -sy);
    const GVector3 up(-sy * sp, cp, -cy * sp);
    // Half the height and half the width of the view at distance 1 from the eye.
    const float ty = GMath::Tan(camera.FieldOfView * 0.5f), tx = ty * aspect;
    const float height = World.GetCameraTarget().y;
    const float far = camera.FarPlane > 0.0f ? camera.FarPlane : 1000.0f;
    // Upper left, upper right, lower right, lower left: neighbours in the list are neighbours on
    // the screen, so the four points run around the outline.
    static const float signs[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
    for (int i = 0; i < 4; ++i)
    {
        const float a = signs[i][0] * tx, b = signs[i][1] * ty;
        // The ray isn't normalised. Its part along the forward direction is exactly 1, so t below
        // is a depth and can be compared with the far plane. With the eye 50 above the plane and
        // d.y at -0.5, t is 100.
        const GVector3 d(forward.x + right.x * a + up.x * b, forward.y + up.y * b, forward.z + right.z * a + up.z * b);
        // A corner above the horizon meets the ground at the far plane.
        float t = d.y < 0.0f ? (height - eye.y) / d.y : far;
        // A negative t comes from an eye below the target's height, where a falling ray never
        // meets the plane.
        if (t > far || t < 0.0f)
            t = far;
        corners[i] = GVector2(eye.x + d.x * t, eye.z + d.z * t);
    }
}

// Finds or makes the unit's icon and marks it as used in this frame. DrawMinimapUnits clears the
// marks before its loop and afterwards destroys the icons left unmarked, so an icon lives only as
// long as this is called for it in each frame.
void GGameLogic::PlaceBuildingIcon(int32 unit, int32 glyph, const int32 size[2], uint32 colour, bool coloured)
{
    // The kept sprites stay sorted by unit; units come in index order.
    GILayout* layout = MinimapLayout();
    if (layout == nullptr)
        return;
    // Stops at the first sprite whose unit is not smaller. With sprites for units 3, 5 and 9, unit
    // 7 stops at index 2 and is inserted before 9, which keeps the order.
    int32 at = 0;
    while (at < MinimapSprites.GetCount() && MinimapSprites[at].Unit < unit)
        ++at;
    if (at == MinimapSprites.GetCount() || MinimapSprites[at].Unit != unit)
    {
        GMinimapSprite made;
        made.Unit = unit;
        layout->CreateFrame(made.Frame, GFrameKinds::KindImage, MinimapFrame, 0, 0, size[0], size[1], 5);
        layout->SetImageKeepSize(made.Frame, MinimapIconSheet, glyph);
        MinimapSprites[MinimapSprites.Insert(at)] = made;
    }
    GMinimapSprite& sprite = MinimapSprites[at];
    sprite.Used = 1;
    const GUnit* building = World.GetUnit(unit);
    // The icon is a layout frame and not a point of the minimap, so its position is turned here;
    // the dots go to AddPoint unturned.
    const GVector2 p = TurnMinimapPoint(WorldToMinimap(building->Pos.x, building->Pos.z));
    layout->SetPosition(sprite.Frame, int32(p.x - float(size[0]) * 0.5f), int32(p.y - float(size[1]) * 0.5f));
    // White stands for a building that is not to be coloured, which the caller asks for when it is
    // abandoned.
    layout->SetColor(sprite.Frame, coloured ? colour : 0xFFFFFFFFu);
}

// Needs a minimap: the points are added without a test, and DrawMinimapOverlay returns early when
// there is none. Dots are rebuilt in each frame, while building icons are kept and swept by their
// Used marks.
void GGameLogic::DrawMinimapUnits()
{
    const int32 local = World.GetLocalPlayer();
    const GPlayer& localPlayer = World.GetPlayer(local);
    const bool multiplayer = IsMultiplayer();
    for (GMinimapSprite& sprite : MinimapSprites)
        sprite.Used = 0;
    for (int32 i = 0; i < World.UnitHeap.GetCount(); ++i)
    {
        const GUnit* unit = World.GetUnit(i);
        if (unit == nullptr || unit->Dying || !World.IsTileOpen(unit->Pos.x, unit->Pos.z))
            continue;
        const GPUnit* prototype = unit->GetPrototype();
        if (prototype == nullptr)
            continue;
        const bool building = prototype->IsBuilding();
        // A projectile gets a dot only if its prototype has sight.
        bool dot = prototype->IsInfantry() || prototype->IsVehicle() || building ||
                   (prototype->IsProjectile() && prototype->Sight != 0.0f);
        const GUnit* seenThrough = unit;
        if (unit->Hidden)
        {
            // Inside a building: drawn where it is, seen when the building is.
            const GUnit* owner = World.GetUnit(unit->OwnerUnitIdx);
            // A missing owner clears dot here, so seenThrough is not read below when it is null.
            dot = dot && owner != nullptr && owner->GetPrototype() != nullptr && owner->GetPrototype()->IsBuilding();
            seenThrough = owner;
        }
        if (dot)
        {
            const int32 rel = GetUnitRelation(i, local);
            const bool seen = seenThrough->SeenByPlayer[local];
            const GVector2 m = WorldToMinimap(unit->Pos.x, unit->Pos.z);
            if (seen)
            {
                // Owner colours, when switched on, replace the relation colours for all but
                // relation 3. An owner outside the player table asks for side colour -1. Hostile
                // dots change shade every 10 logic frames: dark in 0 to 9, bright in 10 to 19.
                uint32 colour;
                if (MinimapPlayerColours && rel != 3)
                    colour = PackedSideColour(unit->Player >= 0 && unit->Player < kPlayerCount
                                              ? World.GetPlayer(unit->Player).Colour
                                              : -1);
                else if (rel == -1)
                    colour = (Frame / 10) % 2 != 0 ? kHostileBright : kHostileDark;
                else if (rel == 1)
                    colour = kOwnDot;
                else if (rel == 3)
                    colour = kNeutralDot;
                else
                    colour = kAlliedDot;
                Minimap->AddPoint(m.x, m.y, colour);
            }
            else
            {
                // An unseen unit may still show: the satellite sweep draws a cross of five points,
                // the middle in one colour and the arms in the other. Failing that, a hostile unit
                // that is heard or on radar flashes, hidden in frames 0 to 19 and shown in 20 to
                // 39.
                uint32 c1 = 0, c2 = 0;
                if (GetSatelliteSweepColours(i, m, c1, c2))
                {
                    Minimap->AddPoint(m.x, m.y, c1);
                    Minimap->AddPoint(m.x - 1.0f, m.y, c2);
                    Minimap->AddPoint(m.x + 1.0f, m.y, c2);
                    Minimap->AddPoint(m.x, m.y - 1.0f, c2);
                    Minimap->AddPoint(m.x, m.y + 1.0f, c2);
                }
                else if ((Frame / 20) % 2 != 0 && rel == -1 &&
                         (unit->IsHeardByPlayer(local) || unit->IsSpottedByRadarForPlayer(local)))
                    Minimap->AddPoint(m.x, m.y, kHostileDark);
            }
        }
        if (!building)
            continue;
        if (!multiplayer)
        {
            // In single player only flags and landing buildings of the local side get icons: the
            // same team, or the very same player when the local player has no team. Multiplayer
            // shows them for all sides, whether or not the building is seen.
            const bool ownSide = localPlayer.Team != 0
                                     ? unit->Player >= 0 && unit->Player < kPlayerCount &&
                                           World.GetPlayer(unit->Player).Team == localPlayer.Team
                                     : unit->Player == local;
            if (!ownSide || unit->Abandoned)
                continue;
        }
        const int32 type = BuildingTypeOf(*unit);
        const uint32 colour = World.AreAllies(unit->Player, local) ? 0xFF00FF00u : 0xFFFF0000u;
        if (type == BUILDINGTYPE_FLAG)
            PlaceBuildingIcon(i, FlagIcon, FlagIconSize, colour, !unit->Abandoned);
        else if (type == BUILDINGTYPE_LANDING)
            PlaceBuildingIcon(i, LandingIcon, LandingIconSize, colour, !unit->Abandoned);
    }
    // Icons of buildings that no longer get one go.
    GILayout* layout = MinimapLayout();
    // The index moves on only when nothing was removed, because the next sprite slides into the
    // freed place.
    for (int32 i = 0; i < MinimapSprites.GetCount();)
        if (!MinimapSprites[i].Used)
        {
            if (layout != nullptr)
                layout->DestroyFrame(MinimapSprites[i].Frame);
            MinimapSprites.Remove(i);
        }
        else
            ++i;
}

// Opacity must lie between 0 and 1, or the alpha would not fit its byte.
uint32 GGameLogic::SignalColour(int32 player, float opacity) const
{
    const uint32 colour = PackedSideColour(World.GetPlayer(player).Colour);
    // Swings between 0 and 1, one full wave in about 31 logic frames.
    const float white = (GMath::Sin(float(Frame) * 0.2f) + 1.0f) * 0.5f;
    uint32 out = uint32(opacity * 255.0f) << 24;
    for (int shift : {16, 8, 0})
    {
        const float channel = float((colour >> shift) & 0xFF);
        // Moves the channel towards 255 by the share of white: 100 at one half becomes 177. The
        // result can't pass 255, so it doesn't spill into the next channel.
        out |= uint32(channel + (255.0f - channel) * white) << shift;
    }
    return out;
}

void GGameLogic::DrawMinimapTargets()
{
    GILayout* layout = MinimapLayout();
    GTerrain* terrain = World.GetTerrain();
    const float pulse = GMath::Sin(float(Frame) * kPi / 20.0f) * 0.4f + 0.8f;
    const float turn = float(Frame) * 0.05f;
    // In a multiplayer game that is neither a skirmish nor co-operative
    // players' signals fade out after 100 logic frames and go 40 frames
    // later.
    const bool ageing = IsMultiplayer() && !IsCooperative() && !IsSkirmish();
    for (int32 i = 0; i < MinimapTargets.GetCount();)
    {
        GMinimapTarget& target = MinimapTargets[i];
        // A target without a layout frame is left as it is, its decal and model included.
        if (target.Frame == 0)
        {
            ++i;
            continue;
        }
        if (ageing && target.Signal)
        {
            // A signal's key is used as the logic frame it was made in. At age 120 the opacity is
            // 1 - 20 * 0.025 = 0.5, and at 140 it reaches 0.
            const int32 age = Frame - target.Key;
            const float opacity = float(age) * 0.01f < 1.0f ? 1.0f : 1.0f - float(age - 100) * 0.025f;
            if (opacity <= 0.0f)
            {
                // This signal alone: an objective's target may share its
                // owner and key numbers.
                ReleaseMinimapTarget(target);
                // The reference to the target is stale from here on, and the index stays for the
                // entry that moves up.
                MinimapTargets.Remove(i);
                continue;
            }
            if (layout != nullptr)
                layout->SetColor(target.Frame, SignalColour(target.Owner, opacity));
        }
        ++i;
        const GVector2 p = TurnMinimapPoint(WorldToMinimap(target.X, target.Y));
        // The turned point is stored even without a layout.
        target.TurnedX = p.x;
        target.TurnedY = p.y;
        if (layout != nullptr)
            layout->SetPosition(target.Frame, int32(p.x - float(TargetIconHalfSize[0])),
                                int32(p.y - float(TargetIconHalfSize[1])));
        if (terrain != nullptr && target.Decal.Value != 0)
        {
            // Hidden markers keep their decal and model; only the alpha and the visibility change,
            // so they can return in a later frame.
            if (ShowTargetMarkers)
            {
                terrain->SetDynamicDecalAngle(target.Decal, turn);
                terrain->SetDynamicDecalAlpha(target.Decal, pulse);
            }
            else
                terrain->SetDynamicDecalAlpha(target.Decal, 0.0f);
        }
        if (target.Model != nullptr)
        {
            target.Model->SetVisible(ShowTargetMarkers != 0);
            if (ShowTargetMarkers)
                target.Model->SetRotationFromAngles(turn, 0.0f);
        }
    }
}

void GGameLogic::DrawMinimapOverlay(float aspect)
{
    if (Minimap == nullptr)
        return;
    Minimap->SetAngle(World.CameraYaw());
    // The mission's rotation counts quarter turns: 1 gives minus 90 degrees.
    Minimap->SetOverlayAngle(float(GetMissionVariables().Rotation) * -kPi * 0.5f);
    // Has to come before DrawMinimapUnits, or the dots of earlier frames would stay.
    Minimap->ClearPoints();
    Minimap->SetScanLine(float(SatelliteLead));
    DrawMinimapUnits();
    GVector2 corners[4];
    GetViewGroundCorners(aspect, corners);
    for (int i = 0; i < 4; ++i)
    {
        const GVector2 m = WorldToMinimap(corners[i].x, corners[i].y);
        Minimap->SetViewCorner(i, m.x, m.y);
    }
    DrawMinimapTargets();
    // The blinks run on MinimapClock when one is set, else on the global timer, and on 0 when
    // there is neither.
    UpdateMinimapBlinks(MinimapClock ? MinimapClock() : GTimerInstance != nullptr ? GTimerInstance->GetTimeH() : 0);
    Minimap->ClearSectorMarks();
    for (const GMinimapPatrcelBlink& mark : MinimapParcelBlinks)
    {
        const GVector2 a = WorldToMinimap(mark.X1, mark.Z1), b = WorldToMinimap(mark.X2, mark.Z2);
        Minimap->AddSectorMark(a, b);
    }
}

// The sweep is updated before the overlay is drawn, which reads its lead and its colours.
void GGameLogic::UpdatePerFrame(float aspect)
{
    if (Mission != nullptr)
        Mission->UpdatePerFrame();
    UpdateSatelliteSweep();
    RefreshTV();
    if (Mission != nullptr)
        Mission->StartPendingCinematic();
    DrawMinimapOverlay(aspect);
}

// Building icons are not touched here: the next DrawMinimapUnits reuses or destroys them by unit
// index.
void GGameLogic::ResetPresentationForLoad()
{
    ReleaseTVFrames();
    TVCues.Clear();
    ClearTVPool();
    RemoveMinimapTargets(-1, -1);
    GILayout* layout = MinimapLayout();
    for (GMinimapAnimatedPoint& blink : MinimapBlinks)
        if (layout != nullptr)
            layout->DestroyFrame(blink.Frame);
    MinimapBlinks.Clear();
    MinimapParcelBlinks.Clear();
}

// Frames are destroyed before Minimap and MinimapFrame are cleared.
void GGameLogic::ReleaseMinimap()
{
    ResetPresentationForLoad();
    GILayout* layout = MinimapLayout();
    for (GMinimapSprite& sprite : MinimapSprites)
        if (layout != nullptr)
            layout->DestroyFrame(sprite.Frame);
    MinimapSprites.Clear();
    ReleaseMinimapPictures();
    Minimap = nullptr;
    MinimapFrame = 0;
}

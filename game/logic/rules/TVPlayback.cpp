// The picture-in-picture window: the cues the logic frame hands over
// played one per rendered frame (a movie, a flight along a camera curve, a
// live shot of a unit), the window's interference, signal-lost and closing
// animation and the two damage overlays. Presentation only: nothing here
// changes the queue or any other lock-step state.

#include <cmath>

#include "core/base/Logger.h"
#include "core/imagelib/Image.h"
#include "core/math/Elementary.h"
#include "engine/scene/IScene.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/GameLogicCallback.h"
#include "game/logic/rules/MinimapLayout.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/Camera.h"
#include "game/world/base/World.h"

namespace
{
using GMath::kPi;
// Zoom limits in radians: 5 and 70 degrees.
constexpr float kMinFov = 0.0872665f;
constexpr float kMaxFov = 1.2217305f;
constexpr int32 kAlign = 5;
// Sheet glyphs of the damage overlays.
constexpr int32 kOverlay2Glyph = 48;
constexpr int32 kOverlay1Glyph = 49;
// Rows of the animation sheet.
constexpr int32 kSignalLostRow = 3;
constexpr int32 kClosingRow = 4;
// The closing animation uses glyphs 40 to 47. Ten steps, as in the looping rows, would run into
// glyphs 48 and 49, which are the damage overlays.
constexpr int32 kClosingSteps = 8;

// Zeroes the handle even without a layout, so a second call does nothing and later tests against 0
// hold.
void DestroyFrame(GILayout* layout, uint32& frame)
{
    if (frame != 0 && layout != nullptr)
        layout->DestroyFrame(frame);
    frame = 0;
}
} // namespace

// Keeps its own seed, because it is drawn from at the rate of rendered frames, which differs
// between machines. Yields 0 to 32767.
int32 GGameLogic::TVRandom()
{
    TVRandomSeed = TVRandomSeed * 214013u + 2531011u;
    return int32((TVRandomSeed >> 16) & 0x7FFF);
}

// Narrows the view as the target gets farther away. At distance 10 the angle is atan(1), or 45
// degrees; at 200 it would be about 2.9 and is held at 5; at 2 it would be about 79 and is held at
// 70. A distance of 0 gives the widest view.
float GGameLogic::TVUnitShotFov(float distance)
{
    const float fov = distance > 0.0f ? GMath::Atan(10.0f / distance) : kMaxFov;
    return fov > kMaxFov ? kMaxFov : fov < kMinFov ? kMinFov : fov;
}

void GGameLogic::RefreshTV()
{
    // While the game is paused the cues stay in the list and are started once it runs again.
    if (Speed == 0)
        return;
    // Entries the logic frames started since the last rendered frame: each
    // opens its window (or closes it) in order; the last one plays on.
    // One step per call: a clip that starts has had its first update.
    const bool started = TVCues.GetCount() > 0;
    for (const GTVCue& cue : TVCues)
        StartTVCue(cue);
    TVCues.Clear();
    // StartTVCue has already made the first update of the clip, so a second one here would advance
    // its animation twice in one rendered frame.
    if (started || !TVShownRunning)
        return;
    bool running = true;
    switch (TVShown.Entry.Kind)
    {
    case kTVMovie:
        running = UpdateTVVideo();
        break;
    case kTVCameraCurve:
        running = UpdateTVCurveShot();
        break;
    case kTVUnitShot:
        running = UpdateTVUnitShot();
        break;
    default:
        running = false;
        break;
    }
    // Ending a clip does not close its window: the last picture stays until a close cue or the
    // next CreateTV.
    if (!running)
        TVShownRunning = 0;
}

void GGameLogic::StartTVCue(const GTVCue& cue)
{
    const GTVPool& entry = cue.Entry;
    // RefreshTV empties the cue list after this call, so later updates work from this copy.
    TVShown = cue;
    TVShownRunning = 0;
    switch (entry.Kind)
    {
    case kTVMovie:
        CreateTV(kTVMovie);
        if (PlayTVSound && entry.Sound.GetLength() > 0)
            PlayTVSound(entry.Sound.CStr());
        // A movie that does not open is skipped; its window stays.
        TVShownRunning = OpenTVVideo(entry.Video.CStr()) && UpdateTVVideo() ? 1 : 0;
        return;
    case kTVCameraCurve:
    {
        CreateTV(kTVCameraCurve);
        SetTVShotTiming(entry.Curve, entry.CurveArgument, float(entry.CurveLength) * 0.001f,
                        float(entry.RemainingTime) * 0.001f);
        // The shot is timed from the logic frame its entry started in.
        const int32 shift = cue.StartFrame - Frame;
        TVShotStart += shift;
        TVPlayEnd += shift;
        TVCurveEnd += shift;
        TVShownRunning = UpdateTVCurveShot() ? 1 : 0;
        return;
    }
    case kTVUnitShot:
        CreateTV(kTVUnitShot);
        SetTVUnitShot(entry.Unit, entry.TargetUnit);
        TVShownRunning = UpdateTVUnitShot() ? 1 : 0;
        return;
    case kTVClose:
        ReleaseTVFrames();
        return;
    default:
        return;
    }
}

// Replaces whatever window is open and resets the state of its animation, overlays and shot. That
// state is set even when no frames can be made; the update methods then see the zero handles and
// end the clip.
void GGameLogic::CreateTV(int32 kind)
{
    if (kind < int32(kTVMovie) || kind > int32(kTVUnitShot))
        GLogger::Panic("Invalid TV type");
    // Must come before TVKind and TVActive are set, since it clears both.
    ReleaseTVFrames();
    TVOverlay1On = TVOverlay2On = TVAnimOneShot = TVAnimEnded = TVAnimLocked = 0;
    TVAnimRow = -1;
    TVAnimStep = 0;
    TVKind = kind;
    TVActive = 1;
    if (kind == kTVCameraCurve)
    {
        TVCurve = TVCurveArg = -1;
        TVCurveProgress = 0.0f;
    }
    else if (kind == kTVUnitShot)
        TVUnit = TVTargetUnit = -1;
    GILayout* layout = MinimapLayout();
    const uint32 parent = World.ParentFrame;
    // Without the main window's frame (a headless game) there is no window.
    if (layout == nullptr || parent == 0)
        return;
    layout->CreateFrame(TVWindowFrame, GFrameKinds::KindImage, parent, 0, TVOffsetY + 66, 0, 0, kAlign);
    // These three hang on the main frame, not on the window, so their offset is the window's 66
    // plus the picture's 17, which is 83. That puts them exactly over the picture.
    for (uint32* frame : {&TVAnimFrame, &TVOverlay1, &TVOverlay2})
        layout->CreateFrame(*frame, GFrameKinds::KindImage, parent, 22, TVOffsetY + 83, 0, 0, kAlign);
    // Needs TVWindowFrame as its parent, so the window has to be created first.
    if (kind == kTVMovie)
        layout->CreateFrame(TVPictureFrame, GFrameKinds::KindVideo, TVWindowFrame, 22, 17, 200, 150, kAlign);
    else
        layout->CreateFrame(TVPictureFrame, GFrameKinds::KindImage, TVWindowFrame, 22, 17, 0, 0, kAlign);
}

// May be called with no window open, as each handle is tested and zeroed. It leaves the animation
// state alone; CreateTV resets that.
void GGameLogic::ReleaseTVFrames()
{
    TVKind = 0;
    TVActive = 0;
    TVShownRunning = 0;
    GILayout* layout = MinimapLayout();
    // The picture goes before the window it is a child of.
    DestroyFrame(layout, TVPictureFrame);
    DestroyFrame(layout, TVWindowFrame);
    DestroyFrame(layout, TVAnimFrame);
    DestroyFrame(layout, TVOverlay1);
    DestroyFrame(layout, TVOverlay2);
    if (TVPictureSheet != 0)
        if (GEngine* engine = GEngine::GetCurrent())
            engine->ReleaseFont(TVPictureSheet);
    TVPictureSheet = 0;
}

// The window is created without an image and gets its border here, together with the first
// picture.
void GGameLogic::ShowTVFrameGlyph()
{
    GILayout* layout = MinimapLayout();
    if (layout != nullptr && TVWindowFrame != 0 && TVFrameImage != 0)
        layout->SetImage(TVWindowFrame, TVFrameImage, 0);
}

bool GGameLogic::OpenTVVideo(const char* path)
{
    GILayout* layout = MinimapLayout();
    return layout != nullptr && TVPictureFrame != 0 && layout->OpenVideo(TVPictureFrame, path != nullptr ? path : "");
}

bool GGameLogic::UpdateTVVideo()
{
    GILayout* layout = MinimapLayout();
    if (layout == nullptr || TVPictureFrame == 0 || TVWindowFrame == 0)
        return false;
    // 2: the movie ended, or none is open.
    if (layout->UpdateVideo(TVPictureFrame) == 2)
        return false;
    ShowTVFrameGlyph();
    return true;
}

// Renders the scene into an image, turns it into a sheet and puts that on the picture frame. If a
// step before that is unavailable, the previous picture stays.
void GGameLogic::ShowTVPicture(const GVector3& eye, float yaw, float pitch, float roll, float fov, float nearPlane)
{
    GIScene* scene = GetWorldScene();
    GEngine* engine = GEngine::GetCurrent();
    GILayout* layout = MinimapLayout();
    if (scene == nullptr || engine == nullptr || layout == nullptr)
        return;
    GImage* image = scene->RenderTVToImage(eye, yaw, pitch, roll, fov, nearPlane, 100.0f);
    if (image == nullptr)
        return;
    uint32 sheet = 0;
    engine->CreateFontFromImage(sheet, image);
    delete image;
    // The new sheet is set before the old one is released, so the frame is not left showing a
    // sheet the logic has let go.
    layout->SetImage(TVPictureFrame, sheet, 0);
    // The frame holds its own reference to the sheet; the logic's handle
    // goes when the next picture replaces it or the window closes.
    if (TVPictureSheet != 0)
        engine->ReleaseFont(TVPictureSheet);
    TVPictureSheet = sheet;
    ShowTVFrameGlyph();
}

void GGameLogic::SetTVShotTiming(int32 curve, int32 argument, float lengthSeconds, float playingSeconds)
{
    TVCurve = curve;
    TVCurveArg = argument;
    TVShotStart = Frame;
    // Logic runs at 20 frames a second, so 2.5 seconds become 50 frames. TVPlayEnd limits how long
    // the shot is shown, while TVCurveEnd sets the pace along the curve; the shot may stop before
    // the curve's end.
    TVPlayEnd = Frame + int32(20.0f * playingSeconds);
    TVCurveEnd = Frame + int32(20.0f * lengthSeconds);
}

bool GGameLogic::UpdateTVCurveShot()
{
    // Rejecting a curve that does not end after its start also keeps the division below from
    // having a zero divisor.
    if (TVPictureFrame == 0 || TVWindowFrame == 0 || TVCurveEnd <= TVShotStart || Frame >= TVPlayEnd)
        return false;
    // Share of the curve covered: with start 100, end 300 and current frame 150 it is 1 - 150/200
    // = 0.25. It passes 1 once the curve's end frame is behind.
    const float p = 1.0f - float(TVCurveEnd - Frame) / float(TVCurveEnd - TVShotStart);
    TVCurveProgress = p;
    if (p > 1.0f)
        return false;
    GVector3 eye, look;
    float yaw = 0.0f, pitch = 0.0f, fov = 0.0f, roll = 0.0f;
    World.SampleCameraCurve(TVCurve, TVCurveArg, TVCurveArg != -1, p, eye, look, yaw, pitch, fov, roll);
    // Mind the order: the curve sampler returns fov before roll, while this call takes roll before
    // fov.
    ShowTVPicture(eye, yaw, pitch, roll, fov, 1.0f);
    return true;
}

// Sets the opening view: 60 degrees wide, pitched by 15 degrees and facing the unit's way. Whether
// there is a target is decided here once and not revised during the shot.
void GGameLogic::SetTVUnitShot(int32 unit, int32 target)
{
    auto valid = [this](int32 index) { return index >= 0 && World.UnitHeap.IsValidIndex(index) && World.GetUnit(index); };
    TVFov = kPi / 3.0f;
    TVUnit = unit;
    TVTargetUnit = target;
    TVYaw = valid(unit) ? World.GetUnit(unit)->Dir : 0.0f;
    TVPitch = kPi / 12.0f;
    TVRoll = 0.0f;
    TVHasTarget = target != -1 && valid(target) ? 1 : 0;
}

bool GGameLogic::UpdateTVUnitShot()
{
    if (TVPictureFrame == 0 || TVWindowFrame == 0)
        return false;
    auto unitAt = [this](int32 index) -> const GUnit* {
        return index >= 0 && World.UnitHeap.IsValidIndex(index) ? World.GetUnit(index) : nullptr;
    };
    const GUnit* unit = unitAt(TVUnit);
    if (unit == nullptr || unit->Dying)
    {
        // Called again on each update while the unit is gone, but StartTVCloseAnim ignores
        // repeats. Eight updates show the eight closing glyphs and the ninth sets TVAnimEnded,
        // which ends the clip.
        StartTVCloseAnim();
        ShowTVFrameGlyph();
        UpdateTVFrameAnim();
        return !TVAnimEnded;
    }
    GVector3 eye(unit->Pos.x, unit->Pos.y, unit->Pos.z);
    if (const GPUnit* prototype = unit->GetPrototype())
    {
        if (prototype->IsVehicle())
            eye.y += 3.0f;
        else if (prototype->IsInfantry())
            eye.y += 1.5f;
        else if (prototype->IsAircraft())
            eye.y -= 2.0f;
    }
    if (const GUnit* target = unitAt(TVTargetUnit))
    {
        const GVector3 at(target->Pos.x, target->Pos.y, target->Pos.z);
        GetDirectionAngles(eye, at, TVYaw, TVPitch);
        const GVector3 d(at.x - eye.x, at.y - eye.y, at.z - eye.z);
        TVFov = TVUnitShotFov(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    }
    // A shot begun without a target turns with the unit. If a target disappears during the shot,
    // TVHasTarget stays set and the last angles and zoom are kept.
    if (!TVHasTarget)
        TVYaw = unit->Dir;
    UpdateTVNoise();
    // With the signal lost the scene is not rendered at all; the sheet animation covers the
    // picture.
    if (TVAnimRow == kSignalLostRow)
        ShowTVFrameGlyph();
    else
        ShowTVPicture(eye, TVYaw, TVPitch, TVRoll, TVFov, 0.1f);
    if (unit->IsWreck)
    {
        // The row is set before the lock because SetTVFrameAnimRow refuses once locked. On later
        // updates that refusal keeps the step from being reset, so the animation moves on.
        SetTVFrameAnimRow(kSignalLostRow);
        TVAnimLocked = 1;
    }
    UpdateTVFrameAnim();
    return true;
}

// Starts and stops the interference at random. With none running, an update has a 1 in 100 chance
// to start one: row 2 for draws 0 to 20, row 1 for 21 to 50 and row 0 for 51 to 99. A running one
// stops with a chance of 1 in 20, unless it is locked or closing.
void GGameLogic::UpdateTVNoise()
{
    const bool free = !TVAnimOneShot && !TVAnimLocked;
    if (TVAnimRow == -1)
    {
        if (TVRandom() % 100 != 0)
            return;
        const int32 r = TVRandom() % 100;
        if (r >= 21 && r <= 50)
            SetTVFrameAnimRow(1);
        else if (r <= 20)
            SetTVFrameAnimRow(2);
        else if (free)
        {
            TVAnimRow = 0;
            TVAnimStep = 0;
        }
        return;
    }
    if (TVRandom() % 20 == 0 && free)
    {
        TVAnimRow = -1;
        TVAnimStep = 0;
    }
}

void GGameLogic::SetTVFrameAnimRow(int32 row)
{
    if (TVAnimOneShot || TVAnimLocked)
        return;
    TVAnimRow = row;
    TVAnimStep = 0;
}

// Overrides even a locked signal-lost row, since the lock is not tested here. TVAnimOneShot then
// blocks further row changes and a restart.
void GGameLogic::StartTVCloseAnim()
{
    if (!TVActive || TVAnimOneShot)
        return;
    TVAnimRow = kClosingRow;
    TVAnimStep = 0;
    TVAnimOneShot = 1;
    if (GILayout* layout = MinimapLayout())
        for (uint32 frame : {TVOverlay1, TVOverlay2})
            if (frame != 0)
                layout->SetVisible(frame, false);
}

// Picks the next glyph as row times 10 plus step, so row 3 at step 4 is glyph 34. Ordinary rows
// wrap after ten steps; the closing row runs once. Returns false when there is no new glyph to
// show.
bool GGameLogic::StepTVFrameAnim()
{
    if (TVAnimRow == -1)
        return false;
    if (!TVAnimOneShot)
    {
        TVAnimFrameIndex = TVAnimRow * 10 + TVAnimStep;
        TVAnimStep = (TVAnimStep + 1) % 10;
        return true;
    }
    if (TVAnimStep < kClosingSteps)
    {
        TVAnimFrameIndex = TVAnimRow * 10 + TVAnimStep;
        ++TVAnimStep;
        return true;
    }
    TVAnimEnded = 1;
    return false;
}

void GGameLogic::UpdateTVFrameAnim()
{
    GILayout* layout = MinimapLayout();
    if (TVAnimFrame == 0 || TVFrameSprite == 0)
    {
        // Without the sheet the animation still runs its course, so a
        // closing shot ends.
        if (!TVAnimEnded)
            StepTVFrameAnim();
        return;
    }
    if (!TVAnimEnded && StepTVFrameAnim() && layout != nullptr)
    {
        layout->SetVisible(TVAnimFrame, true);
        // Rows 0 to 2, the interference, are blended over the picture; the signal-lost and closing
        // glyphs from 30 up are drawn without additive blending.
        layout->SetAdditive(TVAnimFrame, TVAnimFrameIndex < 30);
        layout->SetImage(TVAnimFrame, TVFrameSprite, TVAnimFrameIndex);
    }
    if (layout == nullptr)
        return;
    auto hide = [layout](uint32 frame) {
        if (frame != 0)
            layout->SetVisible(frame, false);
    };
    if (!TVAnimEnded)
    {
        if (TVAnimRow == -1)
            hide(TVAnimFrame);
        if (TVAnimRow == kSignalLostRow)
        {
            hide(TVOverlay1);
            hide(TVOverlay2);
        }
        else if (TVOverlay1On && !TVAnimOneShot && TVOverlay1 != 0)
        {
            // Not reached during closing, or it would bring back the overlays that
            // StartTVCloseAnim has hidden. The second overlay appears solely on top of the first.
            layout->SetVisible(TVOverlay1, true);
            layout->SetAdditive(TVOverlay1, true);
            layout->SetImage(TVOverlay1, TVFrameSprite, kOverlay1Glyph);
            if (TVOverlay2On && TVOverlay2 != 0)
            {
                layout->SetVisible(TVOverlay2, true);
                layout->SetImage(TVOverlay2, TVFrameSprite, kOverlay2Glyph);
            }
        }
        return;
    }
    // The last closing glyph stays on as a black shape.
    layout->SetVisible(TVAnimFrame, true);
    hide(TVOverlay1);
    hide(TVOverlay2);
    layout->SetColor(TVAnimFrame, 0xFF000000u);
}

// Sets the overlay flags when a blast goes off near the filmed unit; UpdateTVFrameAnim draws them,
// and they last until CreateTV resets them.
void GGameLogic::OnExplosionForTV(float x, float y, float z, float radius, float damage, int32 infantryKilled)
{
    if (!TVActive || TVKind != int32(kTVUnitShot) || TVUnit < 0 || !World.UnitHeap.IsValidIndex(TVUnit))
        return;
    const GUnit* unit = World.GetUnit(TVUnit);
    if (unit == nullptr)
        return;
    const float dx = unit->Pos.x - x, dy = unit->Pos.y - y, dz = unit->Pos.z - z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Falls off linearly to 0 at the radius: damage 40 with radius 10, seen from distance 5, gives
    // an intensity of 20. That is above 10, so the first overlay has a 20 percent chance.
    const float f = radius > 0.0f ? 1.0f - d / radius : 0.0f;
    const int32 intensity = int32(f * damage);
    if (intensity > 10 && TVRandom() % 100 < 20)
        TVOverlay1On = 1;
    if (!TVOverlay1On || intensity == 0 || infantryKilled < 1)
        return;
    // More infantry killed makes the second overlay likelier: 1 in 16 for one, 1 in 8 for two, 1
    // in 4 for three and 1 in 2 from four up.
    const int32 chance = infantryKilled == 1 ? 16 : infantryKilled == 2 ? 8 : infantryKilled == 3 ? 4 : 2;
    if (TVRandom() % chance == 0)
        TVOverlay2On = TVOverlay1On = 1;
}

// The world's game camera: the free, overview and cinematic types, their
// limits, panning along open tiles, following, the per-frame update with
// its smoothing and sound listener, and flights over the map's camera
// curves.

#include <cmath>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "core/io/Stream.h"
#include "core/math/Elementary.h"
#include "core/time/Timer.h"
#include "engine/scene/IScene.h"
#include "engine/sound/SoundSys.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

// Turns player input, follow modes, saved states and map curves into one eye position and
// orientation for the view each frame. SetCameraType and SetupCamera decide the limits, and the
// pan, zoom, angle and state setters clamp against them and change only the wanted values.
// UpdateCamera then eases the smoothed target and zoom towards those values and sends the result
// to the view and, in free and cinematic mode, to the sound listener. A flight saves the camera
// state, switches to the cinematic type, in which the setters do nothing, and on its end switches
// back before restoring a state. The free setup has to run first, since it fills the target range
// that both panning modes clamp to.
G_RTTI_DESCRIBE(GCameraLimits)
{
    G_RTTI_MEMBER(ElevationMin, GRTTIKind::FloatDeg);
    G_RTTI_MEMBER(ElevationMax, GRTTIKind::FloatDeg);
    G_RTTI_MEMBER(DistanceMin, GRTTIKind::FloatM);
    G_RTTI_MEMBER(DistanceMax, GRTTIKind::FloatM);
}

namespace
{
using GMath::kHalfPi;
// Just short of a quarter turn, so a cinematic pitch stops before straight up or down.
constexpr float kCinematicPitchLimit = 1.57f;
// One zoom step: two metres in world units.
constexpr float kZoomStep = 2.0f * (2.0f / 3.0f);
// Player-camera maps wider than this keep the target 16 units off the edge.
constexpr int32 kSmallMapSide = 32;
constexpr float kEdgeMargin = 16.0f;
constexpr float kOverviewHeight = 60.0f;
// The zoom at which the longer map side exactly fills the view height; UpdateCamera scales
// relative to it.
constexpr float kOverviewZoom = 60.0f;
// Converts game frames to flight seconds, 20 frames to a second, so flights run on game frames and
// not on the wall clock.
constexpr float kSecondsPerFrame = 0.05f;

float Clamp(float value, float low, float high)
{
    // NaN fails both comparisons and comes back unchanged, which is why SetCameraState tests for
    // finite values before anything is clamped.
    return value < low ? low : (value > high ? high : value);
}

double Now()
{
    // Without a timer this stays 0.0, the value UpdateCamera reads as "no previous update", so the
    // camera then jumps to its target instead of easing.
    return GTimerInstance != nullptr ? GTimerInstance->GetTime() : 0.0;
}

float Distance(const GVector3& a, const GVector3& b)
{
    const GVector3 d = b - a;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// The listener halfway between eye and target (or at the eye), facing along
// the heading tipped by half the pitch.
void PlaceListener(GISoundSys* sound, const GVector3& at, float yaw, float pitch)
{
    if (sound == nullptr)
        return;
    const float sy = GMath::Sin(yaw), cy = GMath::Cos(yaw);
    const float sp = GMath::Sin(pitch * 0.5f), cp = GMath::Cos(pitch * 0.5f);
    // The second vector is the up direction, the facing vector turned by a quarter in the same
    // vertical plane. The two must stay perpendicular, so change their terms together.
    sound->SetListener(at, GVector3(cp * sy, sp, cp * cy), GVector3(-sp * sy, cp, -sp * cy));
}
} // namespace

bool GCameraState::IsFinite() const
{
    return std::isfinite(TargetX) && std::isfinite(TargetZ) && std::isfinite(Yaw) && std::isfinite(Pitch) &&
           std::isfinite(Zoom);
}

// Heading 0 faces +z and grows towards +x; elevation is positive when looking down, the opposite
// sign of the free camera's pitch. From (0,0,0) to (1,0,0), hz is 0, so heading is half pi and
// elevation 0. Coinciding points give the same pair, because hz and n keep their zero defaults.
void GetDirectionAngles(const GVector3& from, const GVector3& to, float& heading, float& elevation)
{
    const GVector3 d = to - from;
    GVector3 n(0.0f, 0.0f, 0.0f);
    const float lengthSq = d.x * d.x + d.y * d.y + d.z * d.z;
    if (lengthSq > 1e-36f)
    {
        const float inverse = 1.0f / std::sqrt(lengthSq);
        n = GVector3(d.x * inverse, d.y * inverse, d.z * inverse);
    }
    float hz = 0.0f;
    const float flatSq = d.x * d.x + d.z * d.z;
    if (flatSq > 1e-36f)
        hz = d.z / std::sqrt(flatSq);
    // Acos yields only 0 to pi, so the sign of x below picks the side. The clamp keeps a rounding
    // excess such as 1.0000001 out of Acos.
    heading = GMath::Acos(Clamp(hz, -1.0f, 1.0f));
    if (n.x < 0.0f)
        heading = -heading;
    elevation = -GMath::Atan2(n.y, std::sqrt(n.x * n.x + n.z * n.z));
}

// Parses limits already in memory with the same member table and units as LoadCameraLimits, and
// hands the loader's result to the caller.
bool ReadCameraLimits(const char* fileName, const void* bytes, uint32 size, GCameraLimits& limits)
{
    return GRTTI::LoadVariablesAsText(fileName, bytes, size, GRTTIOf<GCameraLimits>(), &limits, &WorldUnits);
}

GCameraLimits LoadCameraLimits()
{
    GCameraLimits limits;
    // Without the file the limits keep the defaults that GCameraLimits gives itself.
    if (!GetFileSystem().FileExists("camera.ini"))
        return limits;
    GRTTI::LoadVariablesAsText("camera.ini", GRTTIOf<GCameraLimits>(), &limits, &WorldUnits);
    return limits;
}

// ---------------------------------------------------------------------------
// Types, limits and the state.

void GWorld::SetCameraType(int32 type)
{
    switch (type)
    {
    case kCameraFree:
        // Uses the limits last loaded by SetupCamera; the file is not read again here.
        Camera.MinPitch = CameraLimits.ElevationMin;
        Camera.MaxPitch = CameraLimits.ElevationMax;
        Camera.MinDistance = CameraLimits.DistanceMin;
        Camera.MaxDistance = CameraLimits.DistanceMax;
        Camera.Pitch = Clamp(Camera.Pitch, Camera.MinPitch, Camera.MaxPitch);
        CameraZoom = Clamp(CameraZoom, Camera.MinDistance, Camera.MaxDistance);
        break;
    case kCameraOverview:
        // Equal minimum and maximum pin the pitch straight down, so SetCameraAngles cannot tilt
        // the overview.
        Camera.MinPitch = Camera.MaxPitch = Camera.Pitch = -kHalfPi;
        Camera.MinDistance = 10.0f;
        Camera.MaxDistance = 100.0f;
        CameraZoom = Clamp(kOverviewZoom, Camera.MinDistance, Camera.MaxDistance);
        // CameraType still holds the outgoing type here, which is why it is assigned only after
        // the switch. Coming from a flight, the position is kept rather than centred.
        if (CameraType != kCameraCinematic)
            Camera.Position = GVector3(float(Width) * 0.5f, kOverviewHeight, float(Height) * 0.5f);
        Camera.Yaw = 0.0f;
        SinYaw = 0.0f;
        CosYaw = 1.0f;
        break;
    case kCameraCinematic:
        Camera.MinPitch = -kCinematicPitchLimit;
        Camera.MaxPitch = kCinematicPitchLimit;
        Camera.MinDistance = 0.0f;
        Camera.MaxDistance = 1000.0f;
        Camera.Pitch = Clamp(Camera.Pitch, Camera.MinPitch, Camera.MaxPitch);
        CameraZoom = Clamp(CameraZoom, Camera.MinDistance, Camera.MaxDistance);
        break;
    default:
        break;
    }
    CameraType = type;
    // Makes the next free update send its perspective projection again, since the overview and
    // flights put their own into the view.
    Camera.ProjectionDirty = true;
}

// Prepares the free camera for a player: loads the limits, sets the target range, then passes
// target, angles and zoom through them again. Other camera types are left untouched.
void GWorld::SetupCamera()
{
    if (CameraType != kCameraFree)
        return;
    PlayerCamera = true;
    TargetRange[0] = 0.0f;
    TargetRange[1] = float(Width);
    TargetRange[2] = 0.0f;
    TargetRange[3] = float(Height);
    CameraLimits = LoadCameraLimits();
    if (Width > kSmallMapSide)
    {
        // A width of 64 gives a range of 16 to 48. At 32 or less the margins would meet or cross,
        // so the full width stays allowed.
        TargetRange[0] = kEdgeMargin;
        TargetRange[1] = float(Width) - kEdgeMargin;
    }
    if (Height > kSmallMapSide)
    {
        TargetRange[2] = kEdgeMargin;
        TargetRange[3] = float(Height) - kEdgeMargin;
    }
    Camera.MinPitch = CameraLimits.ElevationMin;
    Camera.MaxPitch = CameraLimits.ElevationMax;
    Camera.MinDistance = CameraLimits.DistanceMin;
    Camera.MaxDistance = CameraLimits.DistanceMax;
    Camera.Pitch = Clamp(Camera.Pitch, Camera.MinPitch, Camera.MaxPitch);
    CameraZoom = Clamp(CameraZoom, Camera.MinDistance, Camera.MaxDistance);
    // A pan by nothing clears the follow mode and runs the present target through the new range
    // and the open-tile test.
    PanCamera(0.0f, 0.0f);
    // Refreshes the cached sine, cosine and view direction, which the direct pitch assignment
    // above leaves stale.
    SetCameraAngles(Camera.Yaw, Camera.Pitch);
    CameraZoom = Clamp(CameraZoom, Camera.MinDistance, Camera.MaxDistance);
}

void GWorld::ResetCamera()
{
    // Zero makes the next free update snap to the new target instead of gliding across the map.
    LastCameraUpdate = 0.0;
    if (CameraType == kCameraFree)
    {
        // Must come first: the middle pitch and zoom below are computed from the limits it loads,
        // and it releases a locked follow that would block SetCameraTarget.
        SetupCamera();
        const float pitch = (Camera.MinPitch + Camera.MaxPitch) * 0.5f;
        CameraZoom = (Camera.MinDistance + Camera.MaxDistance) * 0.5f;
        SetCameraTarget(float(Width) * 0.5f, float(Height) * 0.5f);
        SetCameraAngles(0.0f, pitch);
    }
    else if (CameraType == kCameraOverview)
    {
        Camera.Position = GVector3(float(Width) * 0.5f, kOverviewHeight, float(Height) * 0.5f);
        CameraZoom = Clamp(kOverviewZoom, Camera.MinDistance, Camera.MaxDistance);
    }
}

void GWorld::SetCameraAngles(float yaw, float pitch)
{
    if (CameraType == kCameraCinematic)
        return;
    Camera.Pitch = Clamp(pitch, Camera.MinPitch, Camera.MaxPitch);
    Camera.Yaw = CameraType == kCameraOverview ? 0.0f : yaw;
    SinYaw = GMath::Sin(Camera.Yaw);
    CosYaw = GMath::Cos(Camera.Yaw);
    const float cp = GMath::Cos(Camera.Pitch);
    // Unit vector from eye to target. UpdateCamera subtracts it, scaled by the zoom, to find the
    // eye, so it must change whenever yaw or pitch does.
    ViewDirection = GVector3(SinYaw * cp, GMath::Sin(Camera.Pitch), CosYaw * cp);
}

void GWorld::ZoomCamera(float steps)
{
    if (CameraType == kCameraCinematic)
        return;
    // Positive steps move the eye away from the target. Only the wanted zoom changes; UpdateCamera
    // eases towards it.
    CameraZoom = Clamp(CameraZoom + steps * kZoomStep, Camera.MinDistance, Camera.MaxDistance);
}

void GWorld::PanCamera(float forward, float sideways)
{
    if (CameraType == kCameraFree)
    {
        // Pan speed grows with distance so that the picture moves at a similar rate. At zoom 20, k
        // is 1.4, and a forward step of 1 at yaw 0 moves the target 1.4 units along +z.
        const float k = CameraZoom * 0.07f;
        float x = CameraTarget.x + (SinYaw * forward + CosYaw * sideways) * k;
        float z = CameraTarget.z + (CosYaw * forward - SinYaw * sideways) * k;
        if (PlayerCamera && !IsTileOpen(x, z))
        {
            // Slide along the closed tile on whichever axis stays open.
            if (IsTileOpen(CameraTarget.x, z))
                x = CameraTarget.x;
            else if (IsTileOpen(x, CameraTarget.z))
                z = CameraTarget.z;
            else
            {
                x = CameraTarget.x;
                z = CameraTarget.z;
            }
        }
        // Has to precede SetCameraTarget, which ignores the call while the follow mode is locked.
        // Any free pan therefore ends following.
        FollowMode = kFollowNone;
        SetCameraTarget(x, z);
    }
    else if (CameraType == kCameraOverview)
    {
        Camera.Position.x = Clamp(Camera.Position.x + sideways * CameraZoom * 0.75f, TargetRange[0], TargetRange[1]);
        Camera.Position.z = Clamp(Camera.Position.z + forward * CameraZoom * 0.75f, TargetRange[2], TargetRange[3]);
    }
}

// Sets the wanted ground point only. Its height is worked out in UpdateCamera, and the visible
// target eases after it.
void GWorld::SetCameraTarget(float x, float z)
{
    if (CameraType == kCameraCinematic || FollowMode == kFollowLocked)
        return;
    x = Clamp(x, TargetRange[0], TargetRange[1]);
    z = Clamp(z, TargetRange[2], TargetRange[3]);
    if (CameraType == kCameraFree && PlayerCamera && !IsTileOpen(x, z))
    {
        // The first open point on the way back to the current target.
        const float dx = CameraTarget.x - x, dz = CameraTarget.z - z;
        // About one sample per unit: from a closed point at x = 30 back to a target at x = 20, n
        // is 10 and 30, 29, 28 and so on are tested. With n = 0 the loop is skipped, which also
        // avoids the division by zero; if no sample is open, the clamped point stands.
        const int32 n = int32(std::lround(std::sqrt(dx * dx + dz * dz)));
        for (int32 i = 0; n > 0 && i <= n; ++i)
        {
            const float f = float(i) / float(n);
            if (IsTileOpen(x + dx * f, z + dz * f))
            {
                x += dx * f;
                z += dz * f;
                break;
            }
        }
    }
    CameraTarget.x = x;
    CameraTarget.z = z;
}

GCameraState GWorld::GetCameraState() const
{
    GCameraState state;
    // Takes the wanted target and zoom, not the smoothed ones, so a state saved in mid-glide
    // restores where the camera was heading.
    state.TargetX = CameraTarget.x;
    state.TargetZ = CameraTarget.z;
    state.Yaw = Camera.Yaw;
    state.Pitch = Camera.Pitch;
    state.Zoom = CameraZoom;
    return state;
}

// Returns false only for non-finite values. True does not promise that everything was applied:
// cinematic mode ignores the state, a locked follow keeps its target, and the limits still clamp.
bool GWorld::SetCameraState(const GCameraState& state)
{
    if (!state.IsFinite())
    {
        GLogger::Warning("Camera state with a value that is not a number refused");
        return false;
    }
    SetCameraTarget(state.TargetX, state.TargetZ);
    SetCameraAngles(state.Yaw, state.Pitch);
    if (CameraType != kCameraCinematic)
        CameraZoom = Clamp(state.Zoom, Camera.MinDistance, Camera.MaxDistance);
    return true;
}

void GWorld::SaveCameraState(GStream& stream) const
{
    const GCameraState state = GetCameraState();
    // The order of these five floats is the record layout and must match LoadCameraState.
    for (float value : {state.TargetX, state.TargetZ, state.Yaw, state.Pitch, state.Zoom})
        stream.WriteFloat(value);
}

void GWorld::LoadCameraState(GStream& stream)
{
    // Checked before reading, so a short record throws with the camera unchanged.
    if (stream.GetChunkBytesLeft() < int(kCameraStateBytes))
        throw GError::Formatted("Camera record of %d bytes, %u expected", stream.GetChunkBytesLeft(),
                                kCameraStateBytes);
    GCameraState state;
    for (float* value : {&state.TargetX, &state.TargetZ, &state.Yaw, &state.Pitch, &state.Zoom})
        *value = stream.ReadFloat();
    SetCameraState(state);
}

// ---------------------------------------------------------------------------
// Cinematic flights.

float GWorld::GetCameraCurveLength(int32 curve) const
{
    // Zero stands for a curve that does not exist, and IsCinematicFlightOver treats it as a
    // finished flight.
    return CameraCurves.IsValidIndex(curve) ? CameraCurves[curve].Duration : 0.0f;
}

// Yields the view at t, a fraction of the flight from 0 to 1. The eye comes from the flight curve;
// the look point comes from the look-at curve or, without one, from the direction of travel.
void GWorld::SampleCameraCurve(int32 curve, int32 lookAtCurve, bool useLookAt, float t, GVector3& eye,
                               GVector3& look, float& heading, float& elevation, float& fov, float& roll) const
{
    GICameraCurves& curves = GetCameraCurves();
    t = Clamp(t, 0.0f, 1.0f);
    if (useLookAt && lookAtCurve != -1)
    {
        eye = curves.GetPositionAt(curve, curve, t);
        look = curves.GetPositionAt(lookAtCurve, curve, t);
    }
    else
    {
        float t2 = t + 0.001f;
        // The direction needs a second point further along, so near the end the pair is moved back
        // to 0.999 and 1. At t = 1 the eye, field of view and roll are therefore sampled at 0.999.
        if (t2 >= 1.0f)
        {
            t = 0.999f;
            t2 = 1.0f;
        }
        eye = curves.GetPositionAt(curve, curve, t);
        GVector3 direction = curves.GetPositionAt(curve, curve, t2) - eye;
        const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y +
                                       direction.z * direction.z);
        // Where the curve stands still the direction stays zero, look equals eye, and
        // GetDirectionAngles falls back to its default heading.
        if (length > 0.0f)
            direction = direction * (1.0f / length);
        look = eye + direction * 0.7f;
    }
    fov = curves.GetFovAt(curve, t);
    roll = curves.GetRollAt(curve, t);
    GetDirectionAngles(eye, look, heading, elevation);
}

void GWorld::StartCinematicCamera(int32 curve, int32 lookAtCurve, float maxSeconds, bool keepFinalView)
{
    GIUnitLogic& logic = GetUnitLogic();
    // Flight time is counted in game frames, so no flight starts without game logic.
    if (!logic.HasGameLogic() || curve == -1)
        return;
    // Script arguments name curves by index: one that names none flies
    // nothing rather than sampling a free slot.
    if (!CameraCurves.IsValidIndex(curve))
    {
        GLogger::Warning("Camera curve %d does not exist; no flight started", curve);
        return;
    }
    if (lookAtCurve != -1 && !CameraCurves.IsValidIndex(lookAtCurve))
    {
        GLogger::Warning("Look-at camera curve %d does not exist; the flight looks ahead", lookAtCurve);
        lookAtCurve = -1;
    }
    UserControl = false;
    CinematicPlaying = true;
    CinematicKeepFinalView = keepFinalView;
    CinematicStartFrame = int32(logic.GetFrame());
    CinematicCurve = curve;
    CinematicLookAtCurve = lookAtCurve;
    CinematicMaxSeconds = maxSeconds;
    if (GIScene* scene = GetWorldScene(); scene != nullptr && !scene->IsCinematicMode())
        scene->SetCinematicMode(1, 0);
    // Must be taken before the type changes, because the cinematic limits may clamp pitch and zoom
    // and each flight update overwrites yaw and pitch.
    CinematicSaved = GetCameraState();
    SetCameraType(kCameraCinematic);
}

void GWorld::EndCinematicCamera()
{
    UserControl = true;
    CinematicPlaying = false;
    if (GIScene* scene = GetWorldScene())
        scene->SetCinematicMode(0, 0);
    // The type has to change before SetCameraState, whose setters do nothing while the type is
    // cinematic.
    SetCameraType(kCameraFree);
    // A curve removed during the flight has no final view to sample, so the saved state is
    // restored then too.
    if (!CinematicKeepFinalView || !CameraCurves.IsValidIndex(CinematicCurve))
    {
        SetCameraState(CinematicSaved);
        return;
    }
    GVector3 eye, look;
    float heading = 0.0f, elevation = 0.0f, fov = 0.0f, roll = 0.0f;
    SampleCameraCurve(CinematicCurve, CinematicLookAtCurve, CinematicLookAtCurve != -1, 1.0f, eye, look, heading,
                      elevation, fov, roll);
    GVector3 ground;
    // The free camera is described by a ground target and a distance, so the final view is turned
    // into the point it looks at and the eye's distance from it.
    PickGroundPoint(eye, look - eye, ground.x, ground.y, ground.z);
    GCameraState state;
    state.TargetX = ground.x;
    state.TargetZ = ground.z;
    state.Yaw = heading;
    // Elevation is positive downwards and the free pitch negative, so a view 30 degrees down
    // becomes a pitch of minus 30 degrees.
    state.Pitch = -elevation;
    state.Zoom = Distance(eye, ground);
    SetCameraState(state);
}

bool GWorld::IsCinematicFlightOver() const
{
    if (!CinematicPlaying)
        return false;
    const float frame = float(GetUnitLogic().GetFrame());
    // A flight of 4 seconds started at frame 100 has 4.0 seconds elapsed at frame 180 and still
    // shows its end; at frame 181 it is over.
    const float elapsed = MaxFloat((frame - float(CinematicStartFrame)) * kSecondsPerFrame, 0.0f);
    const float duration = GetCameraCurveLength(CinematicCurve);
    // A maximum of zero or less means no time cap. The duration test also protects the division in
    // UpdateCamera.
    return !CameraCurves.IsValidIndex(CinematicCurve) || duration <= 0.0f || elapsed > duration ||
           (CinematicMaxSeconds > 0.0f && elapsed > CinematicMaxSeconds);
}

// Stops the flight without restoring a view or changing the camera type. If the type is still
// cinematic, the next update goes by the curve's own start time.
void GWorld::ResetCinematicCamera()
{
    if (GIScene* scene = GetWorldScene())
        scene->SetCinematicMode(0, 0);
    CinematicPlaying = false;
    UserControl = true;
}

// ---------------------------------------------------------------------------
// The per-frame update.

void GWorld::UpdateCamera(GICameraView& view)
{
    switch (CameraType)
    {
    case kCameraFree:
    {
        // A group key pressed again over its group (GWorld::SelectGroup):
        // the camera follows the group's centre while the selection stays
        // that group. A locked target is left alone.
        if (CameraRequestKind == 1)
        {
            // Cleared even when the follow is locked, so an ignored request does not fire later.
            CameraRequestKind = 0;
            if (FollowMode != kFollowLocked)
                SetCameraFollow(kFollowGroup, CameraRequestGroup);
        }
        if (FollowMode == kFollowUnit)
        {
            float x = 0.0f, z = 0.0f;
            // When the unit has no position any more, following ends and the camera stays at the
            // last target.
            if (GetUnitGroundPosition(FollowId, x, z))
                SetCameraTarget(x, z);
            else
                FollowMode = kFollowNone;
        }
        else if (FollowMode == kFollowGroup)
        {
            float x = 0.0f, z = 0.0f;
            if (GetGroupCentre(FollowId, x, z))
                SetCameraTarget(x, z);
            else
                FollowMode = kFollowNone;
        }
        float height = 0.0f;
        if (PlayerCamera)
        {
            // Over water the target rides on the surface rather than on the bed below it.
            height = MaxFloat(GetGroundHeight(CameraTarget.x, CameraTarget.z),
                              GetWaterHeight(CameraTarget.x, CameraTarget.z));
            // Hills between target and eye lift the target so the eye clears them.
            for (int32 k = 1; k <= 4; ++k)
            {
                // Samples at 1/8 to 4/8 of the zoom distance back towards the eye: at zoom 24 that
                // is 3, 6, 9 and 12 units along the view line.
                const float along = CameraZoom * float(k) * 0.125f;
                height = MaxFloat(height, GetGroundHeight(CameraTarget.x - ViewDirection.x * along,
                                                          CameraTarget.z - ViewDirection.z * along));
            }
        }
        CameraTarget.y = height;

        const double now = Now();
        if (LastCameraUpdate == 0.0)
        {
            SmoothedTarget = CameraTarget;
            SmoothedZoom = CameraZoom;
        }
        else
        {
            const float dt = float(now - LastCameraUpdate);
            // Exponential decay makes the glide independent of the frame rate. After 0.1 seconds
            // about 37 percent of the target's gap is left and about 61 percent of the zoom's,
            // whether that took one update or several.
            const float targetKeep = GMath::Exp(-10.0f * dt);
            const float zoomKeep = GMath::Exp(-5.0f * dt);
            SmoothedTarget = CameraTarget + (SmoothedTarget - CameraTarget) * targetKeep;
            SmoothedZoom = CameraZoom + (SmoothedZoom - CameraZoom) * zoomKeep;
        }
        LastCameraUpdate = now;

        // Target and zoom are smoothed but the direction is not, so turning the camera responds at
        // once.
        CameraEye = SmoothedTarget - ViewDirection * SmoothedZoom;
        view.SetCamera(CameraEye, Camera.Yaw, -Camera.Pitch, 0.0f);
        PlaceListener(CameraSound, (CameraEye + SmoothedTarget) * 0.5f, Camera.Yaw, Camera.Pitch);
        if (GIScene* scene = GetWorldScene())
            scene->SetCameraParam(Camera.MaxPitch == 0.0f ? 0.0f : height);
        if (Camera.ProjectionDirty)
        {
            Camera.ProjectionDirty = false;
            view.SetProjection(Camera.FieldOfView, Camera.NearPlane, Camera.FarPlane);
        }
        return;
    }
    case kCameraOverview:
    {
        const float side = float(Width > Height ? Width : Height);
        // On a map 64 units long, zoom 60 gives 2/64, so the two-unit clip height spans the whole
        // side; zoom 30 doubles the scale and shows half. The overview minimum of 10 keeps the
        // divisor above zero.
        const float scale = (side > 0.0f ? 2.0f / side : 1.0f) * (kOverviewZoom / CameraZoom);
        const float aspect = view.GetAspect();
        view.SetOrthoProjection(scale / (aspect > 0.0f ? aspect : 1.0f), scale, 1.0f, 600.0f);
        Camera.ProjectionDirty = false;
        CameraEye = GVector3(Camera.Position.x, kOverviewHeight, Camera.Position.z);
        view.SetCamera(CameraEye, 0.0f, kHalfPi, 0.0f);
        return;
    }
    case kCameraCinematic:
    {
        const float frame = float(GetUnitLogic().GetFrame());
        int32 curve = CinematicCurve;
        float u = 0.0f;
        bool toFree = false;
        if (CinematicPlaying)
        {
            // Must come before the division below: it also reports removed curves and zero
            // durations as over.
            if (IsCinematicFlightOver())
            {
                EndCinematicCamera();
                return;
            }
            u = MaxFloat((frame - float(CinematicStartFrame)) * kSecondsPerFrame, 0.0f) / GetCameraCurveLength(curve);
        }
        else
        {
            if (!CameraCurves.IsValidIndex(curve) || GetCameraCurveLength(curve) <= 0.0f)
            {
                SetCameraType(kCameraFree);
                return;
            }
            const GWCameraCurve& record = CameraCurves[curve];
            // With no started flight, the curve runs by its own start time. Start 10, duration 5
            // and frame 240 give 12 seconds, 2 elapsed and u = 0.4.
            const float elapsed = MaxFloat(frame * kSecondsPerFrame - record.StartTime, 0.0f);
            u = elapsed / record.Duration;
            if (u > 1.0f)
            {
                // The switch waits until the end of this update so that the curve's last view is
                // still shown.
                toFree = true;
                u = 1.0f;
            }
        }
        const int32 lookAt = CinematicLookAtCurve;
        GVector3 eye, look;
        float heading = 0.0f, elevation = 0.0f, fov = 0.0f, roll = 0.0f;
        SampleCameraCurve(curve, lookAt, lookAt != -1, u, eye, look, heading, elevation, fov, roll);
        Camera.Yaw = heading;
        Camera.Pitch = elevation;
        Camera.FieldOfView = fov;
        CameraRoll = roll;
        CameraEye = eye;
        view.SetCamera(eye, heading, elevation, roll);
        float oldFov = 0.0f, nearPlane = 0.0f, farPlane = 0.0f;
        // Reads the planes back so that the flight changes only the field of view.
        view.GetProjectionParams(oldFov, nearPlane, farPlane);
        view.SetProjection(fov, nearPlane, farPlane);
        const GVector3 listener = CinematicPlaying ? (eye + SmoothedTarget) * 0.5f : eye;
        PlaceListener(CameraSound, listener, heading, elevation);
        if (toFree)
            SetCameraType(kCameraFree);
        return;
    }
    default:
        GLogger::Panic("Invalid CameraType");
    }
}

// ---------------------------------------------------------------------------
// Camera-curve nodes.

void GWorld::RemoveCameraCurveNode(int32 node)
{
    if (!CameraCurveNodes.IsValidIndex(node))
        return;
    GICameraCurves& curves = GetCameraCurves();
    // Copied out because the node's record is removed at the end, after the curve has been dealt
    // with.
    const int32 curve = CameraCurveNodes[node].Curve;
    if (CameraCurves.IsValidIndex(curve))
    {
        GArray<int32>& nodes = CameraCurves[curve].Nodes;
        for (int32 i = 0; i < nodes.GetCount(); ++i)
            if (nodes[i] == node)
            {
                nodes.Remove(i);
                break;
            }
        // The remaining nodes need the curve's shape rebuilt; a curve that lost its last node is
        // released and its record removed. After that removal the nodes reference must not be
        // used, as it points into the record.
        if (!nodes.IsEmpty())
            curves.Tessellate(curve);
        else
        {
            curves.ReleaseCurve(curve);
            CameraCurves.Remove(curve);
        }
    }
    curves.ReleaseNodeMarker(node);
    CameraCurveNodes.Remove(node);
}

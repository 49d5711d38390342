// The minimap's picture and coordinate frame, its targets, blinks and tile
// marks, and the satellite sweep. Everything here is presentation except
// the sweep's frames: a support may not start while a sweep runs, so the
// sweep ends in the logic frame by frames alone, the same on every machine
// whatever its minimap.

#include <cmath>
#include <initializer_list>
#include <limits>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/imagelib/Image.h"
#include "core/io/Stream.h"
#include "core/math/Color.h"
#include "core/math/Elementary.h"
#include "core/time/Timer.h"
#include "engine/2d/MinimapFrame.h"
#include "engine/include/Engine.h"
#include "engine/include/LayoutTypes.h"
#include "engine/scene/IScene.h"
#include "engine/scene/Model.h"
#include "engine/terrain/Terrain.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/rules/MinimapLayout.h"
#include "game/world/base/Weather.h"
#include "game/world/base/World.h"
#include "game/world/base/WorldServices.h"

namespace
{
using GMath::kPi;
// A smaller picture is centred in a texture of this width and height: one 200 wide starts at
// column 128 - 100 = 28.
constexpr int32 kTextureSize = 256;
// A sweep lasts this many logic frames; its band, 0.4 of the minimap
// deep, has left the minimap 1.4 times as long after its start.
constexpr int32 kSweepFrames = 160;
constexpr float kSweepBand = 0.4f;
constexpr int32 kSweepOverFrames = 224;
// Counted in the units of the clock that stamps a blink's Start.
constexpr int64 kBlinkLifetime = 2000000;
constexpr uint32 kPrimaryColour = 0xFFFFFF3Fu;
constexpr uint32 kSecondaryColour = 0xFFCCAA20u;

// Trunc cuts towards zero and Round takes halves away from zero: -2.5 becomes -2 in the first and
// -3 in the second.
int32 Trunc(float v) { return int32(v); }
int32 Round(float v) { return int32(std::lround(v)); }
} // namespace

int32 GGameLogic::MinimapSize() const { return Minimap != nullptr ? Minimap->GetViewSize() : 0; }

// Binds the minimap to its frame and draws its picture. Without a frame or a layout it drops the
// whole minimap, pictures included, and the other methods then see a null Minimap and do nothing
// or use size 0.
void GGameLogic::InitMinimap(uint32 texture, uint32 frame, int32 width, int32 height)
{
    GILayout* layout = MinimapLayout();
    if (frame == 0 || layout == nullptr)
    {
        MinimapTexture = 0;
        Minimap = nullptr;
        MinimapFrame = 0;
        ReleaseMinimapPictures();
        return;
    }
    MinimapFrame = frame;
    Minimap = layout->GetMinimap(frame);
    MinimapTexture = texture;
    if (Minimap == nullptr)
    {
        G_LOG_LOCATION("GameLogic", "GGameLogic::InitMinimap");
        GLogger::Warning("The minimap frame is no minimap: no minimap");
        MinimapFrame = 0;
        return;
    }
    // The view size has to be set before the picture is drawn, because RenderMinimapImage takes
    // its pixel size and scale from it.
    Minimap->SetViewSize(width, height);
    RenderMinimapImage();
    layout->SetImage(frame, texture, 0);
    layout->SetSize(frame, width, width);
}

// The logic owns both pictures. Clearing the pointers lets this run again without deleting
// anything twice.
void GGameLogic::ReleaseMinimapPictures()
{
    for (GImage*& image : MinimapImages)
    {
        delete image;
        image = nullptr;
    }
}

// Finds the smallest circle round all corners by trying candidates: such a circle has either two
// corners as its diameter or three on its rim. Each pair and each triple is tried, so the cost
// climbs steeply with the number of corners. On failure centre and radius keep their values.
bool GGameLogic::FindMinimapCircle(const GArray<GVector2>& outline, GVector2& centre, float& radius)
{
    const int32 n = outline.GetCount();
    if (n < 2)
        return false;
    float best = std::numeric_limits<float>::max();
    bool found = false;
    // Takes a candidate if it beats the best so far and holds every corner. The size test comes
    // first as it is cheap, and its negated form also turns away a radius that is not a number.
    // Radii stay squared until the end.
    auto consider = [&](const GVector2& c, float r2)
    {
        if (!(r2 < best))
            return;
        for (int32 i = 0; i < n; ++i)
        {
            const float dx = outline[i].x - c.x, dy = outline[i].y - c.y;
            if (dx * dx + dy * dy > r2)
                return;
        }
        best = r2;
        centre = c;
        found = true;
    };
    for (int32 i = 0; i < n; ++i)
        for (int32 j = 0; j < n; ++j)
        {
            if (i == j)
                continue;
            const GVector2& a = outline[i];
            const GVector2& b = outline[j];
            const float dx = b.x - a.x, dy = b.y - a.y;
            // The midpoint is the centre, and a quarter of the squared distance is the squared
            // radius: (0,0) and (10,0) give centre (5,0) and 25.
            consider(GVector2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f), (dx * dx + dy * dy) * 0.25f);
            for (int32 k = 0; k < n; ++k)
            {
                if (k == i || k == j)
                    continue;
                const GVector2& c = outline[k];
                // The circumcircle; points on one line have none.
                const float d = 2.0f * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
                if (d == 0.0f)
                    continue;
                const float a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, c2 = c.x * c.x + c.y * c.y;
                // For corners (0,0), (4,0) and (0,4), d is 32 and the centre comes out as (2,2),
                // with a squared radius of 8.
                const GVector2 m((a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d,
                                 (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d);
                const float ex = a.x - m.x, ey = a.y - m.y;
                consider(m, ex * ex + ey * ey);
            }
        }
    if (found)
        radius = std::sqrt(best);
    return found;
}

// Fits the minimap's coordinate frame to the playable area, then has the scene draw that circle
// under its own light. The frame is set before the scene is asked for, so positions can still be
// converted when there is no scene to draw with.
void GGameLogic::RenderMinimapImage()
{
    if (Minimap == nullptr)
        return;
    const int32 n = MinimapSize();
    ReleaseMinimapPictures();
    GArray<GVector2> outline;
    if (GTerrain* terrain = World.GetTerrain())
        outline = terrain->GetEdgeCorners();
    if (outline.GetCount() < 2)
    {
        // No closed edge round the playable area: the whole map is shown.
        const float w = float(World.GetWidth()) / 16.0f, h = float(World.GetHeight()) / 16.0f;
        // A single leftover corner must go, or it would count as a fifth one.
        outline.Clear();
        for (const GVector2& corner : {GVector2(0.0f, 0.0f), GVector2(w, 0.0f), GVector2(w, h), GVector2(0.0f, h)})
            outline.Add(corner);
    }
    GVector2 centre;
    float radius = 0.0f;
    // Corners that all coincide give radius 0, and a view without size gives scale 0; either would
    // spoil the divisions below.
    if (!FindMinimapCircle(outline, centre, radius) || !(radius > 0.0f) || n <= 0)
    {
        // A map of no size: the minimap stays empty.
        G_LOG_LOCATION("GameLogic", "GGameLogic::RenderMinimapImage");
        GLogger::Warning("The map has no playable area: no minimap picture");
        return;
    }
    MinimapOriginX = centre.x * 16.0f;
    MinimapOriginZ = centre.y * 16.0f;
    MinimapRadius = radius * 16.0f;
    // The outline is in tiles of 16 world units, the frame in world units. The scale is pixels per
    // world unit: a radius of 62.5 tiles is 1000 units, and a view of 200 pixels then gives 0.1,
    // so the circle's 2000 units across fill the view.
    MinimapScale = (float(n) / MinimapRadius) * 0.5f;
    MinimapInvScale = 1.0f / MinimapScale;

    GIScene* scene = GetWorldScene();
    if (scene == nullptr)
        return;
    // The picture's own light: a preset named "minimap", else the default.
    GAWeather weather;
    GHeap<GWWeather>& presets = World.GetWeatherPresets();
    for (int32 i = 0; i < presets.GetCount(); ++i)
        if (presets.IsValidIndex(i) && presets[i].Name.CompareCStr("minimap", true) == 0)
        {
            // Only the GAWeather part of the preset is copied, and the first match ends the
            // search.
            weather = static_cast<const GAWeather&>(presets[i]);
            break;
        }
    GColor ambient(0.0f, 0.0f, 0.0f, 1.0f), sun(0.0f, 0.0f, 0.0f, 1.0f);
    SetColourFromHSV(ambient, float(weather.AmbientHue), float(weather.AmbientSat), float(weather.AmbientVal));
    SetColourFromHSV(sun, float(weather.SunHue), float(weather.SunSat), float(weather.SunVal));
    constexpr float degrees = kPi / 180.0f;
    scene->SetAmbientColor(ambient);
    scene->SetSun(&sun, -float(weather.SunDir) * degrees, float(weather.SunElev) * degrees);
    scene->SetFog(0.0f, 0.0f, 0.0f, 1000.0f, 1000.0f, 0.0f, 1.0f, 1.0f);
    scene->SetWeatherParams(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    GImage* picture = scene->RenderMinimapImage(GVector2(MinimapOriginX, MinimapOriginZ), MinimapRadius, n, n);
    // The world's light again, without advancing its blend.
    World.ApplyWeatherToScene();
    // Both picture slots were emptied above, so they stay null when the scene draws nothing.
    if (picture == nullptr)
        return;
    // Masking comes before darkening so that the dark copy takes over the cleared rim. Slot 0
    // keeps the bright picture, slot 1 the half-bright one, and the texture gets slot 1.
    MaskMinimapPicture(*picture);
    MinimapImages[0] = picture;
    MinimapImages[1] = new GImage();
    MinimapImages[1]->Create(PF_A8R8G8B8, picture->Width, picture->Height);
    DarkenMinimapPicture(*picture, *MinimapImages[1]);
    if (MinimapTexture != 0)
        if (GEngine* engine = GEngine::GetCurrent())
            engine->UpdateTextureFromImage(engine->GetFontTexture(MinimapTexture), MinimapImages[1],
                                           kTextureSize / 2 - picture->Width / 2,
                                           kTextureSize / 2 - picture->Height / 2);
}

// Clears each pixel outside the centred circle and makes the rest opaque. It expects 32-bit pixels
// in rows without padding, and a square image, since half the width serves as radius and as centre
// on both axes. At width 200 the corner (0,0) has 20000 > 10000 and is cleared; (0,100) has
// exactly 10000 and stays.
void MaskMinimapPicture(GImage& image)
{
    const int32 h = image.Width / 2;
    for (int32 y = 0; y < image.Height; ++y)
    {
        uint32* row = reinterpret_cast<uint32*>(image.Data + size_t(y) * size_t(image.Width) * 4);
        for (int32 x = 0; x < image.Width; ++x)
        {
            const int32 dx = x - h, dy = y - h;
            row[x] = dx * dx + dy * dy > h * h ? 0u : row[x] | 0xFF000000u;
        }
    }
}

// Halves the three colour channels of each pixel and keeps alpha. Shifting the whole word pushes
// each channel's lowest bit into its neighbour, and the mask removes it: 0xFFC08040 becomes
// 0xFF604020. The out image must be at least as large as the source.
void DarkenMinimapPicture(const GImage& source, GImage& out)
{
    const int32 count = source.Width * source.Height;
    const uint32* in = reinterpret_cast<const uint32*>(source.Data);
    uint32* to = reinterpret_cast<uint32*>(out.Data);
    for (int32 i = 0; i < count; ++i)
        to[i] = (in[i] & 0xFF000000u) | ((in[i] >> 1) & 0x7F7F7Fu);
}

// Turns p, given as fractions of the minimap from 0 to 1, into a world position in place. The
// result is false for a point off the map, yet p then still holds a usable position pulled back
// onto it.
bool GGameLogic::MinimapToWorld(GVector2& p) const
{
    const float a = -World.CameraYaw();
    const float s = GMath::Sin(a), c = GMath::Cos(a);
    const float dx = p.x - 0.5f, dy = p.y - 0.5f;
    // This undoes the rotation of TurnMinimapPoint. The minimap's y grows downwards while z grows
    // upwards on it, hence the minus for z below.
    const float u = dy * s + dx * c;
    const float v = dy * c - dx * s;
    const float n = float(MinimapSize());
    float x = MinimapOriginX + MinimapInvScale * u * n;
    float z = MinimapOriginZ - MinimapInvScale * v * n;
    const float w = float(World.GetWidth()), h = float(World.GetHeight());
    const bool inside = x >= 0.0f && x < w && z >= 0.0f && z < h;
    if (!inside)
    {
        // The far limit is the start of the last tile: on a map 1600 wide, x = 1700 becomes 1584.
        x = x < 0.0f ? 0.0f : (x > w - 16.0f ? w - 16.0f : x);
        z = z < 0.0f ? 0.0f : (z > h - 16.0f ? h - 16.0f : z);
    }
    p = GVector2(x, z);
    return inside;
}

// Gives pixels measured from the minimap's centre, before the camera's turn. TurnMinimapPoint
// takes this result on to pixels from the top left corner.
GVector2 GGameLogic::WorldToMinimap(float x, float z) const
{
    return GVector2((x - MinimapOriginX) * MinimapScale, -((z - MinimapOriginZ) * MinimapScale));
}

GVector2 GGameLogic::TurnMinimapPoint(const GVector2& m) const
{
    const float a = -World.CameraYaw();
    const float s = GMath::Sin(a), c = GMath::Cos(a);
    const float half = float(MinimapSize()) * 0.5f;
    return GVector2(m.x * c - m.y * s + half, m.x * s + m.y * c + half);
}

void GGameLogic::SetMinimapTargetSprites(uint32 sheet, int32 primary, int32 secondary, int32 signal, int32 halfW,
                                         int32 halfH)
{
    MinimapIconSheet = sheet;
    PrimaryTargetGlyph = primary;
    SecondaryTargetGlyph = secondary;
    SignalGlyph = signal;
    TargetIconHalfSize[0] = halfW;
    TargetIconHalfSize[1] = halfH;
}

// The glyphs are read when a blink is made, the sizes on every update, so new sizes also reach
// blinks already running.
void GGameLogic::SetMinimapBlinkSprites(uint32 sheet, int32 own, int32 ally, int32 halfW, int32 halfH, int32 w,
                                        int32 h)
{
    BlinkSheet = sheet;
    OwnBlinkGlyph = own;
    AllyBlinkGlyph = ally;
    BlinkHalfSize[0] = halfW;
    BlinkHalfSize[1] = halfH;
    BlinkSize[0] = w;
    BlinkSize[1] = h;
}

void GGameLogic::SetMinimapMarkerFrames(int32 flag, int32 landing, int32 flagW, int32 flagH, int32 landingW,
                                        int32 landingH)
{
    FlagIcon = flag;
    LandingIcon = landing;
    FlagIconSize[0] = flagW;
    FlagIconSize[1] = flagH;
    LandingIconSize[0] = landingW;
    LandingIconSize[1] = landingH;
}

void GGameLogic::MakeTargetSprite(GMinimapTarget& target, int32 glyph)
{
    GILayout* layout = MinimapLayout();
    if (layout == nullptr)
        return;
    layout->CreateFrame(target.Frame, GFrameKinds::KindImage, MinimapFrame, 0, 0, 0, 0, 5);
    layout->SetImage(target.Frame, MinimapIconSheet, glyph);
}

void GGameLogic::CreateObjectiveTargetMarker(const GVector2& point, int32 objective, int32 targetIndex,
                                             bool secondary, const GBaseString<GWChar>& label)
{
    if (Minimap == nullptr)
        return;
    // The reference points into the array, so nothing may be added to MinimapTargets before this
    // method is done with it.
    GMinimapTarget& target = MinimapTargets[MinimapTargets.Add(GMinimapTarget())];
    target.X = point.x;
    target.Y = point.y;
    target.Secondary = secondary ? 1 : 0;
    target.Owner = objective;
    target.Key = targetIndex;
    target.Label = label;
    MakeTargetSprite(target, secondary ? SecondaryTargetGlyph : PrimaryTargetGlyph);
    if (GTerrain* terrain = World.GetTerrain(); terrain != nullptr && TargetDecalMaterial != 0)
    {
        GDynamicDecalDesc desc;
        desc.Size = 2.0f;
        desc.Colour = (secondary ? kSecondaryColour : kPrimaryColour) & 0xFFFFFFu;
        desc.Unlit = true;
        target.Decal = terrain->CreateDynamicDecal(TargetDecalMaterial, point.x, point.y, desc);
    }
    GIScene* scene = GetWorldScene();
    if (scene != nullptr && TargetArrowModel != 0)
        if (GIModel* model = scene->CreateModel(TargetArrowModel, 1))
        {
            // With the ground at 10, the arrow stands at 16, or at 23 over a building.
            float h = World.GetGroundHeight(point.x, point.y) + 6.0f;
            // Over a building the arrow floats higher.
            if (GetWorldServices().IsCircleBlocked(point.x, point.y, 3.0f, 0x420))
                h += 7.0f;
            model->SetFlags(0x900);
            model->SetScale(1.0f / 150.0f);
            model->SetPosition(GVector3(point.x, h, point.y));
            // The target now holds the model, and ReleaseMinimapTarget gives it back.
            target.Model = model;
        }
}

void GGameLogic::AddMinimapTarget(const GVector2& point, int32 player)
{
    if (Minimap == nullptr)
        return;
    GMinimapTarget& target = MinimapTargets[MinimapTargets.Add(GMinimapTarget())];
    target.X = point.x;
    target.Y = point.y;
    target.Owner = player;
    // A signal keeps its player in Owner and its starting frame in Key, where an objective's
    // marker keeps the objective and the target's index. The Signal flag tells the two uses apart.
    target.Key = Frame;
    target.Signal = 1;
    MakeTargetSprite(target, SignalGlyph);
}

// Gives back the frame, decal and model but leaves the entry in the array, which is the caller's
// to remove. Removing the entry without this call would leave them on show with no handle to reach
// them. Each handle is reset, so a second call does nothing.
void GGameLogic::ReleaseMinimapTarget(GMinimapTarget& target)
{
    if (GILayout* layout = MinimapLayout(); layout != nullptr && target.Frame != 0)
        layout->DestroyFrame(target.Frame);
    target.Frame = 0;
    if (GTerrain* terrain = World.GetTerrain(); terrain != nullptr && target.Decal.Value != 0)
        terrain->DestroyDynamicDecal(target.Decal);
    target.Decal = GDynamicDecalHandle();
    if (target.Model != nullptr)
        target.Model->Release();
    target.Model = nullptr;
}

// An owner or key of -1 matches any value, so -1 for both clears all targets.
void GGameLogic::RemoveMinimapTargets(int32 owner, int32 key)
{
    // The index moves on only when nothing was removed, since a removal brings the next entry into
    // slot i.
    for (int32 i = 0; i < MinimapTargets.GetCount();)
    {
        GMinimapTarget& target = MinimapTargets[i];
        if ((owner == -1 || target.Owner == owner) && (key == -1 || target.Key == key))
        {
            ReleaseMinimapTarget(target);
            MinimapTargets.Remove(i);
        }
        else
            ++i;
    }
}

void GGameLogic::RemoveObjectiveTargets(int32 objective, int32 target)
{
    for (int32 i = 0; i < MinimapTargets.GetCount();)
    {
        GMinimapTarget& marker = MinimapTargets[i];
        // Without the test of Signal, clearing objective 2 would also take the signals of player
        // 2, as both numbers live in Owner.
        if (!marker.Signal && marker.Owner == objective && (target == -1 || marker.Key == target))
        {
            ReleaseMinimapTarget(marker);
            MinimapTargets.Remove(i);
        }
        else
            ++i;
    }
}

void GGameLogic::AddMinimapBlink(const GVector2& point, bool ally)
{
    GILayout* layout = MinimapLayout();
    if (Minimap == nullptr || layout == nullptr)
        return;
    GMinimapAnimatedPoint& blink = MinimapBlinks[MinimapBlinks.Add(GMinimapAnimatedPoint())];
    blink.X = point.x;
    blink.Y = point.y;
    layout->CreateFrame(blink.Frame, GFrameKinds::KindImage, MinimapFrame, 0, 0, 0, 0, 5);
    layout->SetImage(blink.Frame, BlinkSheet, ally ? AllyBlinkGlyph : OwnBlinkGlyph);
    // The now given to UpdateMinimapBlinks has to come from this same clock, or the ages make no
    // sense.
    blink.Start = MinimapClock ? MinimapClock() : GTimerInstance != nullptr ? GTimerInstance->GetTimeH() : 0;
}

void GGameLogic::UpdateMinimapBlinks(int64 now)
{
    GILayout* layout = MinimapLayout();
    for (int32 i = 0; i < MinimapBlinks.GetCount();)
    {
        GMinimapAnimatedPoint& blink = MinimapBlinks[i];
        const int64 age = now - blink.Start;
        // A negative age means the clock was set back; such a blink is dropped, as it could
        // otherwise stay for long.
        if (age < 0 || age > kBlinkLifetime)
        {
            if (layout != nullptr)
                layout->DestroyFrame(blink.Frame);
            MinimapBlinks.Remove(i);
            continue;
        }
        // Falls from 1 to 0 over the lifetime and scales size and half size alike, so the blink
        // shrinks around its point. At age 500000 it is 0.75, and a size of 16 with half size 8
        // becomes 12 and 6.
        const float k = 1.0f - float(age) / float(kBlinkLifetime);
        const GVector2 p = TurnMinimapPoint(WorldToMinimap(blink.X, blink.Y));
        if (layout != nullptr)
            layout->SetRect(blink.Frame, Trunc(p.x - float(Round(float(BlinkHalfSize[0]) * k))),
                            Round(p.y - float(BlinkHalfSize[1]) * k), Trunc(float(BlinkSize[0]) * k),
                            Trunc(float(BlinkSize[1]) * k));
        ++i;
    }
}

// Marks one tile of 16 world units by two opposite corners. Z1 is the larger z because z points up
// on the minimap, which makes the first corner the top left one: tile (2,3) gives (32,64) and
// (48,48).
void GGameLogic::AddMinimapParcelBlink(int32 tx, int32 tz)
{
    GMinimapPatrcelBlink& mark = MinimapParcelBlinks[MinimapParcelBlinks.Add(GMinimapPatrcelBlink())];
    mark.X1 = float(16 * tx);
    mark.Z1 = float(16 * tz + 16);
    mark.X2 = float(16 * tx + 16);
    mark.Z2 = float(16 * tz);
}

// Refuses while a sweep is active, so a running one is never restarted or prolonged.
bool GGameLogic::StartSatelliteSweep(bool speak)
{
    if (SatelliteActive)
        return false;
    SatelliteStart = Frame;
    SatelliteEnd = Frame + kSweepFrames;
    SatelliteActive = 1;
    // Equal edges make an empty band, so GetSatelliteSweepColours shows nothing until the next
    // update has placed it.
    SatelliteLead = 0;
    SatelliteTrail = 0;
    if (speak && SatelliteSpeech)
        SatelliteSpeech();
    return true;
}

int32 GGameLogic::ScriptStartSatelliteSweep()
{
    // Kept: the script learns nothing of whether a sweep started.
    StartSatelliteSweep(true);
    return 0;
}

// Moves the band's edges down the minimap in pixels. With a view of 200, at frame 160 of the sweep
// the lead is at 200 and the trail near 120; the fraction then runs past 1 until the trail has
// left as well.
void GGameLogic::UpdateSatelliteSweep()
{
    // This comes before the early return so that the line is also hidden once the sweep is over.
    if (Minimap != nullptr)
        Minimap->SetScanLineVisible(SatelliteActive != 0);
    if (!SatelliteActive || MinimapFrame == 0)
        return;
    const float f = float(Frame - SatelliteStart) / float(SatelliteEnd - SatelliteStart);
    const float w = float(MinimapSize());
    SatelliteLead = Trunc(w * f);
    SatelliteTrail = Trunc(w * (f - kSweepBand));
}

// SatelliteEnd marks when the leading edge reaches the bottom, not when the sweep stops being
// active; that takes 224 frames from the start. Start and end keep their values afterwards.
void GGameLogic::EndSatelliteSweepByFrame()
{
    if (SatelliteActive && Frame >= SatelliteStart + kSweepOverFrames)
        SatelliteActive = 0;
}

bool GGameLogic::GetSatelliteSweepColours(int32 unit, const GVector2& p, uint32& c1, uint32& c2) const
{
    // An empty band is turned away here, which also keeps the division below from dividing by
    // zero. On false, c1 and c2 are left untouched.
    if (!SatelliteActive || SatelliteLead <= SatelliteTrail)
        return false;
    const int32 row = MinimapSize() / 2 + Trunc(p.y);
    if (row < SatelliteTrail || row > SatelliteLead)
        return false;
    // Runs from 0 at the trailing edge to 1 at the leading one. With edges 20 and 100, row 60
    // gives 0.5: c1 is fully opaque and c2 invisible. Row 96 gives 0.95, where c2 is about half
    // opaque; below 0.3 c1 fades out towards the trail.
    const float f = 1.0f - float(SatelliteLead - row) / float(SatelliteLead - SatelliteTrail);
    float a = 1.0f, b = 0.0f;
    if (f < 0.3f)
        a = 1.0f - (0.3f - f) * 3.3333333f;
    if (f > 0.9f)
        b = 1.0f - (1.0f - f) * 10.0f;
    a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
    b = b < 0.0f ? 0.0f : (b > 1.0f ? 1.0f : b);
    const uint32 rgb = GetUnitRelation(unit, World.GetLocalPlayer()) == 3 ? 0xC0C0C0u : 0xFF3030u;
    c1 = uint32(Trunc(a * 255.0f)) << 24 | rgb;
    c2 = uint32(Trunc(b * 255.0f)) << 24 | 0xFFFFFFu;
    return true;
}

// The lead and trail stay out of the hash because they depend on the view size, which may differ
// between machines.
uint64 GGameLogic::HashSweep(uint64 hash) const
{
    const int32 values[3] = {int32(SatelliteActive), SatelliteStart, SatelliteEnd};
    return FoldHash(hash, reinterpret_cast<const uint8*>(values), sizeof(values));
}

// One byte and two words of four make the 9 bytes that LoadSweep insists on.
void GGameLogic::SaveSweep(GStream& stream) const
{
    stream.Write(&SatelliteActive, 1);
    stream.WriteU32(uint32(SatelliteStart));
    stream.WriteU32(uint32(SatelliteEnd));
}

void GGameLogic::LoadSweep(GStream& stream)
{
    if (stream.GetChunkBytesLeft() != 9)
        throw GError("Read chunk size mismatch");
    const uint8 active = stream.ReadByte();
    const int32 start = int32(stream.ReadU32());
    const int32 end = int32(stream.ReadU32());
    // A running or ended sweep spans its frames; none ever started is 0, 0.
    if (active > 1 || start < 0 || (end != start + kSweepFrames && (active != 0 || end != start)))
        throw GError("Saved game: damaged satellite sweep");
    // Members are set only after all checks, so a refused block leaves the old sweep alone. Active
    // with 500 and 660 passes, active with 500 and 500 does not. The edges are not stored, since
    // UpdateSatelliteSweep works them out again.
    SatelliteActive = active;
    SatelliteStart = start;
    SatelliteEnd = end;
}

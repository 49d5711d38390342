/*
 * Blends the world's weather from one preset to another and hands the result to the scene. A
 * preset becomes a flat array of floats, SetSkyPreset aims the blend at it, and UpdateWeatherBlend
 * mixes the start and target arrays into the effective one and applies that. Saving stores the
 * start, the target and the progress but not the effective state, which the next update works out
 * again. Sky box, cloud and environment textures are set by name, apart from the blend.
 */
#include <cmath>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "core/io/Stream.h"
#include "core/math/Elementary.h"
#include "engine/scene/IScene.h"
#include "game/world/base/World.h"

namespace
{
using GMath::kPi;
constexpr float kDegrees = kPi / 180.0f;
// Logic frames per second: a blend advances once per frame.
constexpr float kFramesPerSecond = 20.0f;
// Two states of 30 floats plus three 4-byte fields: 2 * 30 * 4 + 12 = 252. The old record has 28
// floats per state: 2 * 28 * 4 + 12 = 236. A change to the stored fields must change the size too,
// or ReadWeather refuses the chunk.
constexpr uint32 kWeatherChunkBytes = 252;
constexpr uint32 kOldWeatherChunkBytes = 236;

// The stored order of the state's floats; the old record lacks the two fog
// amounts (16 and 17).
constexpr int kStoredOrder[GWeatherState::kCount] = {0,  1,  2,  3,  4,  5,  6,  7,  12, 13,
                                                     8,  9,  10, 11, 14, 16, 15, 17, 18, 19,
                                                     20, 21, 22, 23, 24, 25, 26, 27, 28, 29};

void WriteState(GStream& stream, const GWeatherState& state)
{
    // Stored position 8 holds Values[12], for example, so ReadState must walk the same table or
    // the fields change places.
    for (int index : kStoredOrder)
        stream.WriteFloat(state.Values[index]);
}

void ReadState(GStream& stream, GWeatherState& state, bool old)
{
    for (int index : kStoredOrder)
    {
        // Skipped without reading: an old record has no bytes for these two, and a read would
        // shift all later values.
        if (old && (index == GWeatherState::kFogStartAmount || index == GWeatherState::kFogEndAmount))
            continue;
        const float value = stream.ReadFloat();
        if (!std::isfinite(value))
            throw GError("Invalid weather value");
        state.Values[index] = value;
    }
    if (old)
    {
        state.Values[GWeatherState::kFogStartAmount] = 0.0f;
        state.Values[GWeatherState::kFogEndAmount] = 1.0f;
    }
}

// Sky, cloud and environment names come from maps and saved games: only
// relative names inside the search paths are loaded.
bool IsUsableTextureName(const char* kind, const char* name)
{
    if (GFileSystem::IsConfinedName(name))
        return true;
    GLogger::Warning("%s name refused: \"%s\"", kind, name);
    return false;
}
} // namespace

// Expects hue in 0 to 360 degrees, saturation and value in percent. Saturation pulls the pure hue
// towards white, then value scales it. Hue 90, saturation 50, value 80 starts as (0.5, 1, 0),
// becomes (0.75, 1, 0.5) and ends as (0.6, 0.8, 0.4). Alpha is left as it was.
void SetColourFromHSV(GColor& colour, float hue, float saturation, float value)
{
    float r, g, b;
    if (hue < 60.0f)
        r = 1.0f, g = hue / 60.0f, b = 0.0f;
    else if (hue < 120.0f)
        r = (120.0f - hue) / 60.0f, g = 1.0f, b = 0.0f;
    else if (hue < 180.0f)
        r = 0.0f, g = 1.0f, b = (hue - 120.0f) / 60.0f;
    else if (hue < 240.0f)
        r = 0.0f, g = (240.0f - hue) / 60.0f, b = 1.0f;
    else if (hue < 300.0f)
        r = (hue - 240.0f) / 60.0f, g = 0.0f, b = 1.0f;
    else
        r = 1.0f, g = 0.0f, b = (360.0f - hue) / 60.0f;
    const float s = saturation / 100.0f;
    const float v = value / 100.0f;
    colour.r = (r * s + 1.0f - s) * v;
    colour.g = (g * s + 1.0f - s) * v;
    colour.b = (b * s + 1.0f - s) * v;
}

void GWeatherState::FromPreset(const GAWeather& p)
{
    const auto colour = [this](int at, int32 h, int32 s, int32 v)
    {
        // SetColourFromHSV leaves alpha alone and only r, g and b are written back, so a colour's
        // fourth value never comes from the preset.
        GColor c(Values[at], Values[at + 1], Values[at + 2], Values[at + 3]);
        SetColourFromHSV(c, float(h), float(s), float(v));
        Values[at] = c.r;
        Values[at + 1] = c.g;
        Values[at + 2] = c.b;
    };
    colour(kAmbient, p.AmbientHue, p.AmbientSat, p.AmbientVal);
    colour(kSun, p.SunHue, p.SunSat, p.SunVal);
    colour(kFog, p.FogHue, p.FogSat, p.FogVal);
    Values[kSunHeading] = float(p.SunDir) * kDegrees;
    Values[kSunElevation] = float(p.SunElev) * -kDegrees;
    Values[kFogStart] = float(p.FogStart);
    Values[kFogEnd] = float(p.FogEnd);
    Values[kFogStartAmount] = float(p.FogStartVal) / 100.0f;
    Values[kFogEndAmount] = float(p.FogEndVal) / 100.0f;
    Values[kFogSkyBox] = float(p.FogSkyBox) / 100.0f;
    const float wind = float(p.WindDir) * kDegrees;
    Values[kWindSin] = GMath::Sin(wind);
    Values[kWindCos] = GMath::Cos(wind);
    Values[kWindSpeed] = float(p.WindSpeed);
    Values[kWindRandom] = float(p.WindRandom) / 100.0f;
    Values[kRain] = float(p.Rain);
    Values[kThunder] = float(p.Thunder);
    Values[kSnow] = float(p.Snow);
    Values[kClouds] = float(p.Clouds);
    Values[kSandstorm] = float(p.Sandstorm);
    Values[kSandstormSize] = float(p.SandstormSize);
    Values[kDetection] = float(p.DetectionMod) / 100.0f;
}

void GWWeather::Copy(const GAWeather& source)
{
    // Assignment copies Active, Name and the values; the object keeps its
    // own entity table.
    static_cast<GAWeather&>(*this) = source;
}

// Resets one preset to default values. WeatherTo is a converted copy, so a preset already in use
// keeps its look until SetSkyPreset selects it again.
void GWorld::SetDefaultWeather(int32 index)
{
    if (!WeatherPresets.IsValidIndex(index))
        GLogger::Panic("Invalid index.");
    WeatherPresets[index].Copy(GAWeather());
}

// The blend starts from WeatherEffective, so a change made halfway through another blend goes on
// from what is shown, without a jump. A blendSeconds of 0 switches at once. An invalid index keeps
// the current target, but a running blend still advances one step.
void GWorld::SetSkyPreset(int32 index, float blendSeconds)
{
    if (WeatherPresets.IsValidIndex(index))
    {
        CurrentWeather = index;
        WeatherBlendFactor = 0.0f;
        WeatherFrom = WeatherEffective;
        WeatherBlendTime = blendSeconds;
        WeatherTo.FromPreset(WeatherPresets[index]);
    }
    UpdateWeatherBlend();
}

// Takes one blend step per call: a 10 second blend adds 1 / (10 * 20) = 0.005 each time and needs
// about 200 calls. The factor is used before it is raised, so the first call shows the start
// state. Once it reaches 1 the time is cleared, and the next call copies WeatherTo exactly.
void GWorld::UpdateWeatherBlend()
{
    GWeatherState& e = WeatherEffective;
    if (WeatherBlendTime > 0.0f)
    {
        const float f = WeatherBlendFactor;
        for (int i = 0; i < GWeatherState::kCount; ++i)
            e.Values[i] = WeatherFrom.Values[i] + (WeatherTo.Values[i] - WeatherFrom.Values[i]) * f;
        e.Values[GWeatherState::kAmbient + 3] = 0.0f;
        e.Values[GWeatherState::kSun + 3] = 0.0f;
        e.Values[GWeatherState::kFog + 3] = 0.0f;
        // The sun turns the short way round.
        for (int i : {int(GWeatherState::kSunHeading), int(GWeatherState::kSunElevation)})
        {
            float from = WeatherFrom.Values[i];
            const float to = WeatherTo.Values[i];
            // From 350 to 10 degrees the difference of 340 exceeds half a turn, so the start
            // becomes -10 and halfway lies at 0, where plain mixing would give 180.
            if (from - to > kPi)
                from -= 2.0f * kPi;
            else if (from - to < -kPi)
                from += 2.0f * kPi;
            e.Values[i] = f * to + (1.0f - f) * from;
        }
        WeatherBlendFactor += 1.0f / (WeatherBlendTime * kFramesPerSecond);
        if (WeatherBlendFactor >= 1.0f)
        {
            WeatherBlendTime = 0.0f;
            WeatherBlendFactor = 0.0f;
        }
    }
    else
        e = WeatherTo;
    ApplyWeatherToScene();
}

void GWorld::ApplyWeatherToScene()
{
    GIScene* scene = GetWorldScene();
    if (scene == nullptr)
        return;
    const float* v = WeatherEffective.Values;
    // The literal indices here and below must stay in step with kAmbient, kSun and kFog, where
    // FromPreset writes the colours.
    const GColor ambient(v[0], v[1], v[2], v[3]);
    const GColor sun(v[4], v[5], v[6], v[7]);
    scene->SetAmbientColor(ambient);
    scene->SetSun(&sun, v[GWeatherState::kSunHeading], v[GWeatherState::kSunElevation]);
    scene->SetFog(v[8], v[9], v[10], v[GWeatherState::kFogStart], v[GWeatherState::kFogEnd],
                  v[GWeatherState::kFogStartAmount], v[GWeatherState::kFogEndAmount],
                  v[GWeatherState::kFogSkyBox]);
    scene->SetSceneColor(GColor(v[8], v[9], v[10], 1.0f));
    scene->SetWind(&v[GWeatherState::kWindSin], v[GWeatherState::kWindSpeed], v[GWeatherState::kWindRandom]);
    scene->SetWeatherParams(v[GWeatherState::kRain], v[GWeatherState::kThunder], v[GWeatherState::kSnow],
                            v[GWeatherState::kSandstorm], v[GWeatherState::kSandstormSize]);
    scene->SetWeatherScale(v[GWeatherState::kDetection]);
    Camera.ProjectionDirty = true;
    // Clouds of 0 give 400 * 0.0025 = 1 and 1.3125; 200 gives half of each, 0.5 and 0.65625.
    const float clouds = 400.0f - v[GWeatherState::kClouds];
    scene->SetCloudColor(clouds * 0.0025f, 3.2f, clouds * 0.00328125f);
}

// The name is recorded even without a scene or when it is refused, so SkyBoxName tells what was
// asked for, not what is loaded. Releasing first means an empty or refused name leaves no sky box.
// The name must not be null.
void GWorld::SetSkyBox(const char* name)
{
    SkyBoxName = name;
    GIScene* scene = GetWorldScene();
    if (scene == nullptr)
        return;
    scene->ReleaseSkyBox();
    if (*name != 0 && IsUsableTextureName("Sky box", name))
        scene->LoadSkyBox(name, 500.0f);
}

void GWorld::SetClouds(const char* name)
{
    CloudsName = name;
    GIScene* scene = GetWorldScene();
    if (scene == nullptr)
        return;
    scene->ReleaseCloudTexture();
    if (*name != 0 && IsUsableTextureName("Cloud texture", name))
        scene->SetCloudTexture(name, 2.0f);
}

void GWorld::SetEnvironmentMap(const char* name)
{
    EnvironmentMapName = name;
    GIScene* scene = GetWorldScene();
    if (scene == nullptr)
        return;
    scene->ReleaseEnvironmentTexture();
    if (*name != 0 && IsUsableTextureName("Environment map", name))
        scene->SetEnvironmentTexture(name);
}

void GWorld::SaveWeather(GStream& stream) const
{
    WriteState(stream, WeatherFrom);
    WriteState(stream, WeatherTo);
    stream.WriteFloat(WeatherBlendFactor);
    stream.WriteFloat(WeatherBlendTime);
    stream.WriteU32(uint32(CurrentWeather));
}

namespace
{
// Holds a record while it is read and checked, so that a throw partway leaves the world as it was.
struct GStoredWeather
{
    GWeatherState From;
    GWeatherState To;
    float Factor = 0.0f;
    float Time = 0.0f;
    int32 Current = 0;
};

GStoredWeather ReadWeather(GStream& stream, const GHeap<GWWeather>& presets, const GWorld& world, bool old)
{
    // A saved game's chunk holds exactly the record; it is checked whole
    // before the world takes any of it.
    const int expected = int(old ? kOldWeatherChunkBytes : kWeatherChunkBytes);
    if (stream.GetChunkBytesLeft() != expected)
        throw GError("Invalid weather chunk");
    GStoredWeather stored;
    stored.From = world.WeatherFrom;
    stored.To = world.WeatherTo;
    ReadState(stream, stored.From, old);
    ReadState(stream, stored.To, old);
    stored.Factor = stream.ReadFloat();
    stored.Time = stream.ReadFloat();
    stored.Current = int32(stream.ReadU32());
    if (!std::isfinite(stored.Factor) || !std::isfinite(stored.Time))
        throw GError("Invalid weather value");
    // The presets must be in place before weather is loaded, as the stored index is checked
    // against them.
    if (!presets.IsValidIndex(stored.Current))
        throw GError("Invalid weather preset");
    return stored;
}
} // namespace

void GWorld::LoadWeather(GStream& stream)
{
    LoadStoredWeather(stream, false);
}

void GWorld::LoadWeather_OLD(GStream& stream)
{
    GLogger::Warning("This save is OLD, weather may malfunction!");
    LoadStoredWeather(stream, true);
}

// ReadWeather throws before the first assignment, so the world takes all five fields or none.
// WeatherEffective and the scene follow at the next UpdateWeatherBlend.
void GWorld::LoadStoredWeather(GStream& stream, bool old)
{
    const GStoredWeather stored = ReadWeather(stream, WeatherPresets, *this, old);
    WeatherFrom = stored.From;
    WeatherTo = stored.To;
    WeatherBlendFactor = stored.Factor;
    WeatherBlendTime = stored.Time;
    CurrentWeather = stored.Current;
}

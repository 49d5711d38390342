#pragma once
// Weather presets: named integer settings of light, fog, wind,
// precipitation and clouds; the 30-float state the world builds from one
// and hands to the scene, blending between two over a number of seconds.

#include "core/math/Color.h"
#include "core/templates/BaseString.h"
#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "game/world/base/Entity.h"
#include "platform/Types.h"

class GAWeather : public GAEntity
{
public:
    GBaseString<char> Name{"Default"};
    // Hue in degrees 0..359, saturation and value in percent.
    int32 AmbientHue = 0;
    int32 AmbientSat = 0;
    int32 AmbientVal = 46;
    int32 SunHue = 0;
    int32 SunSat = 0;
    int32 SunVal = 64;
    // Degrees.
    int32 SunDir = 60;
    int32 SunElev = 45;
    int32 FogHue = 206;
    int32 FogSat = 50;
    int32 FogVal = 60;
    // World units.
    int32 FogStart = 1000;
    int32 FogEnd = 1000;
    // Percent.
    int32 FogStartVal = 0;
    int32 FogEndVal = 100;
    int32 FogSkyBox = 100;
    int32 WindDir = 0;
    int32 WindSpeed = 0;
    int32 WindRandom = 0;
    int32 Rain = 0;
    int32 Thunder = 0;
    int32 Snow = 0;
    int32 Clouds = 200;
    int32 Sandstorm = 0;
    int32 SandstormSize = 10;
    int32 DetectionMod = 100;
};

// The world's preset object.
class GWWeather : public GAWeather
{
public:
    // Active, Name and the 26 values.
    void Copy(const GAWeather& source);
};
G_RELOCATABLE(GWWeather)
G_TYPE_NAME(GWWeather, "class GWWeather")

// The scene's weather inputs, indexed as below.
struct GWeatherState
{
    enum : int
    {
        kAmbient = 0,       // r, g, b, a
        kSun = 4,           // r, g, b, a
        kFog = 8,           // r, g, b, a
        kSunHeading = 12,   // radians
        kSunElevation = 13, // radians, negated
        kFogStart = 14,
        kFogEnd = 15,
        kFogStartAmount = 16,
        kFogEndAmount = 17,
        kFogSkyBox = 18,
        kWindSin = 19,
        kWindCos = 20,
        kWindSpeed = 21,
        kWindRandom = 22,
        kRain = 23,
        kThunder = 24,
        kSnow = 25,
        kClouds = 26,
        kSandstorm = 27,
        kSandstormSize = 28,
        kDetection = 29,
        kCount = 30,
    };
    float Values[kCount] = {0, 0, 0, 1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 1.0f};

    // Sets everything but the three alpha values from the preset.
    void FromPreset(const GAWeather& preset);
};

// Colour from hue in degrees and saturation and value in percent; alpha is
// left as it was.
void SetColourFromHSV(GColor& colour, float hue, float saturation, float value);

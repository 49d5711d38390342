#pragma once
// What the render-block set-ups of water materials read besides the
// material: the scene's values for one pass, which the scene's lake and
// river renderers hand over, and the process-wide water constants.

#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "platform/Types.h"

// What the scene hands the water set-ups for one pass.
struct GWaterSceneValues
{
    float AmbientColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float SunColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // The sun direction vector and the sun's angles in radians.
    GVector3 SunDirection{0.0f, 0.0f, 0.0f};
    float SunAzimuth = 0.0f;
    float SunElevation = 0.0f;
    // Linear fog applies while FogEnd is beyond FogStart.
    float FogStart = 0.0f;
    float FogEnd = 0.0f;
    float FogStartValue = 0.0f;
    float FogEndValue = 0.0f;
    float FogScale = 0.0f;
    // Microseconds of scene time.
    uint64 TimeCounter = 0;
    // The four-float vector the water pixel shaders read.
    float WaterVector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Cloud shadows: texture coordinates per world unit (x, z), the drift
    // offset and the two shading values.
    float CloudScale[2] = {0.0f, 0.0f};
    float CloudOffset[2] = {0.0f, 0.0f};
    float CloudShadowValues[2] = {0.0f, 0.0f};
    uint32 EnvironmentTexture = 0;
    // The shadow buffer and the matrix into its texture (shadow methods 3
    // and 5).
    uint32 ShadowTexture = 0;
    GMatrix4 ShadowTextureMatrix{};
};

// The process-wide water constants: the lit fog of the material last given
// to SetWaterFogConstants, and what the scene stores before it prepares
// water (the water level) and for every pass (a vector all material
// set-ups share and the cloud texture, 0 while clouds are off).
struct GWaterConstants
{
    float LitFogColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float NegativeFogDensity = 0.0f;
    uint32 CausticsTexture = 0;
    float WaterLevel = 0.0f;
    float PassVector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32 CloudTexture = 0;
};
GWaterConstants& GetWaterConstants();

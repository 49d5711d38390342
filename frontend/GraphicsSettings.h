#pragma once
// The graphics settings kept in "settings.ini": display mode, window
// placement, detail levels and the hardware found at the last start, with
// the hardware detection and the detail defaults that follow from it.

#include "core/dstruct/RTTI.h"
#include "core/templates/BaseString.h"
#include "platform/Types.h"

class GIEngine;
class GIGraphicsOptions;

enum GTextureDetail
{
    TEXDETAIL_LOW = 0,
    TEXDETAIL_HIGH = 1,
};
G_RTTI_ENUM(GTextureDetail)

enum GAnisoFilter
{
    ANISO_OFF = 0,
    ANISO_2 = 1,
    ANISO_4 = 2,
    ANISO_8 = 3,
    ANISO_16 = 4,
};
G_RTTI_ENUM(GAnisoFilter)

enum GShading
{
    SHADE_BASIC = 0,
    SHADE_PERPIXEL = 1,
    SHADE_BUMP = 2,
    SHADE_OFFSET = 3,
};
G_RTTI_ENUM(GShading)

enum GLighting
{
    LIGHT_LOW = 0,
    LIGHT_MEDIUM = 1,
    LIGHT_HIGH = 2,
};
G_RTTI_ENUM(GLighting)

enum GShadow
{
    SHADOW_OFF = 0,
    SHADOW_LOW = 1,
    SHADOW_HIGH = 2,
};
G_RTTI_ENUM(GShadow)

enum GWWater
{
    WATER_LOW = 0,
    WATER_MEDIUM = 1,
    WATER_HIGH = 2,
    WATER_VERY_HIGH = 3,
};
G_RTTI_ENUM(GWWater)

enum GEffectDetail
{
    EFFECT_LOW = 0,
    EFFECT_MEDIUM = 1,
    EFFECT_HIGH = 2,
};
G_RTTI_ENUM(GEffectDetail)

// Processor and graphics-chip categories: the files store them, but no
// category is defined, so both stay 0.
enum GCPUCategory
{
    CPU_COUNT = 0,
};
G_RTTI_ENUM(GCPUCategory)

enum GVideoCategory
{
    VPU_COUNT = 0,
};
G_RTTI_ENUM(GVideoCategory)

// The hardware found at the last start.
struct GSystemProfile
{
    GCPUCategory CPU = CPU_COUNT;
    GVideoCategory VPU = VPU_COUNT;
    int32 SystemMemory = 0; // megabytes
    int32 GraphMemory = 0;  // megabytes
    bool DX9Card = false;   // the engine runs its full render path
    bool VoluRender = false;
};
G_RTTI_STRUCT(GSystemProfile)

// What the start-up measures of the machine.
struct GHardwareFacts
{
    int32 SystemMemoryMB = 0;
    int32 VideoMemoryMB = 0;
    GBaseString<char> Processor; // for the log
    GBaseString<char> Card;      // for the log, and to tell a processor-drawn device
};

class GGraphicsSettings
{
public:
    // What a settings file may hold: sizes from the smallest mode the
    // graphics options offer to the largest texture side; refresh rates in
    // hertz; multisampling levels; brightness as the options' slider spans
    // it, with room for a hand edit.
    static constexpr int32 kMinWidth = 640;
    static constexpr int32 kMinHeight = 480;
    static constexpr int32 kMaxSide = 16384;
    static constexpr int32 kMaxRefreshRate = 1000;
    static constexpr int32 kMaxAntiAlias = 16;
    static constexpr float kMaxBrightness = 1.0f;

    bool FullScreen = false;
    bool WindowedCenterHorizontal = true;
    bool WindowedCenterVertical = true;
    int32 WindowedX = 0;
    int32 WindowedY = 0;
    int32 WindowedWidth = 1024;
    int32 WindowedHeight = 768;
    int32 FullScreenWidth = 1024; // also the base of the engine's buffer sizes
    int32 FullScreenHeight = 768;
    int32 FullScreenRefreshRate = 0; // 0: the adapter's default
    bool FullScreenVSync = false;
    int32 AntiAlias = 2;
    float Brightness = 0.0f; // the device gamma is e to this power
    bool HardwareCursor = true;
    GTextureDetail TextureDetail = TEXDETAIL_HIGH;
    GAnisoFilter AnisoFilter = ANISO_2;
    GShading Shading = SHADE_OFFSET;
    GLighting Lighting = LIGHT_HIGH;
    GShadow Shadow = SHADOW_LOW;
    GWWater WaterDetail = WATER_HIGH;
    GEffectDetail EffectDetail = EFFECT_MEDIUM;
    bool EnableClouds = true;
    bool VolumetricParticles = true;
    GSystemProfile System;
    // Set by the last detection, not kept in the file: the device draws on
    // the processor.
    bool SoftwareDevice = false;

    // The machine as the platform and the running engine report it: system
    // memory, the engine's measured video memory, processor and card names.
    static GHardwareFacts QueryHardware();
    // Fills System from the engine's caps and the facts: DX9Card when the
    // engine does not run a reduced (DX8-class) path, VoluRender when it
    // also renders to 32-bit float targets, the two memory sizes. CPU and
    // VPU stay as they are. Logs the processor and the card.
    void DetectHardware(GIGraphicsOptions& engine, const GHardwareFacts& facts);
    // Whether a card's name is one of the renderers that draw on the
    // processor (Mesa's llvmpipe, softpipe and swrast, SwiftShader).
    static bool IsSoftwareRenderer(const char* card);
    // DetectHardware on the running engine with QueryHardware's facts.
    void DetectHardware(GIEngine& engine);
    // After a change of hardware: high texture detail only above 900 MB of
    // memory and 192 MB of video memory; the adapter's refresh rate. On a
    // device that draws on the processor (SoftwareDevice) also the details
    // that are paid per pixel drop to what such a device draws at a
    // playable rate.
    void SetDetailDefaults();
    // Every value outside what a settings file may hold (above, and the
    // enumerations' ranges) takes its default, with a log line each, as a
    // damaged file does; answers how many were replaced.
    int ReplaceImpossibleValues();
    // The last fallback of the device start: 1024 x 768 at the default rate,
    // every detail at its lowest, no clouds, no volumetric particles. The
    // window fields and FullScreen stay.
    void SetFallbackMode();
};
G_RTTI_CLASS(GGraphicsSettings)

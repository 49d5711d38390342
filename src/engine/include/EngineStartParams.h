#pragma once
// The start record the game window fills before the engine is created, and
// from which it reads the desktop display size afterwards.

#include "platform/Types.h"

struct GRTTIUnits;

struct GEngineStartParams
{
    // The client window of the primary render target and the sound output.
    GWindowHandle Window = nullptr;
    // Multisample type wanted for the window's back buffer (0 none).
    uint32 MultiSampleType = 0;
    uint8 HardwareVertexProcessing = 1;
    // 1: the hardware device; 0: the reference rasteriser.
    uint8 HardwareDevice = 1;
    // 0 skips the sound system altogether.
    uint8 SoundEnabled = 1;
    // The reflection layer's table of 13 unit factors, scaled by the caller;
    // the engine keeps a copy. The caller must supply it.
    const GRTTIUnits* Units = nullptr;
    // 1 asks the sound system for its WAV-recorder output device.
    uint8 RecordSound = 0;
    uint8 UseSSEMixer = 1;
    // Excludes the DX9 render path.
    uint8 DisableDX9Path = 0;
    // Leaves only the DX8 ATI render path.
    uint8 OnlyDX8ATIPath = 0;
    // Out: the size of the adapter's current display mode.
    uint32 ScreenWidth = 0;
    uint32 ScreenHeight = 0;
};

/*
 * Starts and stops one engine, its layout and its sound system for the whole program. CreateEngine
 * registers the handle kinds, builds and initializes the engine, then fills the globals that
 * DestroyEngine later releases and clears. Initialization reports failure as a number, which
 * StartupFailureMessage turns into text for a panic. GetSoundSys returns null before a successful
 * start, after a shutdown, and when the start parameters switch sound off.
 */
#include "engine/include/EngineInit.h"

#include "core/startup/CoreProperties.h"
#include "core/base/Logger.h"
#include "core/dstruct/HandleMgr.h"
#include "engine/2d/Layout.h"
#include "engine/include/Engine.h"
#include "engine/sound/SoundSys.h"
#include "platform/System.h"

namespace
{
// The engine itself is GEngine::GetCurrent(); this says whether it is the
// one CreateEngine made (and DestroyEngine is to release).
bool EngineStarted = false;
GILayout* LayoutGlobal = nullptr;
GSoundSys* SoundSysGlobal = nullptr;
bool HandleKindsPending = true;
} // namespace

namespace EngineInit
{
void RegisterHandleKinds()
{
    if (!HandleKindsPending)
        return;
    // Cleared before the call, so the kinds are registered once however often engines are created.
    HandleKindsPending = false;
    GRegisterHandleKinds();
}

const char* StartupFailureMessage(int code)
{
    switch (code)
    {
    case 1:
    case 2:
        return "Unable to initialize DirectX 9";
    case 3:
        return "Unable to initialize the default graphics card.";
    case 4:
        return "Your graphics card doesn't support Pixel Shaders or Vertex Shaders.";
    case 5:
        return "Your graphics driver doesn't support DirectX9 - install a newer one.";
    case 6:
        return "Your graphics card doesn't reach the minimum requirements.";
    case 7:
        return "In order to run Tessarine you need the AGEIA PhysX driver installed on your computer.\n\n"
               "Please reinstall the game and allow the AGEIA driver to install itself.";
    // A null result tells CreateEngine to use its own general text.
    default:
        return nullptr;
    }
}

void CreateEngine(GEngineStartParams& params)
{
    RegisterHandleKinds();
    GEngine* engine = new GEngine();
    const GCoreProperties& properties = GCoreProperties::Get();
    if (!properties.CachePath.IsEmpty())
        engine->SetCacheDirectory(properties.CachePath.CStr());

    // The screen size parameters are outputs: Initialize overwrites them with the current display
    // mode, so params changes here.
    const int code =
        engine->Initialize(params.Window, params.MultiSampleType, params.HardwareVertexProcessing != 0,
                           params.HardwareDevice != 0, params.Units, params.DisableDX9Path != 0,
                           params.OnlyDX8ATIPath != 0, params.ScreenWidth, params.ScreenHeight);
    if (code != 0)
    {
        const char* message = StartupFailureMessage(code);
        G_LOG_LOCATION("include/EngineInit", "EngineInit::CreateEngine");
        GLogger::Panic("%s", message != nullptr ? message : "Unable to initialize DirectX 9");
    }

    // Set only after Initialize has returned 0.
    EngineStarted = true;
    LayoutGlobal = engine->GetLayout();

    if (params.SoundEnabled == 0)
        return;
    // A run without a display (tests, servers) has no one to listen: it
    // takes the silent device rather than whatever the system offers.
    int device = Platform::IsHeadless() ? GSoundSys::DeviceSilent : GSoundSys::DeviceDefault;
    // Recording wins over both earlier choices, even on a headless run.
    if (params.RecordSound != 0)
        device = GSoundSys::DeviceWavRecorder;
    SoundSysGlobal = SoundSystem::Create(params.Window, device, params.UseSSEMixer != 0);
}

void DestroyEngine()
{
    // The layout is released before the engine it was taken from.
    if (LayoutGlobal != nullptr)
    {
        LayoutGlobal->Release();
        LayoutGlobal = nullptr;
    }
    if (EngineStarted)
    {
        // Cleared first, so a second DestroyEngine does not release an engine again.
        EngineStarted = false;
        if (GEngine* engine = GEngine::GetCurrent())
            engine->Release();
    }
    SoundSystem::Destroy(SoundSysGlobal);
    SoundSysGlobal = nullptr;
}

GISoundSys* GetSoundSys()
{
    return SoundSysGlobal;
}
} // namespace EngineInit

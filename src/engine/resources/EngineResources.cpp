// What is left of the engine's resource slots once the tables have their
// own files (EngineTextures.cpp, EngineMaterials.cpp, EngineFonts.cpp,
// EngineModels.cpp): effect prototypes and the hot reload over every table.
//
// Effect prototypes are not built yet. A load of an existing file answers
// handle 0 ("no effect") with a warning, as a missing one does silently;
// the other operations stop with "... is not available yet" for a handle
// that names a prototype, which none can.

#include "core/base/Logger.h"
#include "engine/include/Engine.h"
#include "engine/resources/EngineResourcesDetail.h"

using EngineResourcesDetail::NotAvailable;
using EngineResourcesDetail::IsEmptyName;
using EngineResourcesDetail::FileExists;
using EngineResourcesDetail::RequireEmpty;

// --- Effect prototypes -------------------------------------------------------

uint32 GEngine::LoadEffectPrototype(uint32& handle, const char* fileName)
{
    handle = 0;
    if (IsEmptyName(fileName) || !FileExists(fileName))
        return 0;
    // Effects are not built yet: an existing effect is "no effect", which
    // every caller handles, rather than a stop of the game.
    G_LOG_LOCATION("3d/EngineResources", "GEngine::LoadEffectPrototype");
    GLogger::Warning("Effect prototypes are not available yet: %s", fileName);
    return 0;
}

int GEngine::ReleaseEffectPrototype(uint32 handle)
{
    if (Effects.IsValidIndex(int(handle)))
        NotAvailable(__LINE__, "GEngine::ReleaseEffectPrototype");
    return int(handle);
}

uint32 GEngine::CreateEffectPrototype(uint32&)
{
    NotAvailable(__LINE__, "GEngine::CreateEffectPrototype");
}

bool GEngine::SaveEffectPrototype(uint32 handle, GStream*)
{
    if (Effects.IsValidIndex(int(handle)))
        NotAvailable(__LINE__, "GEngine::SaveEffectPrototype");
    return false;
}

bool GEngine::SaveEffectPrototypeToFile(uint32 handle, const char*)
{
    if (Effects.IsValidIndex(int(handle)))
        NotAvailable(__LINE__, "GEngine::SaveEffectPrototypeToFile");
    return false;
}

bool GEngine::LoadEffectPrototypeFromStream(GPEffect*, GStream*)
{
    NotAvailable(__LINE__, "GEngine::LoadEffectPrototypeFromStream");
}

void GEngine::GetEffectPrototypeRecord(uint32, const GRTTITypeDesc*&, GPEffect*&)
{
    NotAvailable(__LINE__, "GEngine::GetEffectPrototypeRecord");
}

bool GEngine::RefreshEffectPrototype(uint32 handle)
{
    if (Effects.IsValidIndex(int(handle)))
        NotAvailable(__LINE__, "GEngine::RefreshEffectPrototype");
    return false;
}

// --- Hot reload ----------------------------------------------------------------

void GEngine::ReloadModifiedResources()
{
    ReloadChangedMaterials();
    ReloadChangedWaterMaterials();
    ReloadChangedTextures();
    ReloadChangedVertexShaders();
    ReloadChangedPixelShaders();
    RequireEmpty(Effects, __LINE__, "GEngine::ReloadChangedEffectPrototypes");
}

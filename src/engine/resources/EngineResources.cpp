// What is left of the engine's resource slots once the tables have their
// own files (EngineTextures.cpp, EngineMaterials.cpp, EngineFonts.cpp,
// EngineModels.cpp, system/EngineEffects.cpp): the hot reload over every
// table.

#include "core/base/Logger.h"
#include "engine/include/Engine.h"
#include "engine/resources/EngineResourcesDetail.h"

// --- Hot reload ----------------------------------------------------------------

void GEngine::ReloadModifiedResources()
{
    ReloadChangedMaterials();
    ReloadChangedWaterMaterials();
    ReloadChangedTextures();
    ReloadChangedVertexShaders();
    ReloadChangedPixelShaders();
    ReloadChangedEffectPrototypes();
}

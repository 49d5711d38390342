// The engine's water-material table: loading by name through the
// packed-asset cache (kind "wmaterial") with sharing, references, release
// rules and hot reload, as the material table does.

#include "engine/3d/Engine.h"
#include "engine/3d/EngineResourcesDetail.h"
#include "engine/3d/WaterMaterial.h"
#include "engine/cache/Cache.h"

uint32 GEngine::LoadWaterMaterial(uint32& handle, const char* fileName)
{
    return EngineResourcesDetail::LoadShared<GWaterMaterial>(
        *this, WaterMaterials, handle, fileName, EntityWaterMaterial, __LINE__, "GEngine::LoadWaterMaterial");
}

bool GEngine::ReloadWaterMaterial(uint32 handle)
{
    // The name is read while the arguments are built, before ReplaceFromCache runs, so handle must
    // already refer to a live entry.
    return EngineResourcesDetail::ReplaceFromCache<GWaterMaterial>(
        *this, WaterMaterials, handle,
        GetCachedEntity(EntityWaterMaterial, WaterMaterials[int(handle)]->Name.CStr()), __LINE__,
        "GEngine::ReloadWaterMaterial");
}

void GEngine::ReleaseWaterMaterial(uint32 handle)
{
    EngineResourcesDetail::ReleaseCounted(WaterMaterials, handle);
}

// Does not release what handle held before; a caller overwriting a counted handle must release
// that one first.
uint32 GEngine::AddWaterMaterialRef(uint32& handle, uint32 material)
{
    // A handle that finds no object gains no reference, yet is still stored and returned below.
    if (GWaterMaterial* object = GetWaterMaterial(material))
        object->AddRef();
    handle = material;
    return material;
}

GWaterMaterial* GEngine::GetWaterMaterial(uint32 handle)
{
    // Checking the index first turns a bad handle into null, which AddWaterMaterialRef relies on.
    return WaterMaterials.IsValidIndex(int(handle)) ? WaterMaterials[int(handle)] : nullptr;
}

void GEngine::ReloadChangedWaterMaterials()
{
    // The lambda hands ReloadWaterMaterial's result back to the shared walk, so hot reload and
    // direct calls take the same path.
    EngineResourcesDetail::ReloadChanged(WaterMaterials,
                                         [this](uint32 handle) { return ReloadWaterMaterial(handle); });
}

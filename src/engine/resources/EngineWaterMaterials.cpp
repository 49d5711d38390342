// The engine's water-material table: loading by name through the
// packed-asset cache (kind "wmaterial") with sharing, references, release
// rules and hot reload, as the material table does.

#include "engine/include/Engine.h"
#include "engine/resources/EngineResourcesDetail.h"
#include "engine/resources/WaterMaterial.h"
#include "engine/cache/Cache.h"
#include "engine/resources/MaterialTable.h"

uint32 GEngine::LoadWaterMaterial(uint32& handle, const char* fileName)
{
    return EngineResourcesDetail::LoadShared<GWaterMaterial>(*this, MaterialTable->WaterMaterials, handle,
                                                             fileName, EntityWaterMaterial, OpenPackedOrStop,
                                                             __LINE__, "GEngine::LoadWaterMaterial");
}

bool GEngine::ReloadWaterMaterial(uint32 handle)
{
    return EngineResourcesDetail::ReplaceFromCache<GWaterMaterial>(
        *this, MaterialTable->WaterMaterials, handle,
        OpenPackedOrWarn(*this, EntityWaterMaterial, MaterialTable->WaterMaterials[int(handle)]->Name.CStr()),
        __LINE__, "GEngine::ReloadWaterMaterial");
}

void GEngine::ReleaseWaterMaterial(uint32 handle)
{
    EngineResourcesDetail::ReleaseCounted(MaterialTable->WaterMaterials, handle);
}

uint32 GEngine::AddWaterMaterialRef(uint32& handle, uint32 material)
{
    if (GWaterMaterial* object = GetWaterMaterial(material))
        object->AddRef();
    handle = material;
    return material;
}

GWaterMaterial* GEngine::GetWaterMaterial(uint32 handle)
{
    return MaterialTable->WaterMaterials.IsValidIndex(int(handle)) ? MaterialTable->WaterMaterials[int(handle)] : nullptr;
}

void GEngine::ReloadChangedWaterMaterials()
{
    EngineResourcesDetail::ReloadChanged(MaterialTable->WaterMaterials,
                                         [this](uint32 handle) { return ReloadWaterMaterial(handle); });
}

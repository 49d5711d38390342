// The water materials of the material domain: loading by name through the
// packed-asset cache (kind "wmaterial") with sharing, references, release
// rules and hot reload, as the material table does.

#include "engine/include/Engine.h"
#include "engine/resources/EngineResourcesDetail.h"
#include "engine/resources/WaterMaterial.h"
#include "engine/cache/Cache.h"
#include "engine/resources/MaterialTable.h"

uint32 GMaterialTable::LoadWaterMaterial(uint32& handle, const char* fileName)
{
    // A first load opens with OpenPackedOrStop, while the reload below uses OpenPackedOrWarn and
    // can fall back on the object already in use.
    return EngineResourcesDetail::LoadShared<GWaterMaterial>(
        Engine, WaterMaterials, handle, fileName, EntityWaterMaterial, OpenPackedOrStop, __LINE__,
        "GEngine::LoadWaterMaterial");
}

bool GMaterialTable::ReloadWaterMaterial(uint32 handle)
{
    // The name is read before ReplaceFromCache checks anything, so the handle must be in use and
    // its slot filled. ReloadChanged ensures this by skipping null and unnamed entries.
    return EngineResourcesDetail::ReplaceFromCache<GWaterMaterial>(
        Engine, WaterMaterials, handle,
        OpenPackedOrWarn(Engine, EntityWaterMaterial, WaterMaterials[int(handle)]->Name.CStr()), __LINE__,
        "GEngine::ReloadWaterMaterial");
}

void GMaterialTable::ReleaseWaterMaterial(uint32 handle)
{
    EngineResourcesDetail::ReleaseCounted(WaterMaterials, handle);
}

uint32 GMaterialTable::AddWaterMaterialRef(uint32& handle, uint32 material)
{
    // The count goes up on the shared object and the same handle is returned; an invalid one comes
    // back unchanged.
    if (GWaterMaterial* object = GetWaterMaterial(material))
        object->AddRef();
    handle = material;
    return material;
}

GWaterMaterial* GMaterialTable::GetWaterMaterial(uint32 handle)
{
    // The pointer is good only until the next successful reload, which deletes the old object and
    // puts a new one in the slot. The handle stays the same.
    return WaterMaterials.IsValidIndex(int(handle)) ? WaterMaterials[int(handle)] : nullptr;
}

void GMaterialTable::ReloadChangedWaterMaterials()
{
    // The result of the reload matters: only on true does ReloadChanged store the new source time,
    // so a failed reload is tried again.
    EngineResourcesDetail::ReloadChanged(WaterMaterials,
                                         [this](uint32 handle) { return ReloadWaterMaterial(handle); });
}

// --- The engine's water-material interface -----------------------------------------

uint32 GEngine::LoadWaterMaterial(uint32& handle, const char* fileName)
{
    return MaterialTable->LoadWaterMaterial(handle, fileName);
}
void GEngine::ReleaseWaterMaterial(uint32 handle) { MaterialTable->ReleaseWaterMaterial(handle); }
uint32 GEngine::AddWaterMaterialRef(uint32& handle, uint32 material)
{
    return MaterialTable->AddWaterMaterialRef(handle, material);
}
GWaterMaterial* GEngine::GetWaterMaterial(uint32 handle) { return MaterialTable->GetWaterMaterial(handle); }
void GEngine::ReloadChangedWaterMaterials() { MaterialTable->ReloadChangedWaterMaterials(); }

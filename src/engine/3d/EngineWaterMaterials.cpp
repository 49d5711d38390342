// The engine's water-material table: loading by name through the
// packed-asset cache (kind "wmaterial") with sharing, references, release
// rules and hot reload, as the material table does.

#include "engine/3d/Engine.h"
#include "engine/3d/EngineResourcesDetail.h"
#include "engine/3d/WaterMaterial.h"
#include "engine/cache/Cache.h"

using EngineResourcesDetail::FileExists;
using EngineResourcesDetail::FindNamed;
using EngineResourcesDetail::IsEmptyName;
using EngineResourcesDetail::kSource;
using EngineResourcesDetail::LoadFailed;
using EngineResourcesDetail::ReadPackedMaterial;
using EngineResourcesDetail::SourceFileTime;

uint32 GEngine::LoadWaterMaterial(uint32& handle, const char* fileName)
{
    handle = 0;
    if (IsEmptyName(fileName))
        return 0;
    if (const int found = FindNamed(WaterMaterials, fileName); found > 0)
    {
        WaterMaterials[found]->AddRef();
        handle = uint32(found);
        return handle;
    }
    const uint64 sourceTime = SourceFileTime(fileName);
    if (sourceTime == 0 && !FileExists(fileName))
        return 0;
    GStream* stream = GetCachedEntity(EntityWaterMaterial, fileName);
    if (stream == nullptr)
        return 0;
    GWaterMaterial* material = nullptr;
    try
    {
        material = ReadPackedMaterial<GWaterMaterial>(*this, *stream);
    }
    catch (const GError& error)
    {
        delete stream;
        LoadFailed(__LINE__, "GEngine::LoadWaterMaterial", fileName, error);
    }
    delete stream;
    const int slot = WaterMaterials.Add();
    WaterMaterials[slot] = material;
    material->Name = fileName;
    material->SourceTime = sourceTime;
    handle = uint32(slot);
    return handle;
}

bool GEngine::ReloadWaterMaterial(uint32 handle)
{
    return EngineResourcesDetail::ReplaceFromCache<GWaterMaterial>(
        *this, WaterMaterials, handle,
        GetCachedEntity(EntityWaterMaterial, WaterMaterials[int(handle)]->Name.CStr()), __LINE__,
        "GEngine::ReloadWaterMaterial");
}

void GEngine::ReleaseWaterMaterial(uint32 handle)
{
    EngineResourcesDetail::ReleaseCounted(WaterMaterials, handle);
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
    return WaterMaterials.IsValidIndex(int(handle)) ? WaterMaterials[int(handle)] : nullptr;
}

void GEngine::ReloadChangedWaterMaterials()
{
    for (int i = WaterMaterials.FindNextUsed(0); i >= 0; i = WaterMaterials.FindNextUsed(i))
    {
        GWaterMaterial* material = WaterMaterials[i];
        if (material == nullptr || material->Name.IsEmpty())
            continue;
        const char* name = material->Name.CStr();
        if (!FileExists(name))
            continue;
        const uint64 time = SourceFileTime(name);
        if (time == material->SourceTime && !DependenciesChanged(material->Dependencies))
            continue;
        if (ReloadWaterMaterial(uint32(i)))
            WaterMaterials[i]->SourceTime = time;
    }
}

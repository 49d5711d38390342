#pragma once
// The material domain: materials and water materials by handle, loaded by
// name through the packed-asset cache, shared by reference count and
// replaced in place by hot reload; and the material that stands in for one
// that cannot be loaded. Owned by the engine, which answers the material
// operations of its interface through it.

#include "core/dstruct/Handle.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

class GEngine;
class GImage;
class GMaterial;
class GWaterMaterial;
struct GResourceStatNode;
G_TYPE_NAME(GMaterial, "class GMaterial")
G_TYPE_NAME(GWaterMaterial, "class GWaterMaterial")

class GMaterialTable
{
public:
    explicit GMaterialTable(GEngine& engine) : Engine(engine) {}
    GMaterialTable(const GMaterialTable&) = delete;
    GMaterialTable& operator=(const GMaterialTable&) = delete;

    // The interface's material operations (GIEngine).
    uint32 LoadMaterial(uint32& handle, const char* fileName);
    void ReleaseMaterial(uint32 handle);
    void GetMaterialTextureSize(uint32 handle, int& width, int& height);
    // The material of a valid handle, else null.
    GMaterial* GetMaterial(uint32 handle);
    GImage* CreateMaterialPreview(const char* fileName);
    GResourceStatNode* GetMaterialStatistics();

    // Adds a reference to the material of a valid handle; stores the handle
    // in either case.
    uint32 AddMaterialRef(uint32& handle, uint32 material);
    // A new unnamed material around the texture (no reference taken on it).
    uint32 CreateMaterialFromTexture(uint32& handle, uint32 texture);
    // The diffuse texture's alpha kind and handle; an invalid handle is fatal.
    uint32 GetMaterialAlpha(uint32 handle);
    uint32 GetMaterialDiffuseTexture(uint32 handle);
    // Every named material reads its packed file again (the detail options
    // changed).
    void ReloadMaterials();
    // Reloads every named material whose file or companion images changed.
    void ReloadChangedMaterials();
    // The material of a valid handle; an invalid one is fatal, logged under
    // the caller's function name.
    GMaterial& GetValidMaterial(uint32 handle, const char* function);

    // The stand-in for materials that cannot be loaded ("editor/missing2.mat"),
    // loaded at start-up and released at shutdown.
    uint32 GetFallbackMaterial() const { return FallbackMaterial; }
    void LoadFallbackMaterial();
    void ReleaseFallbackMaterial();

    // Water materials follow the same rules.
    uint32 LoadWaterMaterial(uint32& handle, const char* fileName);
    void ReleaseWaterMaterial(uint32 handle);
    uint32 AddWaterMaterialRef(uint32& handle, uint32 material);
    // The water material of a valid handle, else null.
    GWaterMaterial* GetWaterMaterial(uint32 handle);
    // Reloads every named water material whose file or images changed.
    void ReloadChangedWaterMaterials();

    GHandleHeap<GMaterial*, GHandleKind::Material> Materials;
    GHandleHeap<GWaterMaterial*, GHandleKind::WaterMaterial> WaterMaterials;

private:
    // Replaces the material of a handle by a fresh read of its packed file;
    // false (old material kept) when that cannot be had or read.
    bool ReloadMaterial(uint32 handle);
    // The same for a water material.
    bool ReloadWaterMaterial(uint32 handle);

    GEngine& Engine;
    uint32 FallbackMaterial = 0;
};

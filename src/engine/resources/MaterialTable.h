#pragma once
// The material domain: materials and water materials by handle, and the
// material that stands in for one that cannot be loaded. Owned by the engine.

#include "core/dstruct/Handle.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

class GMaterial;
class GWaterMaterial;
G_TYPE_NAME(GMaterial, "class GMaterial")
G_TYPE_NAME(GWaterMaterial, "class GWaterMaterial")

struct GMaterialTable
{
    GHandleHeap<GMaterial*, GHandleKind::Material> Materials;
    GHandleHeap<GWaterMaterial*, GHandleKind::WaterMaterial> WaterMaterials;
    uint32 FallbackMaterial = 0;
};

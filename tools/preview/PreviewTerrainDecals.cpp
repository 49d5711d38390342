// The generated terrain's surface features for `preview terrain`: a crater
// laid as a static decal, a scorch mark as a dynamic decal and a track
// running north across the flat ground near the origin. A material that
// does not load (data without the decal images) leaves its feature out.

#include <cstdio>

#include "engine/scene/Scene.h"
#include "engine/terrain/Terrain.h"
#include "tools/preview/PreviewKinds.h"

namespace
{
uint32 Load(GScene& scene, const char* name)
{
    const uint32 material = scene.LoadMaterial(name);
    if (material == 0)
        std::fprintf(stderr, "preview: %s is missing: left out of the terrain\n", name);
    return material;
}
} // namespace

void AddTerrainDecalsPreview(GScene& scene, GTerrain& terrain)
{
    if (const uint32 crater = Load(scene, "decals/crater.mat"))
    {
        terrain.CreateDecal(crater, kPreviewCrater.X, kPreviewCrater.Z, 0, 0);
        scene.ReleaseMaterial(crater);
    }
    if (const uint32 scorch = Load(scene, "decals/scorch.mat"))
    {
        GDynamicDecalDesc desc;
        desc.Size = 1.5f;
        desc.Angle = 0.5f;
        terrain.CreateDynamicDecal(scorch, float(kPreviewScorch.X), float(kPreviewScorch.Z), desc);
        scene.ReleaseMaterial(scorch);
    }
    if (const uint32 print = Load(scene, "decals/track.mat"))
    {
        const GTrackHandle track = terrain.CreateTrack(print, 0.25f, 30.0f, 1.0f, 1.0f, nullptr);
        scene.ReleaseMaterial(print);
        for (int z = kPreviewTrack.Z0; z <= kPreviewTrack.Z1; ++z)
            terrain.AddTrackPoint(track, GVector2(float(kPreviewTrack.X), float(z)), 0.0f);
    }
}

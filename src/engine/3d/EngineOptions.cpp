#include "engine/3d/EngineOptions.h"

#include "core/io/FileSystem.h"

G_RTTI_DESCRIBE(GEOLoddingParams)
{
    G_RTTI_MEMBER(WeightingMode);
    G_RTTI_MEMBER(OuterInnerFactor);
    G_RTTI_MEMBER(OuterOuterFactor);
}

G_RTTI_DESCRIBE(GEOLod)
{
    G_RTTI_MEMBER(Distance);
    G_RTTI_MEMBER(FaceRate);
}

G_RTTI_DESCRIBE(GEODistanceFadeParams)
{
    G_RTTI_MEMBER(ForceFadePhaseLength);
    G_RTTI_MEMBER(DefaultFadeRate);
}

G_RTTI_DESCRIBE(GEngineOptions)
{
    G_RTTI_MEMBER(PhysxMaxShapes);
    G_RTTI_MEMBER(DefaultFOV);
    G_RTTI_MEMBER(DefaultNearPlane);
    G_RTTI_MEMBER(DefaultFarPlane);
    G_RTTI_MEMBER(DefaultLoddingParams);
    G_RTTI_MEMBER(DefaultLods);
    G_RTTI_MEMBER(DefaultDistanceFadeParams);
    G_RTTI_MEMBER(Skinning1MatrixDistance);
}

GEngineOptions::GEngineOptions()
{
    DefaultLods.Add(GEOLod{30.0f, 70.0f});
    DefaultLods.Add(GEOLod{60.0f, 50.0f});
    DefaultLods.Add(GEOLod{100.0f, 20.0f});
}

GEngineOptions& GEngineOptions::Get()
{
    static GEngineOptions options;
    return options;
}

namespace
{
// The file is written under the home path, whose folder may not exist yet
// on the first run.
void PrepareHomeFolder()
{
    const GBaseString<char> folder = GetFileSystem().GetFullPath(kEngineOptionsFile).GetDirectory();
    if (!folder.IsEmpty() && !(folder == GBaseString<char>(".")))
        GFileSystem::CreatePath(folder.CStr());
}
} // namespace

void LoadEngineOptions()
{
    // The record holds plain floats only, so the standard units write them
    // as they are.
    const GRTTIUnits units;
    if (GetFileSystem().FileExists(kEngineOptionsFile))
        GRTTI::LoadVariablesAsText(kEngineOptionsFile, GEngineOptions::Get(), units);
    else
        SaveEngineOptions();
}

void SaveEngineOptions()
{
    PrepareHomeFolder();
    const GRTTIUnits units;
    GRTTI::SaveVariablesAsText(kEngineOptionsFile, GEngineOptions::Get(), units);
}

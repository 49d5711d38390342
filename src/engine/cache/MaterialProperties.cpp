/*
 * Binds the material and water-material records to the reflection system, so that one member table
 * per record serves both the text loader and the chunk reader and writer. Both Load methods go
 * through LoadRecord, while WriteChunk and ReadChunk hand the record straight to GRTTI. A packer
 * calls Load on a freshly built record and then WriteChunk, so a value the source text does not
 * set is written with its in-class default.
 */
#include "engine/cache/MaterialProperties.h"

#include "core/base/Logger.h"
#include "core/io/FileSystem.h"

G_RTTI_DESCRIBE_ENUM(GRoadType)
{
    G_RTTI_VALUE(ROADTYPE_NONE, "None");
    G_RTTI_VALUE(ROADTYPE_JUNCTION, "Junction");
    G_RTTI_VALUE(ROADTYPE_ROAD, "Road");
}

G_RTTI_DESCRIBE(GConnectionProperties)
{
    G_RTTI_MEMBER(X);
    G_RTTI_MEMBER(Z);
    G_RTTI_MEMBER(Dir);
    G_RTTI_MEMBER(Align);
}

G_RTTI_DESCRIBE(GMaterialProperties)
{
    G_RTTI_MEMBER(SpecScale);
    G_RTTI_MEMBER(GlossScale);
    G_RTTI_MEMBER(BumpScale);
    G_RTTI_MEMBER(IllumScale);
    G_RTTI_MEMBER(ReflectionScale);
    G_RTTI_MEMBER(RefractionScale);
    G_RTTI_MEMBER(UWrap);
    G_RTTI_MEMBER(VWrap);
    G_RTTI_MEMBER(OffsetMapping);
    G_RTTI_MEMBER(Mipmaps);
    G_RTTI_MEMBER(AlphaBlend);
    G_RTTI_MEMBER(MultiColor);
    G_RTTI_MEMBER(DiffuseFormat);
    G_RTTI_MEMBER(SpecularFormat);
    G_RTTI_MEMBER(IllumFormat);
    G_RTTI_MEMBER(BumpFormat);
    G_RTTI_MEMBER(RoadType);
    G_RTTI_MEMBER(RoadAlign);
    G_RTTI_MEMBER(Connections);
}

G_RTTI_DESCRIBE(GWaterMaterialProperties)
{
    G_RTTI_MEMBER(FogRed);
    G_RTTI_MEMBER(FogGreen);
    G_RTTI_MEMBER(FogBlue);
    G_RTTI_MEMBER(FogDensity);
    // Bump and Caustics carry a texture-file kind, unlike the other members. PackWaterMaterial
    // uses both strings as paths and takes an empty one as no image.
    G_RTTI_MEMBER(Bump, GRTTIKind::TextureFileName);
    G_RTTI_MEMBER(Caustics, GRTTIKind::TextureFileName);
    G_RTTI_MEMBER(BumpScale);
    G_RTTI_MEMBER(Specular);
    G_RTTI_MEMBER(Glossiness);
    G_RTTI_MEMBER(ReflectionScale);
    G_RTTI_MEMBER(RefractionScale);
    G_RTTI_MEMBER(IsRefractive);
    G_RTTI_MEMBER(Opacity);
}

namespace
{
constexpr const char* kMaterialPropertiesSource = "include/MaterialProperties";

// The line comes in as a parameter because __LINE__ has to expand in the calling Load; expanded
// here it would name this template for both records. A null name or a missing file returns before
// the record is touched. The message needs exactly one %s, since the file name is its only
// argument.
template <typename T> void LoadRecord(const char* fileName, T& record, int line, const char* function,
                                      const char* message)
{
    if (fileName == nullptr || !GetFileSystem().FileExists(fileName))
        return;
    if (!GRTTI::LoadVariablesAsText(fileName, record, GRTTIUnits()))
    {
        GLogger::SetLocation(kMaterialPropertiesSource, line, function);
        GLogger::Panic(message, fileName);
    }
}
} // namespace

void GMaterialProperties::Load(const char* fileName)
{
    LoadRecord(fileName, *this, __LINE__, "GMaterialProperties::Load", "Cannot load old format material file: %s");
}

void GMaterialProperties::WriteChunk(GStream& stream) const
{
    GRTTI::WriteChunk(&stream, *this, GRTTIUnits());
}

void GMaterialProperties::ReadChunk(GStream& stream)
{
    GRTTI::ReadChunk(&stream, *this, GRTTIUnits());
}

void GWaterMaterialProperties::Load(const char* fileName)
{
    LoadRecord(fileName, *this, __LINE__, "GWaterMaterialProperties::Load",
               "Cannot load old format fluid (water material) file: %s");
}

void GWaterMaterialProperties::WriteChunk(GStream& stream) const
{
    GRTTI::WriteChunk(&stream, *this, GRTTIUnits());
}

void GWaterMaterialProperties::ReadChunk(GStream& stream)
{
    GRTTI::ReadChunk(&stream, *this, GRTTIUnits());
}

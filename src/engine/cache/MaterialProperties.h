#pragma once
// The records of material (".mat") and water-material files: reflection
// text on disk, "rt_t" reflection chunks inside the packed files.

#include "core/dstruct/RTTI.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"

class GStream;

enum GRoadType
{
    ROADTYPE_NONE = 0,
    ROADTYPE_JUNCTION = 1,
    ROADTYPE_ROAD = 2,
};
G_RTTI_ENUM(GRoadType)

// One road connection point of a junction or road material.
struct GConnectionProperties
{
    float X = 0.0f;
    float Z = 0.0f;
    float Dir = 0.0f;
    bool Align = false;
};
G_RTTI_STRUCT(GConnectionProperties)

class GMaterialProperties
{
public:
    float SpecScale = 1.0f;
    float GlossScale = 100.0f;
    float BumpScale = 1.0f;
    float IllumScale = 1.0f;
    float ReflectionScale = 0.0f;
    float RefractionScale = 0.0f;
    bool UWrap = true;
    bool VWrap = true;
    bool OffsetMapping = false;
    bool Mipmaps = true;
    bool AlphaBlend = false;
    bool MultiColor = false;
    // Storage formats: 0 block-compressed, 16 or 32 bits (the packer's tables).
    int32 DiffuseFormat = 0;
    int32 SpecularFormat = 0;
    int32 IllumFormat = 0;
    int32 BumpFormat = 0;
    GRoadType RoadType = ROADTYPE_NONE;
    bool RoadAlign = false;
    GArray<GConnectionProperties> Connections;

    // A missing file leaves the record as it is; an old-format file stops
    // the program.
    void Load(const char* fileName);
    void WriteChunk(GStream& stream) const;
    // Throws GError for a chunk of another tag or damaged text.
    void ReadChunk(GStream& stream);
};
G_RTTI_CLASS(GMaterialProperties)

class GWaterMaterialProperties
{
public:
    uint8 FogRed = 128;
    uint8 FogGreen = 128;
    uint8 FogBlue = 128;
    float FogDensity = 0.1f;
    GBaseString<char> Bump;
    GBaseString<char> Caustics;
    float BumpScale = 1.0f;
    float Specular = 1.0f;
    float Glossiness = 100.0f;
    float ReflectionScale = 1.0f;
    float RefractionScale = 1.0f;
    // Definite starting values, so that a file without them reads the same
    // every time.
    bool IsRefractive = false;
    float Opacity = 1.0f;

    void Load(const char* fileName);
    void WriteChunk(GStream& stream) const;
    void ReadChunk(GStream& stream);
};
G_RTTI_CLASS(GWaterMaterialProperties)

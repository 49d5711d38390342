#pragma once
// The engine-options record kept in "engine.ini": physics limits, the
// default camera and the level-of-detail parameters of models. One
// process-wide instance; the engine reads the file when it is created and
// writes it back when it is destroyed.

#include "core/dstruct/RTTI.h"
#include "core/templates/Array.h"

struct GEOLoddingParams
{
    int WeightingMode = 0;
    float OuterInnerFactor = 4.0f;
    float OuterOuterFactor = 2.5f;
};
G_RTTI_STRUCT(GEOLoddingParams)

// One level of detail: up to this distance, this rate of the faces.
struct GEOLod
{
    float Distance = 0.0f;
    float FaceRate = 0.0f;
};
G_RTTI_STRUCT(GEOLod)

struct GEODistanceFadeParams
{
    float ForceFadePhaseLength = 10.0f;
    float DefaultFadeRate = 40.0f;
};
G_RTTI_STRUCT(GEODistanceFadeParams)

class GEngineOptions
{
public:
    // The defaults of a missing file or member.
    GEngineOptions();

    int PhysxMaxShapes = 1500;
    float DefaultFOV = 60.0f;
    float DefaultNearPlane = 1.0f;
    float DefaultFarPlane = 150.0f;
    GEOLoddingParams DefaultLoddingParams;
    GArray<GEOLod> DefaultLods;
    GEODistanceFadeParams DefaultDistanceFadeParams;
    float Skinning1MatrixDistance = 10.0f;

    // The process-wide instance.
    static GEngineOptions& Get();
};
G_RTTI_CLASS(GEngineOptions)

// The name of the file, looked up through the file system's search paths
// and written under its home path.
constexpr const char* kEngineOptionsFile = "engine.ini";

// Where the player's "engine.ini" is kept when the engine cannot use it.
constexpr const char* kKeptEngineOptionsFile = "engine.ini.old";

// Reads "engine.ini" into the process-wide record when the file exists,
// otherwise writes the record (its defaults) to it. False when the file is
// there but cannot be used as it stands (an old format, a member of the
// record's name with another type, a folder of that name): the next save
// would lose what the player wrote, so it keeps the file first.
bool LoadEngineOptions();
// Writes the process-wide record to "engine.ini". With keepPlayerFile the
// file there is first copied to "engine.ini.old"; when that copy cannot be
// made the player's file is left as it is and nothing is written.
void SaveEngineOptions(bool keepPlayerFile = false);

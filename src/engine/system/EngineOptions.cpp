#include "engine/include/EngineOptions.h"

#include <cstring>
#include <string>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/base/Memory.h"
#include "core/dstruct/PlayerFile.h"
#include "core/io/FileSystem.h"
#include "core/io/Stream.h"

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
constexpr const char* kEngineOptionsSource = "3d/EngineOptions";

// The file is written under the home path, whose folder may not exist yet
// on the first run.
void PrepareHomeFolder()
{
    const GBaseString<char> folder = GetFileSystem().GetFullPath(kEngineOptionsFile).GetDirectory();
    if (!folder.IsEmpty() && !(folder == GBaseString<char>(".")))
        GFileSystem::CreatePath(folder.CStr());
}

// Reads the player's file into the record. The player may edit it, so a
// damaged file is refused with a warning (and kept by the next save) rather
// than stopping the program as a damaged data file would.
bool ReadPlayerFile(const GRTTIUnits& units)
{
    GEngineOptions read = GEngineOptions::Get();
    GBaseString<char> reason;
    const GPlayerFileStatus status = ::ReadPlayerFile(kEngineOptionsFile, GRTTIOf<GEngineOptions>(), &read,
                                                      &units, reason);
    if (status == GPlayerFileStatus::Read)
    {
        GEngineOptions::Get() = read;
        return true;
    }
    G_LOG_LOCATION(kEngineOptionsSource, "LoadEngineOptions");
    if (reason == GBaseString<char>("old format"))
        GLogger::Warning("%s is old format!", kEngineOptionsFile);
    else if (reason == GBaseString<char>("members of the wrong type"))
    {
        // The members that did read keep their values, as before.
        GEngineOptions::Get() = read;
        GLogger::Warning("%s has members of the wrong type: their defaults are used", kEngineOptionsFile);
    }
    else
        GLogger::Warning("%s: %s: the engine options keep their defaults", kEngineOptionsFile, reason.CStr());
    return false;
}
} // namespace

bool LoadEngineOptions()
{
    // The record holds plain floats only, so the standard units write them
    // as they are.
    const GRTTIUnits units;
    GFileSystem& files = GetFileSystem();
    GFileInfo info;
    if (files.GetFileInfo(kEngineOptionsFile, info) && info.IsDirectory)
    {
        G_LOG_LOCATION(kEngineOptionsSource, "LoadEngineOptions");
        GLogger::Warning("%s is a folder: the engine options keep their defaults and are not saved",
                         kEngineOptionsFile);
        return false;
    }
    if (!files.FileExists(kEngineOptionsFile))
    {
        SaveEngineOptions();
        return true;
    }
    return ReadPlayerFile(units);
}

void SaveEngineOptions(bool keepPlayerFile)
{
    GFileSystem& files = GetFileSystem();
    GFileInfo info;
    if (files.GetFileInfo(kEngineOptionsFile, info) && info.IsDirectory)
    {
        G_LOG_LOCATION(kEngineOptionsSource, "SaveEngineOptions");
        GLogger::Warning("%s is a folder: the engine options are not saved", kEngineOptionsFile);
        return;
    }
    PrepareHomeFolder();
    if (keepPlayerFile && files.FileExists(kEngineOptionsFile))
    {
        G_LOG_LOCATION(kEngineOptionsSource, "SaveEngineOptions");
        if (!KeepPlayerFile(kEngineOptionsFile, kKeptEngineOptionsFile))
        {
            GLogger::Warning("%s could not be kept as %s: it is left as it is", kEngineOptionsFile,
                             kKeptEngineOptionsFile);
            return;
        }
        GLogger::Warning("%s could not be used: it is kept as %s", kEngineOptionsFile, kKeptEngineOptionsFile);
    }
    const GRTTIUnits units;
    GRTTI::SaveVariablesAsText(kEngineOptionsFile, GEngineOptions::Get(), units);
}

#include "engine/include/EngineOptions.h"

#include <cstring>
#include <string>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/base/Memory.h"
#include "core/dstruct/Tokenizer.h"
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
constexpr const char* kSource = "3d/EngineOptions";

// The file is written under the home path, whose folder may not exist yet
// on the first run.
void PrepareHomeFolder()
{
    const GBaseString<char> folder = GetFileSystem().GetFullPath(kEngineOptionsFile).GetDirectory();
    if (!folder.IsEmpty() && !(folder == GBaseString<char>(".")))
        GFileSystem::CreatePath(folder.CStr());
}

// True when a member of the text has the name of a member of the record but
// another type. The reader skips such a member (files of other versions
// load), so the player's value would be lost by the next save. The text
// parsed already; errors are thrown all the same.
bool HasMistypedMember(const std::string& text)
{
    const GRTTITypeDesc* record = GRTTIOf<GEngineOptions>();
    GTokenizer tokenizer(text.data(), uint32(text.size()));
    tokenizer.SetThrowErrors(true);
    tokenizer.Next();
    for (;;)
    {
        GRTTI::GForeignClass* type = GRTTI::ParseTypeText(&tokenizer);
        if (type == nullptr)
            return false;
        const char* name = tokenizer.GetText();
        const size_t length = tokenizer.GetTextLength();
        bool mistyped = false;
        for (const GRTTIMemberDesc* member = record->Members; member->Name != nullptr; ++member)
            if (std::strncmp(member->Name, name, length) == 0 && member->Name[length] == 0 &&
                !type->Matches(member->Type))
                mistyped = true;
        GRTTI::ReleaseTypeText(type);
        if (mistyped)
            return true;
        GRTTI::SkipValueText(&tokenizer);
    }
}

// Reads the player's file into the record. The player may edit it, so a
// damaged file is refused with a warning (and kept by the next save) rather
// than stopping the program as a damaged data file would.
bool ReadPlayerFile(const GRTTIUnits& units)
{
    GFileSystem& files = GetFileSystem();
    GFileInfo info;
    uint8* data = nullptr;
    int size = 0;
    files.LoadFile(kEngineOptionsFile, &data, &size, nullptr);
    if (data == nullptr && (!files.GetFileInfo(kEngineOptionsFile, info) || info.Size > 0))
    {
        GLogger::SetLocation(kSource, __LINE__, "LoadEngineOptions");
        GLogger::Warning("%s cannot be read: the engine options keep their defaults", kEngineOptionsFile);
        return false;
    }
    const std::string text(reinterpret_cast<const char*>(data), size_t(size > 0 ? size : 0));
    GFree(data);
    try
    {
        GTokenizer first(text.data(), uint32(text.size()));
        first.SetThrowErrors(true);
        first.Next();
        if (first.Token != GTokenizer::LeftBrace)
        {
            GLogger::SetLocation(kSource, __LINE__, "LoadEngineOptions");
            GLogger::Warning("%s is old format!", kEngineOptionsFile);
            return false;
        }
        GStreamBuffer stream;
        stream.Write(text.data(), uint32(text.size()));
        GEngineOptions read = GEngineOptions::Get();
        GRTTI::LoadVariablesFromStream(&stream, read, units);
        GEngineOptions::Get() = read;
        if (HasMistypedMember(text))
        {
            GLogger::SetLocation(kSource, __LINE__, "LoadEngineOptions");
            GLogger::Warning("%s has members of the wrong type: their defaults are used", kEngineOptionsFile);
            return false;
        }
    }
    catch (const GError& error)
    {
        GLogger::SetLocation(kSource, __LINE__, "LoadEngineOptions");
        GLogger::Warning("%s: %s: the engine options keep their defaults", kEngineOptionsFile, error.What());
        return false;
    }
    return true;
}

// Copies the player's file to "engine.ini.old" through a replacement, so an
// older kept file is only replaced once the copy is whole.
bool KeepPlayerFile()
{
    GFileSystem& files = GetFileSystem();
    GFileInfo info;
    if (!files.GetFileInfo(kEngineOptionsFile, info))
        return false;
    uint8* data = nullptr;
    int size = 0;
    files.LoadFile(kEngineOptionsFile, &data, &size, nullptr);
    if (data == nullptr && info.Size > 0)
        return false;
    // Created exclusively and never through a link: a planted link must not
    // redirect the copy of the player's file.
    GBaseString<char> temporary;
    GStream* stream = files.OpenTemporary(kKeptEngineOptionsFile, temporary, nullptr);
    bool written = stream != nullptr;
    if (written)
    {
        try
        {
            if (size > 0)
                stream->Write(data, uint32(size));
        }
        catch (const GError&)
        {
            written = false;
        }
        delete stream;
        if (!written)
            files.DeleteFile(temporary.CStr());
    }
    GFree(data);
    return written && files.ReplaceFile(temporary.CStr(), kKeptEngineOptionsFile);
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
        GLogger::SetLocation(kSource, __LINE__, "LoadEngineOptions");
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
        GLogger::SetLocation(kSource, __LINE__, "SaveEngineOptions");
        GLogger::Warning("%s is a folder: the engine options are not saved", kEngineOptionsFile);
        return;
    }
    PrepareHomeFolder();
    if (keepPlayerFile && files.FileExists(kEngineOptionsFile))
    {
        GLogger::SetLocation(kSource, __LINE__, "SaveEngineOptions");
        if (!KeepPlayerFile())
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

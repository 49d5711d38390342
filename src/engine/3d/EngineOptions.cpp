/*
 * Describes the engine's tunable options to the reflection system, gives them their defaults and
 * moves them between one process-wide record and a text file. LoadEngineOptions writes the
 * defaults when there is no file, and answers false when the file is there but could not be used
 * in full. SaveEngineOptions writes the record, on request after KeepPlayerFile has put a copy of
 * the present file aside. HasMistypedMember walks the same file a second time, because the loader
 * passes over wrongly typed members without failing.
 */
#include "engine/3d/EngineOptions.h"

#include <cstring>

#include "core/base/Logger.h"
#include "core/base/Memory.h"
#include "core/dstruct/Tokenizer.h"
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
    // The steps go from near to far with a falling face rate: 30 goes with 70, 60 with 50 and 100
    // with 20. Keep both orders when a step is added.
    DefaultLods.Add(GEOLod{30.0f, 70.0f});
    DefaultLods.Add(GEOLod{60.0f, 50.0f});
    DefaultLods.Add(GEOLod{100.0f, 20.0f});
}

GEngineOptions& GEngineOptions::Get()
{
    // Built on the first call and shared from then on, so a load changes the very record that
    // callers already hold by reference.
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
    // An empty directory or "." is the current folder, which needs no creating.
    if (!folder.IsEmpty() && !(folder == GBaseString<char>(".")))
        GFileSystem::CreatePath(folder.CStr());
}

// True when a member of the file has the name of a member of the record but
// another type. The reader skips such a member (files of other versions
// load), so the player's value would be lost by the next save.
bool HasMistypedMember(const char* fileName)
{
    const GRTTITypeDesc* record = GRTTIOf<GEngineOptions>();
    GTokenizer tokenizer(fileName);
    tokenizer.Next();
    // Without an opening brace there is no member list to compare, so nothing counts as mistyped.
    if (tokenizer.Token != GTokenizer::LeftBrace)
        return false;
    for (;;)
    {
        // The walk ends where no further type can be parsed, which includes the end of the member
        // list.
        GRTTI::GForeignClass* type = GRTTI::ParseTypeText(&tokenizer);
        if (type == nullptr)
            return false;
        const char* name = tokenizer.GetText();
        const size_t length = tokenizer.GetTextLength();
        bool mistyped = false;
        // The token's text is compared by length, so the record's name must also end there:
        // "Default" (7 letters) agrees with the start of "DefaultFOV", but its character 7 is 'F',
        // not the terminator, and it is refused.
        for (const GRTTIMemberDesc* member = record->Members; member->Name != nullptr; ++member)
            if (std::strncmp(member->Name, name, length) == 0 && member->Name[length] == 0 &&
                !type->Matches(member->Type))
                mistyped = true;
        // Freed before the answer is looked at, so both the early return and the next turn leave
        // nothing behind.
        GRTTI::ReleaseTypeText(type);
        if (mistyped)
            return true;
        GRTTI::SkipValueText(&tokenizer);
    }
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
    // Null data is fine for an empty file, which is kept as an empty copy; with a size above 0 it
    // means that the read failed.
    if (data == nullptr && info.Size > 0)
        return false;
    const GBaseString<char> temporary = GBaseString<char>(kKeptEngineOptionsFile) + ".tmp";
    GStream* stream = files.OpenWrite(temporary.CStr(), nullptr);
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
        // The stream must be closed before its file is deleted or moved into place.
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
    // Members read before a failure may already be in the record.
    if (!GRTTI::LoadVariablesAsText(kEngineOptionsFile, GEngineOptions::Get(), units))
        return false;
    if (HasMistypedMember(kEngineOptionsFile))
    {
        GLogger::SetLocation(kSource, __LINE__, "LoadEngineOptions");
        GLogger::Warning("%s has members of the wrong type: their defaults are used", kEngineOptionsFile);
        return false;
    }
    return true;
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
        // A failed copy ends the save, since writing on would destroy the only version of the
        // player's settings.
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

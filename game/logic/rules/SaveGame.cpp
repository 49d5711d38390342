// The saved-game file: the signature, one "SAVE" chunk holding the header,
// the hero roster and, while the map runs, the game-state chunks.
//
// Differences from the obvious, because saved games are the player's files
// and travel between machines:
// - SaveGame writes the whole file under a temporary name and renames it
//   over the old one only when complete; a failed save returns false and
//   never destroys "quick.save" or a chosen slot.
// - A description too long for the string form is cut, not refused.
// - The map name in a header must be a relative name inside the data
//   folders (no "..", no absolute path).
// - A load that fails reports why; the caller tears the mission down.

#include <memory>
#include <string>
#include <string_view>

#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "core/io/Stream.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/rules/SaveGame.h"
#include "game/world/state/Campaign.h"
#include "game/world/base/MapStream.h"

namespace
{
constexpr uint32 Tag(const char (&text)[5]) { return GStream::MakeTag(text); }

constexpr uint32 kVersion22 = Tag("v2.2");
constexpr uint32 kVersion11 = Tag("v1.1");
constexpr uint32 kVersion1 = Tag("v1  ");
// The longest string the string form holds.
constexpr uint32 kMaxStringLength = 65534;

struct GHeaderFields
{
    uint32 Version = 0;
    int32 GameType = 0;
    GBaseString<char> MapName;
    GBaseString<GWChar> Description;
    int32 MapState = 0;
};

// Reads the header up to the map state, leaving the "SAVE" chunk open;
// throws GError with the message of the first check that fails.
void ReadHeaderStart(GStream& stream, GHeaderFields& header)
{
    stream.ReadSignature();
    if (stream.BeginReadChunk() != Tag("SAVE"))
        throw GError("Not a map file");
    if (stream.ReadU32() != Tag("qzr1"))
        throw GError("Unsupported game type");
    header.Version = stream.ReadU32();
    header.GameType = int32(stream.ReadU32());
    if (header.GameType != 1 && header.GameType != 2)
        throw GError("Not a valid save game file");
    header.MapName.Load(stream);
    header.Description.Read(stream);
    header.MapState = int32(stream.ReadU32());
    const bool known = header.Version == kVersion22 || header.Version == kVersion11 || header.Version == kVersion1;
    if (!(header.MapState == 0 ? known : header.Version == kVersion22))
        throw GError("Unsupported savegame version");
    if (!header.MapName.IsEmpty() && !GFileSystem::IsConfinedName(header.MapName.CStr()))
        throw GError("Invalid map name");
}

std::unique_ptr<GStream> OpenSave(const char* directory, const char* fileName)
{
    const GBaseString<char> path = GSaveGame::JoinPath(directory, fileName);
    return std::unique_ptr<GStream>(GetFileSystem().OpenRead(path.CStr(), nullptr));
}
} // namespace

GBaseString<char> GSaveGame::JoinPath(const char* directory, const char* fileName)
{
    GBaseString<char> path(directory != nullptr ? directory : "");
    if (!path.IsEmpty())
        path += "/";
    path += fileName != nullptr ? fileName : "";
    return path;
}

bool GCampaign::SaveGame(const char* directory, const char* fileName, const GWChar* description)
{
    if (Kind == KindMultiplayer)
    {
        GLogger::Warning("Cannot save multiplayer game");
        return false;
    }
    if (fileName == nullptr || !GFileSystem::IsConfinedName(fileName))
    {
        GLogger::Warning("Saved game \"%s\" refused: not a plain file name", fileName != nullptr ? fileName : "");
        return false;
    }
    GStreamBuffer buffer;
    try
    {
        buffer.WriteSignature();
        buffer.BeginWriteChunk(Tag("SAVE"));
        buffer.WriteU32(Tag("qzr1"));
        buffer.WriteU32(kVersion22);
        buffer.WriteU32(Kind == KindScenario ? 1u : 2u);
        MapName.Save(buffer);
        GBaseString<GWChar> text(description != nullptr ? description : u"");
        if (text.GetLength() > kMaxStringLength)
            text = text.Mid(0, kMaxStringLength);
        text.Save(buffer);
        buffer.WriteU32(uint32(MapState));
        buffer.WriteU32(uint32(Difficulty));
        const GArray<GHeroInfo>* roster = GetRoster();
        buffer.WriteU32(roster != nullptr ? uint32(roster->GetCount()) : 0u);
        if (roster != nullptr)
            for (const GHeroInfo& hero : *roster)
                hero.Save(&buffer);
        if (MapState == MapRunning)
        {
            if (g_GameLogic == nullptr)
                throw GError("no mission runs");
            g_GameLogic->SaveGameState(buffer);
        }
        buffer.EndWriteChunk();
    }
    catch (const GError& error)
    {
        GLogger::Warning("Error saving game %s: %s", fileName, error.What());
        return false;
    }

    const GBaseString<char> path = GSaveGame::JoinPath(directory, fileName);
    if (directory != nullptr && *directory != 0 && std::string_view(directory) != ".")
        GFileSystem::CreatePath(GetFileSystem().GetFullPath(directory).CStr());
    GBaseString<char> temporary;
    std::unique_ptr<GStream> file(GetFileSystem().OpenTemporary(path.CStr(), temporary, nullptr));
    if (file == nullptr)
    {
        GLogger::Warning("Error saving game %s: the file cannot be created", fileName);
        return false;
    }
    try
    {
        buffer.Rewind();
        buffer.CopyTo(*file, int(buffer.GetSize()));
    }
    catch (const GError& error)
    {
        file.reset();
        GetFileSystem().DeleteFile(temporary.CStr());
        GLogger::Warning("Error saving game %s: %s", fileName, error.What());
        return false;
    }
    file.reset();
    return GetFileSystem().ReplaceFile(temporary.CStr(), path.CStr());
}

int32 GCampaign::ReadSaveHeader(const char* directory, const char* fileName, bool* atMapStart,
                                GBaseString<char>* mapName, GBaseString<GWChar>* description)
{
    std::unique_ptr<GStream> stream = OpenSave(directory, fileName);
    if (stream == nullptr)
        return 0;
    GHeaderFields header;
    try
    {
        ReadHeaderStart(*stream, header);
    }
    catch (const GError& error)
    {
        GLogger::Message(1, "Error loading save game: %s", error.What());
        return 0;
    }
    if (atMapStart != nullptr)
        *atMapStart = header.MapState == MapNotStarted;
    if (mapName != nullptr)
        *mapName = header.MapName;
    if (description != nullptr)
        *description = header.Description;
    return header.GameType;
}

bool GCampaign::LoadGame(const char* directory, const char* fileName, GBaseString<char>* reason)
{
    std::unique_ptr<GStream> stream = OpenSave(directory, fileName);
    try
    {
        if (stream == nullptr)
            throw GError("The file cannot be opened");
        GHeaderFields header;
        ReadHeaderStart(*stream, header);
        MapName = header.MapName;
        MapState = header.MapState;
        Difficulty = header.Version == kVersion1 ? 1 : int32(stream->ReadU32());
        // The count is written for every campaign, with a roster or not. A
        // hero is at least its chunk header.
        const int32 count = GMapStream::ReadCount(*stream, 8);
        if (GArray<GHeroInfo>* roster = GetRoster())
        {
            roster->Clear(count);
            for (GHeroInfo& hero : *roster)
                hero.Load(stream.get());
        }
        else if (count != 0)
            throw GError("Heroes for a game without a roster");
        if (MapState == MapRunning)
        {
            if (g_GameLogic == nullptr)
                throw GError("No mission runs");
            g_GameLogic->LoadGameState(*stream);
        }
        else if (g_GameLogic != nullptr)
            g_GameLogic->ApplyCampaignState();
        stream->EndReadChunk();
    }
    catch (const GError& error)
    {
        const std::string text = std::string("Error loading save game: ") + error.What();
        GLogger::Message(1, "%s", text.c_str());
        if (reason != nullptr)
            *reason = text.c_str();
        return false;
    }
    return true;
}

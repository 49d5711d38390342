/*
 * Builds, writes and reads back saved-game files for the tests, and supplies the fixture that runs
 * campaigns on them. A test fills a HeaderSpec, MakeSave turns it into bytes, and Load writes
 * those to a file and loads it into a fresh current campaign. In the other direction Running
 * starts a map and SaveState returns what it saves, so Running has to come first. The current
 * campaign is shared state that each of Load and Running replaces and TearDown clears.
 */
#pragma once
// A running mission with a campaign made current, and saved-game files
// built by hand: a header of chosen fields and chunks of chosen bytes.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../mission/MissionTestSupport.h"
#include "game/logic/rules/SaveGame.h"
#include "game/world/state/Campaign.h"

using Bytes = std::vector<uint8>;

// Rewinds first, so the copy starts at the first byte wherever earlier writes or reads left the
// stream, and the stream's position is moved for the caller.
inline Bytes Contents(GStreamBuffer& stream)
{
    Bytes bytes(stream.GetSize());
    stream.Rewind();
    if (!bytes.empty())
        stream.Read(bytes.data(), uint32(bytes.size()));
    return bytes;
}

inline Bytes FileBytes(const std::string& path)
{
    const std::string text = ReadWholeFile(path);
    return Bytes(text.begin(), text.end());
}

// Replaces a file already there. The folder must exist, because fopen does not create it.
inline void WriteFileBytes(const std::string& path, const Bytes& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// With TESS_SAVE_GAME_SEEDS naming the fuzz corpus folder, writes the
// bytes as a seed of the target: corpus/<target>/<name>.
inline void WriteFuzzSeed(const char* target, const char* name, const Bytes& bytes)
{
    const char* folder = std::getenv("TESS_SAVE_GAME_SEEDS");
    if (folder == nullptr)
        return;
    const std::string path = std::string(folder) + "/" + target;
    std::filesystem::create_directories(path);
    WriteFileBytes(path + "/" + name, bytes);
}

// Copies the bytes, so the offset need not be a multiple of four; at + 4 must not pass the end.
inline uint32 Word(const Bytes& bytes, size_t at)
{
    uint32 value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Overwrites four bytes in place and leaves the size alone, so a count can be changed while the
// chunk lengths around it still fit.
inline void SetWord(Bytes& bytes, size_t at, uint32 value) { std::memcpy(bytes.data() + at, &value, 4); }

// The fields of a header written by hand.
struct HeaderSpec
{
    uint32 Signature = GSaveGame::kSignature1;
    const char* Tag = "SAVE";
    const char* Magic = "qzr1";
    const char* Version = "v2.2";
    uint32 Type = 1;
    std::string Map = "maps/a.map";
    std::u16string Description = u"Saved";
    int32 State = 0;
    // When false the word is left out altogether, not written as 0, so the hero count moves up
    // into its place.
    bool HasDifficulty = true;
    int32 Difficulty = 2;
    // Just the count: MakeSave writes no hero records, so a value above 0 announces heroes that do
    // not follow.
    uint32 Heroes = 0;
    // Chunks after the roster: tag and payload.
    std::vector<std::pair<std::string, Bytes>> Chunks;
};

// The first character goes into the lowest byte, so a word written low byte first reads in order
// in the file: "SAVE" becomes 0x45564153. The text needs four characters, hence the two spaces in
// "v1  ". Going through uint8 keeps a negative char from filling the higher bytes.
inline uint32 TagOf(const char* text)
{
    return uint32(uint8(text[0])) | uint32(uint8(text[1])) << 8 | uint32(uint8(text[2])) << 16 |
           uint32(uint8(text[3])) << 24;
}

// Writes the fields as given, with no checks, so that broken headers can be made. The outer chunk
// stays open until the extra chunks are written, and its length therefore covers them.
inline Bytes MakeSave(const HeaderSpec& spec)
{
    GStreamBuffer out;
    out.WriteU32(spec.Signature);
    out.WriteU32(GSaveGame::kSignature2);
    out.WriteU32(0);
    out.BeginWriteChunk(TagOf(spec.Tag));
    out.WriteU32(TagOf(spec.Magic));
    out.WriteU32(TagOf(spec.Version));
    out.WriteU32(spec.Type);
    GBaseString<char>(spec.Map.c_str()).Save(out);
    GBaseString<GWChar>(spec.Description.c_str()).Save(out);
    out.WriteU32(uint32(spec.State));
    if (spec.HasDifficulty)
        out.WriteU32(uint32(spec.Difficulty));
    out.WriteU32(spec.Heroes);
    for (const auto& [tag, payload] : spec.Chunks)
    {
        out.BeginWriteChunk(TagOf(tag.c_str()));
        if (!payload.empty())
            out.Write(payload.data(), uint32(payload.size()));
        out.EndWriteChunk();
    }
    out.EndWriteChunk();
    return Contents(out);
}

class SaveGameTest : public MissionTest
{
protected:
    void TearDown() override
    {
        ReplaceCurrentCampaign(nullptr);
        MissionTest::TearDown();
    }
    std::string Folder() { return Dir / "Profiles"; }
    std::string PathOf(const char* name) { return Folder() + "/" + name; }
    // A running mission and a current scenario on its map.
    GCampaign& Running(int32 kind = GCampaign::KindScenario)
    {
        // A second call keeps the mission and replaces just the campaign.
        if (!Mission)
            MakeMission();
        GCampaign* campaign = nullptr;
        if (kind == GCampaign::KindSinglePlayer)
            campaign = new GSinglePlayerCampaign("maps/a.map");
        else if (kind == GCampaign::KindMultiplayer)
            campaign = new GMultiplayerCampaign("maps/a.map");
        else
            campaign = new GScenario("maps/a.map");
        ReplaceCurrentCampaign(campaign);
        campaign->StartCurrentMap();
        return *campaign;
    }
    // Loads a file of these bytes into a fresh scenario; the reason of a
    // refusal, or "" when it loaded.
    std::string Load(const Bytes& bytes, int32 kind = GCampaign::KindScenario)
    {
        std::filesystem::create_directories(Folder());
        WriteFileBytes(PathOf("test.save"), bytes);
        // Both kinds start with an empty map name, so a name found after loading came from the
        // file. The casts give the two branches one common type.
        GCampaign* campaign = kind == GCampaign::KindSinglePlayer
                                  ? static_cast<GCampaign*>(new GSinglePlayerCampaign(""))
                                  : static_cast<GCampaign*>(new GScenario(""));
        ReplaceCurrentCampaign(campaign);
        GBaseString<char> reason;
        return campaign->LoadGame(Folder().c_str(), "test.save", &reason) ? std::string() : reason.CStr();
    }
    // Through a file the result is the whole saved game with its header, and a current campaign is
    // needed; otherwise it is just the bytes the logic writes for its own state.
    Bytes SaveState(bool viaFile = false)
    {
        if (viaFile)
        {
            EXPECT_TRUE(GetCurrentCampaign()->SaveGame(Folder().c_str(), "state.save", u"x"));
            return FileBytes(PathOf("state.save"));
        }
        GStreamBuffer out;
        Logic->SaveGameState(out);
        return Contents(out);
    }
};

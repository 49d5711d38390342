// Saved games of games played on the build's maps: a skirmish against two
// computer players, a campaign map and a scenario while a TV clip runs,
// each played for some frames and saved to a file as the game saves it.
// Each file holds every state chunk the game writes, and loads into a
// fresh game of its map (the map loaded again, as the game's view does)
// with the same saved state. With TESS_SAVE_GAME_SEEDS naming the fuzz
// corpus folder, the files become SaveGameFuzz's seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../AuthoredMapTestSupport.h"
#include "SaveGameTestSupport.h"
#include "fuzz/SkirmishSaveSetup.h"
#include "game/GameServices.h"
#include "game/ai/AIGroup.h"
#include "game/ai/AIGroups.h"
#include "game/ai/AIServices.h"
#include "game/logic/frame/RunningGame.h"
#include "game/view/mission/ViewMission.h"
#include "game/world/base/GameVariables.h"

namespace
{
// A game on one of the build's maps as the game's view runs it.
struct GRealSavedGame
{
    std::unique_ptr<GLocalFrameExchange> Exchange;
    std::unique_ptr<GGameLogicSteps> Steps;
    std::unique_ptr<GGameLogic> Logic;
    std::unique_ptr<GMission> Mission;
    // Before the world goes: the mission, the logic, then their frames.
    void Stop()
    {
        Mission.reset();
        Logic.reset();
        Steps.reset();
        Exchange.reset();
    }
};

struct GRealSaveCase
{
    const char* Seed;
    const char* Map;
    // KindMultiplayer: the skirmish of SkirmishSaveSetup.
    int32 Kind;
    int32 Frames;
    // The chunks a game of this kind writes beyond the common ones.
    std::vector<std::string> Extra;
};

// The tags of the state chunks of a file, after the roster's heroes (a
// chunk each).
std::vector<std::string> RealSaveChunkTags(const Bytes& file)
{
    size_t at = 32;
    at += 2 + (file[at] | file[at + 1] << 8);
    at += 2 + 2 * (file[at] | file[at + 1] << 8);
    uint32 heroes = Word(file, at + 8);
    at += 12;
    std::vector<std::string> tags;
    while (at + 8 <= file.size())
    {
        if (heroes > 0)
            --heroes;
        else
            tags.emplace_back(reinterpret_cast<const char*>(file.data() + at), 4);
        at += 8 + Word(file, at + 4);
    }
    return tags;
}
} // namespace

class RealSavedGameTest : public AuthoredMapTest
{
protected:
    void TearDown() override
    {
        ReplaceCurrentCampaign(nullptr);
        RemoveAIGroups();
        SetAISupports(nullptr);
        AuthoredMapTest::TearDown();
    }
    std::string SaveFolder() { return Dir / "Profiles"; }

    // A fresh world with the map loaded and its game made, as the game's
    // view and the headless runner make them; a campaign or scenario is
    // started on the map. forLoad: the campaign of the file's game type
    // is made as the game's view makes it before it loads a saved game.
    void Start(GRealSavedGame& game, const GRealSaveCase& c, bool forLoad = false)
    {
        Renew();
        InstallAIGroups();
        GGameVariables::Load();
        GViewMissionLoad load;
        load.MapPath = c.Map;
        std::string error;
        ASSERT_TRUE(LoadMissionWorld(World(), load, error)) << error;
        if (c.Kind == GCampaign::KindMultiplayer)
            game.Exchange = SkirmishSaveSetup::MakeExchange();
        game.Steps = std::make_unique<GGameLogicSteps>(World());
        game.Logic = std::make_unique<GGameLogic>(World(), game.Exchange.get(), game.Steps.get(), nullptr);
        ASSERT_TRUE(game.Logic->GetSetupRefusal().empty()) << game.Logic->GetSetupRefusal();
        game.Mission = std::make_unique<GMission>(World(), *game.Logic, nullptr);
        std::string message;
        ASSERT_TRUE(game.Mission->LoadScript(message)) << message;
        // A skirmish from the menus has a multiplayer campaign, which
        // leaves the game alone; its saved state comes in a scenario's file.
        const bool skirmish = c.Kind == GCampaign::KindMultiplayer;
        ReplaceCurrentCampaign(
            GetGameServices().CreateCampaign(forLoad && skirmish ? GCampaign::KindScenario : c.Kind, c.Map));
        if (!forLoad && !skirmish)
        {
            StartCampaignOnMap(*game.Logic);
            GetCurrentCampaign()->StartCurrentMap();
            game.Logic->SetSpeed(1);
        }
    }
};

TEST_F(RealSavedGameTest, GamesSavedOnTheBuildsMapsHoldEveryChunkAndLoadIntoAFreshGame)
{
    const auto units = UseAuthoredUnits();
    const std::vector<std::string> common = {"PLY6", "AIG3", "UNIS", "CAM ", "DLGM", "STCM", "TVTV", "VARS",
                                             "VAR2", "ODDD", "WIR5", "MGRP", "WTH6", "OBJE", "OBJT", "SSEC",
                                             "SCRI", "MUS2", "CFLT", "CHTS", "SMOK", "SWEP"};
    const GRealSaveCase cases[] = {
        // The computer players have bought, formed groups and sent them
        // out; the rules count down.
        {"skirmish-600.save", SkirmishSaveSetup::kMap, GCampaign::KindMultiplayer, 600, {"MUTA"}},
        {"skirmish-1501.save", SkirmishSaveSetup::kMap, GCampaign::KindMultiplayer, 1501, {"MUTA"}},
        {"campaign-landing-400.save", "maps/campaign/01 Landing.map", GCampaign::KindSinglePlayer, 400, {}},
        // A TV clip runs: its head entry is saved.
        {"scenario-alder-ridge-601.save", "maps/scenario/Alder Ridge.map", GCampaign::KindScenario, 601, {"TVHD"}},
        // A multiplayer map started on its own: the computer player of the
        // side nobody plays is saved with the rules and made again.
        {"scenario-marsh-crossing-930.save", "maps/multi/Marsh Crossing.map", GCampaign::KindScenario, 930, {"MUTA"}},
    };
    for (const GRealSaveCase& c : cases)
    {
        SCOPED_TRACE(c.Seed);
        uint64 digest = 0;
        {
            GRealSavedGame game;
            ASSERT_NO_FATAL_FAILURE(Start(game, c));
            for (int32 frame = 0; frame < c.Frames; ++frame)
                game.Logic->Update(2 * GGameLogic::kStepMicroseconds);
            // The game saves no skirmish to a file: its state goes into a
            // scenario's file of its map.
            if (c.Kind == GCampaign::KindMultiplayer)
            {
                ReplaceCurrentCampaign(GetGameServices().CreateCampaign(GCampaign::KindScenario, c.Map));
                GetCurrentCampaign()->MapState = GCampaign::MapRunning;
            }
            ASSERT_TRUE(GetCurrentCampaign()->SaveGame(SaveFolder().c_str(), c.Seed, u"real"));
            digest = game.Logic->DigestSavedState();
            game.Stop();
        }
        const Bytes bytes = FileBytes(SaveFolder() + "/" + c.Seed);
        std::vector<std::string> tags = RealSaveChunkTags(bytes);
        std::vector<std::string> expected = common;
        expected.insert(expected.end(), c.Extra.begin(), c.Extra.end());
        std::sort(tags.begin(), tags.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(tags, expected);
        WriteFuzzSeed("SaveGameFuzz", c.Seed, bytes);

        GRealSavedGame again;
        ASSERT_NO_FATAL_FAILURE(Start(again, c, true));
        GBaseString<char> reason;
        ASSERT_TRUE(GetCurrentCampaign()->LoadGame(SaveFolder().c_str(), c.Seed, &reason)) << reason.CStr();
        EXPECT_EQ(again.Logic->DigestSavedState(), digest);
        again.Logic->Update(2 * GGameLogic::kStepMicroseconds);
        again.Stop();
    }
}

// A saved game of an older build carries the message-log chunk "MSGS" (one
// word); this build reads past it and loads the rest.
TEST_F(RealSavedGameTest, AnOldMessageChunkIsReadPast)
{
    const auto units = UseAuthoredUnits();
    const GRealSaveCase c{"campaign-landing-with-messages.save", "maps/campaign/01 Landing.map",
                          GCampaign::KindSinglePlayer, 20, {}};
    GRealSavedGame game;
    ASSERT_NO_FATAL_FAILURE(Start(game, c));
    for (int32 frame = 0; frame < c.Frames; ++frame)
        game.Logic->Update(2 * GGameLogic::kStepMicroseconds);
    ASSERT_TRUE(GetCurrentCampaign()->SaveGame(SaveFolder().c_str(), c.Seed, u"real"));
    const uint64 digest = game.Logic->DigestSavedState();
    game.Stop();
    Bytes bytes = FileBytes(SaveFolder() + "/" + c.Seed);
    // The chunk goes at the end of "SAVE", whose size grows by it.
    const Bytes messages = {'M', 'S', 'G', 'S', 4, 0, 0, 0, 7, 0, 0, 0};
    bytes.insert(bytes.end(), messages.begin(), messages.end());
    SetWord(bytes, 16, Word(bytes, 16) + uint32(messages.size()));
    WriteFileBytes(SaveFolder() + "/" + c.Seed, bytes);
    WriteFuzzSeed("SaveGameFuzz", c.Seed, bytes);

    GRealSavedGame again;
    ASSERT_NO_FATAL_FAILURE(Start(again, c, true));
    GBaseString<char> reason;
    ASSERT_TRUE(GetCurrentCampaign()->LoadGame(SaveFolder().c_str(), c.Seed, &reason)) << reason.CStr();
    EXPECT_EQ(again.Logic->DigestSavedState(), digest);
    again.Stop();
    // A chunk of another size is refused.
    bytes[bytes.size() - 8] = 5;
    bytes.push_back(0);
    SetWord(bytes, 16, Word(bytes, 16) + 1);
    WriteFileBytes(SaveFolder() + "/bad.save", bytes);
    GRealSavedGame third;
    ASSERT_NO_FATAL_FAILURE(Start(third, c, true));
    EXPECT_FALSE(GetCurrentCampaign()->LoadGame(SaveFolder().c_str(), "bad.save", &reason));
    EXPECT_EQ(std::string(reason.CStr()), "Error loading save game: Read chunk size mismatch");
    third.Stop();
}

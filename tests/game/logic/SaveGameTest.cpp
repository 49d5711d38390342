// The saved-game file: header bytes, the version rule, the roster, and a
// failed save that keeps the old file.

#include "SaveGameTestSupport.h"

#include <algorithm>
#include <filesystem>

// Checks saved games in both directions: the bytes SaveGame writes, and what ReadSaveHeader and
// LoadGame accept or refuse. Refusals are tested on files built by MakeSave and passed to Load,
// which makes a fresh campaign current before reading, so later checks ask GetCurrentCampaign().
// Round trips save from one campaign object and load into another whose fields differ, so a value
// that was not read shows up. The tests that count files in Folder() add 100 for an unexpected
// entry, so one stray file spoils the sum.
TEST_F(SaveGameTest, HeaderIsWrittenByteForByte)
{
    GScenario campaign("maps/a.map");
    ASSERT_TRUE(campaign.SaveGame(Folder().c_str(), "head.save", u"Hi"));
    const Bytes bytes = FileBytes(PathOf("head.save"));
    // The chunk length 42 covers the payload alone: 12 bytes of magic, version and type, 12 of map
    // name, 6 of description and 12 of the last three words. A string is a 16-bit character count
    // and then its characters with no terminator, so "Hi" in 16-bit characters takes 2 + 4 bytes.
    const Bytes expected = {
        0x69, 0x46, 0x1A, 0x1B, 0x0D, 0x0A, 0xE9, 0x0A, 0, 0, 0, 0,  // signature
        'S', 'A', 'V', 'E', 42, 0, 0, 0,                              // chunk
        'q', 'z', 'r', '1', 'v', '2', '.', '2', 1, 0, 0, 0,           // magic, version, type
        10, 0, 'm', 'a', 'p', 's', '/', 'a', '.', 'm', 'a', 'p',      // map name
        2, 0, 'H', 0, 'i', 0,                                         // description
        0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,                           // state, difficulty, heroes
    };
    EXPECT_EQ(bytes, expected);
    // A single-player campaign writes game type 2.
    GSinglePlayerCampaign story("maps/a.map");
    ASSERT_TRUE(story.SaveGame(Folder().c_str(), "story.save", u"Hi"));
    // The type sits at byte 28, after 12 signature bytes, 8 of chunk tag and length, 4 of magic
    // and 4 of version.
    EXPECT_EQ(Word(FileBytes(PathOf("story.save")), 28), 2u);
    // No temporary file is left beside them.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Folder()))
        files += entry.path().extension() == ".save" ? 1 : 100;
    EXPECT_EQ(files, 2);
}

TEST_F(SaveGameTest, HeaderChecksAndVersionRule)
{
    // The two answers are kept apart because LoadGame reads further than the header: a row can
    // have a valid type and still be refused.
    struct Case
    {
        const char* name;
        HeaderSpec spec;
        int32 type;          // ReadSaveHeader's answer
        const char* refusal; // LoadGame's, "" when it loads
    };
    // Applies the change to a fresh default header, so a row names just the fields in which it
    // differs from a file that loads.
    auto spec = [](auto change) {
        HeaderSpec s;
        change(s);
        return s;
    };
    // The version rule depends on the map state: "v1.1" loads with state 0 and is refused with
    // state 1. Both hero rows answer type 1 from ReadSaveHeader and fail in LoadGame, since the
    // roster count is no concern of the header reader.
    const Case cases[] = {
        {"current", spec([](HeaderSpec&) {}), 1, ""},
        {"campaign type", spec([](HeaderSpec& s) { s.Type = 2; }), 2, ""},
        {"v1.1 at map start", spec([](HeaderSpec& s) { s.Version = "v1.1"; }), 1, ""},
        {"v1.1 running", spec([](HeaderSpec& s) { s.Version = "v1.1", s.State = 1; }), 0, "Unsupported savegame version"},
        {"v1 at map start", spec([](HeaderSpec& s) { s.Version = "v1  ", s.HasDifficulty = false; }), 1, ""},
        {"unknown version", spec([](HeaderSpec& s) { s.Version = "v3.0"; }), 0, "Unsupported savegame version"},
        {"game type 3", spec([](HeaderSpec& s) { s.Type = 3; }), 0, "Not a valid save game file"},
        {"bad signature", spec([](HeaderSpec& s) { s.Signature = 0x1B1A4668; }), 0, "Invalid file signature"},
        {"other chunk", spec([](HeaderSpec& s) { s.Tag = "SAVF"; }), 0, "Not a map file"},
        {"other magic", spec([](HeaderSpec& s) { s.Magic = "qzr2"; }), 0, "Unsupported game type"},
        {"map outside the folders", spec([](HeaderSpec& s) { s.Map = "../../etc/a.map"; }), 0, "Invalid map name"},
        {"absolute map", spec([](HeaderSpec& s) { s.Map = "/tmp/a.map"; }), 0, "Invalid map name"},
        {"empty map name", spec([](HeaderSpec& s) { s.Map = ""; }), 1, ""},
        {"too many heroes", spec([](HeaderSpec& s) { s.Heroes = 16777217; }), 1, "Invalid Array Size"},
        {"heroes missing", spec([](HeaderSpec& s) { s.Heroes = 2; }), 1, "Invalid Array Size"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes bytes = MakeSave(c.spec);
        std::string seed = std::string(c.name) + ".save";
        // The row name becomes a file name without spaces: "game type 3" gives game-type-3.save.
        std::replace(seed.begin(), seed.end(), ' ', '-');
        WriteFuzzSeed("SaveHeaderFuzz", seed.c_str(), bytes);
        WriteFuzzSeed("SaveGameFuzz", seed.c_str(), bytes);
        // ReadSaveHeader runs before Load, which would create the folder, and opening a file for
        // writing does not create its folder.
        std::filesystem::create_directories(Folder());
        WriteFileBytes(PathOf("case.save"), bytes);
        bool atStart = false;
        GBaseString<char> map;
        GBaseString<GWChar> description;
        EXPECT_EQ(GCampaign::ReadSaveHeader(Folder().c_str(), "case.save", &atStart, &map, &description), c.type);
        // The out-parameters are checked just for accepted headers. Each accepted row keeps map
        // state 0, so atStart must be true in all of them.
        if (c.type != 0)
        {
            EXPECT_TRUE(atStart);
            EXPECT_STREQ(map.CStr(), c.spec.Map.c_str());
            EXPECT_TRUE(description == GBaseString<GWChar>(u"Saved"));
        }
        const std::string refusal = Load(bytes);
        // The table holds the reason alone; LoadGame puts a fixed prefix before it.
        if (*c.refusal == 0)
            EXPECT_EQ(refusal, "");
        else
            EXPECT_EQ(refusal, std::string("Error loading save game: ") + c.refusal);
    }
    // The null out-parameters, and a file that is not there.
    WriteFileBytes(PathOf("case.save"), MakeSave(HeaderSpec()));
    EXPECT_EQ(GCampaign::ReadSaveHeader(Folder().c_str(), "case.save", nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(GCampaign::ReadSaveHeader(Folder().c_str(), "missing.save", nullptr, nullptr, nullptr), 0);
}

TEST_F(SaveGameTest, LoadingTakesTheHeaderAndTheDifficultyRule)
{
    HeaderSpec current;
    current.Difficulty = 2;
    ASSERT_EQ(Load(MakeSave(current)), "");
    EXPECT_EQ(GetCurrentCampaign()->Difficulty, 2);
    EXPECT_STREQ(GetCurrentCampaign()->MapName.CStr(), "maps/a.map");
    EXPECT_EQ(GetCurrentCampaign()->MapState, 0);

    // "v1  " has no difficulty: the word after the map state is the count.
    HeaderSpec old;
    old.Version = "v1  ";
    old.HasDifficulty = false;
    old.State = 2;
    old.Version = "v1  ";
    old.State = 0;
    ASSERT_EQ(Load(MakeSave(old)), "");
    // The word after the map state is the hero count 0, so reading it as the difficulty would give
    // 0 instead of 1.
    EXPECT_EQ(GetCurrentCampaign()->Difficulty, 1);

    // A type-1 file loads into a single-player campaign: the object's kind
    // decides that the roster is read.
    ASSERT_EQ(Load(MakeSave(current), GCampaign::KindSinglePlayer), "");
    EXPECT_EQ(GetCurrentCampaign()->Kind, GCampaign::KindSinglePlayer);
}

TEST_F(SaveGameTest, RosterAndEmptyNamesRoundTrip)
{
    GSinglePlayerCampaign campaign("");
    // A new campaign has difficulty 1, as the header test shows for a scenario, so 0 proves that
    // the value came through the file.
    campaign.Difficulty = 0;
    ASSERT_TRUE(campaign.SaveGame(Folder().c_str(), "empty.save", u""));
    // Starts with a name, so the empty one in the file has to replace it.
    GSinglePlayerCampaign back("other");
    ASSERT_TRUE(back.LoadGame(Folder().c_str(), "empty.save"));
    EXPECT_TRUE(back.MapName.IsEmpty());
    EXPECT_EQ(back.HeroRoster.GetCount(), 0);
    EXPECT_EQ(back.Difficulty, 0);

    for (int i = 0; i < 3; ++i)
    {
        // Each hero gets values that depend on its place (XP 0, 100, 200, and the key figure at
        // index 1), so a changed order would be noticed.
        GHeroInfo& hero = campaign.HeroRoster[campaign.HeroRoster.Add(GHeroInfo())];
        hero.Hero.UnitName = "units/ranger.unit";
        hero.Hero.HeroName = GBaseString<GWChar>(u"KEY_Hero");
        hero.Hero.XP = 100 * i;
        hero.KeyFigure = i == 1;
        hero.ActiveIndex = i;
    }
    campaign.MapName = "maps/b.map";
    ASSERT_TRUE(campaign.SaveGame(Folder().c_str(), "heroes.save", u"Three"));
    // Loads into the same object a second time; its roster must go from none to three.
    ASSERT_TRUE(back.LoadGame(Folder().c_str(), "heroes.save"));
    ASSERT_EQ(back.HeroRoster.GetCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(back.HeroRoster[i].Hero.XP, 100 * i);
        EXPECT_EQ(back.HeroRoster[i].KeyFigure, i == 1);
        EXPECT_EQ(back.HeroRoster[i].ActiveIndex, i);
        EXPECT_STREQ(back.HeroRoster[i].Hero.UnitName.CStr(), "units/ranger.unit");
    }
}

TEST_F(SaveGameTest, AFailedSaveKeepsTheOldFile)
{
    std::filesystem::create_directories(Folder());
    WriteFileBytes(PathOf("quick.save"), Bytes{'o', 'l', 'd'});
    // A running map with no game logic cannot write its state.
    GScenario campaign("maps/a.map");
    // Starting the map makes the save need the logic's state, which this fixture has not created.
    campaign.StartCurrentMap();
    EXPECT_FALSE(campaign.SaveGame(Folder().c_str(), "quick.save", u"new"));
    EXPECT_EQ(FileBytes(PathOf("quick.save")), (Bytes{'o', 'l', 'd'}));
    // A multiplayer game is refused, not fatal; a name with a folder in it
    // is refused too.
    GMultiplayerCampaign multiplayer("maps/a.map");
    EXPECT_FALSE(multiplayer.SaveGame(Folder().c_str(), "mp.save", u"x"));
    GScenario plain("maps/a.map");
    EXPECT_FALSE(plain.SaveGame(Folder().c_str(), "../outside.save", u"x"));
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Folder()))
        files += entry.path().filename() == "quick.save" ? 1 : 100;
    EXPECT_EQ(files, 1);
    // From Folder(), "../outside.save" would land in Dir, so that is where a stray file is looked
    // for.
    EXPECT_FALSE(std::filesystem::exists(Dir / "outside.save"));
}

TEST_F(SaveGameTest, ALongDescriptionIsCut)
{
    GScenario campaign("maps/a.map");
    // Longer than a 16-bit count can hold. Cutting the count alone to 16 bits would leave 70000 -
    // 65536 = 4464 characters, while the test wants 65534 kept.
    const std::u16string longText(70000, u'x');
    ASSERT_TRUE(campaign.SaveGame(Folder().c_str(), "long.save", longText.c_str()));
    GBaseString<GWChar> description;
    EXPECT_EQ(GCampaign::ReadSaveHeader(Folder().c_str(), "long.save", nullptr, nullptr, &description), 1);
    EXPECT_EQ(description.GetLength(), 65534u);
}

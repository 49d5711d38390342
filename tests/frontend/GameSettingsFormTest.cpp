// The skirmish game settings form against the real multiplayer object on
// the in-memory network: the slot rows, the type choices, the map list with
// its keys and preview, the rules presets, start, and leaving without a
// start, and a LAN game's host and client forms meeting on it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/MD5.h"
#include "core/dstruct/Localizer.h"
#include "frontend/Commands.h"
#include "frontend/FrontendTestSupport.h"
#include "frontend/MultiGameSettings.h"
#include "frontend/Profile.h"
#include "frontend/ShellFakes.h"
#include "game/network/MapPackage.h"
#include "game/network/MultiplayerGame.h"
#include "game/network/NetworkTestSupport.h"
#include "game/view/hud/GameResources.h"
#include "gui/DropList.h"
#include "gui/EditBox.h"
#include "gui/Label.h"
#include "gui/GuiTestSupport.h"
#include "gui/ListBox.h"
#include "gui/MultiColumnList.h"
#include "gui/TextBox.h"

namespace
{
using SettingsFormLines = std::vector<std::string>;
using GSettingsFormSlot = GMultiplayerSlotRecord;
// A bare file name with no folder, since the form uses it this way as list key and as map name in
// the settings block. Joined to the build's folder below it also gives the path of the real file.
constexpr const char* kSettingsFormMap = "Marsh Crossing.map";
const std::filesystem::path kSettingsFormBuiltMaps = TESS_BINARY_DIR "/data/maps/multi";

// The narrow string is a temporary that ends with this statement, so its text is copied into a
// std::string before the function returns.
std::string SettingsFormNarrow(const GWideString& text) { return std::string(GBaseString<char>(text).CStr()); }

// Works out a file's key apart from the form's own code, so the tests compare two separate
// calculations. The whole content goes through MD5 and the digest is reduced to 32 bits, signed
// like the keys in the settings block. A file that can't be opened reads as no bytes and gives the
// key of empty input, so a missing map shows up later as a wrong key and not as an error here.
int32 SettingsFormFileKey(const std::filesystem::path& path)
{
    // Binary mode, because a translated line ending would change the bytes and with them the key.
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GMD5Context context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const uint8*>(bytes.data()), int(bytes.size()));
    return int32(MD5::DigestKey32(&context));
}

// Runs one settings form on one skirmish game. A test first changes the options or files it needs,
// then calls Open, because the form takes up the stored preset and map while it opens. After that
// it acts on the form through OnCommand, the way a widget would, and reads the result from the
// game's slots and settings block. The form belongs to the fixture and is deleted in
// DeleteWidgets, which a test may call early to check what leaving does.
class GameSettingsFormTest : public GuiFormTest<>
{
protected:
    void SetUp() override
    {
        GuiFormTest::SetUp();
        // Game variables and options live for the whole process and are changed in place, so full
        // copies are kept here and put back in TearDown. Without that a rule range or preset set
        // by one test would reach the next.
        KeptVariables = GetGameVariables();
        KeptOptions = GetCurrentOptions();
        GGameVariables& variables = GetGameVariables();
        // Rule 2 has one parameter from 1 to 10; game type 0 switches rule 1 on.
        variables.MutatorDefaults[2].Param1Key = "KEY_MUT_CASH_P1";
        variables.MutatorDefaults[2].MinParam1 = 1;
        variables.MutatorDefaults[2].MaxParam1 = 10;
        // The default differs from the 7 that the preset test stores. Reading 7 there therefore
        // proves the stored value was used and not this default.
        variables.MutatorDefaults[2].Param1 = 2;
        // Cleared before the add, so game type 0 switches on exactly one rule whatever the list
        // held before. The tests on the first row and on new presets count on that one rule.
        variables.GameTypeDefaults[0].Mutators.Clear();
        variables.GameTypeDefaults[0].Mutators.Add(MUTATOR_BOUNTY);
        GetCurrentOptions() = GProfile();
    }
    void TearDown() override
    {
        // The base class finishes while the test's variables and options are still in place; the
        // kept copies go back only after it.
        GuiFormTest::TearDown();
        GetGameVariables() = KeptVariables;
        GetCurrentOptions() = KeptOptions;
    }
    void DeleteWidgets() override
    {
        // The game holds a plain pointer to the form as its listener, so it is cut off before the
        // form is deleted. The pointer and the flag are reset below, which lets a test call this
        // itself and the teardown call it again.
        Game.SetSettingsListener(nullptr);
        delete Settings;
        Settings = nullptr;
        // Textures are released only if Open, or a test doing the same steps, loaded them, and
        // only while an engine exists. A skipped test or one without a window has neither.
        if (SheetsLoaded && GEngine::GetCurrent() != nullptr)
            GameResources::ReleaseTextures(*GEngine::GetCurrent());
        SheetsLoaded = false;
    }

    // The scratch folder holds the forms and, when asked, a damaged map
    // beside the authored one of the build.
    void MakeFolder(bool damaged)
    {
        std::filesystem::create_directories(Dir / "menu/forms");
        // Made even when no damaged map is asked for, because a test may write its own maps here
        // and an output file stream doesn't create folders.
        std::filesystem::create_directories(Dir / "maps/multi");
        for (const char* form : {"SkirmishSettings.form", "MultiGameSettings.form", "Warning.form"})
            std::filesystem::copy_file(std::filesystem::path(TESS_SOURCE_DIR "/data/menu/forms") / form,
                                       std::filesystem::path(Dir.Path()) / "menu/forms" / form);
        if (damaged)
        {
            // The damaged map gets a companion, so it is refused for its content and not because
            // half of the pair is missing.
            std::ofstream(Dir / "maps/multi/Broken.map") << "not a map";
            std::ofstream(Dir / "maps/multi/Broken.ma2") << "companion";
        }
        // The real map is found through the build's data folder and the remaining data through the
        // source folder. The scratch folder is on the list and is the home path too, so what a
        // test writes there is found as well.
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>(Dir.Path().c_str()));
        paths.Add(GBaseString<char>(TESS_BINARY_DIR "/data"));
        paths.Add(GBaseString<char>(TESS_SOURCE_DIR "/data"));
        GetFileSystem().SetSearchPaths(paths, Dir.Path().c_str());
    }

    // The order matters: MakeForm comes before the engine is used for the textures, and the form
    // is made the game's listener before the server is created, so it hears of the slots and
    // settings that come with it. A failed ASSERT in here leaves only this helper; the test body
    // runs on.
    void Open(bool damaged = false)
    {
        MakeFolder(damaged);
        MakeForm(1024, 768, 1024, 768);
        GameResources::LoadGameResources(*GEngine::GetCurrent(), false);
        SheetsLoaded = true;
        Game.Reset();
        Settings = new GMultiGameSettings(Owner, nullptr, Game);
        Game.SetSettingsListener(Settings);
        ASSERT_TRUE(Game.CreateServer(u"QZR Skirmish", false));
        Window->RedrawDirty();
    }

    // The id is a column offset plus the slot: 0 for the type lists, 8 for side, 16 for team. Slot
    // 3 thus has its type in list 3, its side in list 8 + 3 = 11 and its team in list 16 + 3 = 19.
    GDropList* List(int32 id) { return Settings->GetControl<GDropList>(id); }
    std::vector<std::string> Items(int32 id)
    {
        std::vector<std::string> out;
        for (int32 i = 0; i < List(id)->GetItemCount(); ++i)
            out.push_back(SettingsFormNarrow(List(id)->GetItem(i).Text));
        return out;
    }
    // The selection is set first because the command carries 0 whatever the item is, so the form
    // can learn the choice only from the list itself.
    void Pick(int32 id, int32 item)
    {
        List(id)->SetSelection(item);
        Settings->OnCommand(List(id), DropListCode::Picked, 0);
    }
    GMultiColumnList* Presets() { return Settings->GetControl<GMultiColumnList>(GMultiGameSettings::IdPresets); }

    // The network, the system on it and the game are declared in this order because each one takes
    // the one before it by reference. Members are built from top to bottom and destroyed in
    // reverse, so none outlives what it refers to.
    Platform::GVirtualNetwork Network{3};
    NetworkTest::VirtualSystem System{Network, NetworkTest::kServerIp};
    GMultiplayerGame Game{u"Hanna", GMultiplayer::ModeSkirmish, 120, System, GNetwork::kDefaultPort};
    GMultiGameSettings* Settings = nullptr;
    bool SheetsLoaded = false;
    GGameVariables KeptVariables;
    GProfile KeptOptions;
};
} // namespace

TEST_F(GameSettingsFormTest, SkirmishSlotRowsFollowTheHostsSlots)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Open();
    EXPECT_TRUE(Settings->IsVisible());
    EXPECT_EQ(Settings->GetConnectingBox(), nullptr);
    // Slot 0 is the player, slot 1 the fixed computer opponent, the rest
    // closed (a skirmish has no open places).
    EXPECT_EQ(Items(0), (SettingsFormLines{"Hanna", "Open"}));
    EXPECT_EQ(List(0)->GetSelection(), 0);
    // The player can't change the type of his own slot, but his side list stays open to him. The
    // same split holds for the computer in slot 1.
    EXPECT_FALSE(List(0)->IsOwnEnabled());
    EXPECT_TRUE(List(8)->IsOwnEnabled());
    EXPECT_EQ(Items(1), (SettingsFormLines{"Closed", "Computer"}));
    EXPECT_EQ(List(1)->GetSelection(), 1);
    EXPECT_FALSE(List(1)->IsOwnEnabled());
    EXPECT_TRUE(List(9)->IsOwnEnabled());
    EXPECT_EQ(List(2)->GetSelection(), 0);
    EXPECT_TRUE(List(2)->IsOwnEnabled());
    // One row for the player, one for the computer and two closed slots, 2 and 7. A closed slot
    // shows a red light and no colour button.
    const struct
    {
        int32 Slot;
        uint32 Light;
        bool Colour;
    } rows[] = {{0, GMultiGameSettings::kLightYellow, true},
                {1, GMultiGameSettings::kLightGreen, true},
                {2, GMultiGameSettings::kLightRed, false},
                {7, GMultiGameSettings::kLightRed, false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.Slot);
        EXPECT_EQ(Settings->GetLightColour(row.Slot), row.Light);
        EXPECT_EQ(Settings->GetColourButton(row.Slot).IsVisible(), row.Colour);
    }
    // The player's own colour is his to change; the computer's too while
    // the host is not ready.
    EXPECT_FALSE(Settings->GetColourButton(0).IsSelected());
    EXPECT_FALSE(Settings->GetColourButton(1).IsSelected());
}

TEST_F(GameSettingsFormTest, TypeChoicesOfASkirmishSetTheNextSlotType)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Open();
    // Item k of a skirmish type list is type k + 1: 0 closed, 1 computer.
    const struct
    {
        int32 Slot, Item;
        uint8 Flags;
        int32 Selection;
    } cases[] = {{2, 1, GSettingsFormSlot::FlagComputer, 1}, {3, 1, GSettingsFormSlot::FlagComputer, 1}, {2, 0, GSettingsFormSlot::FlagClosed, 0}};
    // The cases run on one form and build on each other: the first makes slot 2 a computer, the
    // last closes it again, so both directions of the change are covered.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.Slot << " " << c.Item);
        Pick(c.Slot, c.Item);
        EXPECT_EQ(Game.GetSlots()[c.Slot].Flags, c.Flags);
        // The slots are handed to the form again, so the selection checked next comes from the
        // game's state and isn't just what Pick left in the list.
        Settings->OnSlotsChanged(Game.GetSlots());
        EXPECT_EQ(List(c.Slot)->GetSelection(), c.Selection);
    }
    // Side and team choices go to the slot.
    Pick(8 + 3, 2);
    // Slot 3 is used because the loop left it as a computer, while slot 2 is closed again.
    Pick(16 + 3, 1);
    EXPECT_EQ(Game.GetSlots()[3].Side, 2);
    EXPECT_EQ(Game.GetSlots()[3].Team, 1);
    // A right click on a colour button steps the colour back.
    const uint8 before = Game.GetSlots()[0].Colour;
    Settings->OnCommand(&Settings->GetColourButton(0), ButtonCode::RightClick, 0);
    EXPECT_NE(Game.GetSlots()[0].Colour, before);
}

TEST_F(GameSettingsFormTest, MapListOffersReadableMapsWithTheirKeys)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Open(true);
    GListBox* maps = Settings->GetControl<GListBox>(GMultiGameSettings::IdMapList);
    // Two map files are on the search path but only one is listed. This must be an ASSERT, since
    // the key of item 0 is read next.
    ASSERT_EQ(maps->GetItemCount(), 1);
    EXPECT_STREQ(maps->GetItemKey(0), kSettingsFormMap);
    // The damaged map is left out and the player told in the form.
    EXPECT_EQ(Settings->GetRefusedMaps(), (std::set<std::string>{"Broken.map"}));
    auto* notices = Settings->GetControl<GTextBox>(GMultiGameSettings::IdChat);
    EXPECT_EQ(notices->GetItemCount(), 1);

    const GMultiplayerSettingsBlock& block = Game.GetSettingsBlock();
    EXPECT_EQ(block.GetMapName(), kSettingsFormMap);
    // Key 0 belongs to the .ma2 companion and key 1 to the .map file. GetMapKeys and SetMapKeys
    // use the same order, and swapped keys would make a map that is present look like a different
    // one.
    EXPECT_EQ(block.GetMapKey(0), SettingsFormFileKey(kSettingsFormBuiltMaps / "Marsh Crossing.ma2"));
    EXPECT_EQ(block.GetMapKey(1), SettingsFormFileKey(kSettingsFormBuiltMaps / "Marsh Crossing.map"));
    EXPECT_EQ(Settings->GetPreviewPath(), GBaseString<char>("maps/multi/Marsh Crossing.map"));
    // The counter tells a real load from a reuse of the preview already shown: opening the form
    // costs one load, and only the forced refresh below adds a second.
    EXPECT_EQ(Settings->GetPreviewLoads(), 1);
    EXPECT_TRUE(Settings->GetChild(GMultiGameSettings::IdStart)->IsEnabled());

    // Re-selecting the shown map reads nothing; a reload reads it again.
    EXPECT_TRUE(Settings->RefreshMapPreview(kSettingsFormMap, false));
    EXPECT_EQ(Settings->GetPreviewLoads(), 1);
    EXPECT_TRUE(Settings->RefreshMapPreview(kSettingsFormMap, true));
    EXPECT_EQ(Settings->GetPreviewLoads(), 2);
    // A damaged map that exists is refused without stopping the program.
    EXPECT_FALSE(Settings->RefreshMapPreview("Broken.map", false));
}

TEST_F(GameSettingsFormTest, MapKeysOfPresentMissingAndForeignNames)
{
    // GetMapKeys is static and needs only the search paths, so this test opens no window and makes
    // no form.
    MakeFolder(false);
    std::ofstream(Dir / "maps/multi/Lonely.map") << "map without companion";
    std::ofstream(Dir / "maps/multi/Orphan.ma2") << "companion without map";
    const int32 map = SettingsFormFileKey(kSettingsFormBuiltMaps / "Marsh Crossing.map");
    const int32 companion = SettingsFormFileKey(kSettingsFormBuiltMaps / "Marsh Crossing.ma2");
    // There are three outcomes: an empty name gives 0 and 0, a complete pair gives its two keys
    // whatever the case of the name, and the rest give -1 and -1. Half a pair counts as missing,
    // so Lonely.map gets no key for the half that exists. A name with a folder in it or with
    // another ending is refused even though Marsh Crossing.map itself exists.
    const struct
    {
        const char* Name;
        int32 First, Second;
    } cases[] = {
        {"", 0, 0},
        {kSettingsFormMap, companion, map},
        {"marsh crossing.MAP", companion, map},
        {"Lonely.map", -1, -1},
        {"Orphan.map", -1, -1},
        {"Nowhere.map", -1, -1},
        {"../Marsh Crossing.map", -1, -1},
        {"sub/Marsh Crossing.map", -1, -1},
        {"Marsh Crossing.save", -1, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // 7 is not expected in any case, so an output that is left unwritten fails the check.
        int32 first = 7, second = 7;
        GMultiGameSettings::GetMapKeys(c.Name, first, second);
        EXPECT_EQ(first, c.First);
        EXPECT_EQ(second, c.Second);
    }
}

TEST_F(GameSettingsFormTest, StartPostsTheStartAndLeavingWithoutItEndsTheSkirmish)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Open();
    Settings->OnCommand(Settings->GetChild(GMultiGameSettings::IdStart), ButtonCode::Click, 0);
    EXPECT_TRUE(Settings->IsStartedHere());
    EXPECT_EQ(PostedCommands(), (SettingsFormLines{"CGM0 0"}));
    DeleteWidgets();
    // A started skirmish keeps its game for the main window to run.
    EXPECT_EQ(Game.GetLocalSlotFlags(), GSettingsFormSlot::FlagHuman);

    // A second form on the same game, this time without a click on start. Whether the start was
    // made is remembered by the form, so deleting this one counts as leaving: the local slot is
    // emptied and the game stops being host.
    Settings = new GMultiGameSettings(Owner, nullptr, Game);
    Game.SetSettingsListener(Settings);
    // The server was created before this form existed, so the test reports the state itself.
    Settings->OnStateChanged();
    EXPECT_EQ(Settings->GetConnectingBox(), nullptr);
    DeleteWidgets();
    EXPECT_EQ(Game.GetLocalSlotFlags(), 0);
    EXPECT_FALSE(Game.IsHost());
}

TEST_F(GameSettingsFormTest, PresetsRestoreTheFreeRulesRowAndSendTheRules)
{
    START_WINDOW_OR_SKIP(1024, 768);
    // The free rules with rule 2 at 7, and one preset of the player's.
    GProfile& profile = GetCurrentOptions();
    GMultiGamePreset own;
    own.Name = u"Mine";
    GMutatorPreset option;
    option.Type = 5;
    own.Options.Add(option);
    // The free rules use identity 3, which is also the row number of this preset. With the preset
    // in the list the free rules move to row 4, so a form that took the stored 3 for a row would
    // select the wrong one.
    profile.MultiPresets.Add(own);
    GMutatorPreset free;
    free.Type = 2;
    free.Param1 = 7;
    profile.FreeParams.Add(free);
    profile.LastUsedPreset = 3;
    Open();
    // Game types 0-2, the player's preset, the free rules last; the free
    // rules are restored as their own row, not the player's preset.
    ASSERT_EQ(Presets()->GetItemCount(), 5);
    EXPECT_EQ(Presets()->GetSelection(), 4);
    EXPECT_EQ(Settings->GetPresetIdentity(), 3);
    // This is a reference to the game's own block, so the checks further down see each change
    // without asking for the block again.
    const GMultiplayerSettingsBlock& block = Game.GetSettingsBlock();
    EXPECT_EQ(block.GetPreset(), 3);
    EXPECT_EQ(block.GetMutator(2).Enabled, 1);
    EXPECT_EQ(block.GetMutator(2).Param1, 7);
    EXPECT_EQ(block.GetMutator(5).Enabled, 0);

    // The player's preset: its rules and its name travel.
    Presets()->SetSelectionSilent(3);
    Settings->OnCommand(Presets(), ListCode::Selected, 3);
    EXPECT_EQ(Settings->GetPresetIdentity(), -3);
    EXPECT_EQ(block.GetPreset(), -3);
    EXPECT_EQ(block.GetPresetName(), GWideString(u"Mine"));
    EXPECT_EQ(block.GetMutator(5).Enabled, 1);
    EXPECT_EQ(block.GetMutator(2).Enabled, 0);
    EXPECT_EQ(profile.LastUsedPreset, -3);

    // Ticking a rule switches to the free rules and stores them.
    Settings->GetMutatorList().SetItemCheck(9, true);
    Settings->OnCommand(&Settings->GetMutatorList(), MutatorListCode::Changed, 9);
    EXPECT_EQ(Presets()->GetSelection(), 4);
    EXPECT_EQ(block.GetPreset(), 3);
    EXPECT_EQ(block.GetMutator(9).Enabled, 1);
    EXPECT_EQ(block.GetMutator(5).Enabled, 1);
    ASSERT_EQ(profile.FreeParams.GetCount(), 2);
    EXPECT_EQ(profile.FreeParams[0].Type, 5);
    EXPECT_EQ(profile.FreeParams[1].Type, 9);
}

TEST_F(GameSettingsFormTest, AStoredPresetPastTheListFallsBackToTheFirstRow)
{
    START_WINDOW_OR_SKIP(1024, 768);
    // Both stored choices point past what exists: there is no player's preset at all and only one
    // map. The form must fall back to row 0 and also write 0 back into the options, so the bad
    // values don't stay in the profile.
    GetCurrentOptions().LastUsedPreset = -9;
    GetCurrentOptions().LastUsedMap = 4;
    Open();
    EXPECT_EQ(Presets()->GetSelection(), 0);
    EXPECT_EQ(GetCurrentOptions().LastUsedPreset, 0);
    EXPECT_EQ(GetCurrentOptions().LastUsedMap, 0);
    // Game type 0 switches on its rule.
    EXPECT_EQ(Game.GetSettingsBlock().GetMutator(MUTATOR_BOUNTY).Enabled, 1);
}

TEST_F(GameSettingsFormTest, ANewPresetKeepsTheRulesOnAtEnterAndEscapeDropsIt)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Open();
    // Game type 0 is selected: rule 1 on.
    Settings->OnCommand(Settings->GetChild(GMultiGameSettings::IdNewPreset), ButtonCode::Click, 0);
    // The new row is placed after the three game types at index 3, which pushes the free rules
    // down to row 4.
    EXPECT_EQ(Settings->GetEditedRow(), 3);
    // Every command is swallowed while the name is typed.
    EXPECT_TRUE(Settings->OnCommand(Settings->GetChild(GMultiGameSettings::IdStart), ButtonCode::Click, 0));
    EXPECT_FALSE(Settings->IsStartedHere());
    // 13 is the Enter key and 27 further down is Escape. The preset enters the profile at Enter
    // with the rules then switched on, here only the one from game type 0.
    Settings->OnKeyDown(13, 0);
    EXPECT_EQ(Settings->GetEditedRow(), -1);
    ASSERT_EQ(GetCurrentOptions().MultiPresets.GetCount(), 1);
    ASSERT_EQ(GetCurrentOptions().MultiPresets[0].Options.GetCount(), 1);
    EXPECT_EQ(GetCurrentOptions().MultiPresets[0].Options[0].Type, int32(MUTATOR_BOUNTY));

    Settings->OnCommand(Settings->GetChild(GMultiGameSettings::IdNewPreset), ButtonCode::Click, 0);
    Settings->OnKeyDown(27, 0);
    EXPECT_EQ(GetCurrentOptions().MultiPresets.GetCount(), 1);
    // Three game types, the stored preset and the free rules make 5 rows, so the dropped row is
    // gone. The selection lands on the free rules in row 4, whose identity is 3.
    EXPECT_EQ(Presets()->GetItemCount(), 5);
    EXPECT_EQ(Presets()->GetSelection(), 4);
    EXPECT_EQ(Game.GetSettingsBlock().GetPreset(), 3);

    // Deleting the stored preset keeps the rows' data their indices.
    Presets()->SetSelectionSilent(3);
    Settings->OnCommand(Settings->GetChild(GMultiGameSettings::IdDeletePreset), ButtonCode::Click, 0);
    EXPECT_EQ(GetCurrentOptions().MultiPresets.GetCount(), 0);
    EXPECT_EQ(Presets()->GetItemCount(), 4);
}

TEST_F(GameSettingsFormTest, AClientRefusesHostNamesThatAreNotPlainFileNames)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeFolder(false);
    MakeForm(1024, 768, 1024, 768);
    GameResources::LoadGameResources(*GEngine::GetCurrent(), false);
    SheetsLoaded = true;
    GShellLog log;
    // A fake game stands in for the network, so the test can hand the form any host settings and
    // read in the log what the form tried to send. Local slot 1 makes the form a client's.
    GFakeMultiplayer client(&log, GMultiplayer::ModeLan);
    client.LocalSlot = 1;
    Settings = new GMultiGameSettings(Owner, nullptr, client);
    auto* notices = Settings->GetControl<GTextBox>(GMultiGameSettings::IdChat);
    auto* mapName = Settings->GetControl<GLabel>(GMultiGameSettings::IdMapName);
    const struct
    {
        const char* Map;
        const char* Save;
        bool Taken;
    } cases[] = {
        {"Marsh Crossing.map", "", true},
        {"", "Autumn.save", true},
        {"../../secret.map", "", false},
        {"C:\\maps\\x.map", "", false},
        {"Marsh Crossing.exe", "", false},
        {"", "/etc/passwd.save", false},
        {"", "campaign.sav", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.Map << " " << c.Save);
        // A marker text shows whether the form touched the label at all. A taken saved game has an
        // empty map name, so its label becomes empty, while a refused name leaves the marker and
        // adds one notice.
        mapName->SetText(u"unchanged");
        const int32 before = notices->GetItemCount();
        GMultiplayerSettingsBlock block;
        block.SetMapName(c.Map);
        block.SetCoopName(c.Save);
        // The host's keys of a map the client has too: the same map.
        int32 companion = 0, key = 0;
        GMultiGameSettings::GetMapKeys(c.Map, companion, key);
        block.SetMapKeys(companion, key);
        Settings->OnGameSettingsChanged(block);
        EXPECT_EQ(SettingsFormNarrow(mapName->GetText()), c.Taken ? std::string(c.Map) : std::string("unchanged"));
        EXPECT_EQ(notices->GetItemCount(), before + (c.Taken ? 0 : 1));
    }
    // A client never sends settings.
    for (const std::string& line : log)
        EXPECT_EQ(line.find("settings"), std::string::npos) << line;
    // The form refers to the local client object, which is destroyed when the test body ends. It
    // has to go first and can't wait for the teardown.
    DeleteWidgets();
}

namespace
{
// A LAN game's host and client forms in one process, each on its own
// multiplayer object, meeting on the in-memory network.
class NetworkSettingsFormTest : public GameSettingsFormTest
{
protected:
    // Both games lose their listeners before either form is deleted, so neither can call into a
    // deleted form. The base version then releases the textures; its own form pointer is null in
    // these tests.
    void DeleteWidgets() override
    {
        for (GMultiplayerGame* game : {&HostGame, &ClientGame})
        {
            game->SetSettingsListener(nullptr);
            game->SetChatListener(nullptr);
        }
        delete ClientForm;
        ClientForm = nullptr;
        delete HostForm;
        HostForm = nullptr;
        GameSettingsFormTest::DeleteWidgets();
    }
    // The host's form listens before the server is created, while the client's form is made with
    // the join already under way. The pumping then lets the join finish, and slot 1 for the client
    // proves that it did.
    void OpenBoth()
    {
        MakeFolder(false);
        MakeForm(1024, 768, 1024, 768);
        GameResources::LoadGameResources(*GEngine::GetCurrent(), false);
        SheetsLoaded = true;
        HostGame.Reset();
        ClientGame.Reset();
        HostForm = Listen(HostGame);
        ASSERT_TRUE(HostGame.CreateServer(u"Hanna's game", false));
        ClientGame.JoinServer(NetworkTest::kServerText);
        ClientForm = Listen(ClientGame);
        PumpBoth(300);
        ASSERT_EQ(ClientGame.GetLocalSlot(), 1);
    }
    // One form serves as listener for both settings and chat. The caller owns it and must store it
    // where DeleteWidgets will find it.
    GMultiGameSettings* Listen(GMultiplayerGame& game)
    {
        auto* form = new GMultiGameSettings(Owner, nullptr, game);
        game.SetSettingsListener(form);
        game.SetChatListener(form);
        return form;
    }
    // Time is virtual and moves in steps of 10 ms, so 300 means 30 steps and 15 would be rounded
    // up to 20. The host is refreshed before the client, so what the client sends in one step
    // reaches the host in the next at the earliest.
    void PumpBoth(uint32 milliseconds)
    {
        for (uint32 t = 0; t < milliseconds; t += 10)
        {
            LanNetwork.AdvanceMs(10);
            HostGame.Refresh();
            ClientGame.Refresh();
        }
    }
    // The command goes straight to the form, so a disabled button wouldn't stop it. Tests that
    // depend on the button being usable check Enabled first.
    void Click(GMultiGameSettings& form, int32 id) { form.OnCommand(form.GetChild(id), ButtonCode::Click, 0); }
    bool Enabled(GMultiGameSettings& form, int32 id) { return form.GetChild(id)->IsEnabled(); }
    GDropList* SlotList(GMultiGameSettings& form, int32 id) { return form.GetControl<GDropList>(id); }

    Platform::GVirtualNetwork LanNetwork{7};
    NetworkTest::VirtualSystem HostSystem{LanNetwork, NetworkTest::kServerIp};
    NetworkTest::VirtualSystem ClientSystem{LanNetwork, NetworkTest::kClientIp};
    GMultiplayerGame HostGame{u"Hanna", GMultiplayer::ModeLan, 120, HostSystem, GNetwork::kDefaultPort};
    GMultiplayerGame ClientGame{u"Ivo", GMultiplayer::ModeLan, 120, ClientSystem, GNetwork::kDefaultPort};
    GMultiGameSettings* HostForm = nullptr;
    GMultiGameSettings* ClientForm = nullptr;
};
} // namespace

TEST_F(NetworkSettingsFormTest, TheClientSeesTheHostsMapAndSlotsAndOnlyItsOwnSlotIsItsToChange)
{
    START_WINDOW_OR_SKIP(1024, 768);
    OpenBoth();
    EXPECT_TRUE(ClientForm->IsVisible());
    EXPECT_EQ(ClientForm->GetConnectingBox(), nullptr);
    EXPECT_EQ(SettingsFormNarrow(ClientForm->GetControl<GLabel>(GMultiGameSettings::IdMapName)->GetText()),
              kSettingsFormMap);
    EXPECT_TRUE(ClientForm->IsHostMapPresent());
    // Both forms read the same folders in this process, so the client already has the host's map
    // and asks for nothing.
    EXPECT_EQ(ClientForm->GetRequestedMap(), "");

    // Who may change which row, on each side: the host another's type
    // (open, close, kick), each player only his own side and team.
    const struct
    {
        bool Host;
        int32 Slot;
        const char* Name;
        bool Type, Side;
    } rows[] = {
        {true, 0, "Hanna", false, true},
        {true, 1, "Ivo", true, false},
        {false, 0, "Hanna", false, false},
        {false, 1, "Ivo", false, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << (row.Host ? "host " : "client ") << row.Slot);
        GMultiGameSettings& form = row.Host ? *HostForm : *ClientForm;
        GDropList* type = SlotList(form, GMultiGameSettings::IdType + row.Slot);
        ASSERT_GT(type->GetItemCount(), 0);
        EXPECT_EQ(SettingsFormNarrow(type->GetItem(0).Text), row.Name);
        EXPECT_EQ(type->IsOwnEnabled(), row.Type);
        EXPECT_EQ(SlotList(form, GMultiGameSettings::IdSide + row.Slot)->IsOwnEnabled(), row.Side);
        EXPECT_EQ(SlotList(form, GMultiGameSettings::IdTeam + row.Slot)->IsOwnEnabled(), row.Side);
    }
    // Requests for another's slot change nothing anywhere; the own slot's
    // side reaches the host and comes back.
    ClientGame.SetSlotSide(0, 1);
    ClientGame.SetSlotTeam(0, 2);
    ClientGame.SetSlotType(2, GMultiplayerGame::SlotComputer);
    ClientGame.SetSlotSide(1, 1);
    PumpBoth(300);
    // Both games are checked, because a refused request must not linger on the client that made it
    // either.
    for (const GMultiplayerGame* game : {&HostGame, &ClientGame})
    {
        EXPECT_EQ(game->GetSlots()[0].Side, 0);
        EXPECT_EQ(game->GetSlots()[0].Team, 0);
        EXPECT_EQ(game->GetSlots()[2].Flags & GSettingsFormSlot::FlagComputer, 0);
        EXPECT_EQ(game->GetSlots()[1].Side, 1);
    }
    EXPECT_EQ(SlotList(*HostForm, GMultiGameSettings::IdSide + 1)->GetSelection(), 1);
    DeleteWidgets();
}

TEST_F(NetworkSettingsFormTest, ReadyOnBothSidesLetsTheHostStartAndTheClientFollows)
{
    START_WINDOW_OR_SKIP(1024, 768);
    OpenBoth();
    // Read and thrown away, so commands posted while the forms were opened don't count in the
    // checks below.
    PostedCommands();
    // The client waits for the host to be ready; nobody may start yet.
    EXPECT_FALSE(Enabled(*ClientForm, GMultiGameSettings::IdReady));
    EXPECT_FALSE(Enabled(*HostForm, GMultiGameSettings::IdStart));
    ASSERT_TRUE(Enabled(*HostForm, GMultiGameSettings::IdReady));
    Click(*HostForm, GMultiGameSettings::IdReady);
    PumpBoth(300);
    EXPECT_TRUE(Enabled(*ClientForm, GMultiGameSettings::IdReady));
    EXPECT_FALSE(Enabled(*HostForm, GMultiGameSettings::IdStart));
    Click(*ClientForm, GMultiGameSettings::IdReady);
    PumpBoth(300);
    EXPECT_EQ(HostForm->GetLightColour(1), GMultiGameSettings::kLightGreen);
    ASSERT_TRUE(Enabled(*HostForm, GMultiGameSettings::IdStart));
    Click(*HostForm, GMultiGameSettings::IdStart);
    EXPECT_EQ(PostedCommands(), (SettingsFormLines{"CGM0 0"}));
    // The main window starts the host's game; the client's form hears it.
    HostGame.StartGame();
    PumpBoth(300);
    EXPECT_TRUE(ClientGame.IsGameStarted());
    EXPECT_EQ(PostedCommands(), (SettingsFormLines{"CGM0 0"}));
    DeleteWidgets();
}

TEST_F(NetworkSettingsFormTest, EnterInTheChatBoxSendsTheLineToTheOtherForm)
{
    START_WINDOW_OR_SKIP(1024, 768);
    OpenBoth();
    auto* input = ClientForm->GetControl<GEditBox>(GMultiGameSettings::IdChatInput);
    auto* hostChat = HostForm->GetControl<GTextBox>(GMultiGameSettings::IdChat);
    const struct
    {
        const char16_t* Typed;
        bool Sent;
    } cases[] = {{u"hello from Ivo", true}, {u"", false}};
    ClientForm->FocusChat();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(SettingsFormNarrow(GWideString(c.Typed)));
        // The old line count is also the index of the next line, so after a line is sent
        // GetLine(before) is the new one. The ASSERT on the count must hold before that line is
        // read.
        const int32 before = hostChat->GetItemCount();
        input->SetText(c.Typed);
        EXPECT_TRUE(ClientForm->OnKeyDown(13, 0x1C));
        EXPECT_EQ(GWideString(input->GetText()), GWideString(u""));
        PumpBoth(200);
        ASSERT_EQ(hostChat->GetItemCount(), before + (c.Sent ? 1 : 0));
        if (c.Sent)
        {
            // The text is searched for and not compared whole, as the chat line may hold more than
            // what was typed.
            EXPECT_NE(SettingsFormNarrow(hostChat->GetLine(before).Text).find("hello from Ivo"), std::string::npos);
        }
    }
    DeleteWidgets();
}

TEST_F(NetworkSettingsFormTest, AClientWithoutTheHostsMapAsksForItOnceAndMayNotGetReady)
{
    START_WINDOW_OR_SKIP(1024, 768);
    OpenBoth();
    // The host gets ready first, so the client's button is enabled to begin with. When it is
    // disabled later, the missing map is the only thing that changed.
    Click(*HostForm, GMultiGameSettings::IdReady);
    PumpBoth(300);
    ASSERT_TRUE(Enabled(*ClientForm, GMultiGameSettings::IdReady));
    // This is a copy handed straight to the client's form. The host's own settings stay as they
    // were, and the host has no file of that name to send.
    GMultiplayerSettingsBlock block = HostGame.GetSettingsBlock();
    block.SetMapName("Elsewhere.map");
    block.SetMapKeys(11, 12);
    for (int pass = 0; pass < 2; ++pass)
    {
        ClientForm->OnGameSettingsChanged(block);
        EXPECT_EQ(ClientForm->GetRequestedMap(), "Elsewhere.map");
        EXPECT_FALSE(ClientForm->IsHostMapPresent());
        // Slot news updates the form as well, so it is repeated here to show that it doesn't
        // enable the ready button again while the map is missing.
        ClientForm->OnSlotsChanged(ClientGame.GetSlots());
        EXPECT_FALSE(Enabled(*ClientForm, GMultiGameSettings::IdReady));
    }
    // The host has no such map: it refuses, and the client's download ends
    // refused instead of waiting.
    PumpBoth(500);
    EXPECT_EQ(ClientGame.GetTransfers().GetDownloadResult(), GFileTransfer::ResultRefused);
    DeleteWidgets();
}

// A client whose own map differs from the host's under the same name
// fetches nothing (its map stays its own) and is told so among the chat
// lines, once for that name however often the host's settings come.
TEST_F(NetworkSettingsFormTest, AClientWithAnotherMapOfTheHostsNameIsToldOnceAndFetchesNothing)
{
    START_WINDOW_OR_SKIP(1024, 768);
    // The real texts are needed because the notice is recognised by the word "host" in it. They
    // are loaded after the window check, so a skipped test leaves the shared table alone.
    GLocalizer::Get().LoadCommon(TESS_SOURCE_DIR "/data/locales/common.loc");
    OpenBoth();
    Click(*HostForm, GMultiGameSettings::IdReady);
    PumpBoth(300);
    auto* notices = ClientForm->GetControl<GTextBox>(GMultiGameSettings::IdChat);
    auto toldAbout = [&](const std::string& map)
    {
        int32 lines = 0;
        for (int32 i = 0; i < notices->GetItemCount(); ++i)
        {
            const std::string line = SettingsFormNarrow(notices->GetLine(i).Text);
            lines += line.find(map) != std::string::npos && line.find("host") != std::string::npos ? 1 : 0;
        }
        return lines;
    };
    GMultiplayerSettingsBlock block = HostGame.GetSettingsBlock();
    block.SetMapName("Marsh Crossing.map");
    // The name is one the client has, but the keys don't match its files. That is what separates
    // this case from a missing map, where the form asks for a download.
    block.SetMapKeys(11, 12);
    for (int pass = 0; pass < 3; ++pass)
    {
        // A different preset in each pass makes the block really change, so a form that merely
        // ignored identical settings wouldn't be enough to keep the notice at one.
        block.SetPreset(pass);
        ClientForm->OnGameSettingsChanged(block);
        ClientForm->OnSlotsChanged(ClientGame.GetSlots());
        EXPECT_FALSE(ClientForm->IsHostMapPresent());
        EXPECT_FALSE(Enabled(*ClientForm, GMultiGameSettings::IdReady));
        EXPECT_EQ(ClientForm->GetRequestedMap(), "");
        EXPECT_EQ(toldAbout("Marsh Crossing.map"), 1);
    }
    EXPECT_EQ(notices->GetLine(notices->GetItemCount() - 1).Color, GMultiGameSettings::kNoticeColour);
    EXPECT_EQ(ClientGame.GetTransfers().GetDownloadResult(), GFileTransfer::ResultNone);
    DeleteWidgets();
    LoadEmptyLocale((std::filesystem::path(Dir.Path()) / "empty.loc").string());
}

TEST_F(NetworkSettingsFormTest, BothFormsShowTheMapTransferWhileItRuns)
{
    START_WINDOW_OR_SKIP(1024, 768);
    OpenBoth();
    // Each machine has its own folders; only the host has the map.
    const std::filesystem::path hostHome = std::filesystem::path(Dir.Path()) / "host";
    const std::filesystem::path clientHome = std::filesystem::path(Dir.Path()) / "client";
    std::filesystem::create_directories(hostHome / "maps/multi");
    for (const char* extension : {".map", ".ma2"})
        std::filesystem::copy_file(kSettingsFormBuiltMaps / (std::string("Marsh Crossing") + extension),
                                   hostHome / "maps/multi" / (std::string("Copy") + extension));
    HostGame.SetFileHome(hostHome.string() + "/");
    ClientGame.SetFileHome(clientHome.string() + "/");
    auto shown = [](GMultiGameSettings& form, int32 id) { return form.GetChild(id)->IsVisible(); };
    EXPECT_FALSE(shown(*ClientForm, GMultiGameSettings::IdDownloadCaption));
    ASSERT_TRUE(ClientGame.FileRequest(1, TransferKind::Map, "Copy.map"));
    bool seenRunning = false;
    const GFileTransfer& transfers = ClientGame.GetTransfers();
    // The loop ends when the download is done or after 3000 steps of 10 ms, 30 seconds of virtual
    // time. A transfer that hangs therefore fails the check after the loop and doesn't block the
    // run.
    for (int32 step = 0; step < 3000 && transfers.GetDownloadResult() != GFileTransfer::ResultDone; ++step)
    {
        PumpBoth(10);
        // The labels are checked once, at the first step where the download is running and its
        // progress lies strictly between 0 and 1.
        if (seenRunning || transfers.GetDownloadResult() != GFileTransfer::ResultRunning ||
            transfers.GetDownload().Progress <= 0.0f || transfers.GetDownload().Progress >= 1.0f)
            continue;
        seenRunning = true;
        EXPECT_TRUE(shown(*ClientForm, GMultiGameSettings::IdDownloadCaption));
        EXPECT_TRUE(shown(*ClientForm, GMultiGameSettings::IdDownloadPercent));
        EXPECT_FALSE(shown(*ClientForm, GMultiGameSettings::IdUploadCaption));
        EXPECT_TRUE(shown(*HostForm, GMultiGameSettings::IdUploadPercent));
        EXPECT_FALSE(shown(*HostForm, GMultiGameSettings::IdDownloadCaption));
        const std::string percent =
            SettingsFormNarrow(ClientForm->GetControl<GLabel>(GMultiGameSettings::IdDownloadPercent)->GetText());
        // The percentage is rounded to the nearest whole number: progress 0.374 gives 37.4 + 0.5,
        // cut to 37, and 0.376 gives 38.
        EXPECT_EQ(percent, std::to_string(int(transfers.GetDownload().Progress * 100.0f + 0.5f)) + "%");
    }
    // Without this a transfer that finished within a single step would pass with none of the label
    // checks having run.
    EXPECT_TRUE(seenRunning);
    ASSERT_EQ(transfers.GetDownloadResult(), GFileTransfer::ResultDone);
    PumpBoth(300);
    EXPECT_FALSE(shown(*ClientForm, GMultiGameSettings::IdDownloadCaption));
    EXPECT_FALSE(shown(*HostForm, GMultiGameSettings::IdUploadCaption));
    EXPECT_TRUE(std::filesystem::exists(clientHome / "maps/multi/Copy.map"));
    DeleteWidgets();
}

TEST_F(NetworkSettingsFormTest, AMissingMapIsFetchedFromTheHostAndThenTheClientMayGetReady)
{
    START_WINDOW_OR_SKIP(1024, 768);
    OpenBoth();
    // The host's map lies in its own folder; the client's home is the
    // scratch folder the game's files are found in.
    const std::filesystem::path hostMaps = std::filesystem::path(Dir.Path()) / "host/maps/multi";
    std::filesystem::create_directories(hostMaps);
    for (const char* extension : {".map", ".ma2"})
        std::filesystem::copy_file(kSettingsFormBuiltMaps / (std::string("Marsh Crossing") + extension),
                                   hostMaps / (std::string("Fetched") + extension));
    HostGame.SetFileHome((std::filesystem::path(Dir.Path()) / "host").string() + "/");
    // The client's home is on the search list here, unlike in the transfer test before, so the
    // form can find the file once it has arrived and compare its keys.
    ClientGame.SetFileHome(std::filesystem::path(Dir.Path()).string() + "/");
    GMultiplayerSettingsBlock block = HostGame.GetSettingsBlock();
    block.SetMapName("Fetched.map");
    // The keys are taken from the host's copies, companion first. They have to match what arrives,
    // otherwise the client would treat the fetched map as a different one.
    block.SetMapKeys(SettingsFormFileKey(hostMaps / "Fetched.ma2"), SettingsFormFileKey(hostMaps / "Fetched.map"));
    HostGame.SetGameSettings(block);
    Click(*HostForm, GMultiGameSettings::IdReady);
    // Long enough for the new settings to reach the client, short enough that the map is still on
    // its way when the next checks run.
    PumpBoth(50);
    EXPECT_EQ(ClientForm->GetRequestedMap(), "Fetched.map");
    EXPECT_FALSE(ClientForm->IsHostMapPresent());
    EXPECT_FALSE(Enabled(*ClientForm, GMultiGameSettings::IdReady));
    // The test only lets time pass here. The form has to notice the finished download by itself,
    // find the map and enable the ready button.
    for (int32 step = 0; step < 3000 && !ClientForm->IsHostMapPresent(); ++step)
        PumpBoth(10);
    EXPECT_TRUE(ClientForm->IsHostMapPresent());
    EXPECT_TRUE(Enabled(*ClientForm, GMultiGameSettings::IdReady));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(Dir.Path()) / "maps/multi/Fetched.map"));
    DeleteWidgets();
}

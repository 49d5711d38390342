// The co-operative game settings against two real multiplayer objects on
// the in-memory network: the host's choice of the campaign's start or a
// saved game between missions, the partner's view of it, and the saved
// game the partner fetches when its copy differs once the host is ready.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/io/FileSystem.h"
#include "frontend/Commands.h"
#include "frontend/CoopSettings.h"
#include "frontend/FrontendTestSupport.h"
#include "frontend/Settings.h"
#include "frontend/ShellFakes.h"
#include "game/network/MultiplayerGame.h"
#include "game/network/NetworkTestSupport.h"
#include "gui/DropList.h"
#include "gui/EditBox.h"
#include "gui/GuiTestSupport.h"
#include "gui/Label.h"
#include "gui/MultiColumnList.h"
#include "gui/TextBox.h"

namespace
{
using CoopLines = std::vector<std::string>;

// The std::string copies the characters before the temporary narrow string is destroyed at the end
// of the statement.
std::string CoopNarrowText(const GWideString& text) { return std::string(GBaseString<char>(text).CStr()); }

// Headers come from the files: "description|campaign|start" for a game
// saved between missions, "description|campaign|mission" during one.
class GCoopHeaders : public GFakeGameServices
{
public:
    using GFakeGameServices::GFakeGameServices;
    // A file without two '|' has no header: the answer is false and the header stays untouched.
    bool ReadSaveHeader(const char* directory, const char* fileName, GSaveHeader& header) override
    {
        std::ifstream in(std::string(directory) + "/" + fileName, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t first = text.find('|');
        // A missing first '|' is passed on as npos. Searching from first + 1 would wrap round to 0
        // and start again at the beginning of the text.
        const size_t second = first == std::string::npos ? first : text.find('|', first + 1);
        if (second == std::string::npos)
            return false;
        header.GameType = 2;
        header.Description = GWideString(GBaseString<char>(text.substr(0, first).c_str()));
        header.CampaignName = text.substr(first + 1, second - first - 1).c_str();
        // Only the five characters after the second '|' count, so a file may go on after "start"
        // with any amount of filler and still be a game saved between missions.
        header.AtMissionStart = text.compare(second + 1, 5, "start") == 0;
        return true;
    }
};

// 2024-03-01 12:00 UTC and an hour, as file times.
constexpr uint64 kCoopBase = 133537680000000000ull;
// File times count units of 100 nanoseconds: 3600 seconds times 10,000,000.
constexpr uint64 kCoopHour = 36000000000ull;

// Runs a host and a partner in one process, each with its own address on a shared virtual network
// and its own form. Both read saved games from the same profile folder, so a test makes the
// partner's copy differ by rewriting the file after the host has chosen it.
class CoopSettingsTest : public GWithGameTexts<GuiFormTest<>>
{
protected:
    void SetUp() override
    {
        GWithGameTexts::SetUp();
        SetGameServices(&Services);
        ASSERT_TRUE(GetSettings().CreateProfile(GWideString(u"Tester")));
        // Save() opens its files with a plain stream, which does not create folders, so the
        // profile's folder has to exist first.
        std::filesystem::create_directories(Folder());
    }
    void TearDown() override
    {
        GWithGameTexts::TearDown();
        SetGameServices(nullptr);
        // The settings are shared by the whole process, so the test profile is taken out again for
        // the tests that follow.
        GetSettings().Profiles.Clear(0);
        GetSettings().CurrentProfile = GWideString();
    }
    void DeleteWidgets() override
    {
        // The games are members and outlive the forms, so their settings listeners are unhooked
        // before the forms are deleted.
        Host.SetSettingsListener(nullptr);
        Partner.SetSettingsListener(nullptr);
        delete HostForm;
        delete PartnerForm;
        HostForm = PartnerForm = nullptr;
    }

    std::string Folder() { return Dir / "Profiles/Tester"; }
    void Save(const std::string& name, const std::string& content, uint64 time)
    {
        std::ofstream(Folder() + "/" + name, std::ios::binary) << content;
        // The stream is a temporary and is closed by now. Setting the time while it was still open
        // could let the final write replace it, and the order of the list depends on these times.
        GetFileSystem().SetFileTime((Folder() + "/" + name).c_str(), time);
    }

    // The host opens a co-operative game; with join, the partner joins it.
    void Open(bool join = true)
    {
        MakeForm(1024, 768, 1010, 760);
        Host.SetFileHome(Dir.Path() + "/host/");
        Partner.SetFileHome(Dir.Path() + "/partner/");
        Host.Reset();
        Partner.Reset();
        HostForm = new GCoopGameSettings(Owner, nullptr, Host);
        // The form listens before the server is created, so settings calls made during the
        // creation reach it.
        Host.SetSettingsListener(HostForm);
        Host.SetChatListener(HostForm);
        ASSERT_TRUE(Host.CreateServer(u"Together", true));
        // PartnerForm stays null here, so a test that opens without a partner must not use
        // PartnerLabel.
        if (!join)
            return;
        PartnerForm = new GCoopGameSettings(Owner, nullptr, Partner);
        Partner.SetSettingsListener(PartnerForm);
        Partner.SetChatListener(PartnerForm);
        Partner.SetCoop(true);
        Partner.JoinServer(NetworkTest::kServerText);
        Pump();
        ASSERT_EQ(Partner.GetLocalSlot(), GCoopGameSettings::kPartnerSlot);
    }
    // Time moves in steps of 10 ms, with the host refreshed before the partner in each: 300 ms
    // gives 30 rounds. One large step would give each side a single refresh, too few for requests
    // and answers to go back and forth.
    void Pump(uint32 milliseconds = 300)
    {
        for (uint32 t = 0; t < milliseconds; t += 10)
        {
            Network.AdvanceMs(10);
            Host.Refresh();
            Partner.Refresh();
        }
    }
    GMultiColumnList* Choice() { return HostForm->GetControl<GMultiColumnList>(GCoopGameSettings::IdGames); }
    CoopLines Row(int32 row)
    {
        CoopLines cells;
        for (int32 c = 0; c < 3; ++c)
            cells.push_back(CoopNarrowText(Choice()->GetCellText(row, c)));
        return cells;
    }
    void Choose(int32 row)
    {
        // The silent selection only marks the row, so the command the form reacts to is sent by
        // hand. Pumping then carries the new settings to a partner.
        Choice()->SetSelectionSilent(row);
        HostForm->OnCommand(Choice(), ListCode::Selected, 0);
        Pump();
    }
    // Finds a row by its file name, since its position depends on the file times. The answer is -1
    // when no row has the key.
    int32 RowOf(const char* key)
    {
        for (int32 i = 0; i < Choice()->GetItemCount(); ++i)
            if (std::string(Choice()->GetRowKey(i).CStr()) == key)
                return i;
        return -1;
    }
    std::string PartnerLabel(int32 id)
    {
        return CoopNarrowText(GWideString(PartnerForm->GetControl<GLabel>(id)->GetText()));
    }

    // Members are built in this order and destroyed in reverse. The log must come before the
    // services that point to it, and the network before the systems and the games that use them.
    GShellLog ServiceLog;
    GCoopHeaders Services{&ServiceLog};
    Platform::GVirtualNetwork Network{3};
    NetworkTest::VirtualSystem HostSystem{Network, NetworkTest::kServerIp};
    NetworkTest::VirtualSystem PartnerSystem{Network, NetworkTest::kClientIp};
    GMultiplayerGame Host{u"Hanna", GMultiplayer::ModeLan, 120, HostSystem, GNetwork::kDefaultPort};
    GMultiplayerGame Partner{u"Carl", GMultiplayer::ModeLan, 120, PartnerSystem, GNetwork::kDefaultPort};
    GCoopGameSettings* HostForm = nullptr;
    GCoopGameSettings* PartnerForm = nullptr;
};
} // namespace

TEST_F(CoopSettingsTest, TheHostChoosesTheCampaignStartOrASavedGameBetweenMissions)
{
    START_WINDOW_OR_SKIP(1024, 768);
    // The times differ so that the order can be checked: Bravo, two hours newer than Alpha, comes
    // first. Charlie would lead by its time but is in mid-mission, and the last file has no
    // header, which leaves two rows below the campaign's start.
    Save("a.save", "Alpha|maps/campaign/03-longcampaignname.map|start", kCoopBase + kCoopHour);
    Save("b.save", "Bravo|c2|start", kCoopBase + 3 * kCoopHour);
    Save("c.save", "Charlie|c3|mission", kCoopBase + 5 * kCoopHour); // a mission in progress
    Save("d.save", "no header", kCoopBase + 4 * kCoopHour);
    Open(false);
    EXPECT_TRUE(HostForm->IsVisible());
    EXPECT_EQ(HostForm->GetConnectingBox(), nullptr);
    ASSERT_EQ(Choice()->GetItemCount(), 3);
    EXPECT_EQ(Row(0), (CoopLines{"[ Start of the campaign ]", "01-som-1", ""}));
    EXPECT_EQ(Choice()->GetItemData(0), GCoopGameSettings::kStartRowData);
    EXPECT_EQ(Row(1)[0], "Bravo");
    EXPECT_EQ(Row(1)[1], "c2");
    EXPECT_FALSE(Row(1)[2].empty());
    EXPECT_EQ(Row(2)[0], "Alpha");
    EXPECT_EQ(Row(2)[1], "03-longca"); // the campaign's file name, at most 9 characters
    EXPECT_EQ(std::string(Choice()->GetRowKey(2).CStr()), "a.save");

    // The host's slot 0 and the open partner's place; nothing may be changed.
    auto* type = HostForm->GetControl<GDropList>(GCoopGameSettings::IdType);
    EXPECT_EQ(CoopNarrowText(type->GetItem(0).Text), "Hanna");
    EXPECT_FALSE(type->IsOwnEnabled());
    EXPECT_TRUE(HostForm->GetColourButton(0).IsVisible());
    EXPECT_FALSE(HostForm->GetColourButton(1).IsVisible());
    EXPECT_EQ(HostForm->GetLightColour(0), GCoopGameSettings::kLightYellow);
    // Nothing has been chosen yet, so the host cannot turn ready even though its form is open.
    EXPECT_FALSE(HostForm->FindChild(GCoopGameSettings::IdReady)->IsEnabled());

    // The campaign's start: the one-space name lets the host turn ready.
    Choose(0);
    // This is a reference to the host's live settings, so the checks after the second choice read
    // the new values without fetching the block again.
    const GMultiplayerSettingsBlock& block = Host.GetSettingsBlock();
    EXPECT_EQ(block.GetCoopName(), " ");
    EXPECT_EQ(block.GetNewCampaign(), 1);
    EXPECT_EQ(CoopNarrowText(GCoopGameSettings::GetDescription(block)), "[ Start of the campaign ]");
    EXPECT_TRUE(HostForm->FindChild(GCoopGameSettings::IdReady)->IsEnabled());

    // A saved game: its name, description, date and key.
    Choose(RowOf("b.save"));
    EXPECT_EQ(block.GetCoopName(), "b.save");
    EXPECT_EQ(block.GetNewCampaign(), 0);
    EXPECT_EQ(CoopNarrowText(GCoopGameSettings::GetDescription(block)), "Bravo");
    EXPECT_EQ(GCoopGameSettings::GetThirdColumn(block), Row(RowOf("b.save"))[2]);
    // The block carries the key of the host's file. A partner works out the key of its own file of
    // that name and compares the two.
    EXPECT_EQ(GCoopGameSettings::GetBlockSaveKey(block), GCoopGameSettings::GetSaveKey("b.save"));

    // Keys: none, missing, a file's.
    EXPECT_EQ(GCoopGameSettings::GetSaveKey(""), 0);
    EXPECT_EQ(GCoopGameSettings::GetSaveKey("none.save"), -1);
    EXPECT_NE(GCoopGameSettings::GetSaveKey("a.save"), GCoopGameSettings::GetSaveKey("b.save"));

    // Without saved games only the campaign's start is offered.
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    // The list is read from the folder again only on this call, and the folder is put back empty
    // so that there is something to read.
    HostForm->RefreshGameList();
    EXPECT_EQ(Choice()->GetItemCount(), 1);
}

TEST_F(CoopSettingsTest, ThePartnerSeesTheChoiceAndRefusesANameThatIsNoPlainSavedGame)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Save("b.save", "Bravo|c2|start", kCoopBase);
    Open();
    EXPECT_TRUE(PartnerForm->IsVisible());
    EXPECT_FALSE(PartnerForm->FindChild(GCoopGameSettings::IdGames)->IsVisible());
    EXPECT_FALSE(PartnerForm->FindChild(GCoopGameSettings::IdStart)->IsVisible());
    EXPECT_TRUE(PartnerForm->FindChild(GCoopGameSettings::IdSaveName)->IsVisible());
    EXPECT_EQ(PartnerForm->GetLightColour(0), GCoopGameSettings::kLightYellow);
    EXPECT_EQ(PartnerForm->GetLightColour(1), GCoopGameSettings::kLightYellow);

    Choose(RowOf("b.save"));
    // The label shows the file name without its ".save" ending.
    EXPECT_EQ(PartnerLabel(GCoopGameSettings::IdSaveName), "b");
    EXPECT_EQ(PartnerLabel(GCoopGameSettings::IdDescription), "Bravo");
    EXPECT_EQ(PartnerLabel(GCoopGameSettings::IdDate), Row(RowOf("b.save"))[2]);

    // A name with a folder in it is refused and the player told.
    GMultiplayerSettingsBlock bad = Host.GetSettingsBlock();
    // The host's list offers only files of its folder, so the bad name is put into a copy of the
    // block and sent through the game directly.
    bad.SetCoopName("../b.save");
    Host.SetGameSettings(bad);
    Pump();
    // The refused name does not replace the shown one: the label keeps the last accepted choice.
    EXPECT_EQ(PartnerLabel(GCoopGameSettings::IdSaveName), "b");
    auto* chat = PartnerForm->GetControl<GTextBox>(GCoopGameSettings::IdChat);
    ASSERT_GT(chat->GetItemCount(), 0);
    // The host turning ready does not make the partner ask for it.
    Host.SetReady(true);
    Pump();
    // The comparison counts as done although the name was refused, and no download was opened, so
    // the result is still the one from before any transfer.
    EXPECT_TRUE(PartnerForm->IsSaveCompared());
    EXPECT_FALSE(Partner.GetTransfers().GetDownload().Open);
    EXPECT_EQ(Partner.GetTransfers().GetDownloadResult(), GFileTransfer::ResultNone);

    // Chat on Enter reaches the host's form.
    auto* input = PartnerForm->GetControl<GEditBox>(GCoopGameSettings::IdChatInput);
    input->SetText(u"ready?");
    // Key 13 is Enter. The form reports the key as handled and empties the input once the line is
    // sent.
    EXPECT_TRUE(PartnerForm->OnKeyDown(13, 0));
    EXPECT_EQ(input->GetLength(), 0);
    Pump();
    auto* hostChat = HostForm->GetControl<GTextBox>(GCoopGameSettings::IdChat);
    ASSERT_GT(hostChat->GetItemCount(), 0);
    // Only the last line is compared, as other messages may stand above it. The name in brackets
    // is the one the partner's game was built with.
    EXPECT_EQ(CoopNarrowText(hostChat->GetLine(hostChat->GetItemCount() - 1).Text), "<Carl> ready?");
}

TEST_F(CoopSettingsTest, APartnerWhoseCopyDiffersFetchesItOnceTheHostIsReady)
{
    START_WINDOW_OR_SKIP(1024, 768);
    // A large saved game, so its transfer takes many frames.
    Save("big.save", "Big|c1|start" + std::string(600000, 'x'), kCoopBase);
    Open();
    Choose(RowOf("big.save"));
    // The partner's copy changes: its key no longer matches the host's.
    Save("big.save", "Big|c1|start" + std::string(600000, 'y'), kCoopBase);
    EXPECT_NE(GCoopGameSettings::GetSaveKey("big.save"), GCoopGameSettings::GetBlockSaveKey(Partner.GetSettingsBlock()));
    // A differing file alone starts nothing: the partner compares only when the host turns ready.
    EXPECT_FALSE(PartnerForm->IsSaveCompared());

    Host.SetReady(true);
    // Kept to ten rounds so that the transfer is still running when it is checked. A longer wait
    // could let it finish and close.
    Pump(100);
    EXPECT_TRUE(PartnerForm->IsSaveCompared());
    ASSERT_TRUE(Partner.GetTransfers().GetDownload().Open);
    EXPECT_TRUE(PartnerForm->FindChild(GCoopGameSettings::IdDownloadCaption)->IsVisible());
    EXPECT_TRUE(HostForm->FindChild(GCoopGameSettings::IdUploadCaption)->IsVisible());

    // The host's un-ready cancels the transfer: nothing is left behind.
    Host.SetReady(false);
    Pump();
    // Un-ready also clears the comparison, so the next ready compares the keys again and can start
    // a new download.
    EXPECT_FALSE(PartnerForm->IsSaveCompared());
    EXPECT_FALSE(Partner.GetTransfers().GetDownload().Open);
    EXPECT_FALSE(PartnerForm->FindChild(GCoopGameSettings::IdDownloadCaption)->IsVisible());
    EXPECT_FALSE(std::filesystem::exists(Folder() + "/big-2.save"));

    // Ready again: this time the download completes beside the partner's own copy.
    Host.SetReady(true);
    // Stops as soon as the download is done. The limit of 200 times 100 ms, 20 seconds of virtual
    // time, turns a stuck transfer into a failed check instead of an endless loop.
    for (int i = 0; i < 200 && Partner.GetTransfers().GetDownloadResult() != GFileTransfer::ResultDone; ++i)
        Pump(100);
    EXPECT_EQ(Partner.GetTransfers().GetDownloadResult(), GFileTransfer::ResultDone);
    EXPECT_TRUE(std::filesystem::exists(Folder() + "/big-2.save"));
    // Both versions are 600012 bytes long, 12 for the header and 600000 of filler, so equal sizes
    // show that the whole file arrived.
    EXPECT_EQ(std::filesystem::file_size(Folder() + "/big.save"), std::filesystem::file_size(Folder() + "/big-2.save"));
}

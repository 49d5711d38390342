#pragma once
// The front end's command codes: what the forms, the game view and the main
// window post upward, and what the main window's router (GSuperWindow::
// OnCommand) answers. A form never opens the next screen itself; it posts
// one of these and the router deletes and creates forms.
//
// Each code is its four characters, the first in the least significant byte.

#include <map>
#include <utility>

#include "gui/Widget.h"

namespace Cmd
{
// Intro movie form: its movie ended or was skipped.
constexpr uint32 SplashDone = GCode("CSS0");

// Main menu buttons.
constexpr uint32 MainStart = GCode("AMM0");
constexpr uint32 MainLoadGame = GCode("BMM0");
constexpr uint32 MainMultiplayer = GCode("CMM0");
constexpr uint32 MainTutorial = GCode("DMM0");
constexpr uint32 MainOptions = GCode("EMM0");
constexpr uint32 MainCredits = GCode("FMM0");
constexpr uint32 MainQuit = GCode("GMM0");
constexpr uint32 MainProfiles = GCode("HMM0");

// Start menu.
constexpr uint32 StartCampaign = GCode("AGS0");
constexpr uint32 StartScenario = GCode("BGS0");
constexpr uint32 StartSkirmish = GCode("CGS0");

// Difficulty form: a new campaign at difficulty 1 or 2.
constexpr uint32 CampaignNormal = GCode("EAC0");
constexpr uint32 CampaignHard = GCode("FAC0");
// The difficulty form was left without a choice (Escape or its Cancel).
constexpr uint32 CampaignCancel = GCode("GAC0");
// Start the campaign object's current map; parameter 1 plays its intro.
constexpr uint32 StartCurrentGame = GCode("CS00");

// Options menu and the game view: option pages.
constexpr uint32 OpenGameOptions = GCode("AMO0");
constexpr uint32 OpenGraphicsOptions = GCode("BMO0");
constexpr uint32 OpenAudioOptions = GCode("CMO0");
constexpr uint32 CloseOptions = GCode("DMO0");

// Profile form.
constexpr uint32 ProfileSelected = GCode("APP0");
constexpr uint32 ProfileNew = GCode("BPP0");
constexpr uint32 ProfileDeleted = GCode("CPP0");
constexpr uint32 ProfileDone = GCode("DPP0");

// New-player form.
constexpr uint32 AddUserChanged = GCode("AUA0");
constexpr uint32 AddUserDone = GCode("BUA0");
constexpr uint32 AddUserCancel = GCode("CUA0");

// Credits form: the credits ended.
constexpr uint32 CreditsDone = GCode("FC00");

// Load and save forms. The parameter of LoadGame and GameViewLoad is a
// saved-game name handed over through GCommandNames (below).
constexpr uint32 LoadGame = GCode("AGL0");
constexpr uint32 CloseLoadForm = GCode("BGL0");
constexpr uint32 SaveGame = GCode("AVS0");
constexpr uint32 CloseSaveForm = GCode("BVS0");

// The game view.
constexpr uint32 GameRestart = GCode("VG00");
constexpr uint32 GameRestartEasy = GCode("ZG00");
constexpr uint32 GameToMainMenu = GCode("WG00");
constexpr uint32 GameQuit = GCode("XG00");
constexpr uint32 GameViewLoad = GCode("YG00");
constexpr uint32 GameToLobby = GCode("[G00");
constexpr uint32 CampaignFinished = GCode("\\G00");

// Commands the main window forwards to the game view a frame later
// (GSuperWindow::SetPendingCommand values 1 to 5).
constexpr uint32 PendingPH = GCode("PH00");
constexpr uint32 PendingTH = GCode("TH00");
constexpr uint32 PendingQH = GCode("QH00");
constexpr uint32 PendingRH = GCode("RH00");
constexpr uint32 PendingSH = GCode("SH00");

// Multiplayer menu: LAN and internet lobby.
constexpr uint32 MultiLan = GCode("APM0");
constexpr uint32 MultiInternet = GCode("BPM0");

// Lobby form.
constexpr uint32 LobbyLeave = GCode("YBL0");
constexpr uint32 LobbyJoin = GCode("ZBL0");
constexpr uint32 LobbyCreateGame = GCode("[BL0");
constexpr uint32 LobbyCreateCoopGame = GCode("\\BL0");
constexpr uint32 LobbyBackToSettings = GCode("]BL0");
constexpr uint32 LobbyPendingJoin = GCode("^BL0");

// Game-settings forms.
constexpr uint32 SettingsLeave = GCode("AGM0");
constexpr uint32 SettingsToLobby = GCode("BGM0");
constexpr uint32 SettingsHostStarted = GCode("CGM0");
constexpr uint32 SettingsKicked = GCode("DGM0");
constexpr uint32 SettingsCancelled = GCode("EGM0");
constexpr uint32 SettingsConnectFailedLater = GCode("FGM0");
constexpr uint32 SettingsConnectFailed = GCode("GGM0");

// The network error box's OK button (GMessageBox::ResultOk).
constexpr uint32 MessageBoxOk = GCode("XBM0");
} // namespace Cmd

// A value travelling as a command's parameter. Parameters are 32 bits and
// addresses 64, so the sender leaves the value in a table under a small
// number (Put) and posts that number; the receiver takes the value out
// (Take), which frees its entry. A number nobody takes stays until Clear.
template <typename T>
class GCommandTable
{
public:
    // Never 0, so 0 can mean "nothing".
    static uint32 Put(T value)
    {
        GTable& table = Table();
        uint32 number = table.Next;
        // Skip 0 and numbers still waiting when the counter wraps.
        while (number == 0 || table.Values.count(number) != 0)
            ++number;
        table.Next = number + 1;
        table.Values[number] = std::move(value);
        return number;
    }
    // False (and the value untouched) for a number not in the table.
    static bool Take(uint32 number, T& value)
    {
        GTable& table = Table();
        auto found = table.Values.find(number);
        if (found == table.Values.end())
            return false;
        value = std::move(found->second);
        table.Values.erase(found);
        return true;
    }
    static int GetCount() { return int(Table().Values.size()); }
    static void Clear() { Table().Values.clear(); }

private:
    struct GTable
    {
        // Ordered: nothing here depends on the order, but the tree stays small.
        std::map<uint32, T> Values;
        uint32 Next = 1;
    };
    static GTable& Table()
    {
        static GTable table;
        return table;
    }
};

// A saved-game name travelling as a command's parameter.
class GCommandNames
{
public:
    // Never 0, so 0 can mean "no name".
    static uint32 Put(const char* name) { return Names::Put(GBaseString<char>(name != nullptr ? name : "")); }
    // False (and the name untouched) for a number not in the table.
    static bool Take(uint32 number, GBaseString<char>& name) { return Names::Take(number, name); }
    static int GetCount() { return Names::GetCount(); }
    static void Clear() { Names::Clear(); }

private:
    using Names = GCommandTable<GBaseString<char>>;
};

// The intro list of the start phase.
namespace Intro
{
// The intro movies in playing order; IntroIndex 5 means the intro is over.
constexpr int kMovieCount = 5;
constexpr const char* kMovies[kMovieCount] = {
    "movies/menu/01 TRELQA.bik", "movies/menu/02 Pomerix.bik", "movies/menu/03 Skarvel.bik",
    "movies/menu/04 Vantrosk.bik", "movies/menu/05 QZR.bik",
};
} // namespace Intro

/*
 * Lets the main window run in a test without a real campaign, network session or game screens. The
 * services and screen factory fakes hand out further fakes, pass them the same log pointer and
 * keep plain pointers to the latest of some kinds, through which a test can inspect or steer them.
 * Public fields hold the answers to give, and most calls add a line to the log. Destructors write
 * there too, so the log must outlive the objects. Two multiplayer fakes can be linked as partners,
 * and then the reports and hero screen actions of one reach the listeners of the other.
 */
#pragma once
// Fakes of the subsystems the main window reaches through its two doors
// (game/GameServices.h, frontend/ScreenFactory.h): each records what it is
// asked as a short line in one shared log, so a test sees the order across
// them, and answers what the test set.

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/gameview/GameView.h"
#include "frontend/GraphicsStart.h"
#include "frontend/ScreenFactory.h"
#include "game/GameServices.h"

using GShellLog = std::vector<std::string>;

// A locale of the texts the main window looks up, the same in every
// language, written as a localisation table file.
inline void WriteShellLocale(const std::string& file)
{
    std::ofstream out(file);
    // The doubled backslashes put a backslash and an n into the file, not a line break. Texts are
    // written between quotes without escaping, so a new row must not contain a bare quote.
    const char* rows[][2] = {
        {"KEY_Msg_CouldNotOpen", "Could not open."}, {"KEY_Msg_HisGame", "%s's game"},
        {"KEY_Msg_ConnectionLost", "Connection lost"},    {"KEY_Msg_GameCancelled", "Cancelled"},
        {"KEY_Msg_Kicked", "Kicked"},                      {"KEY_MGUI_ConnectFail_Game", "No connection"},
        {"KEY_Sub_A", "Line A"},                           {"KEY_Sub_B", "Upper|Lower"},
        {"KEY_Sub_Intro_1", "Tessarine presents"},         {"KEY_Sub_Intro_2", "A story of the old front|told in four parts"},
        {"KEY_Brief_Orders", "Take the bridge."},         {"KEY_Brief_Report", "Two tanks.\\n\\nNo air."},
        {"KEY_Brief_Empty", ""},                          {"KEY_Hero_Vale", "Vale"},
        {"KEY_MissionType", "Mission type:"},             {"KEY_MT_Covert", "Covert"},
        {"KEY_MT_Assault", "Assault"},                    {"KEY_Map_Name", "Harbour"},
        {"KEY_Map_Time", "Dawn"},
    };
    // The row count in the header is taken from the array, so adding a row keeps the header and
    // the table in step.
    out << "{\n\tstring Type = \"common\";\n\tstruct GLocaleRow[] Table = " << std::size(rows) << "\n\t{\n";
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        out << "\t\t{\n\t\t\twstring Key = \"" << rows[i][0] << "\";\n\t\t\twstring[10] Text =\n\t\t\t{\n";
        // The text array is declared with ten entries, so the loop must write exactly ten. Entries
        // are separated by commas with none after the last, and the rows below follow the same
        // pattern.
        for (int language = 0; language < 10; ++language)
            out << "\t\t\t\t\"" << rows[i][1] << "\"" << (language < 9 ? ",\n" : "\n");
        out << "\t\t\t};\n\t\t}" << (i + 1 < std::size(rows) ? ",\n" : "\n");
    }
    out << "\t};\n}\n";
}

// Turns wide text into plain text for log lines and comparisons. Null gives an empty string, and
// each unit of 128 or above becomes a question mark, so "Zoé" with a single-unit é reads "Zo?".
inline std::string Narrow(const GWChar* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out += *text < 128 ? char(*text) : '?';
    return out;
}

class GFakeCampaign : public GCampaign
{
public:
    GFakeCampaign(GShellLog* log, int32 kind, const char* name) : GCampaign(kind, name), Log(log), Name(name) {}
    // The name is kept in this class because it is needed here, when a test checks at which point
    // the campaign was deleted.
    ~GFakeCampaign() override { Log->push_back("campaign deleted " + std::string(Name.CStr())); }
    GBaseString<char> GetName() const override { return Name; }
    void CopyHeroes(const GCampaign& other) override
    {
        // The cast is unchecked, so the other campaign must also be a GFakeCampaign. That holds
        // for those made by GFakeGameServices::CreateCampaign.
        Heroes = static_cast<const GFakeCampaign&>(other).Heroes;
        Log->push_back("heroes copied");
    }
    bool IsMapStarted() const override { return false; }

    GShellLog* Log;
    GBaseString<char> Name;
    std::vector<std::string> Heroes;
};

// Plays one machine's side of a multiplayer session. Most actions are only logged, while the
// getters answer from public fields that the test fills in.
class GFakeMultiplayer : public GMultiplayer
{
public:
    GFakeMultiplayer(GShellLog* log, int32 mode) : Log(log), Mode(mode) {}
    ~GFakeMultiplayer() override { Add("deleted"); }
    void Reset() override { Add("reset"); }
    // Counted instead of logged, so the number of refreshes does not disturb a comparison of the
    // log.
    void Refresh() override { ++Refreshes; }
    bool CreateServer(const GWChar* gameName, bool coop) override
    {
        // The attempt is logged before the answer is given, so a refused hosting leaves a line
        // too. Mode 1 with the co-op flag gives "mp1 host", the game name and "coop".
        Add("host " + Narrow(gameName) + (coop ? " coop" : ""));
        return HostingWorks;
    }
    void JoinServer(const char* address) override { Add("join " + std::string(address)); }
    void Disconnect() override { Add("disconnect"); }
    void ReleaseSlots() override { Add("release slots"); }
    void CloseSession() override { Add("close session"); }
    void StartGame() override { Add("start game"); }
    void SendChat(const GWChar* text, bool fromLobby) override
    {
        Add("chat " + Narrow(text) + (fromLobby ? " lobby" : ""));
    }
    // Listeners are stored as plain pointers, without ownership and without a log line. A test can
    // call through them to act as the network.
    void SetLobbyListener(GLobbyGUICallback* listener) override { LobbyListener = listener; }
    void SetSettingsListener(GSettingsGUICallback* listener) override { SettingsListener = listener; }
    void SetChatListener(GChatCallback* listener) override { ChatListener = listener; }
    int32 GetMode() const override { return Mode; }
    bool IsCoop() const override { return Coop; }
    void SetCoop(bool coop) override { Coop = coop; }
    const GMultiplayerSettings& GetSettings() const override { return Settings; }
    uint8 GetLocalSlotFlags() const override { return SlotFlags; }
    int32 GetLocalSlot() const override { return LocalSlot; }
    // Slot 0 is the host, and it is also the default. Setting LocalSlot to another number turns
    // this fake into a guest.
    bool IsHost() const override { return LocalSlot == 0; }
    int32 GetPartnerScreen() const override { return PartnerScreen; }
    // A slot outside 0 to 7 answers kNoHost instead of reading past the array.
    uint16 GetSlotHostId(int32 slot) const override { return slot >= 0 && slot < 8 ? HostIds[slot] : kNoHost; }
    // A partner's report reaches the other machine's listeners; the host's
    // actions are replayed on the partner's.
    void ReportScreenState(int32 slot, int32 screen) override
    {
        Add("screen " + std::to_string(slot) + " " + std::to_string(screen));
        if (Partner == nullptr)
            return;
        // Stored before the listeners are called, so one that asks GetPartnerScreen during the
        // callback already gets the new screen. Without a partner the report ends at the log line.
        Partner->PartnerScreen = screen;
        if (Partner->HeroPool != nullptr)
            Partner->HeroPool->OnPartnerScreen(screen);
        if (Partner->Promotion != nullptr)
            Partner->Promotion->OnPartnerScreen(screen);
    }
    void SetHeroPoolListener(GHeroPoolCallback* listener) override { HeroPool = listener; }
    void SetPromotionListener(GPromotionCallback* listener) override { Promotion = listener; }
    void HeroPoolAction(int32 slot, int32 action, int32 first, int32 second) override
    {
        Add("hero pool " + std::to_string(slot) + " " + std::to_string(action) + " " + std::to_string(first) + " " +
            std::to_string(second));
        // The action is replayed on the partner's listener only; this side's own listener is not
        // called. The slot appears in the log but is not passed on.
        if (Partner != nullptr && Partner->HeroPool != nullptr)
            HeroScreenAction::ReplayHeroPool(*Partner->HeroPool, action, first, second);
    }
    void PromotionAction(int32 slot, int32 action, int32 first, int32 second, int32 buttonId) override
    {
        Add("promotion " + std::to_string(slot) + " " + std::to_string(action) + " " + std::to_string(first) + " " +
            std::to_string(second) + " " + std::to_string(buttonId));
        // Works like the hero pool action, with the button id passed along as well. The listener
        // is tested too, since a partner may not have that screen open.
        if (Partner != nullptr && Partner->Promotion != nullptr)
            HeroScreenAction::ReplayPromotion(*Partner->Promotion, action, first, second, buttonId);
    }

    auto GetSlots() const -> const GMultiplayerSlotRecord (&)[GameMessage::kSlotCount] override { return Slots; }
    const GMultiplayerSettingsBlock& GetSettingsBlock() const override { return Block; }
    const GBaseString<GWChar>& GetGameName() const override { return GameName; }
    // The slot setters log the request and leave Slots alone. A test that needs the change to show
    // in GetSlots must write the record itself.
    void SetSlotType(int32 slot, int32 type) override { Add("type " + std::to_string(slot) + " " + std::to_string(type)); }
    void SetSlotSide(int32 slot, uint8 side) override { Add("side " + std::to_string(slot) + " " + std::to_string(side)); }
    void SetSlotTeam(int32 slot, uint8 team) override { Add("team " + std::to_string(slot) + " " + std::to_string(team)); }
    void SetSlotArmy(int32 slot, uint8 army) override { Add("army " + std::to_string(slot) + " " + std::to_string(army)); }
    void CycleSlotColor(int32 slot, bool backwards) override
    {
        Add("colour " + std::to_string(slot) + (backwards ? " back" : ""));
    }
    void SetReady(bool ready) override { Add(ready ? "ready" : "not ready"); }
    void SetGameSettings(const GMultiplayerSettingsBlock& block) override
    {
        // Unlike the slot setters this one keeps its value, so GetSettingsBlock returns the new
        // block from here on.
        Block = block;
        Add("settings " + block.GetMapName());
    }
    bool CanSetReady() const override { return ReadyAllowed; }
    bool CanStartGame() const override { return StartAllowed; }

    // The mode in the prefix tells apart two sessions that write to one log, as in "mp0 reset" and
    // "mp2 reset". Two fakes of the same mode share a prefix.
    void Add(const std::string& what) { Log->push_back("mp" + std::to_string(Mode) + " " + what); }

    GShellLog* Log;
    int32 Mode;
    bool Coop = false;
    bool HostingWorks = true;
    uint8 SlotFlags = 0;
    int Refreshes = 0;
    GMultiplayerSettings Settings;
    GMultiplayerSlotRecord Slots[GameMessage::kSlotCount];
    GMultiplayerSettingsBlock Block;
    GBaseString<GWChar> GameName;
    bool ReadyAllowed = false;
    bool StartAllowed = false;
    GLobbyGUICallback* LobbyListener = nullptr;
    GSettingsGUICallback* SettingsListener = nullptr;
    GChatCallback* ChatListener = nullptr;
    // The co-operative pair: each fake reaches the other's listeners.
    GFakeMultiplayer* Partner = nullptr;
    int32 LocalSlot = 0;
    int32 PartnerScreen = 0;
    // Slots 0 and 7 belong to two different machines, with ids 1 and 2; the slots between them
    // have no host.
    uint16 HostIds[8] = {1, kNoHost, kNoHost, kNoHost, kNoHost, kNoHost, kNoHost, 2};
    GHeroPoolCallback* HeroPool = nullptr;
    GPromotionCallback* Promotion = nullptr;
};

class GFakeUnitRegistry : public GUnitRegistry
{
public:
    explicit GFakeUnitRegistry(GShellLog* log) : Log(log) {}
    ~GFakeUnitRegistry() override { Log->push_back("unit registry deleted"); }
    const GPUnit* GetPUnit(const char*) const override { return nullptr; }
    GBaseString<char> GetSpeakerNameKey(const char* actor) const override
    {
        // Compares the whole actor name and stops at the first match, so of two entries for one
        // actor the earlier wins. An unlisted actor gets an empty key. The name must not be null.
        for (const auto& speaker : Speakers)
            if (speaker.first == actor)
                return speaker.second.c_str();
        return GBaseString<char>();
    }
    GShellLog* Log;
    // Actor file -> name key of the infantry prototypes that speak.
    std::vector<std::pair<std::string, std::string>> Speakers;
};

class GFakeGameServices : public GIGameServices
{
public:
    explicit GFakeGameServices(GShellLog* log) : Log(log) {}

    GCampaign* CreateCampaign(int32 kind, const char* name) override
    {
        // Logged before the Campaigns switch is tested, so a refused request can be seen as well.
        // After a refusal LastCampaign still points to the one made before.
        Log->push_back("new campaign " + std::to_string(kind) + " " + name);
        if (!Campaigns)
            return nullptr;
        LastCampaign = new GFakeCampaign(Log, kind, name);
        return LastCampaign;
    }
    bool ReadSaveHeader(const char*, const char* fileName, GSaveHeader& header) override
    {
        Log->push_back("read header " + std::string(fileName));
        // The header is handed over whatever the answer is. A GameType of 0 makes the read count
        // as failed, so a test sets another value for a save that can be used.
        header = Header;
        return Header.GameType != 0;
    }
    GBaseString<char> GetCampaignStartMap() override { return "maps/campaign/first.map"; }
    GBaseString<char> GetTutorialMap() override { return "maps/tutorial.map"; }
    GBaseString<char> GetIntroMovie(const char* mapName) override
    {
        return std::string(mapName) == IntroMap ? GBaseString<char>("intro_movie") : GBaseString<char>();
    }
    bool LoadMapWorldRecord(const char* mapName) override
    {
        Log->push_back("world record " + std::string(mapName));
        return MapRecordWorks;
    }
    bool GetGameLogic(GGameLogicState& state) override
    {
        // The state is filled in even when the answer is false, so the result and not the state
        // says whether a game is running.
        state = Logic;
        return HasLogic;
    }
    void SetUnitAcknowledgement(bool on) override { Log->push_back(std::string("acknowledgement ") + (on ? "on" : "off")); }
    void ResumeWorldCamera() override { Log->push_back("camera resumed"); }
    GUnitRegistry* CreateUnitRegistry() override { return new GFakeUnitRegistry(Log); }
    bool LoadGameResources(bool) override { return true; }
    void ReleaseGameTextures() override { Log->push_back("game textures released"); }
    GMultiplayer* CreateMultiplayer(const GWChar* playerName, int32 mode, int32 version) override
    {
        Log->push_back("new mp " + std::to_string(mode) + " " + Narrow(playerName) + " " + std::to_string(version));
        if (!MultiplayerWorks)
            return nullptr;
        LastMultiplayer = new GFakeMultiplayer(Log, mode);
        // The switch is copied when the session is made. Changing it here later affects the next
        // session; for the current one it must be set on LastMultiplayer.
        LastMultiplayer->HostingWorks = HostingWorks;
        return LastMultiplayer;
    }

    GShellLog* Log;
    bool Campaigns = true;
    bool MultiplayerWorks = true;
    bool HostingWorks = true;
    bool MapRecordWorks = true;
    bool HasLogic = false;
    GGameLogicState Logic;
    GSaveHeader Header;
    std::string IntroMap;
    // These two pointers do not own what they point to and are not cleared on deletion, so they
    // must not be followed once the object is gone.
    GFakeCampaign* LastCampaign = nullptr;
    GFakeMultiplayer* LastMultiplayer = nullptr;
};

// A plain form that logs its deletion under its name.
template <typename TBase = GForm>
class GFakeForm : public TBase
{
public:
    // Without a parent the owner inserts and creates the form.
    GFakeForm(GShellLog* log, std::string name, GWidget* parent) : Log(log), Name(std::move(name))
    {
        if (parent == nullptr)
            return;
        // This runs inside the base constructor, when a derived fake such as GFakeLobby does not
        // exist yet. Virtual calls made from here do not reach its overrides.
        parent->InsertChild(this);
        // The explicit this is required because the base is a template parameter; without it the
        // name would not be looked up there.
        this->CreateFilled(0, 0, 0, 100, 100, nullptr, nullptr);
    }
    ~GFakeForm() override { Log->push_back(Name + " deleted"); }
    void Add(const std::string& what) { Log->push_back(Name + " " + what); }

    GShellLog* Log;
    std::string Name;
};

class GFakeGameView : public GFakeForm<GGameView>
{
public:
    // The parent is ignored and null passed on, so the constructor neither inserts nor creates the
    // view. BuildHud creates it later at the size it is given.
    GFakeGameView(GShellLog* log, GWidget*) : GFakeForm<GGameView>(log, "view", nullptr) {}
    void BuildHud(int, int, int width, int height) override
    {
        CreateFilled(0, 0, 0, width, height, nullptr, nullptr);
        Add("hud " + std::to_string(width) + "x" + std::to_string(height));
    }
    void Update() override { ++Updates; }
    void LoadMap() override { Add("load map"); }
    void LoadSavedGame(const char* saveName) override { Add("load save " + std::string(saveName)); }
    void PlayIngameMovie(const char* movie, int32 action, const char* saveName) override
    {
        Add("movie " + std::string(movie) + " " + std::to_string(action));
        // The action and save name are kept in members of the base view, where they can be read
        // once the movie is over. No movie is played.
        DeferredAction = action;
        DeferredSaveName = saveName;
    }
    void ShowPromotionView(bool missionFinished, bool hasFile) override
    {
        Add(std::string("promotion") + (missionFinished ? " won" : "") + (hasFile ? " next" : ""));
    }
    void SetViewportMode(int32 mode, bool always) override
    {
        Add("viewport " + std::to_string(mode) + (always ? " always" : ""));
    }
    void RefreshLayout() override { Add("layout"); }
    void ResetInput() override { Add("reset input"); }
    GChatCallback* GetChatListener() override { return &Chat; }
    bool OnCommand(GWidget*, uint32 code, uint32 parameter) override
    {
        // Reads the four bytes of the code as characters in memory order. The length is given
        // because no terminating zero follows them.
        Add("command " + std::string(reinterpret_cast<const char*>(&code), 4) + " " + std::to_string(parameter));
        return true;
    }

    GChatCallback Chat;
    int Updates = 0;
};

class GFakeLobby : public GFakeForm<GLobbyForm>
{
public:
    GFakeLobby(GShellLog* log, GWidget* parent) : GFakeForm<GLobbyForm>(log, "lobby", parent) {}
    void RefreshButtons() override { Add("refresh"); }
    // Kept as a state and not logged, so a test asks whether the lobby is busy now and not how
    // often that changed.
    void SetBusy(bool busy) override { Busy = busy; }
    void FocusChat() override { Add("focus"); }
    bool PostPendingAction() override
    {
        Add("pending");
        // The call is logged either way; PendingPosts decides whether the lobby claims to have
        // posted something.
        return PendingPosts;
    }
    GBaseString<char> GetSelectedAddress() override { return Selected; }
    bool IsSelectedCoop() override { return SelectedCoop; }

    bool Busy = false;
    bool PendingPosts = true;
    GBaseString<char> Selected;
    bool SelectedCoop = false;
};

class GFakeSettingsForm : public GFakeForm<GGameSettingsForm>
{
public:
    GFakeSettingsForm(GShellLog* log, const std::string& name, GWidget* parent)
        : GFakeForm<GGameSettingsForm>(log, name, parent)
    {
    }
    void FocusChat() override { Add("focus"); }
    void CloseConnectingBox() override { Add("close connecting"); }
};

class GFakeCredits : public GFakeForm<GICreditsForm>
{
public:
    GFakeCredits(GShellLog* log, GWidget* parent) : GFakeForm<GICreditsForm>(log, "credits", parent) {}
    void Update() override { ++Advances; }
    int Advances = 0;
};

class GFakeScreenFactory : public GIScreenFactory
{
public:
    explicit GFakeScreenFactory(GShellLog* log) : Log(log) {}

    GGameView* CreateGameView() override
    {
        // With GameViews off the main window gets no view. Nothing is logged and View keeps its
        // earlier value.
        if (!GameViews)
            return nullptr;
        View = new GFakeGameView(Log, nullptr);
        return View;
    }
    GForm* CreateGameLoadForm(GWidget* parent, GForm*, int32) override
    {
        return new GFakeForm<>(Log, "load", parent);
    }
    GForm* CreateOptionsPage(int32 page, GWidget* parent, GForm*, int32) override
    {
        return new GFakeForm<>(Log, "options" + std::to_string(page), parent);
    }
    GICreditsForm* CreateCreditsForm(GWidget* parent) override { return new GFakeCredits(Log, parent); }
    GLobbyForm* CreateLobbyForm(GWidget* parent, int32 kind, int32 mode, const char* address) override
    {
        // A missing address is logged as a dash, since a null pointer must not be added to a
        // string. The line comes before the form is built, so it precedes anything the form logs.
        Log->push_back("new lobby " + std::to_string(kind) + " " + std::to_string(mode) + " " +
                       (address != nullptr ? address : "-"));
        Lobby = new GFakeLobby(Log, parent);
        return Lobby;
    }
    GGameSettingsForm* CreateGameSettings(bool coop, GWidget* parent, GForm*, int32 skirmish) override
    {
        // The form's log name is built from both arguments: co-op with 0 gives "coop0" and
        // otherwise with 1 "settings1". Its later lines, such as the one for focus, begin with
        // that name.
        Settings = new GFakeSettingsForm(Log, std::string(coop ? "coop" : "settings") + std::to_string(skirmish),
                                         parent);
        return Settings;
    }

    GShellLog* Log;
    bool GameViews = true;
    GFakeGameView* View = nullptr;
    GFakeLobby* Lobby = nullptr;
    GFakeSettingsForm* Settings = nullptr;
};

// Engine options that refuse the first Refusals option updates (the main
// window then falls back).
class GRefusingOptions : public GIGraphicsOptions
{
public:
    void SetGamma(float) override {}
    void SetOption(int, int) override {}
    int GetCap(int) override { return 1; }
    void BeginOptionUpdate() override {}
    // Tries is raised before the comparison. With Refusals at 2 the first and second updates fail
    // and the third succeeds; with the default of 0 the first already succeeds.
    bool EndOptionUpdate() override { return ++Tries > Refusals; }
    int Refusals = 0;
    // Counts over the whole life of the object and is not reset here, so a second round of
    // refusals needs Tries set back to 0 or Refusals raised.
    int Tries = 0;
};

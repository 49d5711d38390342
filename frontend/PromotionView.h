#pragma once
// GPromotionView: the debriefing that follows the end-of-mission message
// of a campaign or scenario: verdict, the mission's name, location and
// closing text, the elapsed time, objectives, losses, kills and money, and
// the success or failure music. After a won mission that leads on it
// brings the hero roster up to date from the world and offers one
// promotion: the best soldier of each kind of unpromoted roster unit may
// become a named hero. After a lost one it offers restart, load and a
// restart at the easiest difficulty. In a co-operative game the host
// decides and the partner's view replays its actions (GPromotionCallback).
//
// Deliberate differences from the plain behaviour:
// - Undo gives back only the pending promotion: the candidate returns to
//   its list and the saved item to its place, whatever the roster list's
//   selection; no other roster item moves.
// - List positions of a replayed action outside the lists are logged and
//   ignored, never the fatal "Invalid item index!".

#include "core/templates/Array.h"
#include "frontend/Commands.h"
#include "game/network/Multiplayer.h"
#include "game/view/hud/HeroList.h"
#include "game/view/mission/HudData.h"
#include "gui/Form.h"

class GMenuBackground;

class GPromotionView : public GForm, public GPromotionCallback
{
public:
    static constexpr const char* kFormFile = "menu/forms/PromotionView.form";
    static constexpr const char* kSuccessImage = "menu/backgrounds/success.tga";
    static constexpr const char* kFailureImage = "menu/backgrounds/failure.tga";
    static constexpr const char* kSuccessMusic = "music/mission success.wav";
    static constexpr const char* kFailureMusic = "music/mission failed.wav";
    static constexpr uint32 kBackdropColor = 0x7F000000u;
    static constexpr uint32 kTitleColor = 0xFFD9CAAEu;
    static constexpr uint32 kElapsedColor = 0xFFCCAA20u;
    static constexpr int kListWidth = 344;
    static constexpr int kCandidateX = 323, kRosterX = 668, kListY = 129;
    static constexpr int32 kRows = 5;
    enum : int32
    {
        AreaStats = 0,
        ButtonPromote = 1,
        ButtonUndo = 2,
        ButtonContinue = 3,
        AreaLists = 6,
        TextMission = 8,
        LabelPrimary = 12,
        LabelOptional = 13,
        LabelInfantryLost = 18,
        LabelVehiclesLost = 19,
        LabelInfantryKilled = 20,
        LabelVehiclesKilled = 21,
        LabelEarned = 25,
        LabelSpent = 26,
        LabelPenalties = 27,
        ButtonRestart = 29,
        ButtonLoad = 30,
        ButtonRestartEasy = 31,
        ButtonLeave = 32,
        FrontCandidates = 33,
        FrontRoster = 34,
    };

    // Inserted into the background, which is activated in front of the
    // parent; the form stays hidden until the view shows it. objectives:
    // the view's list (may be null); multiplayer: the game's, or null.
    GPromotionView(GMenuBackground* background, GWidget* parent, bool success,
                   const GArray<GMissionObjectiveInfo>* objectives, bool hasNextMap, GMultiplayer* multiplayer);
    // Stops the music.
    ~GPromotionView() override;
    // Off the modal stack, the background hidden, the listener cleared.
    void Dismiss() override;

    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
    bool OnKeyDown(uint32 virtualKey, int scanCode) override;

    // --- GPromotionCallback ---
    void OnSelect(int32 buttonId) override;
    void OnPromote(int32 candidateIndex, int32 rosterSelection) override;
    void OnDemote(int32 candidateSelection, int32 rosterIndex) override;
    void OnPartnerScreen(int32 screen) override;
    void OnRemoteCommandHQ() override;
    void OnRemoteCommandHR() override;
    void OnRemoteCommandHS() override;

    GHeroList& GetCandidateList() { return CandidateList; }
    GHeroList& GetRosterList() { return RosterList; }
    bool IsPromotionPending() const { return Pending; }
    bool IsWaitingForPartner() const { return WaitingForPartner; }
    const GWideString& GetTitleText() const { return Title; }
    const GWideString& GetElapsedText() const { return Elapsed; }
    const GBaseString<char>& GetMusicName() const { return MusicName; }
    uint32 GetTitleFrame() const { return TextFrames[0]; }
    uint32 GetPictureFrame() const { return Picture; }

private:
    struct GPromotionSlot
    {
        int32 RosterIndex = -1;
    };
    bool IsCoop() const { return Multiplayer != nullptr && Multiplayer->IsCoop(); }
    bool IsCoopHost() const { return IsCoop() && Multiplayer->IsHost(); }
    GArray<GHeroInfo>* Roster() const;
    void UpdateRoster();
    void FindCandidates();
    void FillTexts(bool success);
    void FillStatistics(const GArray<GMissionObjectiveInfo>* objectives);
    void ApplyButtonRules();
    void Send(uint32 code, uint32 parameter);
    void Click(int32 button);

    GHeroList CandidateList;
    GHeroList RosterList;
    GArray<GPromotionSlot> Slots;
    bool Pending = false;
    int32 PendingPosition = -1;
    GHeroListItem Saved;
    bool WaitingForPartner = false;
    // Widgets 31, 29, 30 and 32 as the offers left them.
    bool Remembered[4] = {};
    uint32 Backdrops[2] = {};
    uint32 TextFrames[4] = {};
    uint32 BackgroundSheet = 0;
    uint32 Picture = 0;
    GWideString Title;
    GWideString Elapsed;
    GBaseString<char> MusicName;
    uint32 Music = 0;
    GMenuBackground* Background = nullptr;
    GMultiplayer* Multiplayer = nullptr;
    bool Modal = false;
};

#pragma once
// GHeroPool: the form over a freshly loaded campaign or scenario mission
// in which the player picks the heroes of the campaign's roster who take
// part, up to the mission's MaxHeroes. Key figures are always in the squad
// (locked). Confirming creates the chosen heroes' units and sends "PH00",
// on which the game view closes the form and starts the mission. In a
// co-operative game the host chooses and each of its actions is replayed
// on the partner's pool by list position (GHeroPoolCallback).
//
// Deliberate differences from the plain behaviour:
// - List positions of a replayed action (they come from the host's
//   machine) outside the lists are logged and ignored, never the fatal
//   "Invalid item index!".
// - A negative MaxHeroes counts as 0.

#include "frontend/Commands.h"
#include "game/network/Multiplayer.h"
#include "game/view/hud/HeroList.h"
#include "gui/Form.h"

class GCampaign;
class GPUnit;
class GWorld;

class GHeroPool : public GForm, public GHeroPoolCallback
{
public:
    static constexpr const char* kFormFile = "menu/forms/HeroPool.form";
    static constexpr int kX = 11, kY = 87;
    static constexpr uint32 kBackdropColor = 0x7F000000u;
    static constexpr int kListWidth = 344;
    static constexpr int kPoolX = 312, kSquadX = 657, kListY = 42;
    static constexpr int32 kPoolRows = 5;
    enum : int32
    {
        AreaInfo = 0,
        ButtonAdd = 1,
        ButtonRemove = 2,
        ButtonConfirm = 3,
        AreaLists = 6,
        FrontPool = 33,
        FrontSquad = 34,
    };

    // Inserted into the holder, the form file created in the parent at
    // (11, 87); missionStarted (a saved game of a running map) suppresses
    // the choice. multiplayer: the game's multiplayer object, or null.
    GHeroPool(GWidget* holder, GWidget* parent, bool missionStarted, GMultiplayer* multiplayer);
    ~GHeroPool() override;
    // Off the modal stack; unregisters from the multiplayer object.
    void Dismiss() override;

    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
    bool OnKeyDown(uint32 virtualKey, int scanCode) override;

    // --- GHeroPoolCallback ---
    void OnConfirm() override;
    void OnAddHero(int32 poolIndex, int32 squadSelection) override;
    void OnRemoveHero(int32 poolSelection, int32 squadIndex) override;
    void OnPartnerScreen(int32 screen) override;

    GHeroList& GetPoolList() { return PoolList; }
    GHeroList& GetSquadList() { return SquadList; }
    bool IsWaitingForPartner() const { return WaitingForPartner; }
    bool HasNothingToChoose() const { return NothingToChoose; }
    // False when the form shows no hero to pick or drop (none in the
    // roster, or the locked key figures fill the squad): only Continue.
    bool OffersChoice() const { return ChoiceOffered; }
    int32 GetMaxHeroes() const { return MaxHeroes; }
    uint32 GetBackdrop(int32 i) const { return Backdrops[i]; }

private:
    bool IsCoop() const { return Multiplayer != nullptr && Multiplayer->IsCoop(); }
    bool IsCoopHost() const { return IsCoop() && Multiplayer->IsHost(); }
    // Scenario or single-player campaign: a roster to read and write.
    GArray<GHeroInfo>* Roster() const;
    // The unit prototype of a roster entry, loaded on demand; null when
    // the entry names none.
    static const GPUnit* PrototypeOf(const GHeroInfo& entry);
    bool HasLiveUnit(const GHeroInfo& entry) const;
    void ReadRoster();
    void AddToList(GHeroList& list, int32 rosterIndex, bool locked);
    void ApplyButtonRules(bool addNeedsSelection, int32 poolSelection, int32 squadSelection);
    void ShowChoice(bool shown);
    void Click(int32 button);

    GHeroList PoolList;
    GHeroList SquadList;
    uint32 Backdrops[2] = {};
    GMultiplayer* Multiplayer = nullptr;
    int32 MaxHeroes = 0;
    bool NothingToChoose = true;
    bool ChoiceOffered = true;
    bool WaitingForPartner = false;
    bool Modal = false;
};

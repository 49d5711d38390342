/*
 * Builds the end-of-mission debriefing and carries the player's choice back to the game. The
 * constructor does nearly all the setup in one pass: it fills texts and statistics, brings the
 * roster up to date, derives the candidates, then decides which buttons show. From then on
 * OnCommand turns clicks into the same On... methods that a co-op host's actions reach through
 * GPromotionCallback, so both players' screens change alike. A promotion stays in the two lists,
 * tracked by Pending, PendingPosition and Saved, until OnSelect writes it to the campaign roster.
 * Dismiss undoes the modal state and the listener, while the destructor frees the music and the
 * picture.
 */
#include "frontend/PromotionView.h"
#include "frontend/FormChildren.h"

#include <vector>

#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/include/LayoutTypes.h"
#include "frontend/InGameForms.h"
#include "frontend/MenuBackground.h"
#include "frontend/MenuMusic.h"
#include "frontend/SuperWindow.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/units/roster/WorldHeroes.h"
#include "game/view/hud/GameResources.h"
#include "game/view/mission/PromotionRules.h"
#include "game/world/state/Campaign.h"
#include "game/world/base/GameVariables.h"
#include "game/world/map/MissionVariables.h"
#include "game/world/base/World.h"
#include "gui/Button.h"
#include "gui/Label.h"
#include "gui/SkinInfo.h"
#include "gui/TextBox.h"
#include "gui/Window.h"

namespace
{
GWideString Localised(const char* key) { return GLocalizer::Get().Lookup(key); }

// An id that is absent from the form, or that belongs to another kind of widget, is passed over
// silently, so a form file may omit a label.
void SetLabel(GForm* form, int32 id, const GWideString& text)
{
    if (auto* label = dynamic_cast<GLabel*>(form->FindChild(id)))
        label->SetText(text.CStr());
}

// Returns null for an empty name or when there is no prototype table, so a roster entry without a
// usable unit is skipped by the caller rather than looked up.
const GPUnit* FindPrototype(const GBaseString<char>& name)
{
    if (name.IsEmpty())
        return nullptr;
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    return prototypes != nullptr ? prototypes->FindPrototype(name.CStr(), true, true) : nullptr;
}

// The widgets whose visibility the offers decide, in the order they are
// remembered.
constexpr int32 kOffers[4] = {GPromotionView::ButtonRestartEasy, GPromotionView::ButtonRestart,
                              GPromotionView::ButtonLoad, GPromotionView::ButtonLeave};
} // namespace

// The order of the steps matters: the offers are settled first, then remembered, and only then
// does co-op waiting hide or disable them. OnPartnerScreen relies on this to bring back what the
// offers had decided.
GPromotionView::GPromotionView(GMenuBackground* background, GWidget* parent, bool success,
                               const GArray<GMissionObjectiveInfo>* objectives, bool hasNextMap,
                               GMultiplayer* multiplayer)
    : Background(background), Multiplayer(multiplayer)
{
    background->InsertChild(this);
    background->Activate(true, true, parent, true);
    Create(kFormFile, parent != nullptr ? parent->GetForm() : nullptr);
    GILayout& layout = Layout();
    // The verdict's picture behind everything, then the dark backdrops over
    // the two areas, then the form's own widgets in their order.
    const char* image = success ? kSuccessImage : kFailureImage;
    // Without an engine or the image file the debriefing simply has no picture. BackgroundSheet
    // then stays 0, which tells the destructor that there is nothing to release.
    if (GIEngine* engine = GEngine::GetCurrent(); engine != nullptr && GetFileSystem().FileExists(image))
    {
        engine->LoadFont(BackgroundSheet, image);
        layout.CreateFrame(Picture, GFrameKinds::KindImage, Frame, 0, 0, Width, Height, ANCHOR_LEFT | ANCHOR_TOP);
        layout.SetImageKeepSize(Picture, BackgroundSheet, 0);
        layout.SetColor(Picture, 0xFFFFFFFFu);
    }
    if (IsCoop())
        Multiplayer->SetPromotionListener(this);

    const int32 areas[2] = {AreaStats, AreaLists};
    // The two area widgets only supply position and size. Each is hidden once a tinted frame has
    // been made over the same rectangle.
    for (int32 i = 0; i < 2; ++i)
    {
        GWidget* area = GetChild(areas[i]);
        layout.CreateFrame(Backdrops[i], GFrameKinds::KindImage, Frame, area->GetX(), area->GetY(),
                           area->GetWidth(), area->GetHeight(), ANCHOR_LEFT | ANCHOR_TOP);
        layout.SetColor(Backdrops[i], kBackdropColor);
        area->Show(false);
    }
    // The frames made above would cover the form's own widgets, so those are raised again. They
    // are raised from last to first, which leaves the first child on top. The children are
    // gathered into a vector because the sibling links are followed forwards here. The hero lists
    // are inserted later and take no part in this.
    std::vector<GWidget*> children;
    for (GWidget* child = FirstChild; child != nullptr; child = child->GetNextSibling())
        children.push_back(child);
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        if ((*child)->GetFrame() != 0)
            layout.BringToFront((*child)->GetFrame());
    const uint32 sheet = GameResources::GetSheet(GameResources::HeroIconsInfo);
    // Both lists are members of the view, inserted as children by address. The candidates are
    // sorted by name, while the roster list keeps the roster's order.
    InsertChild(&CandidateList);
    CandidateList.SetRect(kCandidateX, kListY, kListWidth, 0);
    CandidateList.Create(sheet, kRows, GHeroList::SortByName, true);
    InsertChild(&RosterList);
    RosterList.SetRect(kRosterX, kListY, kListWidth, 0);
    RosterList.Create(sheet, kRows, GHeroList::SortByRoster, true);

    FillTexts(success);
    FillStatistics(objectives);
    // The hero lists were created after the widgets were raised, so these two have to be raised
    // once more to lie in front of them.
    for (int32 id : {int32(FrontCandidates), int32(FrontRoster)})
        layout.BringToFront(GetChild(id)->GetFrame());
    Show(false);

    // With no campaign the difficulty counts as 1, so a lost mission still offers the easy
    // restart. Only difficulty 2 withholds it.
    const GCampaign* campaign = GetCurrentCampaign();
    const int32 difficulty = campaign != nullptr ? campaign->GetDifficulty() : 1;
    // Four cases, tested in this order: a multiplayer game that is not co-op offers none of the
    // four buttons, whatever the result; a lost mission offers the restarts and load; a won
    // mission with no next map offers none; a won mission that leads on may offer a promotion.
    // Only the last case fills the hero lists.
    if (Multiplayer != nullptr && !Multiplayer->IsCoop())
        for (int32 id : kOffers)
            ShowChild(this, id, false);
    else if (!success)
    {
        ShowChild(this, ButtonRestartEasy, difficulty != 2);
        ShowChild(this, ButtonRestart, true);
        ShowChild(this, ButtonLoad, true);
        ShowChild(this, ButtonLeave, false);
    }
    else if (!hasNextMap)
        for (int32 id : kOffers)
            ShowChild(this, id, false);
    else
    {
        // The leave button is not touched in this case and keeps the state the form gave it.
        for (int32 id : {int32(ButtonRestart), int32(ButtonLoad), int32(ButtonRestartEasy)})
            ShowChild(this, id, false);
        if (Roster() != nullptr)
        {
            // The roster must be updated before candidates are sought: a hero who fell in this
            // mission loses his name here, and only unnamed entries are open for promotion.
            UpdateRoster();
            FindCandidates();
        }
    }
    // Taken before the co-op block below changes the same buttons, otherwise OnPartnerScreen would
    // restore the waiting state instead of the offers.
    for (int32 i = 0; i < 4; ++i)
        Remembered[i] = GetChild(kOffers[i])->IsVisible();

    // Roster rows alone are not enough to show the lists. With nobody to promote, both lists,
    // their buttons and the backdrops disappear together.
    const bool candidates = CandidateList.GetItemCount() > 0;
    if (candidates)
        ApplyButtonRules();
    else
    {
        CandidateList.Show(false);
        RosterList.Show(false);
        for (int32 id : {int32(ButtonPromote), int32(ButtonUndo), int32(FrontCandidates), int32(FrontRoster)})
            ShowChild(this, id, false);
        for (uint32 backdrop : Backdrops)
            layout.SetVisible(backdrop, false);
    }

    if (IsCoop())
    {
        EnableChild(this, ButtonLoad, false);
        // The host waits only if the partner has not yet reached this screen. With candidates
        // present the controls stay visible but disabled; without them the continue button is
        // hidden as well. OnPartnerScreen reverses either state.
        if (Multiplayer->IsHost())
        {
            if (Multiplayer->GetPartnerScreen() != HeroScreenAction::ScreenPromotion)
            {
                WaitingForPartner = true;
                if (candidates)
                {
                    for (int32 id : {int32(ButtonPromote), int32(ButtonUndo), int32(ButtonContinue),
                                     int32(ButtonRestart), int32(ButtonRestartEasy), int32(ButtonLeave)})
                        EnableChild(this, id, false);
                    CandidateList.Enable(false);
                    RosterList.Enable(false);
                }
                else
                {
                    ShowChild(this, ButtonContinue, false);
                    for (int32 id : kOffers)
                        EnableChild(this, id, false);
                }
            }
        }
        else
        {
            // The partner does not decide anything, so his decision buttons are hidden and his
            // lists disabled. The lists still change as the host's actions are replayed, and the
            // leave button is the one he is given.
            WaitingForPartner = true;
            if (candidates)
            {
                for (int32 id : {int32(ButtonPromote), int32(ButtonUndo), int32(ButtonContinue),
                                 int32(ButtonRestart), int32(ButtonRestartEasy)})
                    ShowChild(this, id, false);
                CandidateList.Enable(false);
                RosterList.Enable(false);
            }
            else
                for (int32 id : {int32(ButtonContinue), int32(ButtonRestart), int32(ButtonLoad),
                                 int32(ButtonRestartEasy)})
                    ShowChild(this, id, false);
            ShowChild(this, ButtonLeave, true);
        }
    }
    // A player whose partner has gone can still go on alone.
    if (Multiplayer != nullptr &&
        (Multiplayer->GetSlotHostId(0) == GMultiplayer::kNoHost || Multiplayer->GetSlotHostId(7) == GMultiplayer::kNoHost))
    {
        ShowChild(this, ButtonLeave, true);
        EnableChild(this, ButtonLeave, true);
    }
    // Reported once the lists are filled, since the host's promote and undo actions refer to
    // positions in them.
    if (IsCoop() && !Multiplayer->IsHost())
        Multiplayer->ReportScreenState(Multiplayer->GetLocalSlot(), HeroScreenAction::ScreenPromotion);

    // The name is kept because the destructor has to unload the same sound that is preloaded here.
    MusicName = success ? kSuccessMusic : kFailureMusic;
    if (GIMenuSound* sound = MenuMusic::GetSound())
    {
        sound->PreloadStreamingSound(MusicName.CStr());
        Music = sound->CreateStreamingSound(MusicName.CStr(), 1.0f, 0, true);
    }
    SetFocusedChild(nullptr);
    SetFocus();
    // Modal is set only when a window really took the form, so that Dismiss knows whether there is
    // something to undo.
    if (GWindow* window = GetWindow())
    {
        window->SetFormModal(this, false);
        Modal = true;
    }
}

// The stream is destroyed and the finished sounds collected before the sound data is unloaded, so
// no stream made here is still using that data.
GPromotionView::~GPromotionView()
{
    if (GIMenuSound* sound = MenuMusic::GetSound())
    {
        if (Music != 0)
            sound->DestroyStreamingSound(Music);
        sound->CollectFinishedSounds();
        sound->UnloadStreamingSound(MusicName.CStr());
    }
    Music = 0;
    if (BackgroundSheet != 0)
        if (GIEngine* engine = GEngine::GetCurrent())
            engine->ReleaseFont(BackgroundSheet);
    BackgroundSheet = 0;
}

void GPromotionView::Dismiss()
{
    // The window may have another modal form by now, so the state is released only if this form
    // still holds one of its two modal places. Clearing Modal makes a second call skip this step.
    if (Modal)
        if (GWindow* window = GetWindow())
            if (window->GetModalForm() == this || window->GetLowModalForm() == this)
                window->UnsetFormModal(this);
    Modal = false;
    if (Background != nullptr)
        Background->Activate(false, false, nullptr, true);
    if (IsCoop())
        Multiplayer->SetPromotionListener(nullptr);
}

// Null without a campaign and for the multiplayer kind, which have no promotions. UpdateRoster and
// FindCandidates dereference the result unchecked, so the constructor tests it before calling
// them.
GArray<GHeroInfo>* GPromotionView::Roster() const
{
    GCampaign* campaign = GetCurrentCampaign();
    if (campaign == nullptr || campaign->GetKind() == GCampaign::KindMultiplayer)
        return nullptr;
    return campaign->GetRoster();
}

void GPromotionView::FillTexts(bool success)
{
    GILayout& layout = Layout();
    const GMissionVariables& mission = GetMissionVariables();
    struct Text
    {
        int X, Y, Align;
        GStandardFont Font;
        uint32 Colour;
        GWideString Content;
    };
    Title = Localised(success ? "KEY_GUI_Success" : "KEY_GUI_Failure");
    const GGameLogic* logic = g_GameLogic;
    // Without game logic the elapsed time is worked out from frame 0.
    Elapsed = PromotionRules::ElapsedText(Localised("KEY_GUI_Elapsed"), logic != nullptr ? logic->GetFrame() : 0);
    const Text texts[4] = {
        {40, 30, 0, STD_FONT_LARGE_SHADOWED, kTitleColor, Title},
        {1004, 15, 1, STD_FONT_LARGE_SHADOWED, kTitleColor,
         mission.MissionNameKey.IsEmpty() ? GWideString() : Localised(mission.MissionNameKey.CStr())},
        {1004, 43, 1, STD_FONT_MEDIUM_SHADOWED, kTitleColor,
         mission.LocationKey.IsEmpty() ? GWideString() : Localised(mission.LocationKey.CStr())},
        {535, 60, 0, STD_FONT_MEDIUM_SHADOWED, kElapsedColor, Elapsed},
    };
    // A frame is created even for an empty text, so the title is at index 0 in TextFrames whatever
    // the mission defines. GetTitleFrame depends on that position.
    for (int32 i = 0; i < 4; ++i)
    {
        const Text& t = texts[i];
        layout.CreateFrame(TextFrames[i], GFrameKinds::KindText, Frame, t.X, t.Y, 0, 0, ANCHOR_LEFT | ANCHOR_TOP);
        layout.SetColor(TextFrames[i], t.Colour);
        if (!t.Content.IsEmpty())
            layout.SetText(TextFrames[i], GWidgetResources::GetFont(t.Font), t.Align, t.Content.CStr());
    }
    // The mission's own closing text comes first. The general one is used both when the mission
    // names no key and when its key yields an empty text.
    const GBaseString<char>& key = success ? mission.CongratsKey : mission.NoCongratsKey;
    GWideString text = key.IsEmpty() ? GWideString() : Localised(key.CStr());
    if (text.IsEmpty())
        text = Localised(success ? "KEY_GUI_Congrats" : "KEY_GUI_NoCongrats");
    if (auto* box = dynamic_cast<GTextBox*>(FindChild(TextMission)))
        AddTextLines(*box, text, GetSkin().NormalColor);
}

void GPromotionView::FillStatistics(const GArray<GMissionObjectiveInfo>* objectives)
{
    PromotionRules::GObjectiveCounts counts;
    if (objectives != nullptr)
        counts = PromotionRules::CountObjectives(*objectives);
    SetLabel(this, LabelPrimary, GWideString::Formatted(u"%d/%d", counts.PrimaryDone, counts.Primary));
    SetLabel(this, LabelOptional, GWideString::Formatted(u"%d/%d", counts.OptionalDone, counts.Optional));
    const GWorld* world = GetWorld();
    // Without a world the loss, kill and money labels keep the text from the form; the objective
    // counts have already been set.
    if (world == nullptr)
        return;
    const GPlayer& player = world->GetPlayer(world->GetLocalPlayer());
    const int32 counts4[4] = {player.InfantryLost, player.VehiclesLost, player.InfantryKilled, player.VehiclesKilled};
    // The label ids must stay consecutive and in the order of the array: i = 0 writes label 18,
    // the infantry lost, and i = 3 writes label 21, the vehicles killed.
    for (int32 i = 0; i < 4; ++i)
        SetLabel(this, LabelInfantryLost + i, GWideString::Formatted(u"%d", counts4[i]));
    const int32 money[3] = {player.TotalEarned, player.TotalSpent, player.TotalGiven};
    // The same rule holds for ids 25 to 27: i = 2 puts TotalGiven into LabelPenalties.
    for (int32 i = 0; i < 3; ++i)
        SetLabel(this, LabelEarned + i, GWideString::Formatted(u"$ %d K", money[i]));
}

// Copies the state of each active hero from the world into his roster entry. An entry whose hero
// cannot be read is emptied but keeps its UnitName and Rank, so FindCandidates can offer it again
// for the same kind of unit. If there is no world, active entries are emptied in the same way.
void GPromotionView::UpdateRoster()
{
    GWorld* world = GetWorld();
    for (GHeroInfo& entry : *Roster())
    {
        if (!entry.Active)
            continue;
        if (world != nullptr && WorldHeroes::ReadHeroState(*world, entry.ActiveIndex, entry.Hero))
            continue;
        // The hero fell: he leaves the roster's heroes, his rank stays.
        entry.Active = false;
        entry.Hero.HeroName = GBaseString<GWChar>();
        entry.Hero.XP = 0;
        entry.Hero.SkillPoints = 0;
        entry.Hero.KnownSkills.Clear();
    }
}

// Works in two passes. The first lists the roster and collects one open slot for each kind of
// unit; the second looks for a soldier in the world to fill each slot. Key figures and entries
// without a prototype appear in neither list.
void GPromotionView::FindCandidates()
{
    GArray<GHeroInfo>& roster = *Roster();
    Slots.Clear();
    for (int32 i = 0; i < roster.GetCount(); ++i)
    {
        const GHeroInfo& entry = roster[i];
        const GPUnit* prototype = FindPrototype(entry.Hero.UnitName);
        if (prototype == nullptr || entry.KeyFigure)
            continue;
        RosterList.AddHero(prototype->HeroPicture, prototype->DisplayName.CStr(), i, entry.Hero, true);
        if (!entry.Hero.HeroName.IsEmpty())
            continue;
        bool known = false;
        // Only the first unnamed entry of a unit kind becomes a slot. If entries 0, 1 and 2 are
        // unnamed and hold units A, A and B, the slots are 0 and 2, so the same best soldier is
        // not offered twice.
        for (const GPromotionSlot& slot : Slots)
            known = known || roster[slot.RosterIndex].Hero.UnitName.Compare(entry.Hero.UnitName, true) == 0;
        if (!known)
            Slots.Add(GPromotionSlot{i});
    }
    GWorld* world = GetWorld();
    const GCampaign* campaign = GetCurrentCampaign();
    // Leaving here keeps the roster rows but yields no candidates, and the constructor then hides
    // both lists.
    if (world == nullptr || campaign == nullptr)
        return;
    const GGameVariables& variables = GetGameVariables();
    for (const GPromotionSlot& slot : Slots)
    {
        const GHeroInfo& entry = roster[slot.RosterIndex];
        const PromotionRules::GCandidate best = PromotionRules::FindBestSoldier(*world, entry.Hero.UnitName.CStr());
        // A negative unit means that the world holds no suitable soldier of this kind. One who is
        // found must still have enough experience for the campaign's difficulty.
        if (best.Unit < 0 || !PromotionRules::PassesDifficulty(campaign->GetDifficulty(), best.XP, variables))
            continue;
        const GBaseString<char> base =
            PromotionRules::BaseName(world->GetUnit(best.Unit)->GetPrototype()->FileName.CStr());
        // The hero starts from fixed values, not from the soldier's own experience: XP is set to
        // XpLevel_4, with one skill point and rank 1. The soldier's XP served only for the check
        // above.
        GHeroBaseInfo hero;
        hero.UnitName = entry.Hero.UnitName;
        hero.HeroName = WorldHeroes::PickHeroName(*world, roster, base.CStr(), false);
        hero.XP = variables.XpLevel_4;
        hero.SkillPoints = 1;
        hero.Rank = 1;
        // Cannot be null here, because a slot is made only from an entry whose prototype was found
        // in the first pass.
        const GPUnit* prototype = FindPrototype(entry.Hero.UnitName);
        // The candidate carries the roster index of its slot; OnPromote uses that index to find
        // the row to replace.
        CandidateList.AddHero(prototype->HeroPicture, prototype->DisplayName.CStr(), slot.RosterIndex, hero, false);
    }
}

// While a promotion is pending no second one can be made, so at most one of the two buttons is
// enabled.
void GPromotionView::ApplyButtonRules()
{
    EnableChild(this, ButtonPromote, !Pending && CandidateList.GetSelection() >= 0);
    // Undo gives back the pending promotion wherever the roster list's
    // selection is.
    EnableChild(this, ButtonUndo, Pending);
}

void GPromotionView::Send(uint32 code, uint32 parameter)
{
    if (Parent != nullptr)
        Parent->NotifyParents(code, parameter);
}

// Acts as a press of the button, so a double click takes the same path through OnCommand and a
// co-op host's partner is told of it too.
void GPromotionView::Click(int32 button)
{
    if (GWidget* child = FindChild(button))
        child->NotifyParents(ButtonCode::Click, 0);
}

// Swaps the candidate into the roster list but leaves the campaign roster alone. It also runs for
// replayed actions, so the position is checked here and not taken as valid.
void GPromotionView::OnPromote(int32 candidateIndex, int32 rosterSelection)
{
    if (candidateIndex < 0)
        return;
    if (Pending || candidateIndex >= CandidateList.GetItemCount())
    {
        GLogger::Warning("Promotion view: ignored promoting candidate %d of %d%s", candidateIndex,
                         CandidateList.GetItemCount(), Pending ? " while one is pending" : "");
        return;
    }
    // Taken by value, because the row it comes from is removed further down.
    const GHeroListItem candidate = CandidateList.GetItem(candidateIndex);
    // The row is found by roster index, not by the list selection. A candidate for roster entry 4
    // may replace row 2 if key figures were left out before it. The old row goes into Saved so
    // that OnDemote can put it back.
    for (int32 i = 0; i < RosterList.GetItemCount(); ++i)
        if (RosterList.GetItem(i).RosterIndex == candidate.RosterIndex)
        {
            PendingPosition = i;
            Saved = RosterList.GetItem(i);
            RosterList.SetItem(i, candidate);
            break;
        }
    CandidateList.RemoveItem(candidateIndex);
    Pending = true;
    EnableChild(this, ButtonPromote, false);
    EnableChild(this, ButtonUndo, rosterSelection >= 0 || Pending);
}

// Reverses OnPromote. The index passed in is only tested for being negative; the row restored is
// the one at PendingPosition, so a replayed undo cannot touch another row.
void GPromotionView::OnDemote(int32 candidateSelection, int32 rosterIndex)
{
    if (rosterIndex < 0)
        return;
    if (!Pending || PendingPosition < 0 || PendingPosition >= RosterList.GetItemCount())
    {
        GLogger::Warning("Promotion view: ignored an undo without a pending promotion");
        return;
    }
    // The promoted row must be copied back to the candidates before Saved overwrites it.
    CandidateList.AddItem(RosterList.GetItem(PendingPosition));
    RosterList.SetItem(PendingPosition, Saved);
    RosterList.SetSelectionSilent(-1);
    Pending = false;
    PendingPosition = -1;
    EnableChild(this, ButtonPromote, candidateSelection >= 0);
    EnableChild(this, ButtonUndo, false);
}

// Ends the debriefing and is the only place where a promotion reaches the campaign roster. Until
// then promoting and undoing change nothing but the lists.
void GPromotionView::OnSelect(int32 buttonId)
{
    if (Pending)
        if (GArray<GHeroInfo>* roster = Roster())
            for (int32 i = 0; i < RosterList.GetItemCount(); ++i)
            {
                const GHeroListItem& item = RosterList.GetItem(i);
                if (item.RosterIndex < 0 || item.RosterIndex >= roster->GetCount())
                    continue;
                GHeroInfo& entry = (*roster)[item.RosterIndex];
                // Every other row was filled from its own roster entry, so their names agree. Only
                // the promoted row has a name where the entry has none, and the search stops
                // there.
                if (entry.Hero.HeroName.IsEmpty() && !item.Hero.HeroName.IsEmpty())
                {
                    entry.Hero = item.Hero;
                    entry.KeyFigure = false;
                    // The new hero is not in the world yet, so the entry is stored as inactive.
                    entry.Active = false;
                    break;
                }
            }
    Pending = false;
    // In co-op the choice is left with the main window as a pending command, 1 for continue and 2
    // for leave, instead of being sent at once.
    if (IsCoop())
    {
        if (GSuperWindow* window = GSuperWindow::Get())
            window->SetPendingCommand(buttonId == ButtonContinue ? 1 : 2);
        return;
    }
    Send(buttonId == ButtonContinue ? Cmd::PendingPH : Cmd::PendingTH, 1);
}

// Ends the wait once the partner has reached this screen; reports of other screens are ignored.
void GPromotionView::OnPartnerScreen(int32 screen)
{
    if (screen != HeroScreenAction::ScreenPromotion)
        return;
    WaitingForPartner = false;
    ShowChild(this, ButtonContinue, true);
    EnableChild(this, ButtonContinue, true);
    // 31, 29 and 32 as the offers left them; the load button stays off.
    for (int32 i : {0, 1, 3})
    {
        ShowChild(this, kOffers[i], Remembered[i]);
        EnableChild(this, kOffers[i], Remembered[i]);
    }
    CandidateList.Enable(true);
    RosterList.Enable(true);
    ApplyButtonRules();
}

// The restart, like the two commands below, does not write a pending promotion to the roster. In
// co-op the three are left with the main window as commands 3, 4 and 5.
void GPromotionView::OnRemoteCommandHQ()
{
    if (IsCoop())
    {
        if (GSuperWindow* window = GSuperWindow::Get())
            window->SetPendingCommand(3);
        return;
    }
    Send(Cmd::PendingQH, 0);
}

void GPromotionView::OnRemoteCommandHR()
{
    if (IsCoop())
    {
        if (GSuperWindow* window = GSuperWindow::Get())
            window->SetPendingCommand(4);
        return;
    }
    Send(Cmd::PendingRH, 0);
}

void GPromotionView::OnRemoteCommandHS()
{
    if (IsCoop())
    {
        if (GSuperWindow* window = GSuperWindow::Get())
            window->SetPendingCommand(5);
        return;
    }
    Send(Cmd::PendingSH, 0);
}

bool GPromotionView::OnCommand(GWidget* sender, uint32 code, uint32)
{
    // Both selections are read before anything runs, since promoting or undoing changes the lists.
    const int32 candidate = CandidateList.GetSelection(), roster = RosterList.GetSelection();
    if (code == ButtonCode::Click)
    {
        const int32 id = ChildId(this, sender);
        const bool host = IsCoopHost();
        const int32 slot = host ? Multiplayer->GetLocalSlot() : 0;
        // Only a co-op host passes its actions on. Each is sent before it is carried out locally,
        // so the positions still describe the lists as they were before the change.
        auto send = [&](int32 action, int32 first, int32 second)
        {
            if (host)
                Multiplayer->PromotionAction(slot, action, first, second, id);
        };
        switch (id)
        {
        case ButtonPromote:
            send(HeroScreenAction::Add, candidate, roster);
            OnPromote(candidate, roster);
            return true;
        case ButtonUndo:
            // The pending promotion's place, whatever is selected.
            send(HeroScreenAction::Remove, candidate, PendingPosition);
            OnDemote(candidate, PendingPosition);
            return true;
        case ButtonContinue:
        case ButtonLeave:
            // Continue and leave share one action; the button id that goes with it tells them
            // apart.
            send(HeroScreenAction::Confirm, 0, 0);
            OnSelect(id);
            return true;
        case ButtonRestart:
            send(HeroScreenAction::RestartHQ, 0, 0);
            OnRemoteCommandHQ();
            return true;
        case ButtonLoad:
            send(HeroScreenAction::LoadHR, 0, 0);
            OnRemoteCommandHR();
            return true;
        case ButtonRestartEasy:
            send(HeroScreenAction::RestartEasyHS, 0, 0);
            OnRemoteCommandHS();
            return true;
        default:
            return false;
        }
    }
    // List events only adjust the buttons or stand in for a click, so they are still reported as
    // not handled.
    if (code == ListCode::Selected && (sender == &CandidateList || sender == &RosterList))
        ApplyButtonRules();
    else if (code == ListCode::DoubleClick && sender == &CandidateList && !Pending)
        Click(ButtonPromote);
    else if (code == ListCode::DoubleClick && sender == &RosterList && Pending)
        Click(ButtonUndo);
    return false;
}

// Every key is taken, so none goes on to whatever lies behind the debriefing.
bool GPromotionView::OnKeyDown(uint32, int)
{
    return true;
}

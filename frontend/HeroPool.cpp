/*
 * Lets the player move heroes between a pool list and a squad list before a mission and creates
 * the chosen ones in the world. The constructor builds the lists from the campaign roster,
 * OnCommand routes button and list messages to the add, remove and confirm steps, and OnConfirm
 * creates units from the roster. The entries' Active flags link these stages: every move between
 * the lists must update them, since OnConfirm never looks at the lists. In co-op the host passes
 * its button actions to Multiplayer and waits for the partner's screen to be ready.
 */
#include "frontend/HeroPool.h"
#include "frontend/FormChildren.h"

#include "core/base/Logger.h"
#include "engine/include/LayoutTypes.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/units/roster/WorldHeroes.h"
#include "game/view/hud/GameResources.h"
#include "game/world/state/Campaign.h"
#include "game/world/map/MissionVariables.h"
#include "game/world/base/World.h"
#include "gui/Window.h"
#include "platform/Events.h"

GHeroPool::GHeroPool(GWidget* holder, GWidget* parent, bool missionStarted, GMultiplayer* multiplayer)
    : Multiplayer(multiplayer)
{
    holder->InsertChild(this);
    CreateFromFile(kX, kY, kFormFile, parent != nullptr ? parent->GetForm() : nullptr);
    if (IsCoop())
        Multiplayer->SetHeroPoolListener(this);
    // Starts true and is cleared by ReadRoster as soon as it lists a hero who is not a key figure.
    NothingToChoose = true;
    WaitingForPartner = false;
    SetFocus();
    GILayout& layout = Layout();
    const int32 areas[2] = {AreaInfo, AreaLists};
    for (int32 i = 0; i < 2; ++i)
    {
        // The area widgets of the form serve only as templates: their rectangles place the tinted
        // backdrops, then they are hidden.
        GWidget* area = GetChild(areas[i]);
        layout.CreateFrame(Backdrops[i], GFrameKinds::KindImage, Frame, area->GetX(), area->GetY(),
                           area->GetWidth(), area->GetHeight(), ANCHOR_LEFT | ANCHOR_TOP);
        layout.SetColor(Backdrops[i], kBackdropColor);
        area->Show(false);
    }
    // A limit from the map: a negative one allows no hero.
    const int32 limit = GetMissionVariables().MaxHeroes;
    MaxHeroes = limit > 0 ? limit : 0;
    GWindow* window = GetWindow();
    if (MaxHeroes == 0 || missionStarted)
    {
        for (int32 id : {int32(ButtonAdd), int32(ButtonRemove), int32(FrontPool), int32(FrontSquad)})
            ShowChild(this, id, false);
        for (uint32 backdrop : Backdrops)
            layout.SetVisible(backdrop, false);
        ChoiceOffered = false;
        if (window != nullptr)
        {
            window->SetFormModal(this, false);
            Modal = true;
        }
        // NothingToChoose is still true on this path and the roster was not read, so a later
        // OnConfirm creates no units and only notifies the parent.
        return;
    }
    const uint32 sheet = GameResources::GetSheet(GameResources::HeroIconsInfo);
    InsertChild(&PoolList);
    PoolList.SetRect(kPoolX, kListY, kListWidth, 0);
    PoolList.Create(sheet, kPoolRows, GHeroList::SortByRoster, true);
    InsertChild(&SquadList);
    SquadList.SetRect(kSquadX, kListY, kListWidth, 0);
    // The list shows one row for each allowed hero up to kPoolRows; with a higher limit it still
    // holds MaxHeroes entries.
    SquadList.Create(sheet, MaxHeroes < kPoolRows ? MaxHeroes : kPoolRows, GHeroList::SortNone, true);
    for (int32 id : {int32(FrontPool), int32(FrontSquad)})
        layout.BringToFront(GetChild(id)->GetFrame());
    ReadRoster();
    // A choice needs at least one selectable hero and one place not taken by a locked key figure.
    // With a limit of 2 and two locked figures the lists are hidden even if the pool has heroes.
    if (!NothingToChoose && SquadList.GetLockedCount() < MaxHeroes)
    {
        // Empty slots fill the squad up to MaxHeroes: two heroes with a limit of 5 get three
        // slots. OnAddHero overwrites these slots instead of appending, so it could add nobody
        // without them.
        while (SquadList.GetItemCount() < MaxHeroes)
            SquadList.AddEmptySlot(-1);
        ApplyButtonRules(true, PoolList.GetSelection(), SquadList.GetSelection());
        if (IsCoopHost())
        {
            if (Multiplayer->GetPartnerScreen() != HeroScreenAction::ScreenHeroPool)
            {
                // The host can do nothing until the partner has this screen too. OnPartnerScreen
                // lifts the block, and it runs the button rules again because the states set just
                // above are overridden here.
                WaitingForPartner = true;
                for (int32 id : {int32(ButtonAdd), int32(ButtonRemove), int32(ButtonConfirm)})
                    EnableChild(this, id, false);
                PoolList.Enable(false);
                SquadList.Enable(false);
            }
        }
        else if (IsCoop())
        {
            // The guest sees the lists but has no buttons to act with, and the waiting flag also
            // keeps the Return key from confirming.
            WaitingForPartner = true;
            for (int32 id : {int32(ButtonAdd), int32(ButtonRemove), int32(ButtonConfirm)})
                ShowChild(this, id, false);
            PoolList.Enable(false);
            SquadList.Enable(false);
        }
    }
    else
    {
        ShowChoice(false);
        ChoiceOffered = false;
    }
    // Sent only after the guest's lists are filled, because the host's actions name heroes by
    // their index in those lists.
    if (IsCoop() && !Multiplayer->IsHost())
        Multiplayer->ReportScreenState(Multiplayer->GetLocalSlot(), HeroScreenAction::ScreenHeroPool);
    // From here on the flag only controls OnConfirm. It is cleared even when no choice was
    // offered, so that active key figures still get their units.
    NothingToChoose = false;
    SetFocusedChild(nullptr);
    SetFocus();
    if (window != nullptr)
    {
        window->SetFormModal(this, false);
        Modal = true;
    }
}

GHeroPool::~GHeroPool() = default;

// Undoes what the constructor registered. The modal state is released only if this form still
// holds it, so another form that has become modal since is left alone. The destructor is
// defaulted, so the listener has to be cleared here while the form still exists.
void GHeroPool::Dismiss()
{
    if (Modal)
        if (GWindow* window = GetWindow())
            if (window->GetModalForm() == this || window->GetLowModalForm() == this)
                window->UnsetFormModal(this);
    Modal = false;
    if (IsCoop())
        Multiplayer->SetHeroPoolListener(nullptr);
}

// Null without a campaign and in a multiplayer campaign. Callers must test for it, except
// AddToList, which runs only after ReadRoster has done so.
GArray<GHeroInfo>* GHeroPool::Roster() const
{
    GCampaign* campaign = GetCurrentCampaign();
    if (campaign == nullptr || campaign->GetKind() == GCampaign::KindMultiplayer)
        return nullptr;
    return campaign->GetRoster();
}

const GPUnit* GHeroPool::PrototypeOf(const GHeroInfo& entry)
{
    if (entry.Hero.UnitName.IsEmpty())
        return nullptr;
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    return prototypes != nullptr ? prototypes->FindPrototype(entry.Hero.UnitName.CStr(), true, true) : nullptr;
}

// ActiveIndex can be left over from an earlier unit, so it counts only if the current world's heap
// accepts it.
bool GHeroPool::HasLiveUnit(const GHeroInfo& entry) const
{
    const GWorld* world = GetWorld();
    return world != nullptr && world->UnitHeap.IsValidIndex(entry.ActiveIndex);
}

// The caller must have checked that the roster exists and that the entry has a prototype; both are
// used here without a test.
void GHeroPool::AddToList(GHeroList& list, int32 rosterIndex, bool locked)
{
    const GHeroInfo& entry = (*Roster())[rosterIndex];
    const GPUnit* prototype = PrototypeOf(entry);
    list.AddHero(prototype->HeroPicture, prototype->DisplayName.CStr(), rosterIndex, entry.Hero, locked);
}

void GHeroPool::ReadRoster()
{
    GArray<GHeroInfo>* roster = Roster();
    if (roster == nullptr)
        return;
    for (int32 i = 0; i < roster->GetCount(); ++i)
    {
        const GHeroInfo& entry = (*roster)[i];
        if (PrototypeOf(entry) == nullptr)
            continue;
        // Key figures go in first, and locked, so they fill the front of the squad. They are added
        // without regard to MaxHeroes, which is why the constructor compares the locked count with
        // it afterwards. One that already has a unit in the world is not listed and takes no
        // place.
        if (entry.KeyFigure && entry.Active && !HasLiveUnit(entry))
            AddToList(SquadList, i, true);
        else if (!entry.KeyFigure && !entry.Active && !entry.Hero.HeroName.IsEmpty())
        {
            AddToList(PoolList, i, false);
            NothingToChoose = false;
        }
    }
    // A second pass, so that heroes who are already active get only the places the key figures
    // left. With a limit of 4, one locked figure and five active heroes, the first three in roster
    // order join the squad; the other two go to the pool and lose their Active flag.
    for (int32 i = 0; i < roster->GetCount(); ++i)
    {
        GHeroInfo& entry = (*roster)[i];
        if (!entry.Active || entry.KeyFigure || entry.Hero.HeroName.IsEmpty() || PrototypeOf(entry) == nullptr)
            continue;
        if (SquadList.GetItemCount() < MaxHeroes)
            AddToList(SquadList, i, false);
        else
        {
            AddToList(PoolList, i, false);
            entry.Active = false;
        }
        NothingToChoose = false;
    }
}

void GHeroPool::ShowChoice(bool shown)
{
    for (int32 id : {int32(ButtonAdd), int32(ButtonRemove), int32(FrontPool), int32(FrontSquad)})
        ShowChild(this, id, shown);
    PoolList.Show(shown);
    SquadList.Show(shown);
    for (uint32 backdrop : Backdrops)
        Layout().SetVisible(backdrop, shown);
}

// Squad positions from the hero count upwards are empty slots, so Remove needs a selection below
// that count. With addNeedsSelection false, Add stays enabled while there is room even if nothing
// is selected in the pool; OnAddHero ignores a negative index.
void GHeroPool::ApplyButtonRules(bool addNeedsSelection, int32 poolSelection, int32 squadSelection)
{
    const int32 heroes = SquadList.GetHeroCount();
    EnableChild(this, ButtonAdd, heroes < MaxHeroes && (!addNeedsSelection || poolSelection >= 0));
    EnableChild(this, ButtonRemove,
                heroes > SquadList.GetLockedCount() && squadSelection >= 0 && squadSelection < heroes);
}

// Sends the same notification as a real press, so double clicks and the Return key pass through
// OnCommand and reach the co-op partner as well.
void GHeroPool::Click(int32 button)
{
    if (GWidget* child = FindChild(button))
        child->NotifyParents(ButtonCode::Click, 0);
}

void GHeroPool::OnAddHero(int32 poolIndex, int32 squadSelection)
{
    if (poolIndex < 0)
        return;
    // Heroes stand in front of the empty slots without gaps, so their count is also the index of
    // the first free slot: two heroes in a squad of four put the new one at index 2.
    const int32 slot = SquadList.GetHeroCount();
    if (poolIndex >= PoolList.GetItemCount() || slot >= SquadList.GetItemCount())
    {
        GLogger::Warning("Hero pool: ignored adding pool hero %d to a squad of %d (%d heroes)", poolIndex,
                         SquadList.GetItemCount(), slot);
        return;
    }
    const GHeroListItem item = PoolList.GetItem(poolIndex);
    // OnConfirm creates units by this flag, so it must change together with the lists.
    if (GArray<GHeroInfo>* roster = Roster(); roster != nullptr && item.RosterIndex >= 0 &&
                                                item.RosterIndex < roster->GetCount())
        (*roster)[item.RosterIndex].Active = true;
    SquadList.SetItem(slot, item);
    PoolList.RemoveItem(poolIndex);
    ApplyButtonRules(false, PoolList.GetSelection(), squadSelection);
}

void GHeroPool::OnRemoveHero(int32 poolSelection, int32 squadIndex)
{
    if (squadIndex < 0)
        return;
    // Empty slots and locked key figures stay where they are, whatever index arrives.
    if (squadIndex >= SquadList.GetItemCount() || SquadList.GetItem(squadIndex).IsEmptySlot() ||
        SquadList.GetItem(squadIndex).Locked)
    {
        GLogger::Warning("Hero pool: ignored removing squad item %d of %d", squadIndex, SquadList.GetItemCount());
        return;
    }
    const GHeroListItem item = SquadList.GetItem(squadIndex);
    if (GArray<GHeroInfo>* roster = Roster(); roster != nullptr && item.RosterIndex >= 0 &&
                                                item.RosterIndex < roster->GetCount())
        (*roster)[item.RosterIndex].Active = false;
    PoolList.AddItem(item);
    // Removal moves the later heroes up, and the new slot at the end restores the length. Taking
    // index 1 from three heroes in four places leaves two heroes followed by two empty slots.
    SquadList.RemoveItem(squadIndex);
    SquadList.AddEmptySlot(-1);
    const int32 heroes = SquadList.GetHeroCount();
    EnableChild(this, ButtonAdd, heroes < MaxHeroes && poolSelection >= 0);
    // The removed hero's index may now name the one who moved up. After index 2 of three heroes is
    // removed, the count is 2 and the button goes off, since that place is empty.
    EnableChild(this, ButtonRemove, heroes > SquadList.GetLockedCount() && squadIndex < heroes);
}

void GHeroPool::OnConfirm()
{
    if (!NothingToChoose)
        if (GArray<GHeroInfo>* roster = Roster())
            if (GWorld* world = GetWorld())
            {
                // The map's hero slots are taken in order, key figures first.
                int32 counters[2] = {0, 0};
                const int32 player = world->GetLocalPlayer();
                // Both passes share the counters, so the key figures must come first to take the
                // first places. Those who already have a unit are passed over, which avoids
                // creating them twice.
                for (int32 i = 0; i < roster->GetCount(); ++i)
                {
                    GHeroInfo& entry = (*roster)[i];
                    if (!entry.Active || !entry.KeyFigure || HasLiveUnit(entry))
                        continue;
                    entry.ActiveIndex = WorldHeroes::CreateHeroUnit(*world, player, i, counters, entry, true, true);
                    // A negative index means no unit was created; clearing Active keeps the roster
                    // from listing a hero who is not on the map.
                    if (entry.ActiveIndex < 0)
                        entry.Active = false;
                }
                for (int32 i = 0; i < roster->GetCount(); ++i)
                {
                    GHeroInfo& entry = (*roster)[i];
                    if (!entry.Active || entry.KeyFigure)
                        continue;
                    entry.ActiveIndex = WorldHeroes::CreateHeroUnit(*world, player, i, counters, entry, false, true);
                    if (entry.ActiveIndex < 0)
                        entry.Active = false;
                }
            }
    // Sent whether or not any unit was created, so the parent can go on in every case.
    if (Parent != nullptr)
        Parent->NotifyParents(Cmd::PendingPH, 0);
}

void GHeroPool::OnPartnerScreen(int32 screen)
{
    if (screen != HeroScreenAction::ScreenHeroPool)
        return;
    WaitingForPartner = false;
    EnableChild(this, ButtonConfirm, true);
    PoolList.Enable(true);
    SquadList.Enable(true);
    ApplyButtonRules(true, PoolList.GetSelection(), SquadList.GetSelection());
}

bool GHeroPool::OnCommand(GWidget* sender, uint32 code, uint32)
{
    // Read once, before any action, because adding and removing change the lists these indices
    // refer to. The host sends the same values to the partner that it then uses itself.
    const int32 pool = PoolList.GetSelection(), squad = SquadList.GetSelection();
    if (code == ButtonCode::Click)
    {
        const int32 id = ChildId(this, sender);
        const int32 slot = IsCoopHost() ? Multiplayer->GetLocalSlot() : 0;
        switch (id)
        {
        case ButtonAdd:
            if (IsCoopHost())
                Multiplayer->HeroPoolAction(slot, HeroScreenAction::Add, pool, squad);
            OnAddHero(pool, squad);
            return true;
        case ButtonRemove:
            if (IsCoopHost())
                Multiplayer->HeroPoolAction(slot, HeroScreenAction::Remove, pool, squad);
            OnRemoveHero(pool, squad);
            return true;
        case ButtonConfirm:
            if (IsCoopHost())
                Multiplayer->HeroPoolAction(slot, HeroScreenAction::Confirm, 0, 0);
            OnConfirm();
            return true;
        default:
            return false;
        }
    }
    const bool fromPool = sender == &PoolList, fromSquad = sender == &SquadList;
    if (code == ListCode::Selected && (fromPool || fromSquad))
        ApplyButtonRules(true, pool, squad);
    else if (code == ListCode::DoubleClick && fromPool)
    {
        // The same condition that enables the Add button, tested again because Click does not look
        // at the button's state.
        if (SquadList.GetHeroCount() < MaxHeroes && pool >= 0)
            Click(ButtonAdd);
    }
    else if (code == ListCode::DoubleClick && fromSquad)
    {
        const int32 heroes = SquadList.GetHeroCount();
        if (heroes > SquadList.GetLockedCount() && squad >= 0 && squad < heroes)
            Click(ButtonRemove);
    }
    return false;
}

bool GHeroPool::OnKeyDown(uint32 virtualKey, int)
{
    if (virtualKey == Platform::VkReturn && !WaitingForPartner)
        Click(ButtonConfirm);
    // Every key counts as handled, including those that do nothing here.
    return true;
}

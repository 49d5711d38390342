// The hero pool and the promotion view on the recording back end, over the
// game view of a loaded scenario. Hero pool: the two-pass roster, locked
// key figures, the button rules, add, remove and confirm with the heroes'
// units made from the map's hero slots, the view's start of play after
// "PH00". Promotion view: the offers by case, the roster update, the
// candidates, promote, undo and continue. Both with the co-operative pair
// where the partner replays the host's actions by list position.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../game/units/FakeUnitPrototypes.h"
#include "core/time/Timer.h"
#include "core/dstruct/Localizer.h"
#include "frontend/gameview/GameViewForm.h"
#include "frontend/HeroPool.h"
#include "frontend/LoadForm.h"
#include "frontend/MenuBackground.h"
#include "frontend/PromotionView.h"
#include "frontend/ShellTestSupport.h"
#include "game/entities/Descriptors.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/state/Campaign.h"
#include "game/world/base/HeroPlacement.h"
#include "game/world/map/MissionVariables.h"
#include "game/world/base/World.h"
#include "gui/Button.h"
#include "gui/TextBox.h"
#include "platform/Events.h"

namespace
{
// Start and the first test both load this map. The tests rely on it allowing no hero: no pool then
// opens by itself, and each pool under test is made by Open with a limit of its own.
constexpr const char* kScenario = "maps/scenario/Alder Ridge.map";

// Only the game view is a real form here; the other screens keep what GFakeScreenFactory makes.
// Start casts the shell's game view to GGameViewForm and would return null with any other kind of
// view.
class GViewScreens : public GFakeScreenFactory
{
public:
    using GFakeScreenFactory::GFakeScreenFactory;
    GGameView* CreateGameView() override { return new GGameViewForm(); }
};

// Records which slot unit each hero was placed on.
struct RecordingPlacement : GIHeroPlacement
{
    // One entry per call, in call order: the slot unit's script id, the hero's name and " key" for
    // a key figure, as in "Hero 0 K key". The order matters to the confirm test, which compares
    // the whole vector.
    std::vector<std::string> Calls;
    // Gives the slot unit's own index back, so the slot unit itself counts as the hero's unit and
    // the roster entry can get a valid ActiveIndex. The index must name an existing unit, as the
    // result of GetUnit is used without a check.
    int32 PlaceHeroUnit(GWorld& world, int32 unitIndex, const GHeroInfo& hero, bool keyFigure) override
    {
        Calls.push_back(std::string(world.GetUnit(unitIndex)->ScriptID.CStr()) + " " +
                        GBaseString<char>(hero.Hero.HeroName).CStr() + (keyFigure ? " key" : ""));
        return unitIndex;
    }
};

std::string ToText(const GWideString& text) { return GBaseString<char>(text).CStr(); }

// The unit name is the ranger prototype that SetUp registers. An empty name makes a nameless
// soldier, which the pool must not treat as a hero.
GHeroInfo Entry(const char16_t* name, bool keyFigure, bool active)
{
    GHeroInfo entry;
    entry.Hero.UnitName = "units/ranger.unit";
    entry.Hero.HeroName = GWideString(name);
    entry.KeyFigure = keyFigure;
    entry.Active = active;
    return entry;
}

// Runs hero pools over a real game view. A test calls Start first, then fills Roster, then calls
// Open, because the pool sorts the roster into its lists while it is being built. SetUp and Start
// replace several globals (timer, placement, prototypes, mission variables) with members of the
// fixture or test values, and TearDown has to undo each of them before those members are
// destroyed.
class HeroPoolTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        SetScreenFactory(&RealScreens);
        // The global timer is swapped for a stopped one, so no time runs on during a test. Kept
        // holds the old pointer for TearDown.
        Kept = GTimerInstance;
        Clock = std::make_unique<GTimer>();
        Clock->StopTime();
        GTimerInstance = Clock.get();
        GPInfantryUnit& ranger = Prototypes.Add<GPInfantryUnit>("units/ranger.unit");
        ranger.HeroPicture = 3;
        ranger.DisplayName = u"Ranger";
        SetHeroPlacement(&Placement);
    }
    void TearDown() override
    {
        // Pools still open go before ShellTest::TearDown, since they were built on the view and
        // its menu background. A pool passed to Close has already left the vector, so none is
        // deleted twice.
        for (GHeroPool* pool : Pools)
        {
            pool->Dismiss();
            delete pool;
        }
        Pools.clear();
        ShellTest::TearDown();
        // Comes after ShellTest::TearDown, which still runs on the test's timer, and before the
        // member Clock is destroyed, which would leave the global pointer dangling.
        GTimerInstance = Kept;
        SetHeroPlacement(nullptr);
        SetUnitPrototypes(nullptr);
        // Open writes the hero limit into these global settings; resetting them keeps one test's
        // limit out of the next.
        GetMissionVariables() = GMissionVariables();
    }

    // The view on the scenario as a single-player campaign, running at once
    // (the map allows no hero); the test's prototypes and
    // the map's hero slots "Hero 0" to "Hero 5" for the local player.
    GGameViewForm* Start()
    {
        StartShell(1024, 768);
        ReplaceCurrentCampaign(new GSinglePlayerCampaign(kScenario));
        Shell().StartGame(false);
        auto* view = dynamic_cast<GGameViewForm*>(Shell().GetGameView());
        // Null means that the game did not start. Callers must assert on the result before using
        // it, as they go on to dereference the view, its world and the campaign's roster.
        if (view == nullptr || view->GetMission().GetWorld() == nullptr)
            return nullptr;
        // The map allows no hero: no pool opens.
        EXPECT_EQ(view->GetModalSlot(), nullptr);
        // The fakes take over only after StartGame, so the scenario itself is loaded without them
        // and just the units made from here on use the fake prototypes.
        SetUnitPrototypes(&Prototypes);
        GWorld& world = *view->GetMission().GetWorld();
        // Six slots in a row, 4 apart: "Hero 0" stands at x 40 and "Hero 5" at x 60. The script id
        // is what RecordingPlacement writes down, so a test can tell which slot a hero was given.
        for (int i = 0; i < 6; ++i)
        {
            GAUnit descriptor;
            descriptor.Name = "units/ranger.unit";
            descriptor.Player = world.GetLocalPlayer();
            descriptor.Pos = GPoint2(40.0f + float(i) * 4.0f, 40.0f);
            const int32 index = world.CreateUnit(descriptor);
            EXPECT_GE(index, 0);
            if (index >= 0)
                world.GetUnit(index)->ScriptID = GBaseString<char>::Formatted("Hero %d", i);
        }
        // Whatever the start of the game recorded or put on the roster is dropped, so a test sees
        // only its own heroes and placements.
        Placement.Calls.clear();
        GetCurrentCampaign()->GetRoster()->Clear();
        return view;
    }
    // Needs a current campaign, so it is valid only after Start and not after the campaign has
    // ended. Positions in this array are the roster indexes that the tests and the promotion lists
    // refer to.
    GArray<GHeroInfo>& Roster() { return *GetCurrentCampaign()->GetRoster(); }
    // The pool's constructor takes no limit; it comes from the mission variables, which is why
    // MaxHeroes is written before the pool is made. The fixture owns the returned pool until Close
    // or TearDown deletes it.
    GHeroPool* Open(GGameViewForm* view, int32 maxHeroes, bool missionStarted = false,
                    GMultiplayer* multiplayer = nullptr)
    {
        GetMissionVariables().MaxHeroes = maxHeroes;
        auto* pool = new GHeroPool(view->GetMenuBackground(), view, missionStarted, multiplayer);
        Pools.push_back(pool);
        return pool;
    }
    // For a test that needs the pool gone before its end, such as one that opens several in turn.
    // The pool must come from Open and still be in the vector, because erase needs an element that
    // find has really found.
    void Close(GHeroPool* pool)
    {
        pool->Dismiss();
        delete pool;
        Pools.erase(std::find(Pools.begin(), Pools.end(), pool));
    }
    // Writes a list as one string for comparison: names joined by commas, "-" for an empty slot
    // and "*" after a locked entry. "K*,Q,-,-" is a locked K, then Q, then two free slots.
    static std::string Names(GHeroList& list)
    {
        std::string out;
        for (int32 i = 0; i < list.GetItemCount(); ++i)
        {
            const GHeroListItem& item = list.GetItem(i);
            out += (i > 0 ? "," : "") +
                   (item.IsEmptySlot() ? std::string("-") : std::string(GBaseString<char>(item.Hero.HeroName).CStr())) +
                   (item.Locked ? "*" : "");
        }
        return out;
    }
    static bool Shown(GHeroPool* pool, int32 id) { return pool->GetChild(id)->IsVisible(); }
    static bool Enabled(GHeroPool* pool, int32 id) { return pool->GetChild(id)->IsEnabled(); }
    // Sends the click notification directly, with no mouse event. Press does not look at the
    // button's state, so a test that cares whether the button could be used checks Enabled first.
    static void Press(GHeroPool* pool, int32 id)
    {
        pool->GetChild(id)->NotifyParents(ButtonCode::Click, 0);
    }
    // One digit per roster entry in roster order: "1010" means that the entries at 0 and 2 are
    // active.
    std::string Actives()
    {
        std::string out;
        for (const GHeroInfo& entry : Roster())
            out += entry.Active ? "1" : "0";
        return out;
    }

    GViewScreens RealScreens{&Calls};
    std::unique_ptr<GTimer> Clock;
    GTimer* Kept = nullptr;
    FakePrototypes Prototypes;
    RecordingPlacement Placement;
    // Owning pointers: each pool that Open makes stays here until it is deleted.
    std::vector<GHeroPool*> Pools;
};
} // namespace

// A map that allows no hero has nothing to choose: the view opens no blank
// pool page with only Continue but starts the mission at once, as Continue
// would have.
TEST_F(HeroPoolTest, AMapThatAllowsNoHeroStartsWithoutABlankPool)
{
    // Start is not used here, because the checks are about the state that StartGame itself leaves,
    // before prototypes, slot units or the roster are touched.
    StartShell(1024, 768);
    ReplaceCurrentCampaign(new GSinglePlayerCampaign(kScenario));
    Shell().StartGame(false);
    auto* view = dynamic_cast<GGameViewForm*>(Shell().GetGameView());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetMission().GetLogic(), nullptr);
    EXPECT_EQ(view->GetModalSlot(), nullptr);
    EXPECT_EQ(Shell().GetModalForm(), nullptr);
    EXPECT_EQ(GetCurrentCampaign()->MapState, GCampaign::MapRunning);
    // The logic's speed and the view's requested speed must agree. A logic speed of 0 would mean
    // that the mission was still paused, waiting for a confirm that nobody is asked for.
    EXPECT_EQ(view->GetMission().GetLogic()->GetSpeed(), 1);
    EXPECT_EQ(view->RequestedSpeed, 1);
}

// The pool itself, opened on such a map, says it offers no choice: only
// the confirm button shows.
TEST_F(HeroPoolTest, APoolWithNothingToPickOffersNoChoice)
{
    GGameViewForm* view = Start();
    ASSERT_NE(view, nullptr);
    GHeroPool* pool = Open(view, 0);
    EXPECT_FALSE(pool->OffersChoice());
    EXPECT_FALSE(Shown(pool, GHeroPool::ButtonAdd));
    EXPECT_FALSE(Shown(pool, GHeroPool::ButtonRemove));
    EXPECT_TRUE(Shown(pool, GHeroPool::ButtonConfirm));
    // With nothing to choose the pool list is not even a child of the form, rather than a hidden
    // child; the next test's ListsShown check takes both conditions into account.
    EXPECT_EQ(pool->GetPoolList().GetParent(), nullptr);
}

// Each case fills the roster, opens a pool and compares both lists and the active flags. With a
// limit of 4 and the roster P, K (key), a nameless one and Q (active), K is locked into the first
// slot, Q follows, two slots stay empty, P is left in the pool and the nameless entry appears
// nowhere.
TEST_F(HeroPoolTest, RosterIsReadInTwoPasses)
{
    GGameViewForm* view = Start();
    ASSERT_NE(view, nullptr);
    struct Case
    {
        const char* Name;
        int32 MaxHeroes;
        std::vector<GHeroInfo> Roster;
        const char* Pool;
        const char* Squad;
        // Active flags after the pool is built, in the form Actives gives. They show that building
        // a pool can change the roster: with five active heroes and a limit of 3, "11100" means
        // that D and E lost their flags.
        const char* ActiveAfter;
        bool ListsShown;
    };
    // The last case differs from the first: a limit of -2 leaves both lists empty, yet P's active
    // flag stays set, so a map without a choice does not take heroes out of the squad.
    const Case cases[] = {
        {"active heroes beyond the limit go back to the pool",
         3,
         {Entry(u"A", false, true), Entry(u"B", false, true), Entry(u"C", false, true), Entry(u"D", false, true),
          Entry(u"E", false, true)},
         "D,E",
         "A,B,C",
         "11100",
         true},
        {"key figures first and locked; a nameless soldier is no hero",
         4,
         {Entry(u"P", false, false), Entry(u"K", true, true), Entry(u"", false, false), Entry(u"Q", false, true)},
         "P",
         "K*,Q,-,-",
         "0101",
         true},
        {"key figures only: listed but nothing to choose",
         3,
         {Entry(u"K", true, true), Entry(u"L", true, true)},
         "",
         "K*,L*",
         "11",
         false},
        {"as many key figures as the limit",
         1,
         {Entry(u"K", true, true), Entry(u"P", false, false)},
         "P",
         "K*",
         "10",
         false},
        {"a negative limit counts as none", -2, {Entry(u"P", false, true)}, "", "", "1", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Roster().Clear();
        for (const GHeroInfo& entry : c.Roster)
            Roster().Add(entry);
        GHeroPool* pool = Open(view, c.MaxHeroes);
        EXPECT_EQ(Names(pool->GetPoolList()), c.Pool);
        EXPECT_EQ(Names(pool->GetSquadList()), c.Squad);
        EXPECT_EQ(Actives(), c.ActiveAfter);
        // True only when the list is both visible and attached to the pool. Visibility alone would
        // not do, since a list without a parent is not on the screen whatever its own flag says.
        EXPECT_EQ(pool->GetPoolList().IsVisible() && pool->GetPoolList().GetParent() == pool, c.ListsShown);
        EXPECT_EQ(Shown(pool, GHeroPool::ButtonAdd), c.ListsShown);
        EXPECT_EQ(Shown(pool, GHeroPool::FrontPool), c.ListsShown);
        EXPECT_TRUE(Shown(pool, GHeroPool::ButtonConfirm));
        EXPECT_EQ(Shell().GetModalForm(), pool);
        // The open pool is the shell's modal form, so it is closed before the next round opens
        // another.
        Close(pool);
    }
}

// K is a key figure and holds one of the three slots, which leaves room for two of A, B and C. The
// steps build on each other: a change to one of them shifts the positions that the later ones use.
TEST_F(HeroPoolTest, AddRemoveAndTheButtonRules)
{
    GGameViewForm* view = Start();
    ASSERT_NE(view, nullptr);
    Roster().Add(Entry(u"K", true, true));
    Roster().Add(Entry(u"A", false, false));
    Roster().Add(Entry(u"B", false, false));
    Roster().Add(Entry(u"C", false, false));
    GHeroPool* pool = Open(view, 3);
    GHeroList& poolList = pool->GetPoolList();
    GHeroList& squad = pool->GetSquadList();
    EXPECT_EQ(Names(poolList), "A,B,C");
    EXPECT_EQ(Names(squad), "K*,-,-");
    EXPECT_FALSE(Enabled(pool, GHeroPool::ButtonAdd)) << "no pool selection";
    EXPECT_FALSE(Enabled(pool, GHeroPool::ButtonRemove)) << "only a key figure";

    // Adding fills the first empty slot; the add button stays on while
    // the squad has room.
    ASSERT_TRUE(poolList.SetSelectionSilent(1));
    // The selection was set silently, so the test hands the pool the Selected command itself
    // before it looks at the buttons.
    pool->OnCommand(&poolList, ListCode::Selected, 1);
    EXPECT_TRUE(Enabled(pool, GHeroPool::ButtonAdd));
    Press(pool, GHeroPool::ButtonAdd);
    EXPECT_EQ(Names(poolList), "A,C");
    EXPECT_EQ(Names(squad), "K*,B,-");
    // K at roster index 0 and B at 2 are active; A and C are not. The flags follow the squad at
    // once, before any confirm.
    EXPECT_EQ(Actives(), "1010");
    EXPECT_TRUE(Enabled(pool, GHeroPool::ButtonAdd));
    // A double click on a pool hero adds it: the squad is full.
    ASSERT_TRUE(poolList.SetSelectionSilent(0));
    pool->OnCommand(&poolList, ListCode::DoubleClick, 0);
    EXPECT_EQ(Names(squad), "K*,B,A");
    EXPECT_FALSE(Enabled(pool, GHeroPool::ButtonAdd));
    pool->OnCommand(&poolList, ListCode::DoubleClick, 0);
    EXPECT_EQ(Names(squad), "K*,B,A") << "no room: the double click adds nothing";

    // Removing puts the hero back (in roster order) and appends a slot.
    ASSERT_TRUE(squad.SetSelectionSilent(1));
    pool->OnCommand(&squad, ListCode::Selected, 1);
    EXPECT_TRUE(Enabled(pool, GHeroPool::ButtonRemove));
    Press(pool, GHeroPool::ButtonRemove);
    // B left position 1, so A moved up into it and the free slot went to the end. Free slots
    // therefore stay behind the heroes, and positions taken before a removal no longer hold after
    // it.
    EXPECT_EQ(Names(squad), "K*,A,-");
    EXPECT_EQ(Names(poolList), "B,C");
    EXPECT_EQ(Actives(), "1100");
    // A key figure cannot be selected, so never removed.
    EXPECT_FALSE(squad.SetSelectionSilent(0));
    // Positions outside the lists (a partner's replay) change nothing.
    pool->OnAddHero(7, 0);
    pool->OnRemoveHero(0, 9);
    pool->OnRemoveHero(0, 0); // the key figure
    pool->OnRemoveHero(0, 2); // an empty slot
    pool->OnAddHero(-1, 0);
    pool->OnRemoveHero(0, -1);
    // All six calls above must leave both lists as they were: positions past either end, negative
    // ones, the locked key figure and the empty slot.
    EXPECT_EQ(Names(squad), "K*,A,-");
    EXPECT_EQ(Names(poolList), "B,C");
    // An ignored position leaves a line in the log, so that two machines whose lists have come
    // apart can be noticed.
    EXPECT_NE(ReadLog().find("Hero pool: ignored adding pool hero 7"), std::string::npos);
}

// Slots are handed out in order, key figures before the others: K sits at roster index 1 but gets
// "Hero 0", and A from index 0 gets "Hero 1". B is inactive and L already has a unit, so neither
// uses up a slot.
TEST_F(HeroPoolTest, ConfirmCreatesTheActiveHeroesKeyFiguresFirst)
{
    GGameViewForm* view = Start();
    ASSERT_NE(view, nullptr);
    GWorld& world = *view->GetMission().GetWorld();
    Roster().Add(Entry(u"A", false, true));
    Roster().Add(Entry(u"K", true, true));
    Roster().Add(Entry(u"B", false, false));
    // A key figure whose unit lives (a saved game) gets no second one.
    GHeroInfo alive = Entry(u"L", true, true);
    // The first unit in use in the heap serves as L's living unit. Start has just made the slot
    // units, so there is one to find.
    alive.ActiveIndex = world.UnitHeap.FindNextUsed(-1);
    Roster().Add(alive);
    GHeroPool* pool = Open(view, 3);
    // L takes no row in the squad list and does not reduce the limit either: K, A and one free
    // slot still make three.
    EXPECT_EQ(Names(pool->GetSquadList()), "K*,A,-");
    Press(pool, GHeroPool::ButtonConfirm);
    EXPECT_EQ(Placement.Calls, (std::vector<std::string>{"Hero 0 K key", "Hero 1 A"}));
    EXPECT_GE(Roster()[0].ActiveIndex, 0);
    // The stored index must survive the confirm, as it is the entry's only link to the unit that
    // already lives.
    EXPECT_EQ(Roster()[3].ActiveIndex, alive.ActiveIndex);
}

// Two ways to have no choice: a limit of 0 before the mission starts, or a limit of 3 once it has
// started. A is active in both rounds, so an empty placement record shows that confirm really
// skips the placing and did not just find nobody.
TEST_F(HeroPoolTest, NoChoiceCreatesNoHero)
{
    GGameViewForm* view = Start();
    ASSERT_NE(view, nullptr);
    Roster().Add(Entry(u"A", false, true));
    for (bool missionStarted : {false, true})
    {
        SCOPED_TRACE(missionStarted);
        GHeroPool* pool = Open(view, missionStarted ? 3 : 0, missionStarted);
        EXPECT_TRUE(pool->HasNothingToChoose());
        EXPECT_FALSE(Shown(pool, GHeroPool::ButtonAdd));
        EXPECT_FALSE(Layout().IsVisible(pool->GetBackdrop(0)));
        Press(pool, GHeroPool::ButtonConfirm);
        EXPECT_TRUE(Placement.Calls.empty());
        Close(pool);
    }
}

// Two pools and two linked fake multiplayer objects play both machines in one process. The
// partner's list positions mean the same heroes only as long as both lists are equal, so the test
// compares the two pools after a series of actions.
TEST_F(HeroPoolTest, CoopPartnerReplaysTheHostsActionsAfterReportingItsScreen)
{
    GGameViewForm* view = Start();
    ASSERT_NE(view, nullptr);
    Roster().Add(Entry(u"A", false, false));
    Roster().Add(Entry(u"B", false, false));
    Roster().Add(Entry(u"C", false, false));
    GFakeMultiplayer host(&Calls, GMultiplayer::ModeLan), partner(&Calls, GMultiplayer::ModeLan);
    host.Coop = partner.Coop = true;
    partner.LocalSlot = 7;
    // The two sides are linked before any pool opens, because opening the partner's pool already
    // has to reach the host.
    host.Partner = &partner;
    partner.Partner = &host;

    // The host waits for the partner's screen: lists and buttons off,
    // Return does nothing.
    GHeroPool* hostPool = Open(view, 2, false, &host);
    // An open pool enters itself in its multiplayer object, which is how the other side's actions
    // find it.
    EXPECT_EQ(host.HeroPool, hostPool);
    EXPECT_TRUE(hostPool->IsWaitingForPartner());
    EXPECT_FALSE(Enabled(hostPool, GHeroPool::ButtonConfirm));
    EXPECT_FALSE(hostPool->GetPoolList().IsEnabled());
    hostPool->OnKeyDown(Platform::VkReturn, 0x1C);
    EXPECT_TRUE(Placement.Calls.empty());

    // One window stands for both machines: one modal form at a time.
    Shell().UnsetFormModal(hostPool);
    // Opening this pool is what reports the partner's screen. No further call is needed to end the
    // host's wait, as the checks below show.
    GHeroPool* partnerPool = Open(view, 2, false, &partner);
    EXPECT_TRUE(Logged("mp0 screen 7 2"));
    EXPECT_TRUE(partnerPool->IsWaitingForPartner());
    EXPECT_FALSE(Shown(partnerPool, GHeroPool::ButtonConfirm));
    EXPECT_FALSE(hostPool->IsWaitingForPartner());
    EXPECT_TRUE(Enabled(hostPool, GHeroPool::ButtonConfirm));
    EXPECT_TRUE(hostPool->GetPoolList().IsEnabled());

    // The host's add and remove reach the partner by position.
    ASSERT_TRUE(hostPool->GetPoolList().SetSelectionSilent(2));
    // The lists run A,B,C at first. Adding position 2 puts C in the squad, adding position 0 puts
    // A behind it, and removing squad position 0 sends C back, which leaves "A,-" in the squad and
    // B,C in the pool.
    Press(hostPool, GHeroPool::ButtonAdd);
    EXPECT_TRUE(Logged("mp0 hero pool 0 2 2 -1"));
    ASSERT_TRUE(hostPool->GetPoolList().SetSelectionSilent(0));
    Press(hostPool, GHeroPool::ButtonAdd);
    ASSERT_TRUE(hostPool->GetSquadList().SetSelectionSilent(0));
    Press(hostPool, GHeroPool::ButtonRemove);
    EXPECT_EQ(Names(hostPool->GetSquadList()), "A,-");
    EXPECT_EQ(Names(partnerPool->GetSquadList()), Names(hostPool->GetSquadList()));
    EXPECT_EQ(Names(partnerPool->GetPoolList()), Names(hostPool->GetPoolList()));
    // The partner's own Return does nothing; the host's confirm reaches it.
    partnerPool->OnKeyDown(Platform::VkReturn, 0x1C);
    EXPECT_TRUE(Placement.Calls.empty());
    Press(hostPool, GHeroPool::ButtonConfirm);
    EXPECT_TRUE(Logged("mp0 hero pool 0 1 0 0"));
    // The partner first, then the host: the same hero on the same slot (one
    // world stands for both machines here).
    EXPECT_EQ(Placement.Calls, (std::vector<std::string>{"Hero 0 A", "Hero 0 A"}));
    Close(partnerPool);
    // Closing the pool must clear the entry, or the multiplayer object would be left pointing at a
    // deleted pool.
    EXPECT_EQ(partner.HeroPool, nullptr);
    // The pools go before the multiplayer objects they listen to.
    Close(hostPool);
}

namespace
{
// Adds debriefings to the pool fixture and uses its Start, prototypes and Roster. Units, roster,
// difficulty and mission settings have to be ready before Debrief, since the view updates the
// roster and draws up its candidates while it is being built. The helpers Shown, Enabled and Press
// declared here hide those of the base class, so inside this fixture they take a promotion view.
class PromotionViewTest : public HeroPoolTest
{
protected:
    void SetUp() override
    {
        HeroPoolTest::SetUp();
        KeptVariables = GetGameVariables();
        // Round thresholds the tests can count on: soldiers with 25 or 30 experience pass the
        // third level, one with 19.9 just misses it, and a new hero starts with the 400 of the
        // fourth.
        GetGameVariables().XpLevel_3 = 20;
        GetGameVariables().XpLevel_4 = 400;
        // The ordinary ranger is already registered by HeroPoolTest::SetUp. Roster entries use the
        // "Hero" units, while the soldiers in the world are of the ordinary kind; a soldier can be
        // offered for an entry of the matching hero unit.
        for (const char* name : {"units/ranger Hero.unit", "units/medic Hero.unit", "units/medic.unit"})
        {
            GPInfantryUnit& prototype = Prototypes.Add<GPInfantryUnit>(name);
            prototype.HeroPicture = 4;
        }
        static_cast<GPInfantryUnit*>(Prototypes.ByName["units/ranger Hero.unit"])->DisplayName = u"Ranger Hero";
        static_cast<GPInfantryUnit*>(Prototypes.ByName["units/medic Hero.unit"])->DisplayName = u"Medic Hero";
    }
    void TearDown() override
    {
        // The views go first, while the game view, its objective list and the world they were
        // built on still exist.
        for (GPromotionView* view : Views)
        {
            view->Dismiss();
            delete view;
        }
        Views.clear();
        HeroPoolTest::TearDown();
        GetGameVariables() = KeptVariables;
    }
    // Puts a soldier of the local player into the running world with the given experience. A
    // negative result has already been reported as a failure, but callers must not use it as an
    // index.
    int32 Soldier(GWorld& world, const char* name, float xp)
    {
        GAUnit descriptor;
        descriptor.Name = name;
        descriptor.Player = world.GetLocalPlayer();
        descriptor.Pos = GPoint2(60.0f, 60.0f);
        const int32 index = world.CreateUnit(descriptor);
        EXPECT_GE(index, 0);
        if (index >= 0)
            world.GetUnit(index)->XP = xp;
        return index;
    }
    // Every entry starts with 700 experience and rank 2, values that differ from those of a new
    // hero (400 and rank 1) and of a fallen one (0, rank kept), so a test can tell which rule
    // changed an entry.
    static GHeroInfo Hero(const char* unit, const char16_t* name, bool keyFigure = false, bool active = false)
    {
        GHeroInfo entry;
        entry.Hero.UnitName = unit;
        entry.Hero.HeroName = GWideString(name);
        entry.Hero.XP = 700;
        entry.Hero.Rank = 2;
        entry.KeyFigure = keyFigure;
        entry.Active = active;
        return entry;
    }
    // Builds the view directly instead of through ShowPromotionView, so it stays hidden. It
    // belongs to Views; a test that deletes one itself must also clear the vector, or TearDown
    // would delete it again.
    GPromotionView* Debrief(GGameViewForm* view, bool success, bool hasNextMap, GMultiplayer* multiplayer = nullptr)
    {
        auto* promotion = new GPromotionView(view->GetMenuBackground(), view, success, &view->GetObjectiveList(),
                                             hasNextMap, multiplayer);
        Views.push_back(promotion);
        return promotion;
    }
    static bool Shown(GPromotionView* view, int32 id) { return view->GetChild(id)->IsVisible(); }
    static bool Enabled(GPromotionView* view, int32 id) { return view->GetChild(id)->IsEnabled(); }
    static void Press(GPromotionView* view, int32 id) { view->GetChild(id)->NotifyParents(ButtonCode::Click, 0); }

    GGameVariables KeptVariables;
    std::vector<GPromotionView*> Views;
};
} // namespace

TEST_F(PromotionViewTest, OffersFollowTheVerdictTheNextMapAndTheDifficulty)
{
    GGameViewForm* view = Start();
    ASSERT_NE(view, nullptr);
    struct Case
    {
        const char* Name;
        bool Success, Next;
        int32 Difficulty;
        bool Restart, Load, RestartEasy, Leave;
    };
    const Case cases[] = {
        {"failure", false, true, 1, true, true, true, false},
        {"failure at difficulty 2: no easy restart", false, true, 2, true, true, false, false},
        {"success, last map", true, false, 1, false, false, false, false},
        {"success, a next map", true, true, 1, false, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // Set before the view is built, because the offers are expected to be settled by the time
        // Debrief returns.
        GetCurrentCampaign()->SetDifficulty(c.Difficulty);
        GPromotionView* promotion = Debrief(view, c.Success, c.Next);
        EXPECT_FALSE(promotion->IsVisible()) << "the view shows it";
        EXPECT_EQ(Shown(promotion, GPromotionView::ButtonRestart), c.Restart);
        EXPECT_EQ(Shown(promotion, GPromotionView::ButtonLoad), c.Load);
        EXPECT_EQ(Shown(promotion, GPromotionView::ButtonRestartEasy), c.RestartEasy);
        EXPECT_EQ(Shown(promotion, GPromotionView::ButtonLeave), c.Leave);
        EXPECT_EQ(promotion->GetTitleText(), GLocalizer::Get().Lookup(c.Success ? "KEY_GUI_Success" : "KEY_GUI_Failure"));
        // rfind from position 0 that returns 0 is a test for a prefix: only the label and ": 0:0"
        // are fixed, and whatever follows is left open.
        EXPECT_EQ(ToText(promotion->GetElapsedText()).rfind(ToText(GLocalizer::Get().Lookup("KEY_GUI_Elapsed")) + ": 0:0", 0), 0u);
        EXPECT_STREQ(promotion->GetMusicName().CStr(),
                     c.Success ? "music/mission success.wav" : "music/mission failed.wav");
        EXPECT_EQ(Shell().GetModalForm(), promotion);
        promotion->Dismiss();
        delete promotion;
        // The view was deleted by hand to free the modal slot for the next case, so its dangling
        // pointer is dropped here.
        Views.clear();
    }
}

// One debriefing from start to end. The roster holds K (key) at 0, H (alive) at 1, D (fallen) at
// 2, a nameless ranger at 3 and a nameless medic at 4. The roster list leaves K out, so its row is
// the roster index less one: row 1 is D's entry and row 3 the medic's.
TEST_F(PromotionViewTest, RosterUpdatePromoteUndoPromoteAndContinue)
{
    GGameViewForm* view = Start();
    ASSERT_NE(view, nullptr);
    GWorld& world = *view->GetMission().GetWorld();
    const int32 heroUnit = Soldier(world, "units/ranger Hero.unit", 812.0f);
    static_cast<GInfantryUnit*>(world.GetUnit(heroUnit))->HeroName = u"KEY_H";
    const int32 firstRanger = Soldier(world, "units/ranger.unit", 30.0f);
    // A second ranger with the same experience: he must not add a candidate, as one per kind of
    // unit is offered.
    Soldier(world, "units/ranger.unit", 30.0f);
    Soldier(world, "units/medic.unit", 25.0f);
    Roster().Clear();
    Roster().Add(Hero("units/ranger Hero.unit", u"KEY_K", true, true));
    GHeroInfo alive = Hero("units/ranger Hero.unit", u"KEY_H", false, true);
    // This index links the entry to its living unit. Through it the debriefing finds that H
    // survived and raises his experience from 700 to the unit's 812.
    alive.ActiveIndex = heroUnit;
    Roster().Add(alive);
    Roster().Add(Hero("units/ranger Hero.unit", u"KEY_D", false, true)); // fell: no unit
    Roster().Add(Hero("units/ranger Hero.unit", u""));
    Roster().Add(Hero("units/medic Hero.unit", u""));

    // The roster is updated right here in the constructor, before any button is pressed; the
    // checks that follow read the result.
    GPromotionView* promotion = Debrief(view, true, true);
    // The fallen hero lost his name, experience and skills, kept his rank.
    EXPECT_FALSE(Roster()[2].Active);
    EXPECT_TRUE(Roster()[2].Hero.HeroName.IsEmpty());
    EXPECT_EQ(Roster()[2].Hero.XP, 0);
    EXPECT_EQ(Roster()[2].Hero.Rank, 2);
    EXPECT_EQ(Roster()[1].Hero.XP, 812);
    // The roster list: every entry but the key figure, locked, by index.
    GHeroList& rosterList = promotion->GetRosterList();
    GHeroList& candidates = promotion->GetCandidateList();
    ASSERT_EQ(rosterList.GetItemCount(), 4);
    EXPECT_EQ(rosterList.GetLockedCount(), 4);
    EXPECT_EQ(rosterList.GetItem(0).RosterIndex, 1);
    // One candidate per kind of unnamed roster unit, sorted by name.
    ASSERT_EQ(candidates.GetItemCount(), 2);
    EXPECT_EQ(ToText(candidates.GetItem(0).DisplayName), "Medic Hero");
    EXPECT_EQ(candidates.GetItem(0).RosterIndex, 4);
    const GHeroListItem ranger = candidates.GetItem(1);
    // D's entry at 2 lost its name in the update above, so it now counts as unnamed and comes
    // before the nameless one at 3. The place of a fallen hero is thus the first to be filled.
    EXPECT_EQ(ranger.RosterIndex, 2) << "the first unnamed entry of the kind";
    // Only the start of the name is checked, because the rest is drawn at random.
    EXPECT_EQ(ToText(ranger.Hero.HeroName).rfind("KEY_ranger_", 0), 0u);
    // The value of XpLevel_4, not the 30 the soldier had earned: a new hero is lifted to that
    // level.
    EXPECT_EQ(ranger.Hero.XP, 400);
    EXPECT_EQ(ranger.Hero.SkillPoints, 1);
    EXPECT_EQ(ranger.Hero.Rank, 1);
    (void)firstRanger;
    EXPECT_FALSE(Enabled(promotion, GPromotionView::ButtonPromote));
    EXPECT_FALSE(Enabled(promotion, GPromotionView::ButtonUndo));

    // Promote the medic: his entry's row shows the candidate.
    ASSERT_TRUE(candidates.SetSelectionSilent(0));
    promotion->OnCommand(&candidates, ListCode::Selected, 0);
    EXPECT_TRUE(Enabled(promotion, GPromotionView::ButtonPromote));
    Press(promotion, GPromotionView::ButtonPromote);
    EXPECT_TRUE(promotion->IsPromotionPending());
    EXPECT_EQ(candidates.GetItemCount(), 1);
    // Row 3 is roster index 4, the entry that the medic candidate named as his.
    EXPECT_FALSE(rosterList.GetItem(3).Hero.HeroName.IsEmpty());
    EXPECT_FALSE(Enabled(promotion, GPromotionView::ButtonPromote));
    EXPECT_TRUE(Enabled(promotion, GPromotionView::ButtonUndo));
    // A second promotion while one is pending changes nothing.
    promotion->OnPromote(0, -1);
    EXPECT_EQ(candidates.GetItemCount(), 1);
    // Undo with no roster selection gives the pending one back, and only it.
    ASSERT_EQ(rosterList.GetSelection(), -1);
    Press(promotion, GPromotionView::ButtonUndo);
    EXPECT_FALSE(promotion->IsPromotionPending());
    EXPECT_EQ(candidates.GetItemCount(), 2);
    for (int32 i = 0; i < 4; ++i)
        EXPECT_EQ(rosterList.GetItem(i).Locked, true) << i;
    EXPECT_TRUE(rosterList.GetItem(3).Hero.HeroName.IsEmpty());
    // Promote the ranger and continue: the roster takes him, inactive.
    ASSERT_TRUE(candidates.SetSelectionSilent(1));
    Press(promotion, GPromotionView::ButtonPromote);
    ASSERT_TRUE(promotion->IsPromotionPending());
    // Copied before the continue, after which the test reads only the roster. Row 1 is roster
    // index 2, where the promoted ranger must end up.
    const GWideString name = rosterList.GetItem(1).Hero.HeroName;
    EXPECT_EQ(name, ranger.Hero.HeroName);
    promotion->OnSelect(GPromotionView::ButtonContinue);
    const GHeroInfo& promoted = Roster()[2];
    EXPECT_EQ(promoted.Hero.HeroName, name);
    EXPECT_EQ(promoted.Hero.XP, 400);
    EXPECT_EQ(promoted.Hero.SkillPoints, 1);
    EXPECT_EQ(promoted.Hero.Rank, 1);
    EXPECT_FALSE(promoted.Active);
    EXPECT_FALSE(promoted.KeyFigure);
    // The medic's promotion was undone, so his entry has to be nameless still; the spare ranger
    // entry at 3 was never used. Only what is pending at the continue reaches the roster.
    EXPECT_TRUE(Roster()[4].Hero.HeroName.IsEmpty());
    EXPECT_TRUE(Roster()[3].Hero.HeroName.IsEmpty());
}

// The same soldier with 19.9 experience is judged twice. At difficulty 1 he falls just short of
// the 20 of XpLevel_3 and there is no candidate, so list and button are hidden; at difficulty 0 he
// is offered.
TEST_F(PromotionViewTest, DifficultyOneNeedsTheThirdLevel)
{
    GGameViewForm* view = Start();
    ASSERT_NE(view, nullptr);
    GWorld& world = *view->GetMission().GetWorld();
    Soldier(world, "units/ranger.unit", 19.9f);
    Roster().Clear();
    Roster().Add(Hero("units/ranger Hero.unit", u""));
    GetCurrentCampaign()->SetDifficulty(1);
    GPromotionView* promotion = Debrief(view, true, true);
    EXPECT_EQ(promotion->GetCandidateList().GetItemCount(), 0);
    EXPECT_FALSE(Shown(promotion, GPromotionView::ButtonPromote));
    EXPECT_FALSE(promotion->GetCandidateList().IsVisible());
    // The candidates are drawn up when a view is built, so a changed difficulty needs a new one.
    promotion->Dismiss();
    delete promotion;
    Views.clear();
    GetCurrentCampaign()->SetDifficulty(0);
    promotion = Debrief(view, true, true);
    EXPECT_EQ(promotion->GetCandidateList().GetItemCount(), 1);
}

TEST_F(PromotionViewTest, TheViewShowsItAndItsContinueLeavesForTheMenusWithoutANextMap)
{
    GGameViewForm* view = Start();
    ASSERT_NE(view, nullptr);
    GetCurrentCampaign()->SetMissionResult(0);
    view->ShowPromotionView(false, false);
    auto* promotion = dynamic_cast<GPromotionView*>(view->GetModalSlot());
    ASSERT_NE(promotion, nullptr);
    EXPECT_TRUE(promotion->IsVisible());
    // The logic stands still while the debriefing is up.
    EXPECT_EQ(view->GetMission().GetLogic()->GetSpeed(), 0);
    Press(promotion, GPromotionView::ButtonContinue);
    // The continue has closed the game view, so neither view nor promotion may be used from here
    // on; the checks go through the shell.
    EXPECT_EQ(Shell().GetGameView(), nullptr);
    EXPECT_NE(Shell().GetMainMenu(), nullptr);
}

namespace
{
// The mission's settings as they were, back after the test.
struct GKeptMissionVariables
{
    // Copied when the object is made, so it has to be declared before the test changes a setting.
    // The destructor puts the copy back when the test body ends, even by a failed ASSERT, and
    // before the fixture's TearDown.
    GMissionVariables Value = GetMissionVariables();
    ~GKeptMissionVariables() { GetMissionVariables() = Value; }
};

// The text box breaks a text into lines, and the blank at a break may be gone once the lines are
// joined: "well done" could come back as "welldone". Taking the blanks out of both sides makes the
// comparison independent of the box's width.
std::string WithoutSpaces(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}
} // namespace

// The debriefing's text is the map's own congratulation for a won mission
// and its own consolation for a lost one; a map without the key for the
// verdict gets the game's.
TEST_F(PromotionViewTest, TheDebriefingSaysTheMapsOwnWordsForTheVerdictOrTheGames)
{
    GGameViewForm* view = Start();
    ASSERT_NE(view, nullptr);
    // Taken after Start, so what it keeps are the settings as the loaded map left them.
    GKeptMissionVariables kept;
    const struct
    {
        const char* What;
        bool Success;
        const char* Congrats;
        const char* NoCongrats;
        // The key whose text is expected. An empty map key leads to the game's own text for the
        // same verdict, never to the map's text for the opposite one.
        const char* Shown;
    } cases[] = {
        {"won", true, "KEY_CAMPAIGN_Congrats", "KEY_CAMPAIGN_NoCongrats", "KEY_CAMPAIGN_Congrats"},
        {"lost", false, "KEY_CAMPAIGN_Congrats", "KEY_CAMPAIGN_NoCongrats", "KEY_CAMPAIGN_NoCongrats"},
        {"won, the map has only a consolation", true, "", "KEY_CAMPAIGN_NoCongrats", "KEY_GUI_Congrats"},
        {"lost, the map has only a congratulation", false, "KEY_CAMPAIGN_Congrats", "", "KEY_GUI_NoCongrats"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        // Both keys are set before Debrief, as the text is read from the box right after the view
        // is built.
        GetMissionVariables().CongratsKey = c.Congrats;
        GetMissionVariables().NoCongratsKey = c.NoCongrats;
        GPromotionView* promotion = Debrief(view, c.Success, true);
        auto* box = dynamic_cast<GTextBox*>(promotion->GetChild(GPromotionView::TextMission));
        ASSERT_NE(box, nullptr);
        std::string shown;
        for (int32 i = 0; i < box->GetItemCount(); ++i)
            shown += ToText(box->GetLine(i).Text);
        EXPECT_EQ(WithoutSpaces(shown), WithoutSpaces(ToText(GLocalizer::Get().Lookup(c.Shown))));
        promotion->Dismiss();
        delete promotion;
        Views.clear();
    }
}

// A won map that is the campaign's last ends the campaign: the
// debriefing's continue leaves the game for the credits.
TEST_F(PromotionViewTest, ContinuingAfterTheCampaignsLastMapIsWonShowsTheCredits)
{
    GGameViewForm* view = Start();
    ASSERT_NE(view, nullptr);
    GKeptMissionVariables kept;
    // This flag makes the difference from the lost mission above, which had no next map either but
    // led to the main menu.
    GetMissionVariables().LastCampaign = true;
    GetCurrentCampaign()->SetMissionResult(0);
    view->ShowPromotionView(true, false);
    auto* promotion = dynamic_cast<GPromotionView*>(view->GetModalSlot());
    ASSERT_NE(promotion, nullptr);
    Press(promotion, GPromotionView::ButtonContinue);
    EXPECT_EQ(Shell().GetGameView(), nullptr);
    // The campaign itself is gone, not just the view, so Roster() must not be called after this
    // point.
    EXPECT_EQ(GetCurrentCampaign(), nullptr);
    EXPECT_NE(Shell().GetCreditsForm(), nullptr);
    EXPECT_EQ(Shell().GetMainMenu(), nullptr);
}

// As with the hero pools, two linked fakes play both machines on one world. Beyond the replay by
// position, it checks that the random hero names agree and that the continue does not tear down
// the views in the middle of the button's own call.
TEST_F(PromotionViewTest, CoopPartnerReplaysPromotionsAndItsContinueWaitsForTheWindow)
{
    GGameViewForm* view = Start();
    ASSERT_NE(view, nullptr);
    GWorld& world = *view->GetMission().GetWorld();
    Soldier(world, "units/ranger.unit", 30.0f);
    Soldier(world, "units/medic.unit", 30.0f);
    Roster().Clear();
    Roster().Add(Hero("units/ranger Hero.unit", u""));
    Roster().Add(Hero("units/medic Hero.unit", u""));
    GFakeMultiplayer host(&Calls, GMultiplayer::ModeLan), partner(&Calls, GMultiplayer::ModeLan);
    host.Coop = partner.Coop = true;
    partner.LocalSlot = 7;
    host.Partner = &partner;
    partner.Partner = &host;
    // Both draw the hero names from the same generator state.
    const int32 seed = world.GetRandomSeed();
    GPromotionView* hostView = Debrief(view, true, true, &host);
    EXPECT_TRUE(hostView->IsWaitingForPartner());
    EXPECT_FALSE(Enabled(hostView, GPromotionView::ButtonContinue));
    EXPECT_FALSE(Enabled(hostView, GPromotionView::ButtonLoad));
    // Building the host's view has drawn names and moved the generator on. Without setting it
    // back, the partner's candidates could carry other names and the comparison of the two rosters
    // below would fail.
    world.SetRandomSeed(seed);
    // One window stands for both machines: one modal form at a time.
    Shell().UnsetFormModal(hostView);
    GPromotionView* partnerView = Debrief(view, true, true, &partner);
    EXPECT_TRUE(Logged("mp0 screen 7 3"));
    EXPECT_FALSE(hostView->IsWaitingForPartner());
    EXPECT_TRUE(Enabled(hostView, GPromotionView::ButtonContinue));
    // The partner cannot continue for both sides; leaving is the choice that stays open to him.
    EXPECT_FALSE(Shown(partnerView, GPromotionView::ButtonContinue));
    EXPECT_TRUE(Shown(partnerView, GPromotionView::ButtonLeave));

    ASSERT_TRUE(hostView->GetCandidateList().SetSelectionSilent(1));
    // Candidates are sorted by name, the medic at 0 and the ranger at 1, so this promotes the
    // ranger. There is no key figure on this roster, so list rows equal roster indexes and his
    // entry is row 0.
    Press(hostView, GPromotionView::ButtonPromote);
    EXPECT_TRUE(partnerView->IsPromotionPending());
    EXPECT_EQ(partnerView->GetCandidateList().GetItemCount(), 1);
    EXPECT_FALSE(hostView->GetRosterList().GetItem(0).Hero.HeroName.IsEmpty());
    EXPECT_EQ(partnerView->GetRosterList().GetItem(0).Hero.HeroName,
              hostView->GetRosterList().GetItem(0).Hero.HeroName);
    Press(hostView, GPromotionView::ButtonUndo);
    EXPECT_FALSE(partnerView->IsPromotionPending());
    // Out-of-range positions from the host are ignored.
    partnerView->OnPromote(9, 0);
    EXPECT_FALSE(partnerView->IsPromotionPending());
    // Leaving is deferred to the main window's next frame on both sides.
    Press(hostView, GPromotionView::ButtonContinue);
    EXPECT_TRUE(Logged("mp0 promotion 0 1 0 0 3"));
    // The command is only noted and the game view still exists, so both promotion views can finish
    // handling the click.
    EXPECT_EQ(Shell().GetPendingCommand(), 1);
    EXPECT_NE(Shell().GetGameView(), nullptr);
    // The views go before the multiplayer objects they listen to.
    for (GPromotionView* promotion : Views)
    {
        promotion->Dismiss();
        delete promotion;
    }
    Views.clear();
    // Deleting the view must take it out of its multiplayer object, which outlives it here.
    EXPECT_EQ(host.Promotion, nullptr);
}

// Buildings and the small place-marking kinds on units made in code: the
// capture rules and the flag's travel, hangar doors that open once and
// unblock after their opening has played, the buy list's merge, cover
// points (linking, the protected arc, the side spread to neighbours),
// civilian source points, dock positions, the saved records, and a capture
// with hangar doors run in lock-step and through a save in the middle.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "OrdersTestSupport.h"
#include "WorldStateHash.h"
#include "core/io/Stream.h"
#include "AuthoredUnitsWorld.h"
#include "engine/scene/Model.h"
#include "game/navigation/Obstacles.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/HeroInfo.h"
#include "game/world/map/MissionVariables.h"
#include "game/world/base/WorldServices.h"

namespace
{
// Fixture for building cases that need no model files: Started registers each kind in code, and
// the cases then create units by those names. The cases that depend on model parts, such as blocks
// and debris, use BuildingModelTest further down instead.
class BuildingTest : public OrdersTest
{
protected:
    // The base must run first, because the battle tank is looked up in ByName and changed here.
    // Prototypes are set up before any case makes a unit of them.
    void Started() override
    {
        OrdersTest::Started();
        Walker("units/Civilian.unit", UNITTYPE_CIVIL, false);
        auto& flag = Prototypes.Add<GPBuildingUnit>("buildings/Flag.unit", 500.0f, ARMORTYPE_STONE, UNITTYPE_ERROR);
        flag.BuildingType = BUILDINGTYPE_CAPTUREABLE;
        flag.CaptureRange = 10.0f;
        auto& hangar = Prototypes.Add<GPBuildingUnit>("buildings/Hangar.unit", 500.0f, ARMORTYPE_STONE,
                                                      UNITTYPE_ERROR);
        hangar.BuildingType = BUILDINGTYPE_HANGAR;
        auto& shop = Prototypes.Add<GPBuildingUnit>("buildings/Shop.unit", 500.0f, ARMORTYPE_STONE, UNITTYPE_ERROR);
        shop.BuildingType = BUILDINGTYPE_NORMAL;
        shop.DeliveryDiscount = 0.8f;
        // One option object is reused for three entries, so a field keeps its last value unless it
        // is set again: the tank needs Discount put back to 1.0 after the squaddie's 0.5. The
        // squaddie is listed twice on purpose, to give the buy list something to merge within a
        // single shop.
        GBuyOption option;
        option.Unit = "units/Squaddie.unit";
        option.Discount = 1.0f;
        shop.SOVBuyOptions.Add(option);
        option.Discount = 0.5f;
        shop.SOVBuyOptions.Add(option);
        option.Unit = "units/Battle Tank.unit";
        option.Discount = 1.0f;
        option.Filled = true;
        shop.SOVBuyOptions.Add(option);
        // CrewCount and FilledPrice are what the buy list cases later read back as Slots 2 and
        // Price 1500 for the filled tank.
        static_cast<GPVehicleUnit&>(*Prototypes.ByName["units/Battle Tank.unit"]).CrewCount = 2;
        Prototypes.ByName["units/Battle Tank.unit"]->FilledPrice = 1500;
        Prototypes.Add<GPBasePointUnit>("units/Source.unit", 10.0f, ARMORTYPE_MANPOWER, UNITTYPE_ERROR);
        Prototypes.Add<GPDockUnit>("units/Dock.unit", 10.0f, ARMORTYPE_MANPOWER, UNITTYPE_ERROR);
        GetGameVariables().CoverReserveRange = 3.0f;
        GetGameVariables().HeliDeliveryDelay = 100;
        // FillBuyList refuses a player whose SlotState is 0, so every slot is marked as playing.
        // The state belongs to the world's players, so a case that calls FreshWorld has to set it
        // again.
        for (int player = 0; player < kPlayerCount; ++player)
            World().GetPlayer(player).SlotState = 1;
    }

    GBuildingUnit& Building(const char* name, float x, float z, int32 player)
    {
        // The cast to a reference throws when the named prototype does not make a building, so a
        // wrong name stops the case here and not at a later null pointer.
        return dynamic_cast<GBuildingUnit&>(Create(name, x, z, player));
    }
    // Ten logic frames: one capture test of every capture building.
    void TenFrames()
    {
        for (int i = 0; i < 10; ++i)
            Frame();
    }
};

TEST_F(BuildingTest, CaptureNeedsOneSideAloneAndTeamsOutsideTheTableCaptureNothing)
{
    struct Case
    {
        const char* What;
        std::vector<int32> Players; // soldiers' players near the building
        int32 Owner;                // building's player, -1 abandoned
        int32 Team;                 // team of player 2
        int32 Expected;             // owner after the test, -1 abandoned
    };
    // Team is given to players 2 and 3 only; player 1 keeps the team of a fresh world. With team 4
    // on both, players 2 and 3 pass as one side and the building goes to player 2. Teams 9 and -20
    // lie outside the team table and must neither capture nor index it.
    const Case cases[] = {
        {"one side takes an abandoned building", {1}, -1, 0, 1},
        {"two sides leave it unchanged", {1, 2}, -1, 0, -1},
        {"an enemy alone takes it over", {2}, 1, 0, 2},
        {"the owner alone keeps it", {1}, 1, 0, 1},
        {"allies count as one side", {2, 3}, -1, 4, 2},
        {"a team beyond the table captures nothing", {2}, -1, 9, -1},
        {"a negative team captures nothing", {2}, -1, -20, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        // Each row starts from a new world, so no soldier or owner of the row before can count in
        // its capture test. Slots and teams are therefore set again on every pass.
        GWorld& world = FreshWorld();
        for (int player = 0; player < kPlayerCount; ++player)
            world.GetPlayer(player).SlotState = 1;
        world.GetPlayer(2).Team = c.Team;
        world.GetPlayer(3).Team = c.Team;
        // The unit still needs a valid player index when nobody owns it, so -1 becomes player 0
        // with Abandoned set. The check at the end of the loop folds the pair back into -1.
        GBuildingUnit& flag = Building("buildings/Flag.unit", 60.0f, 60.0f, c.Owner < 0 ? 0 : c.Owner);
        flag.Abandoned = c.Owner < 0;
        // Soldiers stand in a row at z 63, from x 62 in steps of 2. The first is about 3.6 from
        // the flag at (60, 60) and the second 5.0, both well inside the CaptureRange of 10.
        float x = 62.0f;
        for (int32 player : c.Players)
        {
            Make("units/Squaddie.unit", x, 63.0f, player);
            x += 2.0f;
        }
        TenFrames();
        EXPECT_EQ(flag.Abandoned ? -1 : flag.Player, c.Expected);
    }
}

// The whole way from 0 to 1 takes 200 refreshes: after 199 the height is still below 1 and after
// the next it is within 1e-4 of it, an average of 0.005 a refresh.
TEST_F(BuildingTest, TheFlagTravelsAFiftiethOfItsWayPerFrameAndStaysWithinItsEnds)
{
    GBuildingUnit& flag = Building("buildings/Flag.unit", 60.0f, 60.0f, 0);
    flag.FlagHeight = 0.0f;
    flag.FlagMovement = 1;
    for (int i = 0; i < 199; ++i)
        flag.RefreshAnimation();
    EXPECT_LT(flag.FlagHeight, 1.0f);
    flag.RefreshAnimation();
    EXPECT_NEAR(flag.FlagHeight, 1.0f, 1e-4f);
    // FlagMovement is still 1, so these refreshes push against the upper end. The exact comparison
    // afterwards shows that the height is clamped to 1.0 and does not merely stop close to it.
    for (int i = 0; i < 50; ++i)
        flag.RefreshAnimation();
    EXPECT_EQ(flag.FlagHeight, 1.0f);
    flag.FlagMovement = -1;
    // 260 refreshes are 60 more than the way down needs, so the lower end is tested for the same
    // clamping, to exactly 0.
    for (int i = 0; i < 260; ++i)
        flag.RefreshAnimation();
    EXPECT_EQ(flag.FlagHeight, 0.0f);
}

TEST_F(BuildingTest, HangarDoorsOpenOnceAndUnblockSixtyTwoRefreshesAfterTheFirst)
{
    GBuildingUnit& hangar = Building("buildings/Hangar.unit", 60.0f, 60.0f, 0);
    GBuildingUnit& shop = Building("buildings/Shop.unit", 90.0f, 60.0f, 0);
    // Only a hangar has doors to open: the call returns false for the shop, and false again for a
    // hangar whose doors are already open.
    EXPECT_FALSE(shop.OpenHangarDoors());
    EXPECT_FALSE(hangar.StepDoorOpening(3.0f)); // closed doors do not move
    EXPECT_TRUE(hangar.OpenHangarDoors());
    EXPECT_FALSE(hangar.OpenHangarDoors());
    EXPECT_TRUE(hangar.DoorsOpen);
    EXPECT_EQ(hangar.InteriorFlags, 0x400);

    // Door sequences of 2.0 s and 3.0 s: the longest is measured once.
    int refreshes = 0;
    // The limit of 1000 turns doors that stay blocked into a failed count instead of an endless
    // loop. The pace can be read from the saved-state case, where a measured 2.0 stands at 1.95
    // after one further refresh: at 0.05 each, 3.0 takes 60 steps, and the unblocking follows on
    // the 62nd.
    while (!hangar.DoorsUnblocked && refreshes < 1000)
    {
        hangar.StepDoorOpening(3.0f);
        ++refreshes;
    }
    EXPECT_EQ(hangar.OpeningDuration, 3.0f);
    // The first refresh measures; the unblocking one is the 62nd after it.
    EXPECT_EQ(refreshes, 63);
    // Once unblocked the doors have finished, and the step reports no movement, as it does for
    // closed doors.
    EXPECT_FALSE(hangar.StepDoorOpening(3.0f));

    // Without door models or sequences there is nothing to wait for: the
    // first refresh after opening unblocks.
    GBuildingUnit& bare = Building("buildings/Hangar.unit", 60.0f, 100.0f, 0);
    bare.OpenHangarDoors();
    EXPECT_FALSE(bare.StepDoorOpening(0.0f));
    EXPECT_EQ(bare.OpeningDuration, 0.0f);
    EXPECT_TRUE(bare.DoorsUnblocked);
}

// A hangar's inside is seen by a live unit of the player's side whose sight
// reaches one of its "#Vision" points over a clear line; not by enemies, the
// stored, the dying, buildings, nor by anyone when the line is blocked.
TEST_F(BuildingTest, AHangarsInteriorIsSeenByAnAllyWhoseSightReachesAVisionPoint)
{
    // With every infantry factor at 1, the distances below can be built from the one value that
    // GetSightRange returns.
    GGameVariables& variables = GetGameVariables();
    for (float& factor : variables.Visibility_Infantry)
        factor = 1.0f;
    GBuildingUnit& hangar = Building("buildings/Hangar.unit", 60.0f, 60.0f, 0);
    // Two points 5 either side of the centre (the model's "#Vision" parts).
    hangar.InteriorVisionPoints.Add(GPoint3(55.0f, 1.0f, 60.0f));
    hangar.InteriorVisionPoints.Add(GPoint3(65.0f, 1.0f, 60.0f));
    hangar.InteriorVisionRadius = 5.0f;
    World().GetPlayer(0).Team = 1;
    World().GetPlayer(1).Team = 1;
    World().GetPlayer(2).Team = 2;
    GUnit& ally = Create("units/Squaddie.unit", 104.0f, 60.0f, 1);
    // An abandoned unit shows the interior to nobody, as the last check proves, so the flag has to
    // be down before the positive checks.
    ally.Abandoned = false;
    const float sight = ally.GetSightRange(0);
    ASSERT_GT(sight, 0.0f);
    // With a sight range of S the ally is S - 1 from the point at x 65, S + 9 from the one at 55
    // and S + 4 from the hangar's centre. Only the nearer point can answer, so a test against the
    // centre would fail here. Two units further east both points are out of reach.
    ally.Pos.x = 65.0f + sight - 1.0f; // just within reach of the nearer point
    EXPECT_TRUE(hangar.IsInteriorSeenBy(0));
    EXPECT_TRUE(hangar.IsInteriorSeenBy(1));
    EXPECT_FALSE(hangar.IsInteriorSeenBy(2)) << "an enemy's unit shows nothing";
    ally.Pos.x = 65.0f + sight + 1.0f;
    EXPECT_FALSE(hangar.IsInteriorSeenBy(0)) << "out of sight of both points";
    ally.Pos.x = 65.0f + sight - 1.0f;
    // Each refusal changes one condition and puts it back before the next, so that a false answer
    // has a single possible cause.
    Logic->Clear = false;
    EXPECT_FALSE(hangar.IsInteriorSeenBy(0)) << "the line is blocked";
    Logic->Clear = true;
    ally.Dying = true;
    EXPECT_FALSE(hangar.IsInteriorSeenBy(0));
    ally.Dying = false;
    ally.Abandoned = true;
    EXPECT_FALSE(hangar.IsInteriorSeenBy(0));
}

TEST_F(BuildingTest, TheBuyListMergesAnOptionKeepingTheLowerPriceAndTheHigherAvailability)
{
    GBuildingUnit& shop = Building("buildings/Shop.unit", 60.0f, 60.0f, 0);
    GBuildingUnit& busy = Building("buildings/Shop.unit", 90.0f, 60.0f, 0);
    // An abandoned building sells nothing, so both shops are made occupied before their lists are
    // asked for.
    shop.Abandoned = busy.Abandoned = false;
    // Neither side 0 nor side 1: the default list.
    World().GetPlayer(0).Race = 2;
    World().GetPlayer(1).Race = 2;
    // The delayed shop is asked first and the idle one second. The final availability of 1.0 must
    // then come from the later call, which shows that a merge raises an entry already in the list.
    busy.Delay = 75;
    GArray<GBuildingUnit::GBuyEntry> entries;
    float discount = 1.0f;
    // Both calls write into the same array, and the second merges with what the first left. Three
    // options from each shop make six: four squaddies fold into one entry and two tanks into
    // another. The discount comes out as 0.8, not as the product 0.64 of two shops.
    ASSERT_TRUE(busy.FillBuyList(0, entries, discount));
    ASSERT_TRUE(shop.FillBuyList(0, entries, discount));
    ASSERT_EQ(entries.GetCount(), 2);
    EXPECT_EQ(entries[0].Unit, GBaseString<char>("units/Squaddie.unit"));
    // The 0.5 option stands after the full-price one in each shop, so the lower price has to
    // replace an entry that is already there.
    EXPECT_EQ(entries[0].Price, 50);
    EXPECT_EQ(entries[0].Availability, 1.0f);
    EXPECT_EQ(entries[0].Slots, 1);
    EXPECT_TRUE(entries[1].Filled);
    EXPECT_EQ(entries[1].Price, 1500);
    EXPECT_EQ(entries[1].Slots, 2);
    EXPECT_EQ(discount, 0.8f);

    // Nothing from an abandoned building, nothing to a player not playing.
    GArray<GBuildingUnit::GBuyEntry> none;
    shop.Abandoned = true;
    EXPECT_FALSE(shop.FillBuyList(0, none, discount));
    shop.Abandoned = false;
    World().GetPlayer(1).SlotState = 0;
    EXPECT_FALSE(shop.FillBuyList(1, none, discount));
    // kPlayerCount is one past the last valid index and must be refused before the player table is
    // read.
    EXPECT_FALSE(shop.FillBuyList(kPlayerCount, none, discount));
    EXPECT_EQ(none.GetCount(), 0);
}

namespace
{
// The game logic's hero roster, as the units ask it.
class WaitingHeroLogic : public FakeLogic
{
public:
    // Answers with a hero for player 1 alone, and with null once UnitName is empty, which is how
    // the case below empties the roster. Each question is recorded, so the case can tell whose
    // roster was asked. The pointer leads into this object and is good only while it lives.
    const GHeroBaseInfo* GetWaitingHero(int32 player) override
    {
        Asked.push_back(player);
        return player == 1 && !Hero.UnitName.IsEmpty() ? &Hero : nullptr;
    }
    GHeroBaseInfo Hero;
    std::vector<int32> Asked;
};
} // namespace

TEST_F(BuildingTest, AFlagBuildingOffersTheBuyersWaitingHeroAtHisLevelsPrice)
{
    WaitingHeroLogic logic;
    GIUnitLogic& before = GetUnitLogic();
    // The installed logic is a local of this case, so the one held in before must be put back
    // before the function ends.
    SetUnitLogic(&logic);
    auto& flagKind = static_cast<GPBuildingUnit&>(*Prototypes.ByName["buildings/Flag.unit"]);
    flagKind.BuildingType = BUILDINGTYPE_FLAG;
    GBuildingUnit& flag = Building("buildings/Flag.unit", 60.0f, 60.0f, 1);
    flag.Abandoned = false;
    GGameVariables& variables = GetGameVariables();
    variables.HeroBasePrice = 300;
    variables.HeroLevelPrice = 100;
    variables.HeroXpLevel_1 = 10;
    variables.HeroXpLevel_2 = 20;
    variables.HeroXpLevel_3 = 40;
    logic.Hero.UnitName = "units/Squaddie.unit";
    logic.Hero.HeroName = GBaseString<GWChar>(u"Hero");
    // 25 experience passes the thresholds 10 and 20 but not 40, which gives level 2 and a price of
    // 300 + 2 * 100 = 500.
    logic.Hero.XP = 25;
    World().GetPlayer(0).Team = 0;
    World().GetPlayer(1).Team = 1;

    GArray<GBuildingUnit::GBuyEntry> entries;
    float discount = 1.0f;
    ASSERT_TRUE(flag.FillBuyList(1, entries, discount));
    ASSERT_EQ(entries.GetCount(), 1);
    EXPECT_EQ(entries[0].Unit, GBaseString<char>("units/Squaddie.unit"));
    EXPECT_TRUE(entries[0].HeroName == GBaseString<GWChar>(u"Hero"));
    EXPECT_EQ(entries[0].Price, 300 + 2 * 100) << "level 2 at 25 experience";
    EXPECT_FALSE(entries[0].Filled);
    EXPECT_EQ(entries[0].Availability, 1.0f);
    // Checked straight after the first call, before the refusals below can add further questions
    // to the record.
    EXPECT_EQ(logic.Asked, std::vector<int32>{1}) << "the buyer's roster, not the local player's";

    // An enemy's flag offers nobody's hero; nor does a roster without one.
    GArray<GBuildingUnit::GBuyEntry> none;
    EXPECT_FALSE(flag.FillBuyList(0, none, discount));
    flag.Abandoned = true;
    EXPECT_FALSE(flag.FillBuyList(1, none, discount));
    flag.Abandoned = false;
    logic.Hero.UnitName = GBaseString<char>();
    EXPECT_FALSE(flag.FillBuyList(1, none, discount));
    EXPECT_EQ(none.GetCount(), 0);
    SetUnitLogic(&before);
}

namespace
{
// The test's prototypes with side flag textures: campaign slot s answers
// 100 + s, multiplayer slot s 200 + s.
class FlaggedPrototypes : public GIUnitPrototypes
{
public:
    // Wraps the fixture's prototypes by reference without owning them: lookups by file name go
    // through unchanged and only the flag answers are replaced. The different bases, 100 and 200,
    // let one number tell both the table and the slot that was used.
    explicit FlaggedPrototypes(GIUnitPrototypes& source) : Source(source) {}
    GPUnit* FindPrototype(const char* fileName, bool load, bool warn) override
    {
        return Source.FindPrototype(fileName, load, warn);
    }
    uint32 GetCampaignFlag(int slot) const override { return 100u + uint32(slot); }
    uint32 GetMultiplayerFlag(int slot) const override { return 200u + uint32(slot); }
    GIUnitPrototypes& Source;
};

// Stands for a world without a game behind it, except that a case can switch the multiplayer
// answer.
class VersusServices : public GWorldServicesWithoutGame
{
public:
    bool IsMultiplayer() override { return Multiplayer; }
    bool Multiplayer = false;
};
} // namespace

TEST_F(BuildingTest, TheFlagShowsTheNeutralFlagTheOwnersSideOrInAMultiplayerGameHisTeam)
{
    FlaggedPrototypes flags(Prototypes);
    SetUnitPrototypes(&flags);
    VersusServices services;
    SetWorldServices(&services);
    GBuildingUnit& flag = Building("buildings/Flag.unit", 60.0f, 60.0f, 0);
    struct Case
    {
        const char* What;
        bool Abandoned;
        int32 Race;
        int32 Team;
        bool Multiplayer;
        uint32 Expected;
    };
    // A campaign flag is 100 plus the owner's Race, so Race 4 gives 104. An unowned building shows
    // slot 6, 106, even in a multiplayer game. A multiplayer flag uses slot Team - 1: team 2 gives
    // 201 and team 4 gives 203. Teams 0 and 5 have no slot there and fall back to the Race, 103.
    const Case cases[] = {
        {"no owner yet", true, 1, 2, true, 106},
        {"a campaign side", false, 1, 2, false, 101},
        {"another side", false, 4, 0, false, 104},
        {"a multiplayer team", false, 1, 2, true, 201},
        {"the last team", false, 1, 4, true, 203},
        {"no team: the side", false, 3, 0, true, 103},
        {"a team beyond the flags: the side", false, 3, 5, true, 103},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        flag.Abandoned = c.Abandoned;
        World().GetPlayer(0).Race = c.Race;
        World().GetPlayer(0).Team = c.Team;
        services.Multiplayer = c.Multiplayer;
        EXPECT_EQ(flag.GetFlagTexture(), c.Expected);
    }
    // A player index outside the table shows the neutral flag.
    flag.Abandoned = false;
    // The index would read past the player table, so GetFlagTexture has to test it before looking
    // up the owner. It is set back to 0 afterwards so that nothing later meets an invalid player.
    flag.Player = kPlayerCount;
    EXPECT_EQ(flag.GetFlagTexture(), 106u);
    flag.Player = 0;
    // Both replacements are locals of this case and have to be uninstalled before they go out of
    // scope.
    SetWorldServices(nullptr);
    SetUnitPrototypes(&Prototypes);
}

TEST_F(BuildingTest, TheOccupationMarkerTellsTheLocalPlayerWhoHoldsTheBuilding)
{
    GBuildingUnit& house = Building("buildings/Shop.unit", 60.0f, 60.0f, 1);
    GUnit& inside = Make("units/Squaddie.unit", 62.0f, 62.0f, 1);
    house.StoredUnits.Add(GStoredUnitProperties());
    // The soldier is entered in the list by hand and stays player 1's through all rows. Since the
    // rows change only the house's Player, the marker is shown to follow the holder of the house
    // and not the player of the unit inside.
    house.StoredUnits[0].Idx = inside.WorldIdx;
    World().GetPlayer(0).Team = 1;
    World().GetPlayer(1).Team = 1;
    World().GetPlayer(2).Team = 2;
    struct Case
    {
        const char* What;
        int32 Owner;
        int32 OwnerController;
        bool Seen;
        bool SeemsCivil;
        bool Empty;
        GBuildingUnit::GOccupationMarker Expected;
    };
    using M = GBuildingUnit::GOccupationMarker;
    // Players 0 and 1 share team 1 and player 2 is on team 2, so the first three rows give own,
    // allied and enemy. For the other enemy rows the marker must stay away: it would give away a
    // disguise, or mark civilians and players that do not fight.
    const Case cases[] = {
        {"own", 0, CONTROLLER_HUMAN, true, false, false, M::OccupationOwn},
        {"an ally", 1, CONTROLLER_COMPUTER, true, false, false, M::OccupationAllied},
        {"an enemy", 2, CONTROLLER_COMPUTER, true, false, false, M::OccupationEnemy},
        {"an enemy that seems civil", 2, CONTROLLER_COMPUTER, true, true, false, M::OccupationNone},
        {"civilians", 2, CONTROLLER_CIVILIAN, true, false, false, M::OccupationNone},
        {"units that do not act", 2, CONTROLLER_NONE, true, false, false, M::OccupationNone},
        {"a shared player", 2, CONTROLLER_SHARED, true, false, false, M::OccupationNone},
        {"not seen", 0, CONTROLLER_HUMAN, false, false, false, M::OccupationNone},
        {"empty", 0, CONTROLLER_HUMAN, true, false, true, M::OccupationNone},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        house.Player = c.Owner;
        World().GetPlayer(c.Owner).ControllerType = c.OwnerController;
        house.SeenByPlayer[0] = c.Seen;
        house.SeemsToBeCivilByPlayer[0] = c.SeemsCivil;
        // A copy of the list, taken before the row may empty it and put back after the check, so
        // that a row cannot change the occupants of the next.
        const GArray<GStoredUnitProperties> held = house.StoredUnits;
        if (c.Empty)
            house.StoredUnits.Clear();
        EXPECT_EQ(house.GetOccupationMarker(0), c.Expected);
        house.StoredUnits = held;
    }
    // An index outside the player table, on either side, gets no marker and must not be used for
    // the per-player arrays.
    EXPECT_EQ(house.GetOccupationMarker(-1), GBuildingUnit::OccupationNone);
    EXPECT_EQ(house.GetOccupationMarker(kPlayerCount), GBuildingUnit::OccupationNone);
    house.StoredUnits.Clear();
}

namespace
{
// The mission's allow and deny lists: kind 3 refuses the tank.
class NoTanksLogic : public FakeLogic
{
public:
    // The refusal goes by the name alone, whatever the kind. The kinds are only recorded, so the
    // case has to check them separately to know that the right list was asked.
    bool IsUnitTypeAllowed(int32 kind, const char* name) override
    {
        Kinds.push_back(kind);
        return GBaseString<char>(name) != GBaseString<char>("units/Battle Tank.unit");
    }
    std::vector<int32> Kinds;
};
} // namespace

TEST_F(BuildingTest, TheBuyListOffersOnlyWhatTheMissionAllowsAtBuildings)
{
    NoTanksLogic logic;
    GIUnitLogic& before = GetUnitLogic();
    SetUnitLogic(&logic);
    GBuildingUnit& shop = Building("buildings/Shop.unit", 60.0f, 60.0f, 0);
    shop.Abandoned = false;
    World().GetPlayer(0).Race = 2;
    GArray<GBuildingUnit::GBuyEntry> entries;
    float discount = 1.0f;
    ASSERT_TRUE(shop.FillBuyList(0, entries, discount));
    // Three options are put to the mission and the tank is dropped; the two squaddies then merge
    // into the single entry left. The three recorded kinds show that a duplicate is asked about as
    // well.
    ASSERT_EQ(entries.GetCount(), 1);
    EXPECT_EQ(entries[0].Unit, GBaseString<char>("units/Squaddie.unit"));
    EXPECT_EQ(logic.Kinds, (std::vector<int32>{3, 3, 3})) << "kind 3 for every option";
    SetUnitLogic(&before);
}

TEST_F(BuildingTest, CoverPointsLinkOnceAndProtectOnlyStrictlyInFront)
{
    auto& a = dynamic_cast<GCoverpointUnit&>(Create("units/Cover.unit", 50.0f, 50.0f, -1, 0.0f));
    auto& b = dynamic_cast<GCoverpointUnit&>(Create("units/Cover.unit", 51.0f, 50.0f, -1, 0.0f));
    auto& far = dynamic_cast<GCoverpointUnit&>(Create("units/Cover.unit", 70.0f, 50.0f, -1, 0.0f));
    // Repeated refreshes must not link the same pair twice, so the lists are checked for exactly
    // one entry after three rounds. The far point, 19 and 20 units off, is never refreshed itself
    // and must not be entered by the others.
    for (int i = 0; i < 3; ++i)
    {
        a.RefreshMarker();
        b.RefreshMarker();
    }
    ASSERT_EQ(a.GetNeighbours().GetCount(), 1);
    EXPECT_EQ(a.GetNeighbours()[0], b.WorldIdx);
    ASSERT_EQ(b.GetNeighbours().GetCount(), 1);
    EXPECT_EQ(b.GetNeighbours()[0], a.WorldIdx);
    EXPECT_EQ(far.GetNeighbours().GetCount(), 0);

    // Facing +z: the front point is 2.0 ahead.
    EXPECT_NEAR(a.CoverFrontPosition.z, 52.0f, 1e-5f);
    struct Case
    {
        float X, Z;
        bool Protected;
    };
    // The arc is measured from the front point at (50, 52), not from the cover itself. (50, 80)
    // lies ahead of it; (60, 52) is exactly abeam and (50, 40) behind, so both fail; (50, 52) is
    // the front point itself, has no direction from it and fails too.
    const Case cases[] = {{50.0f, 80.0f, true}, {60.0f, 52.0f, false}, {50.0f, 40.0f, false}, {50.0f, 52.0f, false}};
    for (const Case& c : cases)
        EXPECT_EQ(a.IsInProtectedArc(GPoint3(c.X, 0.0f, c.Z)), c.Protected) << c.X << ", " << c.Z;
}

// A doodad moves its cover points onto its cover nodes after making them:
// the front point (which the protected arc is measured from, and which a
// saved game makes again from the place) goes along.
TEST_F(BuildingTest, ACoverPointMovedToItsNodeTakesItsFrontPointAlong)
{
    auto& cover = dynamic_cast<GCoverpointUnit&>(Create("units/Cover.unit", 50.0f, 50.0f, -1, 0.0f));
    // Directions run as (sin, cos), so with Dir 0.5 the front point lies 2 * 0.479 east and 2 *
    // 0.878 north of the new place, at about (60.96, 71.76). It also takes the new height of 3.0.
    World().MoveCoverPointUnit(cover.WorldIdx, GPoint3(60.0f, 3.0f, 70.0f), 0.5f);
    EXPECT_NEAR(cover.CoverFrontPosition.x, 60.0f + 2.0f * std::sin(0.5f), 1e-4f);
    EXPECT_NEAR(cover.CoverFrontPosition.y, 3.0f, 1e-5f);
    EXPECT_NEAR(cover.CoverFrontPosition.z, 70.0f + 2.0f * std::cos(0.5f), 1e-4f);
    EXPECT_TRUE(cover.IsInProtectedArc(GPoint3(60.0f + 20.0f * std::sin(0.5f), 0.0f, 70.0f + 20.0f * std::cos(0.5f))));
    // This spot is 0.5 ahead of the former front point at (50, 52), so it would still count as
    // protected if the front point had stayed behind.
    EXPECT_FALSE(cover.IsInProtectedArc(GPoint3(50.0f, 0.0f, 52.5f)));
}

TEST_F(BuildingTest, AnOccupantLendsItsSideToFreeNeighboursAndTurnsEnemiesAway)
{
    auto& a = dynamic_cast<GCoverpointUnit&>(Create("units/Cover.unit", 50.0f, 50.0f, -1, 0.0f));
    auto& b = dynamic_cast<GCoverpointUnit&>(Create("units/Cover.unit", 51.0f, 50.0f, -1, 0.0f));
    // The refresh links the two points. Without it a would have no neighbour to pass its side on
    // to.
    a.RefreshMarker();
    GUnit& own = Make("units/Squaddie.unit", 50.0f, 48.0f, 0);
    GUnit& enemy = Make("units/Squaddie.unit", 60.0f, 40.0f, 1);
    // The enemy is already on his way to b before anyone takes a, so that b's change of side has
    // an order to cancel.
    Give(enemy, UnitOrder(TARGET_TASK_MOVE_TO_COVER, b));
    ASSERT_NE(enemy.PrimaryTarget, nullptr);
    EXPECT_TRUE(a.CanApply(own.WorldIdx));
    // An applicant reserves the place before he arrives: from here on the enemy cannot apply,
    // although nobody stands in the cover yet.
    a.SetApplicant(own.WorldIdx);
    EXPECT_FALSE(a.CanApply(enemy.WorldIdx));

    // Entering turns the reservation into an occupation, gives a and its free neighbour b the
    // soldier's player, and drops the enemy's order to b.
    own.EnterCover(a.WorldIdx);
    EXPECT_EQ(a.OccupantUnitIdx, own.WorldIdx);
    EXPECT_EQ(a.ApplicantUnitIdx, -1);
    EXPECT_EQ(a.Player, 0);
    EXPECT_EQ(b.Player, 0);
    EXPECT_EQ(enemy.PrimaryTarget, nullptr);
    EXPECT_FALSE(b.IsFreeFor(enemy.WorldIdx));

    // Leaving undoes the lent side as well: b had no occupant of its own, so it goes back to -1
    // and is open to the enemy again.
    own.LeaveCover();
    EXPECT_EQ(a.OccupantUnitIdx, -1);
    EXPECT_EQ(a.Player, -1);
    EXPECT_EQ(b.Player, -1);
    EXPECT_TRUE(b.IsFreeFor(enemy.WorldIdx));
}

TEST_F(BuildingTest, ASourcePointSpawnsUpToItsShareAndWarnsOnceWhenTheMissionNamesNobody)
{
    GMissionVariables& mission = GetMissionVariables();
    // The mission variables are shared beyond this case, so a copy is kept and written back at the
    // end.
    const GMissionVariables kept = mission;
    mission.CivilCreatingTimeFrame = 0;
    // The cap of 10 lies above the share of 3 used first, so the share alone stops the spawning
    // until the cap is lowered further down.
    mission.MaxNumberOfCivilsOnMap = 10;
    mission.CivilUnitNames.Clear();
    // The map gives the point the civilians' player.
    World().GetPlayer(5).ControllerType = CONTROLLER_CIVILIAN;
    auto& source = dynamic_cast<GBasePointUnit&>(Create("units/Source.unit", 60.0f, 60.0f, 5));
    EXPECT_EQ(source.Player, 5);
    EXPECT_TRUE(source.Abandoned);
    EXPECT_GE(source.CreatingCounter, 0);
    EXPECT_LT(source.CreatingCounter, 200);
    source.CivilianShare = 3;
    const int32 before = World().UnitHeap.GetCount();
    // The countdown starts below 200, so 400 refreshes outlast it and leave many further tries.
    // The one warning counted below therefore shows that the message is not repeated with each
    // try.
    for (int i = 0; i < 400; ++i)
        source.RefreshMisc();
    EXPECT_EQ(source.NumOfCreatedCivils, 0);
    EXPECT_EQ(World().UnitHeap.GetCount(), before);
    const std::string log = Log();
    size_t warnings = 0;
    // Counts the message by searching on from one character past the last hit, which ends the loop
    // when no hit is left.
    for (size_t at = log.find("CivilUnitNames is empty"); at != std::string::npos;
         at = log.find("CivilUnitNames is empty", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u);

    mission.CivilUnitNames.Add(GBaseString<char>("units/Civilian.unit"));
    for (int i = 0; i < 400; ++i)
        source.RefreshMisc();
    EXPECT_EQ(source.NumOfCreatedCivils, 3);
    EXPECT_EQ(World().GetCivilianCount(), 3);
    // The countdown is spent and the test repeats every frame.
    EXPECT_LT(source.CreatingCounter, 1);

    // The map's cap stops a point that still has share left.
    mission.MaxNumberOfCivilsOnMap = 3;
    source.CivilianShare = 10;
    for (int i = 0; i < 100; ++i)
        source.RefreshMisc();
    EXPECT_EQ(source.NumOfCreatedCivils, 3);
    mission = kept;
}

TEST_F(BuildingTest, TheNearestLandingBuildingOfThePlayerThatIsReadyTakesTheDelivery)
{
    auto& pad = Prototypes.Add<GPBuildingUnit>("buildings/Pad.unit", 500.0f, ARMORTYPE_STONE, UNITTYPE_ERROR);
    pad.BuildingType = BUILDINGTYPE_LANDING;
    GBuildingUnit& near = Building("buildings/Pad.unit", 40.0f, 40.0f, 0);
    GBuildingUnit& far = Building("buildings/Pad.unit", 100.0f, 100.0f, 0);
    GBuildingUnit& enemy = Building("buildings/Pad.unit", 30.0f, 30.0f, 1);
    Building("buildings/Shop.unit", 35.0f, 35.0f, 0).Abandoned = false;
    for (GBuildingUnit* each : {&near, &far, &enemy})
        each->Abandoned = false;
    // Seen from (30, 30) the enemy's pad is at distance 0, the shop at 7.1, the near pad at 14.1
    // and the far one at 99. The first two are closer but have the wrong player or the wrong kind,
    // so the near pad wins.
    EXPECT_EQ(World().FindNearestFreeLandingBuilding(0, 30.0f, 30.0f), near.WorldIdx);
    // A pad whose delivery delay was just restarted is not ready and is passed over, however close
    // it is. With the other one abandoned as well, the search answers -1.
    near.ResetDeliveryDelay();
    EXPECT_EQ(World().FindNearestFreeLandingBuilding(0, 30.0f, 30.0f), far.WorldIdx);
    far.Abandoned = true;
    EXPECT_EQ(World().FindNearestFreeLandingBuilding(0, 30.0f, 30.0f), -1);
    EXPECT_EQ(World().FindNearestFreeLandingBuilding(1, 90.0f, 90.0f), enemy.WorldIdx);
}

TEST_F(BuildingTest, ADockFacingNorthLaysItsFerrySouthOfTheDockingPoint)
{
    auto& dock = dynamic_cast<GDockUnit&>(Create("units/Dock.unit", 60.0f, 60.0f, -1, 0.0f));
    dock.DockingPoint = GPoint2(60.0f, 64.0f);
    // The ferry's middle lies half its length behind the docking point, against the dock's
    // direction: for length 6 facing +z that is 64 - 3 = 61. Turned to face +x, the same 3 units
    // come off x, 60 - 3 = 57. The dock's own position plays no part.
    const GPoint2 at = dock.GetDockPosition(6.0f);
    EXPECT_NEAR(at.x, 60.0f, 1e-5f);
    EXPECT_NEAR(at.y, 61.0f, 1e-5f);
    dock.Dir = 1.5707963f;
    const GPoint2 west = dock.GetDockPosition(6.0f);
    EXPECT_NEAR(west.x, 57.0f, 1e-4f);
    EXPECT_NEAR(west.y, 64.0f, 1e-4f);
}

TEST_F(BuildingTest, SavedStatesOfBuildingsBasePointsAndCoverPointsComeBack)
{
    GBuildingUnit& hangar = Building("buildings/Hangar.unit", 60.0f, 60.0f, 0);
    hangar.OpenHangarDoors();
    // The first call measures the duration and the second moves the doors by 0.05, so the save
    // catches them half open, at 1.95 of 2.0.
    hangar.StepDoorOpening(2.0f);
    hangar.StepDoorOpening(2.0f);
    hangar.FlagHeight = 0.25f;
    hangar.FlagMovement = -1;
    hangar.Delay = 33;
    auto& source = dynamic_cast<GBasePointUnit&>(Create("units/Source.unit", 70.0f, 60.0f, -1));
    source.NumOfCreatedCivils = 2;
    source.CivilianShare = 5;
    source.CreatingCounter = 17;
    auto& cover = dynamic_cast<GCoverpointUnit&>(Create("units/Cover.unit", 80.0f, 60.0f, -1, 0.5f));
    // Any index will do here, since only its return from the record is checked; the hangar does
    // not really seek cover.
    cover.ApplicantUnitIdx = hangar.WorldIdx;
    cover.ParentDoodadIdx = 4;

    GStreamBuffer saved;
    World().SaveUnits(saved);
    const uint64 hash = WorldStateHash(World());
    const int32 seed = World().GetRandomSeed();
    // FreshWorld replaces the world and the references to its units with it. Everything needed
    // afterwards, the hash, the seed and the indices, has to be taken as a value before that call.
    const int32 hangarIdx = hangar.WorldIdx, sourceIdx = source.WorldIdx, coverIdx = cover.WorldIdx;
    GWorld& loaded = FreshWorld();
    loaded.SetRandomSeed(seed);
    // Saving leaves the stream at its end, so it is rewound before it is read.
    saved.Seek(0, 0);
    ASSERT_EQ(loaded.LoadUnits(saved).GetCount(), 0);
    EXPECT_EQ(WorldStateHash(loaded), hash);
    auto& h = dynamic_cast<GBuildingUnit&>(*loaded.GetUnit(hangarIdx));
    EXPECT_TRUE(h.DoorsOpen);
    EXPECT_FLOAT_EQ(h.OpeningPhase, 1.95f);
    EXPECT_EQ(h.OpeningDuration, 2.0f);
    EXPECT_EQ(h.FlagHeight, 0.25f);
    EXPECT_EQ(h.FlagMovement, -1);
    EXPECT_EQ(h.Delay, 33);
    auto& s = dynamic_cast<GBasePointUnit&>(*loaded.GetUnit(sourceIdx));
    EXPECT_EQ(s.NumOfCreatedCivils, 2);
    EXPECT_EQ(s.CivilianShare, 5);
    EXPECT_EQ(s.CreatingCounter, 17);
    auto& c = dynamic_cast<GCoverpointUnit&>(*loaded.GetUnit(coverIdx));
    EXPECT_EQ(c.ApplicantUnitIdx, hangarIdx);
    EXPECT_EQ(c.ParentDoodadIdx, 4);
    EXPECT_NEAR(c.CoverFrontPosition.x, 80.0f + 2.0f * std::sin(0.5f), 1e-4f);
}

TEST_F(BuildingTest, ADamagedBuildingRecordIsRefused)
{
    GBuildingUnit& flag = Building("buildings/Flag.unit", 60.0f, 60.0f, 0);
    flag.FlagHeight = 7.0f; // no flag stands above its pole
    GStreamBuffer saved;
    World().SaveUnits(saved);
    GWorld& loaded = FreshWorld();
    saved.Seek(0, 0);
    // Saving writes the height as it is; the range is tested on loading, which throws. The world
    // must then hold no half-read unit at the building's index.
    EXPECT_THROW(loaded.LoadUnits(saved), GError);
    EXPECT_EQ(loaded.GetUnit(0), nullptr);
}

TEST_F(BuildingTest, ACaptureAndHangarDoorsRunInLockStepAndThroughASave)
{
    // Both runs must begin alike, so the seed, the player slots and the clock are all set here.
    // The order of creation fixes the indices that step relies on: 0 the flag, 1 the hangar, 2 and
    // 3 the soldiers. Soldier 2 starts 2.8 from the flag, inside the capture range, and soldier 3
    // about 30.6 away, outside it.
    auto start = [&] {
        GWorld& world = FreshWorld();
        world.SetRandomSeed(4242);
        for (int player = 0; player < kPlayerCount; ++player)
            world.GetPlayer(player).SlotState = 1;
        Clock.Frame = 1000;
        Building("buildings/Flag.unit", 60.0f, 60.0f, 0).Abandoned = true;
        Building("buildings/Hangar.unit", 100.0f, 60.0f, 0);
        Make("units/Squaddie.unit", 62.0f, 62.0f, 1);
        Make("units/Squaddie.unit", 66.0f, 90.0f, 2);
    };
    // Orders depend on the frame number alone, so a resumed run gives the same ones at the same
    // time. Units are looked up by index on each call, because the world may have been replaced
    // since the last. The order of door step, frame and refreshes is part of what both runs must
    // share.
    auto step = [&](int frame) {
        GWorld& world = World();
        if (frame == 5)
            Give(*world.GetUnit(2), PointOrder(TARGET_TASK_MOVE, 63.0f, 64.0f));
        if (frame == 60)
            Give(*world.GetUnit(3), PointOrder(TARGET_TASK_MOVE, 63.0f, 58.0f));
        auto& hangar = dynamic_cast<GBuildingUnit&>(*world.GetUnit(1));
        if (frame == 20)
            hangar.OpenHangarDoors();
        hangar.StepDoorOpening(2.0f);
        Frame();
        hangar.RefreshAnimation();
        dynamic_cast<GBuildingUnit&>(*world.GetUnit(0)).RefreshAnimation();
    };
    std::vector<uint64> uninterrupted, resumed;
    start();
    for (int frame = 0; frame < 200; ++frame)
    {
        step(frame);
        uninterrupted.push_back(WorldStateHash(World()));
    }
    // Without these two checks equal hashes would prove little: they make sure that the doors
    // finished and the flag was taken during the run.
    EXPECT_TRUE(dynamic_cast<GBuildingUnit&>(*World().GetUnit(1)).DoorsUnblocked);
    EXPECT_FALSE(dynamic_cast<GBuildingUnit&>(*World().GetUnit(0)).Abandoned);

    start();
    // The save after 50 frames comes between the opening of the doors at frame 20 and the second
    // soldier's order at frame 60, so both halves have work of their own.
    for (int frame = 0; frame < 50; ++frame)
    {
        step(frame);
        resumed.push_back(WorldStateHash(World()));
    }
    GStreamBuffer saved;
    World().SaveUnits(saved);
    const int32 seed = World().GetRandomSeed();
    GWorld& loaded = FreshWorld();
    // Slots and seed are set by hand next to the unit record, as start does it; a difference in
    // either could send the second half another way.
    for (int player = 0; player < kPlayerCount; ++player)
        loaded.GetPlayer(player).SlotState = 1;
    loaded.SetRandomSeed(seed);
    saved.Seek(0, 0);
    ASSERT_EQ(loaded.LoadUnits(saved).GetCount(), 0);
    // Loading alone must not change the state: the hash has to match the last one before the save,
    // before any frame runs.
    EXPECT_EQ(WorldStateHash(loaded), resumed.back());
    for (int frame = 50; frame < 200; ++frame)
    {
        step(frame);
        resumed.push_back(WorldStateHash(World()));
    }
    // 50 and 150 frames must add up to 200 before the hashes are compared by index. The comparison
    // stops at the first frame that differs, where the runs parted.
    ASSERT_EQ(resumed.size(), uninterrupted.size());
    for (size_t i = 0; i < resumed.size(); ++i)
        ASSERT_EQ(resumed[i], uninterrupted[i]) << "frame " << i;
}
} // namespace

namespace
{
// The least unit logic these cases need, with fixed answers: the frame number stays at 1000 and no
// point is in smoke, so nothing here depends on time or effects.
class HouseLogic : public GIUnitLogic
{
public:
    bool HasGameLogic() override { return true; }
    uint32 GetFrame() override { return 1000; }
    bool IsPointInSmoke(const GVector3&) override { return false; }
};

// Takes its buildings from the project's own prototypes and models, because blocks, prices and
// debris are read from those files.
class BuildingModelTest : public AuthoredUnitsWorldTest<HouseLogic>
{
};

// The authored house's "#Block" part, with HighObstruction, becomes one
// obstacle of type 0x20 owned by the house, gone with it.
TEST_F(BuildingModelTest, TheBlockPartBecomesAnObstacleOwnedByTheBuilding)
{
    GWorld& world = WorldWithMap(128, 128);
    GAUnit descriptor;
    descriptor.Name = "buildings/house.unit";
    descriptor.Pos = GPoint2(60.0f, 60.0f);
    const int32 house = world.CreateUnit(descriptor);
    ASSERT_GE(house, 0);
    GPoint2 centre(0.0f, 0.0f);
    // Counts the obstacle blocks that belong to the house and hands out the type and centre of the
    // last one found. The owner's kind is tested along with the index, since an owner of another
    // kind may have the same number. When nothing matches, type and centre keep their former
    // values, so after the removal only the count means anything.
    auto owned = [&](uint16& type) {
        int32 count = 0;
        const GHeap<GVectorBlock>& blocks = world.GetObstacleBlocks().GetBlocks();
        for (int32 i = blocks.FindNextUsed(-1); i >= 0; i = blocks.FindNextUsed(i))
            if (blocks[i].OwnerKind == kBlockOwnerUnit && blocks[i].OwnerIndex == house)
            {
                type = blocks[i].Type;
                centre = GPoint2(blocks[i].Polygon.CenterX, blocks[i].Polygon.CenterY);
                ++count;
            }
        return count;
    };
    uint16 type = 0;
    EXPECT_EQ(owned(type), 1);
    EXPECT_EQ(type, 0x20);
    EXPECT_NEAR(centre.x, 60.0f, 1.0f);
    EXPECT_NEAR(centre.y, 60.0f, 1.0f);
    EXPECT_NE(world.GetUpdateFlags() & 0x20, 0);
    world.RemoveUnit(house);
    EXPECT_EQ(owned(type), 0);
}

// A landing zone on a map where none of the units it sells stands yet
// offers its whole list, each entry priced and pictured from its unit's
// file, as the game's prototype registry gives them before any is made.
TEST_F(BuildingModelTest, ALandingZoneSellsItsWholeListOnAMapWithoutAnyOfItsUnits)
{
    GWorld& world = WorldWithMap(128, 128);
    auto& zone = dynamic_cast<GBuildingUnit&>(Make("buildings/landing zone.unit", 60.0f, 60.0f));
    // Makes sure of the case's precondition: with no other unit on the map, nothing else can have
    // brought in the prototypes of the units for sale.
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
        EXPECT_EQ(i, zone.WorldIdx) << "the zone stands alone";
    world.GetPlayer(0).SlotState = 1;
    world.GetPlayer(0).Race = 1;
    GArray<GBuildingUnit::GBuyEntry> entries;
    float discount = 1.0f;
    ASSERT_TRUE(zone.FillBuyList(0, entries, discount));
    const struct
    {
        const char* Unit;
        bool Filled;
    } expected[] = {{"units/QZR - Vehicles/Truck.unit", true},
                    {"units/QZR - Vehicles/Tank.unit", false},
                    {"units/QZR - Vehicles/Supply Truck.unit", false}};
    // The count is asserted first, because the loop indexes the entries by the expected ones and
    // would read past a shorter list.
    ASSERT_EQ(entries.GetCount(), 3);
    for (int32 i = 0; i < 3; ++i)
    {
        const GBuildingUnit::GBuyEntry& entry = entries[i];
        EXPECT_EQ(entry.Unit, GBaseString<char>(expected[i].Unit)) << i;
        EXPECT_EQ(entry.Filled, expected[i].Filled) << i;
        const GPUnit* unit = Registry->GetPUnit(expected[i].Unit);
        ASSERT_NE(unit, nullptr) << i;
        // The expected price comes from the registry, the filled one for a filled unit. The check
        // for a price above 0 keeps two equal zeros from an empty prototype from passing.
        EXPECT_EQ(entry.Price, expected[i].Filled ? unit->FilledPrice : unit->Price) << i;
        EXPECT_GT(entry.Price, 0) << i;
        EXPECT_EQ(entry.Icon, unit->UnitIcon) << i;
        EXPECT_GE(entry.Icon, 0) << i;
        EXPECT_GE(entry.Slots, 1) << i << ": a mobile vehicle takes its crew's slots";
    }
}
} // namespace

namespace
{
// A turned house placed by the map's load (Update after Init) blocks the
// ground of its turned walls, the same block its creation and a loaded game
// cut from the model turned about the vertical axis: never the box of a
// house tipped over.
TEST_F(BuildingModelTest, ATurnedHouseBlocksTheSameGroundAfterItsPlacementIsRefreshed)
{
    GWorld& world = WorldWithMap(128, 128);
    GAUnit descriptor;
    descriptor.Name = "buildings/house.unit";
    descriptor.Pos = GPoint2(60.0f, 60.0f);
    descriptor.Dir = -2.356194f;
    const int32 house = world.CreateUnit(descriptor);
    ASSERT_GE(house, 0);
    // Collects the start of each edge of the house's blocks, as a flat list of x and z by turns.
    // The polygon's y is the world's z. The order is kept, so two results can be compared entry by
    // entry.
    auto block = [&]() {
        std::vector<float> corners;
        const GHeap<GVectorBlock>& blocks = world.GetObstacleBlocks().GetBlocks();
        for (int32 i = blocks.FindNextUsed(-1); i >= 0; i = blocks.FindNextUsed(i))
            if (blocks[i].OwnerKind == kBlockOwnerUnit && blocks[i].OwnerIndex == house)
                for (const GLineSection& edge : blocks[i].Polygon.Edges)
                {
                    corners.push_back(edge.x1);
                    corners.push_back(edge.y1);
                }
        return corners;
    };
    const std::vector<float> created = block();
    ASSERT_FALSE(created.empty());
    // The descriptor is the one the house was made from, so a second placement must leave the
    // block where it was.
    world.GetUnit(house)->Update(descriptor);
    const std::vector<float> refreshed = block();
    ASSERT_EQ(refreshed.size(), created.size());
    for (size_t i = 0; i < created.size(); ++i)
        EXPECT_NEAR(refreshed[i], created[i], 0.01f) << i;
    // Turned by 135 degrees, the house's 4 by 3 walls span as far east-west
    // as north-south.
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (size_t i = 0; i + 1 < refreshed.size(); i += 2)
    {
        minX = std::min(minX, refreshed[i]);
        maxX = std::max(maxX, refreshed[i]);
        minZ = std::min(minZ, refreshed[i + 1]);
        maxZ = std::max(maxZ, refreshed[i + 1]);
    }
    // At 135 degrees both walls add to both extents: (4 + 3) * 0.707 is about 4.95 each way. That
    // is why the spans are equal and above 4.5, while an unturned block would measure 4 by 3.
    EXPECT_NEAR(maxX - minX, maxZ - minZ, 0.05f);
    EXPECT_GT(maxX - minX, 4.5f);
}
} // namespace

namespace
{
// The authored house's chimney ("*chimney", the body of "chimney") breaks
// off when the house dies: four draws of the world's generator for it,
// whatever the physics makes of them, and the part is hidden once its body
// rests (at once where the scene has no physics).
TEST_F(BuildingModelTest, ADyingHouseThrowsItsChimneyWithFourDrawsOfTheGenerator)
{
    GWorld& world = WorldWithMap(128, 128);
    GAUnit descriptor;
    descriptor.Name = "buildings/house.unit";
    descriptor.Pos = GPoint2(60.0f, 60.0f);
    auto* house = dynamic_cast<GBuildingUnit*>(world.GetUnit(world.CreateUnit(descriptor)));
    ASSERT_NE(house, nullptr);
    GIModel* model = house->GetModel();
    ASSERT_NE(model, nullptr);
    const int32 chimney = model->FindNode("chimney");
    ASSERT_GE(chimney, 0);

    // The four reference draws show where the seed must stand; the same seed is then set again and
    // the house dies. Equal seeds mean equal use of the generator, which has to hold whatever the
    // physics does, or worlds in lock-step would part.
    world.SetRandomSeed(977);
    for (int i = 0; i < 4; ++i)
        world.Random(32768);
    const int32 afterFour = world.GetRandomSeed();
    world.SetRandomSeed(977);
    house->StartDying(-1);
    EXPECT_EQ(world.GetRandomSeed(), afterFour);
    ASSERT_EQ(house->DebrisNodes.GetCount(), 1);
    // The list holds the body's node, "*chimney", while the part that is shown and hidden is
    // "chimney".
    EXPECT_EQ(house->DebrisNodes[0], model->FindNode("*chimney"));
    EXPECT_EQ(house->DyingCounter, 200);
    EXPECT_TRUE(model->IsNodeVisible(chimney));

    house->RefreshDying();
    // Both outcomes are accepted, with or without physics in the scene. An emptied list has no
    // first entry to read, so -1 is asked about in its place.
    if (model->HasRigidBody(house->DebrisNodes.IsEmpty() ? -1 : house->DebrisNodes[0]))
        EXPECT_TRUE(model->IsNodeVisible(chimney)) << "still flying";
    else
    {
        EXPECT_TRUE(house->DebrisNodes.IsEmpty());
        EXPECT_FALSE(model->IsNodeVisible(chimney));
    }
}
} // namespace

// Selection, hot-key groups, owners and direct control, the selection's
// hand-over, and the knowledge and alarm of live units.

#include <cstdint>
#include <utility>
#include <vector>

#include "SelectionTestSupport.h"
#include "game/units/unit/Gunner.h"

namespace
{
// Four planes of the box 10 < x < 50, 10 < z < 50.
void BoxPlanes(GVector4 planes[4])
{
    planes[0] = GVector4(1.0f, 0.0f, 0.0f, -10.0f);
    planes[1] = GVector4(-1.0f, 0.0f, 0.0f, 50.0f);
    planes[2] = GVector4(0.0f, 0.0f, 1.0f, -10.0f);
    planes[3] = GVector4(0.0f, 0.0f, -1.0f, 50.0f);
}

TEST_F(SelectionTest, OperationCodesKeepSetAndToggle)
{
    GWorld& world = World();
    const int32 a = Create("units/Rifleman.unit", 20, 20), b = Create("units/Rifleman.unit", 30, 30);
    // Seen, so that the code that keeps bit 0 only (a pick) also hits it.
    Unit(a).SeenByPlayer[0] = true;
    struct Case
    {
        int32 Code;
        int32 BeforeA, BeforeB;
        int32 AfterA, AfterB; // a is the unit hit
    };
    const Case cases[] = {
        {kReplace, 0, 1, 1, 0},      // keep 0, set 1: only the target
        {kAdd, 0, 1, 1, 1},          // keep 1, set 1: added
        {kToggle, 1, 1, 0, 1},       // keep 1, toggle 1
        {kToggle, 0, 0, 1, 0},       //
        {3 | 2 << 2, 1, 3, 3, 3},    // bit 1 set, both bits kept
        {2 | 1 << 4, 3, 3, 3, 2},    // keep bit 1 only, toggle bit 0 on the hit
    };
    for (const Case& c : cases)
    {
        Unit(a).ClientSelection = c.BeforeA;
        Unit(b).ClientSelection = c.BeforeB;
        world.SelectUnit(a, c.Code);
        EXPECT_EQ(Flags(a), c.AfterA) << c.Code;
        EXPECT_EQ(Flags(b), c.AfterB) << c.Code;
    }
}

TEST_F(SelectionTest, CommandsAreWrittenOnlyWhenBitZeroChanges)
{
    GWorld& world = World();
    const int32 a = Create("units/Rifleman.unit", 20, 20), b = Create("units/Rifleman.unit", 30, 30);
    world.SelectUnit(a, kReplace);
    EXPECT_EQ(Selection.Commands, std::vector<int32>{a});
    Selection.Commands.clear();
    world.SelectUnit(a, kAdd); // nothing changes
    world.SelectUnit(a, 3 | 2 << 2); // only bit 1
    EXPECT_TRUE(Selection.Commands.empty());
    world.SelectUnit(b, kReplace);
    EXPECT_EQ(Selection.Commands, (std::vector<int32>{-(a + 1), b}));

    // Without a game logic the flags change and nothing is written.
    SetSelectionLogic(nullptr);
    Selection.Commands.clear();
    world.SelectUnit(a, kReplace);
    EXPECT_EQ(Flags(a), 1);
    EXPECT_TRUE(Selection.Commands.empty());
}

TEST_F(SelectionTest, FrustumHitsStrictlyInsideOwnSelectableUnits)
{
    GWorld& world = World();
    const int32 inside = Create("units/Rifleman.unit", 20, 20);
    const int32 onPlane = Create("units/Rifleman.unit", 10, 30);
    const int32 outside = Create("units/Rifleman.unit", 60, 20);
    const int32 enemy = Create("units/Rifleman.unit", 25, 25, 1);
    const int32 tank = Create("units/Tank.unit", 30, 30);
    GVector4 planes[4];
    BoxPlanes(planes);
    Unit(outside).ClientSelection = 1;
    world.SelectUnitsInFrustum(planes, kReplace);
    EXPECT_EQ(Flags(inside), 1);
    EXPECT_EQ(Flags(onPlane), 0);
    EXPECT_EQ(Flags(outside), 0);
    EXPECT_EQ(Flags(enemy), 0);
    EXPECT_EQ(Flags(tank), 1);
    EXPECT_TRUE(Selection.Speeches.empty());

    // Toggling bit 0 plays the local player's replies.
    world.SelectUnitsInFrustum(planes, kToggle);
    EXPECT_EQ(Selection.Speeches, (std::vector<std::pair<int32, int32>>{{inside, 13}, {tank, 13}}));

    // Same type: the riflemen only.
    world.SelectSameTypeInFrustum(planes, inside, kReplace);
    EXPECT_EQ(Flags(inside), 1);
    EXPECT_EQ(Flags(tank), 0);
    world.SelectSameTypeInFrustum(planes, 999, kReplace);
    EXPECT_EQ(Flags(inside), 1);

    // A Ctrl+click: the clicked rifleman is selected by its ray (and
    // answers there), then the riflemen in view join; only those the call
    // brings in answer, so the clicked one is heard once.
    const int32 second = Create("units/Rifleman.unit", 22, 22);
    world.SelectUnit(tank, kReplace);
    Selection.Speeches.clear();
    constexpr int32 kSelectOnly = 1 << 4;
    world.SelectUnit(inside, kSelectOnly);
    world.SelectSameTypeInFrustum(planes, inside, kSelectOnly);
    EXPECT_EQ(Flags(inside), 1);
    EXPECT_EQ(Flags(second), 1);
    EXPECT_EQ(Flags(tank), 0);
    EXPECT_EQ(Selection.Speeches, (std::vector<std::pair<int32, int32>>{{second, 13}}));

    world.SelectAllOwnUnits(kReplace);
    EXPECT_EQ(Flags(outside), 1);
    EXPECT_EQ(Flags(enemy), 0);
}

TEST_F(SelectionTest, PickOnlyCodeTestsPickabilityNotOwnership)
{
    GWorld& world = World();
    const int32 enemy = Create("units/Rifleman.unit", 20, 20, 1);
    // code & 21 == 1: keeps bit 0 without setting or toggling it.
    const int32 pickOnly = 1 | 2 << 2;
    world.SelectUnit(enemy, pickOnly);
    EXPECT_EQ(Flags(enemy), 0); // not seen by the local player
    Unit(enemy).SeenByPlayer[0] = true;
    world.SelectUnit(enemy, pickOnly);
    EXPECT_EQ(Flags(enemy), 2);
    world.SelectUnit(enemy, kReplace);
    EXPECT_EQ(Flags(enemy), 0); // not selectable by player 0
}

// Whom player 0 may select and point at: his own units, enemies he sees
// only to point at, and every unit while the whole map is revealed; never
// a dying or hidden one.
TEST_F(SelectionTest, SelectableAndPickableFollowTheOwnerSightAndARevealedMap)
{
    GWorld& world = World();
    const int32 own = Create("units/Rifleman.unit", 20, 20, 0);
    EXPECT_TRUE(Unit(own).IsSelectableByPlayer(0));
    EXPECT_FALSE(Unit(own).IsSelectableByPlayer(1));
    EXPECT_FALSE(Unit(own).IsSelectableByPlayer(kPlayerCount));
    // A unit of no player (the map's ferries and docks) is nobody's to
    // select, and has no player record to read.
    GUnit& unowned = Unit(Create("units/Rifleman.unit", 30, 30, 0));
    unowned.Player = -1;
    EXPECT_FALSE(unowned.IsSelectableByPlayer(0));
    struct Case
    {
        const char* What;
        bool Seen, Revealed, Dying, Hidden;
        bool Selectable, Pickable;
        // Made unselectable, and kept a target (arriving aircraft).
        bool Unselectable = false, ShootableSpecial = false;
    };
    const Case cases[] = {
        {"unseen enemy", false, false, false, false, false, false},
        {"seen enemy", true, false, false, false, false, true},
        {"seen but unselectable", true, false, false, false, false, false, true, false},
        {"seen, unselectable but shootable", true, false, false, false, false, true, true, true},
        {"revealed map", false, true, false, false, true, true},
        {"revealed but dying", false, true, true, false, false, false},
        {"revealed but hidden", true, true, false, true, false, false},
    };
    for (const Case& c : cases)
    {
        const int32 enemy = Create("units/Rifleman.unit", 40, 40, 1);
        GUnit& unit = Unit(enemy);
        unit.SeenByPlayer[0] = c.Seen;
        unit.Dying = c.Dying;
        unit.Hidden = c.Hidden;
        unit.SetSelectable(!c.Unselectable);
        unit.SetShootableSpecial(c.ShootableSpecial);
        world.RevealAll = c.Revealed;
        EXPECT_EQ(unit.IsSelectableByPlayer(0), c.Selectable) << c.What;
        EXPECT_EQ(unit.IsPickableByLocalPlayer(), c.Pickable) << c.What;
        world.RevealAll = false;
        world.RemoveUnit(enemy);
    }
}

TEST_F(SelectionTest, GroupsKeysAndCameraRequest)
{
    GWorld& world = World();
    const int32 a = Create("units/Rifleman.unit", 20, 20), b = Create("units/Rifleman.unit", 40, 20);
    const int32 c = Create("units/Rifleman.unit", 60, 60);
    world.SelectUnit(a, kReplace);
    world.SelectUnit(b, kAdd);
    world.AssignSelectionToGroup(3);
    EXPECT_EQ(Unit(a).GroupID, 3);
    world.SelectUnit(c, kReplace);
    world.AddSelectionToGroup(3);
    EXPECT_EQ(Unit(a).GroupID, 3);
    world.AssignSelectionToGroup(3);
    EXPECT_EQ(Unit(a).GroupID, 0);
    EXPECT_EQ(Unit(c).GroupID, 3);

    Unit(a).GroupID = 3;
    Unit(b).GroupID = 3;
    Unit(c).GroupID = 0;
    Selection.Commands.clear();
    world.SelectGroup(3);
    EXPECT_EQ(Flags(a), 1);
    EXPECT_EQ(Flags(b), 1);
    EXPECT_EQ(Flags(c), 0);
    EXPECT_EQ(Selection.Commands.size(), 3u);
    EXPECT_EQ(world.CameraRequestKind, 0);
    EXPECT_EQ(Selection.Speeches.back(), (std::pair<int32, int32>{-1, 22}));
    float x = 0.0f, z = 0.0f;
    ASSERT_TRUE(world.GetGroupCentre(3, x, z));
    EXPECT_FLOAT_EQ(x, 30.0f);
    EXPECT_FLOAT_EQ(z, 20.0f);
    // Pressed again: nothing changes, the camera is asked to go there.
    world.SelectGroup(3);
    EXPECT_EQ(world.CameraRequestKind, 1);
    EXPECT_EQ(world.CameraRequestGroup, 3);
    // A unit outside the group in the selection: no centre.
    Unit(c).ClientSelection = 1;
    EXPECT_FALSE(world.GetGroupCentre(3, x, z));
    // Group 9 has no speech.
    Unit(c).GroupID = 9;
    const size_t speeches = Selection.Speeches.size();
    world.SelectGroup(9);
    EXPECT_EQ(Selection.Speeches.size(), speeches);
}

TEST_F(SelectionTest, GroupInfo)
{
    GWorld& world = World();
    const int32 a = Create("units/Rifleman.unit", 20, 20), b = Create("units/Rifleman.unit", 30, 20);
    const int32 c = Create("units/Rifleman.unit", 40, 20), d = Create("units/Tank.unit", 50, 20);
    const int32 passenger = Create("units/Rifleman.unit", 50, 20);
    Unit(a).GroupID = 2;
    Unit(b).GroupID = 2;
    Unit(c).GroupID = 5;
    Unit(d).GroupID = 5;
    Unit(passenger).GroupID = 7;
    Unit(passenger).OwnerUnitIdx = d;
    Unit(passenger).ClientSelection = 1;
    int32 info[12];

    // Two groups partly selected: the first one's number, slots 0 and 11 clear.
    Unit(a).ClientSelection = 1;
    Unit(c).ClientSelection = 1;
    EXPECT_EQ(world.GetGroupInfo(info), 2);
    EXPECT_EQ(info[0], 0);
    EXPECT_EQ(info[11], 0);
    EXPECT_EQ(info[2], 1);
    EXPECT_EQ(info[5], 1);
    EXPECT_EQ(info[7], 1); // the passenger marks its group as existing
    EXPECT_EQ(info[1], 0);

    // Exactly group 5 (the passenger not counted): a vehicle among it.
    Unit(a).ClientSelection = 0;
    Unit(d).ClientSelection = 1;
    EXPECT_EQ(world.GetGroupInfo(info), 10);
    EXPECT_EQ(info[0], 5);
    EXPECT_EQ(info[11], 2);
    EXPECT_EQ(info[10], 0);

    // Group 2 whole: infantry only.
    Unit(c).ClientSelection = Unit(d).ClientSelection = 0;
    Unit(a).ClientSelection = Unit(b).ClientSelection = 1;
    EXPECT_EQ(world.GetGroupInfo(info), 10);
    EXPECT_EQ(info[0], 2);
    EXPECT_EQ(info[10], 1);
    EXPECT_TRUE(world.IsUnitSelected(a));
    EXPECT_FALSE(world.IsUnitSelected(c));
    EXPECT_FALSE(world.IsUnitSelected(-1));
}

TEST_F(SelectionTest, OwnerRulesAndMilitia)
{
    GWorld& world = World();
    Prototypes.Add<GPInfantryUnit>("units/Militia.unit", 1.0f).UnitType = UNITTYPE_MILITIA;
    const int32 m = Create("units/Militia.unit", 20, 20, 1);
    GUnit& militia = Unit(m);
    militia.ClientSelection = 3;
    militia.GroupID = 4;
    world.GetPlayer(2).Colour = 6;
    militia.SetPlayer(2);
    EXPECT_EQ(militia.Player, 2);
    EXPECT_EQ(militia.Color, 6);
    EXPECT_EQ(militia.ClientSelection, 0);
    EXPECT_EQ(militia.GroupID, 0);
    for (bool seems : militia.SeemsToBeCivilByPlayer)
        EXPECT_TRUE(seems); // has not taken up arms
    militia.IsActiveMilitia = true;
    militia.SetPlayer(1);
    for (bool seems : militia.SeemsToBeCivilByPlayer)
        EXPECT_FALSE(seems);
    world.GetPlayer(3).ControllerType = CONTROLLER_CIVILIAN;
    Unit(Create("units/Tank.unit", 30, 30)).SetPlayer(3);
    EXPECT_TRUE(Unit(1).SeemsToBeCivilByPlayer[0]);
    EXPECT_DEATH(militia.SetPlayer(-1), "Player < 0");
    // Past the twelve player records: stopped before anything is read.
    EXPECT_DEATH(militia.SetPlayer(kPlayerCount), "Player 12 >= 12");
}

TEST_F(SelectionTest, OneSteeredUnitPerPlayerAndReleaseStopsIt)
{
    GWorld& world = World();
    const int32 a = Create("units/Tank.unit", 20, 20), b = Create("units/Tank.unit", 40, 20);
    const int32 enemy = Create("units/Tank.unit", 60, 20, 1);
    GUnit& first = Unit(a);
    first.SetDirectController(0);
    EXPECT_EQ(first.DirectController, 0);
    EXPECT_EQ(world.FollowMode, kFollowUnit);
    EXPECT_EQ(world.FollowId, a);
    first.Direct_Control_Forward = 1.0f;
    first.Direct_Control_Turn = -1.0f;
    first.Direct_Control_Strafe = 0.5f;

    // Taking the second releases the first, which stops; the camera follows the second.
    Unit(b).SetDirectController(0);
    EXPECT_EQ(Unit(b).DirectController, 0);
    EXPECT_EQ(first.DirectController, -1);
    EXPECT_EQ(first.Direct_Control_Forward, 0.0f);
    EXPECT_EQ(first.Direct_Control_Turn, 0.0f);
    EXPECT_EQ(first.Direct_Control_Strafe, 0.0f);
    EXPECT_EQ(world.FollowId, b);
    EXPECT_EQ(world.FollowMode, kFollowUnit);

    // A player who may not select the unit cannot take it.
    Unit(enemy).SetDirectController(0);
    EXPECT_EQ(Unit(enemy).DirectController, -1);
    Unit(b).SetDirectController(-1);
    EXPECT_EQ(world.FollowMode, kFollowNone);
}

TEST_F(SelectionTest, SelectionHandOver)
{
    const int32 soldier = Create("units/Rifleman.unit", 20, 20), truck = Create("units/Tank.unit", 22, 20);
    GUnit& s = Unit(soldier);
    s.ClientSelection = 1;
    s.SyncedSelection = 1;
    s.SetDirectController(0);
    s.TransferSelection(&Unit(truck));
    EXPECT_EQ(Unit(truck).ClientSelection & 1, 1);
    EXPECT_EQ(Unit(truck).SyncedSelection, 1u);
    EXPECT_EQ(Unit(truck).DirectController, 0);
    EXPECT_EQ(s.ClientSelection & 1, 0);
    EXPECT_EQ(s.SyncedSelection, 0u);
    EXPECT_EQ(s.DirectController, -1);

    GArray<int32> crew;
    crew.Add(soldier);
    Unit(truck).TransferSelectionToUnits(crew);
    EXPECT_EQ(s.ClientSelection & 1, 1);
    EXPECT_EQ(s.SyncedSelection, 1u);
    EXPECT_EQ(Unit(truck).DirectController, -1);
    EXPECT_EQ(Unit(truck).ClientSelection & 1, 0);

    GSelectionData data;
    data.ClientSelection = 2;
    data.SyncedSelection = 0x81;
    data.DirectController = 0;
    data.GroupID = 6;
    Unit(truck).SetSelectionData(data);
    const GSelectionData back = Unit(truck).GetSelectionData();
    EXPECT_EQ(back.ClientSelection, 2);
    EXPECT_EQ(back.SyncedSelection, 0x81u);
    EXPECT_EQ(back.DirectController, 0);
    EXPECT_EQ(back.GroupID, 6);

    s.OwnerUnitIdx = truck;
    Unit(truck).HoldFire = true;
    EXPECT_TRUE(s.IsHoldFire());
}


// Docks, the map's ferry and its cargo belong to no player (-1): nobody's
// side, nobody's to select. A player number outside the table, as a script
// or a stray command may name, knows nothing and reads no record.
TEST_F(SelectionTest, AUnitOfNoPlayerIsNobodysAndANumberOutsideThePlayersKnowsNothing)
{
    GPVehicleUnit& proto = static_cast<GPVehicleUnit&>(*Prototypes.ByName["units/Tank.unit"]);
    proto.CanBeSpottedByRadar = true;
    GPGunner* gun = new GPGunner();
    gun->HorizontalRotation = new GPGunnerHorizontalRotation();
    proto.Gunners.Add(gun);
    GetGameVariables().HearDuration = 100;
    GetGameVariables().RadarDuration = 100;
    Logic.Frame = 1000;
    // The same tank, its gun empty and its hull worn, owned and of no player.
    const int32 owned = Create("units/Tank.unit", 40, 20, 0);
    const int32 unowned = Create("units/Tank.unit", 60, 20, -1);
    for (int32 index : {owned, unowned})
    {
        GUnit& unit = Unit(index);
        ASSERT_EQ(unit.GetGunners().GetCount(), 1);
        unit.GetGunners()[0]->Ammo = 0.0f;
        unit.ShowAmmo = 0;
        unit.HP = 0.1f;
        unit.SeenByPlayer[0] = true;
        for (int32 p = 0; p < kPlayerCount; ++p)
            unit.LastHeardFrame[p] = unit.LastSpottedByRadarFrame[p] = 1000;
    }
    const GUnitStatusOverlay own = Unit(owned).GetStatusOverlay(0);
    EXPECT_EQ(own.AmmoState, kWarningSteady);
    EXPECT_EQ(own.RepairState, kWarningBlinking);
    const GUnitStatusOverlay nobodys = Unit(unowned).GetStatusOverlay(0);
    EXPECT_EQ(nobodys.AmmoState, kWarningNone);
    EXPECT_EQ(nobodys.RepairState, kWarningNone);
    EXPECT_FALSE(nobodys.AllyMark);
    EXPECT_EQ(Selection.Speeches, (std::vector<std::pair<int32, int32>>{{owned, 3}}));
    for (int32 p = 0; p < kPlayerCount; ++p)
        EXPECT_FALSE(Unit(unowned).IsSelectableByPlayer(p)) << p;

    EXPECT_TRUE(Unit(owned).IsHeardByPlayer(0));
    EXPECT_TRUE(Unit(owned).IsSpottedByRadarForPlayer(0));
    for (int32 p : {-1, kPlayerCount, INT32_MIN, INT32_MAX})
        for (int32 index : {owned, unowned})
        {
            EXPECT_FALSE(Unit(index).IsSelectableByPlayer(p)) << p << " " << index;
            EXPECT_FALSE(Unit(index).IsHeardByPlayer(p)) << p << " " << index;
            EXPECT_FALSE(Unit(index).IsSpottedByRadarForPlayer(p)) << p << " " << index;
        }
}

TEST_F(SelectionTest, KnowledgeThroughContainers)
{
    GetGameVariables().HearDuration = 100;
    const int32 truck = Create("units/Tank.unit", 40, 20, 1), soldier = Create("units/Rifleman.unit", 40, 20, 1);
    Unit(soldier).OwnerUnitIdx = truck;
    Unit(truck).LastHeardFrame[0] = 1000;
    struct Case
    {
        uint32 Frame;
        bool Heard;
    };
    for (const Case& c : {Case{1000, true}, Case{1099, true}, Case{1100, false}})
    {
        Logic.Frame = c.Frame;
        EXPECT_EQ(Unit(soldier).IsHeardByPlayer(0), c.Heard) << c.Frame;
        EXPECT_EQ(Unit(soldier).IsKnownToLocalPlayer(), c.Heard) << c.Frame;
    }
    // Radar: the outermost carrier's frame answers, and only while every
    // unit of the chain can be spotted by radar. Knowledge follows: a
    // carrier's blip tells nothing of a passenger radar cannot spot.
    GetGameVariables().RadarDuration = 50;
    Unit(truck).LastHeardFrame[0] = -100000;
    Unit(truck).LastSpottedByRadarFrame[0] = 1000;
    GPUnit& tankKind = *Unit(truck).GetPrototype();
    GPUnit& soldierKind = *Unit(soldier).GetPrototype();
    struct Radar
    {
        uint32 Frame;
        bool TankSpottable, SoldierSpottable, Spotted;
    };
    for (const Radar& r : {Radar{1049, true, true, true}, Radar{1050, true, true, false},
                           Radar{1000, false, true, false}, Radar{1000, true, false, false}})
    {
        Logic.Frame = r.Frame;
        tankKind.CanBeSpottedByRadar = r.TankSpottable;
        soldierKind.CanBeSpottedByRadar = r.SoldierSpottable;
        EXPECT_EQ(Unit(soldier).IsSpottedByRadarForPlayer(0), r.Spotted) << r.Frame;
        EXPECT_EQ(Unit(soldier).IsKnownToLocalPlayer(), r.Spotted) << r.Frame;
    }
    tankKind.CanBeSpottedByRadar = soldierKind.CanBeSpottedByRadar = true;
    // Hidden units are unknown unless their model shows.
    Logic.Frame = 1000;
    Unit(truck).SeenByPlayer[0] = true;
    Unit(soldier).OwnerUnitIdx = -1;
    Unit(soldier).SeenByPlayer[0] = true;
    Unit(soldier).Hidden = true;
    EXPECT_FALSE(Unit(soldier).IsKnownToLocalPlayer());
    Unit(soldier).HiddenModelVisible = true;
    EXPECT_TRUE(Unit(soldier).IsKnownToLocalPlayer());
}

TEST_F(SelectionTest, EitherRevealFlagMakesAnUnseenEnemyKnownSelectableAndPickable)
{
    GWorld& world = World();
    GetGameVariables().HearDuration = 100;
    Logic.Frame = 1000;
    const int32 enemy = Create("units/Rifleman.unit", 40, 20, 1);
    struct Case
    {
        bool RevealAll, RevealMap, Visible;
    };
    for (const Case& c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true},
                          Case{true, true, true}})
    {
        world.RevealAll = c.RevealAll;
        world.RevealMap = c.RevealMap;
        EXPECT_EQ(world.IsEverythingVisible(), c.Visible) << c.RevealAll << c.RevealMap;
        EXPECT_EQ(Unit(enemy).IsKnownToLocalPlayer(), c.Visible) << c.RevealAll << c.RevealMap;
        EXPECT_EQ(Unit(enemy).IsSelectableByPlayer(0), c.Visible) << c.RevealAll << c.RevealMap;
        EXPECT_EQ(Unit(enemy).IsPickableByLocalPlayer(), c.Visible) << c.RevealAll << c.RevealMap;
    }
}

TEST_F(SelectionTest, AttackAlertsTheAIGroupOfComputerPlayersAndCivilians)
{
    GWorld& world = World();
    const int32 attacker = Create("units/Tank.unit", 60, 20, 0);
    struct Case
    {
        int32 Player;
        int32 Controller;
        bool SeemsCivil;
        int32 Group;
        bool Alert;
    };
    const Case cases[] = {
        {1, CONTROLLER_COMPUTER, false, 4, true},
        {2, CONTROLLER_HUMAN, false, 4, false},   // a human's unit in an AI group
        {2, CONTROLLER_HUMAN, true, 4, true},     // a militia man passing for a civilian
        {1, CONTROLLER_COMPUTER, false, -1, false}, // in no AI group
        {0, CONTROLLER_HUMAN, true, 4, false},    // the attacker's ally
    };
    for (const Case& c : cases)
    {
        world.GetPlayer(c.Player).ControllerType = c.Controller;
        world.GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
        const int32 index = Create("units/Rifleman.unit", 20, 20, c.Player);
        GUnit& unit = Unit(index);
        unit.AIGroup = c.Group;
        unit.SeemsToBeCivilByPlayer[c.Player] = c.SeemsCivil;
        unit.IsRelaxing = true;
        Alerts.Alerts.clear();
        Logic.Frame = 777;
        unit.OnAttackedBy(attacker);
        EXPECT_TRUE(unit.IsAttacked);
        EXPECT_EQ(unit.LastAttackerUnitIdx, attacker);
        EXPECT_EQ(unit.LastAttackedFrameForAI, 777);
        EXPECT_FALSE(unit.IsRelaxing);
        EXPECT_EQ(!Alerts.Alerts.empty(), c.Alert) << c.Player << " " << c.SeemsCivil << " " << c.Group;
        world.RemoveUnit(index);
    }
}

} // namespace

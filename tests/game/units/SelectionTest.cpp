// Selection, hot-key groups, owners and direct control, the status
// overlay, knowledge and alarm of live units, range rings and ground picks.

#include <cstdint>
#include <utility>
#include <vector>

#include "../WorldTestSupport.h"
#include "FakeUnitServices.h"
#include "engine/scene/IScene.h"
#include "engine/terrain/Terrain.h"
#include "game/units/unit/Gunner.h"
#include "game/units/animation/StatusOverlay.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/SelectionLogic.h"
#include "support/FakeTimer.h"

namespace
{
// Records the selection commands and speech in order.
struct RecordingSelection : GISelectionLogic
{
    std::vector<int32> Commands; // +index select, -(index + 1) deselect
    std::vector<std::pair<int32, int32>> Speeches;
    bool Coop = false;
    bool HasGameLogic() override { return true; }
    void CmdSelectUnit(int32 unit) override { Commands.push_back(unit); }
    void CmdDeselectUnit(int32 unit) override { Commands.push_back(-(unit + 1)); }
    void Speech(int32 unit, int32 event) override { Speeches.emplace_back(unit, event); }
    bool IsCooperative() override { return Coop; }
};

struct AlertRecorder : GCombatLogicWithoutGame
{
    std::vector<std::pair<int32, int32>> Alerts;
    void MarkEnemiesNear(int32 group, int32 other) override { Alerts.emplace_back(group, other); }
};

// Operation codes: keep mask | set mask << 2 | toggle mask << 4.
constexpr int32 kReplace = 1 << 2;
constexpr int32 kAdd = 1 | 1 << 2;
constexpr int32 kToggle = 1 | 1 << 4;

class SelectionTest : public LiveUnitsTest
{
protected:
    void Started() override
    {
        LiveUnitsTest::Started();
        Prototypes.Add<GPInfantryUnit>("units/Rifleman.unit", 1.0f);
        Prototypes.Add<GPVehicleUnit>("units/Tank.unit", 4.0f).UnitType = UNITTYPE_TANK;
        SetSelectionLogic(&Selection);
        SetCombatLogic(&Alerts);
        GWorld& world = WorldWithMap(128, 128);
        world.RevealAll = false;
        world.GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
        world.GetPlayer(1).ControllerType = CONTROLLER_COMPUTER;
    }
    void TearDown() override
    {
        Made.reset();
        SetSelectionLogic(nullptr);
        SetCombatLogic(nullptr);
        LiveUnitsTest::TearDown();
    }
    // Units that may move, so that they can be selected.
    int32 Create(const char* name, float x, float z, int32 player = 0)
    {
        const int32 index = LiveUnitsTest::Create(name, x, z, player);
        World().GetUnit(index)->MovementMask = 1;
        return index;
    }
    GUnit& Unit(int32 index) { return *World().GetUnit(index); }
    int32 Flags(int32 index) { return Unit(index).ClientSelection; }

    RecordingSelection Selection;
    AlertRecorder Alerts;
};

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

TEST_F(SelectionTest, HealthBarColoursAndTimeAfterAHit)
{
    struct Case
    {
        float HP;
        uint32 Colour;
    };
    for (const Case& c : {Case{1.0f, kHealthBarGreen}, Case{0.6f, kHealthBarGreen}, Case{0.59f, kHealthBarYellow},
                          Case{0.25f, kHealthBarYellow}, Case{0.24f, kHealthBarRed}, Case{0.0f, kHealthBarRed}})
        EXPECT_EQ(HealthBarColour(c.HP), c.Colour) << c.HP;

    GWorld& world = World();
    const int32 enemy = Create("units/Tank.unit", 40, 20, 1);
    GUnit& unit = Unit(enemy);
    unit.SeenByPlayer[0] = true;
    unit.HP = 0.5f;
    unit.SetCollisionRadius(2.0f);
    unit.LastAttackedFrame = int32(Logic.Frame) - 39;
    GUnitStatusOverlay overlay = unit.GetStatusOverlay(0);
    EXPECT_TRUE(overlay.HealthBar);
    EXPECT_EQ(overlay.BarColour, kHealthBarYellow);
    EXPECT_FLOAT_EQ(overlay.BarLength, 1.0f);
    EXPECT_FALSE(overlay.Brackets);
    Logic.Frame += 1;
    EXPECT_FALSE(unit.GetStatusOverlay(0).HealthBar);
    unit.ClientSelection = 1;
    unit.GroupID = 4;
    overlay = unit.GetStatusOverlay(0);
    EXPECT_TRUE(overlay.HealthBar);
    EXPECT_TRUE(overlay.Brackets);
    EXPECT_EQ(overlay.GroupNumber, 4);
    world.ShowUnitOverlays = false;
    overlay = unit.GetStatusOverlay(0);
    EXPECT_FALSE(overlay.HealthBar);
    EXPECT_EQ(overlay.GroupNumber, 0);
}

TEST_F(SelectionTest, AmmunitionAndRepairIconsBlinkOnOppositeHalfSeconds)
{
    GPVehicleUnit& proto = static_cast<GPVehicleUnit&>(*Prototypes.ByName["units/Tank.unit"]);
    GPGunner* gun = new GPGunner();
    gun->HorizontalRotation = new GPGunnerHorizontalRotation();
    proto.Gunners.Add(gun);
    const int32 tank = Create("units/Tank.unit", 40, 20);
    GUnit& unit = Unit(tank);
    unit.MovementMask = 1;
    unit.SeenByPlayer[0] = true;
    ASSERT_EQ(unit.GetGunners().GetCount(), 1);
    unit.ShowAmmo = 0;
    unit.GetGunners()[0]->Ammo = 0.05f;
    unit.HP = 0.1f;
    const GUnitStatusOverlay even = unit.GetStatusOverlay(200000);
    const GUnitStatusOverlay odd = unit.GetStatusOverlay(700000);
    EXPECT_EQ(even.AmmoState, kWarningBlinking);
    EXPECT_FALSE(even.AmmoIcon);
    EXPECT_TRUE(odd.AmmoIcon);
    EXPECT_EQ(even.RepairState, kWarningBlinking);
    EXPECT_TRUE(even.RepairIcon);
    EXPECT_FALSE(odd.RepairIcon);
    // The owner hears the warning once, when the state first turns on.
    EXPECT_EQ(Selection.Speeches, (std::vector<std::pair<int32, int32>>{{tank, 3}}));
    unit.GetGunners()[0]->Ammo = 0.0f;
    unit.NonUsable = true;
    const GUnitStatusOverlay empty = unit.GetStatusOverlay(200000);
    EXPECT_EQ(empty.AmmoState, kWarningSteady);
    EXPECT_TRUE(empty.AmmoIcon);
    EXPECT_EQ(empty.RepairState, kWarningSteady);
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

TEST_F(SelectionTest, RangeRingsFollowTheShownUnit)
{
    UseProjectData();
    Made.reset();
    GWorld& world = WorldWithMap(128, 128);
    world.Terrain = GetWorldScene()->CreateTerrain(128, 128, 2);
    world.SetGrids();
    GPVehicleUnit& proto = static_cast<GPVehicleUnit&>(*Prototypes.ByName["units/Tank.unit"]);
    auto gun = [&](GWeaponType weapon, float maxRange, float minRange) {
        GPGunner* g = new GPGunner();
        g->WeaponType = weapon;
        g->MaxRange = maxRange;
        g->MinRange = minRange;
        g->HorizontalRotation = new GPGunnerHorizontalRotation();
        proto.Gunners.Add(g);
    };
    gun(WEAPONTYPE_HE, 30.0f, 0.0f);
    gun(WEAPONTYPE_AP, 30.0f, 12.0f);
    gun(WEAPONTYPE_BULLET, 8.0f, 0.0f); // too short for a ring
    proto.Sight = 20.0f;
    const int32 tank = Create("units/Tank.unit", 40, 20);
    const int32 rifleman = Create("units/Rifleman.unit", 60, 20);

    world.UpdateUnitRanges(tank, kShowWeaponRanges | kShowAirstrikeRange, 0.0f);
    ASSERT_EQ(world.RangeRings.GetCount(), 3);
    const GUnitRangeProp& max = world.RangeRings[0];
    EXPECT_EQ(max.Kind, kRangeMax);
    EXPECT_FLOAT_EQ(max.Radius, 30.1f);
    EXPECT_EQ(max.WeaponBits, (1u << WEAPONTYPE_HE) | (1u << WEAPONTYPE_AP));
    const GDynamicStripProp* strip = world.GetTerrain()->GetDynamicStrip(max.ShapeId);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->Material, world.GetRangeMaterial(3)); // armour-piercing first
    // round(30.1 * pi / 2) = 47 points, the closed band repeating the first.
    EXPECT_EQ(strip->Vertices.GetCount(), 2 * (47 + 1));
    EXPECT_EQ(world.RangeRings[1].Kind, kRangeMin);
    EXPECT_EQ(world.GetTerrain()->GetDynamicStrip(world.RangeRings[1].ShapeId)->Material, world.GetRangeMaterial(7));
    EXPECT_EQ(world.RangeRings[2].Kind, kRangeAirstrike);
    EXPECT_FLOAT_EQ(world.RangeRings[2].Radius, 30.0f);

    // Same unit and flags: the rings move with it.
    Unit(tank).Pos.x = 50.0f;
    world.UpdateUnitRanges(tank, kShowWeaponRanges | kShowAirstrikeRange, 0.0f);
    EXPECT_FLOAT_EQ(world.GetTerrain()->GetDynamicStrip(max.ShapeId)->X, 50.0f);

    // Another unit: every ring of the first goes before the second's are made.
    const int32 shape = max.ShapeId;
    world.UpdateUnitRanges(rifleman, kShowBuyRange, 15.0f);
    EXPECT_EQ(world.GetTerrain()->GetDynamicStrip(shape), nullptr);
    ASSERT_EQ(world.RangeRings.GetCount(), 1);
    EXPECT_EQ(world.RangeRings[0].Kind, kRangeBuy);
    world.UpdateUnitRanges(-1, 0, 0.0f);
    EXPECT_EQ(world.RangeRings.GetCount(), 0);
    EXPECT_EQ(world.RangeUnit, -1);
}

// A view the camera drives that keeps nothing.
struct StillView : GICameraView
{
    void SetCamera(const GVector3&, float, float, float) override {}
    void SetProjection(float, float, float) override {}
    void GetProjectionParams(float& fov, float& nearPlane, float& farPlane) override
    {
        fov = 0.9f;
        nearPlane = 1.0f;
        farPlane = 500.0f;
    }
    void SetOrthoProjection(float, float, float, float) override {}
    float GetAspect() override { return 1.0f; }
};

// Mode 2 with a unit makes the camera target follow the unit's ground
// position each update; mode 0 with -1 frees it, and a unit that is gone
// frees it too. The camera reads the time through the fake timer.
TEST_F(SelectionTest, TheCameraFollowsAUnitUntilFreedOrTheUnitIsGone)
{
    StillView view;
    FakeTimer clock;
    GWorld& world = World();
    world.ResetCamera();
    world.SetCameraTarget(30.0f, 30.0f);
    const int32 unit = Create("units/Rifleman.unit", 40, 20);
    auto target = [&world]() { return std::make_pair(world.GetCameraTarget().x, world.GetCameraTarget().z); };

    world.SetCameraFollow(kFollowUnit, unit);
    world.UpdateCamera(view);
    EXPECT_EQ(target(), std::make_pair(40.0f, 20.0f));
    Unit(unit).Pos.x = 50.0f;
    clock.Counter.AdvanceUs(100000);
    world.UpdateCamera(view);
    EXPECT_EQ(target(), std::make_pair(50.0f, 20.0f));

    world.SetCameraFollow(kFollowNone, -1);
    Unit(unit).Pos.x = 60.0f;
    world.UpdateCamera(view);
    EXPECT_EQ(target(), std::make_pair(50.0f, 20.0f));

    world.SetCameraFollow(kFollowUnit, unit);
    world.RemoveUnit(unit);
    world.UpdateCamera(view);
    EXPECT_EQ(world.FollowMode, kFollowNone);
    EXPECT_EQ(target(), std::make_pair(50.0f, 20.0f));
}

// A group key pressed again over its group hands the camera the request;
// the camera then follows the group's centre while the selection is that
// group, and lets go when another unit joins it or the player scrolls. A
// locked target is not taken over.
TEST_F(SelectionTest, AGroupKeyPressedTwiceMakesTheCameraFollowTheGroup)
{
    StillView view;
    FakeTimer clock;
    GWorld& world = World();
    world.ResetCamera();
    world.SetCameraTarget(100.0f, 100.0f);
    const int32 a = Create("units/Rifleman.unit", 20, 20), b = Create("units/Rifleman.unit", 40, 30);
    const int32 other = Create("units/Rifleman.unit", 60, 60);
    Unit(a).GroupID = 4;
    Unit(b).GroupID = 4;
    auto target = [&world]() { return std::make_pair(world.GetCameraTarget().x, world.GetCameraTarget().z); };
    auto frame = [&]() {
        clock.Counter.AdvanceUs(100000);
        world.UpdateCamera(view);
    };

    // The first press only selects the group.
    world.SelectGroup(4);
    frame();
    EXPECT_EQ(world.FollowMode, kFollowNone);
    EXPECT_EQ(target(), std::make_pair(100.0f, 100.0f));

    // The second: the camera goes to the middle of the two and stays on it.
    world.SelectGroup(4);
    frame();
    EXPECT_EQ(world.FollowMode, kFollowGroup);
    EXPECT_EQ(world.CameraRequestKind, 0) << "the request is served once";
    EXPECT_EQ(target(), std::make_pair(30.0f, 25.0f));
    Unit(b).Pos.x = 60.0f;
    frame();
    EXPECT_EQ(target(), std::make_pair(40.0f, 25.0f));

    // Another unit selected too: the camera stays where it was.
    world.SelectUnit(other, kAdd);
    frame();
    EXPECT_EQ(world.FollowMode, kFollowNone);
    EXPECT_EQ(target(), std::make_pair(40.0f, 25.0f));

    // Twice again, then a scroll frees the camera.
    world.SelectGroup(4);
    world.SelectGroup(4);
    frame();
    ASSERT_EQ(world.FollowMode, kFollowGroup);
    world.PanCamera(1.0f, 0.0f);
    frame();
    EXPECT_EQ(world.FollowMode, kFollowNone);

    world.SetCameraFollow(kFollowLocked, -1);
    world.SelectGroup(4);
    frame();
    EXPECT_EQ(world.FollowMode, kFollowLocked);
}

TEST_F(SelectionTest, GroundPicks)
{
    GWorld& world = World();
    for (int i = 0; i < world.GroundHeights.GetSize(); ++i)
        world.GroundHeights.GetData()[i] = 2.0f;
    auto pick = [&](GVector3 origin, GVector3 direction) {
        GVector3 p;
        world.PickGroundPoint(origin, direction, p.x, p.y, p.z);
        return p;
    };
    // Level or rising rays, and no direction at all: no point.
    for (const GVector3& d : {GVector3(1, 0, 0), GVector3(1, 0.5f, 1), GVector3(0, 1, 0), GVector3(0, 0, 0)})
    {
        const GVector3 p = pick(GVector3(10, 20, 10), d);
        EXPECT_EQ(p.x, -1.0f);
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_EQ(p.z, -1.0f);
    }
    // A descending ray meets the ground at height 2: 18 units on.
    GVector3 p = pick(GVector3(10, 20, 10), GVector3(1, -1, 0));
    EXPECT_NEAR(p.x, 28.0f, 1e-3f);
    EXPECT_NEAR(p.y, 2.0f, 1e-4f);
    EXPECT_NEAR(p.z, 10.0f, 1e-4f);
    // Leaving the map first: no point.
    p = pick(GVector3(120, 200, 10), GVector3(1, -1, 0));
    EXPECT_EQ(p.x, -1.0f);

    // Straight down onto water; onto shallow water the ground; onto a tile
    // without flags nothing.
    for (int i = 0; i < world.WaterHeights.GetSize(); ++i)
        world.WaterHeights.GetData()[i] = 5.0f;
    p = pick(GVector3(30, 50, 30), GVector3(0, -1, 0));
    EXPECT_FLOAT_EQ(p.y, 5.0f);
    p = pick(GVector3(10, 20, 10), GVector3(1, -1, 0));
    EXPECT_NEAR(p.x, 25.0f, 1e-3f);
    EXPECT_NEAR(p.y, 5.0f, 1e-4f);
    for (int i = 0; i < world.WaterHeights.GetSize(); ++i)
        world.WaterHeights.GetData()[i] = 2.005f;
    p = pick(GVector3(10, 20, 10), GVector3(1, -1, 0));
    EXPECT_NEAR(p.x, 28.0f, 1e-3f);
    world.Tiles.GetData()[0].Flags = 0;
    p = pick(GVector3(5, 50, 5), GVector3(0, -1, 0));
    EXPECT_EQ(p.x, -1.0f);
    EXPECT_EQ(p.z, -1.0f);
}
} // namespace

namespace
{
struct FixedPlace : GIUnitOverlayPlaces
{
    bool OnScreen = true;
    bool GetUnitScreenPlace(const GUnit&, GOverlayPlace& place) override
    {
        place.Rect = GFrameRect{100, 200, 40, 30};
        place.Scale = 10.0f;
        return OnScreen;
    }
};

TEST_F(SelectionTest, OverlayFramesShowTheBarAndGroupAndGoWhenNotWanted)
{
    UseProjectData();
    Made.reset();
    GWorld& world = WorldWithMap(128, 128);
    world.RevealAll = false;
    world.GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
    ASSERT_NE(world.GetSelectionFont(), 0u);
    GILayout& layout = *Engine->GetLayoutObject();
    FixedPlace places;
    const int32 index = Create("units/Tank.unit", 40, 20);
    GUnit& unit = Unit(index);
    unit.SetCollisionRadius(2.0f);
    unit.HP = 0.2f;
    {
        GStatusOverlayFrames frames(layout, RootFrame, world.GetSelectionFont());
        frames.Refresh(unit, places, 0);
        EXPECT_EQ(frames.Get(index).Background, 0u); // nothing wanted

        unit.ClientSelection = 1;
        unit.GroupID = 7;
        frames.Refresh(unit, places, 0);
        const GStatusOverlayFrames::Frames made = frames.Get(index);
        ASSERT_NE(made.Background, 0u);
        ASSERT_NE(made.Bar, 0u);
        ASSERT_NE(made.Group, 0u);
        EXPECT_EQ(layout.GetColor(made.Background), kHealthBarBackground);
        EXPECT_EQ(layout.GetColor(made.Bar), kHealthBarRed);
        const GFrameRect back = layout.GetRect(made.Background);
        EXPECT_EQ(back.Width, 20); // scale 10 x radius 2
        EXPECT_EQ(back.Height, kHealthBarHeight);
        EXPECT_EQ(back.X, 110);
        EXPECT_LT(back.Y, 200);
        EXPECT_EQ(layout.GetRect(made.Bar).Width, 4); // HP 0.2 of it

        unit.HP = 0.7f;
        frames.Refresh(unit, places, 0);
        EXPECT_EQ(layout.GetColor(frames.Get(index).Bar), kHealthBarGreen);
        EXPECT_EQ(frames.Get(index).Background, made.Background); // frames are kept

        // Off screen: every frame goes.
        places.OnScreen = false;
        frames.Refresh(unit, places, 0);
        EXPECT_EQ(frames.Get(index).Background, 0u);
        EXPECT_EQ(frames.Get(index).Group, 0u);
        places.OnScreen = true;
        frames.Refresh(unit, places, 0);
        EXPECT_NE(frames.Get(index).Group, 0u);
    }
}
} // namespace

namespace
{
// The skin's overlay sheet, made by the build.
struct OverlaySheet
{
    explicit OverlaySheet(GIEngine& engine) : Engine(engine) { engine.LoadFont(Handle, kStatusOverlaySheet); }
    ~OverlaySheet() { Engine.ReleaseFont(Handle); }
    GIEngine& Engine;
    uint32 Handle = 0;
};

TEST_F(SelectionTest, OverlayFramesDrawBracketsAndBlinkTheWarningIcons)
{
    UseProjectData();
    GPVehicleUnit& proto = static_cast<GPVehicleUnit&>(*Prototypes.ByName["units/Tank.unit"]);
    GPGunner* gun = new GPGunner();
    gun->HorizontalRotation = new GPGunnerHorizontalRotation();
    proto.Gunners.Add(gun);
    Made.reset();
    GWorld& world = WorldWithMap(128, 128);
    world.RevealAll = false;
    world.GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
    GILayout& layout = *Engine->GetLayoutObject();
    OverlaySheet sheet(*Engine);
    ASSERT_NE(sheet.Handle, 0u);
    FixedPlace places;
    const int32 index = Create("units/Tank.unit", 40, 20);
    GUnit& unit = Unit(index);
    unit.SetCollisionRadius(2.0f);
    unit.SeenByPlayer[0] = true;
    unit.ClientSelection = 1;
    unit.HP = 1.0f;
    ASSERT_EQ(unit.GetGunners().GetCount(), 1);
    unit.GetGunners()[0]->Ammo = 1.0f;

    GStatusOverlayFrames frames(layout, RootFrame, world.GetSelectionFont(), sheet.Handle);
    frames.Refresh(unit, places, 0);
    GStatusOverlayFrames::Frames made = frames.Get(index);
    // Brackets at the rectangle's two sides, as high as it, white for a
    // unit only this machine selected.
    ASSERT_NE(made.LeftBracket, 0u);
    ASSERT_NE(made.RightBracket, 0u);
    const GFrameRect left = layout.GetRect(made.LeftBracket), right = layout.GetRect(made.RightBracket);
    EXPECT_EQ(left.X, 100);
    EXPECT_EQ(left.Y, 200);
    EXPECT_EQ(left.Height, 30);
    EXPECT_GT(left.Width, 0);
    EXPECT_EQ(right.X + right.Width, 140);
    EXPECT_EQ(right.Height, 30);
    EXPECT_EQ(layout.GetColor(made.LeftBracket), 0xFFFFFFFFu);
    EXPECT_EQ(layout.GetColor(made.RightBracket), 0xFFFFFFFFu);
    EXPECT_EQ(made.Ammo, 0u);
    EXPECT_EQ(made.Repair, 0u);

    // Low ammunition and a badly damaged tank: over two seconds of the
    // clock the ammunition icon shows on odd half-seconds, the repair icon
    // on even ones.
    unit.GetGunners()[0]->Ammo = 0.05f;
    unit.HP = 0.1f;
    for (int64 timer = 0; timer < 2000000; timer += 250000)
    {
        frames.Refresh(unit, places, timer);
        made = frames.Get(index);
        const bool odd = (timer / 500000) % 2 == 1;
        EXPECT_EQ(made.Ammo != 0, odd) << timer;
        EXPECT_EQ(made.Repair != 0, !odd) << timer;
    }
    // Both icons above the bar, at the rectangle's two ends.
    frames.Refresh(unit, places, 700000);
    made = frames.Get(index);
    ASSERT_NE(made.Ammo, 0u);
    const int barTop = layout.GetRect(made.Background).Y;
    const GFrameRect ammo = layout.GetRect(made.Ammo);
    EXPECT_EQ(ammo.X, 100);
    EXPECT_LT(ammo.Y + ammo.Height, barTop);
    EXPECT_GT(ammo.Width, 0);
    frames.Refresh(unit, places, 200000);
    const GFrameRect repair = layout.GetRect(frames.Get(index).Repair);
    EXPECT_EQ(repair.X + repair.Width, 140);
    EXPECT_LT(repair.Y + repair.Height, barTop);

    // Empty and unusable: both icons steady at any time.
    unit.GetGunners()[0]->Ammo = 0.0f;
    unit.NonUsable = true;
    for (int64 timer : {int64(200000), int64(700000)})
    {
        frames.Refresh(unit, places, timer);
        EXPECT_NE(frames.Get(index).Ammo, 0u) << timer;
        EXPECT_NE(frames.Get(index).Repair, 0u) << timer;
    }

    // Deselected: the brackets go, the rest stays.
    unit.ClientSelection = 0;
    frames.Refresh(unit, places, 200000);
    made = frames.Get(index);
    EXPECT_EQ(made.LeftBracket, 0u);
    EXPECT_EQ(made.RightBracket, 0u);
    EXPECT_NE(made.Ammo, 0u);

    // Without the sheet no brackets or icons are made.
    GStatusOverlayFrames plain(layout, RootFrame, world.GetSelectionFont());
    unit.ClientSelection = 1;
    plain.Refresh(unit, places, 200000);
    made = plain.Get(index);
    EXPECT_NE(made.Background, 0u);
    EXPECT_EQ(made.LeftBracket | made.RightBracket | made.Ammo | made.Repair, 0u);
}
} // namespace

namespace
{
// The view refreshes the units it draws and then sweeps: frames of a unit
// it no longer reached (gone, stored or hidden) go at that sweep.
TEST_F(SelectionTest, OverlaySweepReleasesUnitsNotRefreshedSinceTheLastSweep)
{
    UseProjectData();
    Made.reset();
    GWorld& world = WorldWithMap(128, 128);
    world.GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
    GILayout& layout = *Engine->GetLayoutObject();
    FixedPlace places;
    const int32 a = Create("units/Tank.unit", 40, 20), b = Create("units/Tank.unit", 60, 20);
    for (int32 index : {a, b})
    {
        Unit(index).SetCollisionRadius(2.0f);
        Unit(index).ClientSelection = 1;
    }
    GStatusOverlayFrames frames(layout, RootFrame, world.GetSelectionFont());
    frames.Refresh(Unit(a), places, 0);
    frames.Refresh(Unit(b), places, 0);
    frames.Sweep();
    EXPECT_NE(frames.Get(a).Background, 0u);
    EXPECT_NE(frames.Get(b).Background, 0u);
    frames.Refresh(Unit(a), places, 0);
    frames.Sweep();
    EXPECT_NE(frames.Get(a).Background, 0u);
    EXPECT_EQ(frames.Get(b).Background, 0u);
    // Nothing refreshed: the next sweep empties it.
    frames.Sweep();
    EXPECT_EQ(frames.Get(a).Background, 0u);
}
} // namespace

namespace
{
// Names: a hero's (through the texts), an unarmed militia man's civilian
// name, the prototype's; soldiers add their carried equipment, an armed
// militia man only in the display name, which shows only under the name
// mark (bit 1) while overlays are on. Texts missing from the tables show
// their keys.
TEST_F(SelectionTest, NamesAndTheDisplayNameUnderThePointer)
{
    GWorld& world = World();
    Prototypes.ByName["units/Rifleman.unit"]->DisplayName = u"Rifleman";
    Prototypes.Add<GPInfantryUnit>("units/Militia.unit", 1.0f).UnitType = UNITTYPE_MILITIA;
    Prototypes.ByName["units/Militia.unit"]->DisplayName = u"Militia";
    Prototypes.Add<GPEquipmentUnit>("units/Kit.unit", 1.0f).DisplayName = u"Kit";
    Prototypes.ByName["units/Tank.unit"]->DisplayName = u"Tank";
    const int32 rifleman = Create("units/Rifleman.unit", 20, 20), hero = Create("units/Rifleman.unit", 24, 20);
    const int32 militia = Create("units/Militia.unit", 28, 20), tank = Create("units/Tank.unit", 40, 20);
    static_cast<GInfantryUnit&>(Unit(hero)).HeroName = u"KEY_Hero_Adler";
    const int32 kit = Create("units/Kit.unit", 30, 30), other = Create("units/Kit.unit", 32, 30);
    Unit(rifleman).EquipmentUnitIdx = kit;
    Unit(militia).EquipmentUnitIdx = other;
    Unit(tank).EquipmentUnitIdx = kit; // not a soldier: no suffix

    struct Case
    {
        int32 Unit;
        bool Armed;
        const char16_t* Name;
        const char16_t* Display;
    };
    const Case cases[] = {
        {rifleman, false, u"Rifleman (Kit)", u"Rifleman (Kit)"},
        {hero, false, u"KEY_Hero_Adler", u"KEY_Hero_Adler"},
        {militia, false, u"Afghan Civilian 1", u"Afghan Civilian 1"},
        {militia, true, u"Militia", u"Militia (Kit)"},
        {tank, false, u"Tank", u"Tank"},
    };
    for (const Case& c : cases)
    {
        GUnit& unit = Unit(c.Unit);
        unit.IsActiveMilitia = c.Armed;
        unit.ClientSelection = 1;
        EXPECT_TRUE(unit.GetName() == GBaseString<GWChar>(c.Name)) << c.Unit;
        EXPECT_TRUE(unit.GetDisplayName().IsEmpty()) << c.Unit;
        unit.ClientSelection = 2;
        EXPECT_TRUE(unit.GetDisplayName() == GBaseString<GWChar>(c.Display)) << c.Unit;
        world.ShowUnitOverlays = false;
        EXPECT_TRUE(unit.GetDisplayName().IsEmpty()) << c.Unit;
        world.ShowUnitOverlays = true;
    }
}
} // namespace

// The equipment hand-out of the game logic: who is sent to which supplier,
// what money allows, team mates' suppliers, path costs, the HUD's list, and
// the equipment command read from the stream.

#include <map>
#include <vector>

#include "LogicTestSupport.h"
#include "game/logic/frame/CommandCodes.h"
#include "game/units/FakeUnitPrototypes.h"
#include "game/units/unit/PDriver.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/RouteServices.h"

namespace
{
// Routes by goal: a goal listed gets its path (ending at the goal), any
// other none.
class PathTable : public GIRouteServices
{
public:
    bool IsCircleBlocked(const GCircle&, uint16) override { return false; }
    bool IsRectBlocked(const GOrientedRect&, uint16) override { return false; }
    void CollectObstacles(const GCircle&, uint16, GArray<const GPolygon*>&) override {}
    // The start is ignored and the goal must match a key exactly, as floats are compared without
    // tolerance. An empty path tells the caller that the goal cannot be reached.
    void SearchPath(const GPoint2&, const GPoint2& to, float, uint16, GArray<GPoint2>& path) override
    {
        path.Clear();
        auto found = Paths.find({to.x, to.y});
        if (found != Paths.end())
            for (const GPoint2& point : found->second)
                path.Add(point);
    }
    void SearchUnitPath(const GArray<GPoint2>&, float, uint16, const GArray<int32>&, bool, GArray<GPoint2>& points,
                        GArray<bool>& isWayPoint) override
    {
        points.Clear();
        isWayPoint.Clear();
    }
    // Treats each place as free, so the point asked for is handed back unchanged.
    bool FindEmptySpace(const GPoint2& point, float, uint16, const GArray<int32>&, GPoint2& out) override
    {
        out = point;
        return true;
    }
    // Keyed by the goal's x and z. Route() takes the key from the unit's own position, so a
    // supplier that is moved afterwards would no longer be found.
    std::map<std::pair<float, float>, std::vector<GPoint2>> Paths;
};

class EquipmentHandOutTest : public LogicTest
{
protected:
    // Sets up the unit kinds the tests name. Tests depend on the prices, types and lists given
    // here, so a change to a kind can shift expected results in several of them.
    void Started() override
    {
        LogicTest::Started();
        SetUnitPrototypes(&Prototypes);
        // Gives a soldier kind one animation state and one walking driver. The driver sits at
        // index 0, the one Create() makes active.
        auto soldier = [this](const char* name, GUnitType type) -> GPInfantryUnit& {
            GPInfantryUnit& kind = Prototypes.Add<GPInfantryUnit>(name, 2.0f / 3.0f);
            kind.UnitType = type;
            auto* walk = new GPWalkerAnimation();
            walk->StateProperties.AddEmpty();
            kind.Animation = walk;
            auto* walker = new GPWalkerDriver();
            walker->MaxSpeedGear = 3;
            walker->MaxSpinGear = 3;
            kind.Drivers.Add(walker);
            return kind;
        };
        soldier("units/Rifleman.unit", UNITTYPE_RANGER);
        soldier("units/Medic.unit", UNITTYPE_MEDIC);
        // The quartermaster has the same unit type as the rifleman. What makes it a supplier is
        // the list of items and the group of variants added below.
        GPInfantryUnit& quartermaster = soldier("units/Quartermaster.unit", UNITTYPE_RANGER);
        quartermaster.Equipments.Mods.Add("units/Grenades.unit");
        quartermaster.Equipments.Mods.Add("units/Gas Mask.unit");
        // A group of kinds that can be turned into one another. Asking for the Gun Jeep therefore
        // concerns the Jeep and leaves soldiers out.
        GModOptions variants;
        variants.Mods.Add("units/Jeep.unit");
        variants.Mods.Add("units/Gun Jeep.unit");
        quartermaster.ModOptions.Add(variants);
        auto& grenades = Prototypes.Add<GPEquipmentUnit>("units/Grenades.unit", 0.5f);
        grenades.EquipmentType = EQUIPMENT_TYPE_HAND_GRENADE;
        grenades.Price = 40;
        auto& mask = Prototypes.Add<GPEquipmentUnit>("units/Gas Mask.unit", 0.5f);
        mask.EquipmentType = EQUIPMENT_TYPE_GASMASK;
        mask.Price = 30;
        auto& mounted = Prototypes.Add<GPEquipmentUnit>("units/Jeep Gun.unit", 0.5f);
        mounted.Price = 200;
        for (const char* name : {"units/Jeep.unit", "units/Gun Jeep.unit"})
        {
            auto& jeep = Prototypes.Add<GPVehicleUnit>(name, 3.0f);
            jeep.UnitType = UNITTYPE_APC;
            auto* wheels = new GPTurnInAngleDriver();
            wheels->MaxSpeedGear = 3;
            wheels->LoadResources(nullptr);
            jeep.Drivers.Add(wheels);
        }
        // Both jeeps are built alike in the loop; the mounted gun is the only thing that sets them
        // apart.
        static_cast<GPUnit*>(Prototypes.ByName["units/Gun Jeep.unit"])->MountedEquipment = "units/Jeep Gun.unit";
    }
    void TearDown() override
    {
        // The logic goes first, while the prototypes are still registered. They are then
        // unregistered, because they are a member of this fixture and end with it.
        Logic.reset();
        SetUnitPrototypes(nullptr);
        LogicTest::TearDown();
    }
    // Builds a fresh world and logic, so tests with a table of cases call it once per case and
    // carry no units, money or orders over. Unit indices and the Paths pointer from before the
    // call are no longer valid.
    GGameLogic& Start()
    {
        Logic.reset();
        Made.reset();
        WorldWithMap(256, 256);
        // No frame exchange is passed, so this is a single game, and commands reach the logic
        // through its own stream.
        Logic = std::make_unique<GGameLogic>(World(), nullptr, &Steps, &Presentation);
        auto table = std::make_unique<PathTable>();
        // The world takes ownership of the table two lines down; this plain pointer is kept so
        // that Route() can still add paths to it.
        Paths = table.get();
        World().RouteServices = std::move(table);
        for (int32 p = 0; p < 4; ++p)
        {
            World().GetPlayer(p).ControllerType = CONTROLLER_HUMAN;
            World().GetPlayer(p).Money = 1000;
        }
        return *Logic;
    }
    int32 Create(const char* kind, float x, float z, int32 player = 0)
    {
        GAUnit descriptor;
        descriptor.Name = kind;
        descriptor.Pos = GPoint2(x, z);
        descriptor.Player = player;
        const int32 index = World().CreateUnit(descriptor);
        EXPECT_GE(index, 0) << kind;
        GUnit& unit = *World().GetUnit(index);
        unit.ActiveDriver = 0;
        // Marks the unit as seen by each player, so that visibility plays no part in the results.
        for (bool& seen : unit.SeenByPlayer)
            seen = true;
        return index;
    }
    // A route from wherever to the unit's position through the points.
    void Route(int32 to, std::vector<GPoint2> through)
    {
        // The supplier's position is added last, so an empty list gives a path of one point, the
        // goal. The starting point is not part of the path.
        const GUnit& unit = *World().GetUnit(to);
        through.push_back(GPoint2(unit.Pos.x, unit.Pos.z));
        Paths->Paths[{unit.Pos.x, unit.Pos.z}] = through;
    }
    // The supplier a unit was sent to with the item, -1 when none.
    int32 SentTo(int32 unit, const char* item)
    {
        // An order may be the primary target, the current one or still waiting in the queue, so
        // all three places are searched. Both the task and the item must match; another order of
        // the unit does not count.
        const GUnit& u = *World().GetUnit(unit);
        for (const GTarget* order : {u.PrimaryTarget, u.CurrentTarget})
            if (order != nullptr && order->Task == TARGET_TASK_SWAP_EQUIPMENT && order->StringParam == item)
                return order->UnitIdx;
        for (const GTarget* order : u.OrderQueue)
            if (order->Task == TARGET_TASK_SWAP_EQUIPMENT && order->StringParam == item)
                return order->UnitIdx;
        return -1;
    }
    static GArray<int32> List(std::initializer_list<int32> units)
    {
        GArray<int32> list;
        for (int32 unit : units)
            list.Add(unit);
        return list;
    }

    FakePrototypes Prototypes;
    PathTable* Paths = nullptr;
};

TEST_F(EquipmentHandOutTest, PathCostIsTheSumOfSquaredSegments)
{
    auto cost = [](std::initializer_list<GPoint2> points) {
        GArray<GPoint2> path;
        for (const GPoint2& point : points)
            path.Add(point);
        return GGameLogic::GetPathCost(path);
    };
    // 10² + 10² = 200 is less than 15² = 225, although the first path is 20 long and the second
    // only 15. Squaring each segment makes paths with many short legs cheap.
    EXPECT_EQ(cost({{0, 0}, {10, 0}, {10, 10}}), 200.0f);
    EXPECT_EQ(cost({{0, 0}, {15, 0}}), 225.0f);
    // A cost needs at least one segment, so a single point and an empty path both cost 0. Cost
    // alone therefore cannot tell an unreachable goal from a very near one.
    EXPECT_EQ(cost({{3, 4}}), 0.0f);
    EXPECT_EQ(cost({}), 0.0f);
}

TEST_F(EquipmentHandOutTest, EachUnitGoesToTheCheapestReachableSupplier)
{
    GGameLogic& logic = Start();
    const int32 rifleman = Create("units/Rifleman.unit", 50.0f, 50.0f);
    // The nearest by air is unreachable; of the other two, two short legs
    // (200) beat one long one (225).
    const int32 unreachable = Create("units/Quartermaster.unit", 52.0f, 50.0f);
    // Unlike the first supplier, which gets no route, this one is reached in a single leg of 15.
    // The bent way is 10 + 10 = 20 long, so choosing by plain length would pick this supplier and
    // fail the test.
    const int32 straight = Create("units/Quartermaster.unit", 65.0f, 50.0f);
    const int32 bent = Create("units/Quartermaster.unit", 60.0f, 60.0f);
    (void)unreachable;
    Route(straight, {});
    Route(bent, {GPoint2(60.0f, 50.0f)});
    EXPECT_TRUE(logic.AssignEquipment(0, List({rifleman}), "units/Grenades.unit", true));
    EXPECT_EQ(SentTo(rifleman, "units/Grenades.unit"), bent);
    // No money is spent when the order is given.
    EXPECT_EQ(World().GetPlayer(0).Money, 1000);
}

TEST_F(EquipmentHandOutTest, WhoIsSent)
{
    struct Case
    {
        const char* Name;
        int32 Money;
        const char* Item;
        bool Suppliers;
        bool MaskWorn;
        // Same order as the unit list passed to AssignEquipment below.
        std::vector<bool> Sent; // rifleman, second rifleman, medic, jeep
    };
    // Grenades cost 40. With 1000 both riflemen are served; with 50 the first leaves 10, too
    // little for the second; with 10 nobody goes. The money is thus counted down while units are
    // picked, in list order, although nothing is paid yet.
    const Case cases[] = {
        {"money for both", 1000, "units/Grenades.unit", true, false, {true, true, false, false}},
        {"money for one: the first in the list", 50, "units/Grenades.unit", true, false, {true, false, false, false}},
        {"no money", 10, "units/Grenades.unit", true, false, {false, false, false, false}},
        {"no suppliers", 1000, "units/Grenades.unit", false, false, {false, false, false, false}},
        // Passive items serve medics too.
        {"a mask already worn", 1000, "units/Gas Mask.unit", true, true, {false, true, true, false}},
        {"a conversion: only the variant's kin", 1000, "units/Gun Jeep.unit", true, false,
         {false, false, false, true}},
    };
    for (const Case& c : cases)
    {
        GGameLogic& logic = Start();
        World().GetPlayer(0).Money = c.Money;
        const int32 a = Create("units/Rifleman.unit", 50.0f, 50.0f);
        const int32 b = Create("units/Rifleman.unit", 50.0f, 54.0f);
        const int32 medic = Create("units/Medic.unit", 50.0f, 58.0f);
        const int32 jeep = Create("units/Jeep.unit", 40.0f, 50.0f);
        // One supplier is enough for several units. Without it the units exist but have nowhere to
        // go.
        if (c.Suppliers)
            Route(Create("units/Quartermaster.unit", 70.0f, 50.0f), {});
        // Only the first rifleman may already wear a mask, so the second one and the medic show
        // that the others are still served.
        World().GetUnit(a)->PassiveEquipments.GasMask = c.MaskWorn;
        // The last argument tells an item to carry from a kind to convert to; it is false for the
        // Gun Jeep.
        const bool any = logic.AssignEquipment(0, List({a, b, medic, jeep}), c.Item,
                                               Prototypes.ByName[c.Item]->IsEquipment());
        std::vector<bool> sent;
        for (int32 unit : {a, b, medic, jeep})
            sent.push_back(SentTo(unit, c.Item) >= 0);
        EXPECT_EQ(sent, c.Sent) << c.Name;
        // The return value must be true exactly when at least one unit was sent.
        bool expectAny = false;
        for (bool s : c.Sent)
            expectAny = expectAny || s;
        EXPECT_EQ(any, expectAny) << c.Name;
    }
}

TEST_F(EquipmentHandOutTest, ATeamMatesSuppliersServeOnlyWhileItShares)
{
    struct Case
    {
        int32 Team0;
        int32 Team1;
        bool Shares;
        bool Served;
    };
    // Sharing and an equal team are both required. The last case shows that team 0 does not count
    // as a common team, even when both players have it.
    const Case cases[] = {
        {2, 2, true, true}, {2, 2, false, false}, {2, 3, true, false}, {0, 0, true, false}};
    for (const Case& c : cases)
    {
        GGameLogic& logic = Start();
        World().GetPlayer(0).Team = c.Team0;
        World().GetPlayer(1).Team = c.Team1;
        World().GetPlayer(1).SharedControl = c.Shares ? 1 : 0;
        const int32 rifleman = Create("units/Rifleman.unit", 50.0f, 50.0f, 0);
        const int32 supplier = Create("units/Quartermaster.unit", 60.0f, 50.0f, 1);
        Route(supplier, {});
        logic.AssignEquipment(0, List({rifleman}), "units/Grenades.unit", true);
        // When the supplier is not used, SentTo gives -1, which never equals a created unit's
        // index.
        EXPECT_EQ(SentTo(rifleman, "units/Grenades.unit") == supplier, c.Served)
            << c.Team0 << " " << c.Team1 << " " << c.Shares;
    }
}

TEST_F(EquipmentHandOutTest, TheHudListsWhatSuppliersOfferOnce)
{
    GGameLogic& logic = Start();
    Create("units/Quartermaster.unit", 60.0f, 50.0f, 0);
    Create("units/Quartermaster.unit", 70.0f, 50.0f, 0);
    Create("units/Quartermaster.unit", 80.0f, 50.0f, 1); // not shared
    GArray<GBaseString<char>> equipment;
    GArray<GModOptions> conversions;
    logic.ListAvailableEquipment(0, equipment, conversions);
    // Two suppliers of player 0 offer the same two items, yet each is listed once, in the order
    // the prototype has them. Player 1's supplier adds nothing.
    ASSERT_EQ(equipment.GetCount(), 2);
    EXPECT_STREQ(equipment[0].CStr(), "units/Grenades.unit");
    EXPECT_STREQ(equipment[1].CStr(), "units/Gas Mask.unit");
    // The variants stay together as one group of two kinds and are not listed one by one.
    ASSERT_EQ(conversions.GetCount(), 1);
    EXPECT_EQ(conversions[0].Mods.GetCount(), 2);
}

TEST_F(EquipmentHandOutTest, TheEquipmentCommandActsOnlyForTheSendersOwnPlayer)
{
    GGameLogic& logic = Start();
    const int32 mine = Create("units/Rifleman.unit", 50.0f, 50.0f, 0);
    const int32 theirs = Create("units/Rifleman.unit", 50.0f, 54.0f, 1);
    Route(Create("units/Quartermaster.unit", 60.0f, 50.0f, 0), {});
    Route(Create("units/Quartermaster.unit", 60.0f, 60.0f, 1), {});
    // SyncedSelection has one bit per player: bit 0 marks the unit as selected by player 0, bit 1
    // by player 1. Each player has its own rifleman selected, so either would be a candidate if
    // the wrong player were accepted.
    World().GetUnit(mine)->SyncedSelection = 1u << 0;
    World().GetUnit(theirs)->SyncedSelection = 1u << 1;
    logic.Update(2 * GGameLogic::kStepMicroseconds);
    // The command as a frame carries it, naming the player given; this
    // machine is player 0.
    auto command = [&](uint32 player) {
        // Written by hand in the order the reader expects: code, player, name with its length in
        // front, flag.
        GStreamBuffer& stream = logic.GetCommandStream();
        const uint8 code = kCmdEquipment;
        stream.Write(&code, 1);
        stream.WriteU32(player);
        GBaseString<char>("units/Grenades.unit").Save(stream);
        const uint8 flag = 1;
        stream.Write(&flag, 1);
        // A network frame spans two steps, so this is long enough for the command to be sent and
        // applied before the checks.
        logic.Update(2 * GGameLogic::kStepMicroseconds);
    };
    // Player 0's machine naming player 1: refused.
    command(1);
    EXPECT_EQ(SentTo(theirs, "units/Grenades.unit"), -1);
    // The refused command must not fall back to the sender's own selection either.
    EXPECT_EQ(SentTo(mine, "units/Grenades.unit"), -1);
    // The same bytes with the sender's own number go through, which shows that the player field
    // alone caused the refusal.
    command(0);
    EXPECT_GE(SentTo(mine, "units/Grenades.unit"), 0);
    EXPECT_EQ(SentTo(theirs, "units/Grenades.unit"), -1);
}
} // namespace

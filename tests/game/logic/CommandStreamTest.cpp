/*
 * Pins down the byte format of command frames from both ends. The writers of the game logic are
 * compared with exact byte lists, and frames put together by hand are fed back in through the
 * local stream or a peer's slot in the frame exchange. A frame is a four-byte checksum, then
 * commands that each begin with a code byte, then a zero byte. Commands carry no length, so a
 * reader that takes one byte too many or too few loses everything behind it. Many tests therefore
 * end a frame with share vision (code 18) and read SharedControl to learn how far reading got.
 */
#include <cmath>
#include <cstring>

#include "LogicTestSupport.h"
#include "game/logic/frame/CommandCodes.h"

namespace
{
// A frame is opened with its checksum already in it, so four bytes are there before a command is
// written. RefreshNetwork adds the end byte, closes the frame and opens the next one, which again
// holds just a checksum.
TEST_F(LogicTest, EmptyFrameIsTheChecksumAndTheEndByte)
{
    GGameLogic& logic = MakeLogic();
    std::vector<uint8> frame = Written();
    ASSERT_EQ(frame.size(), 4u);
    EXPECT_EQ(frame, U32(logic.ComputeChecksum()));
    logic.RefreshNetwork();
    // The closed frame was 5 bytes; a new one begins.
    EXPECT_EQ(Written().size(), 4u);
}

// Three lines of a buy panel's order with these counts: "ab" (filled, 30,
// one name), "cd" (10) and "e" (5).
GArray<GGameLogic::GReinforcement> Reinforcements(std::initializer_list<uint32> counts)
{
    GArray<GGameLogic::GReinforcement> list;
    // The three arrays run in parallel and are indexed by the position of the count, so a caller
    // may pass at most three counts.
    const char* const names[] = {"ab", "cd", "e"};
    const uint8 flags[] = {1, 0, 0};
    // With counts {2, 0, 1} the bill is 2 * 30 + 0 * 10 + 1 * 5 = 65 and the total count is 3. The
    // line with count 0 is left out of the command altogether.
    const uint32 prices[] = {30, 10, 5};
    size_t i = 0;
    for (uint32 count : counts)
    {
        // AddEmpty returns the index of the new entry, which is filled in place through the
        // reference.
        GGameLogic::GReinforcement& entry = list[list.AddEmpty()];
        entry.UnitName = names[i];
        entry.Count = count;
        entry.Flag = flags[i];
        entry.Price = prices[i];
        if (i == 0)
            entry.Names.Add(GBaseString<char>("x"));
        ++i;
    }
    return list;
}

// Changing an expected list here means changing the format that peers exchange, so writer and
// reader have to change together.
TEST_F(LogicTest, WritersProduceTheirGoldenBytes)
{
    struct Case
    {
        const char* Name;
        std::function<void(GGameLogic&)> Write;
        // The expected bytes start at the command code; the frame's checksum is not part of them.
        // An empty list means that the writer must refuse the call and leave the frame untouched.
        std::vector<uint8> Bytes;
    };
    // The third byte of an order packs two things. The low four bits give the target: 0 none, 1
    // unit, 2 point, 3 point and direction, 4 direction. The high bits are flags: 0x10 backward,
    // 0x20 a gunner byte at the end, 0x40 queued. So a queued unit order with a gunner is 0x40 +
    // 0x20 + 1 = 0x61, and a queued backward move with direction is 0x40 + 0x10 + 3 = 0x53.
    // Numbers go low byte first: 0x01020304 becomes 4, 3, 2, 1, and unit 258 in two bytes becomes
    // 2, 1.
    const std::vector<Case> cases = {
        {"order none, queued", [](GGameLogic& l) { l.CmdOrder(5, true); }, {1, 5, 0x40}},
        {"order with value", [](GGameLogic& l) { l.CmdOrderByte(9, 3, false); }, {1, 9, 0, 3}},
        {"order unit", [](GGameLogic& l) { l.CmdOrderUnit(2, 0x01020304, false); }, {1, 2, 1, 4, 3, 2, 1}},
        {"order unit, gunner", [](GGameLogic& l) { l.CmdOrderUnitByte(2, 7, 4, true); },
         {1, 2, 0x61, 7, 0, 0, 0, 4}},
        {"order point", [](GGameLogic& l) { l.CmdOrderPoint(1, 1.0f, 2.0f, false); },
         Cat({{1, 1, 2}, F32(1.0f), F32(2.0f)})},
        {"order point, gunner", [](GGameLogic& l) { l.CmdOrderPointByte(1, 1.0f, 2.0f, 6, false); },
         Cat({{1, 1, 0x22}, F32(1.0f), F32(2.0f), {6}})},
        {"order point and direction", [](GGameLogic& l) { l.CmdOrderPointDir(1, 1.0f, 2.0f, 0.5f, true); },
         Cat({{1, 1, 0x43}, F32(1.0f), F32(2.0f), F32(0.5f)})},
        {"order direction", [](GGameLogic& l) { l.CmdOrderDir(4, -1.5f, false); }, Cat({{1, 4, 4}, F32(-1.5f)})},
        {"move backward", [](GGameLogic& l) { l.CmdMoveBackwardToPoint(1.0f, 2.0f, false); },
         Cat({{1, 2, 0x12}, F32(1.0f), F32(2.0f)})},
        {"move backward with direction, queued",
         [](GGameLogic& l) { l.CmdMoveBackwardToPointDir(1.0f, 2.0f, 0.5f, true); },
         Cat({{1, 2, 0x53}, F32(1.0f), F32(2.0f), F32(0.5f)})},
        {"select, low 16 bits", [](GGameLogic& l) { l.CmdSelectUnit(0x12345); }, {2, 0x45, 0x23}},
        {"deselect", [](GGameLogic& l) { l.CmdDeselectUnit(3); }, {3, 3, 0}},
        {"direct control", [](GGameLogic& l) { l.CmdToggleDirectControl(258); }, {4, 2, 1}},
        {"direct inputs", [](GGameLogic& l) { l.CmdDirectControlInput(1, 1.0f, -1.0f, 0.0f); },
         Cat({{5, 1, 0}, F32(1.0f), F32(-1.0f), F32(0.0f)})},
        {"buy hero", [](GGameLogic& l) { l.CmdBuyHero(9, 500, 1.0f, 2.0f); },
         Cat({{8}, U32(0), U32(9), U32(500), F32(1.0f), F32(2.0f)})},
        {"support: kind before price", [](GGameLogic& l) { l.CmdCallSupport(3, 1.0f, 2.0f, 700); },
         Cat({{9}, U32(0), U32(3), U32(700), F32(1.0f), F32(2.0f)})},
        {"equipment", [](GGameLogic& l) { l.CmdAssignEquipment("mg", 1); }, Cat({{10}, U32(0), {2, 0, 'm', 'g', 1}})},
        {"skill", [](GGameLogic& l) { l.CmdLearnSkill(4, 5); }, Cat({{11}, U32(4), U32(5)})},
        {"latency", [](GGameLogic& l) { l.CmdSetNetworkLatency(3); }, {12, 3}},
        {"phase 1", [](GGameLogic& l) { l.CmdAnimationPhase1Done(2, GVector3(1.0f, 2.0f, 3.0f)); },
         Cat({{15}, U32(2), F32(1.0f), F32(2.0f), F32(3.0f)})},
        {"phase 2", [](GGameLogic& l) { l.CmdAnimationPhase2Done(2, GVector3(1.0f, 2.0f, 3.0f)); },
         Cat({{16}, U32(2), F32(1.0f), F32(2.0f), F32(3.0f)})},
        {"signal: player last", [](GGameLogic& l) { l.CmdMinimapSignal(1.0f, 2.0f); },
         Cat({{17}, F32(1.0f), F32(2.0f), U32(0)})},
        {"share vision", [](GGameLogic& l) { l.CmdSetShareVision(true); }, {18, 1}},
        {"buy unit: name and flag last", [](GGameLogic& l) { l.CmdBuyUnit(4, 300, 1.0f, 2.0f, "ab", 1); },
         Cat({{7}, U32(0), U32(4), U32(300), F32(1.0f), F32(2.0f), {2, 0, 'a', 'b', 1}})},
        {"buy unit without a line", [](GGameLogic& l) { l.CmdBuyUnit(4, 300, 1.0f, 2.0f, "", 1); }, {}},
        {"unit option: an empty selection", [](GGameLogic& l) { l.CmdSetUnitOption(23, true); },
         Cat({{14}, U32(23), {1, 0xFF, 0xFF}})},
        {"reinforcements: the lines ordered, their names, then the bill",
         [](GGameLogic& l) { l.CmdOrderReinforcements(Reinforcements({2, 0, 1}), 7, 8, 1.0f, 2.0f); },
         Cat({{6}, U32(0), U32(7), U32(8), F32(1.0f), F32(2.0f), U32(3),          // head, total count
              {2, 0, 'a', 'b'}, U32(2), {1}, U32(1), {1, 0, 'x'},                   // "ab": 2, its name
              {1, 0, 'e'}, U32(1), {0}, U32(0), U32(2 * 30 + 5)})},                 // "e": 1; the bill
        {"reinforcements without a unit",
         [](GGameLogic& l) { l.CmdOrderReinforcements(Reinforcements({0, 0, 0}), 7, 8, 1.0f, 2.0f); }, {}},
    };
    // One logic serves the whole table, so a case must not depend on what an earlier one wrote.
    MakeLogic();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // Starts the frame afresh, so that Commands() holds the bytes of this case alone.
        Logic->BeginCommandFrame();
        c.Write(*Logic);
        EXPECT_EQ(Commands(), c.Bytes);
    }
}

// HeroUnit is -2 while a hero is on order and -1 when there is none. The writer looks at this
// state itself, so the command does not even reach the stream.
TEST_F(LogicTest, BuyHeroWritesNothingWhileAHeroIsOnOrder)
{
    GGameLogic& logic = MakeLogic();
    World().GetPlayer(0).HeroUnit = -2;
    logic.CmdBuyHero(1, 10, 0.0f, 0.0f);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(LogicTest, UnitCapCountsOrdersAndTheOpenBuyOrderOnlyInANetworkGame)
{
    GGameLogic& single = MakeLogic();
    // 60 units and 10 more are accepted here because this logic has no frame exchange; the network
    // game below stops at 60.
    single.CountedUnits[0] = 60;
    EXPECT_TRUE(single.CanPlayerOrderUnits(0, 10));
    // The reference named single is dead from here on; the rest of the test works on the new
    // logic.
    Logic.reset();
    GLocalFrameExchange exchange(0);
    GGameLogic& logic = MakeLogic(&exchange);
    // The cap is 60: 40 units + 10 on order + 10 wanted just fits, and 11 would make 61.
    logic.CountedUnits[0] = 40;
    logic.UnitsOnOrder[0] = 10;
    EXPECT_TRUE(logic.CanPlayerOrderUnits(0, 10));
    EXPECT_FALSE(logic.CanPlayerOrderUnits(0, 11));
    // The local check also counts the units in the open buy order: 40 + 10 + 5 + 5 = 60 passes, 6
    // more would be 61.
    logic.LocalPendingUnits = 5;
    EXPECT_TRUE(logic.CanLocalPlayerOrderUnits(5));
    EXPECT_FALSE(logic.CanLocalPlayerOrderUnits(6));
}

TEST_F(LogicTest, ChecksumFollowsOneBitOfTheSeedAndTheFrame)
{
    GGameLogic& logic = MakeLogic();
    const uint32 base = logic.ComputeChecksum();
    World().SetRandomSeed(World().GetRandomSeed() ^ 1);
    EXPECT_NE(logic.ComputeChecksum(), base);
    // The second flip of the same bit restores the seed, so the difference checked after the
    // update comes from the update and not from the seed change above.
    World().SetRandomSeed(World().GetRandomSeed() ^ 1);
    logic.Update(50000);
    EXPECT_NE(logic.ComputeChecksum(), base);
}

TEST_F(LogicTest, WrongChecksumLogsAndAppliesNothing)
{
    GLocalFrameExchange exchange(0);
    // A recorded peer supplies whole frames, checksum and end byte included, which is what lets
    // the test send a wrong checksum. A scripted peer, used further down, is given commands only.
    exchange.AddRecordedPeer(1);
    // Without latency the peer's frame 0 is already due in the first update.
    exchange.SetLatency(0);
    GGameLogic& logic = MakeLogic(&exchange);
    const uint32 expected = logic.ComputeChecksum();
    // The checksum is off by one, followed by share vision on and the end byte. The command itself
    // is well formed, so SharedControl staying 0 below is due to the checksum alone.
    exchange.SetPeerFrame(1, 0, Cat({U32(expected + 1), {18, 1, 0}}));
    logic.Update(50000);
    // The mismatch does not stall the game: the frame counter moves on.
    EXPECT_EQ(logic.GetFrame(), 1);
    EXPECT_EQ(World().GetPlayer(1).SharedControl, 0);
    EXPECT_NE(Log().find("Inconsistency in frame 0 with player 1."), std::string::npos);
    // The host removes the diverged player.
    EXPECT_EQ(exchange.GetKickedSlot(), 1);
}

// Commands ahead of the bad one keep their effect, those behind it are lost, and the other senders
// are not touched.
TEST_F(LogicTest, BadPeerCommandDropsTheRestOfThatFrameOnly)
{
    const float nan = std::nanf("");
    struct Case
    {
        const char* Name;
        std::vector<uint8> Bad;
    };
    // Code 19 lies just past 18, the highest code the writers use. Target types 5 and 15 lie past
    // 4, the highest the order writers produce. The skill command in the last entry needs eight
    // bytes after its code and gets two.
    const std::vector<Case> cases = {
        {"unknown code", {6}},
        {"code past the table", {19}},
        {"target type 5", {1, 1, 5}},
        {"target type 15", {1, 1, 0x0F}},
        {"no number", Cat({{5, 0, 0}, F32(nan), F32(0.0f), F32(0.0f)})},
        {"infinite point", Cat({{1, 1, 2}, F32(INFINITY), F32(0.0f)})},
        {"cut short", {11, 1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Logic.reset();
        GLocalFrameExchange exchange(0);
        exchange.AddRecordedPeer(1);
        exchange.AddScriptedPeer(2);
        exchange.SetLatency(0);
        GGameLogic& logic = MakeLogic(&exchange);
        const std::vector<uint8> checksum = U32(logic.ComputeChecksum());
        // Player 1: share vision, the bad command, then share vision off.
        std::vector<uint8> frame = Cat({checksum, {18, 1}, c.Bad});
        // Each case but the one cut short is followed by share vision off and the end byte. If
        // reading went on behind the bad command, SharedControl would fall back to 0. The cut case
        // has to end in the middle of its fields, so nothing is added to it.
        if (c.Bad.size() > 3 || c.Bad[0] != 11)
            frame = Cat({frame, {18, 0, 0}});
        exchange.SetPeerFrame(1, 0, frame);
        // Player 2 comes after the bad sender, so its command shows that dropping one frame does
        // not stop the loop over senders.
        exchange.SetPeerCommands(2, 0, {18, 1});
        logic.Update(50000);
        EXPECT_EQ(logic.GetFrame(), 1);
        EXPECT_EQ(World().GetPlayer(1).SharedControl, 1);
        // The next sender's frame is applied as usual.
        EXPECT_EQ(World().GetPlayer(2).SharedControl, 1);
        EXPECT_NE(Log().find("Frame 0 of player 1 dropped"), std::string::npos);
        EXPECT_EQ(exchange.GetKickedSlot(), 1);
    }
}

TEST_F(LogicTest, SecondBuyHeroEndsTheSendersFrame)
{
    GGameLogic& logic = MakeLogic();
    World().GetPlayer(0).Money = 1000;
    logic.CmdBuyHero(1, 300, 0.0f, 0.0f);
    // A second one written by hand, as a peer could: the writer refuses it.
    const uint8 second[] = {8, 0, 0, 0, 0, 1, 0, 0, 0, 44, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The price bytes 44, 1, 0, 0 are 44 + 256 = 300. After the first purchase 700 is left, so the
    // second would be affordable, and lack of money cannot be what stops it.
    logic.GetCommandStream().Write(second, sizeof second);
    // Written behind the second purchase on purpose: SharedControl remains 0 only if the whole
    // rest of the frame is given up, not just that one command.
    logic.CmdSetShareVision(true);
    logic.RefreshNetwork();
    EXPECT_EQ(World().GetPlayer(0).HeroUnit, -2);
    // 1000 - 300 = 700: one purchase was paid for, not two.
    EXPECT_EQ(World().GetPlayer(0).Money, 700);
    EXPECT_EQ(World().GetPlayer(0).SharedControl, 0);
}

TEST_F(LogicTest, PurchasesForAnotherPlayerOrAtHugePricesAreSkipped)
{
    GGameLogic& logic = MakeLogic();
    World().GetPlayer(0).Money = 1000;
    World().GetPlayer(1).Money = 1000;
    const std::vector<uint8> frame = Cat({{8}, U32(1), U32(0), U32(10), F32(0.0f), F32(0.0f),   // player 1
                                          {8}, U32(0), U32(0), U32(0x80000000u), F32(0.0f), F32(0.0f),
                                          {18, 1}});
    // Goes straight into the local stream, past the writers, so that the reader's own checks are
    // what is tested. The first purchase names player 1 although player 0 sends it; the price in
    // the second, 0x80000000, is the first value that no longer fits a signed 32-bit number.
    logic.GetCommandStream().Write(frame.data(), uint32(frame.size()));
    logic.RefreshNetwork();
    // Neither the player named nor the sender may end up with an order or lose money. Unlike a
    // second hero purchase, these do not end the frame.
    EXPECT_EQ(World().GetPlayer(1).HeroUnit, -1);
    EXPECT_EQ(World().GetPlayer(1).Money, 1000);
    EXPECT_EQ(World().GetPlayer(0).HeroUnit, -1);
    EXPECT_EQ(World().GetPlayer(0).Money, 1000);
    // Both were skipped after their fields: the frame stays aligned.
    EXPECT_EQ(World().GetPlayer(0).SharedControl, 1);
}

// Commands whose effects land with later subsystems are read and checked,
// and say once per kind that the effect is not in this build; the frame
// stays aligned behind them and behind commands naming no unit.
TEST_F(LogicTest, CommandsWithoutTheirEffectSaySoOnce)
{
    // Each entry holds a whole command and the name its log line would start with; null means that
    // no line is looked for.
    const std::vector<std::pair<std::vector<uint8>, const char*>> cases = {
        {{4, 1, 0}, nullptr},
        {Cat({{5, 1, 0}, F32(1.0f), F32(0.0f), F32(0.0f)}), nullptr},
        {Cat({{11}, U32(1), U32(2)}), nullptr},
        {Cat({{14}, U32(9), {1, 0xFF, 0xFF}}), nullptr},
        {Cat({{15}, U32(1), F32(1.0f), F32(2.0f), F32(3.0f)}), nullptr},
        {Cat({{17}, F32(1.0f), F32(2.0f), U32(0)}), nullptr},
    };
    GGameLogic& logic = MakeLogic();
    World().GetPlayer(0).Money = 1000;
    std::vector<uint8> frame;
    // The whole list goes in twice within one frame, so that a repeated command meets the reader
    // in the same run as the first.
    for (int twice = 0; twice < 2; ++twice)
        for (const auto& [bytes, effect] : cases)
            frame.insert(frame.end(), bytes.begin(), bytes.end());
    // An order goes to the sender's selected units (none here); the frame
    // stays aligned behind it too.
    const std::vector<uint8> order = Cat({{1, 2, 2}, F32(1.0f), F32(2.0f)});
    frame.insert(frame.end(), order.begin(), order.end());
    // An equipment request for the sender's selection (none here): read
    // whole, handed out by the game logic.
    const std::vector<uint8> equipment = Cat({{10}, U32(0), {1, 0, 'm', 0}});
    frame.insert(frame.end(), equipment.begin(), equipment.end());
    // A form-up of a unit list naming no live unit: read whole, no effect.
    const std::vector<uint8> formation = Cat({{13}, U32(1), F32(0.5f), {1, 0, 0xFF, 0xFF}});
    // The form-up command counts its units in two bytes (1, 0), while the unit option above uses a
    // single byte. Both name unit 0xFFFF, which matches no unit.
    frame.insert(frame.end(), formation.begin(), formation.end());
    // The last command of the frame. It is read properly only if each command before it took
    // exactly its own bytes.
    frame.insert(frame.end(), {18, 1});
    logic.GetCommandStream().Write(frame.data(), uint32(frame.size()));
    logic.Update(50000);
    EXPECT_EQ(World().GetPlayer(0).SharedControl, 1);
    const std::string log = Log();
    EXPECT_EQ(log.find("Unit orders: not available"), std::string::npos);
    EXPECT_EQ(log.find("Formations: not available"), std::string::npos);
    EXPECT_EQ(log.find("Equipment: not available"), std::string::npos);
    for (const auto& [bytes, effect] : cases)
    {
        if (effect == nullptr)
            continue;
        const std::string line = std::string(effect) + ": not available in this build";
        const size_t first = log.find(line);
        EXPECT_NE(first, std::string::npos) << effect;
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << effect << " logged twice";
    }
    // The purchase and the support left the money alone.
    EXPECT_EQ(World().GetPlayer(0).Money, 1000);
}
} // namespace

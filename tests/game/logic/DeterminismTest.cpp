// Runs from the same command streams give the same state, frame by frame:
// twice on one machine, and on two machines (slot 0 and slot 1) that each
// write their own commands and receive the other's.

#include <map>

#include "LogicTestSupport.h"

namespace
{
// Commands per (player, network frame): hero purchases at prices that
// leave one short of money, shared vision switched on and off.
std::map<std::pair<int32, int32>, std::vector<uint8>> Schedule()
{
    auto buyHero = [](uint8 player, uint8 price) {
        return std::vector<uint8>{8, player, 0, 0, 0, 1, 0, 0, 0, price, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    };
    std::map<std::pair<int32, int32>, std::vector<uint8>> schedule;
    schedule[{0, 1}] = {18, 1};
    schedule[{1, 1}] = buyHero(1, 200);
    schedule[{0, 2}] = buyHero(0, 50);
    schedule[{1, 3}] = {18, 1};
    schedule[{0, 4}] = {18, 0};
    return schedule;
}

std::vector<uint64> RunScheduled(GWorld& world, int32 localSlot, int32 frames,
                        std::unique_ptr<GGameLogic>& logic, RecordingSteps& steps)
{
    GLocalFrameExchange exchange(localSlot);
    exchange.AddScriptedPeer(1 - localSlot);
    exchange.SetLatency(2);
    world.SetLocalPlayer(localSlot);
    world.SetRandomSeed(12345);
    world.GetPlayer(0).Money = 100;
    world.GetPlayer(1).Money = 150;
    const auto schedule = Schedule();
    for (const auto& [key, bytes] : schedule)
        if (key.first != localSlot)
            exchange.SetPeerCommands(key.first, key.second, bytes);
    logic = std::make_unique<GGameLogic>(world, &exchange, &steps, nullptr);
    std::vector<uint64> hashes;
    for (int32 frame = 0; frame < frames; ++frame)
    {
        // Commands written before even frame 2n go out as network frame n.
        const auto own = schedule.find({localSlot, frame / 2});
        if (frame % 2 == 0 && own != schedule.end() && frame > 0)
            logic->GetCommandStream().Write(own->second.data(), uint32(own->second.size()));
        logic->Update(50000);
        hashes.push_back(logic->HashState());
    }
    logic.reset();
    return hashes;
}

class DeterminismTest : public LogicTest
{
protected:
    std::vector<uint64> RunOn(int32 localSlot)
    {
        Made.reset();
        return RunScheduled(WorldWithMap(8, 8), localSlot, 20, Logic, Steps);
    }
};

TEST_F(DeterminismTest, TwoRunsAndTwoPeersGiveTheSameHashesFrameByFrame)
{
    const std::vector<uint64> first = RunOn(0);
    const std::vector<uint64> again = RunOn(0);
    const std::vector<uint64> peer = RunOn(1);
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first, peer);
    // The commands changed the state on the way.
    EXPECT_NE(first[5], first[19]);
}
} // namespace

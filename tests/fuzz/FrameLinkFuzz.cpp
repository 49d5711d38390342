// libFuzzer target: what another process writes on the frame link of a
// two-machine game, read by the frame exchange of the first machine while
// its game logic plays a small world.
//
// The input is the link's bytes as they arrive: for each frame its number
// and size (little-endian words) and its bytes (a checksum, commands, an
// end byte). Whatever they are, each frame is taken in order and within
// the size cap or the peer is dropped as a lost connection; the game goes
// on alone; nothing is read past the input or a frame.

#include <cstring>

#include "FuzzEngine.h"
#include "FuzzUnitWorld.h"
#include "game/logic/frame/GameLogic.h"
#include "game/network/FrameLink.h"
#include "game/network/LocalFrameExchange.h"
#include "game/world/base/World.h"

namespace
{
struct FrameLinkFuzzSteps : GILogicSteps
{
    void Run(Step, int32) override {}
};

// The peer's side of the link: the input, then a closed link.
class FrameLinkFuzzInput : public GIFrameLink
{
public:
    FrameLinkFuzzInput(const uint8* data, size_t size) : Data(data), Size(size) {}
    bool Send(const uint8*, uint32) override { return true; }
    bool Receive(uint8* data, uint32 size) override
    {
        if (size > Size - At)
            return false;
        if (size > 0)
            std::memcpy(data, Data + At, size);
        At += size;
        return true;
    }
    size_t GetRead() const { return At; }

private:
    const uint8* Data;
    size_t Size;
    size_t At = 0;
};

// Logic frames played: frames 0 to 11 of the exchange.
constexpr int32 kFrameLinkFuzzFrames = 24;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUnitPrototypes(&FuzzUnitRegistry());
    {
        GWorld world(0u, FuzzRootFrame(), 0u, 0);
        world.CreateGrids(8, 8);
        for (int32 player : {0, 1})
            world.CreateUnitForPlayer(player, "units/QZR - Infantry/Ranger.unit",
                                      GPoint3(20.0f + 4.0f * float(player), 0.0f, 20.0f), 0.0f, 1.0f, -1, "");
        FrameLinkFuzzInput link(data, size);
        GLocalFrameExchange exchange(0);
        exchange.AddLinkedPeer(1, link);
        exchange.SetLatency(0);
        FrameLinkFuzzSteps steps;
        GGameLogic logic(world, &exchange, &steps, nullptr);
        for (int32 frame = 0; frame < kFrameLinkFuzzFrames; ++frame)
            logic.Update(2 * GGameLogic::kStepMicroseconds);
        FUZZ_CHECK(link.GetRead() <= size);
        // A link never keeps the game waiting: a frame is there, or the
        // peer is gone and the game goes on alone.
        FUZZ_CHECK(logic.GetFrame() == kFrameLinkFuzzFrames);
    }
    SetUnitPrototypes(nullptr);
    return 0;
}

// libFuzzer target: the AI-group heap of a map's legacy sections "AIGP",
// "AIG2", "AIG3" (first byte 0, 1, 2) or of a saved game's "AIG3" (3),
// read into a small world with two live soldiers whose group indices the
// second byte gives (four bits each, 15 = none). A damaged heap must be
// refused with a GError; an accepted one, once the groups start, holds
// members that name their group and no unit naming a free slot, survives
// an update of every group, and what it then saves reads back and saves to
// the same bytes.

#include "FuzzUnitWorld.h"
#include "game/ai/AIGroups.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/World.h"

namespace
{
struct NoLogicSteps : GILogicSteps
{
    void Run(Step, int32) override {}
};

// The bytes as the payload of one chunk, opened for reading: the readers
// bound their counts by the chunk's bytes left.
void OpenChunk(GStreamBuffer& stream, const uint8_t* data, size_t size)
{
    stream.BeginWriteChunk(GStream::MakeTag("AIG3"));
    if (size > 0)
        stream.Write(data, uint32(size));
    stream.EndWriteChunk();
    stream.Rewind();
    stream.BeginReadChunk();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    SetUnitPrototypes(&FuzzUnitRegistry());
    SetAIGroups(&GetAIGroupSet());
    {
        GWorld world(0u, FuzzRootFrame(), 0u, 0);
        world.CreateGrids(8, 8);
        NoLogicSteps steps;
        GGameLogic logic(world, nullptr, &steps, nullptr);
        world.GetPlayer(0).ControllerType = CONTROLLER_COMPUTER;
        int32 units[2];
        for (int32 i = 0; i < 2; ++i)
        {
            units[i] =
                world.CreateUnitForPlayer(0, "units/QZR - Infantry/Ranger.unit",
                                          GPoint3(20.0f + 4.0f * float(i), 0.0f, 20.0f), 0.0f, 1.0f, -1, "");
            FUZZ_CHECK(units[i] >= 0);
            const int32 named = (data[1] >> (4 * i)) & 15;
            world.GetUnit(units[i])->AIGroup = named == 15 ? -1 : named;
        }
        GAIGroupSet& set = GetAIGroupSet();
        const int32 format = data[0] & 3;
        GStreamBuffer stream;
        OpenChunk(stream, data + 2, size - 2);
        const bool accepted = FuzzAccepts(
            [&]
            {
                if (format == 3)
                    set.LoadGroups(stream);
                else
                    set.ReadLegacySection(stream, format);
            });
        if (accepted)
        {
            set.InitializeGroups();
            for (int32 unit : units)
            {
                const int32 g = world.GetUnit(unit)->AIGroup;
                FUZZ_CHECK(g == -1 || set.Get(g) != nullptr);
            }
            for (int32 g = set.Groups.FindNextUsed(-1); g >= 0; g = set.Groups.FindNextUsed(g))
                for (int32 member : set.Groups[g].Members)
                    FUZZ_CHECK(world.GetUnit(member) != nullptr && world.GetUnit(member)->AIGroup == g);
            for (int32 frame = 0; frame < 20; ++frame)
                set.UpdateGroups(frame);
            GStreamBuffer first;
            set.SaveGroups(first);
            const std::string saved = FuzzContents(first);
            GStreamBuffer again;
            OpenChunk(again, reinterpret_cast<const uint8_t*>(saved.data()), saved.size());
            FUZZ_CHECK(FuzzAccepts([&] { set.LoadGroups(again); }));
            GStreamBuffer second;
            set.SaveGroups(second);
            FUZZ_CHECK(FuzzContents(second) == saved);
        }
        set.ClearGroups();
    }
    SetAIGroups(nullptr);
    SetUnitPrototypes(nullptr);
    return 0;
}

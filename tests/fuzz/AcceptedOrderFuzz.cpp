// Fuzz target: one player's accepted orders in their saved form (inside
// "VARS"). Whatever the reader accepts holds only valid players, finite
// points, counts of 0 or more and a gear name per infantry unit, and
// writes and reads back the same.

#include "FuzzSupport.h"
#include "core/base/Error.h"
#include "game/logic/frame/AcceptedOrders.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GStreamBuffer in;
    in.BeginWriteChunk(GStream::MakeTag("VARS"));
    if (size > 0)
        in.Write(data, uint32(size));
    in.EndWriteChunk();
    in.Rewind();
    in.BeginReadChunk();
    GArray<GAcceptedOrder> orders;
    try
    {
        ReadAcceptedOrders(in, orders);
    }
    catch (const GError&)
    {
        return 0;
    }
    for (const GAcceptedOrder& order : orders)
    {
        FUZZ_CHECK(order.Player >= 0 && order.Player < 12);
        FUZZ_CHECK(std::isfinite(order.X) && std::isfinite(order.Y));
        FUZZ_CHECK(order.GearLists.GetCount() >= order.InfantryLines.GetCount());
        for (int32 i = 0; i < order.InfantryLines.GetCount(); ++i)
            FUZZ_CHECK(order.GearLists[i].GetCount() >= order.InfantryLines[i].Count);
        for (const GArray<GOrderElement>* lines : {&order.InfantryLines, &order.VehicleLines, &order.AircraftLines})
            for (const GOrderElement& line : *lines)
                FUZZ_CHECK(line.Count >= 0);
    }
    GStreamBuffer out;
    out.BeginWriteChunk(GStream::MakeTag("VARS"));
    WriteAcceptedOrders(out, orders);
    out.EndWriteChunk();
    out.Rewind();
    out.BeginReadChunk();
    GArray<GAcceptedOrder> again;
    ReadAcceptedOrders(out, again);
    FUZZ_CHECK(out.IsChunkEnd());
    FUZZ_CHECK(HashAcceptedOrders(0, again) == HashAcceptedOrders(0, orders));
    return 0;
}

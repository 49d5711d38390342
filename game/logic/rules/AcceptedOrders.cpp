// The saved form of accepted orders (inside "VARS"): counts as u32, strings
// as u16 length and bytes, numbers little-endian.

#include "game/logic/frame/AcceptedOrders.h"

#include <cmath>

#include "game/logic/frame/GameLogic.h"
#include "game/world/base/MapStream.h"

using namespace GMapStream;

namespace
{
// The smallest stored line: an empty name and 24 bytes.
constexpr int32 kLineBytes = 2 + 24;
// The smallest stored order: four empty lists and 16 bytes.
constexpr int32 kOrderBytes = 4 * 4 + 16;

// The order of the fields here is the file format: ReadLines must take them back in exactly this
// order and these sizes.
void WriteLines(GStream& stream, const GArray<GOrderElement>& lines)
{
    stream.WriteU32(uint32(lines.GetCount()));
    for (const GOrderElement& line : lines)
    {
        line.UnitName.Save(stream);
        WriteI32(stream, line.First);
        WriteI32(stream, line.Count);
        WriteI32(stream, line.Price);
        stream.Write(line.Bytes, 3);
        stream.Write(&line.Filled, 1);
        WriteI32(stream, line.Last);
    }
}

void ReadLines(GStream& stream, GArray<GOrderElement>& lines)
{
    // Clear gives the list its new size, and the loop then fills each entry in place.
    lines.Clear(ReadCount(stream, kLineBytes));
    for (GOrderElement& line : lines)
    {
        line.UnitName.Load(stream);
        line.First = ReadI32(stream);
        line.Count = ReadI32(stream);
        line.Price = ReadI32(stream);
        stream.Read(line.Bytes, 3);
        stream.Read(&line.Filled, 1);
        line.Last = ReadI32(stream);
        // A negative count would also pass the gear check in ReadOrder: an empty list has 0 names,
        // and 0 < -1 is false.
        if (line.Count < 0)
            throw GError("Saved game: an order line with a negative count");
    }
}

// Reads one order in the layout of WriteAcceptedOrders, then tests what delivery relies on. The
// tests come after all the fields are read, and the first failed one throws GError.
void ReadOrder(GStream& stream, GAcceptedOrder& order)
{
    ReadLines(stream, order.InfantryLines);
    ReadLines(stream, order.VehicleLines);
    ReadLines(stream, order.AircraftLines);
    // An empty gear list still takes 4 bytes, its own count, which is the smallest size given
    // here.
    order.GearLists.Clear(ReadCount(stream, 4));
    for (GArray<GBaseString<char>>& list : order.GearLists)
        ReadStringList(stream, list);
    order.X = stream.ReadFloat();
    order.Y = stream.ReadFloat();
    order.Player = ReadI32(stream);
    order.AIGroup = ReadI32(stream);
    // Ordering comparisons with a NaN are always false, so an ordinary range test written as
    // "below or above" would let it through.
    if (!std::isfinite(order.X) || !std::isfinite(order.Y))
        throw GError("Saved game: an order's point is no finite number");
    if (order.Player < 0 || order.Player >= GGameLogic::kPlayerCount)
        throw GError("Saved game: an order for no player");
    // Delivery takes one gear name per infantry unit.
    if (order.GearLists.GetCount() < order.InfantryLines.GetCount())
        throw GError("Saved game: an order with fewer gear lists than infantry lines");
    // The test above guarantees a gear list for each infantry line, so index i is valid in both
    // arrays. A line with Count 3 needs at least 3 names; surplus names and surplus lists are
    // accepted.
    for (int32 i = 0; i < order.InfantryLines.GetCount(); ++i)
        if (order.GearLists[i].GetCount() < order.InfantryLines[i].Count)
            throw GError("Saved game: an order's gear list is shorter than its line");
}

// Each call takes the hash so far and returns the new one, so the helpers chain and the order of
// the calls is part of the result.
uint64 HashBytes(uint64 hash, const void* bytes, size_t count)
{
    return GGameLogic::FoldHash(hash, static_cast<const uint8*>(bytes), count);
}

uint64 HashString(uint64 hash, const GBaseString<char>& text)
{
    // The length goes in first to keep neighbouring strings apart: "ab" then "c" would otherwise
    // feed the same bytes as "a" then "bc".
    const uint32 length = text.GetLength();
    hash = HashBytes(hash, &length, sizeof length);
    return HashBytes(hash, text.CStr(), length);
}

uint64 HashLines(uint64 hash, const GArray<GOrderElement>& lines)
{
    // The count marks where one list ends: a line moved from the infantry list to the vehicle list
    // changes the hash, even if all else is equal.
    const int32 count = lines.GetCount();
    hash = HashBytes(hash, &count, sizeof count);
    for (const GOrderElement& line : lines)
    {
        hash = HashString(hash, line.UnitName);
        // Copied into an array of eight int32, 32 bytes without gaps, so that no padding bytes of
        // the structure and no string pointer get into the hash.
        const int32 values[] = {line.First, line.Count, line.Price, line.Bytes[0], line.Bytes[1],
                                line.Bytes[2], line.Filled, line.Last};
        hash = HashBytes(hash, values, sizeof values);
    }
    return hash;
}
} // namespace

// ReadOrder and HashAcceptedOrders walk the same fields in the same order; a field added here must
// be added in both.
void WriteAcceptedOrders(GStream& stream, const GArray<GAcceptedOrder>& orders)
{
    stream.WriteU32(uint32(orders.GetCount()));
    for (const GAcceptedOrder& order : orders)
    {
        WriteLines(stream, order.InfantryLines);
        WriteLines(stream, order.VehicleLines);
        WriteLines(stream, order.AircraftLines);
        stream.WriteU32(uint32(order.GearLists.GetCount()));
        for (const GArray<GBaseString<char>>& list : order.GearLists)
            WriteStringList(stream, list);
        stream.WriteFloat(order.X);
        stream.WriteFloat(order.Y);
        WriteI32(stream, order.Player);
        WriteI32(stream, order.AIGroup);
    }
}

// Replaces what the array held. When an order is refused the exception leaves the array partly
// filled, so the caller must not use it then.
void ReadAcceptedOrders(GStream& stream, GArray<GAcceptedOrder>& orders)
{
    orders.Clear(ReadCount(stream, kOrderBytes));
    for (GAcceptedOrder& order : orders)
        ReadOrder(stream, order);
}

// Continues the hash passed in and returns it, leaving the orders unchanged. With no orders it
// still folds in a count of 0.
uint64 HashAcceptedOrders(uint64 hash, const GArray<GAcceptedOrder>& orders)
{
    const int32 count = orders.GetCount();
    hash = HashBytes(hash, &count, sizeof count);
    for (const GAcceptedOrder& order : orders)
    {
        hash = HashLines(hash, order.InfantryLines);
        hash = HashLines(hash, order.VehicleLines);
        hash = HashLines(hash, order.AircraftLines);
        const int32 lists = order.GearLists.GetCount();
        hash = HashBytes(hash, &lists, sizeof lists);
        for (const GArray<GBaseString<char>>& list : order.GearLists)
        {
            // The number of names is hashed for each list, so the same names split differently
            // between two units' lists give a different hash.
            const int32 names = list.GetCount();
            hash = HashBytes(hash, &names, sizeof names);
            for (const GBaseString<char>& name : list)
                hash = HashString(hash, name);
        }
        // The point is hashed by its bit patterns, not by value: 0.0 and -0.0 compare equal but
        // feed different bytes.
        const float point[] = {order.X, order.Y};
        const int32 owner[] = {order.Player, order.AIGroup};
        hash = HashBytes(hash, point, sizeof point);
        hash = HashBytes(hash, owner, sizeof owner);
    }
    return hash;
}

/*
 * Keeps one purchase order in step with the list of offers: order lines and their names share the
 * offers' index. Match aligns the record with the offers, the add and remove calls then edit
 * single lines, and OrderList extracts what was ordered. The caller's unitsInOrder is a running
 * total of which OrderedUnits is this record's share, so edits move both together.
 */
#include "game/view/mission/Purchases.h"

namespace
{
bool IsEntry(const GArray<GReinforcement>& offers, const GPurchaseRecord& record, int32 i)
{
    return i >= 0 && i < offers.GetCount() && i < record.CurrentOrder.GetCount();
}
} // namespace

// Prices are not compared, so a price change alone keeps the order, and the closing Recount takes
// over the new price.
void GPurchaseRecord::Match(const GArray<GReinforcement>& offers, int32& unitsInOrder)
{
    const int32 n = offers.GetCount();
    // Comparing the lengths first keeps the loop from indexing past a shorter order.
    bool same = CurrentOrder.GetCount() == n;
    for (int32 i = 0; same && i < n; ++i)
        same = CurrentOrder[i].UnitName == offers[i].UnitName && CurrentOrder[i].Filled == offers[i].Filled;
    if (!same)
    {
        // The offers changed (a hero fell, another was bought): the order
        // starts again rather than buying what is no longer offered.
        unitsInOrder -= OrderedUnits;
        // Zeroed only after the share has left the caller's total; the other way round, those
        // units would stay counted.
        OrderedUnits = 0;
        CurrentOrder.Clear(n);
        Names.Clear(n);
        for (int32 i = 0; i < n; ++i)
        {
            CurrentOrder[i].UnitName = offers[i].UnitName;
            CurrentOrder[i].Filled = offers[i].Filled;
            CurrentOrder[i].Price = offers[i].Price;
        }
        ShownPage = 0;
    }
    Recount(offers);
}

void GPurchaseRecord::Recount(const GArray<GReinforcement>& offers)
{
    // Rebuilt from zero rather than adjusted, so it cannot drift: two items at 200 and one at 150
    // give 550.
    Bill = 0;
    for (int32 i = 0; i < CurrentOrder.GetCount() && i < offers.GetCount(); ++i)
    {
        CurrentOrder[i].Price = offers[i].Price;
        Bill += offers[i].Price * CurrentOrder[i].Count;
    }
}

int32 GPurchaseRecord::OrderedLines() const
{
    int32 lines = 0;
    for (const GOrderElement& element : CurrentOrder)
        lines += element.Count > 0 ? 1 : 0;
    return lines;
}

bool GPurchaseRecord::AddItem(const GArray<GReinforcement>& offers, int32 i, const GBaseString<char>& name,
                              int32& unitsInOrder)
{
    if (!IsEntry(offers, *this, i))
        return false;
    ++CurrentOrder[i].Count;
    unitsInOrder += offers[i].UnitsPerItem;
    OrderedUnits += offers[i].UnitsPerItem;
    // Only offers with Filled at 0 collect a name per item; for the others the count alone tells
    // how many were bought.
    if (offers[i].Filled == 0)
        Names[i].Add(name);
    Recount(offers);
    return true;
}

bool GPurchaseRecord::RemoveItem(const GArray<GReinforcement>& offers, int32 i, int32& unitsInOrder)
{
    if (!IsEntry(offers, *this, i) || CurrentOrder[i].Count <= 0)
        return false;
    --CurrentOrder[i].Count;
    unitsInOrder -= offers[i].UnitsPerItem;
    OrderedUnits -= offers[i].UnitsPerItem;
    // Takes back the name added last, undoing the latest AddItem on this line.
    if (offers[i].Filled == 0 && !Names[i].IsEmpty())
        Names[i].Remove(Names[i].GetCount() - 1);
    Recount(offers);
    return true;
}

bool GPurchaseRecord::RemoveNamedItem(const GArray<GReinforcement>& offers, int32 i, int32 name,
                                      int32& unitsInOrder)
{
    if (!IsEntry(offers, *this, i) || CurrentOrder[i].Count <= 0)
        return false;
    // A filled offer stores no names, so its items can be removed only through kFilledSeat; any
    // other index fails the range test below before anything changes.
    const bool filledSeat = name == kFilledSeat && offers[i].Filled != 0;
    if (!filledSeat && (name < 0 || name >= Names[i].GetCount()))
        return false;
    --CurrentOrder[i].Count;
    unitsInOrder -= offers[i].UnitsPerItem;
    OrderedUnits -= offers[i].UnitsPerItem;
    if (!filledSeat)
        Names[i].Remove(name);
    Recount(offers);
    return true;
}

void GPurchaseRecord::Clear(bool refund, int32& unitsInOrder)
{
    // Without a refund the units stay in the caller's total, but the share is still zeroed, so a
    // later Match or Clear cannot subtract them again.
    if (refund)
        unitsInOrder -= OrderedUnits;
    OrderedUnits = 0;
    for (int32 i = 0; i < CurrentOrder.GetCount(); ++i)
    {
        CurrentOrder[i].Count = 0;
        Names[i].Clear();
    }
    ShownPage = 0;
    Bill = 0;
}

GArray<GReinforcementEntry> GPurchaseRecord::OrderList(const GArray<GReinforcement>& offers) const
{
    GArray<GReinforcementEntry> list;
    for (int32 i = 0; i < CurrentOrder.GetCount() && i < offers.GetCount(); ++i)
    {
        // Empty lines are skipped, so positions in the list do not match offer indices.
        if (CurrentOrder[i].Count <= 0)
            continue;
        GReinforcementEntry& entry = list[list.AddEmpty()];
        entry.UnitName = offers[i].UnitName;
        entry.Count = uint32(CurrentOrder[i].Count);
        entry.Flag = offers[i].Filled;
        entry.Price = uint32(offers[i].Price);
        entry.Names = Names[i];
    }
    return list;
}

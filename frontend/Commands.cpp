#include "frontend/Commands.h"

#include <map>

namespace
{
struct GNameTable
{
    // Ordered: nothing here depends on the order, but the tree stays small.
    std::map<uint32, GBaseString<char>> Names;
    uint32 Next = 1;
};

GNameTable& Table()
{
    static GNameTable table;
    return table;
}
} // namespace

uint32 GCommandNames::Put(const char* name)
{
    GNameTable& table = Table();
    uint32 number = table.Next;
    // Skip 0 and numbers still waiting when the counter wraps.
    while (number == 0 || table.Names.count(number) != 0)
        ++number;
    table.Next = number + 1;
    table.Names[number] = GBaseString<char>(name != nullptr ? name : "");
    return number;
}

bool GCommandNames::Take(uint32 number, GBaseString<char>& name)
{
    GNameTable& table = Table();
    auto found = table.Names.find(number);
    if (found == table.Names.end())
        return false;
    name = found->second;
    table.Names.erase(found);
    return true;
}

int GCommandNames::GetCount() { return int(Table().Names.size()); }

void GCommandNames::Clear() { Table().Names.clear(); }

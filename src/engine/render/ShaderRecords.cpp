#include "engine/render/ShaderRecords.h"

#include <algorithm>

void GShaderRecords::MakeTable(int shadowMethod)
{
    Clear();
    ShaderTable = std::make_unique<GShaderTable>();
    Rows = GetShaderTableRows(shadowMethod);
    for (const GShaderTableRow& row : Rows)
    {
        TableRecords& table = Table(row.Vertex);
        const uint32 count = row.GetCount();
        table.RowStarts.push_back(table.End);
        table.RowOf.push_back(&row);
        uint32* slots = row.Slots(*ShaderTable);
        for (uint32 i = 0; i < count; ++i)
            slots[i] = table.End + i;
        table.End += count;
    }
    for (TableRecords* table : {&VertexTable, &PixelTable})
        table->Made.resize(table->End);
}

void GShaderRecords::Clear()
{
    VertexShaders.Clear();
    PixelShaders.Clear();
    VertexTable = TableRecords();
    PixelTable = TableRecords();
    Rows.clear();
    ShaderTable.reset();
}

GShaderProp& GShaderRecords::Add(bool vertex, uint32& handle)
{
    const uint32 offset = Table(vertex).End - 1;
    if (vertex)
    {
        const int index = VertexShaders.Add();
        handle = uint32(index) + offset;
        return VertexShaders[index];
    }
    const int index = PixelShaders.Add();
    handle = uint32(index) + offset;
    return PixelShaders[index];
}

GShaderProp* GShaderRecords::Find(bool vertex, uint32 handle)
{
    TableRecords& table = Table(vertex);
    if (handle >= table.End)
    {
        // Compared before the subtraction: a huge handle must not wrap
        // round into a valid index.
        const uint64 index = uint64(handle) - (table.End - 1);
        if (index > uint64(INT32_MAX))
            return nullptr;
        if (vertex)
            return VertexShaders.IsValidIndex(int(index)) ? &VertexShaders[int(index)] : nullptr;
        return PixelShaders.IsValidIndex(int(index)) ? &PixelShaders[int(index)] : nullptr;
    }
    if (handle == 0)
        return nullptr;
    std::unique_ptr<GShaderProp>& made = table.Made[handle];
    if (made == nullptr)
    {
        const size_t at =
            size_t(std::upper_bound(table.RowStarts.begin(), table.RowStarts.end(), handle) - table.RowStarts.begin()) -
            1;
        const GShaderTableRow& row = *table.RowOf[at];
        made = std::make_unique<GShaderProp>();
        made->FileName = row.File;
        made->Defines = row.GetDefines(handle - table.RowStarts[at]).c_str();
        table.MadeHandles.push_back(handle);
    }
    return made.get();
}

int GShaderRecords::GetCount(bool vertex) const
{
    const int others = vertex ? VertexShaders.GetUsedCount() : PixelShaders.GetUsedCount();
    return int(Table(vertex).End - 1) + others;
}

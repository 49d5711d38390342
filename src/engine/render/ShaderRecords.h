#pragma once
// The shader domain: vertex and pixel shader records by handle, their
// creation and compile statistics, and the table of every record the
// renderers can ask for. Owned by the engine.
//
// The table names about 155,000 records of which a game uses a few
// hundred, so its records are made when first asked for: MakeTable only
// numbers them (handles 1 up, per kind, in creation order) and keeps the
// rows from which a record's file and define string are made. Records
// created one by one follow the table's handles.

#include <memory>
#include <vector>

#include "core/dstruct/Handle.h"
#include "engine/render/Shader.h"

struct GShaderRecords
{
    struct Stats
    {
        int Count = 0;
        uint64 CreateTime = 0;  // microseconds
        uint64 CompileTime = 0; // microseconds
    };
    Stats VertexShaderStats;
    Stats PixelShaderStats;
    std::unique_ptr<GShaderTable> ShaderTable;

    // Numbers the table's records for a shadow method and fills the table's
    // handles; makes no record. Clears every record first.
    void MakeTable(int shadowMethod);
    // Releases every record and the table (device objects are the caller's).
    void Clear();

    // A new record outside the table, empty; its handle in `handle`.
    GShaderProp& Add(bool vertex, uint32& handle);
    // The record of a handle, made now if it is a table record not asked
    // for before; null for 0 and handles that name no record.
    GShaderProp* Find(bool vertex, uint32 handle);
    // Records of a kind: the table's and the others.
    int GetCount(bool vertex) const;
    // Calls visit(record) for every record of a kind made so far.
    template <typename F> void ForEachMade(bool vertex, F visit);

private:
    struct TableRecords
    {
        uint32 End = 1; // handles [1, End) are the table's
        std::vector<uint32> RowStarts;       // first handle of each row of the kind
        std::vector<const GShaderTableRow*> RowOf; // parallel to RowStarts
        std::vector<std::unique_ptr<GShaderProp>> Made; // by handle; null until asked for
        std::vector<uint32> MadeHandles;     // in the order they were made
    };
    TableRecords& Table(bool vertex) { return vertex ? VertexTable : PixelTable; }
    const TableRecords& Table(bool vertex) const { return vertex ? VertexTable : PixelTable; }

    std::vector<GShaderTableRow> Rows;
    TableRecords VertexTable;
    TableRecords PixelTable;
    GHandleHeap<GVertexShaderProp, GHandleKind::VertexShader> VertexShaders;
    GHandleHeap<GPixelShaderProp, GHandleKind::PixelShader> PixelShaders;
};

template <typename F> void GShaderRecords::ForEachMade(bool vertex, F visit)
{
    TableRecords& table = Table(vertex);
    for (uint32 handle : table.MadeHandles)
        visit(*table.Made[handle]);
    auto others = [&](auto& heap)
    {
        for (int i = heap.FindNextUsed(-1); i >= 0; i = heap.FindNextUsed(i))
            visit(static_cast<GShaderProp&>(heap[i]));
    };
    if (vertex)
        others(VertexShaders);
    else
        others(PixelShaders);
}

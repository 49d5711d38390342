#pragma once
// The shader domain: vertex and pixel shader records by handle, their
// creation, compiling, binding, hot reload and release, their creation and
// compile statistics, and the table of every record the renderers can ask
// for. Owned by the engine, which answers its shader operations through it.
//
// A record that cannot be set (an invalid handle) and a device that refuses
// a compiled shader stop the program; a source that does not compile warns
// once (see Shader.h).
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

class GEngine;

class GShaderRecords
{
public:
    explicit GShaderRecords(GEngine& engine) : Engine(engine) {}
    GShaderRecords(const GShaderRecords&) = delete;
    GShaderRecords& operator=(const GShaderRecords&) = delete;

    // handle must be 0 on entry; compiles at once only while option
    // kLazyShaderCompile is 0, else on the first Set.
    void CreateVertexShader(uint32& handle, const char* file, const char* defines);
    void CreatePixelShader(uint32& handle, const char* file, const char* defines);
    // Nothing for a compiled or failed record (or an invalid handle).
    void CompileVertexShader(uint32 handle);
    void CompilePixelShader(uint32 handle);
    // Binds the record's shader (compiled now if need be); handle 0 binds
    // none.
    void SetVertexShader(uint32 handle);
    void SetPixelShader(uint32 handle);
    // Records whose source time changed lose their object and failed flag;
    // the handles stay.
    void ReloadChangedVertexShaders();
    void ReloadChangedPixelShaders();
    void ReleaseVertexShaderObjects();
    void ReleasePixelShaderObjects();
    // Numbers the table's records for the device's shadow method (and
    // compiles every one while kLazyShaderCompile is 0), logging the time.
    void CreateShaderTable();
    // Releases every device object, every record and the table.
    void DestroyShaderTable();
    // The record of a handle in use, else null.
    const GShaderProp* GetShaderRecord(bool vertex, uint32 handle) { return Find(vertex, handle); }
    // Null before the engine's shader step and after shutdown.
    const GShaderTable* GetShaderTable() const { return ShaderTable.get(); }
    int GetVertexShaderCount() const { return GetCount(true); }
    int GetPixelShaderCount() const { return GetCount(false); }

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
    void CreateShaderRecord(bool vertex, uint32& handle, const char* file, const char* defines);
    void CompileShaderRecord(GShaderProp& record, bool vertex);
    void SetShader(bool vertex, uint32 handle);
    void ReloadChangedShaders(bool vertex);
    void ReleaseShaderObjects(bool vertex);

    GEngine& Engine;

    struct TableRecords
    {
        uint32 End = 1;                                 // handles [1, End) are the table's
        std::vector<uint32> RowStarts;                  // first handle of each row of the kind
        std::vector<const GShaderTableRow*> RowOf;      // parallel to RowStarts
        std::vector<std::unique_ptr<GShaderProp>> Made; // by handle; null until asked for
        std::vector<uint32> MadeHandles;                // in the order they were made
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

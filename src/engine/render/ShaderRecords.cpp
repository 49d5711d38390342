/*
 * Keeps the shader records behind the engine's numeric handles and turns them into device shaders
 * on demand. Vertex and pixel records are numbered separately: 0 means no shader, handles below
 * End belong to the table, and those from End on to records added one at a time. Find maps a
 * handle to its record, making table records on first use; CompileShaderRecord loads, compiles and
 * creates the device object; SetShader runs both before binding. CreateShaderTable clears all
 * earlier records, so it has to come before other records are added.
 */
#include "engine/render/ShaderRecords.h"

#include <algorithm>

#include "core/base/Logger.h"
#include "core/base/Memory.h"
#include "core/io/FileSystem.h"
#include "core/time/Timer.h"
#include "engine/include/Engine.h"

namespace
{
constexpr const char* kShaderRecordsSource = "3d/Shader";

// The log locations keep the engine's names: the engine's interface is
// where callers meet these operations.
struct Kind
{
    bool Vertex;
    const char* Create;
    const char* Compile;
    const char* Set;
};
// Indexed by the vertex flag, so the pixel entry must stay at 0 and the vertex entry at 1.
constexpr Kind kKinds[2] = {
    {false, "GEngine::CreatePixelShader", "GEngine::CompilePixelShader", "GEngine::SetPixelShader"},
    {true, "GEngine::CreateVertexShader", "GEngine::CompileVertexShader", "GEngine::SetVertexShader"}};
} // namespace

void GShaderRecords::MakeTable(int shadowMethod)
{
    // Hands out numbers only; Find makes the records later. Each row takes a block of consecutive
    // handles of its kind: a row of 10 records that begins when End is 21 gets 21 to 30 and moves
    // End to 31.
    Clear();
    ShaderTable = std::make_unique<GShaderTable>();
    Rows = GetShaderTableRows(shadowMethod);
    for (const GShaderTableRow& row : Rows)
    {
        TableRecords& table = Table(row.Vertex);
        const uint32 count = row.GetCount();
        table.RowStarts.push_back(table.End);
        // Points into Rows, so Rows must not change while the tables are in use.
        table.RowOf.push_back(&row);
        uint32* slots = row.Slots(*ShaderTable);
        for (uint32 i = 0; i < count; ++i)
            slots[i] = table.End + i;
        table.End += count;
    }
    // Done after the loop, when both ends are final. Sizing Made to End lets a handle index it
    // directly, with entry 0 left empty.
    for (TableRecords* table : {&VertexTable, &PixelTable})
        table->Made.resize(table->End);
}

void GShaderRecords::Clear()
{
    // Drops the records without releasing their device shaders, which is up to the caller. The
    // tables go before Rows, so no pointer in RowOf outlives its row.
    VertexShaders.Clear();
    PixelShaders.Clear();
    VertexTable = TableRecords();
    PixelTable = TableRecords();
    Rows.clear();
    ShaderTable.reset();
}

GShaderProp& GShaderRecords::Add(bool vertex, uint32& handle)
{
    // Find subtracts this same offset. With End at 101, index 1 becomes handle 101, the first one
    // past the table, and index 3 becomes 103. End must therefore stay fixed once a record has
    // been added.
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
        // The containers are indexed by int, so anything larger is refused before the casts below.
        if (index > uint64(INT32_MAX))
            return nullptr;
        if (vertex)
            return VertexShaders.IsValidIndex(int(index)) ? &VertexShaders[int(index)] : nullptr;
        return PixelShaders.IsValidIndex(int(index)) ? &PixelShaders[int(index)] : nullptr;
    }
    if (handle == 0)
        return nullptr;
    // A reference to the slot, so the record made below is stored in the table and later calls
    // return the same one.
    std::unique_ptr<GShaderProp>& made = table.Made[handle];
    if (made == nullptr)
    {
        // upper_bound finds the first row that starts after the handle, and the row before it
        // holds the handle. With starts 1, 5 and 20, handle 7 stops at 20, steps back to the row
        // at 5 and is index 2 within it.
        const size_t at = size_t(std::upper_bound(table.RowStarts.begin(), table.RowStarts.end(), handle) -
                                 table.RowStarts.begin()) -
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
    // Table handles count whether or not their records have been made yet; the minus one leaves
    // out handle 0.
    return int(Table(vertex).End - 1) + others;
}

void GShaderRecords::CreateShaderRecord(bool vertex, uint32& handle, const char* file, const char* defines)
{
    const Kind& kind = kKinds[vertex];
    // The variable must hold 0 on entry. Any other value is taken as the handle of an existing
    // record, which the new number would overwrite.
    if (handle != 0)
    {
        G_LOG_LOCATION(kShaderRecordsSource, kind.Create);
        GLogger::Panic("Passed handle is already used");
    }
    GShaderProp& record = Add(vertex, handle);
    record.FileName = file;
    record.Defines = defines;
    record.FileTime = 0;
    // With lazy compiling the record waits for its first set or an explicit compile call. Add has
    // already written the handle, so the caller has one even if the compile fails here.
    if (Engine.GetOption(kLazyShaderCompile) == 0)
        CompileShaderRecord(record, vertex);
}

void GShaderRecords::CompileShaderRecord(GShaderProp& record, bool vertex)
{
    const Kind& kind = kKinds[vertex];
    // Lets SetShader call this every time at little cost. Failed is cleared when a reload sees a
    // new file time or when the shader objects are released.
    if (record.Shader != 0 || record.Failed != 0)
        return;
    const char* fileName = record.FileName.CStr();
    uint8* data = nullptr;
    int size = 0;
    GetFileSystem().LoadFile(fileName, &data, &size, kind.Compile);
    GFileInfo info;
    // Stored before the compile, so a record that fails has a time too and a reload can notice
    // when its source changes.
    if (GetFileSystem().GetFileInfo(fileName, info))
        record.FileTime = info.LastWriteTime;
    // A source without a time still counts as compiled once (reload looks
    // only at records with a time).
    if (record.FileTime == 0)
        record.FileTime = 1;

    // Without a timer all times count as 0. Periods nest: CreateShaderTable may have one open
    // while this function opens its own, so each start needs its matching end.
    const bool timed = GTimerInstance != nullptr;
    if (timed)
        GTimerInstance->StartPeriod();
    Platform::CompiledShader code;
    std::string errors;
    const bool compiled = CompileShaderSource(
        fileName, reinterpret_cast<const char*>(data), size_t(size), record.Defines.CStr(), kind.Vertex,
        Engine.GetCap(kCapRenderPath),
        kind.Vertex ? Engine.GetVertexShaderVersion() : Engine.GetPixelShaderVersion(), code, errors);
    GFree(data);
    // Ended before the result is tested, so a failed compile leaves no period open. Its time is
    // not added to the stats.
    const uint64 compileTime = timed ? GTimerInstance->EndPeriodH() : 0;
    if (!compiled)
    {
        if (errors.empty())
            errors = "the compiler gave no reason";
        GLogger::Warning("%s: %s\n#define %s", fileName, errors.c_str(), record.Defines.CStr());
        record.Failed = 1;
        return;
    }
    (kind.Vertex ? VertexShaderStats : PixelShaderStats).CompileTime += compileTime;

    if (timed)
        GTimerInstance->StartPeriod();
    Platform::GShaderHandle shader = 0;
    const Platform::GResult result = kind.Vertex ? Engine.GetDevice()->CreateVertexShader(code, shader)
                                                 : Engine.GetDevice()->CreatePixelShader(code, shader);
    // A compile error is warned about and remembered in Failed, but a device that refuses compiled
    // code goes to Panic.
    if (Platform::Failed(result))
    {
        G_LOG_LOCATION(kShaderRecordsSource, kind.Compile);
        GLogger::Panic("%s: %s", kind.Vertex ? "CreateVertexShader failed" : "CreatePixelShader failed",
                       Platform::ResultName(result));
    }
    record.Shader = shader;
    (kind.Vertex ? VertexShaderStats : PixelShaderStats).CreateTime +=
        timed ? GTimerInstance->EndPeriodH() : 0;
}

void GShaderRecords::CreateVertexShader(uint32& handle, const char* file, const char* defines)
{
    CreateShaderRecord(true, handle, file, defines);
}

void GShaderRecords::CreatePixelShader(uint32& handle, const char* file, const char* defines)
{
    CreateShaderRecord(false, handle, file, defines);
}

void GShaderRecords::CompileVertexShader(uint32 handle)
{
    // A handle without a record is ignored here, whereas SetShader panics on one unless it is 0.
    if (GShaderProp* record = Find(true, handle))
        CompileShaderRecord(*record, true);
}

void GShaderRecords::CompilePixelShader(uint32 handle)
{
    if (GShaderProp* record = Find(false, handle))
        CompileShaderRecord(*record, false);
}

void GShaderRecords::SetShader(bool vertex, uint32 handle)
{
    const Kind& kind = kKinds[vertex];
    Platform::GShaderHandle shader = 0;
    // Handle 0 skips the lookup and passes a null shader to the device.
    if (handle != 0)
    {
        GShaderProp* record = Find(vertex, handle);
        if (record == nullptr)
        {
            G_LOG_LOCATION(kShaderRecordsSource, kind.Set);
            GLogger::Panic("invalid index");
        }
        // With lazy compiling, the first use of a variant pays for its compile here. If that
        // fails, Shader is still 0 and the device gets the same value as for handle 0.
        CompileShaderRecord(*record, vertex);
        shader = record->Shader;
    }
    const Platform::GResult result = kind.Vertex ? Engine.GetDevice()->SetVertexShader(shader)
                                                 : Engine.GetDevice()->SetPixelShader(shader);
    if (Platform::Failed(result))
    {
        G_LOG_LOCATION(kShaderRecordsSource, kind.Set);
        GLogger::Panic("%s: %s", kind.Vertex ? "SetVertexShader failed" : "SetPixelShader failed",
                       Platform::ResultName(result));
    }
}

void GShaderRecords::SetVertexShader(uint32 shader)
{
    SetShader(true, shader);
}

void GShaderRecords::SetPixelShader(uint32 shader)
{
    SetShader(false, shader);
}

void GShaderRecords::ReloadChangedShaders(bool vertex)
{
    ForEachMade(vertex,
                [&](GShaderProp& record)
                {
                    // A zero time means the record was never compiled, so nothing is out of date
                    // and its first compile will read the current source.
                    if (record.FileName.IsEmpty() || record.FileTime == 0)
                        return;
                    GFileInfo info;
                    // Any difference counts, not just a later time, so putting back an older file
                    // also triggers a rebuild.
                    if (!GetFileSystem().GetFileInfo(record.FileName.CStr(), info) ||
                        info.LastWriteTime == record.FileTime)
                        return;
                    if (record.Shader != 0)
                        Engine.GetDevice()->Release(record.Shader);
                    // FileTime keeps its old value until the next compile. With lazy compiling,
                    // another reload before then sees the same difference but finds Shader at 0
                    // and has nothing to release.
                    record.Shader = 0;
                    record.Failed = 0;
                    if (Engine.GetOption(kLazyShaderCompile) == 0)
                        CompileShaderRecord(record, vertex);
                });
}

void GShaderRecords::ReloadChangedVertexShaders()
{
    ReloadChangedShaders(true);
}

void GShaderRecords::ReloadChangedPixelShaders()
{
    ReloadChangedShaders(false);
}

void GShaderRecords::ReleaseShaderObjects(bool vertex)
{
    ForEachMade(vertex,
                [&](GShaderProp& record)
                {
                    // Without a device there is nothing to release through, and the handle is
                    // simply forgotten.
                    if (record.Shader != 0 && Engine.GetDevice() != nullptr)
                        Engine.GetDevice()->Release(record.Shader);
                    record.Shader = 0;
                    // The record itself stays, so its handle remains usable and the next set
                    // compiles it again, even if it had failed before.
                    record.Failed = 0;
                });
}

void GShaderRecords::ReleaseVertexShaderObjects()
{
    ReleaseShaderObjects(true);
}

void GShaderRecords::ReleasePixelShaderObjects()
{
    ReleaseShaderObjects(false);
}

void GShaderRecords::CreateShaderTable()
{
    const bool timed = GTimerInstance != nullptr;
    if (timed)
        GTimerInstance->StartPeriod();
    GLogger::Message(0, "Engine: START Creating shaders");
    // Reset before any compile, because CompileShaderRecord adds to these totals. Lazy compiles go
    // on adding to them after the message below.
    VertexShaderStats = {};
    PixelShaderStats = {};
    // Records are made when first asked for; with compiling at creation
    // every record is made (and compiled) now, as asked.
    MakeTable(Engine.GetCap(kCapShadowMethod));
    VertexShaderStats.Count = GetCount(true);
    PixelShaderStats.Count = GetCount(false);
    // MakeTable has just dropped all added records, so the count covers exactly the table's
    // handles, and Find has a record for each of them.
    if (Engine.GetOption(kLazyShaderCompile) == 0)
        for (const bool vertex : {true, false})
            for (int handle = 1; handle <= GetCount(vertex); ++handle)
                CompileShaderRecord(*Find(vertex, uint32(handle)), vertex);
    const int64 total = timed ? int64(GTimerInstance->EndPeriodH()) : 0;
    const GShaderRecords::Stats& ps = PixelShaderStats;
    const GShaderRecords::Stats& vs = VertexShaderStats;
    // The part of the total that the four sums do not cover, such as building the table, loading
    // sources and failed compiles. A total of 500 with sums of 120, 200, 80 and 60 leaves 40. With
    // lazy compiling the sums are still 0 here, so the slack equals the total.
    const int64 slack = total - int64(ps.CreateTime + ps.CompileTime + vs.CreateTime + vs.CompileTime);
    GLogger::Message(0, "Engine: END Creating shaders %d PS(%d):%d + %d VS(%d):%d + %d Slack:%d", int(total),
                     ps.Count, int(ps.CreateTime), int(ps.CompileTime), vs.Count, int(vs.CreateTime),
                     int(vs.CompileTime), int(slack));
}

void GShaderRecords::DestroyShaderTable()
{
    // Both releases must come before Clear, which discards the device handles they need.
    ReleaseVertexShaderObjects();
    ReleasePixelShaderObjects();
    Clear();
}

// --- The engine's shader operations -------------------------------------------------

void GEngine::CreateVertexShader(uint32& handle, const char* file, const char* defines)
{
    // The engine's functions only forward. The state is in ShaderRecords, which must exist before
    // any of them is called.
    ShaderRecords->CreateVertexShader(handle, file, defines);
}
void GEngine::CreatePixelShader(uint32& handle, const char* file, const char* defines)
{
    ShaderRecords->CreatePixelShader(handle, file, defines);
}
void GEngine::CompileVertexShader(uint32 handle)
{
    ShaderRecords->CompileVertexShader(handle);
}
void GEngine::CompilePixelShader(uint32 handle)
{
    ShaderRecords->CompilePixelShader(handle);
}
void GEngine::SetVertexShader(uint32 shader)
{
    // The argument is a record handle from the shader table or CreateVertexShader, not a
    // Platform::GShaderHandle.
    ShaderRecords->SetVertexShader(shader);
}
void GEngine::SetPixelShader(uint32 shader)
{
    ShaderRecords->SetPixelShader(shader);
}
void GEngine::ReloadChangedVertexShaders()
{
    ShaderRecords->ReloadChangedVertexShaders();
}
void GEngine::ReloadChangedPixelShaders()
{
    ShaderRecords->ReloadChangedPixelShaders();
}
void GEngine::ReleaseVertexShaderObjects()
{
    ShaderRecords->ReleaseVertexShaderObjects();
}
void GEngine::ReleasePixelShaderObjects()
{
    // Vertex and pixel shaders are released separately, so freeing all device shaders takes both
    // calls.
    ShaderRecords->ReleasePixelShaderObjects();
}
const GShaderProp* GEngine::GetShaderRecord(bool vertex, uint32 handle) const
{
    return ShaderRecords->GetShaderRecord(vertex, handle);
}
const GShaderTable* GEngine::GetShaderTable() const
{
    return ShaderRecords->GetShaderTable();
}
int GEngine::GetVertexShaderCount() const
{
    return ShaderRecords->GetVertexShaderCount();
}
int GEngine::GetPixelShaderCount() const
{
    return ShaderRecords->GetPixelShaderCount();
}

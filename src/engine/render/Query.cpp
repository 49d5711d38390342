// Occlusion queries under kind-16 handles: created, issued around one test
// draw, read back once.

#include "engine/render/Query.h"

#include "core/base/Logger.h"
#include "engine/include/Engine.h"

namespace
{
constexpr const char* kQuerySource = "3d/Engine";
}

void GQueryTable::CreateOcclusionQuery(uint32& handle, uint32 value1, uint32 value2, uint32 value3,
                                       uint32 value4)
{
    handle = 0;
    Platform::GQueryHandle object = 0;
    // Hardware without occlusion queries: no handle, no message.
    if (Platform::Failed(Engine.GetDevice()->CreateQuery(D3DQUERYTYPE_OCCLUSION, object)) || object == 0)
        return;
    GQuery* query = new GQuery();
    query->Query = object;
    query->Tag = value1;
    query->Frame = value2;
    query->Value3 = value3;
    query->Value4 = value4;
    const int slot = Queries.Add();
    Queries[slot] = query;
    handle = uint32(slot);
}

const GQuery* GQueryTable::GetQuery(uint32 handle) const
{
    return handle != 0 && Queries.IsValidIndex(int(handle)) ? Queries[int(handle)] : nullptr;
}

bool GQueryTable::IsQueryValid(uint32 handle)
{
    const GQuery* query = GetQuery(handle);
    return query != nullptr && query->Query != 0;
}

// Begin and end leave the handle checks to the caller; a handle not in use
// or a query already read issues nothing instead of reaching a freed object.
void GQueryTable::BeginQuery(uint32 handle)
{
    if (IsQueryValid(handle))
        Engine.GetDevice()->IssueQuery(Queries[int(handle)]->Query, D3DISSUE_BEGIN);
}

void GQueryTable::EndQuery(uint32 handle)
{
    if (handle == 0 || !Queries.IsValidIndex(int(handle)))
        return;
    GQuery& query = *Queries[int(handle)];
    if (query.Query != 0)
        Engine.GetDevice()->IssueQuery(query.Query, D3DISSUE_END);
    query.HasResult = 0;
}

uint32 GQueryTable::GetQueryResult(uint32 handle)
{
    if (handle == 0 || !Queries.IsValidIndex(int(handle)))
        return 0;
    GQuery& query = *Queries[int(handle)];
    if (query.Query == 0 || query.HasResult != 0)
        return query.Result;

    // Only "not ready yet" keeps the wait going: a lost device or any other
    // failure ends it, and the query counts as read with the result it had.
    for (;;)
    {
        uint32 pixels = 0;
        const Platform::GResult result =
            Engine.GetDevice()->GetQueryData(query.Query, &pixels, 4, D3DGETDATA_FLUSH);
        if (result == D3D_OK)
        {
            query.Result = pixels;
            break;
        }
        if (result == S_FALSE)
            continue;
        if (result == D3DERR_DEVICELOST)
            GLogger::Message(0, "D3DERR_DEVICELOST");
        else
        {
            G_LOG_LOCATION(kQuerySource, "GEngine::GetQueryResult");
            GLogger::Message(0, "GetData failed: %s", Platform::ResultName(result));
        }
        break;
    }
    query.HasResult = 1;
    Engine.GetDevice()->Release(query.Query);
    query.Query = 0;
    return query.Result;
}

void GQueryTable::DestroyQuery(uint32 handle)
{
    // A handle not in use stops the program in the table's Remove.
    if (Queries.IsValidIndex(int(handle)) && handle != 0)
    {
        GQuery* query = Queries[int(handle)];
        if (query->Query != 0 && Engine.GetDevice() != nullptr)
            Engine.GetDevice()->Release(query->Query);
        delete query;
    }
    Queries.Remove(int(handle));
}

void GQueryTable::DestroyAllQueries()
{
    for (int i = Queries.FindNextUsed(0); i >= 0; i = Queries.FindNextUsed(i))
        DestroyQuery(uint32(i));
}

void GQueryTable::ReleaseQueryObjects()
{
    for (int i = Queries.FindNextUsed(0); i >= 0; i = Queries.FindNextUsed(i))
    {
        GQuery* query = Queries[i];
        if (query->Query != 0)
        {
            Engine.GetDevice()->Release(query->Query);
            query->Query = 0;
        }
    }
}

// --- The engine's query operations --------------------------------------------------

void GEngine::CreateOcclusionQuery(uint32& handle, uint32 value1, uint32 value2, uint32 value3, uint32 value4)
{
    QueryTable->CreateOcclusionQuery(handle, value1, value2, value3, value4);
}
bool GEngine::IsQueryValid(uint32 handle)
{
    return QueryTable->IsQueryValid(handle);
}
void GEngine::BeginQuery(uint32 handle)
{
    QueryTable->BeginQuery(handle);
}
void GEngine::EndQuery(uint32 handle)
{
    QueryTable->EndQuery(handle);
}
uint32 GEngine::GetQueryResult(uint32 handle)
{
    return QueryTable->GetQueryResult(handle);
}
void GEngine::DestroyQuery(uint32 handle)
{
    QueryTable->DestroyQuery(handle);
}
void GEngine::DestroyAllQueries()
{
    QueryTable->DestroyAllQueries();
}
const GQuery* GEngine::GetQuery(uint32 handle) const
{
    return QueryTable->GetQuery(handle);
}

// Occlusion queries: one-shot issue and read, the wait and how it ends,
// handles after a read, a reset and destruction.

#include "RenderBlockTestSupport.h"
#include "engine/render/Query.h"

namespace
{
// Adds nothing to its base; GoogleTest takes the name of the suite from the fixture class.
class QueryTest : public DrawingTestBase
{
};
} // namespace

TEST_F(QueryTest, ResultIsWaitedForOnceAndKept)
{
    // The recording device answers "not yet" QueryPendingPolls times before it gives this pixel
    // count, so one read takes 3 + 1 = 4 calls.
    Recording->OcclusionPixels = 1234;
    Recording->QueryPendingPolls = 3;
    uint32 query = 0;
    // Four different values, so that a mix-up between the fields of the record would show.
    Engine->CreateOcclusionQuery(query, 11, 22, 33, 44);
    ASSERT_NE(query, 0u);
    EXPECT_EQ(Recording->Last("CreateQuery")->Args, std::vector<int64>{D3DQUERYTYPE_OCCLUSION});
    const GQuery* record = Engine->GetQuery(query);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Tag, 11u);
    EXPECT_EQ(record->Frame, 22u);
    EXPECT_EQ(record->Value3, 33u);
    EXPECT_EQ(record->Value4, 44u);
    EXPECT_TRUE(Engine->IsQueryValid(query));

    Engine->BeginQuery(query);
    Engine->EndQuery(query);
    EXPECT_EQ(Recording->Named("IssueQuery")[0]->Args[1], D3DISSUE_BEGIN);
    EXPECT_EQ(Recording->Named("IssueQuery")[1]->Args[1], D3DISSUE_END);
    // From here the recorded calls are those of the read alone, without the creation and the two
    // issues.
    Recording->ClearCalls();
    EXPECT_EQ(Engine->GetQueryResult(query), 1234u);
    // Three answers of "not yet", then the count; the object is released.
    EXPECT_EQ(Recording->Count("GetQueryData"), 4u);
    EXPECT_EQ(Recording->Last("GetQueryData")->Args[2], D3DGETDATA_FLUSH);
    EXPECT_EQ(Recording->Count("Release"), 1u);
    EXPECT_FALSE(Engine->IsQueryValid(query));

    Recording->ClearCalls();
    // The count now comes from the record, as the device object is gone. The check for no calls
    // below covers this read, the begin and end after it and the third read.
    EXPECT_EQ(Engine->GetQueryResult(query), 1234u);
    // An end after the read clears the mark, but there is nothing to wait on.
    Engine->BeginQuery(query);
    Engine->EndQuery(query);
    EXPECT_EQ(Engine->GetQueryResult(query), 1234u);
    EXPECT_TRUE(Recording->Calls.empty());
    // Handle 0 and a handle that was never given out answer 0 instead of stopping the program.
    EXPECT_EQ(Engine->GetQueryResult(0), 0u);
    EXPECT_EQ(Engine->GetQueryResult(999), 0u);
    Engine->DestroyQuery(query);
    EXPECT_EQ(Engine->GetQuery(query), nullptr);
}

TEST_F(QueryTest, EveryAnswerButNotYetEndsTheWait)
{
    struct Case
    {
        const char* Name;
        bool Ended;          // EndQuery was issued
        Platform::GResult Injected; // what GetQueryData answers (D3D_OK: not injected)
        bool Lost;
        const char* Logged;
    };
    const Case cases[] = {
        {"device lost while waiting", true, D3D_OK, true, "<0> D3DERR_DEVICELOST\r\n"},
        {"a query that was never ended", false, D3D_OK, false, "GetData failed: D3DERR_INVALIDCALL"},
        {"a driver failure", true, D3DERR_DRIVERINTERNALERROR, false, "GetData failed: D3DERR_DRIVERINTERNALERROR"},
    };
    for (const Case& c : cases)
    {
        Recording->OcclusionPixels = 77;
        // Far more pending answers than the wait could use up by chance: only the lost device, the
        // missing end or the injected error can end it after the single call expected below.
        Recording->QueryPendingPolls = 1000000;
        uint32 query = 0;
        Engine->CreateOcclusionQuery(query, 1, 2, 3, 4);
        Engine->BeginQuery(query);
        if (c.Ended)
            Engine->EndQuery(query);
        if (c.Injected != D3D_OK)
            Recording->Fail("GetQueryData", c.Injected);
        Recording->SetCooperativeLevel(c.Lost ? D3DERR_DEVICELOST : D3D_OK);
        Recording->ClearCalls();
        EXPECT_EQ(Engine->GetQueryResult(query), 0u) << c.Name;
        EXPECT_EQ(Recording->Count("GetQueryData"), 1u) << c.Name;
        // The query counts as read.
        EXPECT_FALSE(Engine->IsQueryValid(query)) << c.Name;
        // A wait that failed is not tried again: the 0 is kept as the result.
        EXPECT_EQ(Engine->GetQueryResult(query), 0u) << c.Name;
        EXPECT_NE(Log().find(c.Logged), std::string::npos) << c.Name;
        // Put back before the next case, which has to create and issue its query on a working
        // device.
        Recording->SetCooperativeLevel(D3D_OK);
        Recording->ClearFailures();
        Engine->DestroyQuery(query);
    }
}

TEST_F(QueryTest, CreationFailureResetAndDestruction)
{
    // The last argument limits the failure to one call, so the two creations further down succeed
    // without ClearFailures.
    Recording->Fail("CreateQuery", D3DERR_NOTAVAILABLE, 1);
    // Starts at a value other than 0, to show that a failed creation writes the handle.
    uint32 query = 5;
    Engine->CreateOcclusionQuery(query, 1, 2, 3, 4);
    EXPECT_EQ(query, 0u);
    EXPECT_FALSE(Engine->IsQueryValid(0));

    uint32 first = 0, second = 0;
    Engine->CreateOcclusionQuery(first, 1, 2, 3, 4);
    Engine->CreateOcclusionQuery(second, 5, 6, 7, 8);
    // The first good creation gets handle 1: the failed one left no handle taken.
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    // A reset releases the objects; the handles stay, answering as read.
    ASSERT_TRUE(Engine->ResetDevice());
    EXPECT_FALSE(Engine->IsQueryValid(first));
    ASSERT_NE(Engine->GetQuery(second), nullptr);
    EXPECT_EQ(Engine->GetQuery(second)->Tag, 5u);
    Recording->ClearCalls();
    // This query was never read before the reset, so there is no count to keep and the answer is
    // 0. Neither this nor the begin and end that follow may reach the device.
    EXPECT_EQ(Engine->GetQueryResult(second), 0u);
    Engine->BeginQuery(second);
    Engine->EndQuery(second);
    EXPECT_TRUE(Recording->Calls.empty());

    Engine->DestroyQuery(first);
    // Runs in a child process, so handle 2 and the engine live on in this one. Unlike a read,
    // destroying a handle that is already free is fatal.
    EXPECT_EXIT(Engine->DestroyQuery(first), testing::ExitedWithCode(1),
                "GHeap<struct GQuery \\*>::Remove.*invalid index \\(1\\)");
    // The rest go with the engine.
}

#pragma once
// A fixture whose engine is started on the recording back end before each
// test and released after it, or, for a suite that asks, started before its
// first case and released after its last.

#include "EngineTestSupport.h"

class StartedEngineTest : public EngineTestBase
{
public:
    static void TearDownTestSuite()
    {
        SharesEngine = false;
        if (Shared == nullptr)
            return;
        GEngine* engine = Shared;
        Shared = nullptr;
        if (engine->Release() > 0)
            ADD_FAILURE() << "the suite's shared engine is still referenced";
    }

protected:
    // Starting an engine is most of a short case's time under the
    // sanitizers, so a suite whose cases only host their own objects on the
    // engine calls this from its SetUpTestSuite. Its cases then must not
    // change the recording back end before the start or depend on what the
    // start logs, and must free what they make in the engine.
    static void ShareEngineInSuite() { SharesEngine = true; }

    void SetUp() override
    {
        EngineTestBase::SetUp();
        if (SharesEngine)
        {
            EngineOutlivesTest = true;
            if (Shared == nullptr)
            {
                auto* engine = new GEngine();
                if (Start(*engine) != 0)
                {
                    engine->Release();
                    FAIL() << "the suite's shared engine did not start";
                }
                Shared = engine;
            }
            Engine = Shared;
        }
        else
        {
            Engine = new GEngine();
            ASSERT_EQ(Start(*Engine), 0);
        }
        Started();
    }
    void TearDown() override
    {
        if (Engine != nullptr && !SharesEngine)
            Engine->Release();
        EngineTestBase::TearDown();
    }
    // The fixture's own set-up on the started engine (skipped when the
    // start failed).
    virtual void Started() {}

    GEngine* Engine = nullptr;

private:
    static inline bool SharesEngine = false;
    static inline GEngine* Shared = nullptr;
};

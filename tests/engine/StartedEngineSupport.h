#pragma once
// A fixture whose engine is started on the recording back end before each
// test and released after it.

#include "EngineTestSupport.h"

class StartedEngineTest : public EngineTestBase
{
protected:
    void SetUp() override
    {
        EngineTestBase::SetUp();
        Engine = new GEngine();
        ASSERT_EQ(Start(*Engine), 0);
        Started();
    }
    void TearDown() override
    {
        if (Engine != nullptr)
            Engine->Release();
        EngineTestBase::TearDown();
    }
    // The fixture's own set-up on the started engine (skipped when the
    // start failed).
    virtual void Started() {}

    GEngine* Engine = nullptr;
};

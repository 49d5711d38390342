#pragma once
// The engine, a square render target and a scene on OpenGL for the effect
// pictures: a test lays out its data folder in Dir, then starts the scene;
// the effect prototypes it keeps in Prototypes are given back at the end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineGLTestSupport.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineInit.h"
#include "engine/resources/Material.h"
#include "engine/scene/Scene.h"
#include "support/TempDir.h"

class EffectSceneGLTest : public ::testing::Test
{
protected:
    // The engine on Dir with no shadows and no distance buffer (the frame's
    // preparation draws nothing), a size x size target and the default
    // render state; the scene is the test's to make.
    void StartEffectEngine(uint32 size)
    {
        std::string failure;
        GEngineStartParams params;
        Engine = StartGLEngine(Dir, Units, params, failure);
        ASSERT_NE(Engine, nullptr) << failure;
        ASSERT_TRUE(Target.Create(*Engine->GetDevice(), size));
        Engine->SetOption(kShadowMethod, 0);
        Engine->SetOption(kSoftParticles, 0);
        GMaterial::InitDefaultRenderState();
    }
    // The engine as above with a scene of its own on a clock standing at 0.
    void StartEffectScene(uint32 size)
    {
        StartEffectEngine(size);
        if (Engine == nullptr)
            return;
        Scene = new GScene(*Engine, -1, false);
        Scene->SetClock([] { return 0.0; });
    }
    void TearDown() override
    {
        if (Engine == nullptr)
            return;
        if (Scene != nullptr)
        {
            Scene->DestroyAllEffects();
            Scene->Release();
        }
        for (uint32 handle : Prototypes)
            Engine->ReleaseEffectPrototype(handle);
        Target.Release();
        EngineInit::DestroyEngine();
        GLogger::CloseLogFile();
    }

    TempDir Dir;
    GRTTIUnits Units;
    GEngine* Engine = nullptr;
    GLTestTarget Target;
    GScene* Scene = nullptr;
    std::vector<uint32> Prototypes;
};

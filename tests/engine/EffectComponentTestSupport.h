#pragma once
// What the light, shake, decal, flare and sound component tests share: a
// real engine (recording back end) and scene, a prototype in the engine's
// table made of the test's components, and whole scene frames of a chosen
// length (frame preparation and drawing, so that every frame updates the
// effects once).

#include <cmath>
#include <filesystem>
#include <string>

#include "SceneTestSupport.h"
#include "engine/effect/EffectComponent.h"

class EffectComponentTestBase : public SceneTestBase
{
protected:
    void SetUp() override
    {
        SceneTestBase::SetUp();
        // Drawing a frame binds the project's shaders.
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/shaders", Dir / "shaders");
        StartEngine();
        MakeScene();
        View_ = View(GVector3(0.0f, 0.0f, -20.0f));
    }
    void TearDown() override
    {
        View_.reset();
        SceneTestBase::TearDown();
    }

    // A prototype in the engine's table holding the components (owned by it
    // from here on).
    uint32 Prototype(std::initializer_list<GPEffectComponent*> components)
    {
        uint32 handle = 0;
        Engine->CreateEffectPrototype(handle);
        GPEffect* prototype = Engine->GetEffectPrototype(handle);
        for (GPEffectComponent* component : components)
            prototype->Components.Add(component);
        prototype->LoadResources();
        return handle;
    }
    GEffect* Start(uint32 prototype, const GVector3& at = GVector3(1.0f, 2.0f, 3.0f),
                   const GVector3& direction = GVector3(0.0f, 1.0f, 0.0f))
    {
        return static_cast<GEffect*>(Scene->StartEffect(prototype, at, direction, 0.0f));
    }
    // One scene frame in which seconds of scene time (and as much real
    // time) pass.
    void Frame(double seconds)
    {
        Scene->AdvanceSceneTime(uint64(std::llround(seconds * 1e6)));
        Now += seconds;
        Scene->PrepareFrame(View_.get());
        Scene->RenderViewport(View_.get());
    }
    // A frame in which only real time passes (a paused game).
    void RealFrame(double seconds)
    {
        Now += seconds;
        Scene->PrepareFrame(View_.get());
        Scene->RenderViewport(View_.get());
    }
    float Metre() { return Scene->GetEffectMetreScale(); }

    std::unique_ptr<GViewport> View_;
};

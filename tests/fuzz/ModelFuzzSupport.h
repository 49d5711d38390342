#pragma once
// Shared by the model fuzz targets: a packed model or animation read the
// way the engine's tables read them, then used: every node's physics cooked
// and hit by rays, every track sampled.

#include <cmath>

#include "FuzzEngine.h"
#include "engine/model/AnimTracks.h"
#include "engine/model/PAnimation.h"
#include "engine/model/PModel.h"

inline void SampleNode(const GPAnimationNode& node, float length)
{
    for (float time : {-1.0f, 0.0f, 0.37f * length, length, length + 1.0f})
    {
        GVector3 position;
        GQuaternion rotation;
        if (node.PositionTrack != nullptr)
            node.PositionTrack->Evaluate(&position, time);
        if (node.RotationTrack != nullptr)
            node.RotationTrack->Evaluate(&rotation, time);
    }
}

inline void CastAt(const Platform::GPhysicsMesh& mesh)
{
    const float from[3] = {-100.0f, 0.5f, 0.25f}, to[3] = {100.0f, 0.5f, 0.25f};
    Platform::GPhysicsRayHit hit;
    if (mesh.RayCast(from, to, hit))
        FUZZ_CHECK(!(hit.Fraction < 0.0f) && !(hit.Fraction > 1.0f));
}

// The loader's own path (GEngine::LoadModelPrototype after the cache): true
// when the model loaded; a refused one is freed as the engine frees it.
inline bool LoadFuzzModel(GStream& stream, bool instanced, float scale = 1.0f)
{
    GPModel* model = new GPModel(0);
    model->Name = "fuzz.4dp";
    if (!FuzzAccepts([&] { model->LoadPackedModelFile("", "", stream, scale, instanced); }))
    {
        model->Release();
        delete model;
        return false;
    }
    for (int n = 0; n < model->Nodes.GetCount() && n < 64; ++n)
    {
        GPModelPhysics* physics = nullptr;
        FUZZ_CHECK(FuzzAccepts([&] { physics = model->GetPhysicsData(n, n % 2 == 0); }));
        if (physics == nullptr)
            continue;
        if (physics->TriangleMesh != nullptr)
            CastAt(*physics->TriangleMesh);
        for (int m = 0; m < physics->ConvexMeshes.GetCount() && m < 16; ++m)
            CastAt(*physics->ConvexMeshes[m]);
    }
    model->GetBufferSize();
    for (const GPModelSequence& sequence : model->Sequences)
        for (int n = 0; n < sequence.NodeAnimations.GetCount() && n < 64; ++n)
            SampleNode(sequence.NodeAnimations[n], sequence.Length);
    model->Release();
    delete model;
    return true;
}

inline bool LoadFuzzAnimation(GStream& stream)
{
    GPAnimation* animation = new GPAnimation();
    const bool loaded = FuzzAccepts([&] { animation->Load(stream); });
    if (loaded)
    {
        FUZZ_CHECK(animation->NodeNames.GetCount() == animation->Nodes.GetCount());
        for (int n = 0; n < animation->Nodes.GetCount() && n < 64; ++n)
            SampleNode(animation->Nodes[n], animation->Length);
    }
    animation->Release();
    delete animation;
    return loaded;
}

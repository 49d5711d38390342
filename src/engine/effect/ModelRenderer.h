#pragma once
// The model renderer: each particle shown as one node of a small model,
// the node chosen by the particle's Random, scaled, turned and faded by
// its age. Dead particles are released while it draws, so a system that
// is not drawn keeps them until it is.

#include <memory>

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "engine/effect/Curve.h"
#include "engine/effect/ParticleDrawSite.h"
#include "engine/effect/ParticleParts.h"

template <typename T> class GDEQueue;

class GPParticleRendererModel : public GPParticleRenderer
{
public:
    GPParticleRendererModel();
    ~GPParticleRendererModel() override;

    std::unique_ptr<GParticleRenderer> CreateInstance(GEffect* effect) const override;
    void LoadResources() override;
    void ReleaseResources() override;

    GBaseString<char> Model;
    // Owned; over the particle's normalised age.
    GPCurveScalar* Alpha;
    GPCurveScalar* Scale;
    uint32 ModelPrototype = 0;
    int32 NodeCount = 0;
};
G_RTTI_CLASS(GPParticleRendererModel)

// Node by node, the particles that show it; every particle that is not
// alive is released. Nothing without nodes.
void CollectParticleModels(const GPParticleRendererModel& prototype, GDEQueue<GParticle>& particles,
                           GArray<GParticleModelInstance>& out);

class GParticleRendererModel : public GParticleRenderer
{
public:
    GParticleRendererModel(GEffect* effect, const GPParticleRendererModel* prototype)
        : Effect(effect), Prototype(prototype)
    {
    }
    void Update(GParticleEffect&) override {}
    void Render(GIViewport* viewport, GParticleEffect& effect) override;

    GEffect* Effect;
    const GPParticleRendererModel* Prototype;
};

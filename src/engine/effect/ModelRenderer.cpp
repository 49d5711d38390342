/*
 * Draws particles as nodes of a model. The prototype loads the model and its node count,
 * CollectParticleModels turns the particle queue into a list sorted by node, and Render hands that
 * list to the draw site. Collecting also changes the queue, since it marks finished particles as
 * released.
 */
#include "engine/effect/ModelRenderer.h"

#include "engine/effect/EffectSite.h"
#include "engine/effect/ParticleEffect.h"

namespace
{
// Below this alpha a model particle is drawn translucent.
constexpr float kModelRendererOpaqueAlpha = 0.95f;
} // namespace

GPParticleRendererModel::GPParticleRendererModel()
    : Alpha(new GPCurveLinearScalar(1.0f)), Scale(new GPCurveLinearScalar(1.0f))
{
}

// The model is not released here: GPParticleEffect's destructor calls ReleaseResources before it
// deletes its renderer.
GPParticleRendererModel::~GPParticleRendererModel()
{
    delete Alpha;
    delete Scale;
}

std::unique_ptr<GParticleRenderer> GPParticleRendererModel::CreateInstance(GEffect* effect) const
{
    return std::make_unique<GParticleRendererModel>(effect, this);
}

void GPParticleRendererModel::LoadResources()
{
    if (Model.IsEmpty())
        return;
    ModelPrototype = GetParticleResources().LoadParticleModel(Model.CStr(), NodeCount);
    // The count is cleared along with the failed handle, so the node loop has nothing to walk.
    if (ModelPrototype == 0)
        NodeCount = 0;
}

void GPParticleRendererModel::ReleaseResources()
{
    if (ModelPrototype != 0)
        GetParticleResources().ReleaseParticleModel(ModelPrototype);
    // Clearing the handle makes a second call harmless.
    ModelPrototype = 0;
    NodeCount = 0;
}

void CollectParticleModels(const GPParticleRendererModel& pr, GDEQueue<GParticle>& particles,
                           GArray<GParticleModelInstance>& out)
{
    for (int32 p = particles.GetBottom(); p <= particles.GetTop(); ++p)
        if (particles[p].State != GParticle::kAlive)
            particles[p].State = GParticle::kReleased;
    // One pass over the queue per node keeps instances of a node together in the list.
    for (int32 n = 0; n < pr.NodeCount; ++n)
        for (int32 p = particles.GetBottom(); p <= particles.GetTop(); ++p)
        {
            const GParticle& q = particles[p];
            // The sign is dropped because a remainder of a negative number is negative: with 4
            // nodes, Random -7 gives 7 % 4 = node 3.
            if (q.State != GParticle::kAlive || (q.Random >= 0 ? q.Random : -q.Random) % pr.NodeCount != n)
                continue;
            // A particle without a lifetime counts as fully aged.
            const float t = q.LifeTime > 0.0f ? q.Age / q.LifeTime : 1.0f;
            const float s = pr.Scale != nullptr ? pr.Scale->Evaluate(t) : 1.0f;
            const float a = (pr.Alpha != nullptr ? pr.Alpha->Evaluate(t) : 1.0f) * q.Alpha;
            out.Add(GParticleModelInstance{n, s, q.Angle, q.Axis, q.Position, a, a < kModelRendererOpaqueAlpha});
        }
}

void GParticleRendererModel::Render(GIViewport* viewport, GParticleEffect& pe)
{
    if (pe.Particles.IsEmpty() || Prototype->ModelPrototype == 0)
        return;
    GIParticleDrawSite* site = pe.Scene != nullptr ? pe.Scene->GetParticleDrawSite() : nullptr;
    if (site == nullptr)
        return;
    // One list serves all renderers of this class, so two Render calls must not overlap.
    static GArray<GParticleModelInstance> instances;
    instances.Clear();
    CollectParticleModels(*Prototype, pe.Particles, instances);
    if (instances.GetCount() != 0)
        site->DrawParticleModels(viewport, Prototype->ModelPrototype, pe.Bounds, instances.GetData(),
                                 instances.GetCount());
}

G_RTTI_DESCRIBE(GPParticleRendererModel)
{
    rtti.Base<GPParticleRenderer>();
    G_RTTI_MEMBER(Model, GRTTIKind::ModelFileName);
    G_RTTI_MEMBER(Alpha);
    G_RTTI_MEMBER(Scale);
}

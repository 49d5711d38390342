// What the particle renderer kinds share: the record that lists them for
// effect files, and the one vertex list they fill.

#include "engine/effect/ModelRenderer.h"
#include "engine/effect/ParticleParts.h"
#include "engine/effect/QuadRenderer.h"
#include "engine/effect/TapeRenderer.h"

GArray<GVertexVolumetricParticle>& GetParticleVertexArray()
{
    static GArray<GVertexVolumetricParticle> vertices;
    return vertices;
}

G_RTTI_DESCRIBE(GPParticleRenderer)
{
    rtti.Children<GPParticleRendererSprite, GPParticleRendererCloud, GPParticleRendererBillboard,
                  GPParticleRendererTrail, GPParticleRendererTape, GPParticleRendererModel>();
}

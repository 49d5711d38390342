#pragma once
// The lens-flare component: a glowing sprite that always faces the camera
// at a point of an effect and fades where that point is hidden. Each
// viewport measures the point's visibility with an occlusion query of a
// small test quad (11 pixels), issued once per scene frame and read in the
// next; the first frame of a viewport reads its new query at once. The
// flare then adds its sprite with alpha × visibility and size ×
// (visibility + 1) / 2. A test quad showing 12 pixels or fewer hides the
// flare; from 112 on it is fully visible.

#include <memory>
#include <vector>

#include "core/math/Color.h"
#include "engine/effect/Curve.h"
#include "engine/effect/EffectComponent.h"
#include "engine/effect/PEffect.h"
#include "engine/effect/ParticleDrawSite.h"
#include "engine/effect/ParticleParts.h"
#include "engine/effect/QuadRenderer.h"

class GPFlareEffect : public GPEffectComponent
{
public:
    GPFlareEffect();
    ~GPFlareEffect() override;

    bool Init() override { return true; }
    GEffectComponent* CreateInstance(GIEffectSite* scene, GEffect* effect, int32 index) const override;
    // The sheet of the particle-properties file; a sheet of no columns or
    // frames counts as one cell.
    void LoadResources() override;
    void ReleaseResources() override;
    const char* CheckAndClamp() override;

    GPParticleRendererDirection Relative = PARTICLE_RENDER_DIRECTION_WORLD;
    // Metres from the effect's position.
    GVector3 RelativePosition{0.0f, 0.0f, 0.0f};
    // Kept for the files.
    GVector3 RelativeDirection{0.0f, 0.0f, 0.0f};
    bool Directional = false;
    // The particle-properties file of the texture and its cell.
    GBaseString<char> Flare;
    GColor Color{0.0f, 0.0f, 0.0f, 1.0f};
    // Owned; over the component's life.
    GPCurveScalar* Alpha;
    float AlphaExp = 1.0f;
    // Owned; pixels on the screen.
    GPCurveScalar* Size;
    float SizeExp = 1.0f;

    // Filled by loading: the texture (0 none) and its sheet.
    GParticleSheet Sheet;
};
G_RTTI_CLASS(GPFlareEffect)

class GFlareEffect : public GEffectComponent
{
public:
    // Visible pixels of the test quad at and below which the flare is
    // hidden, and per step of visibility above that.
    static constexpr uint32 kHiddenPixels = 12;
    static constexpr float kVisibilityPerPixel = 0.01f;
    // The test quad's size in pixels.
    static constexpr float kTestSize = 11.0f;

    GFlareEffect(GIEffectSite* scene, const GPFlareEffect* prototype, GEffect* effect, int32 index);
    // Ends every query still held.
    ~GFlareEffect() override;

    bool OnUpdate(GIViewport* viewport) override;
    void Render(GIViewport* viewport, const GArray<GPlane>* planes) override;

    // Visibility 0..1 from a test quad's visible pixels.
    static float VisibilityOf(uint32 pixels);

    struct Query
    {
        uint32 Handle = 0;
        GIViewport* Viewport = nullptr;
        uint32 Frame = 0;
    };

    const GPFlareEffect* FlarePrototype;
    float Elapsed = 0.0f;
    std::unique_ptr<GCurveScalar> Alpha;
    std::unique_ptr<GCurveScalar> Size;
    std::vector<Query> Queries;
    // Prepared by OnUpdate: colour, alpha and size of this frame.
    GFlareVertex Quad[kFlareQuadVertices];
    // The last visibility measured and the quad last drawn (its alpha and
    // size scaled by it).
    float Visibility = 0.0f;
    GFlareVertex Drawn[kFlareQuadVertices];
};

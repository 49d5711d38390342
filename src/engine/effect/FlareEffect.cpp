/*
 * Runs a camera-facing flare whose strength follows how much of its point can be seen. The
 * prototype owns the curves and the texture sheet; live components read them through
 * FlarePrototype and so must not outlive it. OnUpdate advances the curves and writes Quad, and
 * Render, given one viewport at a time, measures visibility with occlusion queries and draws a
 * scaled copy of Quad. OnUpdate has to run first, since Render takes position, colour and size
 * from there.
 */
#include "engine/effect/FlareEffect.h"

#include <algorithm>

#include "engine/effect/ComponentPlacement.h"
#include "engine/effect/Effect.h"
#include "engine/effect/EffectSite.h"

namespace
{
// A longer step (a stalled frame) advances the curves this far only.
constexpr float kFlareMaxStep = 0.1f;
// The corners (u from left or right, v from top or bottom, corner x, y) of
// the two triangles.
struct GFlareCorner
{
    bool Right;
    bool Bottom;
    float X;
    float Y;
};
// The triangles share the diagonal from upper left to lower right and both run clockwise with y
// up; keep that order when editing. V grows downwards while Y grows upwards, so Bottom goes with Y
// = -0.5.
constexpr GFlareCorner kFlareCorners[kFlareQuadVertices] = {
    {false, false, -0.5f, 0.5f}, {true, true, 0.5f, -0.5f}, {false, true, -0.5f, -0.5f},
    {false, false, -0.5f, 0.5f}, {true, false, 0.5f, 0.5f}, {true, true, 0.5f, -0.5f},
};
} // namespace

// ---------------------------------------------------------------------------
// Prototype.

GPFlareEffect::GPFlareEffect() : Alpha(new GPCurveLinearScalar(1.0f)), Size(new GPCurveLinearScalar(1.0f))
{
}

GPFlareEffect::~GPFlareEffect()
{
    ReleaseResources();
    delete Size;
    delete Alpha;
}

GEffectComponent* GPFlareEffect::CreateInstance(GIEffectSite* scene, GEffect* effect, int32 index) const
{
    return new GFlareEffect(scene, this, effect, index);
}

void GPFlareEffect::LoadResources()
{
    Sheet.Load(Flare, false);
}

void GPFlareEffect::ReleaseResources()
{
    Sheet.Release();
}

// The live component's constructor calls both curves without a null test, so a prototype refused
// here must not be instantiated.
const char* GPFlareEffect::CheckAndClamp()
{
    if (Alpha == nullptr)
        return "a flare has no Alpha curve";
    if (Size == nullptr)
        return "a flare has no Size curve";
    if (const char* problem = Alpha->GetProblem())
        return problem;
    return Size->GetProblem();
}

// ---------------------------------------------------------------------------
// Live component.

GFlareEffect::GFlareEffect(GIEffectSite* scene, const GPFlareEffect* prototype, GEffect* effect, int32 index)
    : GEffectComponent(scene, prototype, effect, index), FlarePrototype(prototype),
      Alpha(prototype->Alpha->CreateInstance()), Size(prototype->Size->CreateInstance())
{
}

GFlareEffect::~GFlareEffect()
{
    // The handles belong to the draw site, so they are given back there; without a scene or a site
    // there is nobody to return them to.
    GIParticleDrawSite* site = Scene != nullptr ? Scene->GetParticleDrawSite() : nullptr;
    if (site != nullptr)
        for (const Query& query : Queries)
            site->DestroyFlareQuery(query.Handle);
}

float GFlareEffect::VisibilityOf(uint32 pixels)
{
    // Widened to int64 because a uint32 difference would wrap to a huge count below 12 pixels. 62
    // pixels give 50 × 0.01 = 0.5; 5 pixels give -0.07, clamped to 0.
    const float steps = float(int64(pixels) - int64(kHiddenPixels)) * kVisibilityPerPixel;
    return std::clamp(steps, 0.0f, 1.0f);
}

bool GFlareEffect::OnUpdate(GIViewport*)
{
    const GPFlareEffect& p = *FlarePrototype;
    // Elapsed uses the capped step too, so a frame of 0.25 s takes 0.1 s off the Duration.
    const float dt = std::min(Scene->GetEffectFrameSeconds(), kFlareMaxStep);
    if (dt <= 0.0f)
        return !Stopped;

    // Always the sheet's first cell.
    const GParticleSheet& sheet = p.Sheet;
    const int32 columns = std::max(sheet.Columns, 1);
    // Rounded up, so a part-filled last row counts: 6 variations in 4 columns give (6 + 3) / 4 = 2
    // rows. The lower limits of 1 keep the divisions here and below from dividing by 0.
    const int32 rows = std::max((std::max(sheet.Variations, 1) + columns - 1) / columns, 1);
    const float ua = sheet.SU;
    const float va = sheet.SV;
    const float ub = sheet.SU + sheet.SW / float(columns);
    const float vb = sheet.SV + sheet.SH / float(rows);

    const float size = Size->Advance(dt);
    const float alpha = Alpha->Advance(dt) * Effect->Alpha * p.Color.a;
    const uint32 colour = GColor(p.Color.r, p.Color.g, p.Color.b, alpha).ToARGB();
    const GVector3 at = PlaceEffectComponent(*Effect, p.Relative, p.RelativePosition, Scene->GetEffectMetreScale());
    // All six vertices carry the same centre and size; they differ in corner and uv alone, and the
    // corners are spread when the quad is drawn.
    for (uint32 i = 0; i < kFlareQuadVertices; ++i)
    {
        const GFlareCorner& c = kFlareCorners[i];
        GFlareVertex& v = Quad[i];
        v.X = at.x;
        v.Y = at.y;
        v.Z = at.z;
        v.Colour = colour;
        v.U = c.Right ? ub : ua;
        v.V = c.Bottom ? vb : va;
        v.CornerX = c.X;
        v.CornerY = c.Y;
        v.Size = size;
    }

    Elapsed += dt;
    // A Duration of 0 or less sets no time limit, and the flare runs until Stopped is set
    // elsewhere.
    if (p.Duration > 0.0f && Elapsed >= p.Duration)
        Stopped = true;
    return !Stopped;
}

void GFlareEffect::Render(GIViewport* viewport, const GArray<GPlane>*)
{
    GIParticleDrawSite* site = Scene->GetParticleDrawSite();
    if (site == nullptr || Scene->IsDrawingEffectWaterImage() || !Effect->Visible)
        return;
    const uint32 frame = Scene->GetEffectFrame();

    // This viewport's queries: last frame's gives the visibility, one of
    // this frame means none is issued again, older ones are dropped.
    float visibility = 0.0f;
    // Tells a reading of 0 from no reading at all, so a flare found hidden last frame does not
    // also wait for its new query.
    bool measured = false;
    bool issued = false;
    for (size_t i = 0; i < Queries.size();)
    {
        Query& query = Queries[i];
        if (query.Viewport != viewport)
        {
            ++i;
            continue;
        }
        if (query.Frame == frame)
        {
            issued = true;
            ++i;
            continue;
        }
        if (query.Frame + 1 == frame)
        {
            // The query stays in the list after reading, so a second render of this viewport in
            // the same frame gets the same answer; the next frame drops it.
            visibility = VisibilityOf(site->ReadFlareQuery(query.Handle));
            measured = true;
            ++i;
            continue;
        }
        site->DestroyFlareQuery(query.Handle);
        // The next entry moves into slot i, so i is not advanced.
        Queries.erase(Queries.begin() + std::ptrdiff_t(i));
    }

    GFlareDraw draw;
    draw.Texture = FlarePrototype->Sheet.Texture;
    draw.Up = Effect->World.GetYAxis();
    if (!issued)
    {
        // The test has a fixed size and full white, so the count depends on what covers the point
        // and not on the flare's own curves.
        GFlareVertex test[kFlareQuadVertices];
        for (uint32 i = 0; i < kFlareQuadVertices; ++i)
        {
            test[i] = Quad[i];
            test[i].Colour = 0xFFFFFFFFu;
            test[i].Size = kTestSize;
        }
        const uint32 handle = site->CreateFlareQuery();
        draw.Occlusion = true;
        site->DrawFlare(viewport, draw, test, handle);
        if (handle != 0)
        {
            // Handle 0 is not stored: there is nothing to read or destroy, and visibility keeps
            // the value found above.
            Queries.push_back(Query{handle, viewport, frame});
            // The first frame of a viewport reads the query just issued.
            if (!measured)
            {
                visibility = VisibilityOf(site->ReadFlareQuery(handle));
                measured = true;
            }
        }
    }
    Visibility = visibility;
    if (visibility <= 1e-6f)
        return;

    const float effectAlpha = Effect->Alpha;
    for (uint32 i = 0; i < kFlareQuadVertices; ++i)
    {
        // Scaled in a copy because Quad serves every viewport of the frame; changing it in place
        // would carry one viewport's visibility into the next.
        GFlareVertex& v = Drawn[i];
        v = Quad[i];
        GColor colour;
        colour.FromARGB(v.Colour);
        colour.a *= effectAlpha * visibility;
        v.Colour = colour.ToARGB();
        // Half the size remains as visibility nears 0: 0.5 gives 0.75 of the size, 1 gives all of
        // it.
        v.Size = Quad[i].Size * (visibility + 1.0f) * 0.5f;
    }
    draw.Occlusion = false;
    site->DrawFlare(viewport, draw, Drawn, 0);
}

// ---------------------------------------------------------------------------
// Class record.

G_RTTI_DESCRIBE(GPFlareEffect)
{
    // Sheet is left out of the record because LoadResources fills it from Flare.
    rtti.Base<GPEffectComponent>();
    G_RTTI_MEMBER(Relative);
    G_RTTI_MEMBER(RelativePosition);
    G_RTTI_MEMBER(RelativeDirection);
    G_RTTI_MEMBER(Directional);
    G_RTTI_MEMBER(Flare);
    G_RTTI_MEMBER(Color);
    G_RTTI_MEMBER(Alpha);
    G_RTTI_MEMBER(AlphaExp).Range(0.1, 10, 0.01);
    G_RTTI_MEMBER(Size);
    G_RTTI_MEMBER(SizeExp).Range(0.1, 10, 0.01);
}

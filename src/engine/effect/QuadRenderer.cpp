/*
 * Loads a sprite sheet for a particle prototype and turns a queue of particles into one draw of
 * textured quads. The prototype's LoadResources fills its sheet, and CreateInstance makes a live
 * renderer that differs between the kinds only in the shape it passes on. At draw time the live
 * renderer reads the prototype's curves, colour and sheet, writes six vertices a particle into the
 * shared vertex list and hands that list to the scene's draw site. The live renderer keeps plain
 * pointers to the effect and the prototype, so both must outlive it, and the resources must be
 * loaded before the draw for the texture to show.
 */
#include "engine/effect/QuadRenderer.h"

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "engine/effect/Effect.h"
#include "engine/effect/EffectSite.h"
#include "engine/effect/ParticleEffect.h"

namespace
{
constexpr const char* kQuadRendererSource = "effect/QuadRenderer";

// A renderer's curve over the particles' normalised ages; none is 1.
GCurveScalarSampler QuadCurveSampler(const GPCurveScalar* curve)
{
    return curve != nullptr ? curve->GetSampler() : GCurveScalarSampler(1.0f);
}
} // namespace

// ---------------------------------------------------------------------------
// The sprite sheet.

bool GParticleProperties::Load(const char* fileName)
{
    // The reader stops the program on a missing file: the caller names it.
    if (!GetFileSystem().FileExists(fileName))
        return false;
    try
    {
        // A GError while reading becomes false, so GParticleSheet::Load can stop with the file's
        // name in the message.
        return GRTTI::LoadVariablesAsText(fileName, *this, GRTTIUnits());
    }
    catch (const GError&)
    {
        return false;
    }
}

void GParticleSheet::Load(const GBaseString<char>& particle, bool wrap)
{
    // With no file name the sheet keeps its defaults: texture 0, one frame, coordinates 0 to 1.
    if (particle.IsEmpty())
        return;
    GParticleProperties properties;
    if (!properties.Load(particle.CStr()))
    {
        G_LOG_LOCATION(kQuadRendererSource, "GParticleProperties::Load");
        GLogger::Panic("Unable to load: %s.", particle.CStr());
    }
    GIParticleResources& resources = GetParticleResources();
    Texture = resources.LoadParticleTexture(properties.Texture.CStr(), wrap);
    int32 w = 0;
    int32 h = 0;
    if (Texture != 0)
        resources.GetParticleTextureSize(Texture, w, h);
    // A texture that could not be loaded has no size: the sheet stays the
    // whole (untextured) quad rather than dividing by zero.
    if (w > 0 && h > 0)
    {
        // Pixels become fractions of the texture: X 128 and Width 256 in a texture 512 wide give
        // SU 0.25 and SW 0.5.
        SU = float(properties.X) / float(w);
        SV = float(properties.Y) / float(h);
        SW = float(properties.Width) / float(w);
        SH = float(properties.Height) / float(h);
    }
    // A sheet of no frames or no columns would divide by zero per particle.
    Variations = properties.Variations > 0 ? properties.Variations : 1;
    Columns = properties.Columns > 0 ? properties.Columns : 1;
}

// Going back to the default sheet zeroes Texture, so a second call releases nothing.
void GParticleSheet::Release()
{
    if (Texture != 0)
        GetParticleResources().ReleaseParticleTexture(Texture);
    *this = GParticleSheet();
}

// ---------------------------------------------------------------------------
// Prototypes.

GPParticleRendererQuad::GPParticleRendererQuad()
    : Alpha(new GPCurveLinearScalar(1.0f)), Size(new GPCurveLinearScalar(1.0f))
{
}

// The curves belong to the prototype. The sheet has no destructor of its own, so its texture is
// given back by ReleaseResources and not here.
GPParticleRendererQuad::~GPParticleRendererQuad()
{
    delete Alpha;
    delete Size;
}

// A missing curve counts as 0 here, while QuadCurveSampler counts it as 1 when the vertices are
// filled.
GCurveScalarSampler GPParticleRendererQuad::GetSizeSampler() const
{
    return Size != nullptr ? Size->GetSampler() : GCurveScalarSampler(0.0f);
}

void GPParticleRendererQuad::LoadResources()
{
    // No wrapping: a quad's coordinates stay within its own cell, unlike a tape's, which run on
    // along its length.
    Sheet.Load(Particle, false);
}

void GPParticleRendererQuad::ReleaseResources()
{
    Sheet.Release();
}

std::unique_ptr<GParticleRenderer> GPParticleRendererQuad::MakeQuad(GEffect* effect, GParticleShape shape) const
{
    return std::make_unique<GParticleRendererQuad>(effect, this, shape);
}

std::unique_ptr<GParticleRenderer> GPParticleRendererSprite::CreateInstance(GEffect* effect) const
{
    return MakeQuad(effect, kParticleShapeSprite);
}

std::unique_ptr<GParticleRenderer> GPParticleRendererCloud::CreateInstance(GEffect* effect) const
{
    return MakeQuad(effect, kParticleShapeCloud);
}

std::unique_ptr<GParticleRenderer> GPParticleRendererBillboard::CreateInstance(GEffect* effect) const
{
    return MakeQuad(effect, kParticleShapeBillboard);
}

std::unique_ptr<GParticleRenderer> GPParticleRendererTrail::CreateInstance(GEffect* effect) const
{
    return MakeQuad(effect, kParticleShapeTrail);
}

// ---------------------------------------------------------------------------
// Vertices.

int32 FillParticleQuads(const GPParticleRendererQuad& pr, const GDEQueue<GParticle>& particles, const GColor& light,
                        GArray<GVertexVolumetricParticle>& out)
{
    // The counts are checked again because a sheet's fields are public and need not have come
    // through Load.
    const GParticleSheet& sheet = pr.Sheet;
    const int32 variations = sheet.Variations > 0 ? sheet.Variations : 1;
    const int32 columns = sheet.Columns > 0 ? sheet.Columns : 1;
    // Rounded up so that a part-filled last row still counts: 5 frames in 4 columns give (5 + 3) /
    // 4 = 2 rows.
    const int32 rows = (variations + columns - 1) / columns;
    const float cw = sheet.SW / float(columns);
    const float ch = sheet.SH / float(rows);
    GColor rgb = pr.Color;
    if (pr.RenderMode != PARTICLE_RENDER_MODE_ADD)
    {
        rgb.r *= light.r;
        rgb.g *= light.g;
        rgb.b *= light.b;
    }
    // Packed with a zero alpha byte, so that each particle can OR its own alpha into the top eight
    // bits.
    const uint32 rgbPacked = GColor(rgb.r, rgb.g, rgb.b, 0.0f).ToARGB();
    // Room for every particle of the queue; released ones leave theirs.
    if (out.GetCount() < particles.GetCount() * 6)
        out.Resize(particles.GetCount() * 6);
    GVertexVolumetricParticle* const start = out.GetData();
    GVertexVolumetricParticle* w = start;
    // Resolved once for the queue; a constant curve costs no search.
    GCurveScalarSampler sizeCurve = QuadCurveSampler(pr.Size);
    GCurveScalarSampler alphaCurve = QuadCurveSampler(pr.Alpha);
    // The cells of a small sheet are looked up, not divided out.
    constexpr int32 kCells = 64;
    float cellU[kCells];
    float cellV[kCells];
    const bool cellTable = variations <= kCells;
    // Sheets of 1, 2, 4, 8... frames pick a frame with a mask rather than
    // a division a particle.
    const int32 variationMask = (variations & (variations - 1)) == 0 ? variations - 1 : -1;
    const bool animation = pr.Animation;
    // Constant curves need no particle's age.
    const bool curvesConstant = sizeCurve.IsConstant() && alphaCurve.IsConstant();
    if (cellTable)
        for (int32 f = 0; f < variations; ++f)
        {
            // Frames run left to right, then down: with 4 columns, frame 5 lies in column 1 of row
            // 1.
            cellU[f] = sheet.SU + float(f % columns) * cw;
            cellV[f] = sheet.SV + float(f / columns) * ch;
        }
    for (int32 p = particles.GetBottom(); p <= particles.GetTop(); ++p)
    {
        const GParticle& q = particles[p];
        // Dead particles that are not yet released are still drawn; released ones are skipped
        // though they still hold a place in the queue.
        if (q.State == GParticle::kReleased)
            continue;
        // A particle without a life time is taken at the end of its curves. With constant curves
        // the 1 is only a filler, since the sample does not depend on it.
        const float t = !curvesConstant && q.LifeTime > 0.0f ? q.Age / q.LifeTime : 1.0f;
        const float s = sizeCurve.Sample(t);
        const float a = alphaCurve.Sample(t) * q.Alpha;
        const uint32 colour = GColor::PackChannel(a) << 24 | rgbPacked;
        int32 f = 0;
        if (animation)
        {
            // The frames are spread evenly over the life: 8 frames, a life of 2 and an age of 0.5
            // give 8 / 2 * 0.5 = frame 2.
            const float frame = q.LifeTime > 0.0f ? float(variations) / q.LifeTime * q.Age : 0.0f;
            // A dead particle not yet released is past its life: its last
            // frame, not one beyond the sheet.
            f = frame >= float(variations) ? variations - 1 : frame > 0.0f ? int32(frame) : 0;
        }
        else
        {
            // Random is read from the particle, so the frame stays the same from draw to draw as
            // long as that value does.
            const int32 random = q.Random >= 0 ? q.Random : -q.Random;
            f = variationMask >= 0 ? random & variationMask : random % variations;
        }
        // Sheets of more than 64 frames do not fit the table and use the same formula here; a
        // change to one must be made to the other.
        const float u = cellTable ? cellU[f] : sheet.SU + float(f % columns) * cw;
        const float v = cellTable ? cellV[f] : sheet.SV + float(f / columns) * ch;
        const float size = q.Size * s;
        // Depth is a share of the final size: a Size of 2, a curve value of 0.5 and a Depth of 0.5
        // give size 1 and depth 0.5.
        const float depth = q.Depth * size;
        const float u1 = u + cw;
        const float v1 = v + ch;
        // Read once: the vertex stores below could otherwise make the
        // compiler read the particle again for every vertex.
        const GVector3 position = q.Position;
        const GVector3 direction = q.Direction;
        const float angle = q.Angle;
        // The two triangles: (-+ at u v), (+- at u1 v1), (-- at u v1);
        // (-+ at u v), (++ at u1 v), (+- at u1 v1).
        const GVertexVolumetricParticle first{position, colour, u, v, -0.5f, 0.5f, angle, {size, depth}, direction};
        const GVertexVolumetricParticle second{position, colour, u1, v1, 0.5f, -0.5f, angle, {size, depth}, direction};
        w[0] = first;
        w[1] = second;
        w[2] = GVertexVolumetricParticle{position, colour, u, v1, -0.5f, -0.5f, angle, {size, depth}, direction};
        w[3] = first;
        w[4] = GVertexVolumetricParticle{position, colour, u1, v, 0.5f, 0.5f, angle, {size, depth}, direction};
        w[5] = second;
        // Moves on only for a drawn particle, so the written vertices have no gaps where released
        // ones were.
        w += 6;
    }
    // The list may be longer than this and hold vertices of an earlier fill past it, so draw by
    // this count and not by the list's size.
    return int32(w - start);
}

void SetParticleQuadAxes(GParticleDraw& draw, GPParticleRendererDirection direction, const GEffect& effect)
{
    if (direction == PARTICLE_RENDER_DIRECTION_WORLD)
    {
        // The rows are in the order Y, X, Z, the same as kRows below, so an effect without
        // rotation gives the same axes in both modes.
        static constexpr float kWorldAxes[3][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 4; ++k)
                draw.Axes[i][k] = kWorldAxes[i][k];
        return;
    }
    if (direction != PARTICLE_RENDER_DIRECTION_LOCAL)
    {
        G_LOG_LOCATION(kQuadRendererSource, "GParticleRendererQuad::RenderParticles");
        GLogger::Panic("Invalid renderer direction.");
    }
    // The effect's rows Y, X, Z.
    static constexpr int kRows[3] = {1, 0, 2};
    for (int i = 0; i < 3; ++i)
    {
        // World.m is read as three rows of three: entries 3 to 5, then 0 to 2, then 6 to 8.
        for (int k = 0; k < 3; ++k)
            draw.Axes[i][k] = effect.World.m[kRows[i] * 3 + k];
        draw.Axes[i][3] = 0.0f;
    }
}

// ---------------------------------------------------------------------------
// Live renderer.

void GParticleRendererQuad::Update(GParticleEffect& pe)
{
    // A quad leaves nothing behind to fade, so a dead particle is released at once; a tape keeps
    // its dead particle until the points have decayed.
    for (int32 p = pe.Particles.GetBottom(); p <= pe.Particles.GetTop(); ++p)
        if (pe.Particles[p].State != GParticle::kAlive)
            pe.Particles[p].State = GParticle::kReleased;
}

void GParticleRendererQuad::Render(GIViewport* viewport, GParticleEffect& pe)
{
    RenderParticles(viewport, pe);
}

bool GParticleRendererQuad::RenderParticles(GIViewport* viewport, GParticleEffect& pe)
{
    if (pe.Particles.IsEmpty())
        return false;
    GIParticleDrawSite* site = pe.Scene->GetParticleDrawSite();
    if (site == nullptr)
        return false;
    GArray<GVertexVolumetricParticle>& vertices = GetParticleVertexArray();
    const int32 count = FillParticleQuads(*Prototype, pe.Particles, site->GetParticleLight(), vertices);
    // The queue may hold nothing but released particles, which gives no vertices and so no draw.
    if (count == 0)
        return false;
    GParticleDraw draw;
    draw.Shape = Shape;
    draw.RenderMode = Prototype->RenderMode;
    draw.Texture = Prototype->Sheet.Texture;
    draw.Water = pe.ParticlePrototype->Water;
    SetParticleQuadAxes(draw, Prototype->Direction, *Effect);
    // The vertices hold only until the next quad or tape renderer fills the same shared list.
    site->DrawParticles(viewport, draw, vertices.GetData(), uint32(count));
    return true;
}

// ---------------------------------------------------------------------------
// Class records.

G_RTTI_DESCRIBE(GParticleProperties)
{
    G_RTTI_MEMBER(Texture, GRTTIKind::TextureFileName);
    G_RTTI_MEMBER(X);
    G_RTTI_MEMBER(Y);
    G_RTTI_MEMBER(Width);
    G_RTTI_MEMBER(Height);
    G_RTTI_MEMBER(Variations);
    G_RTTI_MEMBER(Columns);
}

// Sheet is left out because LoadResources derives it from the file named by Particle.
G_RTTI_DESCRIBE(GPParticleRendererQuad)
{
    rtti.Base<GPParticleRenderer>();
    G_RTTI_MEMBER(Direction);
    G_RTTI_MEMBER(Particle);
    G_RTTI_MEMBER(Animation);
    G_RTTI_MEMBER(RenderMode);
    G_RTTI_MEMBER(Color);
    G_RTTI_MEMBER(Alpha);
    G_RTTI_MEMBER(Size);
}

G_RTTI_DESCRIBE(GPParticleRendererSprite)
{
    rtti.Base<GPParticleRendererQuad>();
}

G_RTTI_DESCRIBE(GPParticleRendererCloud)
{
    rtti.Base<GPParticleRendererQuad>();
    G_RTTI_MEMBER(Water);
}

G_RTTI_DESCRIBE(GPParticleRendererBillboard)
{
    rtti.Base<GPParticleRendererQuad>();
}

G_RTTI_DESCRIBE(GPParticleRendererTrail)
{
    rtti.Base<GPParticleRendererQuad>();
}

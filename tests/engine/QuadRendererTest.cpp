// The quad renderers' vertex lists (corners and texture coordinates, sheet
// cells, animation frames, lit and additive colours), their release of dead
// particles and their axes.

#include <gtest/gtest.h>

#include <vector>

#include "engine/effect/Effect.h"
#include "engine/effect/ParticleEffect.h"
#include "engine/effect/QuadRenderer.h"

namespace
{
// A sheet of 8 frames in 4 columns (2 rows) covering the left half of its
// texture: each cell is 0.125 wide and 0.5 high.
void UseQuadSheetOfEight(GPParticleRendererQuad& prototype)
{
    prototype.Sheet.SU = 0.0f;
    prototype.Sheet.SV = 0.0f;
    prototype.Sheet.SW = 0.5f;
    prototype.Sheet.SH = 1.0f;
    prototype.Sheet.Variations = 8;
    prototype.Sheet.Columns = 4;
}

// Alive and a quarter through its life: age 0.5 of 2 seconds. The tests change single fields from
// here, so a new value for Size, Depth, Angle or LifeTime shifts the numbers they expect.
GParticle OneQuadParticle()
{
    GParticle q{};
    q.State = GParticle::kAlive;
    q.Position = GVector3(1.0f, 2.0f, 3.0f);
    q.Direction = GVector3(0.0f, 0.0f, 1.0f);
    q.Angle = 0.25f;
    q.Size = 2.0f;
    q.Depth = 0.5f;
    q.LifeTime = 2.0f;
    q.Age = 0.5f;
    q.Alpha = 1.0f;
    return q;
}

std::vector<GVertexVolumetricParticle> FillQuads(const GPParticleRendererQuad& prototype, const std::vector<GParticle>& all,
                                            const GColor& light = GColor(1.0f, 1.0f, 1.0f, 1.0f))
{
    GDEQueue<GParticle> queue;
    // AddTop gives the index of the new slot, so the queue keeps the order of `all` from its
    // bottom upwards.
    for (const GParticle& q : all)
        queue[queue.AddTop()] = q;
    GArray<GVertexVolumetricParticle> out;
    // The count is in vertices, six for a drawn particle. The copy below stops there, so a size
    // check on the result checks this count.
    const int32 count = FillParticleQuads(prototype, queue, light, out);
    return std::vector<GVertexVolumetricParticle>(out.begin(), out.begin() + count);
}

// The cast is unchecked: the curve must be a GPCurveLinearScalar that already has a key. Only key
// 0 is changed, so the value holds at a particle's age only while no other key alters the curve
// there.
void SetQuadCurveConstant(GPCurveScalar* curve, float value)
{
    static_cast<GPCurveLinearScalar*>(curve)->Keys[0].Value = value;
}
} // namespace

TEST(QuadRendererTest, SixVerticesCarryTheParticleAndTheCellCorners)
{
    GPParticleRendererSprite prototype;
    UseQuadSheetOfEight(prototype);
    SetQuadCurveConstant(prototype.Size, 1.5f);
    GParticle q = OneQuadParticle();
    q.Random = 5;
    const auto v = FillQuads(prototype, {q});
    ASSERT_EQ(v.size(), 6u);
    // Frame 5: column 1 of row 1.
    const float u = 0.125f;
    const float w = 0.125f;
    const float t = 0.5f;
    const float h = 0.5f;
    struct Corner
    {
        float X, Y, U, V;
    };
    // Two triangles that share the diagonal from the upper left to the lower right corner. Y grows
    // upwards but V grows downwards, so the corners at Y 0.5 take the cell's upper edge t and
    // those at -0.5 take t + h.
    const Corner expected[6] = {{-0.5f, 0.5f, u, t},     {0.5f, -0.5f, u + w, t + h}, {-0.5f, -0.5f, u, t + h},
                                {-0.5f, 0.5f, u, t},     {0.5f, 0.5f, u + w, t},      {0.5f, -0.5f, u + w, t + h}};
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        // The corners are exactly ±0.5 and are compared exactly. The texture coordinates and sizes
        // are computed, so they get a tolerance for rounding.
        EXPECT_EQ(v[i].CornerX, expected[i].X);
        EXPECT_EQ(v[i].CornerY, expected[i].Y);
        EXPECT_FLOAT_EQ(v[i].U, expected[i].U);
        EXPECT_FLOAT_EQ(v[i].V, expected[i].V);
        EXPECT_EQ(v[i].Position, q.Position);
        EXPECT_EQ(v[i].Axis, q.Direction);
        EXPECT_EQ(v[i].Angle, 0.25f);
        // Size 2 × curve 1.5; depth 0.5 of that.
        EXPECT_FLOAT_EQ(v[i].Size[0], 3.0f);
        EXPECT_FLOAT_EQ(v[i].Size[1], 1.5f);
    }
}

TEST(QuadRendererTest, TheFrameComesFromRandomOrFromTheAge)
{
    // A still particle takes Random modulo the 8 frames: 13 gives frame 5, the same cell as 5. An
    // animated one takes age / life * 8, rounded down: 0.76 / 2 * 8 = 3.04 gives frame 3, column 3
    // of row 0. Its Random stays 5, which would give another cell if it were used. Age 2.5 gives
    // 10, which is held at frame 7; wrapping round would give frame 2 and U 0.25.
    struct Case
    {
        bool Animation;
        int32 Random;
        float Age;
        float U, V;
    };
    // Life 2 s, 8 frames of 0.125 x 0.5 in 4 columns.
    const Case cases[] = {
        {false, 0, 0.5f, 0.0f, 0.0f},    {false, 3, 0.5f, 0.375f, 0.0f},  {false, 5, 0.5f, 0.125f, 0.5f},
        {false, 13, 0.5f, 0.125f, 0.5f}, {true, 5, 0.0f, 0.0f, 0.0f},     {true, 5, 1.0f, 0.0f, 0.5f},
        {true, 5, 0.76f, 0.375f, 0.0f},  {true, 5, 1.99f, 0.375f, 0.5f},
        // Dead but not yet released, past its life: the last frame.
        {true, 5, 2.5f, 0.375f, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.Animation << " " << c.Random << " " << c.Age);
        GPParticleRendererCloud prototype;
        UseQuadSheetOfEight(prototype);
        prototype.Animation = c.Animation;
        GParticle q = OneQuadParticle();
        q.Random = c.Random;
        q.Age = c.Age;
        if (c.Age > q.LifeTime)
            q.State = GParticle::kDead;
        const auto v = FillQuads(prototype, {q});
        ASSERT_EQ(v.size(), 6u);
        // Vertex 0 is the upper left corner, so its coordinates are the origin of the chosen cell.
        EXPECT_FLOAT_EQ(v[0].U, c.U);
        EXPECT_FLOAT_EQ(v[0].V, c.V);
    }
}

TEST(QuadRendererTest, AddedColourIgnoresTheLightAndAlphaComesFromTheCurve)
{
    // Expected is packed with alpha in the top byte, then red, green and blue. In the solid case
    // green is 0.5 * 0.5 * 255 = 63.75, cut to 0x3F, while added colour keeps 0.5 * 255 = 127.5 as
    // 0x7F. Alpha is curve times particle: 0.5 * 0.5 also gives 0x3F. In the last case alpha is 0
    // and red is still 0xFF, so alpha is not multiplied into the colour.
    struct Case
    {
        GPParticleRenderMode Mode;
        GColor Color;
        float CurveAlpha;
        float ParticleAlpha;
        uint32 Expected;
    };
    // Light (0.5, 0.5, 1): ambient plus sun. Channels are truncated.
    const Case cases[] = {
        {PARTICLE_RENDER_MODE_ADD, {1.0f, 0.5f, 0.0f, 1.0f}, 1.0f, 1.0f, 0xFFFF7F00u},
        {PARTICLE_RENDER_MODE_SOLID, {1.0f, 0.5f, 0.0f, 1.0f}, 1.0f, 1.0f, 0xFF7F3F00u},
        {PARTICLE_RENDER_MODE_BLEND, {1.0f, 1.0f, 1.0f, 1.0f}, 0.5f, 0.5f, 0x3F7F7FFFu},
        // The colour's own alpha is not used.
        {PARTICLE_RENDER_MODE_ADD, {1.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 1.0f, 0xFFFF0000u},
        {PARTICLE_RENDER_MODE_ADD, {1.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 1.0f, 0x00FF0000u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.Mode) << " " << c.Expected);
        GPParticleRendererBillboard prototype;
        prototype.RenderMode = c.Mode;
        prototype.Color = c.Color;
        SetQuadCurveConstant(prototype.Alpha, c.CurveAlpha);
        GParticle q = OneQuadParticle();
        q.Alpha = c.ParticleAlpha;
        const auto v = FillQuads(prototype, {q}, GColor(0.5f, 0.5f, 1.0f, 1.0f));
        ASSERT_EQ(v.size(), 6u);
        // The colour belongs to the whole particle, so all six vertices must carry the same value.
        for (const GVertexVolumetricParticle& vertex : v)
            EXPECT_EQ(vertex.Color, c.Expected);
    }
}

TEST(QuadRendererTest, ReleasedParticlesAreSkippedAndDeadOnesReleasedInTheStep)
{
    GPParticleRendererTrail prototype;
    GParticle alive = OneQuadParticle();
    GParticle dead = OneQuadParticle();
    dead.State = GParticle::kDead;
    GParticle released = OneQuadParticle();
    released.State = GParticle::kReleased;
    // Dead particles not yet released are still drawn.
    EXPECT_EQ(FillQuads(prototype, {alive, dead, released}).size(), 12u);

    // Declared before `live`, so it is destroyed after the effect that was built from its address.
    GPEffect effect;
    auto* particles = new GPParticleEffect();
    particles->Renderer = new GPParticleRendererTrail();
    effect.Components.Add(particles);
    GEffect live(nullptr, &effect, 1);
    // The cast holds because component 0 of the live effect is made from the only component of the
    // prototype, a GPParticleEffect.
    auto& pe = *static_cast<GParticleEffect*>(live.Components[0]);
    for (const GParticle& q : {alive, dead, released})
        pe.Particles[pe.Particles.AddTop()] = q;
    // Only the renderer's own step runs, not the whole effect's, so the change from dead to
    // released must come from it. The particle that was already released has to stay so.
    pe.Renderer->Update(pe);
    EXPECT_EQ(pe.Particles[pe.Particles.GetBottom()].State, GParticle::kAlive);
    EXPECT_EQ(pe.Particles[pe.Particles.GetBottom() + 1].State, GParticle::kReleased);
    EXPECT_EQ(pe.Particles[pe.Particles.GetBottom() + 2].State, GParticle::kReleased);
}

TEST(QuadRendererTest, AxesAreTheWorldsOrTheEffectsRowsYXZ)
{
    // No prototype is needed, as the axes depend only on the direction and the World matrix.
    GEffect effect(nullptr, nullptr, 1);
    // Rows X, Y, Z of a turn about y, and a translation that is not an axis.
    const float m[12] = {0, 0, -1, 0, 1, 0, 1, 0, 0, 5, 6, 7};
    for (int i = 0; i < 12; ++i)
        effect.World.m[i] = m[i];
    GParticleDraw draw;
    SetParticleQuadAxes(draw, PARTICLE_RENDER_DIRECTION_LOCAL, effect);
    // Row Y comes first, then X, then Z, each with a fourth component of 0. X is (0, 0, -1) here,
    // so a swap of two rows would show, and the translation 5, 6, 7 must not appear.
    const float local[3][4] = {{0, 1, 0, 0}, {0, 0, -1, 0}, {1, 0, 0, 0}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(draw.Axes[i][k], local[i][k]) << i << k;
    // The same draw is filled again while the effect keeps its turned matrix: the world axes must
    // overwrite the local ones and take nothing from World.
    SetParticleQuadAxes(draw, PARTICLE_RENDER_DIRECTION_WORLD, effect);
    const float world[3][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(draw.Axes[i][k], world[i][k]) << i << k;
}

TEST(QuadRendererDeathTest, ADirectionOutsideWorldAndLocalStops)
{
    GEffect effect(nullptr, nullptr, 1);
    GParticleDraw draw;
    // The statement runs in a child process, so the stop does not end the test program. The value
    // 2 is neither of the two directions used above.
    EXPECT_DEATH(SetParticleQuadAxes(draw, GPParticleRendererDirection(2), effect), "Invalid renderer direction");
}

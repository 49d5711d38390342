// The tape renderer's points (spacing by distance travelled, decay from the
// tail, release of dead particles when their tape has faded) and its
// vertices (twelve a segment, transparent ends, texture repeat).

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/effect/Effect.h"
#include "engine/effect/ParticleEffect.h"
#include "engine/effect/TapeRenderer.h"

namespace
{
// One particle effect with a tape renderer and particles placed by hand.
struct TapeRig
{
    GPEffect Prototype;
    GPParticleEffect* Particles = new GPParticleEffect();
    GPParticleRendererTape* Renderer = new GPParticleRendererTape();
    std::unique_ptr<GEffect> Effect;

    explicit TapeRig(float tesselation)
    {
        Renderer->Tesselation = tesselation;
        Particles->Renderer = Renderer;
        Prototype.Components.Add(Particles);
        Effect = std::make_unique<GEffect>(nullptr, &Prototype, 1);
        GParticle q{};
        q.State = GParticle::kAlive;
        q.LifeTime = 100.0f;
        q.Alpha = 1.0f;
        q.Size = 1.0f;
        Live().Particles[Live().Particles.AddTop()] = q;
    }
    GParticleEffect& Live() { return *static_cast<GParticleEffect*>(Effect->Components[0]); }
    GParticleRendererTape& Tapes() { return static_cast<GParticleRendererTape&>(*Live().Renderer); }
    GParticle& Particle() { return Live().Particles[Live().Particles.GetBottom()]; }
    // One frame of dt seconds with the particle at x along the x axis.
    void Frame(float x, float dt = 0.05f)
    {
        Particle().Position = GVector3(x, 0.0f, 0.0f);
        Particle().Age += dt;
        Tapes().UpdateTapes(Live(), dt);
    }
    std::vector<GParticleTapePoint> Points()
    {
        std::vector<GParticleTapePoint> out;
        if (const GParticleRendererTape::Tape* tape = Tapes().GetTape(Live().Particles.GetBottom()))
            for (int32 p = tape->GetBottom(); p <= tape->GetTop(); ++p)
                out.push_back((*tape)[p]);
        return out;
    }
    std::vector<GVertexVolumetricParticle> Vertices()
    {
        GArray<GVertexVolumetricParticle> out;
        const int32 count = Tapes().FillTapes(Live(), out);
        return std::vector<GVertexVolumetricParticle>(out.begin(), out.begin() + count);
    }
};
} // namespace

TEST(TapeRendererTest, PointsFollowTheParticleATesselationApart)
{
    TapeRig rig(1.0f / 3.0f);
    rig.Frame(0.0f);
    ASSERT_EQ(rig.Points().size(), 2u);
    // One unit in a frame: two fixed points a third apart, the head on the
    // particle.
    rig.Frame(1.0f);
    auto points = rig.Points();
    ASSERT_EQ(points.size(), 4u);
    const float expected[4] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(points[i].Position.x, expected[i], 1e-5f) << i;
        EXPECT_NEAR(points[i].Distance, expected[i], 1e-5f) << i;
    }
    EXPECT_EQ(points[3].Age, 0.0f);
    EXPECT_EQ(points[3].Direction, GVector3(1.0f, 0.0f, 0.0f));
    // Later frames keep the spacing whatever the frame's travel.
    rig.Frame(2.0f);
    rig.Frame(2.5f);
    points = rig.Points();
    for (size_t i = 1; i + 1 < points.size(); ++i)
        EXPECT_NEAR(points[i].Position.x - points[i - 1].Position.x, 1.0f / 3.0f, 1e-5f) << i;
    EXPECT_EQ(points.back().Position.x, 2.5f);
    EXPECT_NEAR(points.back().Distance, 2.5f, 1e-5f);
}

TEST(TapeRendererTest, ASpacingOfTheFramesTravelLaysOnePointAFrame)
{
    TapeRig rig(1.0f);
    rig.Frame(0.0f);
    rig.Frame(1.0f);
    // Not more than the spacing from the point below the head: no point.
    EXPECT_EQ(rig.Points().size(), 2u);
    for (int frame = 2; frame < 6; ++frame)
    {
        rig.Frame(float(frame));
        EXPECT_EQ(rig.Points().size(), size_t(frame + 1)) << frame;
    }
}

TEST(TapeRendererTest, TheTailDecaysAndTheDeadParticleIsReleasedWithItsLastPoint)
{
    TapeRig rig(1.0f);
    rig.Renderer->DecayTime = 1.0f;
    rig.Frame(0.0f, 0.1f);
    for (int frame = 1; frame <= 30; ++frame)
        rig.Frame(float(frame), 0.1f);
    // Ten frames of 0.1 s: about one second of trail behind the head.
    auto points = rig.Points();
    EXPECT_GE(points.size(), 10u);
    EXPECT_LE(points.size(), 12u);
    rig.Particle().State = GParticle::kDead;
    size_t before = points.size();
    int frames = 0;
    while (rig.Particle().State == GParticle::kDead && frames < 100)
    {
        rig.Tapes().UpdateTapes(rig.Live(), 0.1f);
        ++frames;
        const size_t now = rig.Points().size();
        EXPECT_LE(now, before);
        before = now;
        if (rig.Particle().State == GParticle::kDead)
        {
            EXPECT_GE(now, 2u);
        }
    }
    EXPECT_EQ(rig.Particle().State, GParticle::kReleased);
    EXPECT_EQ(before, 1u);
    EXPECT_LE(frames, 12);
}

TEST(TapeRendererTest, TwelveVerticesASegmentWithTransparentEnds)
{
    TapeRig rig(1.0f);
    rig.Renderer->Color = GColor(1.0f, 0.0f, 0.0f, 1.0f);
    rig.Frame(0.0f);
    // A particle that does not move: two points, nothing visible.
    auto v = rig.Vertices();
    ASSERT_EQ(v.size(), 12u);
    for (const GVertexVolumetricParticle& vertex : v)
        EXPECT_EQ(vertex.Color >> 24, 0u);

    rig.Frame(1.0f);
    rig.Frame(2.0f);
    rig.Frame(3.0f);
    const auto points = rig.Points();
    ASSERT_EQ(points.size(), 4u);
    v = rig.Vertices();
    ASSERT_EQ(v.size(), 3u * 12u);
    // The older end of the first segment and the head are transparent; the
    // points between are opaque red.
    for (size_t s = 0; s < 3; ++s)
        for (size_t k = 0; k < 12; ++k)
        {
            const GVertexVolumetricParticle& vertex = v[s * 12 + k];
            const bool older = vertex.CornerY < 0.0f;
            const bool end = (s == 0 && older) || (s == 2 && !older);
            EXPECT_EQ(vertex.Color, end ? 0x00FF0000u : 0xFFFF0000u) << s << " " << k;
            EXPECT_EQ(vertex.Position.x, points[s + (older ? 0 : 1)].Position.x);
            EXPECT_EQ(vertex.Angle, 0.0f);
            EXPECT_EQ(vertex.Size[1], vertex.Size[0] * 0.5f);
        }
    // The segment's corners: (point, u, corner x, corner y) with u 0, 0.5, 1
    // for the left edge, centre and right edge of the whole texture.
    struct Corner
    {
        bool Newer;
        float U, X;
    };
    const Corner corners[12] = {{true, 0, -0.5f}, {false, 0.5f, 0}, {false, 0, -0.5f},   {true, 0, -0.5f},
                                {true, 0.5f, 0},  {false, 0.5f, 0}, {true, 1, 0.5f},     {false, 0.5f, 0},
                                {false, 1, 0.5f}, {true, 1, 0.5f},  {true, 0.5f, 0},     {false, 0.5f, 0}};
    for (size_t k = 0; k < 12; ++k)
    {
        EXPECT_EQ(v[12 + k].CornerY, corners[k].Newer ? 0.5f : -0.5f) << k;
        EXPECT_EQ(v[12 + k].U, corners[k].U) << k;
        EXPECT_EQ(v[12 + k].CornerX, corners[k].X) << k;
    }
}

TEST(TapeRendererTest, TheTextureRepeatsEveryTextureScaleAlongTheTape)
{
    TapeRig rig(1.0f);
    rig.Renderer->TextureScale = 2.0f;
    rig.Frame(0.0f);
    rig.Frame(10.0f);
    const auto v = rig.Vertices();
    ASSERT_FALSE(v.empty());
    float last = 0.0f;
    for (const GVertexVolumetricParticle& vertex : v)
    {
        EXPECT_NEAR(vertex.V, vertex.Position.x / 2.0f, 1e-5f);
        last = std::max(last, vertex.V);
    }
    // Ten units at one repeat every two: five times.
    EXPECT_NEAR(last, 5.0f, 1e-5f);
}

TEST(TapeRendererTest, ATinySpacingFromAFileCannotFloodTheTape)
{
    TapeRig rig(0.0f);
    rig.Frame(0.0f);
    rig.Frame(1.0e6f);
    const auto points = rig.Points();
    EXPECT_GT(points.size(), 2u);
    EXPECT_LE(points.size(), 2u + 1024u);
    EXPECT_EQ(points.back().Position.x, 1.0e6f);
}

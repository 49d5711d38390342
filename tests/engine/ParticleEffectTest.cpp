// The particle effect's step on a site of our own (flat ground, a water
// level, rain and the frame time set by the test): gravity, the frame-time
// cap, emission over time, its position and weather tests, bursts, and the
// emitters' and deflectors' numbers.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "engine/effect/Effect.h"
#include "engine/effect/ParticleEffect.h"

namespace
{
// Answers each question of the effect from plain public fields, so a test sets the world directly
// and may change it between frames. The default ground and water lie far below the height of 10 at
// which ParticleRig starts, so they stay out of play until a test raises them.
class FlatEffectSite : public GIEffectSite
{
public:
    uint32 Frame = 0;
    float Seconds = 0.1f;
    float Ground = -1000.0f;
    float WaterLevel = -2000.0f;
    float Rain = 0.0f;
    bool Terrain = true;
    GVector3 Wind{0.0f, 0.0f, 0.0f};
    bool WindUniform = false;
    int WindQueries = 0;

    // Update is passed a frame number too. ParticleRig::Frame and the authored files' test keep
    // the two equal.
    uint32 GetEffectFrame() override { return Frame; }
    float GetEffectFrameSeconds() override { return Seconds; }
    GPEffect* GetEffectPrototype(uint32) override { return nullptr; }
    GMatrix3 GetEffectNodeMatrix(GModel*, int32) override
    {
        GMatrix3 m;
        m.SetIdentity();
        return m;
    }
    const GBSPTree* GetEffectNodeVolume(GModel*, int32, GBox3&, GMatrix3&) override { return nullptr; }
    GVector3 GetEffectWind(const GVector3&) override
    {
        // Counts calls whatever the position asked for, which lets the wind test tell one question
        // a frame from one for each particle.
        ++WindQueries;
        return Wind;
    }
    bool IsEffectWindUniform() override { return WindUniform; }
    float GetEffectRain() override { return Rain; }
    bool GetEffectWaterOption() override { return false; }
    bool IsDrawingEffectWaterImage() override { return false; }
    bool HasEffectTerrain() override { return Terrain; }
    float GetEffectGroundHeight(float, float) override { return Ground; }
    float GetEffectFineGroundHeight(float, float) override { return Ground; }
    float GetEffectWaterHeight(float, float) override { return WaterLevel; }
    GVector3 GetEffectGroundNormal(float, float) override { return GVector3(0.0f, 1.0f, 0.0f); }
    bool TestEffectCellFlags(float, float, uint8) override { return false; }
};

// A particle effect of one sphere emitter with no randomness: particles
// start at the effect's position at rest and live long.
struct ParticleRig
{
    // Member order matters: members are destroyed in reverse, so Effect, declared last, goes
    // before the Prototype and Site whose addresses it was given.
    FlatEffectSite Site;
    GPEffect Prototype;
    // The constructor adds this to Prototype and the emitter to this. The rig keeps both pointers
    // only so that tests can adjust the settings before Start, and does not delete them itself.
    GPParticleEffect* Particles = new GPParticleEffect();
    GPParticleEmitterSphere* Emitter = new GPParticleEmitterSphere();
    std::unique_ptr<GEffect> Effect;

    // Takes the number of particles due at once and the number emitted per second: a rate of 20
    // gives two in a frame of 0.1 s.
    ParticleRig(float initial, float rate)
    {
        Emitter->Radius = 0.0f;
        Emitter->NumInitialParticles = initial;
        // The cast is unchecked: it relies on a new emitter coming with a linear curve that has at
        // least one key. A single key makes the rate constant.
        static_cast<GPCurveLinearScalar*>(Emitter->NumParticles)->Keys[0].Value = rate;
        Emitter->DirectionalVelocity = 0.0f;
        Emitter->DirectionalVelocityRandom = 0.0f;
        Emitter->OrthogonalVelocity = 0.0f;
        Emitter->OrthogonalVelocityRandom = 0.0f;
        Emitter->LifeTime = 100.0f;
        // With a duration of 0 the emission has no end: the wind test still gets new particles in
        // its sixth frame.
        Particles->Duration = 0.0f;
        Particles->Wind = false;
        Particles->Emitters.Add(Emitter);
        Prototype.Components.Add(Particles);
    }
    // Creates the live effect at height 10, pointing up. Prototype settings are made before this
    // call; particles appear only with the first Frame.
    GParticleEffect& Start()
    {
        Effect = std::make_unique<GEffect>(&Site, &Prototype, 1);
        Effect->SetPosition(GVector3(0.0f, 10.0f, 0.0f));
        Effect->SetDirection(GVector3(0.0f, 1.0f, 0.0f), 0.0f);
        return Live();
    }
    // Valid only while the component lives. The unchecked cast holds because the prototype's one
    // component is a particle effect, so its instance is in slot 0.
    GParticleEffect& Live() { return *static_cast<GParticleEffect*>(Effect->Components[0]); }
    void Frame()
    {
        // Raised before Update, so the first update is frame 1 and no number repeats. The time
        // that passes comes from Site.Seconds, not from this number.
        Site.Frame += 1;
        Effect->Update(nullptr, Site.Frame, nullptr);
    }
    // Checks for a live component first, because a finished effect has none left for Live to
    // return. A finished effect therefore counts as 0 particles.
    int Count() { return Effect->GetLiveComponentCount() > 0 ? Live().Particles.GetCount() : 0; }
    // The particles form a queue whose first index moves on as old ones leave, so i counts from
    // the bottom, not from 0. It must be below Count().
    const GParticle& Particle(int i) { return Live().Particles[Live().Particles.GetBottom() + i]; }
};
} // namespace

TEST(ParticleEffectTest, AParticleFallsUnderGravity)
{
    ParticleRig rig(1.0f, 0.0f);
    rig.Start();
    rig.Frame();
    ASSERT_EQ(rig.Count(), 1);
    // Born at the end of the first frame: it has barely moved.
    EXPECT_NEAR(rig.Particle(0).Position.y, 10.0f, 1e-5f);
    for (int i = 0; i < 10; ++i)
        rig.Frame();
    // Explicit Euler, position first: after n steps of d the speed is
    // 9.81·n·d and the drop 9.81·d²·n(n−1)/2.
    EXPECT_NEAR(rig.Particle(0).Velocity.y, -9.81f, 1e-3f);
    // With n = 10 and d = 0.1 the sum n(n−1)/2 is 45, so the drop is 9.81 · 0.01 · 45 ≈ 4.41 and
    // the height about 5.59.
    EXPECT_NEAR(rig.Particle(0).Position.y, 10.0f - 9.81f * 0.01f * 45.0f, 1e-3f);
    EXPECT_NEAR(rig.Particle(0).Direction.y, -1.0f, 1e-6f);
}

// A wind the same everywhere is asked once a frame of an effect, and the
// particles move exactly as when each asks for its own.
TEST(ParticleEffectTest, AUniformWindIsAskedOnceAFrameWithTheSameResult)
{
    // Index 0 holds the run where the site calls its wind not uniform, index 1 the run where it
    // calls it uniform. The wind itself is the same in both.
    std::vector<std::vector<GVector3>> positions(2);
    int queries[2] = {};
    for (int uniform = 0; uniform < 2; ++uniform)
    {
        ParticleRig rig(5.0f, 20.0f);
        rig.Particles->Wind = true;
        rig.Particles->Forces.AirResistance = 0.5f;
        rig.Site.Wind = GVector3(3.0f, 0.0f, -1.0f);
        rig.Site.WindUniform = uniform != 0;
        rig.Start();
        for (int i = 0; i < 6; ++i)
            rig.Frame();
        queries[uniform] = rig.Site.WindQueries;
        for (int i = 0; i < rig.Count(); ++i)
            positions[uniform].push_back(rig.Particle(i).Position);
    }
    // Five initial particles, then 20 a second · 0.1 s = 2 in each of six frames: 17 in all.
    ASSERT_EQ(positions[0].size(), 5u + 6u * 2u);
    ASSERT_EQ(positions[0].size(), positions[1].size());
    for (size_t i = 0; i < positions[0].size(); ++i)
    {
        // Compared exactly, without a tolerance: sharing one wind answer must not change even the
        // rounding.
        EXPECT_EQ(positions[0][i].x, positions[1][i].x) << i;
        EXPECT_EQ(positions[0][i].y, positions[1][i].y) << i;
        EXPECT_EQ(positions[0][i].z, positions[1][i].z) << i;
    }
    // The particles drift down the wind.
    EXPECT_GT(positions[1].front().x, 0.0f);
    EXPECT_EQ(queries[1], 6);
    // 6 · 5 is what the initial particles alone would ask in six frames; those emitted later push
    // the count above it.
    EXPECT_GT(queries[0], 6 * 5);
}

TEST(ParticleEffectTest, LongFramesAreSimulatedAsATenthOfASecond)
{
    ParticleRig rig(1.0f, 0.0f);
    rig.Start();
    rig.Frame();
    const float age = rig.Particle(0).Age;
    rig.Site.Seconds = 0.5f;
    rig.Frame();
    // The frame lasted 0.5 s, yet the particle ages by 0.1 s. The effect's own age is capped
    // alike: 0.1 from the first frame plus 0.1 makes 0.2.
    EXPECT_NEAR(rig.Particle(0).Age - age, 0.1f, 1e-6f);
    EXPECT_NEAR(rig.Live().Age, 0.2f, 1e-6f);
    // A frame without time steps nothing.
    rig.Site.Seconds = 0.0f;
    rig.Frame();
    EXPECT_NEAR(rig.Live().Age, 0.2f, 1e-6f);
}

TEST(ParticleEffectTest, EmissionStopsAtTheDurationWithAPartialLastFrame)
{
    ParticleRig rig(0.0f, 1000.0f);
    rig.Particles->Duration = 0.25f;
    GParticleEffect& live = rig.Start();
    std::vector<int> counts;
    for (int i = 0; i < 4; ++i)
    {
        // The difference in Count equals the number born, since a lifetime of 100 s lets none die
        // during the test.
        const int before = rig.Count();
        rig.Frame();
        counts.push_back(rig.Count() - before);
    }
    // 1000 a second gives 100 in a full frame. After two frames 0.05 s of the 0.25 s remain, hence
    // 50 in the third. The tolerance of one allows for rounding of the fractional count.
    EXPECT_NEAR(counts[0], 100, 1);
    EXPECT_NEAR(counts[1], 100, 1);
    EXPECT_NEAR(counts[2], 50, 1);
    EXPECT_EQ(counts[3], 0);
    // Stopped refers to emission: it is set while the particles already born live on.
    EXPECT_TRUE(live.Stopped);
    // Initial particles alone: ten in the first frame, none after.
    ParticleRig initial(10.0f, 0.0f);
    initial.Start();
    initial.Frame();
    EXPECT_EQ(initial.Count(), 10);
    initial.Frame();
    EXPECT_EQ(initial.Count(), 10);
}

TEST(ParticleEffectTest, RainAndWaterDecideWhatIsEmitted)
{
    struct Case
    {
        const char* Name;
        float Rain;
        float WaterLevel;
        bool EmitInRain;
        int Count;
        float Alpha;
    };
    // Rain fades particles by its share of 100, so 50 gives alpha 0.5. At exactly 100 they are
    // still born, though invisible; only above 100 are they held back. EmitInRain lifts both the
    // fade and the block. In the last case the water at 12 covers the effect at 10.
    for (const Case& c : {Case{"dry", 0.0f, -2000.0f, false, 10, 1.0f},
                          Case{"rain 50", 50.0f, -2000.0f, false, 10, 0.5f},
                          Case{"rain 100", 100.0f, -2000.0f, false, 10, 0.0f},
                          Case{"rain above 100", 100.5f, -2000.0f, false, 0, 0.0f},
                          Case{"rain allowed", 100.5f, -2000.0f, true, 10, 1.0f},
                          Case{"under water", 0.0f, 12.0f, true, 0, 0.0f}})
    {
        // The rate adds half a particle in 0.1 s. Cases that emit still yield ten whole ones,
        // while a blocked case must show exactly 10 in Accum, not 10.5.
        ParticleRig rig(10.0f, 5.0f);
        rig.Emitter->EmitInRain = c.EmitInRain;
        rig.Site.Rain = c.Rain;
        rig.Site.WaterLevel = c.WaterLevel;
        GParticleEffect& live = rig.Start();
        rig.Frame();
        EXPECT_EQ(rig.Count(), c.Count) << c.Name;
        if (c.Count > 0)
            EXPECT_FLOAT_EQ(rig.Particle(0).Alpha, c.Alpha) << c.Name;
        else
            // Nothing advanced meanwhile: the initial particles still wait.
            EXPECT_FLOAT_EQ(live.Emitters[0]->Accum, 10.0f) << c.Name;
    }
}

TEST(ParticleEffectTest, BurstsComeAfterTheirDelayOneAFrame)
{
    ParticleRig rig(0.0f, 0.0f);
    rig.Emitter->NumBursts = 2;
    rig.Emitter->BurstDelay = 0.25f;
    rig.Emitter->NumBurstParticles = 5.0f;
    // At 0.1 s a frame the delay runs out in the second frame. The burst timer then reads 0.1, 0.2
    // and 0.3, passing 0.25 in the fifth frame, which is counts[4].
    rig.Emitter->DelayTime = 0.15f;
    rig.Start();
    std::vector<int> counts;
    for (int i = 0; i < 10; ++i)
    {
        rig.Frame();
        counts.push_back(rig.Count());
    }
    // Two frames of delay; then the burst timer counts and passes 0.25 s in
    // the third frame after; the second burst follows, and no more.
    EXPECT_EQ(counts[3], 0);
    EXPECT_EQ(counts[4], 5);
    EXPECT_EQ(counts[9], 10);
    // A step of 10 would mean both bursts came in one frame; any step other than 0 or 5 would mean
    // a partial burst.
    for (int i = 1; i < 10; ++i)
        EXPECT_TRUE(counts[i] - counts[i - 1] == 0 || counts[i] - counts[i - 1] == 5) << i;
}

TEST(ParticleEffectTest, StopLetsParticlesFinishAndInstantDieEndsAtOnce)
{
    ParticleRig rig(3.0f, 0.0f);
    rig.Emitter->LifeTime = 0.35f;
    rig.Start();
    rig.Frame();
    ASSERT_EQ(rig.Count(), 3);
    rig.Effect->Stop();
    rig.Frame();
    // The particles are only about 0.1 s old here, so the stopped effect must stay alive for them.
    // Five more frames take them past their 0.35 s.
    EXPECT_EQ(rig.Effect->GetLiveComponentCount(), 1);
    for (int i = 0; i < 5; ++i)
        rig.Frame();
    EXPECT_EQ(rig.Effect->GetLiveComponentCount(), 0);

    ParticleRig instant(3.0f, 0.0f);
    instant.Particles->InstantDie = true;
    instant.Start();
    instant.Frame();
    instant.Effect->Stop();
    instant.Frame();
    instant.Frame();
    // These particles had a lifetime of 100 s, so only InstantDie can have ended the effect within
    // two frames.
    EXPECT_EQ(instant.Effect->GetLiveComponentCount(), 0);
}

TEST(ParticleEffectTest, RangeKillsParticlesThatDriftAway)
{
    ParticleRig rig(1.0f, 0.0f);
    rig.Start();
    rig.Effect->SetRange(1.0f);
    rig.Frame();
    ASSERT_EQ(rig.Count(), 1);
    // After five steps the drop is 9.81 · 0.01 · 10 ≈ 0.98, still within the range of 1; the sixth
    // step crosses it and the seventh frame clears the queue.
    for (int i = 0; i < 7; ++i)
        rig.Frame();
    // 9.81 · 0.01 · 15 ≈ 1.47 below the start after six steps: dead, and
    // gone from the queue the frame after.
    EXPECT_EQ(rig.Count(), 0);
}

TEST(ParticleEffectTest, DeflectorsBounceAndAbsorb)
{
    GPParticleDeflectorBounce bounce;
    bounce.FrictionCoefficient = 0.0f;
    std::unique_ptr<GParticleDeflector> bouncer = bounce.CreateInstance(nullptr);
    GParticle q{};
    q.Velocity = GVector3(0.0f, -10.0f, 0.0f);
    // Deflect takes the contact point, the surface normal and the step's seconds, and returns
    // whether it handled the contact. A bounce moves the particle to the point and, by default,
    // returns half the speed: 10 down becomes 5 up.
    EXPECT_TRUE(bouncer->Deflect(q, GVector3(1.0f, 2.0f, 3.0f), GVector3(0.0f, 1.0f, 0.0f), 0.1f));
    EXPECT_FLOAT_EQ(q.Velocity.y, 5.0f);
    EXPECT_EQ(q.Position, GVector3(1.0f, 2.0f, 3.0f));
    // Moving away from the surface: not handled.
    EXPECT_FALSE(bouncer->Deflect(q, GVector3(1.0f, 2.0f, 3.0f), GVector3(0.0f, 1.0f, 0.0f), 0.1f));

    GPParticleDeflectorAbsorb absorb;
    std::unique_ptr<GParticleDeflector> absorber = absorb.CreateInstance(nullptr);
    GParticle sinking{};
    sinking.Velocity = GVector3(0.0f, -4.0f, 0.0f);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(absorber->Deflect(sinking, GVector3(0, 0, 0), GVector3(0.0f, 1.0f, 0.0f), 0.1f));
    // Ten calls of 0.1 s make one second, over which the default absorber takes away half the
    // speed: 4 becomes 2.
    EXPECT_NEAR(sinking.Velocity.y, -2.0f, 1e-4f);

    GPParticleDeflectorDestroy destroy;
    GParticle hit{};
    // Set alive first, so that the dead state found below can only come from Deflect.
    hit.State = GParticle::kAlive;
    EXPECT_TRUE(destroy.CreateInstance(nullptr)->Deflect(hit, GVector3(0, 1, 0), GVector3(0, 1, 0), 0.1f));
    EXPECT_EQ(hit.State, uint32(GParticle::kDead));
}

TEST(ParticleEffectTest, ABouncingParticleComesToRest)
{
    ParticleRig rig(1.0f, 0.0f);
    rig.Site.Ground = 9.0f;
    auto* bounce = new GPParticleDeflectorBounce();
    rig.Particles->Deflectors.TerrainDeflector = bounce;
    rig.Start();
    for (int i = 0; i < 200; ++i)
        rig.Frame();
    // It lies on the ground (half its size above it), brought to rest
    // after every contact; gravity pulls it down by one step in between.
    bool rested = false;
    // Two frames in a row are examined because contact and free fall alternate: one may show the
    // speed of a single gravity step, 9.81 · 0.1 ≈ 0.98, just under the limit of 1, and the other
    // exact rest.
    for (int i = 0; i < 2; ++i)
    {
        rig.Frame();
        const GParticle& q = rig.Particle(0);
        EXPECT_NEAR(q.Position.y, 9.5f, 0.1f);
        EXPECT_LT(q.Velocity.Length(), 1.0f);
        rested = rested || q.Velocity == GVector3(0.0f, 0.0f, 0.0f);
    }
    EXPECT_TRUE(rested);
}

TEST(ParticleEffectTest, EmittersLaunchAlongTheEffectsDirection)
{
    ParticleRig rig(200.0f, 0.0f);
    rig.Emitter->DirectionalVelocity = 8.0f;
    rig.Emitter->DirectionalVelocityRandom = 4.0f;
    rig.Emitter->Relative = PARTICLE_RENDER_DIRECTION_LOCAL;
    rig.Emitter->RelativePosition = GVector3(0.0f, 1.0f, 0.0f);
    // Without gravity the velocities checked below are purely those of the launch: 8 plus or minus
    // up to 4, so from 4 to below 12.
    rig.Particles->Forces.Gravity = 0.0f;
    rig.Start();
    // Pointing along +x: the offset and the launch follow it.
    rig.Effect->SetDirection(GVector3(1.0f, 0.0f, 0.0f), 0.0f);
    rig.Frame();
    ASSERT_EQ(rig.Count(), 200);
    for (int i = 0; i < rig.Count(); ++i)
    {
        const GParticle& q = rig.Particle(i);
        EXPECT_GE(q.Velocity.x, 4.0f);
        EXPECT_LT(q.Velocity.x, 12.0f);
        EXPECT_NEAR(q.Velocity.y, 0.0f, 1e-5f);
        // The offset of 1 along the effect's own up axis turns with it: pointing along +x it moves
        // the birth place in x and leaves the height at 10.
        EXPECT_NEAR(q.Origin.x, 1.0f, 1e-5f);
        EXPECT_NEAR(q.Origin.y, 10.0f, 1e-5f);
        EXPECT_GE(q.Random, 0);
        EXPECT_LE(q.Random, 32766);
    }
}

TEST(ParticleEffectTest, AirResistanceAboveOneIsClampedAndRateCurvesAreRequired)
{
    GPParticleEffect effect;
    effect.Forces.AirResistance = 3.0f;
    // CheckAndClamp returns null when the effect is usable, correcting values in place, and
    // otherwise a message naming the problem.
    EXPECT_EQ(effect.CheckAndClamp(), nullptr);
    EXPECT_EQ(effect.Forces.AirResistance, 1.0f);
    auto* emitter = new GPParticleEmitterCylinder();
    // A new emitter already has a curve, so it is removed and the pointer cleared to present the
    // missing curve to the check.
    delete emitter->NumParticles;
    emitter->NumParticles = nullptr;
    effect.Emitters.Add(emitter);
    EXPECT_STREQ(effect.CheckAndClamp(), "a particle emitter has no NumParticles curve");
}

TEST(ParticleEffectTest, AuthoredEffectFilesReadAndRun)
{
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TESS_SOURCE_DIR) + "/data/effects"))
    {
        if (entry.path().extension() != ".fx")
            continue;
        ++files;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        GStreamBuffer stream;
        stream.Write(text.data(), uint32(text.size()));
        GPEffect prototype;
        try
        {
            ReadEffectPrototype(stream, prototype, &WorldUnits);
        }
        catch (const GError& error)
        {
            ADD_FAILURE() << entry.path() << ": " << error.What();
            // Goes on to the next file, so one run reports each file that cannot be read. The file
            // has already been counted.
            continue;
        }
        ASSERT_FALSE(prototype.Components.IsEmpty()) << entry.path();
        FlatEffectSite site;
        site.Ground = 0.0f;
        site.Seconds = 0.05f;
        GEffect effect(&site, &prototype, 1);
        effect.SetPosition(GVector3(0.0f, 0.5f, 0.0f));
        effect.SetDirection(GVector3(0.0f, 1.0f, 0.0f), 0.0f);
        // Sums the live particles over the frames, so one particle may count up to ten times; only
        // being above zero matters.
        int born = 0;
        for (uint32 frame = 1; frame <= 10; ++frame)
        {
            site.Frame = frame;
            effect.Update(nullptr, frame, nullptr);
            // Lights, shakes, decals and sounds stand beside the particles.
            for (int32 i = effect.Components.FindNextUsed(-1); i >= 0; i = effect.Components.FindNextUsed(i))
                if (auto* particles = dynamic_cast<GParticleEffect*>(effect.Components[i]))
                    born += particles->Particles.GetCount();
        }
        EXPECT_GT(born, 0) << entry.path();
        effect.Kill();
    }
    // Keeps the test from passing on an empty or wrongly placed directory, where the loop would
    // check nothing.
    EXPECT_GE(files, 10);
}

TEST(ParticleEffectTest, CountsBeyondAnyEffectAreRefused)
{
    struct Case
    {
        const char* Name;
        float Initial, Burst, Rate;
    };
    // Each case spoils one value and leaves the others ordinary, so a refusal can be traced to it.
    // Not-a-number needs its own case because comparisons such as greater-than are false for it,
    // so it would slip past a plain upper limit.
    for (const Case& c : {Case{"initial", 1e9f, 0.0f, 10.0f}, Case{"burst", 0.0f, 1e9f, 10.0f},
                          Case{"rate", 0.0f, 0.0f, 1e9f}, Case{"rate not a number", 0.0f, 0.0f, std::nanf("")}})
    {
        GPParticleEffect effect;
        auto* emitter = new GPParticleEmitterSphere();
        emitter->NumInitialParticles = c.Initial;
        emitter->NumBurstParticles = c.Burst;
        static_cast<GPCurveLinearScalar*>(emitter->NumParticles)->Keys[0].Value = c.Rate;
        effect.Emitters.Add(emitter);
        EXPECT_NE(effect.CheckAndClamp(), nullptr) << c.Name;
    }
}

/*
 * Checks how a world turns weather presets, given in degrees and percent, into a state of plain
 * floats and hands that state to the scene. A preset is first added to the world's list, then
 * chosen by index with a blend time; calls to UpdateWeatherBlend move the effective weather from
 * WeatherFrom to WeatherTo. The save tests feed stored chunks, intact, old and damaged, back into
 * a world. The last tests put a recording scene over the engine's, so that the order of the scene
 * calls can be compared.
 */
#include "WorldTestSupport.h"
#include "core/math/Elementary.h"

#include <cmath>

#include "RecordingScene.h"
#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "engine/scene/IScene.h"

namespace
{
using GMath::kPi;

// Returns the new preset's index, which SetSkyPreset takes. In these tests the first one added
// gets 1, because a new world already has its default at 0.
int32 AddPreset(GWorld& world, const GAWeather& values)
{
    const int32 index = world.GetWeatherPresets().Add();
    world.GetWeatherPresets()[index].Copy(values);
    return index;
}

// A weather chunk of the tag holding the bytes, opened for reading.
struct WeatherChunk
{
    // The tag must be a four-character literal: the cast reads it as an array of five, terminator
    // included. Writing the floats, then the index, matches the stored order. The constructor ends
    // inside the opened chunk, so a loader can read the payload at once.
    WeatherChunk(const char* tag, const std::vector<float>& floats, int32 index)
    {
        Buffer.BeginWriteChunk(GStream::MakeTag(reinterpret_cast<const char(&)[5]>(*tag)));
        for (float f : floats)
            Buffer.WriteFloat(f);
        Buffer.WriteU32(uint32(index));
        Buffer.EndWriteChunk();
        Buffer.Rewind();
        Buffer.BeginReadChunk();
    }
    GStreamBuffer Buffer;
};
} // namespace

TEST(WeatherColourTest, HueSaturationValueGivesTheTableColours)
{
    struct Case
    {
        float H, S, V, R, G, B;
    };
    // Hue is in degrees, saturation and value in percent. For (206, 50, 60) the largest channel is
    // 0.6 and the smallest 0.6 * (1 - 0.5) = 0.3. 206 / 60 is 3.433, so green falls to 0.6 * (1 -
    // 0.5 * 0.433) = 0.47.
    const Case cases[] = {
        {0, 0, 46, 0.46f, 0.46f, 0.46f}, {206, 50, 60, 0.3f, 0.47f, 0.6f}, {0, 100, 100, 1, 0, 0},
        {120, 100, 100, 0, 1, 0},        {240, 100, 50, 0, 0, 0.5f},       {300, 100, 100, 1, 0, 1},
        {330, 100, 100, 1, 0, 0.5f},     {90, 50, 100, 0.75f, 1, 0.5f},
    };
    for (const Case& c : cases)
    {
        // The odd starting values show that all three channels are overwritten while alpha keeps
        // its 0.25.
        GColor colour(9, 9, 9, 0.25f);
        SetColourFromHSV(colour, c.H, c.S, c.V);
        EXPECT_NEAR(colour.r, c.R, 1e-5f) << c.H << " " << c.S << " " << c.V;
        EXPECT_NEAR(colour.g, c.G, 1e-5f) << c.H << " " << c.S << " " << c.V;
        EXPECT_NEAR(colour.b, c.B, 1e-5f) << c.H << " " << c.S << " " << c.V;
        EXPECT_EQ(colour.a, 0.25f);
    }
}

TEST_F(WorldTest, DefaultPresetReachesTheScene)
{
    GWorld& world = World();
    const GWeatherState& state = world.GetEffectiveWeather();
    EXPECT_NEAR(state.Values[GWeatherState::kAmbient], 0.46f, 1e-6f);
    EXPECT_EQ(state.Values[GWeatherState::kAmbient + 3], 1.0f);
    // The state holds angles in radians, unlike the preset's degrees.
    EXPECT_NEAR(state.Values[GWeatherState::kSunElevation], -45.0f * kPi / 180.0f, 1e-6f);
    EXPECT_EQ(state.Values[GWeatherState::kFogEndAmount], 1.0f);
    EXPECT_EQ(state.Values[GWeatherState::kClouds], 200.0f);
    GIScene* scene = GetWorldScene();
    // The scene colour is the fog colour, not the grey ambient one of 0.46.
    const GColor* sceneColour = scene->GetSceneColor();
    EXPECT_NEAR(sceneColour->r, 0.3f, 1e-6f);
    EXPECT_NEAR(sceneColour->b, 0.6f, 1e-6f);
    EXPECT_EQ(sceneColour->a, 1.0f);
    EXPECT_EQ(scene->GetWeatherScale(), 1.0f);
    EXPECT_TRUE(world.GetCamera().ProjectionDirty);
}

TEST_F(WorldTest, TwoSecondBlendStepsOncePerFrameAndEndsOnTheTarget)
{
    GWorld& world = World();
    GAWeather dusk;
    dusk.FogHue = 20;
    dusk.FogSat = 60;
    dusk.FogVal = 40;
    dusk.Rain = 80;
    const int32 index = AddPreset(world, dusk);
    world.SetSkyPreset(index, 2.0f);
    EXPECT_EQ(world.GetCurrentWeather(), index);
    // SetSkyPreset already takes the first step, so the factor is not 0 here. A step of 0.025 over
    // 2 seconds means 0.05 seconds a call, hence 1 / 0.025 = 40 calls in all.
    EXPECT_NEAR(world.GetWeatherBlendFactor(), 0.025f, 1e-7f);
    // While blending the effective alphas are 0.
    EXPECT_EQ(world.GetEffectiveWeather().Values[GWeatherState::kFog + 3], 0.0f);
    // Counts the step taken inside SetSkyPreset. The limit of 100 ends the loop should the blend
    // time never reach 0.
    int calls = 1;
    while (world.GetWeatherBlendTime() > 0.0f && calls < 100)
    {
        const float before = world.GetWeatherBlendFactor();
        world.UpdateWeatherBlend();
        ++calls;
        // The blend time drops to 0 when the blend ends, so the last step is left out of the
        // comparison.
        if (world.GetWeatherBlendTime() > 0.0f)
        {
            EXPECT_NEAR(world.GetWeatherBlendFactor() - before, 0.025f, 1e-6f);
        }
    }
    // One call either way is allowed for rounding in the summed factor.
    EXPECT_GE(calls, 39);
    EXPECT_LE(calls, 41);
    // An update after the end must leave the target in place. The values are compared exactly, so
    // a nearly finished mix would fail.
    world.UpdateWeatherBlend();
    GWeatherState target;
    target.FromPreset(dusk);
    for (int i = 0; i < GWeatherState::kCount; ++i)
        EXPECT_EQ(world.GetEffectiveWeather().Values[i], target.Values[i]) << i;
    EXPECT_EQ(world.GetEffectiveWeather().Values[GWeatherState::kRain], 80.0f);
}

TEST_F(WorldTest, SunHeadingBlendsTheShortWayRound)
{
    GWorld& world = World();
    GAWeather from, to;
    from.SunDir = 350;
    to.SunDir = 10;
    world.SetSkyPreset(AddPreset(world, from), 0.0f);
    world.SetSkyPreset(AddPreset(world, to), 1.0f);
    float smallest = 10.0f;
    // At 0.05 seconds a call the 1-second blend takes about 20 steps of 1 degree, so 25 rounds run
    // past its end. 350 degrees has to appear as -10; going the long way round would pass through
    // 180 and break the 11-degree limit.
    for (int i = 0; i < 25; ++i)
    {
        const float heading = world.GetEffectiveWeather().Values[GWeatherState::kSunHeading];
        EXPECT_LT(std::fabs(heading), 11.0f * kPi / 180.0f) << i;
        smallest = std::fmin(smallest, std::fabs(heading));
        world.UpdateWeatherBlend();
    }
    // 0.02 radians is a little over 1 degree, so one of the steps must come close to heading 0.
    EXPECT_LT(smallest, 0.02f);
}

TEST_F(WorldTest, UnknownPresetOnlyRefreshesTheScene)
{
    GWorld& world = World();
    // Only preset 0 exists. The bad index starts no blend, whereas SetDefaultWeather ends the
    // process on the same index.
    world.SetSkyPreset(5, 3.0f);
    EXPECT_EQ(world.GetCurrentWeather(), 0);
    EXPECT_EQ(world.GetWeatherBlendTime(), 0.0f);
    EXPECT_DEATH(world.SetDefaultWeather(5), "Invalid index\\.");
}

TEST_F(WorldTest, SavedWeatherRoundTripsIn252Bytes)
{
    GWorld& world = World();
    GAWeather storm;
    storm.Rain = 100;
    storm.Thunder = 60;
    storm.FogStartVal = 20;
    world.SetSkyPreset(AddPreset(world, storm), 4.0f);
    world.UpdateWeatherBlend();
    GStreamBuffer buffer;
    buffer.BeginWriteChunk(GStream::MakeTag("WTH6"));
    world.SaveWeather(buffer);
    buffer.EndWriteChunk();
    // 8 bytes of chunk header, then 62 floats and the index: 63 * 4 = 252. The floats are two
    // states of 30, the factor and the time.
    EXPECT_EQ(buffer.GetSize(), 8u + 252u);

    const float factor = world.GetWeatherBlendFactor();
    const GWeatherState to = world.WeatherTo;
    // Replaces the weather in between, so that the checks below pass only if the load brings it
    // back.
    world.SetSkyPreset(0, 0.0f);
    buffer.Rewind();
    buffer.BeginReadChunk();
    world.LoadWeather(buffer);
    buffer.EndReadChunk();
    EXPECT_EQ(world.GetCurrentWeather(), 1);
    EXPECT_EQ(world.GetWeatherBlendFactor(), factor);
    // This is the blend's whole length, not the time left: it is still 4 after two steps.
    EXPECT_EQ(world.GetWeatherBlendTime(), 4.0f);
    for (int i = 0; i < GWeatherState::kCount; ++i)
        EXPECT_EQ(world.WeatherTo.Values[i], to.Values[i]) << i;
}

TEST_F(WorldTest, OldSavedWeatherGetsTheFogAmountsAndOneWarning)
{
    GWorld& world = World();
    // Two 28-float states: every value 0.5.
    std::vector<float> floats(56, 0.5f);
    floats.push_back(0.25f); // factor
    floats.push_back(2.0f);  // time
    WeatherChunk chunk("WTH5", floats, 0);
    world.LoadWeather_OLD(chunk.Buffer);
    // The old states lack the two fog amounts, so the loader fills in 0 and 1, while stored values
    // such as FogSkyBox keep their 0.5.
    EXPECT_EQ(world.WeatherFrom.Values[GWeatherState::kFogStartAmount], 0.0f);
    EXPECT_EQ(world.WeatherFrom.Values[GWeatherState::kFogEndAmount], 1.0f);
    EXPECT_EQ(world.WeatherTo.Values[GWeatherState::kFogEndAmount], 1.0f);
    EXPECT_EQ(world.WeatherTo.Values[GWeatherState::kFogSkyBox], 0.5f);
    EXPECT_EQ(world.GetWeatherBlendFactor(), 0.25f);
    const std::string log = Log();
    const std::string warning = "This save is OLD, weather may malfunction!";
    const size_t first = log.find(warning);
    // Must stop the test here: with no match, first + 1 would wrap to 0 and the next search would
    // start from the beginning.
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(warning, first + 1), std::string::npos);
}

TEST_F(WorldTest, DamagedSavedWeatherIsRefusedUnchanged)
{
    GWorld& world = World();
    const GWeatherState before = world.WeatherTo;
    struct Case
    {
        const char* Name;
        size_t Floats;
        float Bad;
        size_t BadAt;
        int32 Index;
    };
    // 62 floats is the right count. Position 40 lies in the second state (30 to 59) and 61 is the
    // blend time.
    const Case cases[] = {
        {"not a number in a state", 62, std::nanf(""), 40, 0},
        {"infinite blend time", 62, INFINITY, 61, 0},
        {"preset that does not exist", 62, 0.0f, 0, 7},
        {"negative preset", 62, 0.0f, 0, -1},
        {"one float short", 61, 0.0f, 0, 0},
        {"one float over", 63, 0.0f, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        std::vector<float> floats(c.Floats, 0.5f);
        // A Bad of 0 means that no value is spoiled. NaN compares unequal to 0, so it is written.
        floats[c.BadAt] = c.Bad == 0.0f ? 0.5f : c.Bad;
        WeatherChunk chunk("WTH6", floats, c.Index);
        EXPECT_THROW(world.LoadWeather(chunk.Buffer), GError);
        for (int i = 0; i < GWeatherState::kCount; ++i)
            EXPECT_EQ(world.WeatherTo.Values[i], before.Values[i]);
        EXPECT_EQ(world.GetCurrentWeather(), 0);
    }
}

TEST_F(WorldTest, SkyNamesOutsideTheSearchPathsAreRefused)
{
    GWorld& world = World();
    for (const char* name : {"../sky/evil", "/etc/passwd", "sky/../../x", "sky\\..\\..\\x", "c:sky"})
    {
        world.SetSkyBox(name);
        world.SetClouds(name);
        world.SetEnvironmentMap(name);
        // A refused name is still kept as the sky box name; the refusal shows in the log.
        EXPECT_EQ(world.GetSkyBoxName(), name);
    }
    const std::string log = Log();
    EXPECT_NE(log.find("Sky box name refused: \"../sky/evil\""), std::string::npos);
    EXPECT_NE(log.find("Cloud texture name refused: \"/etc/passwd\""), std::string::npos);
    EXPECT_NE(log.find("Environment map name refused: \"sky/../../x\""), std::string::npos);
    world.SetSkyBox("");
    EXPECT_TRUE(world.GetSkyBoxName().IsEmpty());
}

namespace
{
// Worlds of these tests get a recording scene over the engine's.
class WorldSceneCallsTest : public WorldTest
{
protected:
    void Started() override
    {
        WorldTest::Started();
        SetWorldSceneMaker(
            [this](GIEngine& engine, bool withPhysics)
            {
                // The fixture owns the recorder and the world gets a bare pointer. Making another
                // world in the same test replaces the recorder and destroys the earlier one.
                Scene = std::make_unique<GRecordingScene>(*engine.CreateScene(withPhysics));
                return Scene.get();
            });
    }
    void TearDown() override
    {
        WorldTest::TearDown();
        // The maker captures this fixture, so it must not stay installed once the fixture is gone.
        SetWorldSceneMaker(nullptr);
    }
    // The recorded calls from the last call named first on.
    std::vector<std::string> CallsSince(const std::string& first) const
    {
        // Searches backwards to skip the calls of earlier weather changes. The decrement inside
        // the condition lets the unsigned index reach 0 and handles an empty list.
        for (size_t i = Scene->Calls.size(); i-- > 0;)
            if (Scene->Calls[i] == first)
                return std::vector<std::string>(Scene->Calls.begin() + i, Scene->Calls.end());
        return {};
    }
    // Null until a world has been made, so World() has to come before CallsSince.
    std::unique_ptr<GRecordingScene> Scene;
};
} // namespace

TEST_F(WorldSceneCallsTest, WeatherReachesTheSceneInItsOrder)
{
    GWorld& world = World();
    GAWeather overcast;
    overcast.Clouds = 320;
    const int32 index = world.GetWeatherPresets().Add();
    world.GetWeatherPresets()[index].Copy(overcast);
    world.SetSkyPreset(index, 0.0f);
    // Compares the whole tail of the list, so an extra call after SetCloudColor fails as well.
    EXPECT_EQ(CallsSince("SetAmbientColor"),
              (std::vector<std::string>{"SetAmbientColor", "SetSun", "SetFog", "SetSceneColor", "SetWind",
                                        "SetWeatherParams", "SetWeatherScale", "SetCloudColor"}));
    const std::vector<float>& cloud = Scene->Floats["SetCloudColor"];
    ASSERT_EQ(cloud.size(), 3u);
    EXPECT_FLOAT_EQ(cloud[0], 80.0f * 0.0025f);
    EXPECT_FLOAT_EQ(cloud[1], 3.2f);
    EXPECT_FLOAT_EQ(cloud[2], 80.0f * 0.00328125f);
    const std::vector<float>& fog = Scene->Floats["SetFog"];
    ASSERT_EQ(fog.size(), 8u);
    EXPECT_EQ(fog[3], 1000.0f);
    EXPECT_EQ(fog[6], 1.0f);
}

TEST_F(WorldSceneCallsTest, DestructionReleasesTheSceneAfterItsOverlays)
{
    GWorld& world = World();
    world.Initialize();
    // Drops the calls made during setup, leaving only those of the destruction.
    Scene->Calls.clear();
    // The recorder outlives the world because the fixture owns it, so its list can be read after
    // Made.reset().
    GRecordingScene* scene = Scene.get();
    Made.reset();
    EXPECT_EQ(scene->Calls, (std::vector<std::string>{"DestroyLineGroup", "DestroyLineGroup",
                                                      "DestroyLineGroup", "Release"}));
    EXPECT_EQ(GetWorldScene(), nullptr);
}

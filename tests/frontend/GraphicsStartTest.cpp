/*
 * Checks how graphics settings turn into engine options and how a refused start is tried again,
 * with a recorder in place of the engine. ApplyGraphicsSettings and RestartGraphics make their
 * calls on the recorder, which keeps them as text in order; a test then compares the whole
 * sequence or asks for the last value of one option. A scripted number of refusals drives the
 * retries. Both functions may also change the settings they are given, so several tests look at
 * the settings afterwards as well. The rest covers the settings object alone: hardware detection
 * from given caps and facts, the detail defaults, the fall-back mode and the telling of software
 * renderers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/include/IEngine.h"
#include "frontend/GraphicsSettings.h"
#include "frontend/GraphicsStart.h"
#include "frontend/Settings.h"
#include "FrontendTestSupport.h"

namespace
{
// Records every call as text ("option 13 = 1", "gamma 1", "begin", "end")
// and answers EndOptionUpdate from a script.
class GRecordingOptions : public GIGraphicsOptions
{
public:
    std::vector<std::string> Calls;
    // Indexed by the kCap constants with no range check. A test may overwrite entries before the
    // call under test. The 5 is the shadow method the tests below expect back as option 0.
    int Caps[kEngineCapCount] = {5, 0, 1, 0, kRenderPathDX9, 0};
    int Refusals = 0; // EndOptionUpdate answers false this many times first

    // std::to_string writes six decimals, so gammas that differ only beyond the sixth compare as
    // equal.
    void SetGamma(float gamma) override { Calls.push_back("gamma " + std::to_string(gamma)); }
    void SetOption(int index, int value) override
    {
        Calls.push_back("option " + std::to_string(index) + " = " + std::to_string(value));
    }
    int GetCap(int index) override { return Caps[index]; }
    void BeginOptionUpdate() override { Calls.push_back("begin"); }
    // The call is recorded before the answer is decided, so refused tries count too. Each refusal
    // is used up once: with Refusals at 2 the answers are false, false, then true.
    bool EndOptionUpdate() override
    {
        Calls.push_back("end");
        if (Refusals > 0)
        {
            --Refusals;
            return false;
        }
        return true;
    }

    // The value the last call set for an option; -1 when none did.
    int Option(int index) const
    {
        // The " = " belongs to the prefix so that option 1 does not also match "option 13 = 1".
        const std::string prefix = "option " + std::to_string(index) + " = ";
        int value = -1;
        // The search runs on to the end instead of stopping at the first match: after several
        // tries the list holds an option more than once, and the last value is the one in force.
        for (const std::string& call : Calls)
            if (call.compare(0, prefix.size(), prefix) == 0)
                value = std::stoi(call.substr(prefix.size()));
        return value;
    }
};

// The default settings with both hardware flags on, set by hand and without any detection. With
// the flags off, ApplyGraphicsSettings would lower shading, water, clouds and particles, and most
// cases here would test nothing.
GGraphicsSettings FullPathSettings()
{
    GGraphicsSettings graphics;
    graphics.System.DX9Card = true;
    graphics.System.VoluRender = true;
    return graphics;
}

TEST(GraphicsStart, DefaultsGiveTheOptionSequence)
{
    GRecordingOptions engine;
    GGraphicsSettings graphics = FullPathSettings();
    ASSERT_TRUE(ApplyGraphicsSettings(engine, graphics));
    // The whole list is compared, so an extra, missing or moved call fails. Options 13, 11 and 12
    // go out before the update begins, the others inside it, and the gamma is set on both sides of
    // it. The buffer sizes follow from the default screen of 1024 x 768, whose half is 512 x 384.
    const std::vector<std::string> expected = {
        "gamma 1.000000", "option 13 = 1", "option 11 = 1", "option 12 = 1", "begin",
        // SHADE_OFFSET
        "option 22 = 1", "option 18 = 2",
        // SHADOW_LOW: the card's shadow method, a buffer as wide as the screen
        "option 0 = 5", "option 8 = 1024", "option 10 = 1",
        // WATER_HIGH: half-size buffers
        "option 30 = 2", "option 3 = 512", "option 4 = 384", "option 1 = 512", "option 2 = 384",
        // EFFECT_MEDIUM
        "option 5 = 512", "option 6 = 384", "option 31 = 1", "option 21 = 1", "end", "gamma 1.000000"};
    EXPECT_EQ(engine.Calls, expected);
}

TEST(GraphicsStart, ShadowBufferSizes)
{
    struct Case
    {
        GShadow Shadow;
        int Width;
        int Method;
        int Size; // -1: not set
    };
    // High shadows take twice the screen width but stop at 2048: 800 gives 1600, while 1280 would
    // give 2560 and is cut. Low shadows take the width as it is. With shadows off the method is 0
    // and no size is sent at all, which Option reports as -1.
    const Case cases[] = {
        {SHADOW_HIGH, 1024, 5, 2048}, {SHADOW_HIGH, 800, 5, 1600}, {SHADOW_HIGH, 1280, 5, 2048},
        {SHADOW_LOW, 800, 5, 800},    {SHADOW_OFF, 1024, 0, -1},
    };
    for (const Case& c : cases)
    {
        GRecordingOptions engine;
        GGraphicsSettings graphics = FullPathSettings();
        graphics.Shadow = c.Shadow;
        graphics.FullScreenWidth = c.Width;
        ApplyGraphicsSettings(engine, graphics);
        EXPECT_EQ(engine.Option(kShadowMethod), c.Method) << c.Width;
        EXPECT_EQ(engine.Option(kShadowBufferSize), c.Size) << c.Width;
    }
}

TEST(GraphicsStart, WaterAndEffectBuffers)
{
    struct Case
    {
        GWWater Water;
        GEffectDetail Effect;
        int Quality, WaterWidth, WaterHeight, ParticleWidth;
    };
    // All on a screen of 800 x 600. Low water sets quality and sizes to 0, medium takes half the
    // screen, 400 x 300, and very high the full screen. The particle depth buffer is half as wide
    // as the screen for low and medium effects and as wide as the screen for high.
    const Case cases[] = {
        {WATER_LOW, EFFECT_LOW, 0, 0, 0, 400},
        {WATER_MEDIUM, EFFECT_MEDIUM, 1, 400, 300, 400},
        {WATER_VERY_HIGH, EFFECT_HIGH, 3, 800, 600, 800},
    };
    for (const Case& c : cases)
    {
        GRecordingOptions engine;
        GGraphicsSettings graphics = FullPathSettings();
        graphics.FullScreenWidth = 800;
        graphics.FullScreenHeight = 600;
        graphics.WaterDetail = c.Water;
        graphics.EffectDetail = c.Effect;
        ApplyGraphicsSettings(engine, graphics);
        EXPECT_EQ(engine.Option(kWaterQuality), c.Quality);
        for (int option : {kWaterBuffer1Width, kWaterBuffer2Width})
            EXPECT_EQ(engine.Option(option), c.WaterWidth) << c.Quality;
        for (int option : {kWaterBuffer1Height, kWaterBuffer2Height})
            EXPECT_EQ(engine.Option(option), c.WaterHeight) << c.Quality;
        EXPECT_EQ(engine.Option(kParticleDepthWidth), c.ParticleWidth);
    }
}

TEST(GraphicsStart, ReducedPathTurnsFullPathFeaturesOffInTheSettings)
{
    GRecordingOptions engine;
    GGraphicsSettings graphics; // DX9Card and VoluRender false
    // Makes sure the settings start above basic shading; otherwise the change expected below could
    // not be seen.
    ASSERT_EQ(graphics.Shading, SHADE_OFFSET);
    // The settings are passed by reference and come back lowered, so afterwards they say what the
    // engine was really given and not what was asked for.
    ApplyGraphicsSettings(engine, graphics);
    EXPECT_EQ(graphics.Shading, SHADE_BASIC);
    EXPECT_EQ(graphics.WaterDetail, WATER_LOW);
    EXPECT_FALSE(graphics.EnableClouds);
    EXPECT_FALSE(graphics.VolumetricParticles);
    EXPECT_EQ(engine.Option(kPerPixelShading), 0);
    EXPECT_EQ(engine.Option(kBumpMapping), 0);
    EXPECT_EQ(engine.Option(kWaterQuality), 0);
    EXPECT_EQ(engine.Option(kCloudShadows), 0);
    EXPECT_EQ(engine.Option(kSoftParticles), 0);

    // Basic shading on a full-path card also turns the water down.
    GRecordingOptions full;
    GGraphicsSettings basic = FullPathSettings();
    // Here the card could do more and only the shading level is low. The water follows the shading
    // down, but the clouds stay on, since they hang on the card's flags and not on this level.
    basic.Shading = SHADE_BASIC;
    ApplyGraphicsSettings(full, basic);
    EXPECT_EQ(basic.WaterDetail, WATER_LOW);
    EXPECT_TRUE(basic.EnableClouds);
}

TEST(GraphicsStart, ShadingLevels)
{
    // A row for each shading level, with per-pixel shading first and bump mapping second. The cast
    // in the loop relies on the enum running from 0 to 3 in this order, from basic to offset.
    const int expected[4][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 2}};
    for (int level = 0; level < 4; ++level)
    {
        GRecordingOptions engine;
        GGraphicsSettings graphics = FullPathSettings();
        graphics.Shading = GShading(level);
        ApplyGraphicsSettings(engine, graphics);
        EXPECT_EQ(engine.Option(kPerPixelShading), expected[level][0]) << level;
        EXPECT_EQ(engine.Option(kBumpMapping), expected[level][1]) << level;
    }
}

TEST(GraphicsStart, BrightnessIsTheGammaExponent)
{
    GRecordingOptions engine;
    GGraphicsSettings graphics = FullPathSettings();
    graphics.Brightness = 0.5f;
    ApplyGraphicsSettings(engine, graphics);
    // The gamma is e to the power of the brightness: 0.5 gives 1.6487213, and the default 0 gives
    // the 1.000000 seen in the option sequence. The same value has to open and close the calls.
    EXPECT_EQ(engine.Calls.front(), "gamma " + std::to_string(1.6487213f));
    EXPECT_EQ(engine.Calls.back(), engine.Calls.front());
}

class RestartGraphicsTest : public FrontendTest
{
};

TEST_F(RestartGraphicsTest, ThreeTries)
{
    struct Case
    {
        int Refusals;
        bool Result;
        int Tries;
        bool Fallback;
    };
    // The result is true only when the first try succeeds. One refusal leads to a second try with
    // the same settings, which starts the device but still returns false. After two refusals the
    // settings are replaced by the fall-back for the third try, and that is the last one: a third
    // refusal brings no fourth.
    const Case cases[] = {{0, true, 1, false}, {1, false, 2, false}, {2, false, 3, true}, {3, false, 3, true}};
    for (const Case& c : cases)
    {
        GSettings settings;
        settings.GraphicsSettings = FullPathSettings();
        settings.GraphicsSettings.FullScreenWidth = 1600;
        settings.GraphicsSettings.WindowedWidth = 1400;
        GRecordingOptions engine;
        engine.Refusals = c.Refusals;
        EXPECT_EQ(RestartGraphics(engine, settings), c.Result) << c.Refusals;
        int tries = 0;
        // Each try ends with one "end", refused or not, so counting them counts the tries.
        for (const std::string& call : engine.Calls)
            tries += call == "end" ? 1 : 0;
        EXPECT_EQ(tries, c.Tries) << c.Refusals;
        EXPECT_EQ(settings.GraphicsSettings.FullScreenWidth, c.Fallback ? 1024 : 1600) << c.Refusals;
        // The fall-back lowers the full-screen size only; the width of the window stays the
        // player's.
        EXPECT_EQ(settings.GraphicsSettings.WindowedWidth, 1400) << c.Refusals;
        if (c.Fallback)
        {
            // The earlier tries set the card's method, 5; the last value is that of the fall-back,
            // which has shadows off.
            EXPECT_EQ(engine.Option(kShadowMethod), 0);
        }
    }
}

TEST(GraphicsSettings, DetailDefaultsAtTheBoundaries)
{
    struct Case
    {
        int System, Video;
        GTextureDetail Detail;
    };
    // Both limits are exclusive and both must be passed: more than 900 MB of system memory and
    // more than 192 MB of video memory. So 901 with 193 is high, while 900 or 192 alone is enough
    // for low.
    const Case cases[] = {{1024, 256, TEXDETAIL_HIGH}, {900, 256, TEXDETAIL_LOW}, {1024, 192, TEXDETAIL_LOW},
                          {901, 193, TEXDETAIL_HIGH},  {0, 0, TEXDETAIL_LOW}};
    for (const Case& c : cases)
    {
        GGraphicsSettings graphics;
        // Starts from the opposite of the expected value, so a call that left the field alone
        // would fail.
        graphics.TextureDetail = c.Detail == TEXDETAIL_HIGH ? TEXDETAIL_LOW : TEXDETAIL_HIGH;
        graphics.FullScreenRefreshRate = 75;
        graphics.AntiAlias = 4;
        graphics.System.SystemMemory = c.System;
        graphics.System.GraphMemory = c.Video;
        graphics.SetDetailDefaults();
        EXPECT_EQ(graphics.TextureDetail, c.Detail) << c.System << " " << c.Video;
        EXPECT_EQ(graphics.FullScreenRefreshRate, 0);
        EXPECT_EQ(graphics.AntiAlias, 4);
    }
}

TEST(GraphicsSettings, DetectHardwareFromCapsAndFacts)
{
    struct Case
    {
        int RenderPath, FloatTargets;
        bool DX9, Volumetric;
    };
    // The first flag depends on the render path alone. The second needs the float targets as well
    // as that path, which is why the third row, with the targets but on another path, expects
    // false for both.
    const Case cases[] = {{kRenderPathDX9, 1, true, true},
                          {kRenderPathDX9, 0, true, false},
                          {kRenderPathDX8NVidia, 1, false, false},
                          {kRenderPathDX8ATI, 0, false, false}};
    for (const Case& c : cases)
    {
        GRecordingOptions engine;
        engine.Caps[kCapRenderPath] = c.RenderPath;
        engine.Caps[kCapR32FTargets] = c.FloatTargets;
        GGraphicsSettings graphics;
        // Handing the facts in keeps the result independent of the machine the test runs on.
        GHardwareFacts facts;
        facts.SystemMemoryMB = 2048;
        facts.VideoMemoryMB = 256;
        graphics.DetectHardware(engine, facts);
        EXPECT_EQ(graphics.System.DX9Card, c.DX9);
        EXPECT_EQ(graphics.System.VoluRender, c.Volumetric);
        EXPECT_EQ(graphics.System.SystemMemory, 2048);
        EXPECT_EQ(graphics.System.GraphMemory, 256);
        EXPECT_EQ(graphics.System.CPU, CPU_COUNT);
    }
    // The machine's own memory, as the platform reports it.
    const GHardwareFacts machine = GGraphicsSettings::QueryHardware();
    // The amount differs from machine to machine, so all that can be asked is that there is some.
    EXPECT_GT(machine.SystemMemoryMB, 0);
}

// The fields set here hold values other than the fall-back's, so each reset shows, and so does
// each field that has to survive.
TEST(GraphicsSettings, FallbackModeKeepsTheWindow)
{
    GGraphicsSettings graphics = FullPathSettings();
    graphics.FullScreen = true;
    graphics.WindowedWidth = 1400;
    graphics.FullScreenWidth = 1920;
    graphics.FullScreenHeight = 1200;
    graphics.FullScreenRefreshRate = 60;
    graphics.FullScreenVSync = true;
    graphics.Brightness = 0.3f;
    graphics.HardwareCursor = false;
    graphics.SetFallbackMode();
    EXPECT_TRUE(graphics.FullScreen);
    EXPECT_EQ(graphics.WindowedWidth, 1400);
    EXPECT_EQ(graphics.FullScreenWidth, 1024);
    EXPECT_EQ(graphics.FullScreenHeight, 768);
    EXPECT_EQ(graphics.FullScreenRefreshRate, 0);
    EXPECT_FALSE(graphics.FullScreenVSync);
    EXPECT_EQ(graphics.AntiAlias, 0);
    EXPECT_EQ(graphics.Brightness, 0.0f);
    EXPECT_TRUE(graphics.HardwareCursor);
    // One sum stands for seven checks: with no negative values in the enums it is 0 only when
    // every one of these details is at its lowest.
    EXPECT_EQ(int(graphics.TextureDetail) + int(graphics.AnisoFilter) + int(graphics.Shading) +
                  int(graphics.Lighting) + int(graphics.Shadow) + int(graphics.WaterDetail) +
                  int(graphics.EffectDetail),
              0);
    EXPECT_FALSE(graphics.EnableClouds);
    EXPECT_FALSE(graphics.VolumetricParticles);
    // What is known about the card is not part of the mode and survives the fall-back.
    EXPECT_TRUE(graphics.System.DX9Card);
}
} // namespace

TEST(GraphicsSettings, SoftwareRenderersAreToldByTheirNames)
{
    struct Case
    {
        const char* Card;
        bool Software;
    };
    // The names are found in any case and anywhere in the text, as in the swrast row. The Radeon
    // row guards against too loose a match: its driver text mentions LLVM too, yet the card is
    // real hardware. An empty or null name counts as hardware.
    const Case cases[] = {{"llvmpipe (LLVM 15.0.7, 256 bits)", true},
                          {"LLVMPIPE", true},
                          {"softpipe", true},
                          {"Mesa DRI Intel(R) swrast", true},
                          {"Software Rasterizer", true},
                          {"Google SwiftShader", true},
                          {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
                          {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
                          {"", false},
                          {nullptr, false}};
    // A null name is swapped for a word in the message, because a null char pointer must not be
    // streamed.
    for (const Case& c : cases)
        EXPECT_EQ(GGraphicsSettings::IsSoftwareRenderer(c.Card), c.Software) << (c.Card ? c.Card : "null");
}

// The detection marks a processor-drawn device, and the detail defaults
// that follow a change of hardware then turn off what is paid per pixel;
// on another device they keep the player's details.
TEST(GraphicsSettings, DetailDefaultsOnASoftwareDeviceCutThePerPixelWork)
{
    for (const char* card : {"llvmpipe (LLVM 15.0.7, 256 bits)", "NVIDIA GeForce GTX 1060/PCIe/SSE2"})
    {
        GRecordingOptions engine;
        GGraphicsSettings graphics = FullPathSettings();
        GHardwareFacts facts;
        facts.SystemMemoryMB = 4096;
        facts.VideoMemoryMB = 512;
        facts.Card = card;
        graphics.DetectHardware(engine, facts);
        const bool software = graphics.SoftwareDevice;
        EXPECT_EQ(software, card[0] == 'l') << card;
        // Copied after the detection and before the defaults, so that on the hardware card each
        // detail can be compared with what it was.
        const GGraphicsSettings before = graphics;
        graphics.SetDetailDefaults();
        // Textures stay high on both devices: 4096 and 512 MB are over the limits, and the
        // software cut leaves texture detail alone.
        EXPECT_EQ(graphics.TextureDetail, TEXDETAIL_HIGH) << card;
        EXPECT_EQ(graphics.AntiAlias, software ? 0 : before.AntiAlias) << card;
        EXPECT_EQ(graphics.Shadow, software ? SHADOW_OFF : before.Shadow) << card;
        EXPECT_EQ(graphics.WaterDetail, software ? WATER_LOW : before.WaterDetail) << card;
        EXPECT_EQ(graphics.Shading, software ? SHADE_PERPIXEL : before.Shading) << card;
        EXPECT_EQ(graphics.EffectDetail, software ? EFFECT_LOW : before.EffectDetail) << card;
        EXPECT_EQ(graphics.EnableClouds, software ? false : before.EnableClouds) << card;
        EXPECT_EQ(graphics.VolumetricParticles, software ? false : before.VolumetricParticles) << card;
        // What the engine is then asked for: no shadow method, no water or
        // particle depth buffers, per-pixel light without bump mapping.
        ASSERT_TRUE(ApplyGraphicsSettings(engine, graphics));
        // Shading is cut to per-pixel and not to basic, so option kPerPixelShading stays 1 while
        // bump mapping goes to 0.
        if (software)
        {
            EXPECT_EQ(engine.Option(kShadowMethod), 0);
            EXPECT_EQ(engine.Option(kWaterQuality), 0);
            EXPECT_EQ(engine.Option(kWaterBuffer1Width), 0);
            EXPECT_EQ(engine.Option(kSoftParticles), 0);
            EXPECT_EQ(engine.Option(kCloudShadows), 0);
            EXPECT_EQ(engine.Option(kPerPixelShading), 1);
            EXPECT_EQ(engine.Option(kBumpMapping), 0);
        }
    }
}

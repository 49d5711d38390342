// The generated sky and weather content: the faces are painted with the
// mapping the scene draws them with, the sky is brighter towards the sun,
// the rain loops have no seam, and every file the scene loads is made.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "core/imagelib/Image.h"
#include "support/TempDir.h"
#include "tools/skycontent/SkyContent.h"

namespace
{
struct EdgeSample
{
    int Face;
    float D[3];
};
} // namespace

TEST(SkyContentTest, NeighbouringFacesMeetAlongTheirEdges)
{
    // Directions along the border of every face; each must be found on the
    // border of another face, or the painted sky would tear at the seams.
    std::vector<EdgeSample> samples;
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i <= 8; ++i)
        {
            const float t = float(i) / 8.0f;
            const float uv[4][2] = {{t, 0.0f}, {t, 1.0f}, {0.0f, t}, {1.0f, t}};
            for (const auto& p : uv)
            {
                EdgeSample s{face, {}};
                SkyContent::SkyFaceDirection(face, p[0], p[1], s.D);
                samples.push_back(s);
            }
        }
    for (const EdgeSample& a : samples)
    {
        bool met = false;
        for (const EdgeSample& b : samples)
            met = met || (b.Face != a.Face && std::fabs(a.D[0] - b.D[0]) < 1e-5f &&
                          std::fabs(a.D[1] - b.D[1]) < 1e-5f && std::fabs(a.D[2] - b.D[2]) < 1e-5f);
        EXPECT_TRUE(met) << a.Face << " " << a.D[0] << " " << a.D[1] << " " << a.D[2];
    }
}

TEST(SkyContentTest, TheSkyIsBlueAboveAndGlowsTowardsTheSun)
{
    auto channel = [](uint32 c, int shift) { return int((c >> shift) & 0xFF); };
    const float up[3] = {0.0f, 1.0f, 0.0f};
    const float flat[3] = {1.0f, 0.0f, 0.0f};
    const uint32 zenith = SkyContent::SkyColour(up);
    const uint32 horizon = SkyContent::SkyColour(flat);
    const uint32 sun = SkyContent::SkyColour(SkyContent::kSunDirection);
    EXPECT_GT(channel(zenith, 0), channel(zenith, 16) + 60);
    EXPECT_GT(channel(horizon, 16), channel(zenith, 16));
    EXPECT_GT(channel(sun, 16), 250);
    EXPECT_EQ(zenith >> 24, 0xFFu);
}

TEST(SkyContentTest, RainLoopsHaveNoSeamAndHeavierRainIsLouder)
{
    double previous = 0.0;
    for (int strength = 1; strength <= 3; ++strength)
    {
        const std::vector<int16> loop = SkyContent::RainLoop(strength);
        ASSERT_EQ(loop.size(), size_t(2 * SkyContent::kSoundRate));
        double sum = 0.0, step = 0.0;
        for (size_t i = 0; i < loop.size(); ++i)
        {
            sum += double(loop[i]) * loop[i];
            if (i > 0)
                step += std::fabs(double(loop[i]) - loop[i - 1]);
        }
        const double rms = std::sqrt(sum / double(loop.size()));
        const double typicalStep = step / double(loop.size() - 1);
        // The jump from the last sample back to the first is an ordinary one.
        EXPECT_LT(std::fabs(double(loop.back()) - loop.front()), 6.0 * typicalStep + 1.0) << strength;
        EXPECT_GT(rms, previous) << strength;
        previous = rms;
    }
    // Thunder ends in silence, so a clap never clicks off.
    for (int variant = 1; variant <= 6; ++variant)
        EXPECT_EQ(SkyContent::Thunder(variant).back(), 0) << variant;
}

TEST(SkyContentTest, EveryFileTheSceneLoadsIsMade)
{
    TempDir dir;
    std::string failure;
    ASSERT_TRUE(SkyContent::GenerateSkyContent(dir.Path() + "/", &failure)) << failure;
    for (const char* name :
         {"sky/default_front.tga", "sky/default_bottom.tga", "sky/clouds.tga", "effects_data/sandstorm.tga",
          "effects_data/snowflake.tga", "effects_data/raindrop.tga", "wire/wire.tga", "wire/wire_shadow.tga",
          "sounds/weather/rain1.wav", "sounds/weather/rain3.wav", "sounds/weather/thunder1.wav",
          "sounds/weather/thunder6.wav"})
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / name)) << name;
    GImage face;
    ASSERT_TRUE(face.LoadTGA((dir / "sky/default_top.tga").c_str(), "SkyContentTest"));
    EXPECT_EQ(face.Width, SkyContent::kSkyFaceSize);
    EXPECT_FALSE(SkyContent::GenerateSkyContent("/proc/no-such-place/", &failure));
    EXPECT_FALSE(failure.empty());
}

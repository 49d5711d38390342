// The system sound output through SDL's dummy driver (set for every test):
// the ring's free frames, its regions, and a driver that cannot open.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/Audio.h"

TEST(AudioOutput, OpensWithEachChannelCountOnAnEmptyRing)
{
    for (int channels : {2, 4, 6})
    {
        Platform::GAudioOutput output;
        ASSERT_TRUE(output.Open(channels)) << output.GetError();
        EXPECT_EQ(output.GetChannels(), channels);
        EXPECT_EQ(output.FramesFree(), Platform::GAudioOutput::kRingFrames);
        // Writing 6000 frames leaves at most the rest (the player may have taken some).
        Platform::GAudioOutput::GRegion region = output.Lock(6000);
        EXPECT_EQ(region.FirstFrames, 6000u);
        EXPECT_EQ(region.SecondFrames, 0u);
        output.Unlock(6000);
        EXPECT_LE(output.FramesFree(), Platform::GAudioOutput::kRingFrames);
        EXPECT_EQ(output.FramesFree() % 4, 0u);
        // More than is free is cut to what is free.
        region = output.Lock(Platform::GAudioOutput::kRingFrames);
        EXPECT_LE(region.FirstFrames + region.SecondFrames, output.FramesFree());
        output.Close();
        EXPECT_FALSE(output.IsOpen());
        EXPECT_EQ(output.FramesFree(), 0u);
    }
}

TEST(AudioOutput, ADriverThatDoesNotExistFailsToOpenWithAReason)
{
    const char* old = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = old != nullptr ? old : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Platform::GAudioOutput output;
    EXPECT_FALSE(output.Open(2));
    EXPECT_FALSE(output.GetError().empty());
    EXPECT_FALSE(output.IsOpen());
    if (old != nullptr)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

// The window's presentation of the game logic: a pause asked with the
// sounds and the video clock holds every sound where it is and stops the
// clock the game's videos follow; the end of the pause lets both go on.
// Without a sound system neither is touched. The clock reads a counter the
// test advances; the sounds are mixed on the test's thread.

#include <utility>

#include "core/time/VideoTimer.h"
#include "engine/SoundTestSupport.h"
#include "game/view/mission/ViewMission.h"
#include "support/FakeCounter.h"

namespace
{
constexpr uint64 kMixMicroseconds = 40000;

class ViewPresentationTest : public SoundTestBase
{
protected:
    void TearDown() override
    {
        GVideoTimerInstance = KeptVideoTimer;
        SoundTestBase::TearDown();
    }
    GVideoTimer* KeptVideoTimer = GVideoTimerInstance;
};

TEST_F(ViewPresentationTest, APauseHoldsTheSoundsAndTheVideoClockUntilTheGameGoesOn)
{
    FakeCounter counter;
    GVideoTimer video;
    GVideoTimerInstance = &video;
    AddSound("tone.wav", SineSamples(20000, 1, 44100), 1, 44100);
    const GSoundPrototypeHandle tone = Sound->LoadSoundPrototype("tone.wav");
    StartRecorder(nullptr);
    Sound->SetVolume(4, 1.0f);
    const GSoundHandle held = Sound->CreateSound2D(tone, 4, 1.0f, true, 0);
    // One stretch of play: whether the sound moved on, and the video
    // clock's milliseconds.
    auto play = [&]
    {
        const int offset = Sound->GetSoundParam(held);
        const uint32 before = video.GetTimeMs();
        MixFor(kMixMicroseconds);
        counter.AdvanceMs(40);
        return std::make_pair(Sound->GetSoundParam(held) != offset, video.GetTimeMs() - before);
    };
    GViewPresentation presentation;
    struct Step
    {
        const char* What;
        GISoundSys* System;
        bool Paused;
        bool SoundMoves;
        uint32 VideoMs;
    } const steps[] = {
        {"a pause without a sound system", nullptr, true, true, 40},
        {"paused", Sound, true, false, 0},
        {"still paused", Sound, true, false, 0},
        {"going on", Sound, false, true, 40},
        {"going on again", Sound, false, true, 40},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.What);
        presentation.Sound = step.System;
        presentation.FollowPause(step.Paused);
        const auto [moved, ms] = play();
        EXPECT_EQ(moved, step.SoundMoves);
        EXPECT_EQ(ms, step.VideoMs);
    }
    Sound->StopSound(held);
    Sound->ReleaseSound(held);
    Sound->ReleaseSoundPrototype(tone);
}
} // namespace

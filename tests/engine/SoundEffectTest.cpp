// The sound component against the real sound system (no mixer running):
// one sound per component from the first frame with a time step, 3D at the
// effect or 2D, paused while the effect is hidden, silent at alpha 0.1 or
// less, chosen evenly among the prototypes that loaded; a looping sound
// stops with the component, a one-shot sound is let go and plays on.

#include "EffectComponentTestSupport.h"
#include "SoundTestSupport.h"
#include "engine/effect/SoundEffect.h"
#include "engine/system/EngineEffectResources.h"

namespace
{
// Steps an effect that holds one sound component and reads back the record of the sound it
// started. SetUp gives the engine a real GSoundSys whose opener serves encoded files from Assets;
// Bang builds a component prototype, which the base fixture's Prototype and Start turn into a
// running effect. A test then advances time with Frame, takes the handle from Component and
// compares what Record copies out. Assets has to be filled before a prototype opens its files, and
// the sound system has to outlive the prototypes that hold its handles.
class SoundEffectTest : public EffectComponentTestBase
{
protected:
    void SetUp() override
    {
        EffectComponentTestBase::SetUp();
        Sound = new GSoundSys();
        Sound->SetAssetOpener([this](const char* name) -> GStream* {
            auto found = Assets.find(name);
            // An unknown name yields no stream; the tests use this to make a prototype file fail
            // to load.
            if (found == Assets.end())
                return nullptr;
            // Each opening gets its own copy of the bytes, so the map entry stays intact and the
            // same file can be opened again.
            void* block = GAlloc(found->second.size() + 1);
            std::memcpy(block, found->second.data(), found->second.size());
            return new GStreamBuffer2(block, uint32(found->second.size()));
        });
        // The names end in .wav, but the content is what EncodeOgg returns.
        for (const char* name : {"bang1.wav", "bang2.wav", "bang3.wav"})
            Assets[name] = EncodeOgg(SineSamples(400, 1, 22050), 1, 22050);
        Engine->GetEngineEffectResources().SetSoundSystem(Sound);
    }
    void TearDown() override
    {
        // Prototypes give their sounds back before the sound system goes.
        if (Scene != nullptr)
            Scene->DestroyAllEffects();
        if (Engine != nullptr)
            Engine->DestroyEffectPrototypes();
        // The engine lets go of the sound system before the fixture gives up its own reference at
        // the end.
        if (Engine != nullptr)
            Engine->GetEngineEffectResources().SetSoundSystem(nullptr);
        EffectComponentTestBase::TearDown();
        if (Sound != nullptr)
            Sound->Release();
    }
    static GPSoundEffect* Bang(std::initializer_list<const char*> files, float duration)
    {
        auto* sound = new GPSoundEffect();
        for (const char* name : files)
            sound->SoundFileNames.Add(GBaseString<char>(name));
        sound->Duration = duration;
        sound->Volume = 0.8f;
        return sound;
    }
    // Takes the first used slot. The cast holds because the effects in these tests contain nothing
    // but sound components; once the component has ended the result may be null, so fetch the
    // handle while it is live.
    static GSoundEffect* Component(GEffect* effect)
    {
        const int32 slot = effect->Components.FindNextUsed(-1);
        return slot >= 0 ? static_cast<GSoundEffect*>(effect->Components[slot]) : nullptr;
    }
    // The result is a snapshot: read it again after each Frame to see changes. A failed copy marks
    // the test as failed but lets it continue.
    GSound Record(uint32 handle)
    {
        GSound record{};
        EXPECT_TRUE(Sound->CopySound(GSoundHandle(handle), record));
        return record;
    }

    GSoundSys* Sound = nullptr;
    std::map<std::string, std::string> Assets;
};
} // namespace

TEST_F(SoundEffectTest, PositionalSoundFollowsTheEffectPausesWhileHiddenAndStopsWhenLooping)
{
    GPSoundEffect* prototype = Bang({"bang1.wav"}, 0.0f);
    prototype->Looping = true;
    prototype->MinRange = 3.0f;
    prototype->MaxRange = 90.0f;
    prototype->RelativePosition = GVector3(0.0f, 2.0f, 0.0f);
    GEffect* effect = Start(Prototype({prototype}));
    ASSERT_EQ(prototype->SoundHandles.GetCount(), 1);

    // A frame without a time step must not start the sound, so the handle is still 0.
    Frame(0.0);
    EXPECT_EQ(Component(effect)->Sound, 0u);
    EXPECT_EQ(Sound->GetSoundCount(), 0);

    Frame(0.1);
    const uint32 handle = Component(effect)->Sound;
    ASSERT_NE(handle, 0u);
    GSound s = Record(handle);
    EXPECT_EQ(s.Prototype.Value, prototype->SoundHandles[0]);
    EXPECT_EQ(s.Channel, 0);
    EXPECT_EQ(s.Positional, 1);
    EXPECT_EQ(s.Loop, 1);
    EXPECT_EQ(s.Paused, 0);
    EXPECT_FLOAT_EQ(s.Volume, 0.8f);
    EXPECT_FLOAT_EQ(s.MinDistance, 3.0f);
    EXPECT_FLOAT_EQ(s.MaxDistance, 90.0f);
    EXPECT_FLOAT_EQ(s.Position[1], 2.0f + 2.0f * Metre());

    // Moved, hidden and nearly transparent: follows, pauses, silent.
    effect->SetPosition(GVector3(7.0f, 0.0f, -4.0f));
    effect->SetVisible(false);
    effect->SetAlpha(0.1f);
    Frame(0.1);
    s = Record(handle);
    // The relative position has no x or z part, so these two equal the effect's own coordinates
    // exactly.
    EXPECT_EQ(s.Position[0], 7.0f);
    EXPECT_EQ(s.Position[2], -4.0f);
    EXPECT_EQ(s.Paused, 1);
    EXPECT_EQ(s.Volume, 0.0f);
    effect->SetVisible(true);
    effect->SetAlpha(0.5f);
    Frame(0.1);
    s = Record(handle);
    EXPECT_EQ(s.Paused, 0);
    EXPECT_FLOAT_EQ(s.Volume, 0.8f);
    // Hiding and showing went through the same sound; no second one was started.
    EXPECT_EQ(Sound->GetSoundCount(), 1);

    // Stopped: the component ends at its next frame; the loop stops at once.
    effect->Stop();
    Frame(0.1);
    EXPECT_EQ(effect->GetLiveComponentCount(), 0);
    // The handle can still be read after the component has let it go, which is how Held and
    // Playing are checked.
    s = Record(handle);
    EXPECT_EQ(s.Playing, 0);
    EXPECT_EQ(s.Held, 0);
    effect->Release();
}

TEST_F(SoundEffectTest, GlobalOneShotIgnoresThePositionAndPlaysOnAfterTheComponentEnds)
{
    GPSoundEffect* prototype = Bang({"bang2.wav"}, 0.2f);
    prototype->Positional = SE_GLOBAL;
    GEffect* effect = Start(Prototype({prototype}), GVector3(50.0f, 60.0f, 70.0f));
    // The duration is 0.2: this frame starts the sound, and the next one brings the time to 0.1 +
    // 0.1 and ends the component.
    Frame(0.1);
    const uint32 handle = Component(effect)->Sound;
    ASSERT_NE(handle, 0u);
    GSound s = Record(handle);
    EXPECT_EQ(s.Positional, 0);
    EXPECT_EQ(s.Loop, 0);
    EXPECT_EQ(s.Position[0], 0.0f);
    Frame(0.1);
    EXPECT_EQ(effect->GetLiveComponentCount(), 0);
    s = Record(handle);
    EXPECT_EQ(s.Held, 0);
    EXPECT_EQ(s.Playing, 1);
    effect->Release();
}

TEST_F(SoundEffectTest, SoundsAreChosenEvenlyAndMissingFilesEndTheComponentAtOnce)
{
    GPSoundEffect* prototype = Bang({"bang1.wav", "missing.wav", "bang2.wav", "bang3.wav"}, 0.0f);
    const uint32 handle = Prototype({prototype});
    ASSERT_EQ(prototype->SoundHandles.GetCount(), 3);
    // A fixed seed makes the 300 choices repeat from run to run. Three loaded sounds give about
    // 100 each, so the bound of 70 below leaves room for ordinary scatter.
    GSRand(11);
    std::vector<GEffect*> effects;
    for (int i = 0; i < 300; ++i)
        effects.push_back(Start(handle));
    Frame(0.1);
    std::map<uint32, int> chosen;
    for (GEffect* effect : effects)
    {
        ++chosen[Record(Component(effect)->Sound).Prototype.Value];
        effect->Kill();
        effect->Release();
    }
    ASSERT_EQ(chosen.size(), 3u);
    for (const auto& [prototypeHandle, count] : chosen)
        EXPECT_GT(count, 70) << prototypeHandle;

    // The duration of 5 would keep this component alive; with nothing loaded it ends at its first
    // frame, even one of zero length.
    GEffect* silent = Start(Prototype({Bang({"missing.wav", ""}, 5.0f)}));
    EXPECT_EQ(silent->GetLiveComponentCount(), 1);
    Frame(0.0);
    EXPECT_EQ(silent->GetLiveComponentCount(), 0);
    silent->Release();
}

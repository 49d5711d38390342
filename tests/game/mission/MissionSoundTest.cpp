// The mission's sounds through the real sound system: voice lengths for
// the dialog rule, voices that play, the speech clock.

#include <filesystem>
#include <fstream>

#include "../units/FakeUnitEngine.h"
#include "core/io/WaveHeader.h"
#include "engine/SoundTestSupport.h"
#include "game/mission/MissionSound.h"
#include "support/FakeTimer.h"

namespace
{
class MissionSoundTest : public SoundTestBase
{
};

// An engine whose font handle is its width per character: a line takes as
// many characters as fit. It records the fonts asked.
class MeasuringEngine : public FakeUnitEngine
{
public:
    std::vector<uint32> Fonts;
    int GetTextWidth(uint32 font, const GWChar*, int length) override
    {
        Fonts.push_back(font);
        return int(font) * length;
    }
    void BreakTextLine(GBaseString<GWChar>& line, uint32 font, int maxWidth, GBaseString<GWChar>& text) override
    {
        Fonts.push_back(font);
        const uint32 fit = uint32(std::max(1, maxWidth / int(font)));
        const uint32 take = std::min(fit, text.GetLength());
        line = GBaseString<GWChar>(text.CStr(), take);
        text = GBaseString<GWChar>(text.CStr() + take);
    }
};

TEST_F(MissionSoundTest, VoicesReachTheSoundSystemAndTheClockIsTheTimers)
{
    FakeTimer clock;
    const std::vector<int16> samples = SineSamples(22050 * 2, 1, 22050);
    AddSound("sounds/dialog/KEY_Radio.wav", samples, 1, 22050);
    // The length comes from the file's header in the game's folders (the
    // sound system's packed copy is only played).
    std::filesystem::create_directories(Dir / "sounds/dialog");
    uint8 header[kWaveHeaderSize];
    StoreWaveHeader(header, 1, 22050, 16, uint32(samples.size() * 2));
    std::ofstream(Dir / "sounds/dialog/KEY_Radio.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(header), kWaveHeaderSize)
        .write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
    GMissionSoundPresentation sound(Sound, clock.Timer);
    EXPECT_TRUE(sound.HasSound());
    float seconds = 0.0f;
    ASSERT_TRUE(sound.GetSoundLength("sounds/dialog/KEY_Radio.wav", seconds));
    EXPECT_NEAR(seconds, 2.0f, 0.01f);
    EXPECT_FALSE(sound.GetSoundLength("sounds/dialog/missing.wav", seconds));

    StartRecorder();
    sound.PlaySound2D("sounds/dialog/KEY_Radio.wav", 3);
    sound.PlaySound2D("sounds/dialog/missing.wav", 3);
    MixFor(100000);
    const std::vector<int16> mixed = Recorded();
    int16 loudest = 0;
    for (int16 sample : mixed)
        loudest = std::max<int16>(loudest, int16(std::abs(sample)));
    EXPECT_GT(loudest, 1000) << "the voice is heard";

    // Without a music stream the volume waits for one.
    sound.SetMusicVolume(0.3f);
    EXPECT_EQ(sound.GetMusicVolume(), 0.3f);

    const double before = sound.Now();
    clock.Timer.AddOffset(1500000);
    EXPECT_NEAR(sound.Now() - before, 1.5, 1e-6);
}

// The game view holds the music when the mission's end screens are left,
// lets it play on after a movie, and silences the dialog voice of a movie
// the player stops.
TEST_F(MissionSoundTest, MusicIsHeldAndPlaysOnAndTheDialogVoiceStops)
{
    FakeTimer clock;
    AddSound("music/track.wav", SineSamples(44100 * 4, 2, 44100), 2, 44100);
    AddSound("sounds/dialog/KEY_Radio.wav", SineSamples(22050 * 4, 1, 22050), 1, 22050);
    Sound->PreloadStreamingSound("music/track.wav");
    StartRecorder(nullptr);
    auto loudest = [this]()
    {
        Sound->Record2("part.wav");
        MixFor(100000);
        int16 peak = 0;
        for (int16 sample : Recorded("part.wav"))
            peak = std::max<int16>(peak, int16(std::abs(sample)));
        return peak;
    };
    {
        GMissionSoundPresentation sound(Sound, clock.Timer);
        // Without a music stream or a voice the switches do nothing.
        sound.PauseMusic();
        sound.ResumeMusic();
        sound.StopDialogSound();
        EXPECT_LT(loudest(), 100);

        sound.SetMusicVolume(1.0f);
        sound.StartMusicTrack("music/track.wav");
        struct Step
        {
            const char* Name;
            void (GMissionSoundPresentation::*Act)();
            bool Heard;
        } const steps[] = {
            {"held", &GMissionSoundPresentation::PauseMusic, false},
            {"held again", &GMissionSoundPresentation::PauseMusic, false},
            {"played on", &GMissionSoundPresentation::ResumeMusic, true},
        };
        EXPECT_GT(loudest(), 1000) << "the track plays";
        for (const Step& step : steps)
        {
            (sound.*step.Act)();
            EXPECT_EQ(loudest() > 1000, step.Heard) << step.Name;
            // A held track is still the play list's current one.
            EXPECT_TRUE(sound.IsMusicTrackPlaying()) << step.Name;
        }

        sound.PauseMusic();
        sound.PlaySound2D("sounds/dialog/KEY_Radio.wav", 3);
        EXPECT_GT(loudest(), 1000) << "the voice plays";
        sound.StopDialogSound();
        EXPECT_LT(loudest(), 100) << "the voice is stopped";
        sound.StopDialogSound();
    }
    Sound->UnloadStreamingSound("music/track.wav");
}

// The game view gives the mission its text fonts at map load: texts are
// measured and broken in the regular one, bold ones in the bold one (the
// regular one when there is none); before, one text is one line.
TEST_F(MissionSoundTest, TextsAreBrokenInTheFontsTheViewGave)
{
    FakeTimer clock;
    MeasuringEngine engine;
    GMissionSoundPresentation shown(nullptr, clock.Timer);
    const GMissionText text(u"abcdef");
    std::vector<GMissionText> lines;
    shown.WrapText(text, 6, false, lines);
    EXPECT_EQ(lines, std::vector<GMissionText>{text}) << "no font yet";
    EXPECT_TRUE(engine.Fonts.empty());
    struct Case
    {
        const char* What;
        uint32 Bold;
        bool AsBold;
        std::vector<std::u16string> Lines;
        uint32 Font;
    } const cases[] = {
        {"regular, 2 pixels a character", 5, false, {u"abc", u"def"}, 2},
        {"bold, 5 pixels a character", 5, true, {u"a", u"b", u"c", u"d", u"e", u"f"}, 5},
        {"bold without a bold font", 0, true, {u"abc", u"def"}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        shown.SetTextFonts(&engine, 2, c.Bold);
        engine.Fonts.clear();
        lines.clear();
        shown.WrapText(text, 6, c.AsBold, lines);
        std::vector<std::u16string> got;
        for (const GMissionText& line : lines)
            got.emplace_back(line.CStr());
        EXPECT_EQ(got, c.Lines);
        EXPECT_EQ(engine.Fonts, std::vector<uint32>(c.Lines.size(), c.Font));
    }
    EXPECT_EQ(shown.TextWidth(text), 12);
}
} // namespace

#pragma once
// The mission's presentation in a window: speech and dialog voices played
// once through the sound system, the music stream's volume, the core
// timer's clock for speech time-outs, and text broken into lines by the
// engine's font measures. Voice lengths come from the files' headers, as
// in the headless runner (the dialog rule makes lock-step frames of them).
// Without a sound system it is silent; without a font its text is laid out
// as without a screen.

#include "engine/sound/SoundSys.h"
#include "game/mission/Mission.h"

class GIEngine;
class GTimer;

class GMissionSoundPresentation : public GMissionPresentationWithoutScreen
{
public:
    GMissionSoundPresentation(GISoundSys* sound, const GTimer& clock) : Sound(sound), Clock(clock) {}

    bool HasSound() override { return Sound != nullptr; }
    void PlaySound2D(const char* path, int32 group) override;
    void PlaySound3D(const char* path, float x, float y, float z) override;
    void SetMusicVolume(float volume) override;
    double Now() override;

    // The stream the per-frame update plays the play list on (0: none);
    // it gets the current volume at once.
    void SetMusicStream(GStreamingHandle stream);
    GStreamingHandle GetMusicStream() const { return MusicStream; }
    void StartMusicTrack(const char* path) override;
    bool IsMusicTrackPlaying() override;
    void PauseMusic() override;
    void ResumeMusic() override;
    void StopDialogSound() override;
    ~GMissionSoundPresentation() override;
    float GetMusicVolume() const { return MusicVolume; }
    // The fonts of the mission's texts (bold 0: the regular one).
    void SetTextFonts(GIEngine* engine, uint32 font, uint32 boldFont);
    void WrapText(const GMissionText& text, int32 width, bool bold, std::vector<GMissionText>& lines) override;
    int32 TextWidth(const GMissionText& text) override;

private:
    GISoundSys* Sound;
    GIEngine* Engine = nullptr;
    uint32 Font = 0, BoldFont = 0;
    const GTimer& Clock;
    GStreamingHandle MusicStream{};
    // The last dialog voice, held so that it can be stopped; released when
    // the next one starts and with this object.
    GSoundHandle DialogVoice{};
    // The stream was made by StartMusicTrack (and goes with it).
    bool OwnsStream = false;
    float MusicVolume = 0.0f;
};

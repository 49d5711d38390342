/*
 * Plays the mission's speech, dialog voices and music through the sound system, and measures and
 * breaks its text with the engine's fonts. One-shot sounds load a prototype, play it and release
 * it within one call, while the newest dialog voice and the music stream stay behind as handles
 * that later calls stop, pause or fade. OwnsStream records whether the stream was created here and
 * so must be destroyed here. SetTextFonts has to supply an engine and a font before text is laid
 * out with real measures; until then the base class does it.
 */
#include "game/mission/MissionSound.h"

#include "core/time/Timer.h"
#include "engine/include/IEngine.h"

namespace
{
// Speech at full volume is heard from 10 to 60 world units.
constexpr float kSpeechNear = 10.0f;
constexpr float kSpeechFar = 60.0f;
constexpr int kSpeech3DGroup = 1;
constexpr int kDialogGroup = 3;
} // namespace

void GMissionSoundPresentation::PlaySound2D(const char* path, int32 group)
{
    if (Sound == nullptr)
        return;
    const GSoundPrototypeHandle prototype = Sound->LoadSoundPrototype(path);
    if (prototype.IsNone())
        return;
    // Dialog voices are created with a handle so that StopDialogSound can reach them; other groups
    // are played without one and cannot be stopped from here.
    if (group == kDialogGroup)
    {
        // Only the newest voice can still be stopped: the one before plays
        // out on its own.
        if (!DialogVoice.IsNone())
            Sound->ReleaseSound(DialogVoice);
        DialogVoice = Sound->CreateSound2D(prototype, group, 1.0f, false, 0);
    }
    else
        Sound->PlaySound2D(prototype, group, 1.0f, false, 0);
    Sound->ReleaseSoundPrototype(prototype);
}

void GMissionSoundPresentation::StopDialogSound()
{
    // The handle is kept after the stop; the next dialog voice or the destructor releases it.
    if (Sound != nullptr && !DialogVoice.IsNone() && Sound->IsSoundPlaying(DialogVoice))
        Sound->StopSound(DialogVoice);
}

void GMissionSoundPresentation::PlaySound3D(const char* path, float x, float y, float z)
{
    if (Sound == nullptr)
        return;
    const GSoundPrototypeHandle prototype = Sound->LoadSoundPrototype(path);
    if (prototype.IsNone())
        return;
    Sound->PlaySound3D(prototype, kSpeech3DGroup, GVector3(x, y, z), 1.0f, kSpeechNear, kSpeechFar, false, 0);
    Sound->ReleaseSoundPrototype(prototype);
}

void GMissionSoundPresentation::SetMusicVolume(float volume)
{
    MusicVolume = volume;
    if (!MusicStream.IsNone())
        Sound->SetStreamingSoundVolume(MusicStream, volume);
}

void GMissionSoundPresentation::SetMusicStream(GStreamingHandle stream)
{
    MusicStream = stream;
    OwnsStream = false;
    // Hands the stored volume to the new stream, so a volume set while there was no stream still
    // takes effect.
    SetMusicVolume(MusicVolume);
}

void GMissionSoundPresentation::StartMusicTrack(const char* path)
{
    if (Sound == nullptr)
        return;
    // Must come before SetMusicStream, which overwrites the handle and clears OwnsStream.
    if (OwnsStream && !MusicStream.IsNone())
        Sound->DestroyStreamingSound(MusicStream);
    SetMusicStream(Sound->CreateStreamingSound(path, 1.0f, false, true));
    // Set last because SetMusicStream has just cleared it.
    OwnsStream = true;
}

bool GMissionSoundPresentation::IsMusicTrackPlaying()
{
    return !MusicStream.IsNone() && Sound->IsStreamingSoundPlaying(MusicStream);
}

void GMissionSoundPresentation::PauseMusic()
{
    // Pausing is the resume call with false, so the stream and its handle stay in place.
    if (Sound != nullptr && !MusicStream.IsNone())
        Sound->ResumeStreamingSound(MusicStream, false);
}

void GMissionSoundPresentation::ResumeMusic()
{
    if (Sound != nullptr && !MusicStream.IsNone())
        Sound->ResumeStreamingSound(MusicStream, true);
}

GMissionSoundPresentation::~GMissionSoundPresentation()
{
    // The sound system has to outlive this object while a voice or an owned stream is held.
    if (!DialogVoice.IsNone())
        Sound->ReleaseSound(DialogVoice);
    if (OwnsStream && !MusicStream.IsNone())
        Sound->DestroyStreamingSound(MusicStream);
}

double GMissionSoundPresentation::Now()
{
    return Clock.GetTime();
}

void GMissionSoundPresentation::SetTextFonts(GIEngine* engine, uint32 font, uint32 boldFont)
{
    Engine = engine;
    Font = font;
    BoldFont = boldFont != 0 ? boldFont : font;
}

void GMissionSoundPresentation::WrapText(const GMissionText& text, int32 width, bool bold,
                                         std::vector<GMissionText>& lines)
{
    if (Engine == nullptr || Font == 0)
    {
        GMissionPresentationWithoutScreen::WrapText(text, width, bold, lines);
        return;
    }
    // The engine's break: at spaces and line feeds; a word wider than the
    // line keeps a line of its own.
    GMissionText rest = text;
    // The loop ends only because BreakTextLine takes the text of each line out of rest.
    while (rest.GetLength() > 0)
    {
        GMissionText line;
        Engine->BreakTextLine(line, bold ? BoldFont : Font, width, rest);
        lines.push_back(line);
    }
}

int32 GMissionSoundPresentation::TextWidth(const GMissionText& text)
{
    if (Engine == nullptr || Font == 0)
        return GMissionPresentationWithoutScreen::TextWidth(text);
    return Engine->GetTextWidth(Font, text.CStr(), int(text.GetLength()));
}

/*
 * Loads the sounds named by a prototype and plays one of them for each live component.
 * LoadResources gathers the usable handles, OnUpdate picks one on the first frame that has a time
 * step and then keeps its position, volume and pause state up to date, and the destructor lets it
 * go. The component reads its prototype to the end, even in its destructor, so the prototype must
 * outlive it.
 */
#include "engine/effect/SoundEffect.h"

#include "engine/effect/ComponentPlacement.h"
#include "engine/effect/Effect.h"
#include "engine/effect/EffectRandom.h"
#include "engine/effect/EffectResources.h"
#include "engine/effect/EffectSite.h"

namespace
{
// At or below this effect alpha the sound plays silently.
constexpr float kSoundEffectAudibleAlpha = 0.1f;
} // namespace

// ---------------------------------------------------------------------------
// Prototype.

GPSoundEffect::~GPSoundEffect()
{
    // ReleaseResources empties the handle list, so an earlier call leaves nothing to release
    // twice.
    ReleaseResources();
}

GEffectComponent* GPSoundEffect::CreateInstance(GIEffectSite* scene, GEffect* effect, int32 index) const
{
    return new GSoundEffect(scene, this, effect, index);
}

void GPSoundEffect::LoadResources()
{
    // The old handles are dropped, not released: ReleaseResources must come first if sounds are
    // already loaded.
    SoundHandles.Clear();
    GIEffectResources* resources = GetEffectResources();
    if (resources == nullptr || !resources->HasEffectSound())
        return;
    for (const GBaseString<char>& name : SoundFileNames)
    {
        if (name.IsEmpty())
            continue;
        // Only handles other than 0 are kept, so OnUpdate can pick any entry. If the second of
        // three names fails, the list holds the first and the third.
        if (const uint32 sound = resources->LoadEffectSoundPrototype(name.CStr()); sound != 0)
            SoundHandles.Add(sound);
    }
}

void GPSoundEffect::ReleaseResources()
{
    if (GIEffectResources* resources = GetEffectResources())
        for (uint32 sound : SoundHandles)
            resources->ReleaseEffectSoundPrototype(sound);
    SoundHandles.Clear();
}

// ---------------------------------------------------------------------------
// Live component.

GSoundEffect::GSoundEffect(GIEffectSite* scene, const GPSoundEffect* prototype, GEffect* effect, int32 index)
    : GEffectComponent(scene, prototype, effect, index), SoundPrototype(prototype)
{
}

GSoundEffect::~GSoundEffect()
{
    // No sound was ever started, for example when no frame had a time step.
    if (Sound == 0)
        return;
    if (GIEffectResources* resources = GetEffectResources())
    {
        if (SoundPrototype->Looping)
            resources->StopEffectSound(Sound);
        resources->ReleaseEffectSound(Sound);
    }
}

bool GSoundEffect::OnUpdate(GIViewport*)
{
    const GPSoundEffect& p = *SoundPrototype;
    GIEffectResources* resources = GetEffectResources();
    if (p.SoundHandles.IsEmpty() || resources == nullptr)
        return false;
    const float dt = Scene->GetEffectFrameSeconds();
    // A frame without a time step changes nothing: no sound is started, moved, paused or resumed.
    if (dt == 0.0f)
        return !Stopped;
    Elapsed += dt;
    const GVector3 position = PlaceEffectComponent(*Effect, p.Relative, p.RelativePosition, Scene->GetEffectMetreScale());
    // A switch, not a fade: alpha 0.1 gives 0 and 0.11 gives the full Volume. The sound runs on
    // while silent.
    const float volume = Effect->Alpha > kSoundEffectAudibleAlpha ? p.Volume : 0.0f;

    // If creation gives 0, the next step tries again with a new random pick.
    if (Sound == 0)
    {
        const uint32 chosen = p.SoundHandles[int32(GRandomInt(uint32(p.SoundHandles.GetCount())))];
        if (p.Positional == SE_POSITIONAL)
            Sound = resources->CreateEffectSound3D(chosen, position, volume, p.MinRange, p.MaxRange, p.Looping);
        else if (p.Positional == SE_GLOBAL)
            Sound = resources->CreateEffectSound2D(chosen, volume, p.Looping);
    }
    if (Sound != 0)
    {
        if (p.Positional == SE_POSITIONAL)
            resources->SetEffectSoundPosition(Sound, position);
        resources->SetEffectSoundVolume(Sound, volume);
        if (Effect->Visible)
            resources->ResumeEffectSound(Sound);
        else
            resources->PauseEffectSound(Sound);
    }
    // A Duration of 0 or less sets no limit. Elapsed also grows while the effect is hidden. A
    // Duration of 2 with steps of 0.5 ends on the fourth step.
    if (p.Duration > 0.0f && Elapsed >= p.Duration)
        return false;
    return !Stopped;
}

// ---------------------------------------------------------------------------
// Class records.

G_RTTI_DESCRIBE_ENUM(GPSoundEffectPositional)
{
    G_RTTI_VALUE(SE_POSITIONAL, "Positional");
    G_RTTI_VALUE(SE_GLOBAL, "Global");
}

G_RTTI_DESCRIBE(GPSoundEffect)
{
    rtti.Base<GPEffectComponent>();
    G_RTTI_MEMBER(Relative);
    G_RTTI_MEMBER(RelativePosition);
    G_RTTI_MEMBER(SoundFileNames, GRTTIKind::SoundFileName);
    G_RTTI_MEMBER(Positional);
    G_RTTI_MEMBER(Looping);
    G_RTTI_MEMBER(Volume).Range(0, 0, 0.5);
    G_RTTI_MEMBER(MinRange, GRTTIKind::FloatM);
    G_RTTI_MEMBER(MaxRange, GRTTIKind::FloatM);
}

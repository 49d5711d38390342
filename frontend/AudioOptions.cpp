/*
 * Ties the controls of the sound page to the audio fields of the current profile and to the
 * running sound system. Draw carries the fields into the controls; OnCommand carries a changed
 * control back into its field, passes it to the sound system when there is one, and saves the
 * profile at its end. The volume table serves both directions, so a slider added there also needs
 * a case label in OnCommand.
 */
#include "frontend/AudioOptions.h"

#include "gui/Button.h"
#include "frontend/Settings.h"
#include "gui/CheckBox.h"
#include "gui/DropList.h"
#include "gui/Slider.h"
#include "platform/Events.h"

namespace
{
// The channels each volume slider sets.
struct GVolumeChannels
{
    int32 Slider;
    float GProfile::*Field;
    int Channels[3];
    // How many entries of Channels count. The rest are filled with 0, which is itself a real
    // channel (ChannelEffects), so a count too high would also change the effects volume.
    int Count;
};
constexpr GVolumeChannels kVolumes[] = {
    {GAudioOptions::SliderMusic, &GProfile::MusicVolume, {GAudioOptions::ChannelMusic}, 1},
    {GAudioOptions::SliderEffects,
     &GProfile::EffectVolume,
     {GAudioOptions::ChannelEffects, GAudioOptions::ChannelInterface},
     2},
    {GAudioOptions::SliderVoices,
     &GProfile::VoiceVolume,
     {GAudioOptions::ChannelVoice1, GAudioOptions::ChannelVoice2, GAudioOptions::ChannelVoice3},
     3},
};

void ApplyVolume(GIProfileSound& sound, const GVolumeChannels& volume, float value)
{
    for (int i = 0; i < volume.Count; ++i)
        sound.SetVolume(volume.Channels[i], value);
}

void ApplyReverseStereo(GIProfileSound& sound, bool reverse)
{
    // The bit is cleared first and set again only when asked, so the other device flags survive
    // and turning the option off really removes it.
    uint32 flags = sound.GetDeviceType() & ~kSoundReverseStereo;
    if (reverse)
        flags |= kSoundReverseStereo;
    sound.SetDeviceType(flags);
}

// Gives -1 for no sender or for a widget that is not a direct child of the form; OnCommand then
// ends in its default case and reports the command as not handled.
int32 IdOf(GForm* form, GWidget* sender)
{
    return sender != nullptr && sender->GetParent() == form ? sender->GetIdentifier() : -1;
}
} // namespace

GAudioOptions::GAudioOptions(GWidget* parent, GForm* owner)
{
    parent->InsertChild(this);
    // The controls come from the form file, so this has to run before Draw and the calls below,
    // which use them without a null test.
    CreateFromFile(11, 87, kFormFile, owner);
    Draw();
    GetChild(HiddenFirst)->Show(false);
    GetChild(HiddenSecond)->Show(false);
    GetChild(CheckEnvironment)->Show(false);
}

int GAudioOptions::OutputChannels(int32 speakers)
{
    return speakers == SPEAK_QUAD ? 3 : speakers == SPEAK_51 ? 5 : 2;
}

bool GAudioOptions::CloseOnEscape(GForm& page, uint32 virtualKey)
{
    if (virtualKey != Platform::VkEscape)
        return false;
    page.SendCommand(Cmd::CloseOptions, 0);
    return true;
}

bool GAudioOptions::OnKeyDown(uint32 virtualKey, int) { return CloseOnEscape(*this, virtualKey); }

void GAudioOptions::Draw()
{
    const GProfile& options = GetCurrentOptions();
    for (const GVolumeChannels& volume : kVolumes)
    {
        auto* slider = GetControl<GSliderH>(volume.Slider);
        // The stored volume is a share of the slider's range and the position is cut to a whole
        // number: a maximum of 10 and a volume of 0.55 give position 5.
        slider->SetValue(int32(float(slider->GetMaxValue()) * (options.*volume.Field)));
    }
    GetControl<GDropList>(DropSpeakers)->SetSelection(int32(options.Speakers));
    GetControl<GCheckBox>(CheckEnvironment)->SetChecked(options.Environment);
    GetControl<GCheckBox>(CheckReverseStereo)->SetChecked(options.ReverseStereo);
    GForm::Draw();
}

bool GAudioOptions::OnCommand(GWidget* sender, uint32 code, uint32 parameter)
{
    GProfile& options = GetCurrentOptions();
    GSettings& settings = GetSettings();
    GIProfileSound* sound = settings.GetProfileSound();
    const int32 id = IdOf(this, sender);
    bool changed = false;
    switch (id)
    {
    case SliderMusic:
    case SliderEffects:
    case SliderVoices:
        // Other slider codes are taken as handled but change and save nothing.
        if (code != SliderCode::Settled && code != SliderCode::Tracking)
            return true;
        for (const GVolumeChannels& volume : kVolumes)
        {
            if (volume.Slider != id)
                continue;
            const int32 maximum = static_cast<GSliderH*>(sender)->GetMaxValue();
            // A slider without range keeps the field (no division by zero).
            if (maximum <= 0)
                return true;
            // The inverse of Draw: position 30 on a slider of maximum 120 stores 0.25.
            options.*volume.Field = float(int32(parameter)) / float(maximum);
            if (sound != nullptr)
                ApplyVolume(*sound, volume, options.*volume.Field);
        }
        changed = true;
        break;
    case CheckReverseStereo:
        if (code != ButtonCode::Click)
            return true;
        options.ReverseStereo = static_cast<GCheckBox*>(sender)->IsChecked();
        if (sound != nullptr)
            ApplyReverseStereo(*sound, options.ReverseStereo);
        changed = true;
        break;
    case ButtonDefaults:
        if (code != ButtonCode::Click)
            return true;
        // The fields are reset first, because the sound calls and Draw below read the new values
        // from them.
        options.ResetAudioOptions();
        if (sound != nullptr)
        {
            for (const GVolumeChannels& volume : kVolumes)
                ApplyVolume(*sound, volume, options.*volume.Field);
            sound->SetOutputFormat(OutputChannels(options.Speakers));
            ApplyReverseStereo(*sound, options.ReverseStereo);
        }
        Draw();
        changed = true;
        break;
    case DropSpeakers:
        if (code != DropListCode::Picked)
            return true;
        // The selected index is used directly as the enum value, so the list's items must stand in
        // the order of GSpeaker.
        options.Speakers = GSpeaker(GetControl<GDropList>(DropSpeakers)->GetSelection());
        if (sound != nullptr)
            sound->SetOutputFormat(OutputChannels(options.Speakers));
        changed = true;
        break;
    case CheckEnvironment:
        if (code != ButtonCode::Click)
            return true;
        options.Environment = static_cast<GCheckBox*>(sender)->IsChecked();
        changed = true;
        break;
    default:
        return false;
    }
    if (changed)
        settings.SaveCurrentProfile();
    return true;
}

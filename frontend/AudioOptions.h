#pragma once
// GAudioOptions: the sound page of the options menu. Three volume sliders,
// the speaker layout, reverse stereo and a defaults button; every change
// goes at once into the current options, is applied to the running sound
// system (when there is one) and the profile file is saved. There is no OK
// or Cancel. Escape posts "DMO0" (closing the page is the owner's affair).

#include "frontend/Commands.h"
#include "gui/Form.h"

class GAudioOptions : public GForm
{
public:
    enum : int32
    {
        SliderMusic = 0,
        SliderEffects = 2,
        SliderVoices = 4,
        CheckReverseStereo = 6,
        ButtonDefaults = 7,
        DropSpeakers = 10,
        CheckEnvironment = 11,
        HiddenFirst = 12,
        HiddenSecond = 13,
    };
    // The sound system's volume channels.
    enum : int
    {
        ChannelEffects = 0,
        ChannelVoice1 = 1,
        ChannelVoice2 = 2,
        ChannelVoice3 = 3,
        ChannelInterface = 4,
        ChannelMusic = 5,
    };
    static constexpr const char* kFormFile = "menu/forms/SoundOptions.form";

    GAudioOptions(GWidget* parent, GForm* owner);

    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
    // Fills the controls from the current options.
    void Draw() override;

    // The Escape of the audio and graphics pages: posts "DMO0" (true);
    // other keys are not handled.
    static bool CloseOnEscape(GForm& page, uint32 virtualKey);
    // Output channels of a speaker layout: 3 quadraphonic, 5 for 5.1, else 2.
    static int OutputChannels(int32 speakers);
};

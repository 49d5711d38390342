/*
 * Builds the display text of a key binding by joining the platform's names for its modifiers and
 * its key.
 */
#include <string>

#include "frontend/Hotkeys.h"
#include "platform/Events.h"

GBaseString<GWChar> FormatHotkeyText(const GHotkey& hotkey)
{
    // The modifier names do not tell left from right.
    static const struct
    {
        uint8 Bit;
        int Scancode;
    } kModifiers[] = {{HOTKEY_SHIFT, 0x2A}, {HOTKEY_CTRL, 0x1D}, {HOTKEY_ALT, 0x38}};
    std::u16string text;
    for (const auto& modifier : kModifiers)
        if ((hotkey.BaseCombo & modifier.Bit) != 0)
            text += Platform::GetKeyName(modifier.Scancode) + u" + ";
    // The mask keeps nine bits: the set-1 code and the 0x100 extended flag.
    text += Platform::GetKeyName(int(hotkey.BaseScancode & 0x1FF));
    return GBaseString<GWChar>(text.c_str());
}

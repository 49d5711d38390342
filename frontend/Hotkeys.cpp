/*
 * Supplies the default key bindings and the tests that decide whether a key press fires a binding
 * or two bindings clash, plus the text shown for a binding. Both tests first require equal scan
 * codes and then compare modifier bits, with Ignore removing the modifiers that do not matter. The
 * slot number of a binding is its row position in the table, and nothing else ties the two
 * together.
 */
#include "frontend/Hotkeys.h"

#include <string>

#include "platform/Events.h"

// A field added to GHotkey needs its own line here, or code that works through the RTTI
// description does not see it.
G_RTTI_DESCRIBE(GHotkey)
{
    G_RTTI_MEMBER(BaseScancode);
    G_RTTI_MEMBER(BaseCombo);
    G_RTTI_MEMBER(Ignore);
    G_RTTI_MEMBER(Flags);
}

namespace
{
// Short names for the Combo, Ignore and Flags columns below. SC is 1 | 2 = 3, so such a row
// accepts Shift, Ctrl, both or neither.
constexpr uint8 S = HOTKEY_SHIFT;
constexpr uint8 C = HOTKEY_CTRL;
constexpr uint8 SC = HOTKEY_SHIFT | HOTKEY_CTRL;
constexpr uint8 ALL = HOTKEY_ALL_MODIFIERS;
constexpr uint8 FIX = HOTKEY_FIXED;
constexpr uint8 OFF = HOTKEY_DISABLED;
} // namespace

// Row order is the contract: HOTKEY_SLOT_FORM_LINE = 56 must stay the "KEY_Tooltip_FormLine" row
// and HOTKEY_SLOT_VIEWMODE = 100 the last one. Inserting or removing a row in the middle shifts
// every later slot. Too many rows fail to compile, but a missing one does not: the array is then
// filled up with a zeroed row at the end.
const GHotkeyDefault kDefaultHotkeys[kHotkeyCount] = {
    {nullptr, 0, 0, 0, 0},
    {nullptr, 0x1D, 0, 0, FIX},  // Left Ctrl
    {nullptr, 0x2A, 0, 0, FIX},  // Left Shift
    {nullptr, 0x38, 0, 0, FIX},  // Left Alt
    {nullptr, 0x11D, 0, 0, FIX}, // Right Ctrl
    {nullptr, 0x36, 0, 0, FIX},  // Right Shift
    {nullptr, 0x138, 0, 0, FIX}, // Right Alt
    {"KEY_HK_General", 0x1, 0, 0, FIX},
    {"KEY_HK_Chat", 0x1C, 0, ALL, FIX},
    {"KEY_HK_Quick save", 0x40, 0, 0, 0},
    {"KEY_HK_Quick load", 0x43, 0, 0, 0},
    {"KEY_HK_Pause", 0x39, 0, 0, 0},
    {nullptr, 0x45, 0, 0, OFF}, // Pause
    {"KEY_HK_Normal speed", 0x24, 0, 0, 0},
    {"KEY_HK_Double speed", 0x25, 0, 0, 0},
    {nullptr, 0x26, 0, 0, OFF}, // L
    {"KEY_HK_Camera handling", 0x14B, 0, 0, 0},
    {"KEY_HK_Move camera right", 0x14D, 0, 0, 0},
    {"KEY_HK_Move camera forward", 0x148, 0, 0, 0},
    {"KEY_HK_Move camera backward", 0x150, 0, 0, 0},
    {"KEY_HK_Zoom in", 0x152, 0, 0, 0},
    {nullptr, 0x4A, 0, 0, 0}, // keypad minus
    {"KEY_HK_Zoom out", 0x149, 0, 0, 0},
    {nullptr, 0x4E, 0, 0, 0}, // keypad plus
    {"KEY_HK_Rotate camera left", 0x153, 0, 0, 0},
    {"KEY_HK_Rotate camera right", 0x151, 0, 0, 0},
    {"KEY_HK_Tilt camera down", 0x147, 0, 0, 0},
    {"KEY_HK_Tilt camera up", 0x14F, 0, 0, 0},
    {"KEY_HK_Direct control", 0x48, 0, 0, 0},
    {"KEY_HK_Move backward", 0x4C, 0, 0, 0},
    {"KEY_HK_Turn left", 0x4B, 0, 0, 0},
    {"KEY_HK_Turn right", 0x4D, 0, 0, 0},
    {"KEY_HK_Strafe left", 0x4F, 0, 0, 0},
    {"KEY_HK_Strafe right", 0x51, 0, 0, 0},
    {nullptr, 0x3B, 0, 0, OFF}, // F1
    {nullptr, 0x41, C, 0, OFF}, // Ctrl+F7
    {nullptr, 0x41, S, 0, OFF}, // Shift+F7
    {nullptr, 0x41, 0, 0, OFF}, // F7
    {nullptr, 0x57, 0, 0, 0},   // F11
    {nullptr, 0x3B, C, 0, 0},   // Ctrl+F1
    {nullptr, 0x3C, C, 0, 0},   // Ctrl+F2
    {nullptr, 0x3C, 0, 0, OFF}, // F2
    {nullptr, 0x3C, S, 0, OFF}, // Shift+F2
    {nullptr, 0x3D, 0, 0, OFF}, // F3
    {nullptr, 0x3E, 0, 0, OFF}, // F4
    {nullptr, 0x44, 0, ALL, OFF}, // F10
    {nullptr, 0x58, 0, ALL, 0},   // F12
    {"KEY_HK_Group handling", 0x2, 0, SC, 0},
    {"KEY_HK_Group 2", 0x3, 0, SC, 0},
    {"KEY_HK_Group 3", 0x4, 0, SC, 0},
    {"KEY_HK_Group 4", 0x5, 0, SC, 0},
    {"KEY_HK_Group 5", 0x6, 0, SC, 0},
    {"KEY_HK_Group 6", 0x7, 0, SC, 0},
    {"KEY_HK_Group 7", 0x8, 0, SC, 0},
    {"KEY_HK_Group 8", 0x9, 0, SC, 0},
    {"KEY_HK_Group 9", 0xA, 0, SC, 0},
    {"KEY_Tooltip_FormLine", 0x24, C, 0, 0},
    {"KEY_Tooltip_FormBlock", 0x25, C, 0, 0},
    {"KEY_Tooltip_FormFree", 0x26, C, 0, 0},
    {nullptr, 0, 0, 0, 0},
    {"KEY_HK_Commands", 0x32, 0, S, 0},
    {"KEY_HK_Move backward", 0x30, 0, S, 0},
    {"KEY_HK_Stop", 0x1F, 0, S, 0},
    {"KEY_HK_Attack", 0x1E, 0, S, 0},
    {"KEY_HK_Attack ground", 0x22, 0, S, 0},
    {"KEY_HK_Heal", 0x23, 0, S, 0},
    {"KEY_HK_Supply", 0x13, 0, S, 0},
    {"KEY_HK_Unload passengers", 0x19, 0, S, 0},
    {"KEY_HK_Unload", 0x16, 0, S, 0},
    {"KEY_HK_Order reinforcements", 0x18, 0, 0, 0},
    {"KEY_HK_Toggle free/hold move", 0x12, 0, S, 0},
    {"KEY_HK_Toggle free/hold fire", 0x11, 0, S, 0},
    {"KEY_HK_Toggle stand/prown", 0x10, 0, S, 0},
    {"KEY_HK_Toggle hide gunners", 0x21, 0, S, 0},
    {"KEY_HK_Take off/land", 0x14, 0, S, 0},
    {"KEY_HK_Toggle supply/mobile", 0x2C, 0, S, 0},
    {"KEY_HK_Toggle artillery/mobile", 0x2D, 0, S, 0},
    {"KEY_Tooltip_CastSmoke", 0x2E, 0, S, 0},
    {"KEY_HK_Gears", 0x20, 0, S, 0},
    {"KEY_HK_Equip", 0x17, 0, S, 0},
    {"KEY_HK_Use gas grenade", 0x1E, C, S, 0},
    {"KEY_HK_Use hand grenade", 0x1F, C, S, 0},
    {"KEY_HK_Use molotov coctail", 0x20, C, S, 0},
    {"KEY_HK_Use tankmine", 0x2D, C, S, 0},
    {"KEY_HK_Fire AA missile", 0x10, C, S, 0},
    {"KEY_HK_Fire AT missile", 0x11, C, S, 0},
    {nullptr, 0x2C, C, S, 0}, // Ctrl+Z
    {"KEY_HK_Fire grenade launcher", 0x12, C, S, 0},
    {"KEY_HK_Use C4", 0, 0, 0, 0},
    {"KEY_HK_Use Thermite", 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0},
    {"KEY_HK_Misc", 0x3F, 0, 0, 0},
    {"KEY_HK_Capture screenshot without GUI", 0x3F, S, 0, 0},
    {"KEY_GUI_ObjectivesBtn", 0xF, 0, 0, 0},
    {"KEY_HK_SpeechLog", 0xE, 0, 0, 0},
    {nullptr, 0x42, 0, 0, OFF}, // F8
    {"KEY_HK_DecreaseLatency", 0x33, 0, 0, 0},
    {"KEY_HK_IncreaseLatency", 0x34, 0, 0, 0},
    {"KEY_HK_Notify", 0x31, 0, 0, 0},
    {"KEY_HK_Viewmode", 0xF, C, 0, 0},
};

// Flags play no part here, so a disabled binding is compared like any other.
bool GHotkey::ConflictsWith(uint32 scan, uint8 combo, uint8 ignore) const
{
    if (scan == 0 || BaseScancode != scan)
        return false;
    // The XOR leaves the modifiers in which the combos differ, and those ignored by either side
    // are then dropped. Attack (0x1E, combo 0, ignore Shift) against gas grenade (0x1E, combo
    // Ctrl, ignore Shift) gives 0 ^ 2 = 2, which Shift does not cover, so they can share the key.
    return ((BaseCombo ^ combo) & ~(Ignore | ignore) & HOTKEY_ALL_MODIFIERS) == 0;
}

bool GHotkey::Matches(uint32 scan, uint8 held) const
{
    if (IsDisabled() || BaseScancode != scan)
        return false;
    // Extra modifiers pass this test; only a missing one fails it.
    if ((held & BaseCombo) != BaseCombo)
        return false;
    // Whatever is held beyond BaseCombo must be in Ignore. For Attack, Shift held gives 1 & ~1 = 0
    // and fires, while Ctrl held gives 2 & ~1 = 2 and does not. The last mask drops bits of held
    // that are not modifiers.
    return (held & ~(BaseCombo | Ignore) & HOTKEY_ALL_MODIFIERS) == 0;
}

GBaseString<GWChar> FormatHotkeyText(const GHotkey& hotkey)
{
    // The modifier names do not tell left from right.
    static const struct
    {
        uint8 Bit;
        // Codes of the left-hand keys stand for both sides, and the array order fixes the order of
        // the names in the text.
        int Scancode;
    } kModifiers[] = {{HOTKEY_SHIFT, 0x2A}, {HOTKEY_CTRL, 0x1D}, {HOTKEY_ALT, 0x38}};
    std::u16string text;
    for (const auto& modifier : kModifiers)
        if ((hotkey.BaseCombo & modifier.Bit) != 0)
            text += Platform::GetKeyName(modifier.Scancode) + u" + ";
    // Nine bits keep the extended flag, so 0x11D stays distinct from 0x1D when the name is looked
    // up.
    text += Platform::GetKeyName(int(hotkey.BaseScancode & 0x1FF));
    return GBaseString<GWChar>(text.c_str());
}

#pragma once
// Key bindings: the binding record a profile stores per slot, the 101-slot
// default table, the conflict and match rules, and the text the game
// options show for a binding.
//
// A scan code is the keyboard's set-1 code, plus 0x100 for an extended key;
// 0 means "no key". Modifier bits: 1 Shift, 2 Ctrl, 4 Alt.

#include "core/dstruct/RTTI.h"
#include "core/templates/BaseString.h"
#include "platform/Types.h"

enum GHotkeyModifier : uint8
{
    HOTKEY_SHIFT = 1,
    HOTKEY_CTRL = 2,
    HOTKEY_ALT = 4,
    HOTKEY_ALL_MODIFIERS = 7,
};

enum GHotkeyFlag : uint8
{
    HOTKEY_FIXED = 1,    // the player cannot change it in the game options
    HOTKEY_DISABLED = 2, // never fires
};

struct GHotkey
{
    uint32 BaseScancode = 0;
    uint8 BaseCombo = 0; // modifiers that must be held
    uint8 Ignore = 0;    // modifiers that may be held or not
    uint8 Flags = 0;

    bool IsFixed() const { return (Flags & HOTKEY_FIXED) != 0; }
    bool IsDisabled() const { return (Flags & HOTKEY_DISABLED) != 0; }

    // True when binding (scan, combo, ignore) would fire on the same key
    // press as this one: equal scan codes, and the combos differ only in
    // modifiers one of the two ignores. A binding without a key (scan code
    // 0) never conflicts: "no key" in two slots is no clash.
    bool ConflictsWith(uint32 scan, uint8 combo, uint8 ignore) const;

    // True when a press of scan with the modifiers held fires this binding:
    // not disabled, same key, every modifier of BaseCombo held and nothing
    // held outside BaseCombo and Ignore.
    bool Matches(uint32 scan, uint8 held) const;
};
G_RTTI_STRUCT(GHotkey)

// Slots of the binding table.
constexpr int kHotkeyCount = 101;

// Slots the rest of the game refers to by number.
enum GHotkeySlot : int
{
    HOTKEY_SLOT_FORM_LINE = 56,
    HOTKEY_SLOT_FORM_BLOCK = 57,
    HOTKEY_SLOT_FORM_FREE = 58,
    HOTKEY_SLOT_NOTIFY = 99,
    HOTKEY_SLOT_VIEWMODE = 100,
};

// One row of the default table: the localisation key of the binding's name
// in the game options (null: not listed there) and the binding.
struct GHotkeyDefault
{
    const char* NameKey;
    uint32 Scancode;
    uint8 Combo;
    uint8 Ignore;
    uint8 Flags;
};

// The default bindings by slot. Slot 0 is left empty.
extern const GHotkeyDefault kDefaultHotkeys[kHotkeyCount];

// The binding as the game options show it: the names of the held modifiers
// in the order Shift, Ctrl, Alt, each followed by " + ", then the key's
// name ("Ctrl + Tab"). Key names come from the platform's key-name table.
GBaseString<GWChar> FormatHotkeyText(const GHotkey& hotkey);

/*
 * Checks the default hotkey table and how a profile binds, refuses, matches and prints hotkeys. A
 * binding is a scancode, a combo of required modifiers, a mask of ignored modifiers and flags. The
 * cases lean on the rows of kDefaultHotkeys: a new GProfile is expected to hold those bindings
 * already, so editing a row can break the conflict and change cases as well as the table case.
 */
#include <gtest/gtest.h>

#include "frontend/Hotkeys.h"
#include "frontend/Profile.h"

namespace
{
TEST(Hotkeys, ResetBindsEveryRowOfTheDefaultTable)
{
    GProfile profile;
    // The filler makes a skipped slot visible: it would keep scancode 0x99 and fail against its
    // row in the loop below.
    for (GHotkey& hotkey : profile.Hotkeys)
        hotkey = GHotkey{0x99, 7, 7, 3};
    // Rows without a key (0, 59, 88 to 91) used to stop the reset at slot
    // 59, leaving every later slot unbound.
    ASSERT_TRUE(profile.ResetHotkeys());
    for (int slot = 0; slot < kHotkeyCount; ++slot)
    {
        const GHotkeyDefault& row = kDefaultHotkeys[slot];
        const GHotkey& hotkey = profile.Hotkeys[slot];
        EXPECT_EQ(hotkey.BaseScancode, row.Scancode) << slot;
        EXPECT_EQ(hotkey.BaseCombo, row.Combo) << slot;
        EXPECT_EQ(hotkey.Ignore, row.Ignore) << slot;
        EXPECT_EQ(hotkey.Flags, row.Flags) << slot;
    }
}

TEST(Hotkeys, DefaultTableHoldsTheListedBindings)
{
    struct Row
    {
        int Slot;
        uint32 Scan;
        uint8 Combo, Ignore, Flags;
        const char* Name;
    };
    // A sample of the table by slot, with rows that have no key, rows with a key but no name, and
    // disabled and fixed rows.
    const Row rows[] = {
        {0, 0, 0, 0, 0, nullptr},
        {4, 0x11D, 0, 0, HOTKEY_FIXED, nullptr},
        {8, 0x1C, 0, 7, HOTKEY_FIXED, "KEY_HK_Chat"},
        {11, 0x39, 0, 0, 0, "KEY_HK_Pause"},
        {12, 0x45, 0, 0, HOTKEY_DISABLED, nullptr},
        {35, 0x41, HOTKEY_CTRL, 0, HOTKEY_DISABLED, nullptr},
        {45, 0x44, 0, 7, HOTKEY_DISABLED, nullptr},
        {47, 0x2, 0, HOTKEY_SHIFT | HOTKEY_CTRL, 0, "KEY_HK_Group handling"},
        {58, 0x26, HOTKEY_CTRL, 0, 0, "KEY_Tooltip_FormFree"},
        {59, 0, 0, 0, 0, nullptr},
        {63, 0x1E, 0, HOTKEY_SHIFT, 0, "KEY_HK_Attack"},
        {69, 0x18, 0, 0, 0, "KEY_HK_Order reinforcements"},
        {86, 0x2C, HOTKEY_CTRL, HOTKEY_SHIFT, 0, nullptr},
        {88, 0, 0, 0, 0, "KEY_HK_Use C4"},
        {93, 0x3F, HOTKEY_SHIFT, 0, 0, "KEY_HK_Capture screenshot without GUI"},
        {100, 0xF, HOTKEY_CTRL, 0, 0, "KEY_HK_Viewmode"},
    };
    for (const Row& row : rows)
    {
        const GHotkeyDefault& entry = kDefaultHotkeys[row.Slot];
        EXPECT_EQ(entry.Scancode, row.Scan) << row.Slot;
        EXPECT_EQ(entry.Combo, row.Combo) << row.Slot;
        EXPECT_EQ(entry.Ignore, row.Ignore) << row.Slot;
        EXPECT_EQ(entry.Flags, row.Flags) << row.Slot;
        // Swapping null for "(none)" keeps a row without a name distinct from one whose name is an
        // empty string.
        EXPECT_STREQ(entry.NameKey ? entry.NameKey : "(none)", row.Name ? row.Name : "(none)") << row.Slot;
    }
}

TEST(Hotkeys, ConflictRule)
{
    struct Case
    {
        const char* What;
        int Slot;
        uint32 Scan;
        uint8 Combo, Ignore;
        bool Stored;
    };
    // Ignored modifiers are dropped before combos are compared, whichever side ignores them.
    // Shift+A loses Shift to slot 63's mask and equals plain A, while Alt survives it and stays
    // free. Ctrl+F9 collides with slot 10 through the new binding's own mask. The target slot is
    // not exempt, so binding Space to slot 11 again is refused.
    const Case cases[] = {
        {"Space to slot 11 again conflicts with itself", 11, 0x39, 0, 0, false},
        {"Shift+A against A with Shift ignored (63)", 10, 0x1E, HOTKEY_SHIFT, 0, false},
        {"Alt+A is free", 10, 0x1E, HOTKEY_ALT, 0, true},
        {"Ctrl+A against 80 (Ctrl+A, Shift ignored)", 10, 0x1E, HOTKEY_CTRL | HOTKEY_SHIFT, 0, false},
        {"F9 ignoring Ctrl against F9 (10) itself", 9, 0x43, HOTKEY_CTRL, HOTKEY_CTRL, false},
        {"Ctrl+Space is free", 11, 0x39, HOTKEY_CTRL, 0, true},
        {"Enter with Alt against Chat ignoring all", 9, 0x1C, HOTKEY_ALT, 0, false},
        {"no key never conflicts", 9, 0, 0, 0, true},
        {"slot out of range", kHotkeyCount, 0x70, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        // Each case needs untouched defaults: Alt+A is stored in slot 10, which would remove the
        // F9 that a later case collides with.
        GProfile profile;
        // A refused call must not move a key in any slot, so the scancodes are compared with this
        // copy.
        const GProfile before = profile;
        EXPECT_EQ(profile.SetHotkey(c.Slot, c.Scan, c.Combo, c.Ignore, 0), c.Stored) << c.What;
        if (c.Stored)
        {
            EXPECT_EQ(profile.Hotkeys[c.Slot].BaseScancode, c.Scan) << c.What;
            EXPECT_EQ(profile.Hotkeys[c.Slot].BaseCombo, c.Combo) << c.What;
        }
        else
            for (int slot = 0; slot < kHotkeyCount; ++slot)
                EXPECT_EQ(profile.Hotkeys[slot].BaseScancode, before.Hotkeys[slot].BaseScancode) << c.What;
    }
}

TEST(Hotkeys, ChangeRefusesFixedSlotsAndClearsTheDisabledFlag)
{
    GProfile profile;
    for (int slot = 1; slot <= 8; ++slot)
        EXPECT_FALSE(profile.ChangeHotkey(slot, 0x70, 0, 0)) << slot;
    // After the refusals slot 7 still has its default key, so a refusal is more than a false
    // return.
    EXPECT_EQ(profile.Hotkeys[7].BaseScancode, 0x1u);

    // Slot 12 has to start disabled, or the zero flags checked after the change would prove
    // nothing.
    ASSERT_TRUE(profile.Hotkeys[12].IsDisabled());
    ASSERT_TRUE(profile.ChangeHotkey(12, 0x70, HOTKEY_CTRL, 0));
    EXPECT_EQ(profile.Hotkeys[12].Flags, 0);
    EXPECT_EQ(profile.Hotkeys[12].BaseCombo, HOTKEY_CTRL);
}

TEST(Hotkeys, MatchRule)
{
    const GHotkey attack{0x1E, 0, HOTKEY_SHIFT, 0};     // A, Shift ignored
    const GHotkey gas{0x1E, HOTKEY_CTRL, HOTKEY_SHIFT, 0}; // Ctrl+A, Shift ignored
    const GHotkey off{0x45, 0, 0, HOTKEY_DISABLED};
    EXPECT_TRUE(attack.Matches(0x1E, 0));
    EXPECT_TRUE(attack.Matches(0x1E, HOTKEY_SHIFT));
    EXPECT_FALSE(attack.Matches(0x1E, HOTKEY_CTRL));
    EXPECT_FALSE(attack.Matches(0x1F, 0));
    // Ctrl+Shift without the ignored Shift leaves Ctrl, which equals the combo. Shift alone leaves
    // nothing, and Ctrl+Alt keeps an extra Alt, so the next two fail.
    EXPECT_TRUE(gas.Matches(0x1E, HOTKEY_CTRL | HOTKEY_SHIFT));
    EXPECT_FALSE(gas.Matches(0x1E, HOTKEY_SHIFT));
    EXPECT_FALSE(gas.Matches(0x1E, HOTKEY_CTRL | HOTKEY_ALT));
    // Key and modifiers fit exactly here; the disabled flag alone prevents the match.
    EXPECT_FALSE(off.Matches(0x45, 0));
}

TEST(Hotkeys, TextNamesModifiersInOrderThenTheKey)
{
    struct Case
    {
        GHotkey Hotkey;
        const char16_t* Text;
    };
    // The second case combines its flags in another order than the expected text, which is always
    // Shift, Ctrl, Alt, then the key.
    const Case cases[] = {
        {{0xF, HOTKEY_CTRL, 0, 0}, u"Ctrl + Tab"},
        {{0x1E, HOTKEY_ALT | HOTKEY_SHIFT | HOTKEY_CTRL, 0, 0}, u"Shift + Ctrl + Alt + A"},
        {{0x3F, HOTKEY_SHIFT, 0, 0}, u"Shift + F5"},
        {{0x39, 0, 0, 0}, u"Space"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(FormatHotkeyText(c.Hotkey) == GBaseString<GWChar>(c.Text))
            << GBaseString<char>(FormatHotkeyText(c.Hotkey)).CStr();
    // Extended keys are named as such, left and right alike.
    EXPECT_TRUE(FormatHotkeyText(GHotkey{0x11D, 0, 0, 0}) == FormatHotkeyText(GHotkey{0x1D, 0, 0, 0}));
    EXPECT_EQ(FormatHotkeyText(GHotkey{0x14B, 0, 0, 0}).GetLength() > 0, true);
}
} // namespace

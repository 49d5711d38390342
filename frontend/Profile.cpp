/*
 * Restores a profile's defaults, brings older data to the current version and turns player names
 * into folder names and back; the type descriptions at the top list the record fields by name.
 * Both the defaults and the upgrade put keys in through SetHotkey, so one conflict check covers
 * them. Upgrade chooses its path by Version alone, so the stored fields must be in place before it
 * is called.
 */
#include "frontend/Profile.h"

#include <string>

#include "core/dstruct/Localizer.h"

// The values do not follow the length of the interval (2 is 5 minutes, 4 is 30 minutes), so they
// can't be compared or computed with as durations.
G_RTTI_DESCRIBE_ENUM(GAutoSave)
{
    G_RTTI_VALUE(AUTOSAVE_DISABLED, "Disabled");
    G_RTTI_VALUE(AUTOSAVE_15_MIN, "15 minutes");
    G_RTTI_VALUE(AUTOSAVE_5_MIN, "5 minutes");
    G_RTTI_VALUE(AUTOSAVE_2_MIN, "2 minutes");
    G_RTTI_VALUE(AUTOSAVE_30_MIN, "30 minutes");
    G_RTTI_VALUE(AUTOSAVE_1_MIN, "1 minute");
}

G_RTTI_DESCRIBE_ENUM(GSpeaker)
{
    G_RTTI_VALUE(SPEAK_STEREO, "Stereo");
    G_RTTI_VALUE(SPEAK_QUAD, "Quad");
    G_RTTI_VALUE(SPEAK_51, "5.1");
}

G_RTTI_DESCRIBE(GMutatorPreset)
{
    G_RTTI_MEMBER(Type);
    G_RTTI_MEMBER(Param1);
    G_RTTI_MEMBER(Param2);
}

G_RTTI_DESCRIBE(GMultiGamePreset)
{
    G_RTTI_MEMBER(Name);
    G_RTTI_MEMBER(Options);
}

G_RTTI_DESCRIBE(GProfile)
{
    G_RTTI_MEMBER(Version);
    G_RTTI_MEMBER(MouseScrollSpeed);
    G_RTTI_MEMBER(KeyboardScrollSpeed);
    G_RTTI_MEMBER(DragScrollSpeed);
    G_RTTI_MEMBER(InvertMouseX);
    G_RTTI_MEMBER(InvertMouseY);
    G_RTTI_MEMBER(InvertCamDrag);
    G_RTTI_MEMBER(AutoSave);
    G_RTTI_MEMBER(FogOfVar);
    G_RTTI_MEMBER(ToolTips);
    G_RTTI_MEMBER(UnitAcknowledgement);
    G_RTTI_MEMBER(UnitOcclusion);
    G_RTTI_MEMBER(Hints);
    G_RTTI_MEMBER(Subtitles);
    G_RTTI_MEMBER(MusicVolume);
    G_RTTI_MEMBER(EffectVolume);
    G_RTTI_MEMBER(VoiceVolume);
    G_RTTI_MEMBER(Speakers);
    G_RTTI_MEMBER(Environment);
    G_RTTI_MEMBER(ReverseStereo);
    G_RTTI_MEMBER(Hotkeys);
    G_RTTI_MEMBER(LastUsedMap);
    G_RTTI_MEMBER(MultiPresets);
    G_RTTI_MEMBER(LastUsedPreset);
    G_RTTI_MEMBER(FreeParams);
    G_RTTI_MEMBER(DisabledHints);
}

G_RTTI_DESCRIBE(GPlayerProfile)
{
    G_RTTI_MEMBER(PlayerName);
    G_RTTI_MEMBER(Profile);
}

namespace
{
// Languages whose players get subtitles by default.
constexpr int kSubtitledLanguages[] = {6, 7};

// The slots whose ignored modifiers the version-12 upgrade clears.
constexpr int kUpgradeClearFirst = 16;
constexpr int kUpgradeClearLast = 27;
} // namespace

GProfile::GProfile()
{
    ResetGameOptions();
    ResetAudioOptions();
}

// Subtitles follow the localizer's language at the moment of the call, so a later language change
// does not alter them. Presets, disabled hints and the last used map are left alone.
void GProfile::ResetGameOptions()
{
    MouseScrollSpeed = 0.2f;
    KeyboardScrollSpeed = 0.00002f;
    DragScrollSpeed = 1.0f;
    InvertMouseX = false;
    InvertMouseY = false;
    InvertCamDrag = false;
    AutoSave = AUTOSAVE_5_MIN;
    FogOfVar = true;
    ToolTips = true;
    UnitAcknowledgement = true;
    UnitOcclusion = true;
    Hints = true;
    const int language = GLocalizer::Get().GetLanguage();
    Subtitles = false;
    for (int subtitled : kSubtitledLanguages)
        if (language == subtitled)
            Subtitles = true;
    ResetHotkeys();
}

void GProfile::ResetAudioOptions()
{
    MusicVolume = 0.8f;
    EffectVolume = 0.9f;
    VoiceVolume = 1.0f;
    Speakers = SPEAK_STEREO;
    Environment = true;
    ReverseStereo = false;
}

// All slots are cleared first because SetHotkey compares with every slot: an old binding still in
// place could refuse a default. After a conflict the remaining slots stay cleared.
bool GProfile::ResetHotkeys()
{
    for (GHotkey& hotkey : Hotkeys)
        hotkey = GHotkey();
    // A row without a key never conflicts, so every row is bound.
    for (int slot = 0; slot < kHotkeyCount; ++slot)
    {
        const GHotkeyDefault& row = kDefaultHotkeys[slot];
        if (!SetHotkey(slot, row.Scancode, row.Combo, row.Ignore, row.Flags))
            return false;
    }
    return true;
}

// The whole table is checked before anything is written, so a refused binding leaves the slot as
// it was.
bool GProfile::SetHotkey(int slot, uint32 scan, uint8 combo, uint8 ignore, uint8 flags)
{
    if (slot < 0 || slot >= kHotkeyCount)
        return false;
    for (const GHotkey& other : Hotkeys)
        if (other.ConflictsWith(scan, combo, ignore))
            return false;
    GHotkey& hotkey = Hotkeys[slot];
    hotkey.BaseScancode = scan;
    hotkey.BaseCombo = combo;
    hotkey.Ignore = ignore;
    hotkey.Flags = flags;
    return true;
}

bool GProfile::ChangeHotkey(int slot, uint32 scan, uint8 combo, uint8 ignore)
{
    if (slot < 0 || slot >= kHotkeyCount || Hotkeys[slot].IsFixed())
        return false;
    return SetHotkey(slot, scan, combo, ignore, 0);
}

// The modifiers are cleared before the two new bindings are tried, so the conflict check sees the
// upgraded slots. If the second is refused after the first was stored, the full reset also removes
// that half-done state.
bool GProfile::UpgradeHotkeys()
{
    for (int slot = kUpgradeClearFirst; slot <= kUpgradeClearLast; ++slot)
        Hotkeys[slot].Ignore = 0;
    const GHotkeyDefault& notify = kDefaultHotkeys[HOTKEY_SLOT_NOTIFY];
    const GHotkeyDefault& viewmode = kDefaultHotkeys[HOTKEY_SLOT_VIEWMODE];
    if (SetHotkey(HOTKEY_SLOT_NOTIFY, notify.Scancode, notify.Combo, notify.Ignore, notify.Flags) &&
        SetHotkey(HOTKEY_SLOT_VIEWMODE, viewmode.Scancode, viewmode.Combo, viewmode.Ignore, viewmode.Flags))
        return true;
    ResetHotkeys();
    return false;
}

// Below version 12 the automatic save interval and all bindings are replaced, while the other
// options keep their values. Version 13 or higher is left untouched. The result of UpgradeHotkeys
// is not needed, since both outcomes leave bindings to keep.
bool GProfile::Upgrade()
{
    if (Version < 12)
    {
        AutoSave = AUTOSAVE_5_MIN;
        ResetHotkeys();
    }
    else if (Version == 12)
        UpgradeHotkeys();
    else
        return false;
    // Version 12 is marked upgraded too: left at 12, the next start would
    // find slot 99 bound already, take that for a conflict and reset every
    // binding the player made.
    Version = CurrentVersion;
    return true;
}

// The dollar sign is not among the kept characters and becomes "$24", so a "$" in the result
// always starts a code. Codes are not padded to a fixed width.
GBaseString<char> EscapeProfileName(const GBaseString<GWChar>& name)
{
    std::string escaped;
    for (uint32 i = 0; i < name.GetLength(); ++i)
    {
        const GWChar c = name.CStr()[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool digit = c >= u'0' && c <= u'9';
        const bool mark = c == u' ' || c == u'!' || c == u'-' || c == u'_' || c == u'~';
        if (letter || digit || mark)
            escaped += char(c);
        else
            escaped += GBaseString<char>::Formatted("$%X", unsigned(c)).CStr();
    }
    return GBaseString<char>(escaped.c_str());
}

bool UnescapeProfileName(const GBaseString<char>& escaped, GBaseString<GWChar>& name)
{
    // Lower-case letters are not digits here, so they end a code: "$2e" reads as U+0002 followed
    // by a plain "e".
    const auto hexValue = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    std::u16string units;
    const char* text = escaped.CStr();
    const uint32 length = escaped.GetLength();
    for (uint32 i = 0; i < length;)
    {
        if (text[i] != '$')
        {
            // Going through uint8 keeps a byte above 127 from being sign-extended; the comparison
            // at the end then refuses it, because such a unit escapes to a "$" code.
            units += char16_t(uint8(text[i++]));
            continue;
        }
        ++i;
        uint32 code = 0;
        int digits = 0;
        // Takes as many digits as it can, up to four, so the code fits one 16-bit unit: "$12345"
        // gives U+1234 and then "5".
        while (digits < 4 && i < length && hexValue(text[i]) >= 0)
        {
            code = code * 16 + uint32(hexValue(text[i++]));
            ++digits;
        }
        if (digits == 0 || code == 0)
            return false;
        units += char16_t(code);
    }
    // For example, "$41" decodes to "A", which escapes to plain "A", so it is refused. The
    // caller's name is written only after this check.
    const GBaseString<GWChar> decoded(units.c_str(), uint32(units.size()));
    // Only what escapes back to the very text (kept characters, no leading
    // zeros, upper-case digits) is the name of that folder.
    if (EscapeProfileName(decoded) != escaped)
        return false;
    name = decoded;
    return true;
}

// Built on the first call, which is also when the language decides its subtitle default. Callers
// share this one object, so a change made through the reference is seen by all of them.
GProfile& GetCurrentOptions()
{
    static GProfile options;
    return options;
}

#pragma once
// Player profiles: the options of one player (scrolling, mouse, automatic
// saves, hints, subtitles, volumes, speakers), the 101 key bindings, the
// multiplayer presets and the hints switched off, and the record a profile
// file (".pfs") holds.
//
// The process keeps one set of current options (GetCurrentOptions), copied
// from the selected profile; every other part of the game reads options and
// key bindings there, never in the profile list of GSettings.

#include "core/dstruct/RTTI.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "frontend/Hotkeys.h"
#include "platform/Types.h"

enum GAutoSave
{
    AUTOSAVE_DISABLED = 0,
    AUTOSAVE_15_MIN = 1,
    AUTOSAVE_5_MIN = 2,
    AUTOSAVE_2_MIN = 3,
    AUTOSAVE_30_MIN = 4,
    AUTOSAVE_1_MIN = 5,
};
G_RTTI_ENUM(GAutoSave)

enum GSpeaker
{
    SPEAK_STEREO = 0,
    SPEAK_QUAD = 1,
    SPEAK_51 = 2,
};
G_RTTI_ENUM(GSpeaker)

// A game rule of the mutator list and its two parameters.
struct GMutatorPreset
{
    int32 Type = 0;
    int32 Param1 = 0;
    int32 Param2 = 0;
};
G_RTTI_STRUCT(GMutatorPreset)
G_RELOCATABLE(GMutatorPreset)

// A named set of game rules of the multiplayer game settings.
struct GMultiGamePreset
{
    GBaseString<GWChar> Name;
    GArray<GMutatorPreset> Options;
};
G_RTTI_STRUCT(GMultiGamePreset)
G_RELOCATABLE(GMultiGamePreset)

class GProfile
{
public:
    // The format version a profile is written with.
    static constexpr int32 CurrentVersion = 13;

    // Version 0, the arrays empty, every option and binding at its default.
    GProfile();

    int32 Version = 0;
    float MouseScrollSpeed = 0.2f;
    float KeyboardScrollSpeed = 0.00002f;
    float DragScrollSpeed = 1.0f;
    bool InvertMouseX = false;
    bool InvertMouseY = false;
    bool InvertCamDrag = false;
    GAutoSave AutoSave = AUTOSAVE_5_MIN;
    bool FogOfVar = true;
    bool ToolTips = true;
    bool UnitAcknowledgement = true;
    bool UnitOcclusion = true;
    bool Hints = true;
    bool Subtitles = false;
    float MusicVolume = 0.8f;
    float EffectVolume = 0.9f;
    float VoiceVolume = 1.0f;
    GSpeaker Speakers = SPEAK_STEREO;
    bool Environment = true;
    bool ReverseStereo = false;
    GHotkey Hotkeys[kHotkeyCount];
    int32 LastUsedMap = 0;
    GArray<GMultiGamePreset> MultiPresets;
    int32 LastUsedPreset = 0;
    GArray<GMutatorPreset> FreeParams;
    GArray<GBaseString<char>> DisabledHints;

    // The game-options defaults: scroll speeds, inversions, automatic saves,
    // the five display options, subtitles (on for languages 6 and 7) and the
    // key bindings.
    void ResetGameOptions();
    // The audio-options defaults: volumes, speakers, environment, reverse
    // stereo.
    void ResetAudioOptions();
    // Clears every binding, then binds the default table; false when a row
    // conflicts with one bound before it.
    bool ResetHotkeys();
    // Stores the binding unless it conflicts with any slot, the slot itself
    // included (so setting a slot to what it has answers false). A slot
    // outside 0..100 is refused.
    bool SetHotkey(int slot, uint32 scan, uint8 combo, uint8 ignore, uint8 flags);
    // The game options' key capture: refused for a fixed binding, otherwise
    // SetHotkey with no flags (a disabled binding is enabled again).
    bool ChangeHotkey(int slot, uint32 scan, uint8 combo, uint8 ignore);
    // The version-12 upgrade of the bindings: slots 16 to 27 ignore no
    // modifiers, slot 99 becomes N and slot 100 Ctrl+Tab; when either
    // conflicts every binding returns to its default. False then.
    bool UpgradeHotkeys();
    // Brings options of an older version to the current one (see the
    // implementation for what each version gets); true when anything
    // changed.
    bool Upgrade();
};
G_RTTI_CLASS(GProfile)

// The root record of a profile file.
struct GPlayerProfile
{
    GBaseString<GWChar> PlayerName;
    GProfile Profile;
};
G_RTTI_STRUCT(GPlayerProfile)
G_RELOCATABLE(GPlayerProfile)

// The most characters a name typed for a new profile keeps.
constexpr int kProfileNameLength = 15;

// A player name as a file-system name: space, '!', '-', '_', '~', digits and
// ASCII letters stay; every other unit becomes "$" and its code in
// upper-case hexadecimal ("A.B" -> "A$2EB", U+00E9 -> "$E9").
GBaseString<char> EscapeProfileName(const GBaseString<GWChar>& name);
// The name a folder of escaped form stands for: false when no name escapes
// to it. Where two names escape alike ("$2EB" is ".B" or U+02EB) the one
// with the longest codes is given.
bool UnescapeProfileName(const GBaseString<char>& escaped, GBaseString<GWChar>& name);

// The process-wide current options.
GProfile& GetCurrentOptions();

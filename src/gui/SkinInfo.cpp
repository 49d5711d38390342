/*
 * Reads and writes the skin record through reflection, turns its file names into engine and sound
 * handles, and hands those out by enum value or slot. LoadWidgetResources fills a local record,
 * loads everything it names into the shared GResources, and publishes the record through GetSkin
 * last. The getters and PlaySound only look into GResources, so before a load they yield 0 or stay
 * silent. Release empties GResources again but leaves the global skin as it is.
 */
#include "gui/SkinInfo.h"

#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/include/IEngine.h"
#include "engine/include/EngineInit.h"
#include "engine/sound/SoundSys.h"

G_RTTI_DESCRIBE_ENUM(GStandardFont)
{
    G_RTTI_VALUE(STD_FONT_SMALL, "Small");
    G_RTTI_VALUE(STD_FONT_MEDIUM, "Medium");
    G_RTTI_VALUE(STD_FONT_MEDIUM_SHADOWED, "Medium shadowed");
    G_RTTI_VALUE(STD_FONT_LARGE_SHADOWED, "Large shadowed");
    G_RTTI_VALUE(STD_FONT_DEBUG, "Debug");
    G_RTTI_VALUE(STD_FONT_BRIEFING, "Briefing");
    G_RTTI_VALUE(STD_FONT_CREDITS_SMALL, "Credits small");
    G_RTTI_VALUE(STD_FONT_CREDITS_MEDIUM, "Credits medium");
    G_RTTI_VALUE(STD_FONT_CREDITS_BIG, "Credits big");
}

G_RTTI_DESCRIBE_ENUM(GStandardBackground)
{
    G_RTTI_VALUE(STD_BACK_NONE, "None");
    G_RTTI_VALUE(STD_BACK_MEDIUM_MENU, "Medium menu");
    G_RTTI_VALUE(STD_BACK_BUTTON_MENU, "Button menu");
    G_RTTI_VALUE(STD_BACK_MESSAGE_BOX, "Message box");
    G_RTTI_VALUE(STD_BACK_MESSAGE_BOX_NO_BTN, "Message box without buttons");
    G_RTTI_VALUE(STD_BACK_FULLSCREEN, "Full screen");
}

// Load and Save both work from this description, so a new GSkinInfo member must be listed here to
// be read from or written to the skin file.
G_RTTI_DESCRIBE(GSkinInfo)
{
    G_RTTI_MEMBER(CursorSetDefinition);
    G_RTTI_MEMBER(DebugFontDefinition);
    G_RTTI_MEMBER(SmallFontDefinition);
    G_RTTI_MEMBER(MediumFontDefinition);
    G_RTTI_MEMBER(MediumShadowedFontDefinition);
    G_RTTI_MEMBER(LargeShadowedFontDefinition);
    G_RTTI_MEMBER(WidgetDefinitions);
    G_RTTI_MEMBER(WidgetDefinitionsEX);
    G_RTTI_MEMBER(MediumMenuBackgroundInfo);
    G_RTTI_MEMBER(ButtonsMenuBackgroundInfo);
    G_RTTI_MEMBER(MessageBoxBackgroundInfo);
    G_RTTI_MEMBER(ButtonlessMessageBoxBackgroundInfo);
    G_RTTI_MEMBER(FullScreenBackgroundInfo);
    G_RTTI_MEMBER(BriefingFontDefinition);
    G_RTTI_MEMBER(CreditsSmallFontDefinition);
    G_RTTI_MEMBER(CreditsMediumFontDefinition);
    G_RTTI_MEMBER(CreditsBigFontDefinition);
    G_RTTI_MEMBER(NormalColor);
    G_RTTI_MEMBER(ActiveColor);
    G_RTTI_MEMBER(DisabledColor);
    G_RTTI_MEMBER(EditColor);
    G_RTTI_MEMBER(HeaderColor);
    G_RTTI_MEMBER(LabelColor);
    G_RTTI_MEMBER(TooltipBackgroundColor);
    G_RTTI_MEMBER(TooltipTextColor);
    G_RTTI_MEMBER(TooltipX);
    G_RTTI_MEMBER(TooltipY);
    G_RTTI_MEMBER(UISoundInfos);
}

namespace
{
const char kSkinFile[] = "widgets_skin.ini";

// The handles, in the order the skin's definitions are loaded.
enum
{
    kDebug,
    kSmall,
    kMedium,
    kMediumShadowed,
    kLargeShadowed,
    kBriefing,
    kCreditsSmall,
    kCreditsMedium,
    kCreditsBig,
    kMediumMenu,
    kButtonsMenu,
    kMessageBox,
    kButtonlessMessageBox,
    kFullScreen,
    kWidgets,
    kWidgetsEX,
    // Must stay last: it sizes the handle array and the tables that are indexed by, or list, the
    // values above.
    kHandleCount
};

// Must match the length of GSkinInfo::UISoundInfos, which the load loop indexes up to this bound.
constexpr int kSoundSlots = 4;

struct GResources
{
    uint32 Handles[kHandleCount] = {};
    bool CursorSet = false;
    // Slot 0 is silence and is never loaded.
    GSoundPrototypeHandle Sounds[kSoundSlots];
};

// Built on first use with all handles 0 and no sounds, so a getter may be called before anything
// is loaded.
GResources& Resources()
{
    static GResources resources;
    return resources;
}
} // namespace

GSkinInfo& GetSkin()
{
    static GSkinInfo skin;
    return skin;
}

bool GSkinInfo::Load(const char* fileName, GSkinInfo& skin)
{
    if (!GetFileSystem().FileExists(fileName))
        return false;
    GRTTI::LoadVariablesAsText(fileName, GRTTIOf<GSkinInfo>(), &skin, nullptr);
    return true;
}

bool GSkinInfo::Save(const char* fileName, const GSkinInfo& skin)
{
    return GRTTI::SaveVariablesAsText(fileName, GRTTIOf<GSkinInfo>(), &skin, nullptr);
}

void GWidgetResources::LoadWidgetResources(bool saveSkin)
{
    GSkinInfo skin;
    if (saveSkin)
    {
        // The result is ignored on purpose: without a file the record keeps its defaults, and Save
        // then creates the file from them.
        GSkinInfo::Load(kSkinFile, skin);
        GSkinInfo::Save(kSkinFile, skin);
    }
    else if (!GSkinInfo::Load(kSkinFile, skin))
    {
        G_LOG_LOCATION("gui/SkinInfo", "GWidgetResources::LoadWidgetResources");
        GLogger::Panic("Could not locate %s in the game's data folders (%s). The game's data is incomplete: "
                       "install or build it again.",
                       kSkinFile, GetFileSystem().DescribeSearchPaths().CStr());
    }

    GIEngine* engine = GEngine::GetCurrent();
    GResources& resources = Resources();
    // Entry i is loaded into handle i, so this list must keep the order of the handle enum;
    // swapping two entries would give widgets the wrong font or sheet. The pointers refer to the
    // local skin, which outlives the loop.
    const GBaseString<char>* names[kHandleCount] = {
        &skin.DebugFontDefinition,      &skin.SmallFontDefinition,
        &skin.MediumFontDefinition,     &skin.MediumShadowedFontDefinition,
        &skin.LargeShadowedFontDefinition, &skin.BriefingFontDefinition,
        &skin.CreditsSmallFontDefinition, &skin.CreditsMediumFontDefinition,
        &skin.CreditsBigFontDefinition, &skin.MediumMenuBackgroundInfo,
        &skin.ButtonsMenuBackgroundInfo, &skin.MessageBoxBackgroundInfo,
        &skin.ButtonlessMessageBoxBackgroundInfo, &skin.FullScreenBackgroundInfo,
        &skin.WidgetDefinitions,        &skin.WidgetDefinitionsEX,
    };
    // Sheets and backgrounds go through LoadFont just like the fonts, which is why Release gives
    // them all back with ReleaseFont.
    for (int i = 0; i < kHandleCount; ++i)
        engine->LoadFont(resources.Handles[i], names[i]->CStr());
    engine->LoadCursorSet(skin.CursorSetDefinition.CStr());
    resources.CursorSet = true;
    if (GISoundSys* sound = EngineInit::GetSoundSys())
        for (int slot = 1; slot < kSoundSlots; ++slot)
        {
            // An empty name is a slot the skin leaves silent, not a missing file.
            if (skin.UISoundInfos[slot].IsEmpty())
                continue;
            resources.Sounds[slot] = sound->LoadSoundPrototype(skin.UISoundInfos[slot].CStr());
            // A failed sound costs only a warning: the slot stays none and PlaySound passes over
            // it.
            if (resources.Sounds[slot].IsNone())
            {
                G_LOG_LOCATION("gui/SkinInfo", "GWidgetResources::LoadWidgetResources");
                GLogger::Warning("Could not load sound %s", skin.UISoundInfos[slot].CStr());
            }
        }
    // Copied only after the loading above, so GetSkin keeps returning the former record until
    // then.
    GetSkin() = skin;
}

void GWidgetResources::Release()
{
    GIEngine* engine = GEngine::GetCurrent();
    GResources& resources = Resources();
    if (GISoundSys* sound = EngineInit::GetSoundSys())
    {
        // Playing sounds are stopped before the prototypes they were started from are released.
        sound->ReleaseAllSounds();
        for (GSoundPrototypeHandle& prototype : resources.Sounds)
            if (!prototype.IsNone())
                sound->ReleaseSoundPrototype(prototype);
    }
    // Done with or without a sound system, so that no slot keeps a handle to a released prototype.
    for (GSoundPrototypeHandle& prototype : resources.Sounds)
        prototype = GSoundPrototypeHandle();
    if (engine == nullptr)
    {
        // The engine took its fonts with it.
        resources = GResources();
        return;
    }
    if (resources.CursorSet)
        engine->ReleaseCursorSet();
    // Cleared so that a second Release without a load in between does not release the cursor set
    // twice.
    resources.CursorSet = false;
    // Each handle must appear here exactly once. An entry left out would be filled with 0, which
    // is kDebug, so the debug font would be released twice and another handle not at all.
    static const int order[kHandleCount] = {
        kMediumMenu,    kButtonsMenu,   kMessageBox,   kButtonlessMessageBox, kFullScreen,  kDebug,
        kSmall,         kMedium,        kMediumShadowed, kLargeShadowed,      kCreditsSmall, kCreditsMedium,
        kCreditsBig,    kBriefing,      kWidgets,      kWidgetsEX,
    };
    for (int index : order)
    {
        engine->ReleaseFont(resources.Handles[index]);
        resources.Handles[index] = 0;
    }
}

void GWidgetResources::PlaySound(int slot)
{
    GISoundSys* sound = EngineInit::GetSoundSys();
    // Slot 0 and slots from 4 up are turned away before the array is indexed, so callers may pass
    // an unchecked slot.
    if (sound == nullptr || slot <= 0 || slot >= kSoundSlots)
        return;
    const GSoundPrototypeHandle prototype = Resources().Sounds[slot];
    if (!prototype.IsNone())
        sound->PlaySound2D(prototype, GSoundSys::ChannelInterface, 1.0f, false, 0);
}

uint32 GWidgetResources::GetSound(int slot)
{
    // Uses the same slot range as PlaySound; anything outside it gives 0 instead of reading past
    // the array.
    return slot > 0 && slot < kSoundSlots ? Resources().Sounds[slot].Value : 0;
}

// Translates the public enum to a handle index through a table: STD_FONT_SMALL is 0 but its handle
// is kSmall, 1, while STD_FONT_DEBUG is 4 and its handle is kDebug, 0. A new font needs an entry
// at its enum position, since a missing one would silently read as kDebug.
uint32 GWidgetResources::GetFont(GStandardFont font)
{
    // In GStandardFont order, which is not the load order.
    static const int handles[STD_FONT_COUNT] = {kSmall,    kMedium,       kMediumShadowed,
                                                kLargeShadowed, kDebug, kBriefing,
                                                kCreditsSmall,  kCreditsMedium, kCreditsBig};
    if (font < 0 || font >= STD_FONT_COUNT)
        return 0;
    return Resources().Handles[handles[font]];
}

uint32 GWidgetResources::GetBackground(GStandardBackground background)
{
    // The -1 only holds the place of STD_BACK_NONE, which the check below rejects before the table
    // is read. STD_BACK_BUTTON_MENU, 2, for example leads to kButtonsMenu, handle 10.
    static const int handles[STD_BACK_COUNT] = {-1,          kMediumMenu,          kButtonsMenu,
                                                kMessageBox, kButtonlessMessageBox, kFullScreen};
    if (background <= STD_BACK_NONE || background >= STD_BACK_COUNT)
        return 0;
    return Resources().Handles[handles[background]];
}

// The sheet the scroll bar takes its glyphs from; the value is 0 again after Release, so it should
// be asked for when needed, not kept.
uint32 GWidgetResources::GetWidgetSheet() { return Resources().Handles[kWidgets]; }

uint32 GWidgetResources::GetWidgetSheetEX() { return Resources().Handles[kWidgetsEX]; }

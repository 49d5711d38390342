#pragma once
// The widget skin: the record read from "widgets_skin.ini" (fonts, sheets,
// backgrounds, the cursor set, colours, tooltip margins, interface sounds)
// held in one global, and the engine handles the widget resources load
// from it. Widgets name fonts by GStandardFont and form backgrounds by
// GStandardBackground.

#include "core/dstruct/RTTI.h"
#include "core/templates/BaseString.h"
#include "platform/Types.h"

// Form files name these by enumerator; the first four are the fonts a
// widget prototype may ask for.
enum GStandardFont
{
    STD_FONT_SMALL = 0,
    STD_FONT_MEDIUM,
    STD_FONT_MEDIUM_SHADOWED,
    STD_FONT_LARGE_SHADOWED,
    STD_FONT_DEBUG,
    STD_FONT_BRIEFING,
    STD_FONT_CREDITS_SMALL,
    STD_FONT_CREDITS_MEDIUM,
    STD_FONT_CREDITS_BIG,
    STD_FONT_COUNT
};
G_RTTI_ENUM(GStandardFont)

enum GStandardBackground
{
    STD_BACK_NONE = 0,
    STD_BACK_MEDIUM_MENU,
    STD_BACK_BUTTON_MENU,
    STD_BACK_MESSAGE_BOX,
    STD_BACK_MESSAGE_BOX_NO_BTN,
    STD_BACK_FULLSCREEN,
    STD_BACK_COUNT
};
G_RTTI_ENUM(GStandardBackground)

struct GSkinInfo
{
    GBaseString<char> CursorSetDefinition = "menu/cursor.crs";
    GBaseString<char> DebugFontDefinition;
    GBaseString<char> SmallFontDefinition = "menu/fonts/sans_serif_14.gui";
    GBaseString<char> MediumFontDefinition = "menu/fonts/sans_serif_21.gui";
    GBaseString<char> MediumShadowedFontDefinition = "menu/fonts/sans_serif_21_shadow.gui";
    GBaseString<char> LargeShadowedFontDefinition = "menu/fonts/sans_serif_28_shadow.gui";
    GBaseString<char> WidgetDefinitions = "menu/baseskin/controls.gui";
    GBaseString<char> WidgetDefinitionsEX = "menu/baseskin/controls_ex.gui";
    GBaseString<char> MediumMenuBackgroundInfo = "menu/baseskin/medium_menu.tga";
    GBaseString<char> ButtonsMenuBackgroundInfo = "menu/baseskin/buttons_menu.tga";
    GBaseString<char> MessageBoxBackgroundInfo = "menu/baseskin/message.tga";
    GBaseString<char> ButtonlessMessageBoxBackgroundInfo = "menu/baseskin/message_buttonless.tga";
    GBaseString<char> FullScreenBackgroundInfo = "menu/baseskin/fullscreen_menu.tga";
    GBaseString<char> BriefingFontDefinition = "menu/fonts/sans_serif_br.gui";
    GBaseString<char> CreditsSmallFontDefinition = "menu/fonts/sans_serif_14.gui";
    GBaseString<char> CreditsMediumFontDefinition = "menu/fonts/sans_serif_21.gui";
    GBaseString<char> CreditsBigFontDefinition = "menu/fonts/sans_serif_28_shadow.gui";
    uint32 NormalColor = 0xFFD0D0D0u;
    uint32 ActiveColor = 0xFFFFFFFFu;
    uint32 DisabledColor = 0xFF666666u;
    uint32 EditColor = 0xFFFFFFFFu;
    uint32 HeaderColor = 0xFFFFFFFFu;
    uint32 LabelColor = 0xFFFFFFFFu;
    uint32 TooltipBackgroundColor = 0xE0373739u;
    uint32 TooltipTextColor = 0xFFFFFFFFu;
    int32 TooltipX = 5;
    int32 TooltipY = 2;
    GBaseString<char> UISoundInfos[4];

    // False when the file does not exist; otherwise the reflection reader
    // fills the record and members missing from the file keep their values.
    static bool Load(const char* fileName, GSkinInfo& skin);
    // Writes every member (under the home path); false when it cannot.
    static bool Save(const char* fileName, const GSkinInfo& skin);
};
G_RTTI_STRUCT(GSkinInfo)

// The one skin every widget draws with; the defaults until the widget
// resources are loaded.
GSkinInfo& GetSkin();

// The engine handles loaded from the skin.
class GWidgetResources
{
public:
    // Reads "widgets_skin.ini" (with saveSkin, first writes it back whole,
    // defaults filling what is missing; without, a missing file stops the
    // program with "Could not locate widgets_skin.ini"), loads the fonts,
    // sheets and backgrounds and the cursor set through the engine, and
    // makes the skin the global one.
    static void LoadWidgetResources(bool saveSkin);
    // Releases the cursor set and every font and sheet; with a sound
    // system, stops every live sound and releases the interface sounds.
    static void Release();
    // Plays interface sound slot 1 to 3 as a 2D sound on the interface
    // channel; nothing for slot 0, an unloaded slot or without a sound
    // system ("-nosound").
    static void PlaySound(int slot);
    // The prototype handle of an interface sound slot (0: silent).
    static uint32 GetSound(int slot);

    // 0 before loading, or when the skin names nothing.
    static uint32 GetFont(GStandardFont font);
    static uint32 GetBackground(GStandardBackground background);
    static uint32 GetWidgetSheet();
    static uint32 GetWidgetSheetEX();
};

// The glyphs of the widget sheet the toolkit addresses directly.
enum GWidgetGlyph
{
    GLYPH_BORDER_FIRST = 47, // bordered panel: 47 to 55, corners and edges
    GLYPH_BORDER_LAST = 55,
    // colour button: normal, hover, down and locked, one player colour's place
    GLYPH_COLOR_NORMAL = 56,
    GLYPH_COLOR_HOVER = 57,
    GLYPH_COLOR_DOWN = 58,
    GLYPH_COLOR_LOCKED = 59,
};

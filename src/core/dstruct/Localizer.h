#pragma once
// Localisation tables: every text shown to the player is looked up by a key
// ("KEY_GUI_OK", "KEY_Msg_...") in a table of rows holding one text per
// language. The process has one localizer with the common table
// ("locales/common.loc", loaded once) and the table of the current mission;
// a lookup tries the mission table first, then the common one, and gives
// the key itself when neither has it:
//
//     GLocalizer& localizer = GLocalizer::Get();
//     localizer.LoadCommon("locales/common.loc");
//     GBaseString<GWChar> text = localizer.Lookup("KEY_GUI_OK");
//
// Keys compare without regard to ASCII case. A ".loc" file is the
// reflection text of one GLocaleData record.

#include "core/dstruct/RTTI.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"

// Languages by index: 0 en, 1 fr, 2 it, 3 de, 4 es, 5 ru, 6 cs, 7 pl, 8 hu,
// 9 us.
inline constexpr int GLanguageCount = 10;

// One key and its text in each language.
struct GLocaleRow
{
    GBaseString<GWChar> Key;
    GBaseString<GWChar> Text[GLanguageCount];
};
G_RTTI_STRUCT(GLocaleRow)
G_RELOCATABLE(GLocaleRow)

// One loaded table, sorted by key.
struct GLocaleData
{
    GBaseString<char> Type;  // a label; nothing reads it
    GArray<GLocaleRow> Table;

    // Reads the file (default units) and sorts it; a file in an old format
    // leaves the table empty.
    void Load(const char* fileName);
    // Orders the rows by key without regard to ASCII case; rows whose keys
    // compare equal keep their file order.
    void Sort();
    // Index of a row with that key, or -1 (also for an empty key).
    int Find(const GBaseString<GWChar>& key) const;
    // Found: the row's text of that language and true. Otherwise false and
    // "X_" key "_X" (empty for an empty key).
    bool Translate(const GBaseString<GWChar>& key, int language, GBaseString<GWChar>& text) const;
};
G_RTTI_STRUCT(GLocaleData)

class GLocalizer
{
public:
    // Upper-case language names by index ("ENGLISH" ... "AMERICAN").
    static const char* const LanguageNames[GLanguageCount];

    GLocalizer() = default;
    ~GLocalizer();
    GLocalizer(const GLocalizer&) = delete;
    GLocalizer& operator=(const GLocalizer&) = delete;

    // The process-wide localizer.
    static GLocalizer& Get();

    // 0 to 9; any other index is a caller's bug and stops the program.
    void SetLanguage(int language);
    int GetLanguage() const { return Language; }

    // Replace (and delete) the table of their slot. Callers check that the
    // file exists first.
    void LoadCommon(const char* fileName);
    void LoadMission(const char* fileName);
    // Drops both tables, as before any was loaded (the language stays).
    void UnloadTables();

    // The key's text in the current language, mission table first; the key
    // itself when no table has it. A found row gives its text even when
    // empty.
    GBaseString<GWChar> Find(const GBaseString<GWChar>& key) const;
    GBaseString<GWChar> LookupW(const GBaseString<GWChar>& key) const { return Find(key); }
    // Narrow keys: each byte widened to one unit.
    GBaseString<GWChar> LookupString(const GBaseString<char>& key) const;
    GBaseString<GWChar> Lookup(const char* key) const;
    GBaseString<GWChar> LookupLiteralW(const GWChar* key) const;
    // As Find, but a key no loaded table has gives "X_" key "_X" (empty for
    // an empty key); with no table loaded, the key itself.
    GBaseString<GWChar> Translate(const char* key) const;

    // The text with its first "%s" replaced by value. Texts come from
    // locale files, so they are never used as a format: any other
    // conversion in them stays as it is. Without "%s" the text is kept.
    static GBaseString<GWChar> Fill(const GBaseString<GWChar>& text, const GBaseString<GWChar>& value);
    // Fill with two values: the first "%s", then the next.
    static GBaseString<GWChar> Fill(const GBaseString<GWChar>& text, const GBaseString<GWChar>& first,
                                    const GBaseString<GWChar>& second);

    int GetMissionRowCount() const { return Mission ? Mission->Table.GetCount() : 0; }
    // The caller checks the index against GetMissionRowCount.
    const GLocaleRow& GetMissionRow(int index) const { return Mission->Table[index]; }

private:
    int Language = 0;
    GLocaleData* Common = nullptr;
    GLocaleData* Mission = nullptr;
};
G_RTTI_CLASS(GLocalizer)

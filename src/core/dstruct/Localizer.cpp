/*
 * Keeps up to two key-sorted tables and answers lookups by binary search. Loading reads the rows
 * and sorts them at once, since Find relies on the order KeyLess gives. A lookup asks the mission
 * table, then the common one, and the first row found wins, so a mission can override a common
 * text. The tables are owned through plain pointers: replacing, unloading and destruction delete
 * them.
 */
#include "core/dstruct/Localizer.h"

#include <algorithm>

#include "core/base/Logger.h"

G_RTTI_DESCRIBE(GLocaleRow)
{
    G_RTTI_MEMBER(Key);
    G_RTTI_MEMBER(Text);
}

G_RTTI_DESCRIBE(GLocaleData)
{
    G_RTTI_MEMBER(Type);
    G_RTTI_MEMBER(Table);
}

// The localizer persists nothing; its descriptor only creates and frees it.
G_RTTI_DESCRIBE(GLocalizer)
{
}

namespace
{
// The one ordering for both Sort and Find; if the two differed, the binary search would miss rows.
bool KeyLess(const GBaseString<GWChar>& a, const GBaseString<GWChar>& b)
{
    return a.Compare(b, true) < 0;
}

void CheckLanguage(int language, const char* function)
{
    // Guards the index into a row's Text array, which -1 or 10 would overrun.
    if (language < 0 || language >= GLanguageCount)
    {
        G_LOG_LOCATION("dstruct/Localizer", function);
        GLogger::Panic("invalid language (%d)", language);
    }
}
} // namespace

void GLocaleData::Load(const char* fileName)
{
    const GRTTIUnits units;
    GRTTI::LoadVariablesAsText(fileName, GRTTIOf<GLocaleData>(), this, &units);
    Sort();
}

void GLocaleData::Sort()
{
    // A stable sort on the full case-folded key: every key sorts, whatever
    // characters it holds, so the binary search finds every row.
    std::stable_sort(Table.begin(), Table.end(),
                     [](const GLocaleRow& a, const GLocaleRow& b) { return KeyLess(a.Key, b.Key); });
}

int GLocaleData::Find(const GBaseString<GWChar>& key) const
{
    if (key.IsEmpty() || Table.IsEmpty())
        return -1;
    // Gives the first row not less than the key, so of several rows with equal keys the earliest
    // in the file answers.
    const GLocaleRow* found = std::lower_bound(
        Table.begin(), Table.end(), key, [](const GLocaleRow& row, const GBaseString<GWChar>& k) {
            return KeyLess(row.Key, k);
        });
    // A missing key also yields a position: searching B among A and C lands on C, so equality must
    // be tested.
    if (found == Table.end() || found->Key.Compare(key, true) != 0)
        return -1;
    return int(found - Table.begin());
}

bool GLocaleData::Translate(const GBaseString<GWChar>& key, int language, GBaseString<GWChar>& text) const
{
    CheckLanguage(language, "GLocaleData::Translate");
    const int index = Find(key);
    if (index >= 0)
    {
        text = Table[index].Text[language];
        return true;
    }
    if (key.IsEmpty())
        text.Empty();
    else
        text = u"X_" + key + u"_X";
    return false;
}

const char* const GLocalizer::LanguageNames[GLanguageCount] = {
    "ENGLISH", "FRENCH", "ITALIAN", "GERMAN", "SPANISH", "RUSSIAN", "CHECZ", "POLISH", "HUNGARIAN", "AMERICAN",
};

GLocalizer::~GLocalizer()
{
    delete Common;
    delete Mission;
}

GLocalizer& GLocalizer::Get()
{
    static GLocalizer localizer;
    return localizer;
}

void GLocalizer::SetLanguage(int language)
{
    CheckLanguage(language, "GLocalizer::SetLanguage");
    Language = language;
}

namespace
{
// Replaces (and deletes) the table of one slot.
void ReplaceTable(GLocaleData*& slot, const char* fileName)
{
    // The slot is null while the new table loads, so it never points at the deleted one, even if
    // Load does not return normally.
    delete slot;
    slot = nullptr;
    GLocaleData* table = new GLocaleData();
    table->Load(fileName);
    slot = table;
}
} // namespace

void GLocalizer::LoadCommon(const char* fileName)
{
    ReplaceTable(Common, fileName);
}

void GLocalizer::LoadMission(const char* fileName)
{
    ReplaceTable(Mission, fileName);
}

void GLocalizer::UnloadTables()
{
    delete Common;
    Common = nullptr;
    delete Mission;
    Mission = nullptr;
}

GBaseString<GWChar> GLocalizer::Find(const GBaseString<GWChar>& key) const
{
    for (const GLocaleData* table : {Mission, Common})
        if (table != nullptr)
        {
            const int index = table->Find(key);
            if (index >= 0)
                return table->Table[index].Text[Language];
        }
    return key;
}

GBaseString<GWChar> GLocalizer::LookupString(const GBaseString<char>& key) const
{
    return Find(GBaseString<GWChar>(key));
}

GBaseString<GWChar> GLocalizer::Lookup(const char* key) const
{
    return Find(GBaseString<GWChar>(GBaseString<char>(key)));
}

GBaseString<GWChar> GLocalizer::Fill(const GBaseString<GWChar>& text, const GBaseString<GWChar>& value)
{
    const GWChar* chars = text.CStr();
    // Compares i + 1 because the length is unsigned: length - 1 would wrap for an empty text. In
    // "Hit %s now" the match is at 4, giving "Hit ", the value, and the rest from 6.
    for (uint32 i = 0; i + 1 < text.GetLength(); ++i)
        if (chars[i] == u'%' && chars[i + 1] == u's')
            return text.Mid(0, int(i)) + value + text.Mid(int(i) + 2, -1);
    return text;
}

GBaseString<GWChar> GLocalizer::Fill(const GBaseString<GWChar>& text, const GBaseString<GWChar>& first,
                                     const GBaseString<GWChar>& second)
{
    // The second value goes after the first one, never into it.
    const GWChar* chars = text.CStr();
    // The text after the first match goes to the one-value Fill: "%s-%s" with "%s" and "b" gives
    // "%s-b". With a single "%s" the second value is dropped.
    for (uint32 i = 0; i + 1 < text.GetLength(); ++i)
        if (chars[i] == u'%' && chars[i + 1] == u's')
            return text.Mid(0, int(i)) + first + Fill(text.Mid(int(i) + 2, -1), second);
    return text;
}

GBaseString<GWChar> GLocalizer::LookupLiteralW(const GWChar* key) const
{
    return Find(GBaseString<GWChar>(key));
}

GBaseString<GWChar> GLocalizer::Translate(const char* key) const
{
    const GBaseString<GWChar> wideKey(GBaseString<char>{key});
    if (Mission == nullptr && Common == nullptr)
        return wideKey;
    GBaseString<GWChar> text;
    // A miss also writes text, so after two misses it holds the "X_" form; a hit in the common
    // table overwrites the mission table's miss.
    for (const GLocaleData* table : {Mission, Common})
        if (table != nullptr && table->Translate(wideKey, Language, text))
            return text;
    return text;
}

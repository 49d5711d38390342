// Our common locale speaks every language it has a column for: the French,
// Italian, German, Spanish, Russian, Czech, Polish and Hungarian texts of
// every row and the hot-key action names of every language are filled, are
// not the English text left in place, and keep the English text's
// conversions, line breaks and subtitle line marks, so a filled-in value or
// a heading lands where it belongs.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/dstruct/Localizer.h"
#include "frontend/Hotkeys.h"

namespace
{
constexpr int kLocaleEnglish = 0;
constexpr int kLocaleUs = 9;

struct GLocaleLanguageCase
{
    int Language;
    const char* Name;
};
constexpr GLocaleLanguageCase kTranslatedLocaleLanguages[] = {{5, "ru"}, {6, "cs"}, {7, "pl"}, {8, "hu"}};

// Rows whose text is the same in every language: the title, and a line of
// numbers and a name with no word of its own.
const std::set<std::u16string> kLocaleRowsAlikeEverywhere = {u"KEY_Menu_Title", u"KEY_GUI_MoneyEarned"};

constexpr GLocaleLanguageCase kWesternLocaleLanguages[] = {{1, "fr"}, {2, "it"}, {3, "de"}, {4, "es"}};

// The French, Italian, German and Spanish texts that are rightly the
// English one: the languages named share the word or the symbol.
struct GLocaleSharedText
{
    const char16_t* Key;
    const char* Languages; // of "fr it de es"
    const char* Why;
};
const GLocaleSharedText kWesternTextsLikeTheEnglish[] = {
    {u"KEY_Menu_Title", "fr it de es", "the game's name"},
    {u"KEY_GUI_MoneyEarned", "fr it de es", "conversions and a sign, no word"},
    {u"KEY_DIM_SECONDS", "fr it de es", "the unit's symbol"},
    {u"KEY_DIM_MINUTES", "fr it es", "the unit's symbol"},
    {u"KEY_Menu_Internet", "fr it de es", "the same word"},
    {u"KEY_GUI_OK", "fr it de", "the same word"},
    {u"KEY_Widget_OK", "fr it de", "the same word"},
    {u"KEY_GUI_No", "it es", "the same word"},
    {u"KEY_Widget_No", "it es", "the same word"},
    {u"KEY_Menu_Tutorial", "it es", "the same word"},
    {u"KEY_Menu_Options", "fr", "the same word"},
    {u"KEY_Menu_Scenario", "it", "the same word"},
    {u"KEY_Menu_Normal", "fr de es", "the same word"},
    {u"KEY_Coop_Normal", "de es", "the same word"},
    {u"KEY_Opt_AutoSave1", "fr", "the same words"},
    {u"KEY_Opt_AutoSave2", "fr", "the same words"},
    {u"KEY_Opt_AutoSave5", "fr", "the same words"},
    {u"KEY_Opt_AutoSave15", "fr", "the same words"},
    {u"KEY_Opt_AutoSave30", "fr", "the same words"},
    {u"KEY_Opt_Stereo", "it de", "the same word"},
    {u"KEY_HK_Chat", "it de es", "a borrowed word"},
    {u"KEY_HK_Pause", "fr de", "the same word"},
    {u"KEY_GUI_Pause", "fr de", "the same word"},
    {u"KEY_Msg_PAUSE", "fr de", "the same word"},
    {u"KEY_GUI_Terrain", "fr", "the same word"},
    {u"KEY_GUI_MenuBtn", "fr it", "the same word"},
    {u"KEY_Tooltip_Mobile", "fr it", "the same word"},
    {u"KEY_GUI_OPTIONAL", "de", "the same word"},
    {u"Computer", "it de", "the same word"},
    {u"KEY_GUI_ComputerNo", "it de", "the same word"},
    {u"KEY_MGUI_BackToLobby", "de", "a borrowed word"},
    {u"KEY_MGUI_Password", "it", "a borrowed word"},
    {u"KEY_GAMETYPE_DOMI", "fr", "the same word"},
    {u"KEY_DIM_MONEY", "fr", "the same word"},
    {u"KEY_MUT_CLAIRVOYANCE", "fr", "the same word"},
};

bool LocaleSharesEnglish(const std::u16string& key, const char* language)
{
    for (const GLocaleSharedText& shared : kWesternTextsLikeTheEnglish)
        if (key == shared.Key && std::string(shared.Languages).find(language) != std::string::npos)
            return true;
    return false;
}

// One-word action names some languages borrow as they are.
const std::set<std::u16string> kBorrowedHotkeyWords = {u"Chat", u"Pause"};

std::u16string LocaleText(const GBaseString<GWChar>& text)
{
    return std::u16string(text.CStr(), text.GetLength());
}

// The printf conversions of a text in order ("%s", "%d", "%%").
std::vector<std::u16string> LocaleConversions(const std::u16string& text)
{
    std::vector<std::u16string> found;
    for (size_t at = text.find(u'%'); at != std::u16string::npos && at + 1 < text.size(); at = text.find(u'%', at + 2))
        found.push_back(text.substr(at, 2));
    return found;
}

size_t LocaleCount(const std::u16string& text, char16_t c)
{
    size_t n = 0;
    for (char16_t x : text)
        n += x == c ? 1 : 0;
    return n;
}

std::string LocaleNarrow(const std::u16string& text)
{
    return GBaseString<char>(GBaseString<GWChar>(text.c_str())).CStr();
}

class LocaleTranslationsTest : public testing::Test
{
protected:
    void SetUp() override { Data.Load(TESS_SOURCE_DIR "/data/locales/common.loc"); }

    // The text's shape a translation must keep.
    static void ExpectSameShape(const std::u16string& english, const std::u16string& text, const std::string& where)
    {
        EXPECT_EQ(LocaleConversions(text), LocaleConversions(english)) << where << ": " << LocaleNarrow(text);
        EXPECT_EQ(LocaleCount(text, u'\n'), LocaleCount(english, u'\n')) << where << ": " << LocaleNarrow(text);
        EXPECT_EQ(LocaleCount(text, u'|'), LocaleCount(english, u'|')) << where << ": " << LocaleNarrow(text);
    }

    GLocaleData Data;
};

TEST_F(LocaleTranslationsTest, EveryRowHasItsOwnRussianCzechPolishAndHungarianText)
{
    ASSERT_EQ(Data.Table.GetCount(), 512);
    for (int row = 0; row < Data.Table.GetCount(); ++row)
    {
        const GLocaleRow& entry = Data.Table[row];
        const std::u16string key = LocaleText(entry.Key);
        const std::u16string english = LocaleText(entry.Text[kLocaleEnglish]);
        for (const GLocaleLanguageCase& language : kTranslatedLocaleLanguages)
        {
            const std::u16string text = LocaleText(entry.Text[language.Language]);
            const std::string where = LocaleNarrow(key) + " (" + language.Name + ")";
            EXPECT_FALSE(text.empty()) << where;
            ExpectSameShape(english, text, where);
            // A text of more than one word is a sentence of its language.
            if (english.find(u' ') != std::u16string::npos && kLocaleRowsAlikeEverywhere.count(key) == 0)
            {
                EXPECT_NE(text, english) << where;
            }
        }
        // The Russian column is written in Cyrillic wherever the English
        // has a letter of its own to translate.
        const std::u16string russian = LocaleText(entry.Text[5]);
        bool cyrillic = false, letters = false;
        for (char16_t c : russian)
            cyrillic = cyrillic || (c >= 0x400 && c <= 0x45F);
        for (char16_t c : english)
            letters = letters || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (letters && kLocaleRowsAlikeEverywhere.count(key) == 0)
        {
            EXPECT_TRUE(cyrillic) << LocaleNarrow(key) << ": " << LocaleNarrow(russian);
        }
    }
}

TEST_F(LocaleTranslationsTest, EveryRowHasItsOwnFrenchItalianGermanAndSpanishText)
{
    ASSERT_EQ(Data.Table.GetCount(), 512);
    std::set<std::pair<std::u16string, std::string>> sharedSeen;
    for (int row = 0; row < Data.Table.GetCount(); ++row)
    {
        const GLocaleRow& entry = Data.Table[row];
        const std::u16string key = LocaleText(entry.Key);
        const std::u16string english = LocaleText(entry.Text[kLocaleEnglish]);
        for (const GLocaleLanguageCase& language : kWesternLocaleLanguages)
        {
            const std::u16string text = LocaleText(entry.Text[language.Language]);
            const std::string where = LocaleNarrow(key) + " (" + language.Name + ")";
            EXPECT_FALSE(text.empty()) << where;
            ExpectSameShape(english, text, where);
            // Even a one-word label is the language's own word, unless the
            // language shares it.
            if (text == english)
            {
                EXPECT_TRUE(LocaleSharesEnglish(key, language.Name)) << where << " is still English";
                sharedSeen.emplace(key, language.Name);
            }
        }
    }
    // Every listed exception is still the English text, so the list says
    // what the file holds.
    for (const GLocaleSharedText& shared : kWesternTextsLikeTheEnglish)
        for (const GLocaleLanguageCase& language : kWesternLocaleLanguages)
            if (std::string(shared.Languages).find(language.Name) != std::string::npos)
            {
                EXPECT_EQ(sharedSeen.count({shared.Key, language.Name}), 1u)
                    << LocaleNarrow(shared.Key) << " (" << language.Name << ") is listed as the English ("
                    << shared.Why << ") but is not";
            }
}

TEST_F(LocaleTranslationsTest, HotkeyActionNamesAreTranslatedInEveryLanguage)
{
    int names = 0;
    for (int slot = 0; slot < kHotkeyCount; ++slot)
    {
        const char* nameKey = kDefaultHotkeys[slot].NameKey;
        if (nameKey == nullptr)
            continue;
        const int row = Data.Find(GBaseString<GWChar>(GBaseString<char>(nameKey)));
        ASSERT_GE(row, 0) << nameKey;
        ++names;
        const GLocaleRow& entry = Data.Table[row];
        const std::u16string english = LocaleText(entry.Text[kLocaleEnglish]);
        EXPECT_EQ(LocaleText(entry.Text[kLocaleUs]), english) << nameKey;
        for (int language = 1; language < kLocaleUs; ++language)
        {
            const std::u16string text = LocaleText(entry.Text[language]);
            const std::string where = std::string(nameKey) + " (" + GLocalizer::LanguageNames[language] + ")";
            EXPECT_FALSE(text.empty()) << where;
            ExpectSameShape(english, text, where);
            if (kBorrowedHotkeyWords.count(english) == 0)
            {
                EXPECT_NE(text, english) << where;
            }
        }
    }
    EXPECT_GT(names, 70);
}
} // namespace

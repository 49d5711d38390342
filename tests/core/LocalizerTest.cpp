// Localisation tables and the localizer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dstruct/Localizer.h"
#include "core/io/Stream.h"
#include "support/TempDir.h"

namespace
{
using WString = GBaseString<GWChar>;

std::u16string Str(const WString& text)
{
    // The length is passed along, so the copy does not depend on a terminator. The standard string
    // can be compared with u"" literals.
    return std::u16string(text.CStr(), text.GetLength());
}

// Only two of the ten languages are given; MakeTable leaves the other texts empty.
struct Row
{
    const char16_t* Key;
    const char16_t* English;
    const char16_t* German;
};

GLocaleData MakeTable(std::initializer_list<Row> rows)
{
    GLocaleData data;
    data.Type = "test";
    for (const Row& row : rows)
    {
        // AddEmpty returns the index of the new row, and the reference is taken afresh for each
        // row instead of being kept across additions.
        GLocaleRow& added = data.Table[data.Table.AddEmpty()];
        added.Key = row.Key;
        // The text index is the language number used by SetLanguage and Translate: 0 is English
        // and 3 is German.
        added.Text[0] = row.English;
        added.Text[3] = row.German;
    }
    return data;
}

class LocalizerTest : public testing::Test
{
protected:
    TempDir Dir;

    std::string Save(const char* name, const GLocaleData& data)
    {
        const std::string path = Dir / name;
        // Tables go through a real file, so the localizer tests cover the text reader as well. A
        // failed save is recorded but does not stop the test, and the path is still returned.
        EXPECT_TRUE(GRTTI::SaveVariablesAsText(path.c_str(), data, GRTTIUnits()));
        return path;
    }

    std::vector<std::u16string> Keys(const GLocaleData& data)
    {
        std::vector<std::u16string> keys;
        for (const GLocaleRow& row : data.Table)
            keys.push_back(Str(row.Key));
        return keys;
    }
};
} // namespace

TEST_F(LocalizerTest, FileLayout)
{
    GLocaleData data = MakeTable({{u"KEY_GUI_OK", u"OK", u"Gut"}});
    GStreamBuffer stream;
    GRTTI::WriteVariablesAsText(&stream, data, GRTTIUnits());
    std::string text(stream.GetSize(), '\0');
    // Writing leaves the position behind the text, so the stream is rewound before it is read
    // back.
    stream.Rewind();
    stream.Read(text.data(), uint32(text.size()));
    // The layout is compared byte for byte. All ten texts are written, empty ones included, and
    // every text but the last is followed by a comma and a space.
    EXPECT_EQ(text, "{\r\n"
                    "\tstring Type = \"test\";\r\n"
                    "\tstruct GLocaleRow[] Table = 1 \r\n"
                    "\t{\r\n"
                    "\t\t{\r\n"
                    "\t\t\twstring Key = \"KEY_GUI_OK\";\r\n"
                    "\t\t\twstring[10] Text = \r\n"
                    "\t\t\t{\r\n"
                    "\t\t\t\t\"OK\", \r\n"
                    "\t\t\t\t\"\", \r\n"
                    "\t\t\t\t\"\", \r\n"
                    "\t\t\t\t\"Gut\", \r\n"
                    "\t\t\t\t\"\", \r\n"
                    "\t\t\t\t\"\", \r\n"
                    "\t\t\t\t\"\", \r\n"
                    "\t\t\t\t\"\", \r\n"
                    "\t\t\t\t\"\", \r\n"
                    "\t\t\t\t\"\"\r\n"
                    "\t\t\t};\r\n"
                    "\t\t}\r\n"
                    "\t};\r\n"
                    "}");
}

TEST_F(LocalizerTest, SortKeepsCaseInsensitiveOrderForEveryKey)
{
    GLocaleData data = MakeTable({{u"KEY_b", u"b", u""},
                                  {u"KEY_A", u"a", u""},
                                  {u"KEY_\u00E9t\u00E9", u"summer", u""},
                                  {u"KEY_c", u"c", u""},
                                  {u"KEY_\u00A6", u"bar", u""},
                                  {u"", u"empty", u""},
                                  {u"KEY_\u0416", u"zhe", u""}});
    data.Sort();
    // The empty key comes first, letters are ordered without regard to case, and keys beyond ASCII
    // follow by character value: 0xA6, 0xE9, 0x416.
    EXPECT_EQ(Keys(data), (std::vector<std::u16string>{u"", u"KEY_A", u"KEY_b", u"KEY_c", u"KEY_\u00A6",
                                                        u"KEY_\u00E9t\u00E9", u"KEY_\u0416"}));
    // Keys beyond ASCII are found like any other.
    EXPECT_EQ(data.Find(WString(u"KEY_\u00E9t\u00E9")), 5);
    EXPECT_EQ(data.Find(WString(u"KEY_\u00A6")), 4);
    EXPECT_EQ(data.Find(WString(u"key_\u0416")), 6);
    EXPECT_EQ(data.Find(WString(u"KEY_B")), 2);
    EXPECT_EQ(data.Find(WString(u"KEY_D")), -1);
    // An empty key is never found, although a row with an empty key sits at index 0.
    EXPECT_EQ(data.Find(WString()), -1);

    // Rows whose keys differ only in case keep their file order.
    GLocaleData same = MakeTable({{u"KEY_X", u"1", u""}, {u"key_x", u"2", u""}, {u"Key_X", u"3", u""}});
    same.Sort();
    EXPECT_EQ(Keys(same), (std::vector<std::u16string>{u"KEY_X", u"key_x", u"Key_X"}));
    // When several rows match, the first one is returned, so the stable order decides which text
    // is used.
    EXPECT_EQ(same.Find(WString(u"kEy_X")), 0);
}

TEST_F(LocalizerTest, LookupsTryTheMissionTableFirst)
{
    // The rows are saved out of key order and the lookups below still find them, so a table file
    // need not be sorted.
    const std::string common = Save("common.loc", MakeTable({{u"KEY_b", u"common B", u"B gemein"},
                                                             {u"KEY_A", u"common A", u""},
                                                             {u"KEY_GUI_OK", u"OK", u""},
                                                             {u"KEY_Empty", u"", u"leer"}}));
    const std::string mission = Save("mission.loc", MakeTable({{u"KEY_A", u"mission A", u"Auftrag A"}}));

    GLocalizer localizer;
    // No table yet: the key itself, from every lookup.
    EXPECT_EQ(Str(localizer.Lookup("KEY_A")), u"KEY_A");
    // Without a table even Translate returns the bare key. The X_ and _X marks appear only once
    // tables are loaded, as the KEY_C check below shows.
    EXPECT_EQ(Str(localizer.Translate("KEY_A")), u"KEY_A");

    localizer.LoadCommon(common.c_str());
    localizer.LoadMission(mission.c_str());
    EXPECT_EQ(Str(localizer.Lookup("KEY_A")), u"mission A");
    EXPECT_EQ(Str(localizer.Lookup("KEY_B")), u"common B");
    EXPECT_EQ(Str(localizer.Lookup("key_gui_ok")), u"OK");
    EXPECT_EQ(Str(localizer.Lookup("KEY_C")), u"KEY_C");
    // For a missing key Lookup gives the key itself, while Translate marks it as X_KEY_C_X. An
    // empty key stays empty instead of becoming marks around nothing.
    EXPECT_EQ(Str(localizer.Translate("KEY_C")), u"X_KEY_C_X");
    EXPECT_EQ(Str(localizer.Translate("KEY_A")), u"mission A");
    EXPECT_EQ(Str(localizer.Translate("")), u"");
    // A found row gives its text, even an empty one.
    EXPECT_EQ(Str(localizer.Lookup("KEY_Empty")), u"");

    // The remaining variants differ in the type of key they take and follow the same rules: case
    // is ignored and the mission table goes first.
    EXPECT_EQ(Str(localizer.LookupString(GBaseString<char>("KEY_b"))), u"common B");
    EXPECT_EQ(Str(localizer.LookupW(WString(u"KEY_B"))), u"common B");
    EXPECT_EQ(Str(localizer.LookupLiteralW(u"KEY_a")), u"mission A");

    // The language can change after loading, since the rows hold all the texts and the index is
    // applied at lookup.
    localizer.SetLanguage(3);
    EXPECT_EQ(localizer.GetLanguage(), 3);
    EXPECT_EQ(Str(localizer.Lookup("KEY_A")), u"Auftrag A");
    EXPECT_EQ(Str(localizer.Lookup("KEY_Empty")), u"leer");

    // A fatal check, because the next line reads row 0.
    ASSERT_EQ(localizer.GetMissionRowCount(), 1);
    EXPECT_EQ(Str(localizer.GetMissionRow(0).Text[3]), u"Auftrag A");

    // A second mission table replaces the first.
    const std::string next = Save("next.loc", MakeTable({{u"KEY_N", u"next", u"weiter"}}));
    localizer.LoadMission(next.c_str());
    // The German text shows that loading a table keeps the chosen language.
    EXPECT_EQ(Str(localizer.Lookup("KEY_N")), u"weiter");
    // Back to English, because the common row of KEY_A has an empty German text and a found row
    // gives even that.
    localizer.SetLanguage(0);
    EXPECT_EQ(Str(localizer.Lookup("KEY_A")), u"common A");
    EXPECT_EQ(localizer.GetMissionRowCount(), 1);
}

TEST_F(LocalizerTest, TableTranslate)
{
    GLocaleData data = MakeTable({{u"KEY_A", u"a", u"A"}});
    // The old content shows that Translate overwrites its output in every case: with the text,
    // with the marked key, or with nothing for an empty key. The return value tells whether a row
    // was found.
    WString text(u"old");
    EXPECT_TRUE(data.Translate(WString(u"key_a"), 3, text));
    EXPECT_EQ(Str(text), u"A");
    EXPECT_FALSE(data.Translate(WString(u"KEY_Z"), 0, text));
    EXPECT_EQ(Str(text), u"X_KEY_Z_X");
    EXPECT_FALSE(data.Translate(WString(), 0, text));
    EXPECT_EQ(Str(text), u"");
}

TEST_F(LocalizerTest, OldFormatFileLeavesAnEmptyTable)
{
    const std::string path = Dir / "old.loc";
    // This line lacks the braces and typed fields of the current layout. Load must return normally
    // and add no rows.
    WriteWholeFile(path, "KEY_A=text");
    GLocaleData data;
    data.Load(path.c_str());
    EXPECT_EQ(data.Table.GetCount(), 0);
}

TEST_F(LocalizerTest, CommonTableOfTheGame)
{
    GLocalizer localizer;
    localizer.LoadCommon(TESS_SOURCE_DIR "/data/locales/common.loc");
    EXPECT_EQ(Str(localizer.Lookup("KEY_GUI_Cancel")), u"Cancel");
    // The non-ASCII texts below show that the file's characters arrive intact: Cyrillic for
    // language 5 and an accented letter for language 1.
    localizer.SetLanguage(5);
    EXPECT_EQ(Str(localizer.Lookup("KEY_GUI_Cancel")), u"\u041E\u0442\u043C\u0435\u043D\u0430");
    localizer.SetLanguage(1);
    EXPECT_EQ(Str(localizer.Lookup("KEY_GUI_Preparing")), u"Pr\u00E9paration...");

    // Every row has all ten texts, and the file is exactly what the writer
    // makes of it.
    GLocaleData data;
    // Read directly through GRTTI, so nothing that GLocaleData::Load does comes between reading
    // the file and writing it again.
    ASSERT_TRUE(GRTTI::LoadVariablesAsText(TESS_SOURCE_DIR "/data/locales/common.loc", data, GRTTIUnits()));
    // With no rows the loop below would pass without checking anything.
    ASSERT_GT(data.Table.GetCount(), 0);
    for (const GLocaleRow& row : data.Table)
        for (const WString& text : row.Text)
            EXPECT_FALSE(text.IsEmpty()) << std::string(GBaseString<char>(row.Key).CStr());
    GStreamBuffer stream;
    GRTTI::WriteVariablesAsText(&stream, data, GRTTIUnits());
    std::string written(stream.GetSize(), '\0');
    stream.Rewind();
    stream.Read(written.data(), uint32(written.size()));
    // Spacing and line ends count too, so an edit by hand has to keep the writer's exact layout.
    EXPECT_EQ(written, ReadWholeFile(TESS_SOURCE_DIR "/data/locales/common.loc"));
}

TEST(LocalizerDeathTest, LanguageOutOfRangeStops)
{
    GLocalizer localizer;
    // The valid numbers are 0 to 9, one for each text of a row, so 10 is the first to be refused.
    // The parentheses are escaped because the message is matched as a regular expression.
    EXPECT_EXIT(localizer.SetLanguage(10), testing::ExitedWithCode(1), "invalid language \\(10\\)");
    EXPECT_STREQ(GLocalizer::LanguageNames[6], "CHECZ");
    EXPECT_STREQ(GLocalizer::LanguageNames[9], "AMERICAN");
}

// A text from a locale file is never a format: only "%s" is filled, other
// conversions stay, and a value holding "%s" is not filled again.
TEST(LocalizerFillTest, OnlyTheFirstPlaceholdersAreFilled)
{
    struct Case
    {
        const char16_t* Text;
        const char16_t* First;
        const char16_t* Second;
        const char16_t* Filled;
    };
    // In the second case the inserted "%s" is not taken as a place for the second value. In the
    // third, "%d" uses up no value, so "v" still goes to "%s". A lone "%" at the end is kept, and
    // a third "%s" stays because there are only two values.
    const Case cases[] = {
        {u"'%s' is kept as '%s'.", u"a.ini", u"a.ini.old", u"'a.ini' is kept as 'a.ini.old'."},
        {u"%s", u"%s", u"x", u"%s"},
        {u"100%d %s %n", u"v", u"w", u"100%d v %n"},
        {u"no place", u"v", u"w", u"no place"},
        {u"end %", u"v", u"w", u"end %"},
        {u"%s%s%s", u"1", u"2", u"12%s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(GLocalizer::Fill(WString(c.Text), WString(c.First), WString(c.Second))), c.Filled)
            << Str(WString(c.Text)).size();
    // With a single value the second "%s" stays as text. The value is itself "%s", so the result
    // reads the same as the input.
    EXPECT_EQ(Str(GLocalizer::Fill(WString(u"a %s b %s"), WString(u"%s"))), u"a %s b %s");
}

// Fuzz target: localisation tables (the reflection text of a GLocaleData
// record) read in the throwing mode, sorted and searched. An accepted table
// writes text that reads back and writes again the same; every row's key is
// found after sorting, and a lookup of a missing key gives "X_" key "_X".

#include <string>

#include "FuzzSupport.h"
#include "core/base/Error.h"
#include "core/dstruct/Localizer.h"
#include "core/dstruct/Tokenizer.h"

namespace
{
bool ReadTable(const std::string& text, GLocaleData& table)
{
    GTokenizer tokenizer(text.data(), uint32(text.size()));
    tokenizer.SetThrowErrors(true);
    try
    {
        tokenizer.Next();
        GRTTI::ParseReadValueTextP(&tokenizer, GRTTIOf<GLocaleData>(), &table, nullptr);
        return true;
    }
    catch (const GError&)
    {
        return false;
    }
}

std::string WriteTable(const GLocaleData& table)
{
    GStreamBuffer stream;
    FUZZ_CHECK(GRTTI::WriteVariablesAsText(&stream, table, GRTTIUnits()));
    return FuzzContents(stream);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    GLocaleData table;
    if (!ReadTable(text, table))
        return 0;
    const std::string written = WriteTable(table);
    GLocaleData again;
    FUZZ_CHECK(ReadTable(written, again));
    FUZZ_CHECK(WriteTable(again) == written);

    table.Sort();
    for (int i = 0; i < table.Table.GetCount(); ++i)
    {
        const GBaseString<GWChar>& key = table.Table[i].Key;
        const int found = table.Find(key);
        FUZZ_CHECK(key.IsEmpty() ? found == -1 : found >= 0);
        GBaseString<GWChar> translated;
        for (int language = 0; language < GLanguageCount; ++language)
            FUZZ_CHECK(table.Translate(key, language, translated) == (found >= 0));
    }
    GBaseString<GWChar> missing;
    const GWChar unusual[] = {0x7F, 0x1F, 0};
    if (table.Find(GBaseString<GWChar>(unusual)) < 0)
    {
        FUZZ_CHECK(!table.Translate(GBaseString<GWChar>(unusual), 0, missing));
        FUZZ_CHECK(missing.GetLength() == 6);
    }
    return 0;
}

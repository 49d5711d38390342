/*
 * Fills the process-wide settings from a text file and resolves the language they name. The
 * members described to the RTTI are loaded first, then the language code is looked up in a table.
 * The match sets the localizer's language and completes the search paths, so Load has to run
 * before those paths go to the file system.
 */
#include "core/startup/CoreProperties.h"

#include <cstring>

#include "core/base/LogLocations.h"
#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "core/io/FileSystem.h"

G_RTTI_DESCRIBE(GCoreProperties)
{
    G_RTTI_MEMBER(SearchPaths);
    G_RTTI_MEMBER(HomePath);
    G_RTTI_MEMBER(CachePath);
    G_RTTI_MEMBER(DebugLevel);
    G_RTTI_MEMBER(Language);
    G_RTTI_MEMBER(NetworkPort);
    G_RTTI_MEMBER(LanAddress);
    G_RTTI_MEMBER(LobbyServer);
    G_RTTI_MEMBER(LobbyPort);
}

namespace
{
// Index goes to the localizer and Folder into the search paths, and the two can differ: "cs"
// selects index 6 but reads the "en" folder.
struct LanguageEntry
{
    const char* Code;
    int Index;
    const char* Folder;
};

// Languages without a data folder of their own use the English one.
constexpr LanguageEntry kLanguages[] = {
    {"en", 0, "en"}, {"fr", 1, "fr"}, {"it", 2, "it"}, {"de", 3, "de"}, {"es", 4, "es"},
    {"ru", 5, "ru"}, {"cs", 6, "en"}, {"pl", 7, "en"}, {"hu", 8, "hu"}, {"us", 9, "en"},
};
} // namespace

GCoreProperties& GCoreProperties::Get()
{
    static GCoreProperties properties;
    return properties;
}

bool GCoreProperties::Load(const char* fileName)
{
    if (!GetFileSystem().FileExists(fileName))
        return false;
    GRTTI::LoadVariablesAsText(fileName, *this, GRTTIUnits());

    // The table's codes are lower case and strcmp is case-sensitive, so "DE" matches only after
    // this.
    Language.MakeLower();
    if (Language.GetLength() == 0)
        Language = "en";
    const LanguageEntry* language = nullptr;
    for (const LanguageEntry& entry : kLanguages)
        if (std::strcmp(Language.CStr(), entry.Code) == 0)
            language = &entry;
    if (language == nullptr)
    {
        GLogger::SetLocation(GLogLocations::kCorePropertiesUnknownLanguage);
        GLogger::Panic("Unknown language '%s'", Language.CStr());
    }
    GLocalizer::Get().SetLanguage(language->Index);

    for (int i = 0; i < SearchPaths.GetCount(); ++i)
    {
        GBaseString<char>& path = SearchPaths[i];
        const char* dollar = std::strchr(path.CStr(), '$');
        if (dollar == nullptr)
            continue;
        // The offset is taken before path is reassigned, since dollar points into its old text.
        // With "de", "data/$/x" has at = 5 and becomes "data/de/x".
        const int at = int(dollar - path.CStr());
        path = path.Mid(0, at) + language->Folder + path.Mid(at + 1, -1);
    }
    return true;
}

#pragma once
// A scratch home folder for one front-end test: the file system's home path
// and a separate installation folder on its search list, a fresh log, and
// the process-wide current options at their defaults.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "core/io/FileSystem.h"
#include "frontend/Profile.h"
#include "support/TempDir.h"

class FrontendTest : public testing::Test
{
public:
    void SetUp() override
    {
        std::filesystem::create_directories(Home());
        std::filesystem::create_directories(Install());
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>((Install() + "/").c_str()));
        GetFileSystem().SetSearchPaths(paths, (Home() + "/").c_str());
        GLogger::OpenLogFile(LogPath().c_str(), "Tessarine", 1);
        GetCurrentOptions() = GProfile();
    }

    void TearDown() override
    {
        GLogger::CloseLogFile();
        GetFileSystem().Release();
        GetCurrentOptions() = GProfile();
    }

    std::string Home() const { return Dir / "home"; }
    std::string Install() const { return Dir / "install"; }
    std::string HomeFile(const std::string& name) const { return Home() + "/" + name; }
    std::string LogPath() const { return Dir / "test.log"; }
    std::string Log() const { return ReadWholeFile(LogPath()); }
    bool Exists(const std::string& path) const { return std::filesystem::exists(path); }

    TempDir Dir;
};

// Loads a common table without rows, so every key is its own text again
// (tests before may have loaded the project's table).
inline void LoadEmptyLocale(const std::string& file)
{
    std::ofstream(file) << "{\n\tstring Type = \"common\";\n\tstruct GLocaleRow[] Table = 0\n\t{\n\t};\n}\n";
    GLocalizer::Get().LoadCommon(file.c_str());
}

// The fixture TFixture (one with a scratch folder Dir) with the game's own
// texts, the project's common table in the first language, as a player
// reads the screens; the first language and the empty table again
// afterwards.
template <typename TFixture> class GWithGameTexts : public TFixture
{
protected:
    void SetUp() override
    {
        TFixture::SetUp();
        GLocalizer::Get().SetLanguage(0);
        GLocalizer::Get().LoadCommon(TESS_SOURCE_DIR "/data/locales/common.loc");
    }
    void TearDown() override
    {
        TFixture::TearDown();
        GLocalizer::Get().SetLanguage(0);
        LoadEmptyLocale(this->Dir / "empty.loc");
    }
};

inline GBaseString<GWChar> W(const char16_t* text)
{
    return GBaseString<GWChar>(text);
}

inline std::string Narrow(const GBaseString<GWChar>& text)
{
    return GBaseString<char>(text).CStr();
}

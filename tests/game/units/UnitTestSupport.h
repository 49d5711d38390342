#pragma once
// A scratch data folder for the unit tests: ".unit" texts written under
// it, a small common language table, a log, and the counting engine.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/UnitRegistry.h"
#include "support/SearchPaths.h"
#include "game/units/FakeUnitEngine.h"

class UnitFilesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The registry loads the game variables: the tests' reduced copy.
        UseScratchSearchPaths(Dir, {TESS_SOURCE_DIR "/tests/data"});
        GLogger::OpenLogFile((Dir / "units.log").c_str(), "Tessarine", 1);
        Write("locales/common.loc", LocaleText());
    }
    void TearDown() override
    {
        // The registry loaded the common table into the process's localizer.
        GLocalizer::Get().UnloadTables();
        GLocalizer::Get().SetLanguage(0);
        GLogger::CloseLogFile();
    }

    void Write(const std::string& name, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(Dir / name).parent_path());
        WriteWholeFile(Dir / name, text);
    }

    // A ".unit" text: the class, its members (lines of the record) and the
    // file inherited from.
    static std::string Unit(const std::string& unitClass, const std::string& members,
                            const std::string& inherit = "")
    {
        std::string text = "{\n";
        if (!inherit.empty())
            text += "unitfilename InheritFrom = \"" + inherit + "\";\n";
        text += "struct GPUnit* UnitClass = " + unitClass + "\n{\n" + members + "\n};\n}\n";
        return text;
    }

    std::unique_ptr<GUnitPrototypeRegistry> Build()
    {
        return std::make_unique<GUnitPrototypeRegistry>(Engine);
    }

    std::string Log() const { return ReadWholeFile(Dir / "units.log"); }

    // Rows: "Rifleman" (English "Rifleman", French "Fusilier") and
    // "KEY_Building".
    static std::string LocaleText()
    {
        auto row = [](const char* key, const char* english, const char* french) {
            std::string text = std::string("{ wstring Key = \"") + key + "\"; wstring[10] Text = { \"" + english +
                               "\", \"" + french + "\"";
            for (int i = 2; i < 10; ++i)
                text += std::string(", \"") + english + "\"";
            return text + " }; }";
        };
        return "{ string Type = \"common\"; struct GLocaleRow[] Table = 2 { " + row("Rifleman", "Rifleman", "Fusilier") +
               ", " + row("KEY_Building", "Building", "Bâtiment") + " }; }";
    }

    TempDir Dir;
    FakeUnitEngine Engine;
};

/*
 * Checks how GSettings loads, repairs and saves settings.ini in the home folder, by putting chosen
 * text on disk, loading it and comparing both the object and the files afterwards. Loading also
 * writes: a missing, partial or rejected file is replaced by a complete one, and rejected text is
 * first copied to a name ending in .old. Saving is refused while such a copy could not be made.
 * The tests that check a round trip load into a fresh GSettings, so the values they compare come
 * from disk and not from the object that saved them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frontend/Settings.h"
#include "FrontendTestSupport.h"

namespace
{
class SettingsFileTest : public FrontendTest
{
};

TEST_F(SettingsFileTest, MissingFileIsWrittenWithEveryDefault)
{
    GSettings settings;
    // Load answers 0 while there is no profile; the test that creates one profile before loading
    // expects 1.
    EXPECT_EQ(settings.Load(), 0);
    // Save is not called here, so the text found must have been written by Load itself.
    const std::string text = ReadWholeFile(HomeFile("settings.ini"));
    // The closing semicolon pins a whole value: "int AntiAlias = 2;" would not match 24.
    // Brightness is listed without one, so any number of decimals after the 0 is accepted.
    for (const char* line : {"wstring CurrentProfile = \"\";", "struct GGraphicsSettings GraphicsSettings",
                             "bool FullScreen = false;", "int WindowedWidth = 1024;", "int AntiAlias = 2;",
                             "float Brightness = 0", "enum GTextureDetail TextureDetail = TEXDETAIL_HIGH;",
                             "enum GAnisoFilter AnisoFilter = ANISO_2;", "enum GShading Shading = SHADE_OFFSET;",
                             "enum GLighting Lighting = LIGHT_HIGH;", "enum GShadow Shadow = SHADOW_LOW;",
                             "enum GWWater WaterDetail = WATER_HIGH;",
                             "enum GEffectDetail EffectDetail = EFFECT_MEDIUM;", "bool VolumetricParticles = true;",
                             "struct GSystemProfile System", "enum GCPUCategory CPU = CPU_COUNT;",
                             "int GraphMemory = 0;", "bool VoluRender = false;"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // The profiles folder is made beside it.
    EXPECT_TRUE(Exists(HomeFile("Profiles")));
}

TEST_F(SettingsFileTest, PartialFileKeepsWhatItHasAndEnumNamesRoundTrip)
{
    // The three graphics values differ from their defaults (1024, WATER_HIGH and SHADOW_LOW), so a
    // load that ignored the file could not pass. The members left out must come from the defaults
    // instead.
    WriteWholeFile(HomeFile("settings.ini"), "{\n\twstring CurrentProfile = \"Ann\";\n"
                                             "\tstruct GGraphicsSettings GraphicsSettings = {\n"
                                             "\t\tint FullScreenWidth = 1280;\n"
                                             "\t\tenum GWWater WaterDetail = WATER_VERY_HIGH;\n"
                                             "\t\tenum GShadow Shadow = SHADOW_HIGH;\n\t};\n}\n");
    GSettings settings;
    settings.Load();
    EXPECT_EQ(Narrow(settings.GetCurrentProfileName()), "Ann");
    EXPECT_EQ(settings.GraphicsSettings.FullScreenWidth, 1280);
    EXPECT_EQ(settings.GraphicsSettings.FullScreenHeight, 768);
    EXPECT_EQ(settings.GraphicsSettings.WaterDetail, WATER_VERY_HIGH);
    EXPECT_EQ(settings.GraphicsSettings.Shadow, SHADOW_HIGH);
    EXPECT_EQ(settings.GraphicsSettings.Shading, SHADE_OFFSET);
    // Written back whole, the enum names as they are stored.
    const std::string text = ReadWholeFile(HomeFile("settings.ini"));
    EXPECT_NE(text.find("WaterDetail = WATER_VERY_HIGH;"), std::string::npos) << text;
    EXPECT_NE(text.find("int FullScreenHeight = 768;"), std::string::npos) << text;
    // A file that merely lacks members counts as usable, so completing it makes no copy.
    EXPECT_FALSE(Exists(HomeFile("settings.ini.old")));

    // Every enumerator survives a save and a load.
    GSettings written;
    // The values set here differ from the defaults as well; a member dropped on either the way out
    // or the way in would come back as its default and be noticed.
    written.GraphicsSettings.AnisoFilter = ANISO_16;
    written.GraphicsSettings.Lighting = LIGHT_MEDIUM;
    written.GraphicsSettings.EffectDetail = EFFECT_HIGH;
    written.GraphicsSettings.TextureDetail = TEXDETAIL_LOW;
    written.GraphicsSettings.Shading = SHADE_BUMP;
    written.GraphicsSettings.Brightness = -0.25f;
    // The accented letter lies outside ASCII, so this also covers how wide text is encoded in the
    // file.
    written.CurrentProfile = W(u"Zo\u00e9");
    ASSERT_TRUE(written.Save());
    GSettings read;
    read.Load();
    EXPECT_EQ(read.GraphicsSettings.AnisoFilter, ANISO_16);
    EXPECT_EQ(read.GraphicsSettings.Lighting, LIGHT_MEDIUM);
    EXPECT_EQ(read.GraphicsSettings.EffectDetail, EFFECT_HIGH);
    EXPECT_EQ(read.GraphicsSettings.TextureDetail, TEXDETAIL_LOW);
    EXPECT_EQ(read.GraphicsSettings.Shading, SHADE_BUMP);
    EXPECT_EQ(read.GraphicsSettings.Brightness, -0.25f);
    EXPECT_TRUE(read.CurrentProfile == W(u"Zo\u00e9"));
}

TEST_F(SettingsFileTest, SmallOptionsKeepEveryDigitThroughSaveAndLoad)
{
    // Six decimals would write these as 0.000000 and 0.000023.
    GSettings written;
    written.GraphicsSettings.Brightness = 0.0000004f;
    ASSERT_TRUE(written.Save());
    ASSERT_TRUE(written.CreateProfile(W(u"Ann")));
    // The speeds are changed after CreateProfile, and on the shared current options instead of on
    // the settings object. It is therefore SaveCurrentProfile that has to carry them to disk.
    GetCurrentOptions().KeyboardScrollSpeed = 0.0000234f;
    // Rounded to six decimals this would be 0.123457, which is a different float, so the exact
    // comparison below would fail.
    GetCurrentOptions().MouseScrollSpeed = 0.1234567f;
    ASSERT_TRUE(written.SaveCurrentProfile());

    GSettings read;
    // Stops the test unless exactly one profile was read, because Profiles[0] is indexed below.
    ASSERT_EQ(read.Load(), 1);
    EXPECT_EQ(read.GraphicsSettings.Brightness, 0.0000004f);
    EXPECT_EQ(read.Profiles[0].Profile.KeyboardScrollSpeed, 0.0000234f);
    EXPECT_EQ(read.Profiles[0].Profile.MouseScrollSpeed, 0.1234567f);
    // The default scroll speed reads back as it was.
    EXPECT_EQ(read.Profiles[0].Profile.DragScrollSpeed, 1.0f);
}

TEST_F(SettingsFileTest, UnusableFileIsKeptAsOldBeforeDefaultsAreWritten)
{
    struct Case
    {
        const char* What;
        std::string Text;
    };
    // The texts fail at different stages. The first has no enclosing braces and the second ends
    // inside a string; the other three are well formed but hold an enum name, a member type or a
    // record type that does not fit the settings.
    const Case cases[] = {
        {"old format", "CurrentProfile = Ann\n"},
        {"damaged", "{\n\twstring CurrentProfile = \"Ann\n"},
        {"unknown enum name", "{\n\tstruct GGraphicsSettings GraphicsSettings = {\n"
                              "\t\tenum GShadow Shadow = SHADOW_ULTRA;\n\t};\n}\n"},
        {"member of another type", "{\n\tstruct GGraphicsSettings GraphicsSettings = {\n"
                                   "\t\tstring FullScreenWidth = \"wide\";\n\t};\n}\n"},
        {"record of another type", "{\n\tint GraphicsSettings = 3;\n}\n"},
    };
    for (const Case& c : cases)
    {
        WriteWholeFile(HomeFile("settings.ini"), c.Text);
        // The copy of the previous case has to go first. An existing .old file is kept and the
        // next copy gets a numbered name, so the comparison below would read the earlier case's
        // text.
        std::filesystem::remove(HomeFile("settings.ini.old"));
        GSettings settings;
        settings.Load();
        EXPECT_EQ(ReadWholeFile(HomeFile("settings.ini.old")), c.Text) << c.What;
        EXPECT_EQ(settings.GraphicsSettings.FullScreenWidth, 1024) << c.What;
        EXPECT_EQ(settings.GraphicsSettings.Shadow, SHADOW_LOW) << c.What;
        EXPECT_NE(ReadWholeFile(HomeFile("settings.ini")).find("int FullScreenWidth = 1024;"), std::string::npos)
            << c.What;
        EXPECT_NE(Log().find("settings.ini could not be used"), std::string::npos) << c.What;
    }
}

TEST_F(SettingsFileTest, FileThatCannotBeKeptIsNeverOverwritten)
{
    // "settings.ini.old" and every numbered name after it are folders: the
    // copy cannot be made.
    const std::string text = "{ broken";
    WriteWholeFile(HomeFile("settings.ini"), text);
    // The inner folder x keeps each blocking folder from being empty, so neither a plain remove
    // nor a rename onto it can clear the name.
    std::filesystem::create_directories(HomeFile("settings.ini.old/x"));
    for (int n = 1; n < 100; ++n)
        std::filesystem::create_directories(HomeFile("settings.ini.old." + std::to_string(n) + "/x"));
    GSettings settings;
    settings.Load();
    // The refusal shows at a later call on the same object, so Load has to leave behind the fact
    // that the player's text exists nowhere else.
    EXPECT_FALSE(settings.Save());
    EXPECT_EQ(ReadWholeFile(HomeFile("settings.ini")), text);
    // Nor is a readable file whose impossible values were replaced: the
    // defaults hold in the run, the player's file stays as it was.
    const std::string wide = "{\n\tstruct GGraphicsSettings GraphicsSettings = {\n\t\tint WindowedWidth = 0;\n\t};\n}\n";
    // The blocking folders still stand, so this file cannot be copied either. It parses, but a
    // width of 0 is below the accepted minimum of 640.
    WriteWholeFile(HomeFile("settings.ini"), wide);
    GSettings corrected;
    corrected.Load();
    EXPECT_EQ(corrected.GraphicsSettings.WindowedWidth, 1024);
    EXPECT_FALSE(corrected.Save());
    EXPECT_EQ(ReadWholeFile(HomeFile("settings.ini")), wide);
}

TEST_F(SettingsFileTest, LaterDamageKeepsEveryEarlierCopyAndIsToldOnce)
{
    // Three different texts make it possible to tell which damaged file ended up under which name.
    const std::string first = "{ first", second = "{ second", third = "{ third";
    for (const std::string& text : {first, second, third})
    {
        WriteWholeFile(HomeFile("settings.ini"), text);
        GSettings settings;
        settings.Load();
        // The first Load has already put defaults in place of the damaged text, so the second
        // finds a usable file. It must add neither a notice nor another copy.
        settings.Load();
        // One notice a damaged file, naming it and its copy.
        GWideString notice;
        ASSERT_TRUE(settings.TakeNotice(notice)) << text;
        // Taking a notice removes it: the first call answers true and the second false.
        EXPECT_FALSE(settings.TakeNotice(notice)) << text;
    }
    // The oldest copy stays under the plain name and later ones are numbered from 1; earlier
    // copies are not renamed to make room.
    EXPECT_EQ(ReadWholeFile(HomeFile("settings.ini.old")), first);
    EXPECT_EQ(ReadWholeFile(HomeFile("settings.ini.old.1")), second);
    EXPECT_EQ(ReadWholeFile(HomeFile("settings.ini.old.2")), third);
}

TEST_F(SettingsFileTest, ImpossibleValuesTakeTheirDefaultsAndTheFileIsKept)
{
    struct Case
    {
        const char* Member;
        const char* Value;
        bool Replaced;
    };
    // Neighbouring values mark the limits: a width of 639 is replaced and 640 kept, a height of
    // 479 replaced and 480 kept, a width of 16384 kept and 16385 replaced. Each case writes a
    // single member, so that member alone decides the outcome.
    const Case cases[] = {
        {"int WindowedWidth", "0", true},
        {"int WindowedHeight", "-768", true},
        {"int WindowedWidth", "639", true},
        {"int WindowedWidth", "640", false},
        {"int FullScreenHeight", "479", true},
        {"int FullScreenHeight", "480", false},
        {"int FullScreenWidth", "16384", false},
        {"int FullScreenWidth", "16385", true},
        {"int WindowedX", "-20000", true},
        {"int FullScreenRefreshRate", "-60", true},
        {"int FullScreenRefreshRate", "144", false},
        {"int AntiAlias", "-1", true},
        {"int AntiAlias", "17", true},
        {"float Brightness", "7.5", true},
        {"float Brightness", "-1.0", false},
    };
    // A default-constructed record supplies the expected values, so a changed default needs no
    // change in the comparisons below.
    const GGraphicsSettings defaults;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.Member) + " = " + c.Value);
        std::filesystem::remove(HomeFile("settings.ini.old"));
        // The log grows from case to case. Searching from its present length keeps a message of an
        // earlier case from counting for this one.
        const size_t logged = Log().size();
        const std::string text = std::string("{\n\tstruct GGraphicsSettings GraphicsSettings = {\n\t\t") + c.Member +
                                 " = " + c.Value + ";\n\t};\n}\n";
        WriteWholeFile(HomeFile("settings.ini"), text);
        GSettings settings;
        settings.Load();
        const GGraphicsSettings& g = settings.GraphicsSettings;
        const std::string written = ReadWholeFile(HomeFile("settings.ini"));
        GWideString notice;
        // The notice, the copy and the log line must agree: all three appear for a replaced value
        // and none for an accepted one.
        EXPECT_EQ(settings.TakeNotice(notice), c.Replaced);
        EXPECT_EQ(Exists(HomeFile("settings.ini.old")), c.Replaced);
        EXPECT_EQ(Log().find("is outside", logged) != std::string::npos, c.Replaced);
        if (!c.Replaced)
            continue;
        EXPECT_EQ(ReadWholeFile(HomeFile("settings.ini.old")), text);
        // Every member at its default again, in the file as well.
        EXPECT_EQ(g.WindowedWidth, defaults.WindowedWidth);
        EXPECT_EQ(g.WindowedHeight, defaults.WindowedHeight);
        EXPECT_EQ(g.FullScreenWidth, defaults.FullScreenWidth);
        EXPECT_EQ(g.FullScreenHeight, defaults.FullScreenHeight);
        EXPECT_EQ(g.WindowedX, defaults.WindowedX);
        EXPECT_EQ(g.FullScreenRefreshRate, defaults.FullScreenRefreshRate);
        EXPECT_EQ(g.AntiAlias, defaults.AntiAlias);
        EXPECT_EQ(g.Brightness, defaults.Brightness);
        EXPECT_EQ(written.find(std::string(c.Member) + " = " + c.Value + ";"), std::string::npos) << written;
    }
}

TEST_F(SettingsFileTest, ReadAndWrittenAtTheHomePathOnly)
{
    // A copy in the installation folder (first on the search list) is
    // neither read nor left to shadow what is saved.
    WriteWholeFile(Install() + "/settings.ini", "{\n\twstring CurrentProfile = \"Installed\";\n}\n");
    GSettings first;
    first.Load();
    // There is no file in the home folder yet, so an empty name shows that the installed copy was
    // not used in its place.
    EXPECT_EQ(first.GetCurrentProfileName().GetLength(), 0u);
    first.CurrentProfile = W(u"Saved");
    ASSERT_TRUE(first.Save());
    GSettings second;
    second.Load();
    EXPECT_EQ(Narrow(second.GetCurrentProfileName()), "Saved");
    EXPECT_NE(ReadWholeFile(Install() + "/settings.ini").find("Installed"), std::string::npos);
}

TEST_F(SettingsFileTest, FailedReplacementLeavesTheOldFileWhole)
{
    GSettings settings;
    settings.CurrentProfile = W(u"Before");
    ASSERT_TRUE(settings.Save());
    const std::string before = ReadWholeFile(HomeFile("settings.ini"));
    // Takes over the step that puts the new file in place of the old one and reports failure. The
    // save before it used the ordinary replacement, so there is a good file to lose.
    settings.SetReplaceFunc([](const char*, const char*) { return false; });
    settings.CurrentProfile = W(u"After");
    EXPECT_FALSE(settings.Save());
    EXPECT_EQ(ReadWholeFile(HomeFile("settings.ini")), before);
    // No temporary file is left behind.
    int files = 0;
    // Counts regular files and skips folders. The one expected is settings.ini, so a leftover
    // temporary file would make it two.
    for (const auto& entry : std::filesystem::directory_iterator(Home()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}
} // namespace

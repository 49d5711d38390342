// The skin record: defaults, "-saveskin" writing the whole record, partial
// files, and the missing file.

#include <gtest/gtest.h>

#include "core/base/Logger.h"
#include "core/dstruct/RTTI.h"
#include "core/io/FileSystem.h"
#include "gui/GuiTestSupport.h"
#include "engine/sound/SoundSys.h"
#include "gui/Button.h"
#include "gui/SkinInfo.h"
#include "support/TempDir.h"

namespace
{
// Binary mode keeps the bytes exactly as given, which the WAV files need as much as the text ones.
// The ASSERT_NE returns from this helper only, so after a failed open the calling test still goes
// on.
void WriteFile(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// Tests the record's Load and Save directly, without starting a window. Each test gets its own
// fixture, and so its own directory.
class SkinInfoTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GArray<GBaseString<char>> paths;
        // With the scratch directory as the one search path, Load can find nothing but what the
        // test itself wrote.
        paths.Add(GBaseString<char>(Dir.Path().c_str()));
        GetFileSystem().SetSearchPaths(paths, Dir.Path().c_str());
        // The skin is shared by the whole process, so it is reset here to keep one test's values
        // out of the next.
        GetSkin() = GSkinInfo();
    }

    void Write(const std::string& name, const std::string& text) { WriteFile(Dir / name, text); }

    TempDir Dir;
};

// Every member's name, in the order the record writes them.
const char* const kMembers[] = {
    "CursorSetDefinition", "DebugFontDefinition", "SmallFontDefinition", "MediumFontDefinition",
    "MediumShadowedFontDefinition", "LargeShadowedFontDefinition", "WidgetDefinitions", "WidgetDefinitionsEX",
    "MediumMenuBackgroundInfo", "ButtonsMenuBackgroundInfo", "MessageBoxBackgroundInfo",
    "ButtonlessMessageBoxBackgroundInfo", "FullScreenBackgroundInfo", "BriefingFontDefinition",
    "CreditsSmallFontDefinition", "CreditsMediumFontDefinition", "CreditsBigFontDefinition", "NormalColor",
    "ActiveColor", "DisabledColor", "EditColor", "HeaderColor", "LabelColor", "TooltipBackgroundColor",
    "TooltipTextColor", "TooltipX", "TooltipY", "UISoundInfos"};

// The normal colour is a parameter because the partial-file tests change that member. The other
// values are literals, so changing one of these defaults in GSkinInfo means changing it here too.
void ExpectDefaultsBut(const GSkinInfo& skin, uint32 normalColor)
{
    const GSkinInfo defaults;
    EXPECT_EQ(skin.NormalColor, normalColor);
    EXPECT_STREQ(skin.CursorSetDefinition.CStr(), "menu/cursor.crs");
    EXPECT_STREQ(skin.DebugFontDefinition.CStr(), "");
    EXPECT_STREQ(skin.WidgetDefinitions.CStr(), "menu/baseskin/controls.gui");
    EXPECT_STREQ(skin.CreditsBigFontDefinition.CStr(), "menu/fonts/sans_serif_28_shadow.gui");
    EXPECT_EQ(skin.DisabledColor, 0xFF666666u);
    EXPECT_EQ(skin.TooltipBackgroundColor, 0xE0373739u);
    EXPECT_EQ(skin.TooltipX, 5);
    EXPECT_EQ(skin.TooltipY, 2);
    for (const GBaseString<char>& sound : skin.UISoundInfos)
        EXPECT_TRUE(sound.IsEmpty());
}
} // namespace

TEST_F(SkinInfoTest, SaveSkinWithoutAFileWritesTheCompleteRecord)
{
    GSkinInfo skin;
    // A failed Load must leave the defaults in the record, since the same record is saved next and
    // its contents are checked after rereading.
    EXPECT_FALSE(GSkinInfo::Load("widgets_skin.ini", skin));
    ASSERT_TRUE(GSkinInfo::Save("widgets_skin.ini", skin));
    const std::string text = ReadWholeFile(Dir / "widgets_skin.ini");
    size_t at = 0;
    for (const char* member : kMembers)
    {
        SCOPED_TRACE(member);
        // Each search starts at the previous match, so a member written out of order is not found.
        // The space before and " = " after make the match a whole name: "WidgetDefinitions" does
        // not stop at "WidgetDefinitionsEX".
        const size_t found = text.find(std::string(" ") + member + " = ", at);
        ASSERT_NE(found, std::string::npos);
        at = found;
    }
    GSkinInfo reread;
    // Both values differ from the defaults, so a Load that left them untouched would fail the
    // check below.
    reread.NormalColor = 0;
    reread.TooltipY = 99;
    ASSERT_TRUE(GSkinInfo::Load("widgets_skin.ini", reread));
    ExpectDefaultsBut(reread, 0xFFD0D0D0u);
}

TEST_F(SkinInfoTest, APartialFileKeepsItsMembersAndDefaultsTheRest)
{
    Write("widgets_skin.ini", "{\n\tdword NormalColor = 0xFF102030;\n}\n");
    GSkinInfo skin;
    ASSERT_TRUE(GSkinInfo::Load("widgets_skin.ini", skin));
    ExpectDefaultsBut(skin, 0xFF102030u);
    // Written back whole, as "-saveskin" does.
    ASSERT_TRUE(GSkinInfo::Save("widgets_skin.ini", skin));
    GSkinInfo reread;
    ASSERT_TRUE(GSkinInfo::Load("widgets_skin.ini", reread));
    ExpectDefaultsBut(reread, 0xFF102030u);
    // The reread above cannot tell a whole file from a partial one, because absent members come
    // back as defaults. Only the text shows that the last member was written.
    EXPECT_NE(ReadWholeFile(Dir / "widgets_skin.ini").find("UISoundInfos"), std::string::npos);
}

TEST_F(SkinInfoTest, SoundNamesAndCopiesKeepEveryMember)
{
    // TooltipX follows the sounds here, though Save writes it before them: reading does not depend
    // on the order of members.
    Write("widgets_skin.ini", "{\n\tstring[4] UISoundInfos = {\"a.wav\", \"b.wav\", \"c.wav\", \"d.wav\"};\n"
                              "\tint TooltipX = 9;\n}\n");
    GSkinInfo skin;
    ASSERT_TRUE(GSkinInfo::Load("widgets_skin.ini", skin));
    GSkinInfo copy;
    copy = skin;
    EXPECT_STREQ(copy.UISoundInfos[0].CStr(), "a.wav");
    EXPECT_STREQ(copy.UISoundInfos[3].CStr(), "d.wav");
    EXPECT_EQ(copy.TooltipX, 9);
}

TEST_F(SkinInfoTest, TheProjectSkinFileNamesEveryMember)
{
    // Replaces the path from SetUp, so the skin file read is the one in the source tree.
    GArray<GBaseString<char>> paths;
    paths.Add(GBaseString<char>(TESS_SOURCE_DIR "/data"));
    GetFileSystem().SetSearchPaths(paths, Dir.Path().c_str());
    GSkinInfo skin;
    // These two are spoiled first so that their checks cannot pass on values left by the
    // constructor.
    skin.NormalColor = 0;
    skin.SmallFontDefinition = "";
    ASSERT_TRUE(GSkinInfo::Load("widgets_skin.ini", skin));
    ExpectDefaultsBut(skin, 0xFFD0D0D0u);
    EXPECT_STREQ(skin.SmallFontDefinition.CStr(), "menu/fonts/sans_serif_14.gui");
}

TEST_F(SkinInfoTest, AMissingSkinFileWithoutTheSwitchStopsTheProgram)
{
    // The call runs in a child process, so the test program survives its end. The pattern is
    // matched against the child's error output; "/.+" accepts whatever path the scratch directory
    // has.
    EXPECT_DEATH(GWidgetResources::LoadWidgetResources(false), "Could not locate widgets_skin\\.ini in the game's data folders \\(/.+\\)\\. The game's data is incomplete");
}

// "-saveskin" through the widget resources, with the project's fonts and
// sheets but no skin file of the project's on the search path.
class SaveSkinTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        UseScratchSearchPaths(Dir, {TESS_BINARY_DIR "/data"});
        // Set before the test body starts the window; each test calls LoadWidgetResources itself
        // once its files are in place.
        LoadSkin = false;
    }
};

TEST_F(SaveSkinTest, WithoutAFileTheGameStartsWithTheDefaultsAndWritesThemAll)
{
    START_WINDOW_OR_SKIP(1024, 768);
    GWidgetResources::LoadWidgetResources(true);
    const std::string text = ReadWholeFile(Dir / "widgets_skin.ini");
    // Looks for presence only; the order of members is checked in SkinInfoTest.
    for (const char* member : kMembers)
        EXPECT_NE(text.find(std::string(" ") + member + " = "), std::string::npos) << member;
    ExpectDefaultsBut(GetSkin(), 0xFFD0D0D0u);
    EXPECT_NE(GWidgetResources::GetFont(STD_FONT_SMALL), 0u);
    EXPECT_NE(GWidgetResources::GetWidgetSheet(), 0u);
    EXPECT_NE(GWidgetResources::GetBackground(STD_BACK_FULLSCREEN), 0u);
    EXPECT_EQ(GWidgetResources::GetFont(STD_FONT_DEBUG), 0u);
    EXPECT_EQ(GWidgetResources::GetBackground(STD_BACK_NONE), 0u);
}

TEST_F(SaveSkinTest, APartialFileIsWrittenBackWholeWithItsColour)
{
    START_WINDOW_OR_SKIP(1024, 768);
    WriteFile(Dir / "widgets_skin.ini", "{\n\tdword NormalColor = 0xFF405060;\n}\n");
    GWidgetResources::LoadWidgetResources(true);
    EXPECT_EQ(GetSkin().NormalColor, 0xFF405060u);
    // A separate record shows what reached the disk, not just what the shared skin holds.
    GSkinInfo written;
    ASSERT_TRUE(GSkinInfo::Load("widgets_skin.ini", written));
    ExpectDefaultsBut(written, 0xFF405060u);
    EXPECT_NE(ReadWholeFile(Dir / "widgets_skin.ini").find("CreditsBigFontDefinition"), std::string::npos);
}

namespace
{
// A canonical 16-bit mono WAV of a short tone.
std::string ToneWav(uint32 frames)
{
    std::string out;
    // Writes the low byte first, as WAV requires: put(22050, 4) gives the bytes 22 56 00 00 in
    // hexadecimal.
    auto put = [&out](uint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(char(value >> (8 * i)));
    };
    out += "RIFF";
    // The size counts what follows this field: 36 more header bytes and two per frame. For 500
    // frames that is 1036, in a file of 1044 bytes.
    put(36 + frames * 2, 4);
    out += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(22050, 4);
    // Bytes per second: 22050 frames of 2 bytes each.
    put(44100, 4);
    put(2, 2);
    put(16, 2);
    out += "data";
    put(frames * 2, 4);
    // A sawtooth climbing by 400 a frame from -10000 to 9600, then starting again every 50 frames,
    // about 441 Hz. Negative samples keep their low 16 bits, so -10000 is stored as 0xD8F0.
    for (uint32 f = 0; f < frames; ++f)
        put(uint32(int32((f % 50) * 400) - 10000), 2);
    return out;
}
} // namespace

// The interface sounds: the widget resources load slots 1 to 3 of the
// skin through the sound system, and widgets play them by slot.
TEST_F(SaveSkinTest, InterfaceSoundsLoadIntoSlotsOneToThreeAndWidgetsPlayThem)
{
    WriteFile(Dir / "widgets_skin.ini",
              "{\n\tstring[4] UISoundInfos = {\"zero.wav\", \"hover.wav\", \"press.wav\", \"missing.wav\"};\n}\n");
    // This file exists, so slot 0 staying empty below is due to the slot being passed over, not to
    // a failed load. "missing.wav" is deliberately not written.
    WriteFile(Dir / "zero.wav", ToneWav(500));
    WriteFile(Dir / "hover.wav", ToneWav(500));
    WriteFile(Dir / "press.wav", ToneWav(700));
    // Has to be set before the next line starts the engine.
    Sound = true;
    START_WINDOW_OR_SKIP(1024, 768);
    GWidgetResources::LoadWidgetResources(false);
    GSoundSys* sound = dynamic_cast<GSoundSys*>(EngineInit::GetSoundSys());
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(GWidgetResources::GetSound(0), 0u);
    EXPECT_NE(GWidgetResources::GetSound(1), 0u);
    EXPECT_NE(GWidgetResources::GetSound(2), 0u);
    EXPECT_EQ(GWidgetResources::GetSound(3), 0u);
    EXPECT_NE(ReadWholeFile(Dir / "gui.log").find("Could not load sound missing.wav"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(Dir / "gui.log").find("zero.wav"), std::string::npos);

    // Hover plays slot 1, a left press slot 2; silent slots play nothing.
    GButton button;
    button.OnMouseEnter();
    EXPECT_EQ(sound->GetSoundCount(), 1);
    // Slot 3 is empty because its file failed to load, so the press below adds nothing to the
    // count.
    button.SetClickSound(3);
    button.OnMouseDown(0, 0, 0);
    EXPECT_EQ(sound->GetSoundCount(), 1);
    button.SetClickSound(2);
    button.OnMouseDown(0, 0, 0);
    // The hover sound is still counted alongside the new press sound.
    EXPECT_EQ(sound->GetSoundCount(), 2);
    GWidgetResources::PlaySound(0);
    EXPECT_EQ(sound->GetSoundCount(), 2);

    // Releasing the resources stops the sounds and gives the slots back.
    GWidgetResources::Release();
    // The count is read only after an Update has followed the release.
    sound->Update();
    EXPECT_EQ(sound->GetSoundCount(), 0);
    EXPECT_EQ(GWidgetResources::GetSound(1), 0u);
    // Slot 1 played earlier; now that it is emptied, the same request is silent.
    GWidgetResources::PlaySound(1);
    EXPECT_EQ(sound->GetSoundCount(), 0);
}

/*
 * Drives the settings object against real files in a scratch home folder and checks how player
 * profiles are named, listed, saved, selected, deleted and upgraded. Three states are kept apart
 * throughout: the .pfs file on disk, the entry in the settings' Profiles list, and the live
 * options that GetCurrentOptions returns. Load fills the list from disk, SelectProfile copies an
 * entry into the live options and applies it to the sound system, and SaveProfile writes the live
 * options back to the file. Tests that check what survives a restart therefore load a second
 * GSettings from the same folder. The localizer is shared as well, so tests that load a table or
 * change the language put it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dstruct/Localizer.h"
#include "frontend/Settings.h"
#include "FrontendTestSupport.h"

namespace
{
class ProfilesTest : public FrontendTest
{
public:
    // Takes the name already escaped, because folder and file both carry the escaped form: "A$2EB"
    // gives "Profiles/A$2EB/A$2EB.pfs" under the home folder.
    std::string ProfileFile(const std::string& escaped) const
    {
        return HomeFile("Profiles/" + escaped + "/" + escaped + ".pfs");
    }
};

// Records what applying a profile sets on the sound system.
class GRecordingSound : public GIProfileSound
{
public:
    // Starts at -1, which no test sets as a volume, so a channel that was left out shows up in the
    // comparison.
    float Volumes[6] = {-1, -1, -1, -1, -1, -1};
    // Starts with bits already set so that a test can see whether changing one flag keeps the
    // others.
    uint32 Flags = 0x5;
    void SetVolume(int channel, float volume) override { Volumes[channel] = volume; }
    uint32 GetDeviceType() override { return Flags; }
    void SetDeviceType(uint32 flags) override { Flags = flags; }
    void SetOutputFormat(int channels) override { Channels = channels; }
    int Channels = 0;
};

// A character that may not stand in a folder name becomes '$' and its code in upper-case hex
// without leading zeros: '.' is 0x2E and gives "$2E", U+4E2D gives "$4E2D". The '$' itself is
// escaped to "$24", so a '$' in a folder name can be read as the start of a code.
TEST(ProfileNames, Escaping)
{
    struct Case
    {
        const char16_t* Name;
        const char* Escaped;
    };
    const Case cases[] = {
        {u"A.B", "A$2EB"},       {u"Zo\u00e9", "Zo$E9"}, {u"$", "$24"},        {u"a b!-_~09", "a b!-_~09"},
        {u"../x", "$2E$2E$2Fx"}, {u"C:\\", "C$3A$5C"},  {u"\u4e2d", "$4E2D"}, {u"\u007f", "$7F"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(EscapeProfileName(W(c.Name)).CStr(), c.Escaped) << c.Escaped;
}

// Reading back is strict: a folder is accepted when escaping the resulting name would give the
// same folder again. That is why "$41" fails although it decodes to 'A': 'A' would have been
// written as itself.
TEST(ProfileNames, FoldersReadBackToTheNameThatEscapesToThem)
{
    struct Case
    {
        const char* Folder;
        const char16_t* Name; // null: no name escapes to this folder
    };
    // A code has no end mark, so "$2EB" can be read as U+02EB or as '.' followed by 'B'. Taking
    // the longest run of digits settles it, while the space in "$4E2D $24" ends the first code.
    const Case cases[] = {
        {"Ann", u"Ann"},
        {"Zo$E9", u"Zo\u00e9"},
        {"$4E2D $24", u"\u4e2d $"},
        {"$2E$2E$2Fx", u"../x"},
        {"$2EB", u"\u02eb"}, // also ".B": the longest codes are read
        {"$41", nullptr},    // 'A' is never escaped
        {"Zo$e9", nullptr},  // lower-case digits
        {"Zo$0E9", nullptr}, // a leading zero
        {"x.y", nullptr},    // '.' is always escaped
        {"end$", nullptr},
        {"$0", nullptr},
    };
    for (const Case& c : cases)
    {
        // Preset to a known text so that the refused cases can show that a failed call leaves the
        // output as it was.
        GBaseString<GWChar> name(u"unchanged");
        EXPECT_EQ(UnescapeProfileName(GBaseString<char>(c.Folder), name), c.Name != nullptr) << c.Folder;
        if (c.Name != nullptr)
            EXPECT_TRUE(name == W(c.Name)) << c.Folder;
        else
            EXPECT_TRUE(name == W(u"unchanged")) << c.Folder;
    }
}

TEST_F(ProfilesTest, CreateWritesTheEscapedFolderAndFileAndApplies)
{
    GSettings settings;
    settings.Load();
    // Creating also makes the profile current and applies it, which is why the name, the directory
    // and the live options can be checked without a SelectProfile call.
    ASSERT_TRUE(settings.CreateProfile(W(u"A.B")));
    EXPECT_TRUE(Exists(ProfileFile("A$2EB")));
    EXPECT_STREQ(settings.GetProfilePath(W(u"A.B")).CStr(), ProfileFile("A$2EB").c_str());
    EXPECT_EQ(Narrow(settings.GetCurrentProfileName()), "A.B");
    EXPECT_STREQ(settings.GetProfileDirectory().CStr(), HomeFile("Profiles/A$2EB").c_str());
    EXPECT_EQ(GetCurrentOptions().Version, GProfile::CurrentVersion);
    // Selecting saved "settings.ini".
    EXPECT_NE(ReadWholeFile(HomeFile("settings.ini")).find("CurrentProfile = \"A.B\""), std::string::npos);
    const std::string text = ReadWholeFile(ProfileFile("A$2EB"));
    EXPECT_NE(text.find("wstring PlayerName = \"A.B\";"), std::string::npos) << text;
    // The literal 13 ties the test to the version in the file format, so raising
    // GProfile::CurrentVersion means changing this line too.
    EXPECT_NE(text.find("int Version = 13;"), std::string::npos) << text;

    // A second settings object knows just what is on disk. Load returns the number of profiles
    // listed, and FindProfile gives an index or -1 and tells upper from lower case.
    GSettings again;
    EXPECT_EQ(again.Load(), 1);
    EXPECT_EQ(again.FindProfile(W(u"A.B")), 0);
    EXPECT_EQ(again.FindProfile(W(u"a.b")), -1);
}

TEST_F(ProfilesTest, CreateCutsAndRefuses)
{
    GSettings settings;
    settings.Load();
    // Twenty letters go in and the first fifteen, up to 'O', are kept.
    ASSERT_TRUE(settings.CreateProfile(W(u"ABCDEFGHIJKLMNOPQRST")));
    EXPECT_EQ(settings.FindProfile(W(u"ABCDEFGHIJKLMNO")), 0);

    struct Case
    {
        const char16_t* Name;
        const char* Message;
    };
    // The name is cut before it is compared with the list: "ABCDEFGHIJKLMNOxyz" becomes
    // "ABCDEFGHIJKLMNO", which the profile created above already has. A name of spaces counts as
    // empty.
    const Case cases[] = {
        {u"", "A profile needs a name"},
        {u"   ", "A profile needs a name"},
        {u"ABCDEFGHIJKLMNOxyz", "A profile of this name exists already"},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(settings.CreateProfile(W(c.Name))) << c.Message;
        EXPECT_EQ(Narrow(settings.GetLastProfileError()), c.Message);
    }
    // A file left by a profile that could not be read keeps its name taken,
    // and the refusal names that file.
    std::filesystem::create_directories(HomeFile("Profiles/Kept"));
    WriteWholeFile(ProfileFile("Kept"), "{ damaged");
    EXPECT_TRUE(settings.IsDamagedProfile(W(u"Kept")));
    EXPECT_FALSE(settings.IsDamagedProfile(W(u"ABCDEFGHIJKLMNO")));
    // The refusal that names the file takes its wording from the common table, so it is loaded for
    // this one call. The text is copied out before the empty table replaces it.
    GLocalizer::Get().LoadCommon(TESS_SOURCE_DIR "/data/locales/common.loc");
    EXPECT_FALSE(settings.CreateProfile(W(u"Kept")));
    const std::string refusal = Narrow(settings.GetLastProfileError());
    LoadEmptyLocale(Dir / "empty.loc");
    EXPECT_NE(refusal.find("'" + ProfileFile("Kept") + "' cannot be read"), std::string::npos) << refusal;
    EXPECT_EQ(ReadWholeFile(ProfileFile("Kept")), "{ damaged");
    // Neither the refused names nor the damaged file added an entry; the one left is the cut name
    // from the start.
    EXPECT_EQ(settings.Profiles.GetCount(), 1);
}

TEST_F(ProfilesTest, CreateThatCannotWriteLeavesNothingBehind)
{
    GSettings settings;
    settings.Load();
    // Stands in for the step that moves the finished file to its final name, so the failure comes
    // after the folder has been made. CreateProfile must then take back both the list entry and
    // the folder.
    settings.SetReplaceFunc([](const char*, const char*) { return false; });
    EXPECT_FALSE(settings.CreateProfile(W(u"Ann")));
    EXPECT_EQ(settings.Profiles.GetCount(), 0);
    EXPECT_FALSE(Exists(HomeFile("Profiles/Ann")));
}

TEST_F(ProfilesTest, SaveReplacesAtomically)
{
    GSettings settings;
    settings.Load();
    ASSERT_TRUE(settings.CreateProfile(W(u"Ann")));
    // Changes the live options and not the list entry, since the live options are what SaveProfile
    // writes.
    GetCurrentOptions().MusicVolume = 0.25f;
    ASSERT_TRUE(settings.SaveProfile(W(u"Ann")));
    const std::string saved = ReadWholeFile(ProfileFile("Ann"));
    EXPECT_NE(saved.find("float MusicVolume = 0.25"), std::string::npos) << saved;

    // A rename that fails leaves the old file whole and no temporary file.
    settings.SetReplaceFunc([](const char*, const char*) { return false; });
    GetCurrentOptions().MusicVolume = 0.5f;
    EXPECT_FALSE(settings.SaveProfile(W(u"Ann")));
    EXPECT_EQ(ReadWholeFile(ProfileFile("Ann")), saved);
    // Counts the plain files in the profile's folder: one means that just "Ann.pfs" is there and
    // the temporary file of the failed save is gone.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(HomeFile("Profiles/Ann")))
        entries += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 1);
    EXPECT_FALSE(settings.SaveProfile(W(u"Nobody")));
}

TEST_F(ProfilesTest, UnreadableProfileIsLeftOutAndKeepsItsBytes)
{
    // Three folders that must not be listed, each for another reason: a file that breaks off in
    // the middle, a folder name starting with a dot around a well-formed file, and a folder with
    // no file in it.
    std::filesystem::create_directories(HomeFile("Profiles/Bad"));
    std::filesystem::create_directories(HomeFile("Profiles/.hidden"));
    std::filesystem::create_directories(HomeFile("Profiles/Empty"));
    const std::string damaged = "{\n\twstring PlayerName = \"Bad\";\n\tstruct GProfile Profile = {\n\t\tint Version = ";
    WriteWholeFile(ProfileFile("Bad"), damaged);
    WriteWholeFile(HomeFile("Profiles/.hidden/.hidden.pfs"), "{\n\twstring PlayerName = \"Hidden\";\n}\n");
    GSettings settings;
    EXPECT_EQ(settings.Load(), 0);
    EXPECT_EQ(settings.Profiles.GetCount(), 0);
    EXPECT_NE(Log().find("Bad.pfs cannot be used"), std::string::npos);
    // Creating and saving another profile is the moment when a careless write could touch the
    // damaged file, so its bytes are compared after both.
    ASSERT_TRUE(settings.CreateProfile(W(u"Good")));
    ASSERT_TRUE(settings.SaveProfile(W(u"Good")));
    EXPECT_EQ(ReadWholeFile(ProfileFile("Bad")), damaged);
}

// The folder, not the name inside the file, decides what a profile is called. Saving builds the
// path from the listed name, so a listing under the held name would write to another folder and
// leave two copies.
TEST_F(ProfilesTest, ProfilesAreListedUnderANameOfTheirOwnFolder)
{
    const std::u16string longName(300, u'L');
    const std::u16string fifteen(15, u'F');
    struct Case
    {
        std::string Folder;
        std::u16string Held;   // the name in the file
        std::u16string Listed; // empty: left out
    };
    // Five of the nine cases are listed. The others hold an empty or blank name, or sit in a
    // folder that no accepted name leads to; twenty letters cannot come from a name cut at
    // fifteen.
    const std::vector<Case> cases = {
        {"Ann", u"Ann", u"Ann"},
        {"A", u"B", u"A"}, // would save to "Profiles/B/" and be listed twice
        {"Zo$E9", u"Someone", u"Zo\u00e9"},
        {"Long", longName, u"Long"},
        {std::string(15, 'F'), fifteen + u"FFFF", fifteen}, // cut as a typed name is
        {"Nameless", u"", u""},
        {"Blank", u"   ", u""},
        {"x.y", u"Q", u""}, // no name escapes to this folder
        {std::string(20, 'T'), std::u16string(20, u'T'), u""},
    };
    for (const Case& c : cases)
    {
        std::filesystem::create_directories(HomeFile("Profiles/" + c.Folder));
        std::string held;
        // Narrowing each unit to a char loses nothing here, as the names held in the files are
        // plain ASCII. The one accented name comes from its folder.
        for (char16_t unit : c.Held)
            held += char(unit);
        WriteWholeFile(ProfileFile(c.Folder), "{\n\twstring PlayerName = \"" + held + "\";\n}\n");
    }
    const auto listed = [](const GSettings& settings) {
        std::vector<std::u16string> names;
        for (int i = 0; i < settings.Profiles.GetCount(); ++i)
        {
            const GBaseString<GWChar>& name = settings.Profiles[i].PlayerName;
            names.emplace_back(name.CStr(), name.GetLength());
        }
        // Directory order is not specified, so both this list and the expected one are sorted
        // before they are compared.
        std::sort(names.begin(), names.end());
        return names;
    };
    // Collects folders as well as files, so a stray folder such as "Profiles/B" made by a save
    // would also show up in the comparison.
    const auto files = [this] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(HomeFile("Profiles")))
            found.push_back(entry.path().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    std::vector<std::u16string> expected;
    for (const Case& c : cases)
        if (!c.Listed.empty())
            expected.push_back(c.Listed);
    std::sort(expected.begin(), expected.end());

    GSettings settings;
    EXPECT_EQ(settings.Load(), int(expected.size()));
    EXPECT_EQ(listed(settings), expected);
    EXPECT_NE(Log().find("Nameless.pfs cannot be used (it holds no name)"), std::string::npos);
    EXPECT_NE(Log().find("Blank.pfs cannot be used (it holds no name)"), std::string::npos);
    EXPECT_NE(Log().find("x.y.pfs cannot be used"), std::string::npos);
    EXPECT_NE(Log().find("A.pfs holds the name \"B\": it is listed under its folder's name"), std::string::npos);
    // Taken after loading and before the first save, so any difference later comes from the saves
    // below.
    const std::vector<std::string> before = files();

    // Every listed profile saves its options where it was read...
    for (const std::u16string& name : expected)
    {
        SCOPED_TRACE(Narrow(W(name.c_str())));
        ASSERT_TRUE(settings.SelectProfile(W(name.c_str())));
        // Must follow SelectProfile, which overwrites the live options with those of the chosen
        // profile. 0.25 is exact in binary, so the later comparison needs no tolerance.
        GetCurrentOptions().MusicVolume = 0.25f;
        EXPECT_TRUE(settings.SaveCurrentProfile());
    }
    // ...so the next start lists the same profiles from the same files.
    EXPECT_EQ(files(), before);
    GSettings again;
    EXPECT_EQ(again.Load(), int(expected.size()));
    EXPECT_EQ(listed(again), expected);
    for (int i = 0; i < again.Profiles.GetCount(); ++i)
        EXPECT_EQ(again.Profiles[i].Profile.MusicVolume, 0.25f);
    // The files left out keep their bytes.
    EXPECT_EQ(ReadWholeFile(ProfileFile("Nameless")), "{\n\twstring PlayerName = \"\";\n}\n");
}

TEST_F(ProfilesTest, ReloadKeepsTheNameTheProfileIsListedUnder)
{
    std::filesystem::create_directories(HomeFile("Profiles/A"));
    WriteWholeFile(ProfileFile("A"), "{\n\twstring PlayerName = \"B\";\n}\n");
    GSettings settings;
    ASSERT_EQ(settings.Load(), 1);
    ASSERT_TRUE(settings.SelectProfile(W(u"A")));
    // The file still holds "B". If the reload took that name over, the entry would no longer be
    // found as "A", and the save below would have no current profile to write.
    settings.ReloadCurrentProfile();
    EXPECT_EQ(settings.FindProfile(W(u"A")), 0);
    EXPECT_TRUE(settings.SaveCurrentProfile());
}

TEST_F(ProfilesTest, SelectApplyAndSound)
{
    GSettings settings;
    GRecordingSound sound;
    settings.SetProfileSound(&sound);
    settings.Load();
    ASSERT_TRUE(settings.CreateProfile(W(u"Ann")));
    ASSERT_TRUE(settings.CreateProfile(W(u"Bob")));
    // Edits the list entry while Bob, created last, is current. The values reach the live options
    // and the sound system when Ann is selected.
    settings.Profiles[settings.FindProfile(W(u"Ann"))].Profile.EffectVolume = 0.3f;
    settings.Profiles[settings.FindProfile(W(u"Ann"))].Profile.VoiceVolume = 0.6f;
    settings.Profiles[settings.FindProfile(W(u"Ann"))].Profile.MusicVolume = 0.1f;
    settings.Profiles[settings.FindProfile(W(u"Ann"))].Profile.ReverseStereo = true;
    EXPECT_FALSE(settings.SelectProfile(W(u"Carl")));
    EXPECT_EQ(Narrow(settings.GetCurrentProfileName()), "Bob");
    ASSERT_TRUE(settings.SelectProfile(W(u"Ann")));
    EXPECT_EQ(Narrow(settings.GetCurrentProfileName()), "Ann");
    // Three settings spread over six channels: the effect volume goes to channels 0 and 4, the
    // voice volume to 1, 2 and 3, and the music volume to 5.
    const float expected[6] = {0.3f, 0.6f, 0.6f, 0.6f, 0.3f, 0.1f};
    for (int channel = 0; channel < 6; ++channel)
        EXPECT_EQ(sound.Volumes[channel], expected[channel]) << channel;
    // ReverseStereo adds the bit 0x20 to the flags already there: 0x5 | 0x20 is 0x25. Selecting
    // Bob, who does not have it set, takes that bit out again and leaves 0x5.
    EXPECT_EQ(sound.Flags, 0x25u);
    EXPECT_EQ(GetCurrentOptions().EffectVolume, 0.3f);
    ASSERT_TRUE(settings.SelectProfile(W(u"Bob")));
    EXPECT_EQ(sound.Flags, 0x5u);
}

TEST_F(ProfilesTest, DeleteRemovesFileSavesAndFolderButNotTheLastProfile)
{
    GSettings settings;
    settings.Load();
    ASSERT_TRUE(settings.CreateProfile(W(u"Ann")));
    // With a single profile the deletion is refused and nothing on disk changes. The same call
    // succeeds below once Bob exists.
    EXPECT_FALSE(settings.DeleteProfile(W(u"Ann")));
    EXPECT_TRUE(Exists(ProfileFile("Ann")));
    ASSERT_TRUE(settings.CreateProfile(W(u"Bob")));
    // A save game next to the profile file shows that deletion clears the other files in the
    // folder too, without which the folder itself could not go.
    WriteWholeFile(HomeFile("Profiles/Ann/save1.sav"), "save");
    EXPECT_FALSE(settings.DeleteProfile(W(u"Nobody")));
    ASSERT_TRUE(settings.DeleteProfile(W(u"Ann")));
    EXPECT_FALSE(Exists(HomeFile("Profiles/Ann")));
    EXPECT_EQ(settings.FindProfile(W(u"Ann")), -1);
    EXPECT_EQ(settings.Profiles.GetCount(), 1);
    EXPECT_TRUE(Exists(ProfileFile("Bob")));
}

TEST_F(ProfilesTest, DeletingTheCurrentProfileLeavesNoneAndAFolderLeftBehindIsAFailure)
{
    GSettings settings;
    settings.Load();
    ASSERT_TRUE(settings.CreateProfile(W(u"Ann")));
    ASSERT_TRUE(settings.CreateProfile(W(u"Bob")));
    // Cy is created last and is therefore the current profile when it is deleted.
    ASSERT_TRUE(settings.CreateProfile(W(u"Cy")));
    // The current one: nobody is current afterwards, in "settings.ini" too,
    // and a later save finds no deleted profile to write.
    ASSERT_TRUE(settings.DeleteProfile(W(u"Cy")));
    EXPECT_EQ(settings.GetCurrentProfileName().GetLength(), 0u);
    EXPECT_NE(ReadWholeFile(HomeFile("settings.ini")).find("wstring CurrentProfile = \"\";"), std::string::npos);
    EXPECT_FALSE(settings.SaveCurrentProfile());
    EXPECT_FALSE(Exists(HomeFile("Profiles/Cy")));
    // A folder inside the profile's folder keeps it from being removed: the
    // profile is gone, but the deletion is reported as failed.
    std::filesystem::create_directories(HomeFile("Profiles/Bob/kept/inner"));
    // False does not mean that nothing happened: the entry and the file are gone, and just the
    // folder stayed. A caller must refresh its list after a failure as well.
    EXPECT_FALSE(settings.DeleteProfile(W(u"Bob")));
    EXPECT_EQ(settings.FindProfile(W(u"Bob")), -1);
    EXPECT_FALSE(Exists(ProfileFile("Bob")));
    EXPECT_NE(Log().find("could not be removed"), std::string::npos);
    // Reading the folders again finds Ann alone. What is left of Bob's folder holds no profile
    // file and does not bring the profile back.
    EXPECT_EQ(settings.LoadProfiles(), 1);
}

TEST_F(ProfilesTest, AProfilesFolderThatCannotBeWrittenIsExplained)
{
    GSettings settings;
    settings.Load();
    GWideString why;
    EXPECT_TRUE(settings.CanWriteProfiles(why));
    EXPECT_EQ(why.GetLength(), 0u);
    // A file where the folder belongs, or where a folder above it belongs.
    GLocalizer::Get().LoadCommon(TESS_SOURCE_DIR "/data/locales/common.loc");
    // The first round blocks the Profiles folder itself, the second the home folder above it. In
    // both, the message must name the file in the way and also the folder that was wanted.
    for (const std::string& file : {HomeFile("Profiles"), Home()})
    {
        SCOPED_TRACE(file);
        // Clears what the round before left, then makes just the parent, so that the file can be
        // written at exactly the path where a folder is expected.
        std::filesystem::remove_all(Home());
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        WriteWholeFile(file, "in the way");
        EXPECT_FALSE(settings.CanWriteProfiles(why));
        const std::string text = Narrow(why);
        EXPECT_NE(text.find("'" + file + "' is a file, not a folder"), std::string::npos) << text;
        EXPECT_NE(text.find(HomeFile("Profiles")), std::string::npos) << text;
        EXPECT_FALSE(settings.CreateProfile(W(u"Ann")));
    }
    // The second round leaves a plain file where the home folder belongs, so it is removed and the
    // folder made again, and the shared localizer goes back to the empty table.
    LoadEmptyLocale(Dir / "empty.loc");
    std::filesystem::remove_all(Home());
    std::filesystem::create_directories(Home());
}

TEST_F(ProfilesTest, ReloadReadsTheFileIntoTheListOnly)
{
    GSettings settings;
    settings.Load();
    ASSERT_TRUE(settings.CreateProfile(W(u"Ann")));
    // Gives the three copies different values: 0 in the list, 0.5 in the live options and 0.8 in
    // the file since its creation. After the reload the list has 0.8 and the live options still
    // have 0.5.
    settings.Profiles[0].Profile.MusicVolume = 0.0f;
    GetCurrentOptions().MusicVolume = 0.5f;
    settings.ReloadCurrentProfile();
    EXPECT_EQ(settings.Profiles[0].Profile.MusicVolume, 0.8f);
    EXPECT_EQ(GetCurrentOptions().MusicVolume, 0.5f);
}

TEST_F(ProfilesTest, EnsureCreatesOneNamedAfterTheUser)
{
    GSettings settings;
    settings.Load();
    settings.EnsureProfile();
    ASSERT_EQ(settings.Profiles.GetCount(), 1);
    // The user's name goes through the same cut as a typed one, so a long name is compared by its
    // first kProfileNameLength characters.
    EXPECT_TRUE(settings.Profiles[0].PlayerName == GSettings::GetDefaultPlayerName().Mid(0, kProfileNameLength));
    EXPECT_GT(settings.Profiles[0].PlayerName.GetLength(), 0u);
    // With a profile there, nothing more is made.
    settings.EnsureProfile();
    EXPECT_EQ(settings.Profiles.GetCount(), 1);
}

TEST_F(ProfilesTest, VersionZeroIsUpgradedOnApply)
{
    std::filesystem::create_directories(HomeFile("Profiles/Old"));
    // Has no Version line, so the field keeps the 0 of a fresh GProfile and marks the file as old.
    WriteWholeFile(ProfileFile("Old"), "{\n\twstring PlayerName = \"Old\";\n\tstruct GProfile Profile = {\n"
                                       "\t\tenum GAutoSave AutoSave = AUTOSAVE_DISABLED;\n"
                                       "\t\tfloat MusicVolume = 0.5;\n\t};\n}\n");
    GSettings settings;
    ASSERT_EQ(settings.Load(), 1);
    EXPECT_EQ(settings.Profiles[0].Profile.Version, 0);
    // The player's bindings of an old version are replaced by the defaults.
    settings.Profiles[0].Profile.Hotkeys[11] = GHotkey{0x70, 0, 0, 0};
    ASSERT_TRUE(settings.SelectProfile(W(u"Old")));
    const GProfile& options = GetCurrentOptions();
    EXPECT_EQ(options.Version, GProfile::CurrentVersion);
    // The upgrade from version 0 replaces the stored AUTOSAVE_DISABLED with the five-minute
    // default, yet keeps the music volume of 0.5 from the file.
    EXPECT_EQ(options.AutoSave, AUTOSAVE_5_MIN);
    EXPECT_EQ(options.MusicVolume, 0.5f);
    EXPECT_EQ(options.Hotkeys[11].BaseScancode, 0x39u);
}

// Version 12 gets a narrow upgrade: the two empty slots receive their default keys and slot 16
// loses its Ignore value, while a binding the player changed, here Ctrl on slot 11, stays.
TEST_F(ProfilesTest, VersionTwelveUpgradeHappensOnce)
{
    GSettings settings;
    settings.Load();
    ASSERT_TRUE(settings.CreateProfile(W(u"Ann")));
    GProfile& stored = settings.Profiles[0].Profile;
    stored.Version = 12;
    stored.Hotkeys[HOTKEY_SLOT_NOTIFY] = GHotkey();
    stored.Hotkeys[HOTKEY_SLOT_VIEWMODE] = GHotkey();
    stored.Hotkeys[16].Ignore = HOTKEY_SHIFT;
    stored.Hotkeys[11] = GHotkey{0x39, HOTKEY_CTRL, 0, 0}; // the player's own binding
    ASSERT_TRUE(settings.SelectProfile(W(u"Ann")));
    GProfile& options = GetCurrentOptions();
    EXPECT_EQ(options.Hotkeys[HOTKEY_SLOT_NOTIFY].BaseScancode, 0x31u);
    EXPECT_EQ(options.Hotkeys[HOTKEY_SLOT_VIEWMODE].BaseScancode, 0xFu);
    EXPECT_EQ(options.Hotkeys[HOTKEY_SLOT_VIEWMODE].BaseCombo, HOTKEY_CTRL);
    EXPECT_EQ(options.Hotkeys[16].Ignore, 0);
    EXPECT_EQ(options.Hotkeys[11].BaseCombo, HOTKEY_CTRL);
    EXPECT_EQ(options.Version, GProfile::CurrentVersion);

    // Saved and started again: the player's binding survives.
    ASSERT_TRUE(settings.SaveProfile(W(u"Ann")));
    GSettings next;
    next.Load();
    ASSERT_TRUE(next.SelectProfile(W(u"Ann")));
    EXPECT_EQ(GetCurrentOptions().Hotkeys[11].BaseCombo, HOTKEY_CTRL);
}

// The notify slot needs N, scancode 0x31. When another slot already uses it, the upgrade cannot
// simply fill the gap: UpgradeHotkeys returns false and puts the defaults back, which also drops
// the player's Ctrl on slot 11.
TEST_F(ProfilesTest, VersionTwelveWithNTakenResetsEveryBinding)
{
    GProfile profile;
    profile.Version = 12;
    profile.Hotkeys[HOTKEY_SLOT_NOTIFY] = GHotkey();
    profile.Hotkeys[50] = GHotkey{0x31, 0, 0, 0}; // N in another slot
    profile.Hotkeys[11] = GHotkey{0x39, HOTKEY_CTRL, 0, 0};
    EXPECT_FALSE(profile.UpgradeHotkeys());
    EXPECT_EQ(profile.Hotkeys[50].BaseScancode, 0x5u);
    EXPECT_EQ(profile.Hotkeys[11].BaseCombo, 0);
    EXPECT_EQ(profile.Hotkeys[HOTKEY_SLOT_NOTIFY].BaseScancode, 0x31u);
}

TEST_F(ProfilesTest, DefaultsOfANewProfile)
{
    GProfile profile;
    // A bare GProfile has version 0, unlike one made by CreateProfile, so a file without a version
    // is recognised as old and upgraded when applied.
    EXPECT_EQ(profile.Version, 0);
    EXPECT_FLOAT_EQ(profile.KeyboardScrollSpeed, 0.00002f);
    EXPECT_EQ(profile.AutoSave, AUTOSAVE_5_MIN);
    EXPECT_FALSE(profile.Subtitles);
    EXPECT_EQ(profile.Speakers, SPEAK_STEREO);
    EXPECT_EQ(profile.MultiPresets.GetCount(), 0);
    // The subtitle default is read from the localizer's language at construction, so a new object
    // is needed for each language. The profile built above keeps its value.
    for (int language : {6, 7})
    {
        GLocalizer::Get().SetLanguage(language);
        EXPECT_TRUE(GProfile().Subtitles) << language;
    }
    GLocalizer::Get().SetLanguage(0);

    profile.MouseScrollSpeed = 1.0f;
    profile.MusicVolume = 0.0f;
    // Each reset covers its own group: the audio reset restores the music volume to 0.8 and leaves
    // the scroll speed at 1, which the game reset then returns to 0.2.
    profile.ResetAudioOptions();
    EXPECT_EQ(profile.MusicVolume, 0.8f);
    EXPECT_EQ(profile.MouseScrollSpeed, 1.0f);
    profile.ResetGameOptions();
    EXPECT_EQ(profile.MouseScrollSpeed, 0.2f);
}

TEST_F(ProfilesTest, HotkeyNamesAndTextsFromTheCurrentOptions)
{
    LoadEmptyLocale(Dir / "empty.loc");
    EXPECT_EQ(GSettings::GetHotkeyName(1).GetLength(), 0u);
    // With no table loaded a key is its own text.
    EXPECT_EQ(Narrow(GSettings::GetHotkeyName(11)), "KEY_HK_Pause");
    EXPECT_EQ(Narrow(GSettings::GetHotkeyText(100)), "Ctrl + Tab");
    // These functions are static and read the live options, so a changed binding shows at once
    // without saving or selecting. Modifiers come before the key, joined by " + "; slot 101 gives
    // an empty text.
    GetCurrentOptions().Hotkeys[100] = GHotkey{0x1E, HOTKEY_SHIFT | HOTKEY_ALT, 0, 0};
    EXPECT_EQ(Narrow(GSettings::GetHotkeyText(100)), "Shift + Alt + A");
    EXPECT_EQ(GSettings::GetHotkeyText(101).GetLength(), 0u);
}

TEST_F(ProfilesTest, PresetsAndHintsRoundTrip)
{
    GSettings settings;
    settings.Load();
    ASSERT_TRUE(settings.CreateProfile(W(u"Ann")));
    GProfile& options = GetCurrentOptions();
    GMultiGamePreset preset;
    preset.Name = W(u"Quick");
    // A list inside a list entry, the deepest nesting the file format has to carry in this test.
    // The -1 also checks that a negative number survives.
    preset.Options.Add(GMutatorPreset{3, 10, -1});
    options.MultiPresets.Add(preset);
    options.FreeParams.Add(GMutatorPreset{1, 2, 3});
    options.DisabledHints.Add(GBaseString<char>("HINT_Intro"));
    options.LastUsedMap = 4;
    ASSERT_TRUE(settings.SaveProfile(W(u"Ann")));
    GSettings next;
    next.Load();
    // Selecting copies what the new settings object read from the file into the live options,
    // which are then checked field by field.
    ASSERT_TRUE(next.SelectProfile(W(u"Ann")));
    const GProfile& read = GetCurrentOptions();
    ASSERT_EQ(read.MultiPresets.GetCount(), 1);
    EXPECT_TRUE(read.MultiPresets[0].Name == W(u"Quick"));
    EXPECT_EQ(read.MultiPresets[0].Options[0].Param2, -1);
    EXPECT_EQ(read.FreeParams[0].Param1, 2);
    EXPECT_STREQ(read.DisabledHints[0].CStr(), "HINT_Intro");
    EXPECT_EQ(read.LastUsedMap, 4);
}
} // namespace

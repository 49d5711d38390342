// The load and save forms: the profile folder's saved games newest first,
// the map column, the new-save row, the delete and overwrite questions and
// the names a new save gets.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/dstruct/Localizer.h"
#include "core/io/FileSystem.h"
#include "frontend/SaveLoadForms.h"
#include "frontend/Settings.h"
#include "frontend/ShellFakes.h"
#include "frontend/TimeStamps.h"
#include "game/GameServices.h"
#include "game/world/state/Campaign.h"
#include "gui/EditBox.h"
#include "gui/GuiTestSupport.h"
#include "gui/MessageBox.h"
#include "gui/MultiColumnList.h"
#include "gui/SkinInfo.h"
#include "platform/Events.h"

namespace
{
using Lines = std::vector<std::string>;

// Headers come from the files: "name|campaign"; anything else is unreadable.
class GFileHeaders : public GFakeGameServices
{
public:
    using GFakeGameServices::GFakeGameServices;
    // The text before the first bar becomes the description and the rest the campaign name, so
    // "Bravo|maps/scenario/AVeryLongMapName.v2.map" gives "Bravo" and the whole path. Without a
    // bar it returns false and leaves the header untouched; that is how bad.save becomes the
    // unreadable row.
    bool ReadSaveHeader(const char* directory, const char* fileName, GSaveHeader& header) override
    {
        const std::string text = ReadWholeFile(std::string(directory) + "/" + fileName);
        const size_t bar = text.find('|');
        if (bar == std::string::npos)
            return false;
        header.GameType = 1;
        header.Description = GWideString(GBaseString<char>(text.substr(0, bar).c_str()));
        header.CampaignName = text.substr(bar + 1).c_str();
        return true;
    }
};

// 2024-03-01 12:00 UTC and later, as file times.
constexpr uint64 kBase = 133537680000000000ull;
// File times count steps of 100 nanoseconds: 3600 seconds times 10,000,000 steps make one hour.
constexpr uint64 kHour = 36000000000ull;

// Holds one form at a time in Page, over a profile folder of small text files that stand for saved
// games. Tests call MakeFolder first, since the form lists the folder, then Open, and drive the
// form by calling its handlers directly.
class SaveLoadFormsTest : public GuiFormTest<>
{
protected:
    void SetUp() override
    {
        GuiFormTest<>::SetUp();
        SetGameServices(&Services);
        // The lambda reads Now at each call, so a test can move the clock after the form is open
        // just by assigning Now.
        GGameSaveForm::SetClock([this] { return Now; });
    }
    void TearDown() override
    {
        GuiFormTest<>::TearDown();
        SetGameServices(nullptr);
        // The clock captured this fixture and Services is one of its members, while both are
        // reached through static state that outlives the test. They have to be taken out here, or
        // the next user would reach into a destroyed object.
        GGameSaveForm::SetClock(nullptr);
        // Requests, command names and profiles are shared by the whole process; left alone, they
        // would carry over into the next test.
        GSaveRequests::Clear();
        GCommandNames::Clear();
        GetSettings().Profiles.Clear(0);
        GetSettings().CurrentProfile = GWideString();
    }
    void DeleteWidgets() override
    {
        delete Page;
        // With the pointer cleared, a further call deletes null, which does nothing.
        Page = nullptr;
    }

    std::string Folder() { return Dir / "Profiles/Tester"; }
    void Save(const std::string& name, const std::string& content, uint64 time)
    {
        // The stream is a temporary that closes at the end of this statement. The time must be set
        // after that, because a later write to the file would replace it with the present time.
        std::ofstream(Folder() + "/" + name) << content;
        GetFileSystem().SetFileTime((Folder() + "/" + name).c_str(), time);
    }
    void MakeFolder()
    {
        ASSERT_TRUE(GetSettings().CreateProfile(GWideString(u"Tester")));
        std::filesystem::create_directories(Folder());
        // The times follow neither the names nor the order of creation. Newest first the saves run
        // bad (+4 h), b (+3 h), auto00000001 (+2 h), a (+1 h), quick (+0 h), so a list sorted by
        // name or left unsorted fails the tests.
        Save("a.save", "Alpha|maps\\scenario\\Harbour.map", kBase + kHour);
        Save("b.save", "Bravo|maps/scenario/AVeryLongMapName.v2.map", kBase + 3 * kHour);
        Save("auto00000001.save", "Auto|maps/campaign/c1.map", kBase + 2 * kHour);
        Save("quick.save", "Quick|c2", kBase);
        Save("bad.save", "no header here", kBase + 4 * kHour);
        // Its content has a bar and its time is the newest, so neither a bad header nor its age
        // can explain its absence from the list; only the file name can.
        Save("notes.txt", "x|y", kBase + 5 * kHour);
    }
    template <typename T>
    T* Open()
    {
        // T must be a form that takes these three arguments, and Page becomes its owner. A second
        // Open overwrites Page, so the earlier form has to be deleted first.
        MakeForm(1024, 768, 1024, 768);
        Owner->SetPosition(0, 0);
        auto* page = new T(Owner, nullptr, false);
        Page = page;
        Window->RedrawDirty();
        // Entries written while the form was built and first drawn are dropped, so a test sees
        // only what its own actions add.
        Log.clear();
        return page;
    }
    // The cast is unchecked: Page must already hold a form derived from GSavedGamesForm, as the
    // load and save forms are.
    GMultiColumnList* List() { return static_cast<GSavedGamesForm*>(Page)->GetList(); }
    // Row keys from top to bottom. A saved game's key is its file name, and the save form's
    // new-save row has an empty key.
    Lines Keys()
    {
        Lines out;
        for (int32 row = 0; row < List()->GetItemCount(); ++row)
            out.push_back(List()->GetRowKey(row).CStr());
        return out;
    }
    std::string Cell(int32 row, int32 column) { return GBaseString<char>(List()->GetCellText(row, column)).CStr(); }
    // Hands the button's command straight to the form without a mouse press, so a disabled button
    // does not stop it. The tests use this to check that the form itself refuses.
    void Click(int32 id) { Page->OnCommand(Page->GetChild(id), GCode("UB00"), 0); }
    GMessageBox* Question() { return static_cast<GSavedGamesForm*>(Page)->GetQuestion(); }
    // Plays the message box's reply, with whatever Question() returns at that moment as the
    // sender.
    void Answer(uint32 code) { Page->OnCommand(Question(), code, 0); }

    GShellLog ServiceLog;
    GFileHeaders Services{&ServiceLog};
    int64_t Now = 0x12345678;
    GForm* Page = nullptr;
};

// Names as long as the authored maps' show whole ("01 Landing" is not cut
// to "01 Landin"); only a name past the column's limit is cut.
TEST(SavedGameColumns, MapNameKeepsTheFileNameUpToTheColumnsLimit)
{
    // The 26 letters are cut to 24, the column's limit. The other rows fix the edges: both slash
    // directions separate folders, only the last extension goes (".v2" stays), a dot in a folder
    // name is no extension, and a path ending in a slash gives an empty name.
    const struct
    {
        const char* Campaign;
        const char* Map;
    } cases[] = {
        {"maps\\scenario\\Harbour.map", "Harbour"},
        {"maps/scenario/AVeryLongMapName.v2.map", "AVeryLongMapName.v2"},
        {"maps/campaign/01 Landing.map", "01 Landing"},
        {"maps/campaign/02 River Crossing.map", "02 River Crossing"},
        {"maps/x/ABCDEFGHIJKLMNOPQRSTUVWXYZ.map", "ABCDEFGHIJKLMNOPQRSTUVWX"},
        {"maps/a.b/plain", "plain"},
        {"c2", "c2"},
        {"", ""},
        {"folder/", ""},
        {"NineChars.map", "NineChars"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GBaseString<char>(GSavedGamesForm::MapName(c.Campaign)), GBaseString<char>(c.Map)) << c.Campaign;
}

TEST(SavedGameColumns, TimeTextIsTheLocalDateAndTimeOfTheFile)
{
    GSystemTime local;
    // The expected text goes through the same local conversion, so the test holds in any time
    // zone.
    ASSERT_TRUE(FileTimeToLocalTime(kBase, local));
    GWideString expected = FormatShortDate(local);
    expected += u" ";
    expected += FormatShortTime(local);
    EXPECT_EQ(GSavedGamesForm::TimeText(kBase), expected);
    // If both formatters gave nothing, the expected text would be a single space and the
    // comparison above could still pass; this rules that out.
    EXPECT_GT(expected.GetLength(), 2u);
}

TEST_F(SaveLoadFormsTest, TheLoadFormListsEverySaveNewestFirst)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeFolder();
    auto* page = Open<GGameLoadForm>();
    EXPECT_EQ(page->GetX(), 11);
    EXPECT_EQ(page->GetY(), 87);
    // The file that is no saved game is left out; automatic saves show
    // here, and so does the unreadable one, dimmed under its file name.
    EXPECT_EQ(Keys(), (Lines{"bad.save", "b.save", "auto00000001.save", "a.save", "quick.save"}));
    // An unreadable row has no header to show, so the first column carries the message and the
    // second the file name in place of the map. The time still comes from the file itself.
    EXPECT_EQ(GWideString(List()->GetCellText(0, 0)), GLocalizer::Get().Lookup("KEY_Msg_UnreadableSave"));
    EXPECT_EQ(Cell(0, 1), "bad.save");
    EXPECT_EQ(GWideString(List()->GetCellText(0, 2)), GSavedGamesForm::TimeText(kBase + 4 * kHour));
    EXPECT_EQ(List()->GetRowColor(0), GetSkin().DisabledColor);
    EXPECT_EQ(List()->GetRowColor(1), GetSkin().NormalColor);
    EXPECT_EQ(Cell(1, 0), "Bravo");
    EXPECT_EQ(Cell(1, 1), "AVeryLongMapName.v2");
    EXPECT_EQ(Cell(3, 1), "Harbour");
    EXPECT_EQ(GWideString(List()->GetCellText(1, 2)), GSavedGamesForm::TimeText(kBase + 3 * kHour));
    // The row keeps the raw file time beside its formatted text.
    EXPECT_EQ(List()->GetItemData(1), kBase + 3 * kHour);
    // No row is selected when the load form opens, so there is nothing to delete.
    EXPECT_FALSE(page->GetChild(GSavedGamesForm::ButtonDelete)->IsEnabled());

    // Load posts the key through the name table; nothing without a row,
    // nothing for the unreadable one.
    Click(GSavedGamesForm::ButtonAction);
    EXPECT_EQ(PostedCommands(), Lines{});
    List()->SetSelectionSilent(0);
    // The key counts as handled although nothing is posted for the unreadable row.
    EXPECT_TRUE(page->OnKeyDown(Platform::VkReturn, 28));
    page->OnCommand(List(), ListCode::DoubleClick, 0);
    EXPECT_EQ(PostedCommands(), Lines{});
    // Row 3 is a.save, the fourth newest.
    List()->SetSelectionSilent(3);
    EXPECT_TRUE(page->OnKeyDown(Platform::VkReturn, 28));
    const Lines posted = PostedCommands();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].substr(0, 4), "AGL0");
    GBaseString<char> name;
    // A posted command is a four-character code, a space and a number. For "AGL0 7" the number
    // starts at index 5, and Take trades the 7 for the file name, because the command itself
    // carries no text.
    ASSERT_TRUE(GCommandNames::Take(uint32(std::stoul(posted[0].substr(5))), name));
    EXPECT_STREQ(name.CStr(), "a.save");
    // Escape in the front end (not in a game) closes nothing.
    EXPECT_TRUE(page->OnKeyDown(Platform::VkEscape, 1));
    Click(GSavedGamesForm::ButtonBack);
    // This is the only command since the last look, so it also proves that Escape posted nothing.
    EXPECT_EQ(PostedCommands(), Lines{"BGL0 0"});
}

TEST_F(SaveLoadFormsTest, TheLoadFormDeletesAfterYesOnlyTheNewestRowIncluded)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeFolder();
    auto* page = Open<GGameLoadForm>();
    List()->SetSelectionSilent(1);
    // The selection was set silently, so the list's command is sent by hand; after it the Delete
    // button is enabled.
    page->OnCommand(List(), GCode("BL00"), 0);
    EXPECT_TRUE(page->GetChild(GSavedGamesForm::ButtonDelete)->IsEnabled());
    Click(GSavedGamesForm::ButtonDelete);
    ASSERT_NE(Question(), nullptr);
    EXPECT_EQ(Window->GetModalForm(), Question());
    Answer(GMessageBox::ResultNo);
    // No closes the question and leaves the file, so the next click on Delete has to ask again
    // from the start.
    EXPECT_EQ(Question(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(Folder() + "/b.save"));
    Click(GSavedGamesForm::ButtonDelete);
    Answer(GMessageBox::ResultYes);
    EXPECT_EQ(Question(), nullptr);
    EXPECT_EQ(Window->GetModalForm(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(Folder() + "/b.save"));
    // The list is filled again after the deletion, and row 0 is still bad.save for the next step.
    EXPECT_EQ(Keys(), (Lines{"bad.save", "auto00000001.save", "a.save", "quick.save"}));
    // The unreadable one goes the same way.
    List()->SetSelectionSilent(0);
    Click(GSavedGamesForm::ButtonDelete);
    Answer(GMessageBox::ResultYes);
    EXPECT_FALSE(std::filesystem::exists(Folder() + "/bad.save"));
    EXPECT_EQ(Keys(), (Lines{"auto00000001.save", "a.save", "quick.save"}));
}

TEST_F(SaveLoadFormsTest, TheSaveFormKeepsTheNewSaveRowOnTopAndHidesAutomaticSaves)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeFolder();
    auto* page = Open<GGameSaveForm>();
    // Of the five saves, auto00000001.save and the unreadable bad.save are missing; the empty key
    // is the new-save row.
    EXPECT_EQ(Keys(), (Lines{"", "b.save", "a.save", "quick.save"}));
    // The new-save row stands for no file, so its time is 0. It stays on top although newest-first
    // order would put a 0 last.
    EXPECT_EQ(List()->GetItemData(0), 0u);
    // The form opens asking for a name: the new-save row is in edit with a
    // name offered (the map's and the time), and it cannot be deleted.
    EXPECT_EQ(List()->GetSelection(), 0);
    ASSERT_NE(List()->GetCellEditor(), nullptr);
    EXPECT_FALSE(page->SuggestedName().IsEmpty());
    EXPECT_EQ(GWideString(List()->GetCellEditor()->GetText()), page->SuggestedName());
    EXPECT_FALSE(page->GetChild(GSavedGamesForm::ButtonDelete)->IsEnabled());
    // An existing row starts with its name.
    List()->SetSelectionSilent(1);
    // Called by hand after each silent selection; the form then puts the cell editor on the
    // selected row and fills in its text.
    page->OnSelectionChanged();
    EXPECT_EQ(GWideString(List()->GetCellEditor()->GetText()), GWideString(u"Bravo"));
    EXPECT_TRUE(page->GetChild(GSavedGamesForm::ButtonDelete)->IsEnabled());
    // The arrows move the selection while the editor has the keys.
    EXPECT_TRUE(page->OnKeyDown(Platform::VkDown, 0x150));
    EXPECT_EQ(List()->GetSelection(), 2);
}

TEST_F(SaveLoadFormsTest, TwoNewSavesInOneSecondGetTwoNames)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeFolder();
    auto* page = Open<GGameSaveForm>();
    // The name is "Game" and the clock value as eight hexadecimal digits. Nothing is saved between
    // this call and the next, yet the next must differ, so each call uses up its name.
    EXPECT_STREQ(page->NewSaveName().CStr(), "Game12345678.save");
    // The same second again: the next free value.
    EXPECT_STREQ(page->NewSaveName().CStr(), "Game12345679.save");
    // A file already there is skipped too.
    Now = 0x100;
    // Written after the form opened, so the rows listed at that time could not reveal that the
    // name is taken.
    Save("Game00000100.save", "Old|m", kBase);
    EXPECT_STREQ(page->NewSaveName().CStr(), "Game00000101.save");
    // Only the low 32 bits of the time count.
    Now = 0x1ABCDEF01;
    // 0x1ABCDEF01 needs 33 bits; the leading 1 falls away and ABCDEF01 remains.
    EXPECT_STREQ(page->NewSaveName().CStr(), "GameABCDEF01.save");
}

TEST_F(SaveLoadFormsTest, SavingOnTheNewRowPostsTheTypedNameAndOverwritingAsksFirst)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeFolder();
    auto* page = Open<GGameSaveForm>();
    List()->SetSelectionSilent(0);
    page->OnSelectionChanged();
    // The typed text becomes only the display name. The file name comes from the clock, so any
    // characters may be typed without touching the path.
    List()->GetCellEditor()->SetText(u"Before the bridge");
    EXPECT_TRUE(page->OnKeyDown(Platform::VkReturn, 28));
    Lines posted = PostedCommands();
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_EQ(posted[0].substr(0, 4), "AVS0");
    GSaveRequest request;
    // As with loading, the command carries only a number; Take returns the file name and display
    // name stored under it.
    ASSERT_TRUE(GSaveRequests::Take(uint32(std::stoul(posted[0].substr(5))), request));
    EXPECT_STREQ(request.FileName.CStr(), "Game12345678.save");
    EXPECT_EQ(request.DisplayName, GWideString(u"Before the bridge"));

    // A name typed away to nothing: the save still gets the offered name,
    // never a blank row in the list.
    List()->SetSelectionSilent(0);
    page->OnSelectionChanged();
    List()->GetCellEditor()->SetText(u"");
    EXPECT_TRUE(page->OnKeyDown(Platform::VkReturn, 28));
    posted = PostedCommands();
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_TRUE(GSaveRequests::Take(uint32(std::stoul(posted[0].substr(5))), request));
    EXPECT_FALSE(request.DisplayName.IsEmpty());
    EXPECT_EQ(request.DisplayName, page->SuggestedName());

    // An existing row: nothing is posted until the player says Yes.
    List()->SetSelectionSilent(2);
    page->OnSelectionChanged();
    Click(GSavedGamesForm::ButtonAction);
    ASSERT_NE(Question(), nullptr);
    EXPECT_EQ(PostedCommands(), Lines{});
    Answer(GMessageBox::ResultNo);
    EXPECT_EQ(PostedCommands(), Lines{});
    EXPECT_EQ(Question(), nullptr);
    page->OnSelectionChanged();
    // The list's own command takes the same way as the button: the question comes first, and only
    // Yes posts.
    page->OnCommand(List(), GCode("DL00"), 0);
    Answer(GMessageBox::ResultYes);
    posted = PostedCommands();
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_TRUE(GSaveRequests::Take(uint32(std::stoul(posted[0].substr(5))), request));
    EXPECT_STREQ(request.FileName.CStr(), "a.save");
    // The editor was not changed, so the save keeps the name it already had.
    EXPECT_EQ(request.DisplayName, GWideString(u"Alpha"));
}

TEST_F(SaveLoadFormsTest, TheSaveFormDeletesExistingRowsOnly)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeFolder();
    auto* page = Open<GGameSaveForm>();
    List()->SetSelectionSilent(0);
    page->OnSelectionChanged();
    // The button is disabled for this row, but Click reaches the form anyway, so the form must
    // refuse by itself. Even the Yes that follows must leave the rows as they were.
    Click(GSavedGamesForm::ButtonDelete);
    Answer(GMessageBox::ResultYes);
    EXPECT_EQ(Keys(), (Lines{"", "b.save", "a.save", "quick.save"}));
    List()->SetSelectionSilent(3);
    page->OnSelectionChanged();
    Click(GSavedGamesForm::ButtonDelete);
    Answer(GMessageBox::ResultYes);
    // The edited row is gone, and its editor must go with it.
    EXPECT_EQ(List()->GetCellEditor(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(Folder() + "/quick.save"));
    EXPECT_EQ(Keys(), (Lines{"", "b.save", "a.save"}));
    Click(GSavedGamesForm::ButtonBack);
    EXPECT_EQ(PostedCommands(), Lines{"BVS0 0"});
}
} // namespace

TEST_F(SaveLoadFormsTest, RealSavedGamesAreListedNewestFirstAndDamagedOnesAsUnreadable)
{
    START_WINDOW_OR_SKIP(1024, 768);
    GGameServices real;
    // From here headers are read by the real services, so the bar format of GFileHeaders no longer
    // applies and real saved games are needed.
    SetGameServices(&real);
    ASSERT_TRUE(GetSettings().CreateProfile(GWideString(u"Tester")));
    std::filesystem::create_directories(Folder());
    GScenario older("maps/scenario/Harbour.map");
    ASSERT_TRUE(older.SaveGame(Folder().c_str(), "Game00000001.save", u"Older"));
    // One save comes from a scenario and one from a campaign, so both kinds must be readable in
    // the list.
    GSinglePlayerCampaign newer("maps/campaign/c1.map");
    ASSERT_TRUE(newer.SaveGame(Folder().c_str(), "Game00000002.save", u"Newer"));
    // Both files were written moments apart; setting the times an hour apart makes their order
    // certain.
    GetFileSystem().SetFileTime((Folder() + "/Game00000001.save").c_str(), kBase);
    GetFileSystem().SetFileTime((Folder() + "/Game00000002.save").c_str(), kBase + kHour);
    // A saved game cut short and a file that is none: listed as
    // unreadable, and the form still opens.
    const std::string whole = ReadWholeFile(Folder() + "/Game00000002.save");
    // Half of a real saved game: it begins like a good one and ends too early, unlike
    // garbage.save, which was never one.
    Save("cut.save", whole.substr(0, whole.size() / 2), kBase + 2 * kHour);
    Save("garbage.save", "SAVE qzr1 v2.2 but nothing else", kBase + 3 * kHour);
    Open<GGameLoadForm>();
    EXPECT_EQ(Keys(), (Lines{"garbage.save", "cut.save", "Game00000002.save", "Game00000001.save"}));
    const GWideString unreadable = GLocalizer::Get().Lookup("KEY_Msg_UnreadableSave");
    EXPECT_EQ(GWideString(List()->GetCellText(0, 0)), unreadable);
    EXPECT_EQ(Cell(0, 1), "garbage.save");
    EXPECT_EQ(GWideString(List()->GetCellText(1, 0)), unreadable);
    EXPECT_EQ(Cell(1, 1), "cut.save");
    EXPECT_EQ(Cell(2, 0), "Newer");
    EXPECT_EQ(Cell(2, 1), "c1");
    EXPECT_EQ(Cell(3, 0), "Older");
    EXPECT_EQ(Cell(3, 1), "Harbour");
    // The save form leaves them out.
    delete Page;
    Page = nullptr;
    Open<GGameSaveForm>();
    EXPECT_EQ(Keys(), (Lines{"", "Game00000002.save", "Game00000001.save"}));
}

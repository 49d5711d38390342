// The scenario choice: its list of map files, the start button, and the
// double click that starts a map at once.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "frontend/ScenarioForm.h"
#include "frontend/ShellFakes.h"
#include "gui/GuiTestSupport.h"
#include "gui/ListBox.h"
#include "support/FakeTimer.h"

namespace
{
using Lines = std::vector<std::string>;

// Runs the scenario form against a scratch folder. Call MakeFolder before Open, since the form's
// layout and its map list both come from there. ServiceLog records the campaigns made and deleted,
// in order.
class ScenarioFormTest : public GuiFormTest<>
{
protected:
    void TearDown() override
    {
        GuiFormTest<>::TearDown();
        // A fake campaign writes its deletion to ServiceLog, so it has to go while the fixture's
        // members still exist.
        ReplaceCurrentCampaign(nullptr);
        SetGameServices(nullptr);
    }
    void DeleteWidgets() override
    {
        delete Scenario;
        Scenario = nullptr;
    }

    // Only the scratch folder is searched, holding the form file and the
    // given map folder entries.
    void MakeFolder(const std::vector<std::string>& names)
    {
        std::filesystem::create_directories(Dir / "menu/forms");
        std::filesystem::create_directories(Dir / "maps/scenario");
        // The source folder macro must be a string literal, as it is joined to the text after it.
        // copy_file throws if the target exists, so MakeFolder can run only once for each scratch
        // folder.
        std::filesystem::copy_file(TESS_SOURCE_DIR "/data/menu/forms/Scenario.form", Dir / "menu/forms/Scenario.form");
        for (const std::string& name : names)
            std::ofstream(Dir / ("maps/scenario/" + name)) << "map";
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>(Dir.Path().c_str()));
        // With the scratch folder as the only search path, maps in the real data folder cannot
        // slip into the list.
        GetFileSystem().SetSearchPaths(paths, Dir.Path().c_str());
    }

    GScenarioForm* Open()
    {
        MakeForm(1024, 768, 1024, 768);
        // With the owner at the origin, the form's position is also its position in the window,
        // which PressLine relies on.
        Owner->SetPosition(0, 0);
        SetGameServices(&Services);
        Scenario = new GScenarioForm(Owner, nullptr);
        Window->RedrawDirty();
        return Scenario;
    }

    GListBox* List() { return Scenario->GetControl<GListBox>(GScenarioForm::ListMaps); }
    Lines Items()
    {
        Lines out;
        for (int32 i = 0; i < List()->GetItemCount(); ++i)
            out.push_back(List()->GetItemKey(i));
        return out;
    }
    // Presses on a line of the list through the window.
    void PressLine(int32 line)
    {
        GListBox* list = List();
        Click(Scenario->GetX() + list->GetX() + 40, Scenario->GetY() + list->GetY() + GGenericListBox::Margin +
                                                        line * list->GetLineHeight() + list->GetLineHeight() / 2);
    }

    GShellLog ServiceLog;
    GFakeGameServices Services{&ServiceLog};
    GScenarioForm* Scenario = nullptr;
};
} // namespace

TEST_F(ScenarioFormTest, ListsTheMapFilesInFileListingOrderAndStartsTheSelectedOne)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeFolder({"delta.map", "Bravo.map", "alpha.map", "Charlie.map", "notes.txt"});
    Open();
    EXPECT_EQ(Scenario->GetX(), 11);
    EXPECT_EQ(Scenario->GetY(), 87);
    // Case does not order them; the extension stays in the text and key.
    EXPECT_EQ(Items(), (Lines{"alpha.map", "Bravo.map", "Charlie.map", "delta.map"}));
    EXPECT_EQ(GWideString(List()->GetItemText(1)), GWideString(u"Bravo.map"));
    // The first map is selected on opening, so Start works without a choice.
    EXPECT_EQ(List()->GetSelection(), 0);
    EXPECT_TRUE(Scenario->GetChild(GScenarioForm::ButtonStart)->IsEnabled());
    EXPECT_EQ(Scenario->GetFocusedChild(), List());

    // An older running description goes first; the new one is a scenario
    // on the selected map.
    ReplaceCurrentCampaign(new GFakeCampaign(&ServiceLog, GCampaign::KindSinglePlayer, "old"));
    List()->SetSelectionSilent(2);
    GWidget* start = Scenario->GetChild(GScenarioForm::ButtonStart);
    EXPECT_TRUE(Scenario->OnCommand(start, GCode("UB00"), 0));
    EXPECT_EQ(ServiceLog, (Lines{"campaign deleted old", "new campaign 0 maps/scenario/Charlie.map"}));
    ASSERT_NE(GetCurrentCampaign(), nullptr);
    EXPECT_EQ(std::string(GetCurrentCampaign()->GetName().CStr()), "maps/scenario/Charlie.map");
    EXPECT_EQ(PostedCommands(), (Lines{"CS00 0"}));
}

TEST_F(ScenarioFormTest, ADoubleClickStartsThatMapAtOnce)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeFolder({"one.map", "two.map", "three.map"});
    // Time now moves only through AdvanceMs, so the gap between the two presses is exactly 150 ms,
    // however slow the machine is.
    FakeTimer clock;
    clock.Counter.AdvanceMs(1000);
    Open();
    PressLine(2);
    EXPECT_EQ(PostedCommands(), (Lines{}));
    EXPECT_EQ(List()->GetSelection(), 2);
    clock.Counter.AdvanceMs(150);
    PressLine(2);
    EXPECT_EQ(PostedCommands(), (Lines{"CS00 0"}));
    EXPECT_EQ(ServiceLog, (Lines{"new campaign 0 maps/scenario/two.map"}));
}

TEST_F(ScenarioFormTest, AnEmptyFolderDisablesStart)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeFolder({});
    Open();
    EXPECT_EQ(List()->GetItemCount(), 0);
    // An empty list has no selection, shown as -1.
    EXPECT_EQ(List()->GetSelection(), -1);
    GWidget* start = Scenario->GetChild(GScenarioForm::ButtonStart);
    EXPECT_FALSE(start->IsEnabled());
    // Nothing to start: the command is not the form's, and nothing is made.
    EXPECT_FALSE(Scenario->OnCommand(start, GCode("UB00"), 0));
    // The list's command is refused like the button's, so neither way can start a map that is not
    // there.
    EXPECT_FALSE(Scenario->OnCommand(List(), GCode("DL00"), 0));
    EXPECT_EQ(ServiceLog, (Lines{}));
    EXPECT_EQ(PostedCommands(), (Lines{}));
}

TEST_F(ScenarioFormTest, TheGameServicesStartARealScenario)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeFolder({"alpha.map", "bravo.map"});
    Open();
    GGameServices real;
    // Set after the form is open, yet the real services make the campaign: the form asks for them
    // when it starts a map, not when it is built.
    SetGameServices(&real);
    List()->SetSelectionSilent(1);
    EXPECT_TRUE(Scenario->OnCommand(Scenario->GetChild(GScenarioForm::ButtonStart), GCode("UB00"), 0));
    // The cast gives null both when no campaign was made and when it is of another kind.
    auto* scenario = dynamic_cast<GScenario*>(GetCurrentCampaign());
    ASSERT_NE(scenario, nullptr);
    EXPECT_STREQ(scenario->MapName.CStr(), "maps/scenario/bravo.map");
    // The command only sets up the campaign and posts CS00; the map itself has not begun.
    EXPECT_EQ(scenario->MapState, GCampaign::MapNotStarted);
    EXPECT_EQ(scenario->Difficulty, 1);
    EXPECT_EQ(PostedCommands(), (Lines{"CS00 0"}));
}

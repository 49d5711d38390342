/*
 * Lets the player pick one map file and makes it the current campaign. The constructor finds and
 * sorts the files, then fills the list with the file name as both text and key, so that Start can
 * rebuild the path from the selected key. Start returns true once it has posted the start command,
 * and OnCommand passes that on as its own answer.
 */
#include "frontend/ScenarioForm.h"

#include <cstdlib>

#include "core/io/FileSystem.h"
#include "gui/Button.h"
#include "gui/GenericListBox.h"
#include "game/GameServices.h"
#include "game/world/state/Campaign.h"
#include "gui/ListBox.h"
#include "gui/SkinInfo.h"

GScenarioForm::GScenarioForm(GWidget* parent, GForm* owner)
{
    parent->InsertChild(this);
    CreateFromFile(11, 87, kFormFile, owner);
    GArray<GFoundFile> files;
    GetFileSystem().FindFiles(kPattern, files);
    // The count is tested first because an empty array has no element 0 to point at; a single
    // entry needs no sorting.
    if (files.GetCount() > 1)
        std::qsort(&files[0], size_t(files.GetCount()), sizeof(GFoundFile), CompareFoundFiles);
    GListBox* list = List();
    for (const GFoundFile& file : files)
        list->AddItem(GWideString(file.Name).CStr(), file.Name.CStr(), GetSkin().NormalColor, 0);
    list->SetSelectionSilent(list->GetItemCount() > 0 ? 0 : -1);
    GetChild(ButtonStart)->Enable(list->GetSelection() >= 0);
    SetFocusedChild(list);
    list->SetFocus();
    SetCursor(0, 0xFFFFFFFFu);
}

GListBox* GScenarioForm::List() { return GetControl<GListBox>(ListMaps); }

bool GScenarioForm::OnCommand(GWidget* sender, uint32 code, uint32)
{
    if (sender == nullptr || sender->GetParent() != this)
        return false;
    const bool start = (code == ButtonCode::Click && sender->GetIdentifier() == ButtonStart) ||
                       (code == ListCode::DoubleClick && sender->GetIdentifier() == ListMaps);
    return start && Start();
}

bool GScenarioForm::Start()
{
    GListBox* list = List();
    const int32 selection = list->GetSelection();
    if (selection < 0 || selection >= list->GetItemCount())
        return false;
    // The current campaign is cleared before the new one is made, so CreateCampaign runs with none
    // set.
    ReplaceCurrentCampaign(nullptr);
    const GBaseString<char> map = GBaseString<char>(kFolder) + list->GetItemKey(selection);
    // Without the game logic the services answer none; the main window
    // tells the player so when it is asked to start.
    ReplaceCurrentCampaign(GetGameServices().CreateCampaign(GCampaign::KindScenario, map.CStr()));
    SendCommand(Cmd::StartCurrentGame, 0);
    return true;
}

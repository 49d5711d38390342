/*
 * Lists the saved games of the current profile's folder and turns the player's choice into a
 * command for the main window. Both forms build their widgets through CreateForm, fill the list
 * through FillRows and share one Question box, whose answer comes back through OnCommand. A row's
 * key is its file name, so loading, overwriting and deleting go from the selected row straight to
 * the file. In the save form a save ends in PostSave, which takes the display name from the cell
 * and the file name from the row key or NewSaveName. Clock and LastNewSave are shared by all save
 * forms.
 */
#include "frontend/SaveLoadForms.h"

#include <chrono>
#include <cstring>

#include "core/dstruct/Localizer.h"
#include "core/io/FileSystem.h"
#include "gui/GenericListBox.h"
#include "frontend/Settings.h"
#include "frontend/TimeStamps.h"
#include "game/GameServices.h"
#include "gui/Button.h"
#include "gui/MessageBox.h"
#include "gui/MultiColumnList.h"
#include "gui/SkinInfo.h"
#include "platform/Events.h"

namespace
{
// The leading slash is needed because GetProfileDirectory returns the folder without a trailing
// one.
constexpr const char* kPattern = "/*.save";
constexpr const char* kAutomaticPrefix = "auto";
constexpr const char* kNewSaveKey = "KEY_Msg_NewSave";
constexpr const char* kDeleteKey = "KEY_Msg_Delete";
constexpr const char* kDeleteWarnKey = "KEY_Msg_DeleteWarn";
constexpr const char* kOverwriteKey = "KEY_Msg_Overwrite";
constexpr const char* kOverwriteWarnKey = "KEY_Msg_OverwriteWarn";
constexpr const char* kUnreadableKey = "KEY_Msg_UnreadableSave";

GGameSaveForm::GClock Clock;
// The last new-save name handed out: its file may not be written yet.
GBaseString<char> LastNewSave;

int64_t SystemSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

GWideString Localised(const char* key) { return GLocalizer::Get().Lookup(key); }

// Seconds since 1970 as a file time (100 ns since 1601).
constexpr uint64 kSaveFormEpochSeconds = 11644473600ull;
// The offset is added before scaling, since a file time counts from 1601. Second 0 becomes
// 11644473600 * 10000000 = 116444736000000000, and each further second adds 10000000.
uint64 SaveFormFileTime(int64_t seconds) { return (uint64(seconds) + kSaveFormEpochSeconds) * 10000000ull; }

GBaseString<char> FolderFile(const char* name)
{
    GBaseString<char> path = GetSettings().GetProfileDirectory();
    path += "/";
    path += name;
    return path;
}
} // namespace

// --- Shared ------------------------------------------------------------------

void GSavedGamesForm::CreateForm(GWidget* parent, GForm* owner, bool inGame, const char* fileName)
{
    InGame = inGame;
    // The form joins its parent before the controls are read from the form file; GetList and
    // GetChild are of use only after this method has run.
    parent->InsertChild(this);
    CreateFromFile(11, 87, fileName, owner);
}

GMultiColumnList* GSavedGamesForm::GetList() { return GetControl<GMultiColumnList>(ListGames); }

GWideString GSavedGamesForm::MapName(const GBaseString<char>& campaignName)
{
    const char* text = campaignName.CStr();
    int start = 0;
    int end = int(campaignName.GetLength());
    for (int i = 0; i < end; ++i)
        if (text[i] == '/' || text[i] == '\\')
            start = i + 1;
    // The search goes back only as far as start, so a dot in a folder name cannot cut the text.
    // For "maps/campaign/first.map" start is 14, the dot at 19 becomes the end and "first" is
    // left.
    for (int i = end - 1; i >= start; --i)
        if (text[i] == '.')
        {
            end = i;
            break;
        }
    if (end - start > kMapLength)
        end = start + kMapLength;
    return GWideString(GBaseString<char>(text + start, unsigned(end - start)));
}

GWideString GSavedGamesForm::TimeText(uint64 fileTime)
{
    GSystemTime time;
    if (!FileTimeToLocalTime(fileTime, time))
        return GWideString();
    GWideString text = FormatShortDate(time);
    text += u" ";
    text += FormatShortTime(time);
    return text;
}

// Adds to what the list already holds, so both FillList methods clear it first. The header
// supplies the name and map cells, the write time becomes the row's sort data and the file name
// its key.
void GSavedGamesForm::FillRows(bool skipAutomatic, bool listUnreadable, int32 firstSorted)
{
    const GBaseString<char> folder = GetSettings().GetProfileDirectory();
    GArray<GFoundFile> files;
    GetFileSystem().FindFiles((folder + kPattern).CStr(), files);
    GMultiColumnList* list = GetList();
    const uint32 normal = GetSkin().NormalColor;
    for (const GFoundFile& file : files)
    {
        if (file.IsDirectory)
            continue;
        // The comparison is case-sensitive and covers four characters, the length of the prefix:
        // "auto1.save" is skipped, "Auto1.save" is listed.
        if (skipAutomatic && std::strncmp(file.Name.CStr(), kAutomaticPrefix, 4) == 0)
            continue;
        GSaveHeader header;
        GArray<GWideString> cells;
        const bool readable = GetGameServices().ReadSaveHeader(folder.CStr(), file.Name.CStr(), header);
        if (readable)
        {
            cells.Add(header.Description);
            cells.Add(MapName(header.CampaignName));
        }
        else if (listUnreadable)
        {
            // A damaged file shows as such, under its file name, so the
            // player sees it and can delete it; it cannot be loaded.
            cells.Add(Localised(kUnreadableKey));
            cells.Add(GWideString(file.Name));
        }
        else
            continue;
        cells.Add(TimeText(file.LastWriteTime));
        // The third cell is for reading only. The raw file time goes along as row data because the
        // list sorts by data, and formatted dates would not order by time.
        list->AddRow(cells, file.LastWriteTime, file.Name.CStr(), readable ? normal : GetSkin().DisabledColor,
                     true);
    }
    list->SetSortMode(GMultiColumnList::SortByData);
    list->SetSortColumn(0);
    // The load form passes 0 and sorts the whole list. The save form passes 1, so its new-save row
    // stays at row 0, where the other methods expect it.
    list->SortByColumn(firstSorted);
}

void GSavedGamesForm::AskQuestion(const char* headerKey, const char* textKey)
{
    // At most one question exists at a time: an open one is freed before Question is overwritten,
    // or its pointer would be lost.
    CloseQuestion();
    Question = new GMessageBox();
    InsertChild(Question);
    Question->Create(Localised(headerKey).CStr(), Localised(textKey).CStr(), GMessageBox::TypeYesNo, true);
    Question->Open(this);
}

void GSavedGamesForm::CloseQuestion()
{
    if (Question == nullptr)
        return;
    Question->Close();
    delete Question;
    Question = nullptr;
}

void GSavedGamesForm::DeleteRowFile(int32 row)
{
    // The new-save row has an empty key, which would give the path of the folder itself; the test
    // below keeps that away from DeleteFile.
    const GBaseString<char> key = GetList()->GetRowKey(row);
    // A file that cannot be deleted stays and shows again.
    if (!key.IsEmpty())
        GetFileSystem().DeleteFile(FolderFile(key.CStr()).CStr());
}

// --- Load form -----------------------------------------------------------------

GGameLoadForm::GGameLoadForm(GWidget* parent, GForm* owner, bool inGame)
{
    CreateForm(parent, owner, inGame, kFormFile);
    FillList();
    GetChild(ButtonDelete)->Enable(false);
}

void GGameLoadForm::FillList()
{
    GetList()->Clear();
    FillRows(false, true, 0);
}

void GGameLoadForm::LoadSelected()
{
    GMultiColumnList* list = GetList();
    const int32 row = list->GetSelection();
    if (row < 0)
        return;
    const GBaseString<char> key = list->GetRowKey(row);
    // A row listed as unreadable is not offered for loading: the load would
    // only fail, and in a game it would end the running mission.
    GSaveHeader header;
    // The header is read again at this moment, as the file may have changed or gone since the list
    // was filled. Success is what counts; the header's contents are not used.
    if (!key.IsEmpty() &&
        GetGameServices().ReadSaveHeader(GetSettings().GetProfileDirectory().CStr(), key.CStr(), header))
        SendCommand(Cmd::LoadGame, GCommandNames::Put(key.CStr()));
}

bool GGameLoadForm::OnKeyDown(uint32 virtualKey, int)
{
    if (virtualKey == Platform::VkReturn)
        LoadSelected();
    else if (virtualKey == Platform::VkEscape && InGame)
    {
        const GCampaign* campaign = GetCurrentCampaign();
        if (campaign != nullptr && campaign->IsMapStarted())
            SendCommand(Cmd::CloseLoadForm, 0);
    }
    return true;
}

bool GGameLoadForm::OnCommand(GWidget* sender, uint32 code, uint32)
{
    if (sender != nullptr && sender == Question)
    {
        if (code == GMessageBox::ResultYes)
        {
            const int32 row = GetList()->GetSelection();
            if (row >= 0)
            {
                DeleteRowFile(row);
                FillList();
                GetChild(ButtonDelete)->Enable(GetList()->GetSelection() >= 0);
            }
        }
        CloseQuestion();
        return true;
    }
    // Identifiers count only for direct children of the form. Other senders get -1, which matches
    // none of the control numbers 0 to 3, so a widget nested deeper cannot pass for a button.
    const int32 id = sender != nullptr && sender->GetParent() == this ? sender->GetIdentifier() : -1;
    if (code == ListCode::DoubleClick || (code == ButtonCode::Click && id == ButtonAction))
    {
        LoadSelected();
        return true;
    }
    if (code == ButtonCode::Click && id == ButtonBack)
    {
        SendCommand(Cmd::CloseLoadForm, 0);
        return true;
    }
    if (code == ButtonCode::Click && id == ButtonDelete)
    {
        AskQuestion(kDeleteKey, kDeleteWarnKey);
        return true;
    }
    if (code == ListCode::Selected)
    {
        GetChild(ButtonDelete)->Enable(GetList()->GetSelection() >= 0);
        return true;
    }
    return false;
}

// --- Save form -----------------------------------------------------------------

void GGameSaveForm::SetClock(GClock clock) { Clock = std::move(clock); }

GGameSaveForm::GGameSaveForm(GWidget* parent, GForm* owner, bool inGame)
{
    CreateForm(parent, owner, inGame, kFormFile);
    FillList();
    GetChild(ButtonDelete)->Enable(false);
    // The form opens asking for a name: the new-save row in edit, with a
    // name the player may keep or type over.
    GetList()->SetSelectionSilent(0);
    // Called directly, so the edit starts without waiting for a ListCode::Selected command.
    OnSelectionChanged();
}

GWideString GGameSaveForm::SuggestedName() const
{
    const GCampaign* campaign = GetCurrentCampaign();
    GWideString name = campaign != nullptr ? MapName(campaign->GetName()) : GWideString();
    const GWideString time = TimeText(SaveFormFileTime(Clock ? Clock() : SystemSeconds()));
    if (!name.IsEmpty() && !time.IsEmpty())
        name += u" ";
    name += time;
    return name;
}

void GGameSaveForm::FillList()
{
    GMultiColumnList* list = GetList();
    list->Clear();
    GArray<GWideString> cells;
    cells.Add(Localised(kNewSaveKey));
    cells.Add(GWideString());
    // Data 0 and an empty key mark a row with no file behind it; FillRows then adds the files
    // below it.
    list->AddRow(cells, 0, "", GetSkin().NormalColor, true);
    FillRows(true, false, 1);
    GetChild(ButtonDelete)->Enable(list->GetSelection() > 0);
}

GBaseString<char> GGameSaveForm::NewSaveName()
{
    const int64_t now = Clock ? Clock() : SystemSeconds();
    // The low 32 bits fill the eight hex digits. A clock of 0x65000000 gives "Game65000000.save";
    // a second call at the same clock value finds that name taken and gives "Game65000001.save".
    // Past 0xFFFFFFFF the count wraps to 0.
    uint32 value = uint32(uint64_t(now) & 0xFFFFFFFFu);
    GBaseString<char> name;
    // Counted on while the name is taken; 2^32 names cannot all be.
    for (;;)
    {
        name.Format("Game%08X.save", value);
        if (name != LastNewSave && !GetFileSystem().FileExists(FolderFile(name.CStr()).CStr()))
            break;
        ++value;
    }
    LastNewSave = name;
    return name;
}

void GGameSaveForm::OnSelectionChanged()
{
    GMultiColumnList* list = GetList();
    const int32 row = list->GetSelection();
    if (row < 0)
    {
        GetChild(ButtonDelete)->Enable(false);
        return;
    }
    GetChild(ButtonDelete)->Enable(row > 0);
    // An existing save starts from its own name, so overwriting keeps it unless the player types
    // another. The new-save row starts from a suggestion instead of its label.
    const GWideString start = row > 0 ? list->GetCellText(row, 0) : SuggestedName();
    list->BeginCellEdit(row, 0, start.CStr());
}

void GGameSaveForm::SaveSelected()
{
    GMultiColumnList* list = GetList();
    // The editor is closed first, because PostSave reads the name from the cell and not from the
    // editor.
    list->EndCellEdit(true);
    const int32 row = list->GetSelection();
    if (row < 0)
        return;
    if (row == 0)
    {
        PostSave();
        return;
    }
    // Set before the question opens, so OnCommand can tell a Yes to overwriting from a Yes to
    // deleting.
    AskingOverwrite = true;
    AskQuestion(kOverwriteKey, kOverwriteWarnKey);
}

void GGameSaveForm::PostSave()
{
    GMultiColumnList* list = GetList();
    const int32 row = list->GetSelection();
    if (row < 0)
        return;
    GSaveRequest request;
    request.DisplayName = list->GetCellText(row, 0);
    // A save is never listed without a name.
    if (request.DisplayName.IsEmpty() || (row == 0 && request.DisplayName == Localised(kNewSaveKey)))
        request.DisplayName = SuggestedName();
    // The new name is made this late because NewSaveName records each name it hands out as used.
    request.FileName = row != 0 ? list->GetRowKey(row) : NewSaveName();
    SendCommand(Cmd::SaveGame, GSaveRequests::Put(std::move(request)));
}

bool GGameSaveForm::OnKeyDown(uint32 virtualKey, int scanCode)
{
    switch (virtualKey)
    {
    case Platform::VkReturn:
        if (GetList()->GetCellEditor() != nullptr)
            SaveSelected();
        return true;
    case Platform::VkEscape:
        if (InGame)
            SendCommand(Cmd::CloseSaveForm, 0);
        return true;
    case Platform::VkUp:
    case Platform::VkDown:
        GetList()->OnKeyDown(virtualKey, scanCode);
        return true;
    default:
        return false;
    }
}

bool GGameSaveForm::OnCommand(GWidget* sender, uint32 code, uint32)
{
    if (sender != nullptr && sender == Question)
    {
        // The flag is copied and reset and the box closed before PostSave or the delete runs, so
        // both start with no question pending.
        const bool overwrite = AskingOverwrite;
        AskingOverwrite = false;
        CloseQuestion();
        if (code != GMessageBox::ResultYes)
            return true;
        if (overwrite)
        {
            PostSave();
            return true;
        }
        GMultiColumnList* list = GetList();
        const int32 row = list->GetSelection();
        // The new-save row has no file to delete.
        if (row > 0)
        {
            DeleteRowFile(row);
            // The open edit is dropped without taking its text before FillList clears the rows it
            // belongs to.
            list->EndCellEdit(false);
            FillList();
        }
        return true;
    }
    const int32 id = sender != nullptr && sender->GetParent() == this ? sender->GetIdentifier() : -1;
    if (code == ListCode::DoubleClick || (code == ButtonCode::Click && id == ButtonAction))
    {
        if (GetList()->GetCellEditor() != nullptr)
            SaveSelected();
        return true;
    }
    if (code == ButtonCode::Click && id == ButtonBack)
    {
        SendCommand(Cmd::CloseSaveForm, 0);
        return true;
    }
    if (code == ButtonCode::Click && id == ButtonDelete)
    {
        // One Question serves both purposes, so the delete path sets the flag too and does not
        // rely on its last value.
        AskingOverwrite = false;
        AskQuestion(kDeleteKey, kDeleteWarnKey);
        return true;
    }
    if (code == ListCode::Selected)
    {
        OnSelectionChanged();
        return true;
    }
    return false;
}

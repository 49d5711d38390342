/*
 * Runs the settings page of a two-player co-operative game. On the host, OnChoice packs the
 * selected list row into the settings block (name, description, date text and a key made from the
 * file's contents) and hands it to the game. On the partner, OnGameSettingsChanged shows that
 * block, and OnTransferState compares the key with its own copy once the host is ready and
 * requests the file when they differ. The page stays hidden behind a connecting box until the
 * local slot is marked human. It leaves by posting commands and opens no other page itself.
 */
#include "frontend/CoopSettings.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/base/ByteOrder.h"
#include "core/base/Logger.h"
#include "core/base/MD5.h"
#include "core/dstruct/Localizer.h"
#include "core/io/FileSystem.h"
#include "core/io/Stream.h"
#include "engine/include/LayoutTypes.h"
#include "frontend/Commands.h"
#include "frontend/MultiGameSettings.h"
#include "frontend/SaveLoadForms.h"
#include "frontend/Settings.h"
#include "frontend/WarningForm.h"
#include "game/GameServices.h"
#include "game/network/MultiplayerGame.h"
#include "game/world/base/GameVariables.h"
#include "gui/DropList.h"
#include "gui/EditBox.h"
#include "gui/Label.h"
#include "gui/MultiColumnList.h"
#include "gui/SkinInfo.h"
#include "gui/TextBox.h"

namespace CoopSettingsDetail
{
constexpr uint32 kCoopFrameAlign = ANCHOR_LEFT | ANCHOR_TOP;
constexpr int32 kCoopKeyEnter = 13;
constexpr int32 kCoopCampaignColumn = 9;
constexpr uint32 kCoopNoticeColour = 0xFFFF4040u;
constexpr uint32 kCoopPrivateColour = 0xFF00FFFFu;
constexpr uint32 kCoopServiceColour = 0xFFFFFF00u;
constexpr int32 kCoopSaveKind = 2;
using GCoopSlot = GMultiplayerSlotRecord;

GWideString CoopText(const char* key) { return GLocalizer::Get().Lookup(key); }

// A narrow text into its 60-byte field of the block, cut and terminated.
void CoopStoreNarrow(GMultiplayerSettingsBlock& block, uint32 offset, const std::string& text)
{
    uint8* field = block.Bytes + offset;
    // The whole field is zeroed so that no tail of a longer earlier text stays in the block. At
    // most 59 bytes are copied, so the last one remains the terminator: a text of 80 characters
    // keeps its first 59.
    std::fill(field, field + GCoopGameSettings::kFieldLength, uint8(0));
    const size_t count = std::min<size_t>(text.size(), GCoopGameSettings::kFieldLength - 1);
    std::copy(text.begin(), text.begin() + std::ptrdiff_t(count), field);
}

std::string CoopReadNarrow(const GMultiplayerSettingsBlock& block, uint32 offset)
{
    // The block may come from the other machine, so the scan also stops at the field's length; a
    // field without a terminator yields 60 characters and nothing beyond it is read.
    const char* field = reinterpret_cast<const char*>(block.Bytes + offset);
    size_t count = 0;
    while (count < size_t(GCoopGameSettings::kFieldLength) && field[count] != '\0')
        ++count;
    return std::string(field, count);
}

// The file-name part of a name without its extension.
std::string CoopStem(const std::string& name)
{
    const size_t slash = name.find_last_of("/\\");
    std::string stem = slash == std::string::npos ? name : name.substr(slash + 1);
    // Only the last extension goes: "maps/a.b.map" gives "a.b", and a name without a dot stays
    // whole.
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos)
        stem.resize(dot);
    return stem;
}

// The std::string copies the characters while the temporary narrow string still exists.
std::string CoopNarrow(const GWideString& text) { return std::string(GBaseString<char>(text).CStr()); }
} // namespace CoopSettingsDetail

// --- The choice in the settings block ----------------------------------------------

std::string GCoopGameSettings::GetThirdColumn(const GMultiplayerSettingsBlock& block)
{
    return CoopSettingsDetail::CoopReadNarrow(block, kThirdColumnOffset);
}

GWideString GCoopGameSettings::GetDescription(const GMultiplayerSettingsBlock& block)
{
    // One element more than the field holds, zeroed, so the text ends even when all 60 units are
    // filled.
    GWChar text[kFieldLength + 1] = {};
    for (int32 i = 0; i < kFieldLength; ++i)
    {
        // Each character takes two bytes, so the description covers 120 bytes of the block, twice
        // a narrow field.
        text[i] = GWChar(LoadU16(block.Bytes + kDescriptionOffset + 2 * i));
        if (text[i] == 0)
            break;
    }
    return GWideString(text);
}

int64 GCoopGameSettings::GetBlockSaveKey(const GMultiplayerSettingsBlock& block)
{
    // The key is stored unsigned and cast back here, so the -1 of an unreadable file survives the
    // trip.
    return int64(LoadU64(block.Bytes + kSaveKeyOffset));
}

// Identifies a saved game by its contents, not by its name or date: 64 bits taken from the MD5
// digest of the file. An empty name gives 0, a file that is missing or fails while being read
// gives -1. Host and partner both use this function, so equal files give equal keys on both
// machines.
int64 GCoopGameSettings::GetSaveKey(const std::string& name)
{
    if (name.empty())
        return 0;
    const GBaseString<char> path = GetSettings().GetProfileDirectory() + "/" + name.c_str();
    std::unique_ptr<GStream> stream;
    if (GetFileSystem().FileExists(path.CStr()))
        stream.reset(GetFileSystem().OpenRead(path.CStr(), nullptr));
    if (!stream)
        return -1;
    GMD5Context context;
    MD5Init(&context);
    // The file is hashed in pieces of 16 KB, so its size does not matter for memory.
    uint8 buffer[16384];
    try
    {
        for (;;)
        {
            const uint32 got = stream->ReadSome(buffer, sizeof buffer);
            if (got == 0)
                break;
            MD5Update(&context, buffer, int(got));
        }
    }
    catch (const std::exception& error)
    {
        GLogger::Message(0, "Saved-game key: %s: %s", path.CStr(), error.what());
        // A read that breaks off gives no key at all, rather than the key of the part read so far.
        return -1;
    }
    return int64(MD5::DigestKey64(&context));
}

// --- Construction ------------------------------------------------------------------

GCoopGameSettings::GCoopGameSettings(GWidget* parent, GForm* owner, GMultiplayer& game) : Game(game)
{
    parent->InsertChild(this);
    CreateFromFile(11, 87, kFormFile, owner);
    SaveCompared = false;
    EnableChild(IdStart, false);
    ShowChild(IdNotReady, false);
    EnableChild(IdReady, false);
    // Walks the upload and download captions and percentages as one run, so their identifiers must
    // stay consecutive.
    for (int32 id = IdUploadCaption; id <= IdDownloadPercent; ++id)
        ShowChild(id, false);

    for (int32 row = 0; row < 2; ++row)
    {
        // The form file's own colour child only supplies the place; the button made here is laid
        // over it, one pixel higher.
        int x = 0, y = 0, w = 0, h = 0;
        GetChild(IdColour + row)->GetRect(x, y, w, h);
        GColorButton& button = ColourButtons[row];
        InsertChild(&button);
        button.SetRect(x, y - 1, w, h);
        // The colour button's own glyphs: a push button's would stretch it
        // over both slots' lights.
        button.Create(GWidgetResources::GetWidgetSheet(), GLYPH_COLOR_NORMAL, GLYPH_COLOR_DOWN, GLYPH_COLOR_HOVER,
                      GLYPH_COLOR_LOCKED);
        button.SetSelected(true);
        button.SetColor(kGrey);
        button.Show(false);
        GILayout& layout = Layout();
        // Each light is two nested frames: a black one of 12 by 12 and, one pixel inside it, a
        // coloured one of 10 by 10, which leaves a black border one pixel wide. Only the inner one
        // changes colour later.
        layout.CreateFrame(OuterLights[row], GFrameKinds::KindImage, Frame, x + 50, y + 5, 12, 12,
                           CoopSettingsDetail::kCoopFrameAlign);
        layout.SetColor(OuterLights[row], 0xFF000000u);
        layout.CreateFrame(InnerLights[row], GFrameKinds::KindImage, OuterLights[row], 1, 1, 10, 10,
                           CoopSettingsDetail::kCoopFrameAlign);
        layout.SetColor(InnerLights[row], kLightRed);
    }

    RefreshGameList();
    SetCursor(0, 0xFFFFFFFFu);
    Show(false);
    // The box is given the owner or the parent, not this form, which has just been hidden.
    // OnStateChanged or the destructor closes it.
    ConnectingBox = new GWarningForm(CoopSettingsDetail::CoopText("KEY_MGUI_Connecting_Game").CStr(),
                                     owner != nullptr ? owner : parent, 0, 0, false, false);
    if (GWidget* area = GetParent())
        ConnectingBox->SetPosition((area->GetWidth() - ConnectingBox->GetWidth()) / 2,
                                   (area->GetHeight() - ConnectingBox->GetHeight()) / 2);
}

GCoopGameSettings::~GCoopGameSettings()
{
    CloseConnectingBox();
    for (int32 row = 0; row < 2; ++row)
    {
        // The inner frame was created inside the outer one, so it is destroyed first.
        if (InnerLights[row] != 0)
            Layout().DestroyFrame(InnerLights[row]);
        if (OuterLights[row] != 0)
            Layout().DestroyFrame(OuterLights[row]);
    }
    // The buttons are members, not heap objects, and are gone before the base class destructor
    // runs; they have to leave the child list while they still exist.
    for (GColorButton& button : ColourButtons)
        if (button.GetParent() == this)
            RemoveChild(&button);
}

// May be called any number of times: the pointer is cleared after the delete, so later calls from
// OnStateChanged or the destructor return at once.
void GCoopGameSettings::CloseConnectingBox()
{
    if (ConnectingBox == nullptr)
        return;
    ConnectingBox->EndModal();
    delete ConnectingBox;
    ConnectingBox = nullptr;
}

void GCoopGameSettings::FocusChat()
{
    if (auto* input = dynamic_cast<GEditBox*>(FindChild(IdChatInput)))
    {
        SetFocusedChild(input);
        input->SetFocus();
    }
}

// --- Helpers -----------------------------------------------------------------------

GMultiColumnList* GCoopGameSettings::GameList() { return GetControl<GMultiColumnList>(IdGames); }

// Null when the game is some other kind of GMultiplayer; OnTransferState then has nothing to show.
GMultiplayerGame* GCoopGameSettings::Network() { return dynamic_cast<GMultiplayerGame*>(&Game); }

void GCoopGameSettings::ShowChild(int32 id, bool visible)
{
    // An identifier the form file does not provide is passed over, unlike the GetControl calls
    // elsewhere, whose result is used untested.
    if (GWidget* child = FindChild(id))
        child->Show(visible);
}

void GCoopGameSettings::EnableChild(int32 id, bool enabled)
{
    if (GWidget* child = FindChild(id))
        child->Enable(enabled);
}

void GCoopGameSettings::SetLabel(int32 id, const GWideString& text)
{
    if (auto* label = dynamic_cast<GLabel*>(FindChild(id)))
        label->SetText(text.CStr() != nullptr ? text.CStr() : u"");
}

// --- The choice ---------------------------------------------------------------------

void GCoopGameSettings::RefreshGameList()
{
    // The list is rebuilt from the folder on every call. Each row carries two hidden values that
    // OnChoice relies on: the data, which is kStartRowData for a new campaign or else the file's
    // write time, and the key, which is the title for the new campaign or else the file name.
    GMultiColumnList* list = GameList();
    list->Clear();
    const GWideString start = GWideString(u"[ ") + CoopSettingsDetail::CoopText("KEY_Coop_StartCampaign") + GWideString(u" ]");
    GArray<GWideString> first;
    first.Add(start);
    first.Add(GWideString(GBaseString<char>(kStartMap)));
    first.Add(GWideString());
    list->AddRow(first, kStartRowData, CoopSettingsDetail::CoopNarrow(start).c_str(), GetSkin().NormalColor, true);

    const GBaseString<char> folder = GetSettings().GetProfileDirectory();
    GArray<GFoundFile> files;
    GetFileSystem().FindFiles((folder + "/*.save").CStr(), files);
    for (const GFoundFile& file : files)
    {
        if (file.IsDirectory)
            continue;
        // Only saved games between missions can be shared.
        GSaveHeader header;
        // A file whose header cannot be read is left out in the same way as one saved in the
        // middle of a mission.
        if (!GetGameServices().ReadSaveHeader(folder.CStr(), file.Name.CStr(), header) || !header.AtMissionStart)
            continue;
        std::string campaign = CoopSettingsDetail::CoopStem(header.CampaignName.CStr());
        if (campaign.size() > size_t(CoopSettingsDetail::kCoopCampaignColumn))
            campaign.resize(size_t(CoopSettingsDetail::kCoopCampaignColumn));
        GArray<GWideString> cells;
        cells.Add(header.Description);
        cells.Add(GWideString(GBaseString<char>(campaign.c_str())));
        cells.Add(GSavedGamesForm::TimeText(file.LastWriteTime));
        list->AddRow(cells, file.LastWriteTime, file.Name.CStr(), GetSkin().NormalColor, true);
    }
    // Sorting goes by the row data, so saved games are ordered by write time rather than by the
    // text of their cells.
    list->SetSortMode(GMultiColumnList::SortByData);
    list->SortByColumn(0);
}

void GCoopGameSettings::OnChoice()
{
    if (!Game.IsHost())
        return;
    // The changes are made on a copy, and the game receives the finished block in one call below.
    GMultiplayerSettingsBlock block = Game.GetSettingsBlock();
    GMultiColumnList* list = GameList();
    const int32 row = list->GetSelection();
    std::string name;
    // Without a selection the name and both texts are emptied, and the key becomes 0 because
    // GetSaveKey gets an empty name. The new-campaign byte keeps its value.
    if (row < 0)
    {
        block.SetCoopName("");
        CoopSettingsDetail::CoopStoreNarrow(block, kThirdColumnOffset, "");
        std::fill(block.Bytes + kDescriptionOffset, block.Bytes + kDescriptionOffset + 2 * kFieldLength, uint8(0));
    }
    else
    {
        const bool fresh = list->GetItemData(row) == kStartRowData;
        block.Bytes[GMultiplayerSettingsBlock::kNewCampaignOffset] = fresh ? 1 : 0;
        // A new campaign travels under a fixed name, which OnGameSettingsChanged lets through
        // without the file-name test.
        name = fresh ? std::string(kNewCampaignName) : std::string(list->GetRowKey(row).CStr());
        block.SetCoopName(name);
        const GWideString description = fresh ? GWideString(list->GetRowKey(row)) : list->GetCellText(row, 0);
        // Zeroed before the copy, which stops after 59 characters, so the description ends in a
        // zero and keeps nothing of the previous choice.
        std::fill(block.Bytes + kDescriptionOffset, block.Bytes + kDescriptionOffset + 2 * kFieldLength, uint8(0));
        const GWChar* text = description.CStr();
        for (int32 i = 0; text != nullptr && i < kFieldLength - 1 && text[i] != 0; ++i)
            StoreU16(block.Bytes + kDescriptionOffset + 2 * i, uint16(text[i]));
        CoopSettingsDetail::CoopStoreNarrow(block, kThirdColumnOffset,
                                            fresh ? std::string() : CoopSettingsDetail::CoopNarrow(list->GetCellText(row, 2)));
    }
    // The key is made from the name as read back from the block, so it belongs to exactly the name
    // the partner will see.
    StoreU64(block.Bytes + kSaveKeyOffset, uint64(GetSaveKey(block.GetCoopName())));
    Game.SetGameSettings(block);
    EnableChild(IdReady, Game.CanSetReady());
}

// --- Listener ----------------------------------------------------------------------

void GCoopGameSettings::OnStateChanged()
{
    // The title is set only when the form has a header frame.
    if (HeaderFrame != 0)
        SetHeaderText(Game.GetGameName().CStr());
    // A human local slot means this player has a place in the game, so the page replaces the
    // connecting box.
    if ((Game.GetLocalSlotFlags() & CoopSettingsDetail::GCoopSlot::FlagHuman) != 0)
    {
        Show(true);
        CloseConnectingBox();
    }
    EnableChild(IdReady, Game.CanSetReady());
    const bool host = Game.IsHost();
    ShowChild(IdStart, host);
    ShowChild(IdGames, host);
    // The host chooses in the list; the partner sees the same choice as three labels, filled by
    // OnGameSettingsChanged.
    for (int32 id : {IdSaveName, IdDescription, IdDate})
        ShowChild(id, !host);
    if (host)
        RefreshGameList();
}

void GCoopGameSettings::OnSlotsChanged(const GMultiplayerSlotRecord (&slots)[GameMessage::kSlotCount])
{
    const bool host = Game.IsHost();
    const int32 local = Game.GetLocalSlot();
    if (!host)
    {
        // The host is the first slot whose HostId is 0; -1 remains when there is none.
        int32 hostSlot = -1;
        for (int32 i = 0; i < GameMessage::kSlotCount && hostSlot < 0; ++i)
            if (slots[i].HostId == 0)
                hostSlot = i;
        // Without a human host the game is over for the partner. Here and in the kicked case the
        // controls are left as they are, since the command asks to leave the page.
        if (hostSlot < 0 || (slots[hostSlot].Flags & CoopSettingsDetail::GCoopSlot::FlagHuman) == 0)
        {
            SendCommand(Cmd::SettingsCancelled, 0);
            return;
        }
        if (local >= 0 && local < GameMessage::kSlotCount &&
            (slots[local].Flags & CoopSettingsDetail::GCoopSlot::FlagKicked) != 0)
        {
            SendCommand(Cmd::SettingsKicked, 0);
            return;
        }
    }
    const GWideString open = CoopSettingsDetail::CoopText("Open"), closed = CoopSettingsDetail::CoopText("Closed"),
                      computer = CoopSettingsDetail::CoopText("Computer");
    for (int32 row = 0; row < 2; ++row)
    {
        // The page has two rows but the game has more slots: row 0 shows slot 0 and row 1 shows
        // kPartnerSlot.
        const GMultiplayerSlotRecord& slot = slots[row == 0 ? 0 : kPartnerSlot];
        auto* type = GetControl<GDropList>(IdType + row);
        auto* side = GetControl<GDropList>(IdSide + row);
        auto* team = GetControl<GDropList>(IdTeam + row);
        side->SetSelection(slot.Side);
        team->SetSelection(slot.Team);
        // The two places are fixed: nobody changes them here.
        type->SetEnabled(false);
        side->SetEnabled(false);
        team->SetEnabled(false);
        const bool human = (slot.Flags & CoopSettingsDetail::GCoopSlot::FlagHuman) != 0;
        const GWideString items[3] = {human ? GWideString(slot.Name) : open, closed, computer};
        // The items are replaced only when one of the three texts differs, for example when a
        // player's name takes the place of "Open".
        bool same = type->GetItemCount() == 3;
        for (int32 i = 0; same && i < 3; ++i)
            same = type->GetItem(i).Text == items[i];
        if (!same)
        {
            type->Clear();
            for (int32 i = 0; i < 3; ++i)
                type->AddItem(items[i].CStr(), uint32(i));
        }
        // Red stands for an open or closed place, yellow for a player who is not ready, green for
        // a ready player or the computer.
        uint32 light = kLightRed;
        if ((slot.Flags & CoopSettingsDetail::GCoopSlot::FlagClosed) != 0)
            type->SetSelection(1);
        else if ((slot.Flags & CoopSettingsDetail::GCoopSlot::FlagComputer) != 0)
        {
            type->SetSelection(2);
            light = kLightGreen;
        }
        else
        {
            type->SetSelection(0);
            if (human)
                light = (slot.Flags & CoopSettingsDetail::GCoopSlot::FlagReady) != 0 ? kLightGreen : kLightYellow;
        }
        // The colour shows who plays, always grey and locked.
        ColourButtons[row].Show(human || (slot.Flags & CoopSettingsDetail::GCoopSlot::FlagComputer) != 0);
        ColourButtons[row].SetColor(kGrey);
        ColourButtons[row].SetSelected(true);
        LightColours[row] = light;
        Layout().SetColor(InnerLights[row], light);
    }
    // The two ready buttons take turns: the one shown depends on the local slot's flag.
    const bool ready = (Game.GetLocalSlotFlags() & CoopSettingsDetail::GCoopSlot::FlagReady) != 0;
    ShowChild(IdReady, !ready);
    ShowChild(IdNotReady, ready);
    EnableChild(IdStart, Game.CanStartGame());
    EnableChild(IdReady, Game.CanSetReady());
}

void GCoopGameSettings::OnGameSettingsChanged(const GMultiplayerSettingsBlock& block)
{
    // The host made this block itself and shows its choice in the list.
    if (Game.IsHost())
        return;
    // The host's name becomes a file name here: only a plain one is taken.
    const std::string name = block.GetCoopName();
    // An empty name and the new-campaign name are no files and pass; any other name must be a
    // plain file name ending in .save, because OnTransferState later looks for it in the profile
    // folder.
    if (!name.empty() && name != kNewCampaignName && !GMultiGameSettings::IsPlainFileName(name, ".save"))
    {
        GLogger::Message(0, "Co-operative settings: refused the host's saved game \"%s\"", name.c_str());
        if (auto* box = dynamic_cast<GTextBox*>(FindChild(IdChat)))
            box->AddText(CoopSettingsDetail::CoopText("KEY_MGUI_BadSettings"), CoopSettingsDetail::kCoopNoticeColour);
        // The labels keep the last accepted choice.
        return;
    }
    SetLabel(IdSaveName, GWideString(GBaseString<char>(CoopSettingsDetail::CoopStem(name).c_str())));
    SetLabel(IdDescription, GetDescription(block));
    SetLabel(IdDate, GWideString(GBaseString<char>(GetThirdColumn(block).c_str())));
}

void GCoopGameSettings::ShowPercent(int32 caption, int32 percent, bool visible, float progress)
{
    ShowChild(caption, visible);
    ShowChild(percent, visible);
    if (!visible)
        return;
    char text[16];
    // The share is held between 0 and 1 and the percentage cut down, so 0.999 shows "99%" and
    // "100%" appears only at the end.
    std::snprintf(text, sizeof text, "%u%%", unsigned(std::clamp(progress, 0.0f, 1.0f) * 100.0f));
    SetLabel(percent, GWideString(GBaseString<char>(text)));
}

void GCoopGameSettings::OnTransferState()
{
    GMultiplayerGame* network = Network();
    if (network == nullptr)
        return;
    if (Game.IsHost())
    {
        // The host only sends, so it shows the upload and skips the comparison below.
        const bool uploading = network->IsUploading();
        ShowPercent(IdUploadCaption, IdUploadPercent, uploading, network->GetUploadProgress());
        return;
    }
    const GFileTransfer::GDownloadRecord& download = network->GetTransfers().GetDownload();
    ShowPercent(IdDownloadCaption, IdDownloadPercent, download.Open, download.Progress);

    // The partner compares its copy of the chosen saved game once the host is ready.
    const int32 hostSlot = network->GetHostSlot();
    // The index is tested before it is used on the slots, because there may be no host slot.
    const bool hostReady = hostSlot >= 0 && hostSlot < GameMessage::kSlotCount &&
                           (Game.GetSlots()[hostSlot].Flags & CoopSettingsDetail::GCoopSlot::FlagReady) != 0;
    const GMultiplayerSettingsBlock& block = Game.GetSettingsBlock();
    // SaveCompared limits the comparison to once for each time the host becomes ready; without it
    // every transfer update would hash the file again and could repeat the request.
    if (hostReady && !SaveCompared)
    {
        SaveCompared = true;
        const std::string name = block.GetCoopName();
        // Hashing the file comes last, after the cheap tests. A partner without the saved game
        // gets -1 from GetSaveKey, which differs from the key of the host's file, so the file is
        // requested.
        if (block.GetNewCampaign() == 0 && !download.Open && GMultiGameSettings::IsPlainFileName(name, ".save") &&
            GetSaveKey(name) != GetBlockSaveKey(block))
            network->FileRequest(Game.GetLocalSlot(), CoopSettingsDetail::kCoopSaveKind, name);
    }
    else if (!hostReady && SaveCompared)
    {
        // The host took back its ready state and may choose another game, so the comparison is
        // armed again and a download still open is dropped.
        SaveCompared = false;
        if (download.Open)
            network->CancelFileTransfer(Game.GetLocalSlot());
    }
}

// The same folder that GetSaveKey and RefreshGameList read from.
GBaseString<char> GCoopGameSettings::GetSaveGameDirectory() { return GetSettings().GetProfileDirectory(); }

// Posts the same command as the start button, so host and partner go on by the same path.
void GCoopGameSettings::OnGameStart() { SendCommand(Cmd::SettingsHostStarted, 0); }

void GCoopGameSettings::OnConnectionLost(bool refused)
{
    SendCommand(refused ? Cmd::SettingsConnectFailed : Cmd::SettingsConnectFailedLater, 0);
}

void GCoopGameSettings::OnChatMessage(const GMsgChat* message)
{
    auto* box = dynamic_cast<GTextBox*>(FindChild(IdChat));
    if (message == nullptr || box == nullptr)
        return;
    // Kinds 1 and 3 have colours of their own; any other kind is drawn in the skin's normal
    // colour.
    const uint32 colour = message->Kind == 1   ? CoopSettingsDetail::kCoopPrivateColour
                          : message->Kind == 3 ? CoopSettingsDetail::kCoopServiceColour
                                               : GetSkin().NormalColor;
    box->AddText(message->Text, colour);
    // Once the text no longer fits, the view moves down one line for each message.
    if (box->GetItemCount() > box->GetVisibleLines())
        box->SetTopIndex(box->GetTopIndex() + 1);
}

// --- Input -------------------------------------------------------------------------

bool GCoopGameSettings::OnKeyDown(uint32 virtualKey, int scanCode)
{
    if (virtualKey != uint32(CoopSettingsDetail::kCoopKeyEnter))
        return false;
    (void)scanCode;
    if (auto* input = dynamic_cast<GEditBox*>(FindChild(IdChatInput)))
    {
        // An empty line is not sent, but Enter still counts as handled.
        if (input->GetLength() > 0)
            Game.SendChat(input->GetText(), false);
        input->SetText(u"");
    }
    return true;
}

void GCoopGameSettings::ToggleReady()
{
    // Asks for the opposite of the current flag and then reads the flag back, so the buttons show
    // the state the game really holds and not the one requested.
    Game.SetReady((Game.GetLocalSlotFlags() & CoopSettingsDetail::GCoopSlot::FlagReady) == 0);
    const bool nowReady = (Game.GetLocalSlotFlags() & CoopSettingsDetail::GCoopSlot::FlagReady) != 0;
    ShowChild(IdReady, !nowReady);
    ShowChild(IdNotReady, nowReady);
    EnableChild(IdStart, Game.CanStartGame());
    // While ready, the host cannot change the choice that the partner is comparing and perhaps
    // downloading.
    if (Game.IsHost())
        EnableChild(IdGames, !nowReady);
}

bool GCoopGameSettings::OnCommand(GWidget* sender, uint32 code, uint32 parameter)
{
    // Only direct children are handled here; commands from elsewhere go to the base form.
    if (sender == nullptr || sender->GetParent() != this)
        return GGameSettingsForm::OnCommand(sender, code, parameter);
    const int32 id = sender->GetIdentifier();
    if (code == ButtonCode::Click)
    {
        switch (id)
        {
        case IdLeave: SendCommand(Cmd::SettingsLeave, 0); break;
        case IdToLobby: SendCommand(Cmd::SettingsToLobby, 0); break;
        case IdReady:
        case IdNotReady: ToggleReady(); break;
        case IdStart: SendCommand(Cmd::SettingsHostStarted, 0); break;
        default: break;
        }
        return true;
    }
    // The range tests need the identifiers in the order IdType, IdSide, IdTeam, IdColour.
    if (code == DropListCode::Picked && id >= IdType && id < IdColour)
    {
        const int32 selection = static_cast<GDropList*>(sender)->GetSelection();
        // The row is read from the identifier, which works only while IdType, IdSide and IdTeam
        // are multiples of 8: the first row then leaves 0 and the second leaves 1, which selects
        // kPartnerSlot.
        const int32 slot = (id % 8) == 0 ? 0 : kPartnerSlot;
        // A negative selection means nothing is picked, and the casts to uint8 below would turn -1
        // into 255.
        if (selection < 0)
            return true;
        if (id < IdSide)
            Game.SetSlotType(slot, selection);
        else if (id < IdTeam)
            Game.SetSlotSide(slot, uint8(selection));
        else
            Game.SetSlotTeam(slot, uint8(selection));
        return true;
    }
    if (id == IdGames && code == ListCode::Selected)
    {
        OnChoice();
        return true;
    }
    return GGameSettingsForm::OnCommand(sender, code, parameter);
}

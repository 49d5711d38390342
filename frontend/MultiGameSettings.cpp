#include "frontend/MultiGameSettings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "core/base/Logger.h"
#include "core/base/MD5.h"
#include "core/dstruct/Localizer.h"
#include "core/imagelib/Image.h"
#include "core/io/FileSystem.h"
#include "engine/include/LayoutTypes.h"
#include "frontend/Commands.h"
#include "frontend/Profile.h"
#include "frontend/Settings.h"
#include "frontend/WarningForm.h"
#include "game/view/hud/GameResources.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/MapLoading.h"
#include "gui/DropList.h"
#include "gui/EditBox.h"
#include "gui/Label.h"
#include "gui/ListBox.h"
#include "gui/MultiColumnList.h"
#include "gui/SkinInfo.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"

namespace
{
constexpr uint32 kSettingsFrameAlign = ANCHOR_LEFT | ANCHOR_TOP;
constexpr int32 kSettingsKeyEnter = 13;
constexpr int32 kSettingsKeyEscape = 27;
using GSlotFlags = GMultiplayerSlotRecord;

GWideString SettingsText(const char* key) { return GLocalizer::Get().Lookup(key); }

// The folded MD5 key of a whole file; false when it cannot be read.
bool SettingsFileKey(const GBaseString<char>& path, int32& key)
{
    std::unique_ptr<GStream> stream(GetFileSystem().OpenRead(path.CStr(), nullptr));
    if (!stream)
        return false;
    GMD5Context context;
    MD5Init(&context);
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
        GLogger::Message(0, "Map key: %s: %s", path.CStr(), error.what());
        return false;
    }
    key = int32(MD5::DigestKey32(&context));
    return true;
}

// Reads the preview picture of a map file; false when the file is missing
// or damaged.
bool SettingsReadPreview(const GBaseString<char>& path, GImage& picture)
{
    std::unique_ptr<GStream> stream(GetFileSystem().OpenRead(path.CStr(), nullptr));
    if (!stream)
        return false;
    try
    {
        return LoadMapPreview(stream.get(), &picture);
    }
    catch (const std::exception& error)
    {
        GLogger::Message(0, "Map preview: %s: %s", path.CStr(), error.what());
        return false;
    }
}
} // namespace

// --- Construction ------------------------------------------------------------------

GMultiGameSettings::GMultiGameSettings(GWidget* parent, GForm* owner, GMultiplayer& game)
    : Game(game), Skirmish(game.GetMode() == GMultiplayer::ModeSkirmish)
{
    parent->InsertChild(this);
    CreateFromFile(11, 87, Skirmish ? kSkirmishFormFile : kMultiFormFile, owner);
    for (int32 id : {IdUploadCaption, IdDownloadCaption, IdUploadPercent, IdDownloadPercent})
        ShowChild(id, false);

    InsertChild(&Armies);
    // One army row shows at a time: the list is as tall as that row.
    Armies.SetRect(2, 232, 470, 200);
    Armies.Create(1, GameResources::GetSheet(GameResources::MArmyButtonInfo));
    FillArmyList(0);

    if (!Skirmish)
    {
        EnableChild(IdStart, false);
        ShowChild(IdNotReady, false);
        EnableChild(IdReady, false);
    }

    const GGameVariables& variables = GetGameVariables();
    for (int32 i = 0; i < kSlots; ++i)
    {
        int x = 0, y = 0, w = 0, h = 0;
        GetChild(IdColour + i)->GetRect(x, y, w, h);
        GColorButton& button = ColourButtons[i];
        InsertChild(&button);
        button.SetRect(x, y - 1, w, h);
        // The colour button's own glyphs: a push button's would stretch it
        // over the slot's light and the map column.
        button.Create(GWidgetResources::GetWidgetSheet(), GLYPH_COLOR_NORMAL, GLYPH_COLOR_DOWN, GLYPH_COLOR_HOVER,
                      GLYPH_COLOR_LOCKED);
        button.SetSelected(true);
        button.SetColor(variables.MultiColors[i].ToARGB());
        button.Show(false);
        GILayout& layout = Layout();
        layout.CreateFrame(OuterLights[i], GFrameKinds::KindImage, Frame, x + 50, y + 5, 12, 12, kSettingsFrameAlign);
        layout.SetColor(OuterLights[i], 0xFF000000u);
        layout.CreateFrame(InnerLights[i], GFrameKinds::KindImage, OuterLights[i], 1, 1, 10, 10, kSettingsFrameAlign);
        layout.SetColor(InnerLights[i], kLightRed);
        LightColours[i] = kLightRed;
    }

    // The preview fills its holder on black.
    PreviewHolder = GetChild(IdPreview);
    PreviewHolder->InsertChild(&Preview);
    Preview.SetRect(0, 0, PreviewHolder->GetWidth(), PreviewHolder->GetHeight());
    Preview.Create();

    InsertChild(&Mutators);
    // Under the army list, left of the map and rule column, so the form
    // stays clear of the main menu's buttons; the rest of the rules scroll.
    Mutators.SetRect(0, 438, 503, 0);
    Mutators.Create(4, true);
    for (int32 k = 0; k < kMutators; ++k)
    {
        Free[k].Param1 = Current[k].Param1 = variables.MutatorDefaults[k].Param1;
        Free[k].Param2 = Current[k].Param2 = variables.MutatorDefaults[k].Param2;
    }
    Free[0].Enabled = 1;
    ResetMutatorParams();

    SetCursor(0, 0xFFFFFFFFu);
    Show(false);
    StartedHere = false;
    ConnectingBox = new GWarningForm(SettingsText("KEY_MGUI_Connecting_Game").CStr(), owner != nullptr ? owner : parent,
                                     0, 0, false, false);
    if (GWidget* area = GetParent())
        ConnectingBox->SetPosition((area->GetWidth() - ConnectingBox->GetWidth()) / 2,
                                   (area->GetHeight() - ConnectingBox->GetHeight()) / 2);
}

GMultiGameSettings::~GMultiGameSettings()
{
    CloseConnectingBox();
    if (PreviewHolder != nullptr && Preview.GetParent() == PreviewHolder)
        PreviewHolder->RemoveChild(&Preview);
    for (int32 i = 0; i < kSlots; ++i)
    {
        if (InnerLights[i] != 0)
            Layout().DestroyFrame(InnerLights[i]);
        if (OuterLights[i] != 0)
            Layout().DestroyFrame(OuterLights[i]);
    }
    // The embedded widgets are members: they leave the tree before the
    // form deletes its children.
    for (GWidget* member : {static_cast<GWidget*>(&Armies), static_cast<GWidget*>(&Mutators)})
        if (member->GetParent() == this)
            RemoveChild(member);
    for (GColorButton& button : ColourButtons)
        if (button.GetParent() == this)
            RemoveChild(&button);
    // The multiplayer object may already be gone when the main window
    // deleted it first.
    if (Skirmish && !StartedHere && GetRunningMultiplayer() == &Game)
    {
        Game.Disconnect();
        Game.CloseSession();
    }
}

void GMultiGameSettings::CloseConnectingBox()
{
    if (ConnectingBox == nullptr)
        return;
    ConnectingBox->EndModal();
    delete ConnectingBox;
    ConnectingBox = nullptr;
}

void GMultiGameSettings::FocusChat()
{
    if (auto* input = dynamic_cast<GEditBox*>(FindChild(IdChatInput)))
    {
        SetFocusedChild(input);
        input->SetFocus();
    }
}

// --- Small helpers -----------------------------------------------------------------

GDropList* GMultiGameSettings::SlotList(int32 id) { return GetControl<GDropList>(id); }
GMultiColumnList* GMultiGameSettings::PresetList() { return GetControl<GMultiColumnList>(IdPresets); }
GListBox* GMultiGameSettings::MapList() { return GetControl<GListBox>(IdMapList); }

void GMultiGameSettings::ShowChild(int32 id, bool visible)
{
    if (GWidget* child = FindChild(id))
        child->Show(visible);
}

void GMultiGameSettings::EnableChild(int32 id, bool enabled)
{
    if (GWidget* child = FindChild(id))
        child->Enable(enabled);
}

void GMultiGameSettings::SetLabel(int32 id, const GWChar* text)
{
    if (auto* label = dynamic_cast<GLabel*>(FindChild(id)))
        label->SetText(text);
}

void GMultiGameSettings::FillArmyList(int32 side)
{
    while (Armies.GetItemCount() > 0)
        Armies.RemoveItemAt(Armies.GetItemCount() - 1);
    const GGameVariables& variables = GetGameVariables();
    if (side < 0 || side >= int32(std::size(variables.MultiArmies)))
        return;
    for (const GMultiArmy& army : variables.MultiArmies[side].Armies)
        Armies.AddArmy(army);
}

void GMultiGameSettings::SetSlotItems(GDropList* list, const GWideString* texts, int32 count)
{
    bool same = list->GetItemCount() == count;
    for (int32 i = 0; same && i < count; ++i)
        same = list->GetItem(i).Text == texts[i];
    if (same)
        return;
    list->Clear();
    for (int32 i = 0; i < count; ++i)
        list->AddItem(texts[i].CStr(), uint32(i));
}

void GMultiGameSettings::RefreshButtons()
{
    if (Skirmish)
    {
        EnableChild(IdStart, Game.CanSetReady());
        return;
    }
    const bool ready = (Game.GetLocalSlotFlags() & GSlotFlags::FlagReady) != 0;
    ShowChild(IdReady, !ready);
    ShowChild(IdNotReady, ready);
    EnableChild(IdStart, Game.CanStartGame());
    EnableChild(IdReady, MayBeReady());
}

// --- Listener ----------------------------------------------------------------------

void GMultiGameSettings::OnStateChanged()
{
    if (HeaderFrame != 0)
        SetHeaderText(Game.GetGameName().CStr());
    if ((Game.GetLocalSlotFlags() & GSlotFlags::FlagHuman) != 0)
    {
        Show(true);
        CloseConnectingBox();
    }
    const bool host = Game.IsHost();
    for (int32 id : {IdMapCaptionHost, IdStart, IdMapList, IdPresets, IdHostRules})
        ShowChild(id, host);
    for (int32 id : {IdMapCaptionClient, IdMapName, IdClientRules, IdPresetName})
        ShowChild(id, !host);
    for (int32 id : {IdParam1, IdParam2, IdNewPreset, IdDeletePreset})
        EnableChild(id, host);
    EnableChild(Skirmish ? IdStart : IdReady, MayBeReady());
    if (!host)
        return;
    FillMapList();
    if (Mutators.GetItemCount() == 0)
        FillMutatorList(Game.GetSettingsBlock(), false);
    if (PresetList()->GetItemCount() == 0)
        FillPresetList();
}

void GMultiGameSettings::OnSlotsChanged(const GMultiplayerSlotRecord (&slots)[kSlots])
{
    const bool host = Game.IsHost();
    const int32 local = Game.GetLocalSlot();
    if (!host)
    {
        int32 hostSlot = -1;
        for (int32 i = 0; i < kSlots && hostSlot < 0; ++i)
            if (slots[i].HostId == 0)
                hostSlot = i;
        if (hostSlot < 0 || (slots[hostSlot].Flags & GSlotFlags::FlagHuman) == 0)
        {
            SendCommand(Cmd::SettingsCancelled, 0);
            return;
        }
        if (local >= 0 && local < kSlots && (slots[local].Flags & GSlotFlags::FlagKicked) != 0)
        {
            SendCommand(Cmd::SettingsKicked, 0);
            return;
        }
    }
    const bool ready = (Game.GetLocalSlotFlags() & GSlotFlags::FlagReady) != 0;
    const GGameVariables& variables = GetGameVariables();
    const GWideString open = SettingsText("Open"), closed = SettingsText("Closed"), computer = SettingsText("Computer");
    for (int32 i = 0; i < kSlots; ++i)
    {
        const GMultiplayerSlotRecord& slot = slots[i];
        GDropList* type = SlotList(IdType + i);
        GDropList* side = SlotList(IdSide + i);
        GDropList* team = SlotList(IdTeam + i);
        GColorButton& colour = ColourButtons[i];
        side->SetSelection(slot.Side);
        team->SetSelection(slot.Team);
        uint32 light = kLightRed;
        const bool occupied = slot.Flags != 0 && (slot.Flags & GSlotFlags::FlagClosed) == 0;
        if (side->GetItemCount() > 0)
            side->SetItemText(0, occupied ? SettingsText("KEY_GUI_QZR").CStr() : u"");
        if (team->GetItemCount() > 0)
            team->SetItemText(0, occupied ? SettingsText("KEY_GUI_None").CStr() : u"");
        const bool human = (slot.Flags & GSlotFlags::FlagHuman) != 0;
        if (human)
        {
            const GWideString items[3] = {GWideString(slot.Name), open, closed};
            SetSlotItems(type, items, Skirmish ? 2 : 3);
            type->SetEnabled(host && i != local && !ready);
            side->SetEnabled(i == local && !ready);
            team->SetEnabled(i == local && !ready);
        }
        else if (!Skirmish)
        {
            const GWideString items[3] = {open, closed, computer};
            SetSlotItems(type, items, 3);
            type->SetEnabled(host && !ready);
            side->SetEnabled(false);
            team->SetEnabled(false);
        }
        colour.Show(human);
        const int32 shownColour = std::min<int32>(slot.Colour, int32(std::size(variables.MultiColors)) - 1);
        if ((slot.Flags & GSlotFlags::FlagClosed) != 0)
            type->SetSelection(Skirmish ? 0 : 1);
        else if ((slot.Flags & GSlotFlags::FlagComputer) != 0)
        {
            type->SetSelection(Skirmish ? 1 : 2);
            // The player's own opponent in a skirmish stays a computer.
            type->SetEnabled(host && !ready && !(Skirmish && i == 1));
            side->SetEnabled(host && !ready);
            team->SetEnabled(host && !ready);
            colour.Show(true);
            colour.SetSelected(!(host && !ready));
            colour.SetColor(variables.MultiColors[shownColour].ToARGB());
            light = kLightGreen;
        }
        else
        {
            type->SetSelection(0);
            if (human)
            {
                colour.SetSelected(!(i == local && !ready));
                colour.SetColor(variables.MultiColors[shownColour].ToARGB());
                light = (slot.Flags & GSlotFlags::FlagReady) != 0 ? kLightGreen : kLightYellow;
            }
        }
        LightColours[i] = light;
        Layout().SetColor(InnerLights[i], light);
    }
    Armies.Enable(!ready);
    RefreshButtons();
}

void GMultiGameSettings::OnGameSettingsChanged(const GMultiplayerSettingsBlock& block)
{
    if (Game.IsHost())
        return;
    // The host's names become file names here: only plain ones are taken.
    const std::string map = block.GetMapName();
    const std::string save = block.GetCoopName();
    if ((!map.empty() && !IsPlainFileName(map, ".map")) || (!save.empty() && !IsPlainFileName(save, ".save")))
    {
        GLogger::Message(0, "Game settings: refused the host's names \"%s\", \"%s\"", map.c_str(), save.c_str());
        if (auto* box = dynamic_cast<GTextBox*>(FindChild(IdChat)))
            box->AddText(SettingsText("KEY_MGUI_BadSettings"), kNoticeColour);
        return;
    }
    RefreshMapPreview(map.c_str(), false);
    SetLabel(IdMapName, GWideString(GBaseString<char>(map.c_str())).CStr());
    CheckHostMap(block);

    const int32 preset = block.GetPreset();
    const GGameVariables& variables = GetGameVariables();
    SetLabel(IdPresetName, preset < 0 || preset > kFreeRules ? block.GetPresetName().CStr()
                                                            : SettingsText(variables.GameTypeDefaults[preset].NameKey.CStr()).CStr());
    ResetMutatorParams();
    for (int32 k = 0; k < kMutators; ++k)
    {
        const GMultiplayerSettingsBlock::GMutator entry = block.GetMutator(uint32(k));
        Current[k] = {entry.Enabled, entry.Param1, entry.Param2};
    }
    if (Mutators.GetItemCount() > 0)
        for (int32 k = 0; k < kMutators; ++k)
            Mutators.SetItemCheck(k, Current[k].Enabled != 0);
    else
        FillMutatorList(block, true);
    const int32 selected = Mutators.GetSelection();
    if (selected >= 0 && selected < kMutators && Current[selected].Enabled != 0)
        ShowMutatorParams(selected, Current[selected].Param1, Current[selected].Param2, true);
    for (int32 k = 0; k < kMutators; ++k)
        SetMutatorInfo(k, Current[k].Param1, Current[k].Param2);
}

GBaseString<char> GMultiGameSettings::GetSaveGameDirectory() { return GetSettings().GetProfileDirectory(); }

void GMultiGameSettings::OnDownloadDone()
{
    RefreshMapPreview(Game.GetSettingsBlock().GetMapName().c_str(), true);
    CheckHostMap(Game.GetSettingsBlock());
    RefreshButtons();
}

void GMultiGameSettings::OnGameStart() { SendCommand(Cmd::SettingsHostStarted, 0); }

void GMultiGameSettings::OnConnectionLost(bool refused)
{
    SendCommand(refused ? Cmd::SettingsConnectFailed : Cmd::SettingsConnectFailedLater, 0);
}

void GMultiGameSettings::OnChatMessage(const GMsgChat* message)
{
    auto* box = dynamic_cast<GTextBox*>(FindChild(IdChat));
    if (message == nullptr || box == nullptr)
        return;
    const uint32 colour = message->Kind == 1   ? 0xFF20FF20u
                          : message->Kind == 4 ? 0xFF20FFFFu
                          : message->Kind == 3 ? 0xFFFFFF00u
                                               : GetSkin().NormalColor;
    box->AddText(message->Text, colour);
    if (box->GetItemCount() > box->GetVisibleLines())
        box->ScrollIntoView(box->GetItemCount() - 1);
}

// --- Input -------------------------------------------------------------------------

bool GMultiGameSettings::OnKeyDown(uint32 virtualKey, int scanCode)
{
    if (EditedRow >= 0)
    {
        if (virtualKey == kSettingsKeyEnter || virtualKey == kSettingsKeyEscape)
        {
            EndPresetEdit(virtualKey == kSettingsKeyEnter);
            return true;
        }
        return GGameSettingsForm::OnKeyDown(virtualKey, scanCode);
    }
    if (virtualKey == kSettingsKeyEscape)
        return true;
    if (virtualKey == kSettingsKeyEnter && SendChatLine())
        return true;
    return GGameSettingsForm::OnKeyDown(virtualKey, scanCode);
}

bool GMultiGameSettings::SendChatLine()
{
    auto* input = dynamic_cast<GEditBox*>(FindChild(IdChatInput));
    if (input == nullptr || GetFocusedChild() != input)
        return false;
    // An empty line is not sent; the box empties for the next line either way.
    const GWideString text(input->GetText());
    input->SetText(u"");
    if (!text.IsEmpty())
        Game.SendChat(text.CStr(), false);
    return true;
}

void GMultiGameSettings::ToggleReady()
{
    const bool ready = (Game.GetLocalSlotFlags() & GSlotFlags::FlagReady) == 0;
    Game.SetReady(ready);
    const bool nowReady = (Game.GetLocalSlotFlags() & GSlotFlags::FlagReady) != 0;
    ShowChild(IdReady, !nowReady);
    ShowChild(IdNotReady, nowReady);
    Armies.Enable(!nowReady);
    EnableChild(IdStart, Game.CanStartGame());
    if (!Game.IsHost())
        return;
    for (int32 id : {IdMapList, IdPresets, IdParam1, IdParam2, IdNewPreset, IdDeletePreset})
        EnableChild(id, !nowReady);
    for (int32 k = 0; k < Mutators.GetItemCount(); ++k)
        Mutators.SetItemTmpLock(k, nowReady);
}

bool GMultiGameSettings::OnCommand(GWidget* sender, uint32 code, uint32 parameter)
{
    if (EditedRow >= 0)
        return true;
    if (sender == nullptr)
        return false;
    for (int32 i = 0; i < kSlots; ++i)
    {
        if (sender != &ColourButtons[i])
            continue;
        if (code == ButtonCode::Click || code == ButtonCode::RightClick)
            Game.CycleSlotColor(i, code == ButtonCode::RightClick);
        return true;
    }
    if (sender == &Armies)
    {
        if (code == ArmyListCode::Shown && Game.GetLocalSlot() >= 0 && Game.GetLocalSlot() < kSlots)
            Game.SetSlotArmy(Game.GetLocalSlot(), uint8(parameter));
        return true;
    }
    if (sender == &Mutators)
    {
        if (code == MutatorListCode::Changed && Game.IsHost())
            OnMutatorToggled(int32(parameter));
        else if (code == ListCode::Selected)
            OnMutatorSelected();
        return true;
    }
    if (sender->GetParent() != this)
        return false;
    const int32 id = sender->GetIdentifier();
    if (code == ButtonCode::Click)
    {
        switch (id)
        {
        case IdLeave: SendCommand(Cmd::SettingsLeave, 0); break;
        case IdToLobby: SendCommand(Cmd::SettingsToLobby, 0); break;
        case IdStart:
            StartedHere = true;
            SendCommand(Cmd::SettingsHostStarted, 0);
            break;
        case IdReady:
        case IdNotReady: ToggleReady(); break;
        case IdNewPreset:
            if (Game.IsHost())
                NewPreset();
            break;
        case IdDeletePreset:
            if (Game.IsHost())
                DeletePreset();
            break;
        default: break;
        }
        return true;
    }
    if (code == DropListCode::Picked && id >= IdType && id < IdColour)
    {
        const int32 selection = static_cast<GDropList*>(sender)->GetSelection();
        if (selection < 0)
            return true;
        if (id < IdSide)
            Game.SetSlotType(id, Skirmish ? selection + 1 : selection);
        else if (id < IdTeam)
        {
            Game.SetSlotSide(id - IdSide, uint8(selection));
            if (id - IdSide == Game.GetLocalSlot())
                FillArmyList(selection);
        }
        else
            Game.SetSlotTeam(id - IdTeam, uint8(selection));
        return true;
    }
    if (code == ListCode::Selected && id == IdMapList)
    {
        if (Game.IsHost())
            OnMapPicked();
        return true;
    }
    if (code == ListCode::Selected && id == IdPresets)
    {
        if (Game.IsHost())
            ApplyPreset();
        return true;
    }
    if ((code == SliderCode::Tracking || code == SliderCode::Settled) && (id == IdParam1 || id == IdParam2))
    {
        if (Game.IsHost())
            OnParameter(id, int32(parameter), code == SliderCode::Settled);
        return true;
    }
    return false;
}

// --- Maps --------------------------------------------------------------------------

bool GMultiGameSettings::IsPlainFileName(const std::string& name, const char* extension)
{
    const std::string ext(extension);
    if (name.size() <= ext.size() || name.find_first_of("/\\:") != std::string::npos || name == "." ||
        name.find("..") != std::string::npos)
        return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 32)
            return false;
    const std::string tail = name.substr(name.size() - ext.size());
    return std::equal(tail.begin(), tail.end(), ext.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

void GMultiGameSettings::GetMapKeys(const char* name, int32& companionKey, int32& mapKey)
{
    companionKey = mapKey = 0;
    if (name == nullptr || name[0] == '\0')
        return;
    companionKey = mapKey = -1;
    const std::string plain(name);
    if (!IsPlainFileName(plain, ".map"))
        return;
    const GBaseString<char> path = GBaseString<char>(kMapFolder) + name;
    const GBaseString<char> companion = GBaseString<char>(kMapFolder) + plain.substr(0, plain.size() - 3).c_str() + "ma2";
    int32 first = 0, second = 0;
    if (!SettingsFileKey(companion, first) || !SettingsFileKey(path, second))
        return;
    companionKey = first;
    mapKey = second;
}

bool GMultiGameSettings::RefreshMapPreview(const char* name, bool reload)
{
    const GBaseString<char> path = GBaseString<char>(kMapFolder) + (name != nullptr ? name : "");
    if (!reload && path == PreviewPath)
        return true;
    PreviewPath = path;
    if (name == nullptr || !IsPlainFileName(name, ".map"))
        return true;
    if (!GetFileSystem().FileExists(path.CStr()))
        return true;
    GImage picture;
    if (!SettingsReadPreview(path, picture))
    {
        GLogger::Message(0, "Can't load map preview: %s", path.CStr());
        return false;
    }
    ++PreviewLoads;
    Preview.SetMap(&picture);
    return true;
}

bool GMultiGameSettings::IsMapReadable(const std::string& name)
{
    if (ReadableMaps.count(name) != 0)
        return true;
    if (RefusedMaps.count(name) != 0)
        return false;
    GImage picture;
    const GBaseString<char> path = GBaseString<char>(kMapFolder) + name.c_str();
    int32 companion = 0, map = 0;
    GetMapKeys(name.c_str(), companion, map);
    if (SettingsReadPreview(path, picture) && companion != -1)
    {
        ReadableMaps.insert(name);
        return true;
    }
    RefusedMaps.insert(name);
    GLogger::Message(0, "Map list: %s cannot be read and is not offered", path.CStr());
    if (auto* box = dynamic_cast<GTextBox*>(FindChild(IdChat)))
        box->AddText(GLocalizer::Fill(SettingsText("KEY_MGUI_MapUnreadable"), GWideString(GBaseString<char>(name.c_str()))),
                     kNoticeColour);
    return false;
}

void GMultiGameSettings::FillMapList()
{
    GArray<GFoundFile> files;
    GetFileSystem().FindFiles(kMapPattern, files);
    if (files.GetCount() > 1)
        std::qsort(&files[0], size_t(files.GetCount()), sizeof(GFoundFile), CompareFoundFiles);
    GListBox* list = MapList();
    while (list->GetItemCount() > 0)
        list->RemoveItemAt(list->GetItemCount() - 1);
    for (const GFoundFile& file : files)
        if (IsMapReadable(file.Name.CStr()))
            list->AddItem(GWideString(file.Name).CStr(), file.Name.CStr(), GetSkin().NormalColor, 0);
    // With no map there is nothing to pick.
    if (list->GetItemCount() == 0)
        return;
    GProfile& profile = GetCurrentOptions();
    if (profile.LastUsedMap < 0 || profile.LastUsedMap >= list->GetItemCount())
        profile.LastUsedMap = 0;
    list->SetSelectionSilent(profile.LastUsedMap);
    list->NotifyParents(ListCode::Selected, uint32(profile.LastUsedMap));
}

void GMultiGameSettings::OnMapPicked()
{
    GListBox* list = MapList();
    const int32 row = list->GetSelection();
    if (row < 0 || row >= list->GetItemCount())
        return;
    GMultiplayerSettingsBlock block = Game.GetSettingsBlock();
    const char* name = list->GetItemKey(row);
    RefreshMapPreview(name, false);
    GetCurrentOptions().LastUsedMap = row;
    block.SetMapName(name);
    int32 companion = 0, map = 0;
    GetMapKeys(name, companion, map);
    block.SetMapKeys(companion, map);
    Game.SetGameSettings(block);
    EnableChild(Skirmish ? IdStart : IdReady, MayBeReady());
}

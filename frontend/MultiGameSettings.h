#pragma once
// GMultiGameSettings: the screen on which the players of a skirmish or a
// multiplayer game meet before it starts: eight player slots (type, side,
// team, colour, state light), the local player's army, the host's map and
// rules, ready and start. It never changes the shared state itself: every
// choice is a request to the multiplayer object, and the widgets follow
// what the object reports back through the settings and chat listeners.
//
// Deliberate differences from the plain behaviour:
// - A map or preview that exists but cannot be read is not offered: the
//   map list leaves it out and the player is told once, instead of the
//   program stopping (maps can come from another machine).
// - The map and saved-game names in the host's block must be plain file
//   names ending in ".map" and ".save"; a client refuses a block with any
//   other name and says so in the form (map keys of such a name are -1).
// - The free-rules preset is restored as the free-rules row, found by its
//   data and key, never as the first profile preset.
// - Leaving a skirmish that did not start ends it (disconnect and close);
//   the main window, which owns the multiplayer object, deletes it.

#include <set>
#include <string>

#include "frontend/ScreenFactory.h"
#include "game/view/settings/ArmyList.h"
#include "game/view/settings/MapPreview.h"
#include "game/view/settings/MutatorList.h"
#include "gui/Button.h"

class GDropList;
class GListBox;
class GMultiColumnList;
class GWarningForm;

class GMultiGameSettings : public GGameSettingsForm
{
public:
    static constexpr const char* kSkirmishFormFile = "menu/forms/SkirmishSettings.form";
    static constexpr const char* kMultiFormFile = "menu/forms/MultiGameSettings.form";
    static constexpr const char* kMapFolder = "maps/multi/";
    static constexpr const char* kMapPattern = "maps/multi/*.map";
    static constexpr int32 kSlots = GameMessage::kSlotCount;
    static constexpr int32 kMutators = int32(GMultiplayerSettingsBlock::kMutatorCount);
    static constexpr int32 kFreeRules = 3;

    // Widget identifiers of the form files.
    enum : int32
    {
        IdType = 0,   // 0-7
        IdSide = 8,   // 8-15
        IdTeam = 16,  // 16-23
        IdColour = 24, // 24-31: the colour buttons' rectangles
        IdMapCaptionHost = 39,
        IdMapCaptionClient = 40,
        IdChat = 41,
        IdChatInput = 42,
        IdLeave = 46,
        IdToLobby = 47,
        IdReady = 48,
        IdStart = 49,
        IdNotReady = 50,
        IdMapList = 51,
        IdMapName = 52,
        IdPreview = 53,
        IdPresets = 54,
        IdHostRules = 55,
        IdParam1 = 59,
        IdParam1Text = 60,
        IdParam2 = 61,
        IdParam2Text = 62,
        IdNewPreset = 63,
        IdDeletePreset = 64,
        IdClientRules = 66,
        IdPresetName = 67,
        IdUploadCaption = 68,
        IdDownloadCaption = 69,
        IdUploadPercent = 70,
        IdDownloadPercent = 71,
    };
    // Slot state lights.
    static constexpr uint32 kLightRed = 0xFFD02020u;
    static constexpr uint32 kLightGreen = 0xFF33A020u;
    static constexpr uint32 kLightYellow = 0xFFCABC24u;
    // Refusals and warnings among the chat lines.
    static constexpr uint32 kNoticeColour = 0xFFFF4040u;
    static constexpr uint32 kPresetTypeColour = 0xFFCCAA20u;

    struct GMutatorEntry
    {
        uint8 Enabled = 0;
        int32 Param1 = 0;
        int32 Param2 = 0;
    };

    // The form follows the multiplayer object's mode: a skirmish (mode 3)
    // reads the skirmish form file. The caller registers it as the
    // object's settings and chat listener.
    GMultiGameSettings(GWidget* parent, GForm* owner, GMultiplayer& game);
    // Closes the connecting box and ends a skirmish not started here.
    ~GMultiGameSettings() override;

    // --- GGameSettingsForm ---
    void FocusChat() override;
    void CloseConnectingBox() override;

    // --- GSettingsGUICallback ---
    void OnStateChanged() override;
    void OnSlotsChanged(const GMultiplayerSlotRecord (&slots)[kSlots]) override;
    void OnGameSettingsChanged(const GMultiplayerSettingsBlock& block) override;
    GBaseString<char> GetSaveGameDirectory() override;
    void OnDownloadDone() override;
    // Every frame while connected: the upload and download percentages.
    void OnTransferState() override;
    void OnGameStart() override;
    void OnConnectionLost(bool refused) override;

    // --- GChatCallback ---
    void OnChatMessage(const GMsgChat* message) override;

    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;

    // The identity keys of a map file name: 0, 0 for none; -1, -1 when the
    // map or its "ma2" companion is missing or unreadable, or the name is
    // not a plain ".map" file name; else the companion's key and the map's.
    static void GetMapKeys(const char* name, int32& companionKey, int32& mapKey);
    // A plain file name (no folder, drive or "..") ending in the extension,
    // without regard to case.
    static bool IsPlainFileName(const std::string& name, const char* extension);
    // Shows the preview of "maps/multi/" + name; without reload nothing
    // happens when that picture is shown already. False when the file
    // exists but its picture cannot be read (the preview keeps its last).
    bool RefreshMapPreview(const char* name, bool reload);

    bool IsSkirmish() const { return Skirmish; }
    bool IsStartedHere() const { return StartedHere; }
    bool IsHostMapPresent() const { return MapPresent; }
    // The map this client asked the host for; empty before any.
    const std::string& GetRequestedMap() const { return RequestedMap; }
    GWarningForm* GetConnectingBox() const { return ConnectingBox; }
    GColorButton& GetColourButton(int32 slot) { return ColourButtons[slot]; }
    uint32 GetLightColour(int32 slot) const { return LightColours[slot]; }
    GArmyList& GetArmyList() { return Armies; }
    GMapPreview& GetPreview() { return Preview; }
    GMutatorList& GetMutatorList() { return Mutators; }
    const GMutatorEntry& GetCurrentEntry(int32 mutator) const { return Current[mutator]; }
    const GMutatorEntry& GetFreeEntry(int32 mutator) const { return Free[mutator]; }
    int32 GetPresetIdentity() const { return PresetIdentity; }
    int32 GetEditedRow() const { return EditedRow; }
    const GBaseString<char>& GetPreviewPath() const { return PreviewPath; }
    // How often a preview picture was read (re-selecting the shown map does
    // not read it again).
    int32 GetPreviewLoads() const { return PreviewLoads; }
    // The names the map list left out as unreadable, with the message shown.
    const std::set<std::string>& GetRefusedMaps() const { return RefusedMaps; }

private:
    GDropList* SlotList(int32 id);
    GMultiColumnList* PresetList();
    GListBox* MapList();
    void ShowChild(int32 id, bool visible);
    void EnableChild(int32 id, bool enabled);
    void SetLabel(int32 id, const GWChar* text);
    void FillArmyList(int32 side);
    void SetSlotItems(GDropList* list, const GWideString* texts, int32 count);
    void RefreshButtons();
    void ToggleReady();
    // Enter in the chat box: the typed line goes to the game's chat. False
    // when the chat box does not have the keys.
    bool SendChatLine();

    // Maps (host).
    void FillMapList();
    void OnMapPicked();
    bool IsMapReadable(const std::string& name);

    // The host's map on a client (GameSettingsTransfers.cpp): present with
    // the host's keys, or asked for once when missing. A client may get
    // ready only with the host's map.
    void CheckHostMap(const GMultiplayerSettingsBlock& block);
    bool MayBeReady() const;
    void ShowTransfer(int32 captionId, int32 percentId, bool shown, float progress);

    // Rules and presets.
    void FillMutatorList(const GMultiplayerSettingsBlock& block, bool locked);
    void FillPresetList();
    void ApplyPreset();
    void SendRules();
    void OnMutatorToggled(int32 mutator);
    void OnMutatorSelected();
    void OnParameter(int32 slider, int32 value, bool settled);
    void ShowMutatorParams(int32 mutator, int32 value1, int32 value2, bool sliders);
    void SetMutatorInfo(int32 mutator, int32 value1, int32 value2);
    void ResetMutatorParams();
    bool IsProfilePresetRow(int32 row);
    bool PresetSwitchesOn(int32 row, int32 mutator);
    void SelectFreeRulesRow();
    void NewPreset();
    void EndPresetEdit(bool keep);
    void DeletePreset();
    void SelectLastPresetRow();

    GMultiplayer& Game;
    bool Skirmish;
    GWarningForm* ConnectingBox = nullptr;
    GArmyList Armies;
    GMapPreview Preview;
    GMutatorList Mutators;
    GWidget* PreviewHolder = nullptr;
    GBaseString<char> PreviewPath;
    GColorButton ColourButtons[kSlots];
    uint32 OuterLights[kSlots] = {};
    uint32 InnerLights[kSlots] = {};
    uint32 LightColours[kSlots] = {};
    GMutatorEntry Free[kMutators];
    GMutatorEntry Current[kMutators];
    int32 PresetIdentity = 0;
    GWideString PresetName;
    int32 EditedRow = -1;
    bool StartedHere = false;
    bool MapCompared = false;
    int32 PreviewLoads = 0;
    std::set<std::string> RefusedMaps;
    // The host's map is here with the host's keys (always so on the host).
    bool MapPresent = true;
    std::string RequestedMap;
    // The host's map name this client was told its own copy differs from.
    std::string DifferentMapTold;
    std::set<std::string> ReadableMaps;
};

#pragma once
// GCoopGameSettings: where the two players of a co-operative campaign meet:
// the host in slot 0, the partner in slot 7. The host starts the campaign
// from its first mission or goes on from one of the saved games of its
// profile; the partner sees the choice, and once the host is ready the
// partner's copy of that saved game is compared with the host's by its key
// and fetched from the host when it differs. Ready, start, chat and leaving
// work as in the multiplayer game settings.
//
// Deliberate differences from the plain behaviour:
// - The saved-game name in the host's block must be a plain ".save" file
//   name (or the one space of a new campaign); the partner refuses any
//   other and says so, and never asks the host for it.
// - The host's texts are cut to their fields and always terminated.

#include <string>

#include "frontend/ScreenFactory.h"
#include "gui/Button.h"

class GMultiColumnList;
class GMultiplayerGame;
class GWarningForm;

class GCoopGameSettings : public GGameSettingsForm
{
public:
    static constexpr const char* kFormFile = "menu/forms/CoopGameSettings.form";
    static constexpr uint64 kStartRowData = 0x7FFFFFFFFFFFFFFFull;
    static constexpr const char* kStartMap = "01-som-1";
    // The saved-game name that stands for a new campaign (set, so the host
    // may turn ready).
    static constexpr const char* kNewCampaignName = " ";
    static constexpr int32 kPartnerSlot = 7;
    static constexpr int32 kFieldLength = 60;
    // Offsets of the choice in the settings block.
    static constexpr uint32 kThirdColumnOffset = 120;
    static constexpr uint32 kDescriptionOffset = 180;
    static constexpr uint32 kSaveKeyOffset = 312;
    static constexpr uint32 kLightRed = 0xFFD02020u;
    static constexpr uint32 kLightGreen = 0xFF33A020u;
    static constexpr uint32 kLightYellow = 0xFFCABC24u;
    static constexpr uint32 kGrey = 0xFF7F7F7Fu;

    enum : int32
    {
        IdType = 0,   // 0 slot 0, 1 slot 7
        IdSide = 8,   // 8, 9
        IdTeam = 16,  // 16, 17
        IdColour = 24, // 24, 25
        IdChat = 41,
        IdChatInput = 42,
        IdLeave = 46,
        IdToLobby = 47,
        IdReady = 48,
        IdStart = 49,
        IdNotReady = 50,
        IdGames = 51,
        IdSaveName = 52,
        IdUploadCaption = 53,
        IdDownloadCaption = 54,
        IdUploadPercent = 55,
        IdDownloadPercent = 56,
        IdDescription = 57,
        IdDate = 58,
    };

    GCoopGameSettings(GWidget* parent, GForm* owner, GMultiplayer& game);
    ~GCoopGameSettings() override;

    // Refills the campaign and saved-game choice.
    virtual void RefreshGameList();
    // 0 for an empty name, -1 when the profile has no such file, else the
    // whole file's MD5 digest folded to 64 bits.
    static int64 GetSaveKey(const std::string& name);

    // --- GGameSettingsForm ---
    void FocusChat() override;
    void CloseConnectingBox() override;

    // --- GSettingsGUICallback ---
    void OnStateChanged() override;
    void OnSlotsChanged(const GMultiplayerSlotRecord (&slots)[GameMessage::kSlotCount]) override;
    void OnGameSettingsChanged(const GMultiplayerSettingsBlock& block) override;
    void OnTransferState() override;
    GBaseString<char> GetSaveGameDirectory() override;
    void OnGameStart() override;
    void OnConnectionLost(bool refused) override;

    // --- GChatCallback ---
    void OnChatMessage(const GMsgChat* message) override;

    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;

    // The fields of the choice in a settings block.
    static std::string GetThirdColumn(const GMultiplayerSettingsBlock& block);
    static GWideString GetDescription(const GMultiplayerSettingsBlock& block);
    static int64 GetBlockSaveKey(const GMultiplayerSettingsBlock& block);

    GWarningForm* GetConnectingBox() const { return ConnectingBox; }
    GColorButton& GetColourButton(int32 row) { return ColourButtons[row]; }
    uint32 GetLightColour(int32 row) const { return LightColours[row]; }
    bool IsSaveCompared() const { return SaveCompared; }

private:
    GMultiColumnList* GameList();
    GMultiplayerGame* Network();
    void ShowChild(int32 id, bool visible);
    void EnableChild(int32 id, bool enabled);
    void SetLabel(int32 id, const GWideString& text);
    void ToggleReady();
    void OnChoice();
    void ShowPercent(int32 caption, int32 percent, bool visible, float progress);

    GMultiplayer& Game;
    GWarningForm* ConnectingBox = nullptr;
    GColorButton ColourButtons[2];
    uint32 OuterLights[2] = {};
    uint32 InnerLights[2] = {};
    uint32 LightColours[2] = {kLightRed, kLightRed};
    bool SaveCompared = false;
};

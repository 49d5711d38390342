// The game settings form's part in the map transfer: a client checks the
// host's map against its own and asks for a missing one; both sides show
// how far their transfers are.

#include <cstdio>

#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "frontend/MultiGameSettings.h"
#include "game/network/MapPackage.h"
#include "game/network/MultiplayerGame.h"
#include "gui/Label.h"
#include "gui/TextBox.h"

void GMultiGameSettings::CheckHostMap(const GMultiplayerSettingsBlock& block)
{
    const std::string map = block.GetMapName();
    if (Game.IsHost() || Skirmish || map.empty())
    {
        MapPresent = true;
        return;
    }
    int32 companion = 0, mapKey = 0;
    GetMapKeys(map.c_str(), companion, mapKey);
    MapPresent = companion == block.GetMapKey(0) && mapKey == block.GetMapKey(1);
    if (MapPresent || map == RequestedMap)
        return;
    if (companion != -1)
    {
        // A different map of the same name is the player's own: a download
        // never replaces it, so this client cannot play the host's. The
        // player is told once per name, not at each change of the rules.
        GLogger::Message(0, "Game settings: the host's %s differs from this machine's", map.c_str());
        if (map == DifferentMapTold)
            return;
        DifferentMapTold = map;
        if (auto* box = dynamic_cast<GTextBox*>(FindChild(IdChat)))
            box->AddText(GLocalizer::Fill(GLocalizer::Get().Lookup("KEY_MGUI_MapDiffers"),
                                          GWideString(GBaseString<char>(map.c_str()))),
                         kNoticeColour);
        return;
    }
    auto* network = dynamic_cast<GMultiplayerGame*>(&Game);
    if (network == nullptr)
        return;
    if (network->FileRequest(Game.GetLocalSlot(), TransferKind::Map, map))
    {
        RequestedMap = map;
        GLogger::Message(0, "Game settings: asked the host for %s", map.c_str());
    }
}

bool GMultiGameSettings::MayBeReady() const
{
    return Game.CanSetReady() && (Game.IsHost() || MapPresent);
}

void GMultiGameSettings::ShowTransfer(int32 captionId, int32 percentId, bool shown, float progress)
{
    ShowChild(captionId, shown);
    ShowChild(percentId, shown);
    if (!shown)
        return;
    char text[8];
    std::snprintf(text, sizeof(text), "%d%%", int(progress * 100.0f + 0.5f));
    SetLabel(percentId, GWideString(GBaseString<char>(text)).CStr());
}

void GMultiGameSettings::OnTransferState()
{
    auto* network = dynamic_cast<GMultiplayerGame*>(&Game);
    if (network == nullptr)
        return;
    const GFileTransfer& transfers = network->GetTransfers();
    ShowTransfer(IdUploadCaption, IdUploadPercent, Game.IsHost() && transfers.IsUploading(),
                 transfers.GetUploadProgress());
    ShowTransfer(IdDownloadCaption, IdDownloadPercent,
                 !Game.IsHost() && transfers.GetDownloadResult() == GFileTransfer::ResultRunning,
                 transfers.GetDownload().Progress);
}

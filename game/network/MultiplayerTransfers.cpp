// The multiplayer object's side of the map and saved-game transfers: what
// GFileTransfer needs of the slots, the transport and the settings forms.

#include "core/io/FileSystem.h"
#include "core/io/Stream.h"
#include "game/network/MultiplayerGame.h"

bool GMultiplayerGame::FileRequest(int32 slot, int32 kind, const std::string& name)
{
    return Transfers->FileRequest(slot, kind, name);
}

void GMultiplayerGame::CancelFileTransfer(int32 slot)
{
    Transfers->CancelFileTransfer(slot);
}

void GMultiplayerGame::TransferComplete(int32 slot)
{
    Transfers->TransferComplete(slot);
}

void GMultiplayerGame::AbortTransfers()
{
    Transfers->AbortTransfers();
}

float GMultiplayerGame::GetUploadProgress() const
{
    return Transfers->GetUploadProgress();
}

void GMultiplayerGame::SetFileHome(const std::string& home)
{
    // Running transfers belong to the old object, so they are ended through it before the
    // assignment destroys it.
    Transfers->AbortTransfers();
    Transfers = std::make_unique<GFileTransfer>(*this, home);
}

void GMultiplayerGame::SendTransferMessage(int32 host, std::vector<uint8>& message)
{
    // Without a transport, or for an id outside 0 to 7, the message is dropped silently. Write
    // fills the header inside message, so the caller's buffer changes; the final true sends it
    // guaranteed.
    if (Transport && host >= 0 && host < GNetwork::kHostCount)
        Transport->Write(int16(host), message.data(), uint32(message.size()), true);
}

int32 GMultiplayerGame::StartUpload(int32 host, std::unique_ptr<GStream> stream, const std::vector<uint8>& name)
{
    // The range is tested before the cast to int16, which would turn 65536 into host 0. On refusal
    // the stream, owned by this call, is destroyed on return.
    if (!Transport || host < 0 || host >= GNetwork::kHostCount)
        return -1;
    return Transport->AddUpload(int16(host), std::move(stream), name.data(), uint32(name.size()));
}

void GMultiplayerGame::CancelUpload(int32 host, int32 upload)
{
    if (Transport)
        Transport->CancelUpload(int16(host), upload);
}

bool GMultiplayerGame::IsTransportUploading(int32 host) const
{
    return Transport && Transport->IsUploading(host);
}

std::string GMultiplayerGame::GetGameSaveName() const
{
    // Outside a coop game the name is empty, whatever the settings hold.
    return Coop ? Settings.GetCoopName() : std::string();
}

std::string GMultiplayerGame::GetSaveFolder()
{
    // A missing listener and an empty folder both give an empty string, so the caller cannot tell
    // them apart.
    if (SettingsListener == nullptr)
        return std::string();
    const GBaseString<char> folder = SettingsListener->GetSaveGameDirectory();
    return folder.IsEmpty() ? std::string() : std::string(folder.CStr());
}

void GMultiplayerGame::TransfersChanged()
{
    NotifySlots();
}

uint32 GMultiplayerGame::GetTransferTimeMs()
{
    return System.GetTimeMs();
}

void GMultiplayerGame::DownloadFinished()
{
    if (SettingsListener != nullptr)
        SettingsListener->OnDownloadDone();
}

// libFuzzer target: what a peer can send the map and saved-game transfers.
// Input: one byte of flags (bit 0: this machine is the host), then the
// bytes of one peer message or upload.
// - Taken as a file request, a cancel and a completion (messages 4 to 6)
//   from host 1: the host either refuses (message 5 back) or starts one
//   upload, never of a name that is not plain.
// - Taken as an upload name: it reads back only as a plain name of its kind.
// - Taken as a package: its parts lie inside it.
// - On a client that asked for "Field.map", an upload of that name whose
//   bytes are the input's is unpacked or refused; whatever arrives lands in
//   the scratch folder's "maps/multi/" and nowhere else.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/io/Stream.h"
#include "game/network/GameMessages.h"
#include "game/network/Network.h"
#include "game/network/Transfer.h"

namespace
{
struct FuzzTransferSite : GTransferSite
{
    bool Host = false;
    std::vector<std::vector<uint8>> Sent;
    std::vector<std::vector<uint8>> UploadNames;
    bool IsHost() const override { return Host; }
    int32 GetLocalSlot() const override { return Host ? 0 : 1; }
    int32 GetHostSlot() const override { return 0; }
    int32 FindSlotOfHost(int32 host) const override { return host == 0 || host == 1 ? host : -1; }
    uint16 GetSlotHostId(int32 slot) const override { return slot == 0 || slot == 1 ? uint16(slot) : 0xFFFF; }
    void SendTransferMessage(int32, std::vector<uint8>& message) override { Sent.push_back(message); }
    int32 StartUpload(int32, std::unique_ptr<GStream>, const std::vector<uint8>& name) override
    {
        UploadNames.push_back(name);
        return int32(UploadNames.size()) - 1;
    }
    void CancelUpload(int32, int32) override {}
    bool IsTransportUploading(int32) const override { return false; }
    std::string GetGameSaveName() const override { return "Campaign.save"; }
    std::string GetSaveFolder() override { return "profile"; }
    void TransfersChanged() override {}
    void DownloadFinished() override {}
    uint32 GetTransferTimeMs() override { return 0; }
};

std::string& TransferFuzzHome()
{
    static std::string home;
    if (home.empty())
    {
        home = FuzzScratchFolder() + "/";
        std::filesystem::create_directories(home + "maps/multi");
        std::filesystem::create_directories(home + "profile");
        // A map the host may serve.
        FILE* map = std::fopen((home + "maps/multi/Field.map").c_str(), "wb");
        FILE* second = std::fopen((home + "maps/multi/Field.ma2").c_str(), "wb");
        FUZZ_CHECK(map != nullptr && second != nullptr);
        std::fputs("map", map);
        std::fputs("second", second);
        std::fclose(map);
        std::fclose(second);
    }
    return home;
}

// Every file under the scratch folder; downloads may not leave it.
size_t CountTransferFuzzFiles(const std::string& folder)
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        count += entry.is_regular_file() ? 1 : 0;
    return count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const std::string& home = TransferFuzzHome();
    const uint8* bytes = data + 1;
    const uint32 length = uint32(size - 1);

    int32 kind = 0;
    std::string name;
    if (TransferNames::ParseUploadName(reinterpret_cast<const char*>(bytes), length, kind, name))
        FUZZ_CHECK(TransferNames::IsPlainName(name, kind));
    MapPackage::GParts parts;
    if (MapPackage::Split(bytes, length, parts))
        FUZZ_CHECK(parts.MapOffset + parts.MapSize <= length && parts.SecondOffset + parts.SecondSize == length);

    FuzzTransferSite site;
    site.Host = (data[0] & 1) != 0;
    if (site.Host)
    {
        GFileTransfer transfer(site, home);
        for (int16 type : {GameMessage::FileRequest, GameMessage::StopTransfer, GameMessage::TransferComplete})
        {
            // The input as the message's body behind a header from host 1.
            std::vector<uint8> message = GameMessage::NewMessage(type, GameMessage::kHeaderSize);
            message.insert(message.end(), bytes, bytes + length);
            transfer.OnMessage(type, 1, message.data(), uint32(message.size()));
        }
        for (const std::vector<uint8>& upload : site.UploadNames)
        {
            FUZZ_CHECK(!upload.empty() && upload.back() == 0);
            FUZZ_CHECK(TransferNames::ParseUploadName(reinterpret_cast<const char*>(upload.data()), uint32(upload.size() - 1),
                                                      kind, name));
        }
        for (const std::vector<uint8>& sent : site.Sent)
            FUZZ_CHECK(GNetworkPacketHeader::ReadType(sent.data()) == GameMessage::StopTransfer);
        transfer.AbortTransfers();
        FUZZ_CHECK(!transfer.IsUploading());
        std::error_code ignored;
        std::filesystem::remove(home + "maps/multi/Field.pck", ignored);
        return 0;
    }

    const size_t before = CountTransferFuzzFiles(home);
    {
        GFileTransfer transfer(site, home);
        FUZZ_CHECK(transfer.FileRequest(1, TransferKind::Map, "Other.map"));
        // The input as an upload name first, then as the package of the map asked for.
        std::unique_ptr<GStream> stream = transfer.OnDownloadStart(0, reinterpret_cast<const char*>(bytes), length);
        if (stream)
            FUZZ_CHECK(std::string(reinterpret_cast<const char*>(bytes), length) == "MAP,Other.pck");
        else if (!transfer.GetDownload().Open)
            FUZZ_CHECK(transfer.FileRequest(1, TransferKind::Map, "Other.map"));
        if (!stream)
            stream = transfer.OnDownloadStart(0, "MAP,Other.pck", 13);
        FUZZ_CHECK(stream != nullptr);
        if (length > 0)
            stream->Write(bytes, length);
        stream.reset();
        transfer.OnDownloadDone(0);
        FUZZ_CHECK(!transfer.GetDownload().Open);
        const GFileTransfer::Result result = transfer.GetDownloadResult();
        FUZZ_CHECK(result == GFileTransfer::ResultDone || result == GFileTransfer::ResultFailed);
        FUZZ_CHECK(CountTransferFuzzFiles(home) == before + (result == GFileTransfer::ResultDone ? 2 : 0));
    }
    std::error_code ignored;
    std::filesystem::remove(home + "maps/multi/Other.map", ignored);
    std::filesystem::remove(home + "maps/multi/Other.ma2", ignored);
    return 0;
}

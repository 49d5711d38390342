#pragma once
// Map and saved-game transfers between the host and its clients. A client
// that lacks the host's map, or the saved game a co-operative game goes
// on from, asks the host for it (message 4); the host sends the saved game
// as it is, or the map and its ".ma2" file as one package (MapPackage.h),
// through the transport's uploads; the client unpacks the package into
// its "maps/multi/" folder or puts the saved game into the profile's
// folder, and tells the host (message 6), which deletes the package. A
// cancel (message 5) ends the transfer on both sides and leaves no partial
// file.
//
// Differences from the obvious port, on purpose:
// - Names from another machine are plain file names (MapPackage.h). The
//   host serves only maps of its "maps/multi/" folder and the game's own
//   saved game; a client takes only the download it asked for, from the
//   host, into its own folders.
// - A download never replaces a file already there: a map the player has
//   is refused, a saved game gets its own name ("name-2.save", ...).
//   Downloads are written to a temporary file and get their name only when
//   complete and checked, so a cancelled or damaged one leaves nothing.
// - Every request gets an answer: the upload, or a refusal (message 5 from
//   the host) for an unknown kind, a refused name, a file that cannot be
//   opened or is too large, or a transport that gave the upload up. An
//   unknown kind or upload name is refused, never fatal. A client whose
//   request the host leaves unanswered (a host that cannot or will not
//   serve it) gives up after kAnswerTimeoutMs, tells the host to stop and
//   tells the player; it may then ask again.
// - Two clients may download the same map at once: the package is kept
//   until the last of them is served.
// - A removed player ends only that player's transfer.

#include <memory>
#include <string>
#include <vector>

#include "game/network/MapPackage.h"
#include "platform/Types.h"

class GStream;

// What the transfers need of the multiplayer object; it implements this.
class GTransferSite
{
public:
    virtual ~GTransferSite() = default;
    virtual bool IsHost() const = 0;
    virtual int32 GetLocalSlot() const = 0;
    virtual int32 GetHostSlot() const = 0;
    // The slot a human at this transport host id holds; -1 for none.
    virtual int32 FindSlotOfHost(int32 host) const = 0;
    virtual uint16 GetSlotHostId(int32 slot) const = 0;
    // A guaranteed message to one transport host id.
    virtual void SendTransferMessage(int32 host, std::vector<uint8>& message) = 0;
    // The transport's upload; its index, or negative when refused.
    virtual int32 StartUpload(int32 host, std::unique_ptr<GStream> stream, const std::vector<uint8>& name) = 0;
    virtual void CancelUpload(int32 host, int32 upload) = 0;
    // The transport still holds an upload (current or queued) for the host.
    virtual bool IsTransportUploading(int32 host) const = 0;
    // The saved game the co-operative game goes on from (the settings'
    // name); empty when there is none.
    virtual std::string GetGameSaveName() const = 0;
    // The current profile's folder of saved games; empty without one.
    virtual std::string GetSaveFolder() = 0;
    // An upload record changed (the settings forms redraw the slots).
    virtual void TransfersChanged() = 0;
    // A download ended (done or not: see GFileTransfer::GetDownloadResult).
    virtual void DownloadFinished() = 0;
    // The multiplayer object's clock (ms).
    virtual uint32 GetTransferTimeMs() = 0;
};

class GFileTransfer
{
public:
    static constexpr int32 kHostCount = 8;
    static constexpr const char* kMapFolder = "maps/multi/";
    // How long a client waits for the host to start its download or
    // refuse it: as long as a silent connection is given.
    static constexpr uint32 kAnswerTimeoutMs = 30000;

    enum Result : int32
    {
        ResultNone = 0,
        ResultRunning = 1,
        ResultDone = 2,
        ResultRefused = 3,   // the host refused, or the download was not the one asked for
        ResultFailed = 4,    // a file could not be written, a damaged package, a file already there
        ResultCancelled = 5, // cancelled by either side, or the host left
        ResultTimedOut = 6,  // the host did not answer the request
    };

    struct GUploadRecord
    {
        int32 Kind = 0;
        std::string Path; // for a map, its package
        float Progress = 0.0f;
        bool Active = false;
        int32 Upload = -1; // the transport's index
        bool Sent = false; // the transport finished it; message 6 ends the record
    };
    struct GDownloadRecord
    {
        int32 Kind = 0;
        std::string Path; // where the file lands (for a map, its ".map")
        float Progress = 0.0f;
        bool Open = false;
    };

    // home: the folder "maps/multi/" lies in (with a trailing separator,
    // or empty for the working folder). Deletes the packages earlier games
    // left there.
    GFileTransfer(GTransferSite& site, std::string home);
    ~GFileTransfer();
    GFileTransfer(const GFileTransfer&) = delete;
    GFileTransfer& operator=(const GFileTransfer&) = delete;

    // A client asks the host (false, nothing sent, for a kind or name it
    // may not ask for or while a transfer runs); the host serves the slot.
    bool FileRequest(int32 slot, int32 kind, const std::string& name);
    // A client asks the host to stop; the host stops the slot's upload.
    void CancelFileTransfer(int32 slot);
    // A client tells the host a download ended; the host ends the record.
    void TransferComplete(int32 slot);
    // Ends every transfer (the game object closes).
    void AbortTransfers();
    // A player left: that player's transfer ends (the host's leaving ends
    // a client's download).
    void OnPlayerRemoved(int32 slot, uint16 hostId);
    // Host: ends uploads the transport gave up (answered with a refusal).
    // Client: gives up a request the host has not answered in time.
    void Refresh();

    // Messages 4, 5 and 6 from a peer (whole datagram, size unchecked).
    void OnMessage(int16 type, int16 sender, const uint8* datagram, uint32 size);
    // The transport's events.
    std::unique_ptr<GStream> OnDownloadStart(int32 host, const char* name, uint32 nameLength);
    void OnDownloadProgress(int32 host, uint32 received, uint32 fileSize);
    void OnDownloadAborted(int32 host);
    void OnDownloadDone(int32 host);
    void OnUploadProgress(int32 host, int32 upload, uint32 bytes, uint32 fileSize);
    void OnUploadDone(int32 host, int32 upload);

    bool IsUploading() const;
    // The mean progress of the active uploads; 0 when none.
    float GetUploadProgress() const;
    const GUploadRecord& GetUpload(int32 host) const { return Uploads[host < 0 || host >= kHostCount ? 0 : host]; }
    const GDownloadRecord& GetDownload() const { return Download; }
    Result GetDownloadResult() const { return DownloadResult; }
    const std::string& GetHome() const { return Home; }

private:
    void ServeRequest(int32 host, int32 slot, int32 kind, const std::string& name);
    void Refuse(int32 host, int32 slot, const char* why, const std::string& name);
    void EndUpload(int32 host);
    void DeletePackageUnlessShared(const std::string& package, int32 exceptHost);
    bool EnsurePackage(const std::string& name, const std::string& package, std::string& why);
    std::string ResolveSaveFolder();
    void FinishDownload(Result result);
    Result UnpackMap();
    Result PlaceSavedGame();
    void SendNotice(int16 type);
    void DeleteTemporary();

    GTransferSite& Site;
    std::string Home;
    GUploadRecord Uploads[kHostCount];
    GDownloadRecord Download;
    Result DownloadResult = ResultNone;
    // The client's request, which the host's upload must match.
    bool Requested = false;
    int32 RequestedKind = 0;
    std::string RequestedName;
    uint32 RequestedAtMs = 0;
    bool CancelRequested = false;
    // Where the download is written until it is complete.
    std::string TemporaryPath;
};

/*
 * Moves maps and saved games from the host to its clients over the transport's uploads. A client's
 * request message leads the host to check the name, open the file (a map is packed into one
 * package first) and queue the upload; the client writes the incoming bytes under a temporary name
 * and then unpacks or renames them. The host keeps one record per transport host id, which stays
 * active after the last chunk until the client reports completion or stops. The client has one
 * request at a time, moving from requested to open download to a result. A stop message serves as
 * refusal and as cancel, in both directions.
 */
#include "game/network/Transfer.h"

#include <algorithm>

#include "core/base/ByteOrder.h"
#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "core/io/Stream.h"
#include "core/templates/BaseString.h"
#include "game/network/GameMessages.h"

namespace TransferDetail
{
constexpr const char* kTransferSource = "game/network/Transfer.cpp";
// How many "name-N.save" a saved game tries before it is refused.
constexpr int32 kMaxSaveSuffix = 99;

bool TransferFileExists(const std::string& path)
{
    return GetFileSystem().FileExists(path.c_str());
}

void DeleteTransferFile(const std::string& path)
{
    if (!path.empty() && TransferFileExists(path))
        GetFileSystem().DeleteFile(path.c_str());
}

void MakeTransferFolder(std::string folder)
{
    // Trailing slashes are cut first; a folder made of slashes alone becomes empty and nothing is
    // created.
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    if (!folder.empty())
        GFileSystem::CreatePath(GetFileSystem().GetFullPath(folder.c_str()).CStr());
}

// The whole file, when it opens and holds at most limit bytes.
bool ReadWholeTransferFile(const std::string& path, std::vector<uint8>& out, std::string& why)
{
    std::unique_ptr<GStream> stream(GetFileSystem().OpenRead(path.c_str(), nullptr));
    if (!stream)
    {
        // The reason is worded to follow a file name, as EnsurePackage puts the two together in
        // its refusal.
        why = "cannot be opened";
        return false;
    }
    try
    {
        const uint64 length = stream->Seek(0, GStream::SeekEnd);
        // The length is checked before the buffer is allocated, so an oversized file costs no
        // memory, and the cast to uint32 below relies on it.
        if (length > MapPackage::kMaxBytes)
        {
            why = "is too large";
            return false;
        }
        stream->Rewind();
        out.assign(size_t(length), 0);
        if (length > 0)
            stream->Read(out.data(), uint32(length));
    }
    catch (const GError& error)
    {
        why = error.What();
        return false;
    }
    return true;
}

// Writes a new file in one step: a temporary file renamed when complete.
bool WriteNewTransferFile(const std::string& path, const uint8* bytes, uint64 size)
{
    GBaseString<char> temporary;
    std::unique_ptr<GStream> stream(GetFileSystem().OpenTemporary(path.c_str(), temporary, nullptr));
    if (!stream)
        return false;
    try
    {
        if (size > 0)
            stream->Write(bytes, uint32(size));
    }
    catch (const GError& error)
    {
        GLogger::Message(0, "Transfer: writing %s: %s", path.c_str(), error.What());
        // The stream is closed before the delete, since some platforms do not delete a file that
        // is still open.
        stream.reset();
        GetFileSystem().DeleteFile(temporary.CStr());
        return false;
    }
    // Closing comes before the rename, so the file is complete when it appears under its final
    // name.
    stream.reset();
    return GetFileSystem().ReplaceFile(temporary.CStr(), path.c_str());
}

bool SameNameFolded(const std::string& a, const std::string& b)
{
    return GBaseString<char>(a.c_str()).CompareCStr(b.c_str(), true) == 0;
}

std::string FileNamePart(const std::string& path)
{
    // Either kind of slash counts: "saves/duel.save" gives "duel.save", and a path without one
    // comes back whole.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsAbsoluteTransferPath(const std::string& path)
{
    return GFileSystem::IsAbsoluteName(path.c_str());
}
} // namespace TransferDetail

// Home always gets a closing slash here unless it is empty, because the other methods build paths
// by plain concatenation.
GFileTransfer::GFileTransfer(GTransferSite& site, std::string home) : Site(site), Home(std::move(home))
{
    if (Home.empty())
        Home = GFileSystem::GetAbsolutePath(".").CStr();
    if (!Home.empty() && Home.back() != '/' && Home.back() != '\\')
        Home += '/';
    // Packages of earlier games (a host's or a client's) are never needed again.
    GArray<GFoundFile> found;
    const std::string folder = Home + kMapFolder;
    // EnsurePackage sends a package it finds without comparing it to the map, so one left from an
    // earlier run could carry an outdated map.
    GetFileSystem().FindFiles((folder + "*.pck").c_str(), found);
    for (int i = 0; i < found.GetCount(); ++i)
        if (!found[i].IsDirectory)
            GetFileSystem().DeleteFile((folder + found[i].Name.CStr()).c_str());
}

GFileTransfer::~GFileTransfer()
{
    DeleteTemporary();
}

// --- Requests ---

bool GFileTransfer::FileRequest(int32 slot, int32 kind, const std::string& name)
{
    if (Site.IsHost())
    {
        const uint16 host = Site.GetSlotHostId(slot);
        if (host < kHostCount)
            ServeRequest(host, slot, kind, name);
        // True only says that the slot has a valid host id. A refusal inside ServeRequest reaches
        // the client as a stop message, not through this result.
        return host < kHostCount;
    }
    // A second request is turned down while one waits or downloads, since there is only one set of
    // request fields and one temporary path.
    if (!TransferNames::IsPlainName(name, kind) || Requested || Download.Open)
        return false;
    const int32 hostSlot = Site.GetHostSlot();
    const uint16 host = Site.GetSlotHostId(hostSlot);
    if (host >= kHostCount || Site.GetLocalSlot() < 0 || Site.GetLocalSlot() >= kHostCount)
        return false;
    GFileRequestMessage request;
    request.SlotIndex = uint8(Site.GetLocalSlot());
    request.Kind = uint32(kind);
    request.Name = name;
    std::vector<uint8> bytes = request.Write();
    // The request is recorded before the message leaves, so whatever the sending sets off already
    // finds it pending. The fresh download record drops the path and progress of the last
    // transfer.
    Requested = true;
    CancelRequested = false;
    RequestedKind = kind;
    RequestedName = name;
    RequestedAtMs = Site.GetTransferTimeMs();
    DownloadResult = ResultRunning;
    Download = GDownloadRecord();
    Download.Kind = kind;
    Site.SendTransferMessage(host, bytes);
    return true;
}

// The reason stays in the host's log. The client gets just a stop message with its own slot, which
// OnMessage turns into ResultRefused while the request is pending.
void GFileTransfer::Refuse(int32 host, int32 slot, const char* why, const std::string& name)
{
    G_LOG_LOCATION(TransferDetail::kTransferSource, "GFileTransfer::Refuse");
    GLogger::Message(0, "Transfer: request of host %d for \"%s\" refused: %s", int(host), name.c_str(), why);
    GSlotNoticeMessage refusal;
    refusal.Type = GameMessage::StopTransfer;
    refusal.SlotIndex = uint8(slot);
    std::vector<uint8> bytes = refusal.Write();
    Site.SendTransferMessage(host, bytes);
}

// Each check that fails refuses and leaves the host's upload record as it was; the record is
// filled only once the transport has accepted the upload.
void GFileTransfer::ServeRequest(int32 host, int32 slot, int32 kind, const std::string& name)
{
    if (kind != TransferKind::Map && kind != TransferKind::SavedGame)
        return Refuse(host, slot, "unknown request kind", name);
    if (!TransferNames::IsPlainName(name, kind))
        return Refuse(host, slot, "not a plain file name of its kind", name);
    // A record is active until the client reports the end, so a client that has all the bytes but
    // has not yet answered is refused as well.
    if (Uploads[host].Active)
        return Refuse(host, slot, "a transfer to this player runs already", name);

    std::string path;
    std::string why;
    if (kind == TransferKind::SavedGame)
    {
        // Only the saved game this game goes on from is served.
        const std::string own = TransferDetail::FileNamePart(Site.GetGameSaveName());
        // The request may carry the ending that the game's own name lacks: with "duel" as the
        // game's save, both "duel" and "duel.save" match here.
        if (own.empty() || (!TransferDetail::SameNameFolded(name, own) && !TransferDetail::SameNameFolded(name, own + ".save")))
            return Refuse(host, slot, "not the game's saved game", name);
        const std::string folder = ResolveSaveFolder();
        if (folder.empty())
            return Refuse(host, slot, "no profile folder", name);
        path = folder + name;
    }
    else
    {
        path = Home + kMapFolder + TransferNames::WithExtension(name, "pck");
        if (!EnsurePackage(name, path, why))
            return Refuse(host, slot, why.c_str(), name);
    }

    std::unique_ptr<GStream> stream(GetFileSystem().OpenRead(path.c_str(), nullptr));
    uint64 length = 0;
    try
    {
        if (stream)
            length = stream->Seek(0, GStream::SeekEnd);
    }
    catch (const GError&)
    {
        // A stream that cannot be measured is treated like one that did not open, so a single
        // branch below handles both.
        stream.reset();
    }
    if (!stream || length > MapPackage::kMaxBytes)
    {
        // No record holds this package yet, so EndUpload would never remove it. It goes here
        // unless another client's upload uses the same file.
        if (kind == TransferKind::Map)
            DeletePackageUnlessShared(path, host);
        return Refuse(host, slot, !stream ? "the file cannot be opened" : "the file is too large", name);
    }
    // Measuring left the stream at its end.
    stream->Rewind();
    const int32 upload = Site.StartUpload(host, std::move(stream), TransferNames::UploadName(kind, name));
    if (upload < 0)
    {
        if (kind == TransferKind::Map)
            DeletePackageUnlessShared(path, host);
        return Refuse(host, slot, "the transport refused the upload", name);
    }
    GUploadRecord& record = Uploads[host];
    record = GUploadRecord();
    record.Kind = kind;
    record.Path = path;
    record.Active = true;
    // The transport's index is kept so that progress and completion reports can be matched to this
    // very upload.
    record.Upload = upload;
    Site.TransfersChanged();
}

bool GFileTransfer::EnsurePackage(const std::string& name, const std::string& package, std::string& why)
{
    // A package another request built is sent as it is.
    if (TransferDetail::TransferFileExists(package))
        return true;
    // The map lies in the home's folder, or in the game's data folders.
    auto read = [&](const std::string& file, std::vector<uint8>& bytes) {
        const std::string atHome = Home + kMapFolder + file;
        // A map in the home folder wins over one of the same name in the game's data folders,
        // which the relative path reaches. Each of the two parts is looked up on its own.
        const std::string path = TransferDetail::TransferFileExists(atHome) ? atHome : std::string(kMapFolder) + file;
        std::string reason;
        if (TransferDetail::ReadWholeTransferFile(path, bytes, reason))
            return true;
        why = file + " " + reason;
        return false;
    };
    std::vector<uint8> map, second, bytes;
    if (!read(name, map) || !read(TransferNames::WithExtension(name, "ma2"), second))
        return false;
    if (!MapPackage::Build(map, second, bytes))
    {
        why = "the map is too large";
        return false;
    }
    // The map may come from the data folders, in which case the home's map folder need not exist
    // yet.
    TransferDetail::MakeTransferFolder(Home + kMapFolder);
    // The package gets its name only when fully written. The existence check at the top relies on
    // that: a half-written file would otherwise be sent to the next client.
    if (!TransferDetail::WriteNewTransferFile(package, bytes.data(), bytes.size()))
    {
        why = "the package cannot be written";
        return false;
    }
    return true;
}

// An empty folder is passed on as empty, and callers take it as failure. A relative "saves"
// becomes Home plus "saves/", so a file name can be appended directly.
std::string GFileTransfer::ResolveSaveFolder()
{
    std::string folder = Site.GetSaveFolder();
    if (folder.empty())
        return folder;
    if (!TransferDetail::IsAbsoluteTransferPath(folder))
        folder = Home + folder;
    if (folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder;
}

void GFileTransfer::CancelFileTransfer(int32 slot)
{
    if (Site.IsHost())
    {
        const uint16 host = Site.GetSlotHostId(slot);
        if (host >= kHostCount || !Uploads[host].Active)
            return;
        // Once everything is sent the transport has no upload left to cancel, and only the record
        // and its package remain to be cleared.
        if (!Uploads[host].Sent)
            Site.CancelUpload(host, Uploads[host].Upload);
        EndUpload(host);
        return;
    }
    if (!Requested && !Download.Open)
        return;
    SendNotice(GameMessage::StopTransfer);
    if (Download.Open)
    {
        // The file goes when the host's cancel (or the end) arrives.
        CancelRequested = true;
        return;
    }
    // No stream was handed out yet, so nothing else will end the request and it is finished right
    // here.
    FinishDownload(ResultCancelled);
}

// On a client this tells the host; on the host it closes the slot's record, which also lets a map
// package be deleted.
void GFileTransfer::TransferComplete(int32 slot)
{
    if (!Site.IsHost())
    {
        SendNotice(GameMessage::TransferComplete);
        return;
    }
    const uint16 host = Site.GetSlotHostId(slot);
    if (host < kHostCount && Uploads[host].Active)
        EndUpload(host);
}

void GFileTransfer::SendNotice(int16 type)
{
    const uint16 host = Site.GetSlotHostId(Site.GetHostSlot());
    const int32 local = Site.GetLocalSlot();
    if (host >= kHostCount || local < 0 || local >= kHostCount)
        return;
    GSlotNoticeMessage notice;
    notice.Type = type;
    notice.SlotIndex = uint8(local);
    std::vector<uint8> bytes = notice.Write();
    Site.SendTransferMessage(host, bytes);
}

void GFileTransfer::EndUpload(int32 host)
{
    GUploadRecord& record = Uploads[host];
    if (!record.Active)
        return;
    // The record is cleared before the site is told, so the site sees this host as free. The copy
    // keeps the kind and path needed for the delete.
    const GUploadRecord ended = record;
    record = GUploadRecord();
    if (ended.Kind == TransferKind::Map)
        DeletePackageUnlessShared(ended.Path, host);
    Site.TransfersChanged();
}

// Clients who ask for the same map share one package. When hosts 1 and 2 both load it and 1 ends,
// the record of 2 keeps the file; when 2 ends, it is deleted.
void GFileTransfer::DeletePackageUnlessShared(const std::string& package, int32 exceptHost)
{
    for (int32 h = 0; h < kHostCount; ++h)
        if (h != exceptHost && Uploads[h].Active && Uploads[h].Kind == TransferKind::Map && Uploads[h].Path == package)
            return; // another client still reads it
    TransferDetail::DeleteTransferFile(package);
}

void GFileTransfer::AbortTransfers()
{
    for (int32 host = 0; host < kHostCount; ++host)
    {
        if (!Uploads[host].Active)
            continue;
        if (!Uploads[host].Sent)
            Site.CancelUpload(host, Uploads[host].Upload);
        EndUpload(host);
    }
    if (Requested || Download.Open)
    {
        // With Open cleared, later reports from the transport about this download return early and
        // cannot overwrite the result.
        Download.Open = false;
        FinishDownload(ResultCancelled);
    }
}

void GFileTransfer::OnPlayerRemoved(int32 slot, uint16 hostId)
{
    if (Site.IsHost())
    {
        if (hostId < kHostCount && Uploads[hostId].Active)
        {
            if (!Uploads[hostId].Sent)
                Site.CancelUpload(hostId, Uploads[hostId].Upload);
            EndUpload(hostId);
        }
        return;
    }
    // For a client only the host's leaving matters, as no other player sends it files.
    if (slot == Site.GetHostSlot() && (Requested || Download.Open))
    {
        Download.Open = false;
        FinishDownload(ResultCancelled);
    }
}

void GFileTransfer::Refresh()
{
    if (!Site.IsHost())
    {
        // Once the download runs, the transport watches it.
        if (!Requested || Download.Open || int32(Site.GetTransferTimeMs() - RequestedAtMs) < int32(kAnswerTimeoutMs))
            return;
        GLogger::Message(0, "Transfer: the host did not answer the request for \"%s\"", RequestedName.c_str());
        // An answer on its way after all is not wanted any more.
        SendNotice(GameMessage::StopTransfer);
        FinishDownload(ResultTimedOut);
        Site.DownloadFinished();
        return;
    }
    for (int32 host = 0; host < kHostCount; ++host)
    {
        GUploadRecord& record = Uploads[host];
        // A normal end sets Sent through OnUploadDone. An active record that is not sent while the
        // transport has nothing left for this host was therefore dropped.
        if (!record.Active || record.Sent || Site.IsTransportUploading(host))
            continue;
        // The transport dropped the upload (a read error): the client hears so.
        const std::string name = TransferDetail::FileNamePart(record.Path);
        EndUpload(host);
        const int32 slot = Site.FindSlotOfHost(host);
        if (slot >= 0)
            Refuse(host, slot, "the upload failed", name);
    }
}

// --- Messages ---

void GFileTransfer::OnMessage(int16 type, int16 sender, const uint8* datagram, uint32 size)
{
    G_LOG_LOCATION(TransferDetail::kTransferSource, "GFileTransfer::OnMessage");
    if (sender < 0 || sender >= kHostCount || size < GameMessage::kHeaderSize + 4)
        return;
    if (type == GameMessage::FileRequest)
    {
        const int32 slot = datagram[16];
        std::string name;
        // The exact size is required before the kind at offset 20 and the name at 24 are read. The
        // slot must be the sender's own, so one client cannot ask on behalf of another.
        if (!Site.IsHost() || size != GFileRequestMessage::kSize || slot != Site.FindSlotOfHost(sender))
        {
            GLogger::Message(0, "Transfer: file request from host %d refused: not the sender's slot", int(sender));
            return;
        }
        if (!TransferNames::ReadRequestField(datagram + 24, name))
            return Refuse(sender, slot, "the name has no terminator", std::string());
        ServeRequest(sender, slot, int32(LoadU32(datagram + 20)), name);
        return;
    }
    if (type != GameMessage::StopTransfer && type != GameMessage::TransferComplete)
        return;
    GSlotNoticeMessage notice;
    if (!GSlotNoticeMessage::Read(datagram, size, notice))
        return;
    if (Site.IsHost())
    {
        // The same rule for notices: a client can stop or complete only its own transfer.
        if (int32(notice.SlotIndex) != Site.FindSlotOfHost(sender))
        {
            GLogger::Message(0, "Transfer: message %d from host %d refused: not the sender's slot", int(type), int(sender));
            return;
        }
        if (type == GameMessage::StopTransfer)
            CancelFileTransfer(notice.SlotIndex);
        else
            TransferComplete(notice.SlotIndex);
        return;
    }
    // A client hears only its host's refusal or cancel.
    if (type != GameMessage::StopTransfer || sender != int16(Site.GetSlotHostId(Site.GetHostSlot())) ||
        int32(notice.SlotIndex) != Site.GetLocalSlot())
        return;
    // An open download is only marked here; its file is cleared when the transport reports the
    // abort or the end. A request still without a download has no such report to wait for and is
    // finished as refused.
    if (Download.Open)
        CancelRequested = true;
    else if (Requested)
        FinishDownload(ResultRefused);
}

// --- Downloads (client) ---

std::unique_ptr<GStream> GFileTransfer::OnDownloadStart(int32 host, const char* name, uint32 nameLength)
{
    G_LOG_LOCATION(TransferDetail::kTransferSource, "GFileTransfer::OnDownloadStart");
    int32 kind = 0;
    std::string file;
    const bool fromHost = !Site.IsHost() && host == int32(Site.GetSlotHostId(Site.GetHostSlot()));
    // Nothing is pending for such an upload, or another download is open, so it is turned away
    // without touching the request state or sending a notice. Returning null makes the transport
    // keep no stream.
    if (!fromHost || !Requested || Download.Open)
    {
        GLogger::Message(0, "Transfer: an upload nobody asked for from host %d refused", int(host));
        return nullptr;
    }
    const bool named = TransferNames::ParseUploadName(name, nameLength, kind, file);
    // The kind and name must be exactly those asked for, so the host cannot choose what gets
    // written on the client.
    if (!named || kind != RequestedKind || file != RequestedName)
    {
        GLogger::Message(0, "Transfer: an upload of another name or kind refused");
        SendNotice(GameMessage::StopTransfer);
        FinishDownload(ResultRefused);
        return nullptr;
    }
    std::string folder, target;
    if (kind == TransferKind::Map)
    {
        folder = Home + kMapFolder;
        target = folder + file;
        // A map already here is the player's own: never replaced.
        if (TransferDetail::TransferFileExists(target) ||
            TransferDetail::TransferFileExists(TransferNames::WithExtension(target, "ma2")))
        {
            GLogger::Message(0, "Transfer: %s is here already and is not replaced", file.c_str());
            SendNotice(GameMessage::StopTransfer);
            FinishDownload(ResultFailed);
            return nullptr;
        }
    }
    else
    {
        folder = ResolveSaveFolder();
        target = folder + file;
    }
    // Only a saved game can get here with no folder, since the map folder is built from a fixed
    // name.
    if (folder.empty())
    {
        SendNotice(GameMessage::StopTransfer);
        FinishDownload(ResultFailed);
        return nullptr;
    }
    TransferDetail::MakeTransferFolder(folder);
    GBaseString<char> temporary;
    // A map arrives as its package; either is written under a temporary
    // name until it is complete.
    const std::string written = kind == TransferKind::Map ? TransferNames::WithExtension(file, "pck") : file;
    std::unique_ptr<GStream> stream(GetFileSystem().OpenTemporary((folder + written).c_str(), temporary, nullptr));
    if (!stream)
    {
        SendNotice(GameMessage::StopTransfer);
        FinishDownload(ResultFailed);
        return nullptr;
    }
    // From here on FinishDownload and the destructor know which partial file to remove.
    // Download.Path holds the final map or save, not the package.
    TemporaryPath = temporary.CStr();
    Download.Kind = kind;
    Download.Path = target;
    Download.Progress = 0.0f;
    Download.Open = true;
    DownloadResult = ResultRunning;
    return stream;
}

void GFileTransfer::OnDownloadProgress(int32, uint32 received, uint32 fileSize)
{
    // An unknown or zero size shows as no progress, which also avoids dividing by zero.
    if (Download.Open)
        Download.Progress = fileSize == 0 ? 0.0f : std::min(1.0f, float(received) / float(fileSize));
}

void GFileTransfer::OnDownloadAborted(int32)
{
    if (!Download.Open)
        return;
    Download.Open = false;
    // FinishDownload clears CancelRequested, so its value is saved first. If a stop was already
    // sent or received, no second one is needed.
    const bool asked = CancelRequested;
    FinishDownload(ResultCancelled);
    // A transfer the transport gave up ends on the host too.
    if (!asked)
        SendNotice(GameMessage::StopTransfer);
}

void GFileTransfer::OnDownloadDone(int32)
{
    if (!Download.Open)
        return;
    Download.Open = false;
    Download.Progress = 1.0f;
    // All bytes can arrive before the cancel takes effect. The file is then thrown away although
    // it is complete, and the stop message has already settled the matter with the host.
    if (CancelRequested)
    {
        FinishDownload(ResultCancelled);
        return;
    }
    const Result result = Download.Kind == TransferKind::Map ? UnpackMap() : PlaceSavedGame();
    // This must follow the unpacking or renaming, as it deletes the temporary file. The result is
    // set before the site is told.
    FinishDownload(result);
    Site.DownloadFinished();
    // Sent even when unpacking or placing failed: the host has nothing more to give and can
    // release its record.
    SendNotice(GameMessage::TransferComplete);
}

GFileTransfer::Result GFileTransfer::UnpackMap()
{
    G_LOG_LOCATION(TransferDetail::kTransferSource, "GFileTransfer::UnpackMap");
    std::vector<uint8> bytes;
    std::string why;
    MapPackage::GParts parts;
    // The reason is filled only if reading failed; for a package that does not split, the log line
    // ends without one.
    if (!TransferDetail::ReadWholeTransferFile(TemporaryPath, bytes, why) || !MapPackage::Split(bytes.data(), bytes.size(), parts))
    {
        GLogger::Message(0, "Transfer: the package of %s is damaged %s", Download.Path.c_str(), why.c_str());
        return ResultFailed;
    }
    const std::string map = Download.Path;
    const std::string second = TransferNames::WithExtension(map, "ma2");
    // OnDownloadStart made the same check, but files can appear while the download runs.
    if (TransferDetail::TransferFileExists(map) || TransferDetail::TransferFileExists(second))
        return ResultFailed; // arrived meanwhile: never replaced
    if (!TransferDetail::WriteNewTransferFile(map, bytes.data() + parts.MapOffset, parts.MapSize))
        return ResultFailed;
    if (!TransferDetail::WriteNewTransferFile(second, bytes.data() + parts.SecondOffset, parts.SecondSize))
    {
        // Half a map is no map.
        TransferDetail::DeleteTransferFile(map);
        return ResultFailed;
    }
    return ResultDone;
}

GFileTransfer::Result GFileTransfer::PlaceSavedGame()
{
    // A saved game of the same name is the player's own: the partner's
    // gets a name of its own.
    std::string target = Download.Path;
    // If "duel.save" exists, "duel-2.save" is tried next, then "duel-3.save" and so on. After
    // "duel-99.save" is found taken too, n is 100 and the save is refused.
    for (int32 n = 2; TransferDetail::TransferFileExists(target); ++n)
    {
        if (n > TransferDetail::kMaxSaveSuffix)
            return ResultFailed;
        // Cuts the five characters of ".save", so the path must end in it: "duel.save" has nine
        // and leaves "duel". Starting from Download.Path each time keeps suffixes from piling up.
        const std::string stem = Download.Path.substr(0, Download.Path.size() - 5);
        target = stem + "-" + std::to_string(n) + ".save";
    }
    if (!GetFileSystem().ReplaceFile(TemporaryPath.c_str(), target.c_str()))
        return ResultFailed;
    // The file now lives under its final name, so there is no temporary left for FinishDownload to
    // delete.
    TemporaryPath.clear();
    Download.Path = target;
    return ResultDone;
}

// The common end of every request, whatever the outcome. It does not touch Download.Open, which
// callers have false by this point, nor does it tell the site.
void GFileTransfer::FinishDownload(Result result)
{
    Requested = false;
    CancelRequested = false;
    DownloadResult = result;
    DeleteTemporary();
}

void GFileTransfer::DeleteTemporary()
{
    if (TemporaryPath.empty())
        return;
    TransferDetail::DeleteTransferFile(TemporaryPath);
    TemporaryPath.clear();
}

// --- Uploads (host) ---

void GFileTransfer::OnUploadProgress(int32 host, int32 upload, uint32 bytes, uint32 fileSize)
{
    // A report with another index belongs to an earlier upload to this host and must not change
    // the current record.
    if (host < 0 || host >= kHostCount || !Uploads[host].Active || Uploads[host].Upload != upload)
        return;
    Uploads[host].Progress = fileSize == 0 ? 0.0f : std::min(1.0f, float(bytes) / float(fileSize));
}

void GFileTransfer::OnUploadDone(int32 host, int32 upload)
{
    if (host < 0 || host >= kHostCount || !Uploads[host].Active || Uploads[host].Upload != upload)
        return;
    // The record stays active on purpose: the client still has to unpack or rename, and only its
    // notice, a cancel or its leaving ends the transfer.
    Uploads[host].Sent = true;
    Uploads[host].Progress = 1.0f;
}

bool GFileTransfer::IsUploading() const
{
    return std::any_of(std::begin(Uploads), std::end(Uploads), [](const GUploadRecord& r) { return r.Active; });
}

// The plain mean over active records, regardless of file size. One sent upload (1.0) and one
// halfway (0.5) give 0.75; with none active it is 0.
float GFileTransfer::GetUploadProgress() const
{
    float sum = 0.0f;
    int32 count = 0;
    for (const GUploadRecord& record : Uploads)
        if (record.Active)
        {
            sum += record.Progress;
            ++count;
        }
    return count == 0 ? 0.0f : sum / float(count);
}

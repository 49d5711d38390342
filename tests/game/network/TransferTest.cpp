// Map and saved-game transfers: the names a peer may use, the package
// format, and whole transfers between a host and its clients on the
// in-memory network, each machine with a scratch home folder of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "NetworkTestSupport.h"
#include "core/io/FileSystem.h"
#include "game/network/MapPackage.h"
#include "game/network/MultiplayerGame.h"
#include "support/TempDir.h"

using namespace NetworkTest;
using Platform::GVirtualNetwork;
namespace fs = std::filesystem;

namespace
{
// Stands in for the settings form: it tells the game where saved games go and counts the notices
// it gets. Downloads lets a test tell a finished download from a cancelled one.
struct TransferFormRecorder : GSettingsGUICallback
{
    std::string SaveFolder;
    int Downloads = 0;
    int SlotChanges = 0;
    GBaseString<char> GetSaveGameDirectory() override { return GBaseString<char>(SaveFolder.c_str()); }
    void OnDownloadDone() override { ++Downloads; }
    void OnSlotsChanged(const GMultiplayerSlotRecord (&)[GameMessage::kSlotCount]) override { ++SlotChanges; }
};

// One machine of a test game: its address, its home folder and its game.
struct TransferMachine
{
    // Both the game and the form are pointed at this machine's own folders before any hosting or
    // joining, so host and client files cannot mix. "profile" is a relative name, and the tests
    // look for it below Home.
    TransferMachine(GVirtualNetwork& network, uint32 ip, const char16_t* name)
        : System(network, ip), Game(name, GMultiplayer::ModeLan, 120, System, GNetwork::kDefaultPort)
    {
        Game.SetFileHome(Home.Path());
        Form.SaveFolder = "profile";
        Game.Reset();
        Game.SetSettingsListener(&Form);
    }
    std::string MapFolder() const { return Home / "maps/multi"; }
    std::string SaveFolder() const { return Home / "profile"; }
    // The file names in a folder of this machine, sorted.
    std::vector<std::string> FilesIn(const std::string& folder) const
    {
        // A missing folder gives an empty list, so a check for no files holds whether or not the
        // folder was created. The sort is needed because directory iteration has no defined order
        // and the tests compare whole lists.
        std::vector<std::string> names;
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The order of these members matters. Game is built with a reference to System and later gets
    // the address of Form, so both are declared before it: they exist when it is constructed and
    // are destroyed after it.
    TempDir Home;
    TransferFormRecorder Form;
    VirtualSystem System;
    GMultiplayerGame Game;
};

// A host and clients joined on the in-memory network.
struct TransferGame
{
    explicit TransferGame(int32 clients = 1, bool coop = false) : Network(11)
    {
        Host = std::make_unique<TransferMachine>(Network, kServerIp, u"Hanna");
        EXPECT_TRUE(Host->Game.CreateServer(u"Game", coop));
        for (int32 i = 0; i < clients; ++i)
        {
            Clients.push_back(std::make_unique<TransferMachine>(Network, kClientIp + uint32(i), i == 0 ? u"Carl" : u"Dora"));
            Clients.back()->Game.JoinServer(kServerText);
            Pump(200);
            EXPECT_NE(Clients.back()->Game.GetLocalSlot(), 255);
        }
    }
    // Runs the machines in lockstep, the host before the clients in each 10 ms step. Pump(60) is
    // six steps, short enough to stop in the middle of a large transfer, and the default of 2000
    // is two hundred. A duration that is not a multiple of 10 is rounded up.
    void Pump(uint32 milliseconds = 2000)
    {
        for (uint32 t = 0; t < milliseconds; t += 10)
        {
            Network.AdvanceMs(10);
            Host->Game.Refresh();
            for (auto& client : Clients)
                client->Game.Refresh();
        }
    }
    // The name comes without extension, since a map is a pair of files, .map and .ma2, sharing one
    // base name. Requests, by contrast, name the .map file.
    void PutHostMap(const std::string& name, const std::string& map, const std::string& second)
    {
        fs::create_directories(Host->MapFolder());
        WriteWholeFile(Host->MapFolder() + "/" + name + ".map", map);
        WriteWholeFile(Host->MapFolder() + "/" + name + ".ma2", second);
    }
    TransferMachine& Client(size_t i = 0) { return *Clients[i]; }
    // The first argument is an index into Clients, not a slot; the slot is asked of that client's
    // game. True means that the request was taken up locally. What the host makes of it shows in
    // GetDownloadResult after pumping.
    bool Request(size_t client, int32 kind, const std::string& name)
    {
        TransferMachine& c = Client(client);
        return c.Game.FileRequest(c.Game.GetLocalSlot(), kind, name);
    }

    // Declared first so that it is destroyed last: each machine's VirtualSystem keeps a reference
    // to it.
    GVirtualNetwork Network;
    std::unique_ptr<TransferMachine> Host;
    std::vector<std::unique_ptr<TransferMachine>> Clients;
};

// Fills a file with a sequence that repeats every 251 bytes and has no repeated value within a
// period. With seed 'a' (97), bytes 0, 1 and 36 are 97, 104 and 98, since 36 * 7 % 251 is 1.
// Pieces lost, swapped or written at a wrong offset therefore show up in a comparison, unless the
// shift is a multiple of 251. Different seeds tell the two files of a map apart.
std::string TransferPatternBytes(size_t size, char seed)
{
    std::string bytes(size, 0);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char(seed + char(i * 7 % 251));
    return bytes;
}

// A site that records what the transfers ask of the multiplayer object.
struct RecordingTransferSite : GTransferSite
{
    // Replaces the multiplayer object so that GFileTransfer can be driven alone, without a
    // network. It models two machines whose slot and host id are the same number, 0 for the host
    // and 1 for the client. Any other host has slot -1 and any other slot has host id 0xFFFF. The
    // Host flag decides which side the transfer under test plays.
    bool Host = false;
    std::vector<std::vector<uint8>> Sent;
    int32 Uploads = 0;
    bool IsHost() const override { return Host; }
    int32 GetLocalSlot() const override { return Host ? 0 : 1; }
    int32 GetHostSlot() const override { return 0; }
    int32 FindSlotOfHost(int32 host) const override { return host == 0 || host == 1 ? host : -1; }
    uint16 GetSlotHostId(int32 slot) const override { return slot == 0 || slot == 1 ? uint16(slot) : 0xFFFF; }
    void SendTransferMessage(int32, std::vector<uint8>& message) override { Sent.push_back(message); }
    // Returns the upload ids 0, 1, 2 and so on, so the counter is also the number of uploads
    // started. The stream is not kept and is destroyed on return, so no data moves.
    int32 StartUpload(int32, std::unique_ptr<GStream>, const std::vector<uint8>&) override { return Uploads++; }
    void CancelUpload(int32, int32) override {}
    // Reports an upload as still running whenever asked, so one that was started is not taken for
    // finished.
    bool IsTransportUploading(int32) const override { return true; }
    std::string GetGameSaveName() const override { return "Campaign.save"; }
    std::string GetSaveFolder() override { return "profile"; }
    void TransfersChanged() override {}
    void DownloadFinished() override { ++Finished; }
    uint32 GetTransferTimeMs() override { return NowMs; }
    int32 Finished = 0;
    // The fake clock the client's request is timed by.
    uint32 NowMs = 1000;
};

// Builds a request byte by byte so that it can carry what a client's own FileRequest would turn
// down. The slot is at byte 16, the kind at 20 and the 60-byte name field at 24 to 83. The sender
// in the header is 1 whatever the slot says, which is how a request for somebody else's slot is
// made. Without a terminator the rest of the field is filled with 'x' up to its last byte.
std::vector<uint8> RawFileRequest(uint8 slot, uint32 kind, const std::string& name, bool terminated = true)
{
    std::vector<uint8> bytes = GameMessage::NewMessage(GameMessage::FileRequest, GFileRequestMessage::kSize);
    GNetworkPacketHeader header;
    header.Type = GameMessage::FileRequest;
    header.Sender = 1;
    header.Write(bytes.data());
    bytes[16] = slot;
    StoreU32(bytes.data() + 20, kind);
    for (size_t i = 0; i < name.size() && i < 60; ++i)
        bytes[24 + i] = uint8(name[i]);
    if (!terminated)
        for (size_t i = name.size(); i < 60; ++i)
            bytes[24 + i] = 'x';
    return bytes;
}
} // namespace

TEST(TransferNames, OnlyPlainNamesOfTheirKindPass)
{
    struct Case
    {
        const char* Name;
        int32 Kind;
        bool Plain;
    };
    // The name must match its kind by extension, in either case of letters, with something in
    // front of it. Separators, a drive prefix, a double dot, a leading dot and control characters
    // are refused even where the extension is right. Kinds 0 and 3 fail with a name that is fine
    // for a map.
    const Case cases[] = {
        {"Marsh Crossing.map", TransferKind::Map, true},
        {"FIELD.MAP", TransferKind::Map, true},
        {"Campaign 3.save", TransferKind::SavedGame, true},
        {"field.map", TransferKind::SavedGame, false},
        {"game.save", TransferKind::Map, false},
        {"notes.txt", TransferKind::Map, false},
        {".map", TransferKind::Map, false},
        {"../field.map", TransferKind::Map, false},
        {"a..b.map", TransferKind::Map, false},
        {"maps/field.map", TransferKind::Map, false},
        {"maps\\field.map", TransferKind::Map, false},
        {"/etc/field.map", TransferKind::Map, false},
        {"C:field.map", TransferKind::Map, false},
        {".hidden.map", TransferKind::Map, false},
        {"tab\there.map", TransferKind::Map, false},
        {"", TransferKind::Map, false},
        {"field.map", 3, false},
        {"field.map", 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransferNames::IsPlainName(c.Name, c.Kind), c.Plain) << c.Name << " kind " << c.Kind;
    // 59 bytes fit the field with its terminator, 60 do not.
    EXPECT_TRUE(TransferNames::IsPlainName(std::string(55, 'a') + ".map", TransferKind::Map));
    EXPECT_FALSE(TransferNames::IsPlainName(std::string(56, 'a') + ".map", TransferKind::Map));
}

// The field is 60 bytes long. With no zero in it the read fails, and a zero in the very last byte
// is just enough, which gives the longest possible name of 59 characters.
TEST(TransferNames, RequestFieldsNeedTheirTerminator)
{
    uint8 field[60];
    std::fill(std::begin(field), std::end(field), uint8('a'));
    std::string name;
    EXPECT_FALSE(TransferNames::ReadRequestField(field, name));
    field[59] = 0;
    ASSERT_TRUE(TransferNames::ReadRequestField(field, name));
    EXPECT_EQ(name, std::string(59, 'a'));
}

// An upload is announced as a tag, a comma and a file name. A map travels as its package, so
// Field.map becomes Field.pck on the way out and is turned back when parsed. The terminator is
// part of what UploadName returns, while ParseUploadName is given the text without it.
TEST(TransferNames, UploadNamesReadBackOrAreRefused)
{
    const std::vector<uint8> map = TransferNames::UploadName(TransferKind::Map, "Field.map");
    EXPECT_EQ(std::string(map.begin(), map.end()), std::string("MAP,Field.pck") + '\0');
    const std::vector<uint8> save = TransferNames::UploadName(TransferKind::SavedGame, "Camp.save");
    EXPECT_EQ(std::string(save.begin(), save.end()), std::string("SAV,Camp.save") + '\0');

    struct Case
    {
        std::string Text;
        int32 Kind; // 0: refused
        const char* Name;
    };
    // "MAP,Field.map" is refused because a map must be announced under its package extension. The
    // last entry passes its length of 12 explicitly: otherwise the string would end at the
    // embedded zero and the test would try "SAV,a" instead.
    const Case cases[] = {
        {"MAP,Field.pck", TransferKind::Map, "Field.map"},
        {"SAV,Camp.save", TransferKind::SavedGame, "Camp.save"},
        {"MAP,Field.map", 0, ""},
        {"MAP,../Field.pck", 0, ""},
        {"SAV,../../x.save", 0, ""},
        {"SAV,Camp.map", 0, ""},
        {"XYZ,Field.pck", 0, ""},
        {"MAP,", 0, ""},
        {"MAP", 0, ""},
        {std::string("SAV,a\0b.save", 12), 0, ""},
    };
    for (const Case& c : cases)
    {
        int32 kind = 0;
        std::string name;
        const bool read = TransferNames::ParseUploadName(c.Text.data(), uint32(c.Text.size()), kind, name);
        EXPECT_EQ(read, c.Kind != 0) << c.Text;
        if (read && c.Kind != 0)
        {
            EXPECT_EQ(kind, c.Kind);
            EXPECT_EQ(name, c.Name);
        }
    }
}

// A package is the map's size, the map, the second file's size and the second file, with sizes as
// 32-bit little-endian numbers. Here the map takes bytes 4 to 6, the second size 7 to 10 and the
// second file 11 and 12, 13 bytes in all.
TEST(MapPackage, BuildsAndSplitsAndRefusesDamagedPackages)
{
    const std::vector<uint8> map = {1, 2, 3}, second = {9, 8};
    std::vector<uint8> package;
    ASSERT_TRUE(MapPackage::Build(map, second, package));
    EXPECT_EQ(package, (std::vector<uint8>{3, 0, 0, 0, 1, 2, 3, 2, 0, 0, 0, 9, 8}));
    MapPackage::GParts parts;
    ASSERT_TRUE(MapPackage::Split(package.data(), package.size(), parts));
    EXPECT_EQ(parts.MapOffset, 4u);
    EXPECT_EQ(parts.MapSize, 3u);
    EXPECT_EQ(parts.SecondOffset, 11u);
    EXPECT_EQ(parts.SecondSize, 2u);

    struct Case
    {
        const char* What;
        std::vector<uint8> Bytes;
    };
    // The sizes must account for the package exactly. In the third entry the map is the single
    // byte 7, and the second size of 5 then meets the end of the data. In the last, adding 4 to
    // 0xFFFFFFFF in 32 bits would wrap to 3 and look like a valid offset, so the bounds check must
    // not overflow.
    const Case damaged[] = {
        {"shorter than two sizes", {0, 0, 0, 0}},
        {"a map size past the end", {200, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"a second size past the end", {1, 0, 0, 0, 7, 5, 0, 0, 0}},
        {"bytes after the second file", {0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"a huge map size", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
    };
    for (const Case& c : damaged)
        EXPECT_FALSE(MapPackage::Split(c.Bytes.data(), c.Bytes.size(), parts)) << c.What;
}

// Follows one map from request to finished files. The package is 4 + 7000 + 4 + 1500 = 8508 bytes.
// Comparing the complete folder listings, and not just the two files, proves that no .pck or
// temporary file stays behind on either machine.
TEST(Transfer, AMapArrivesAsItsTwoFilesAndThePackageGoesOnBothSides)
{
    TransferGame g;
    // Several chunks' worth, so the package travels in pieces.
    const std::string map = TransferPatternBytes(7000, 'a'), second = TransferPatternBytes(1500, 'k');
    g.PutHostMap("Field", map, second);
    ASSERT_TRUE(g.Request(0, TransferKind::Map, "Field.map"));
    g.Pump();

    TransferMachine& client = g.Client();
    EXPECT_EQ(client.Game.GetTransfers().GetDownloadResult(), GFileTransfer::ResultDone);
    EXPECT_EQ(ReadWholeFile(client.MapFolder() + "/Field.map"), map);
    EXPECT_EQ(ReadWholeFile(client.MapFolder() + "/Field.ma2"), second);
    EXPECT_EQ(client.FilesIn(client.MapFolder()), (std::vector<std::string>{"Field.ma2", "Field.map"}));
    EXPECT_EQ(g.Host->FilesIn(g.Host->MapFolder()), (std::vector<std::string>{"Field.ma2", "Field.map"}));
    EXPECT_EQ(client.Form.Downloads, 1);
    EXPECT_FLOAT_EQ(client.Game.GetTransfers().GetDownload().Progress, 1.0f);
    // Once nothing is being uploaded, the host's progress falls back to 0, while the client's
    // stays at 1 after its download.
    EXPECT_FALSE(g.Host->Game.IsUploading());
    EXPECT_FLOAT_EQ(g.Host->Game.GetUploadProgress(), 0.0f);
}

TEST(Transfer, ASecondRequestReusesThePackage)
{
    TransferGame g;
    g.PutHostMap("Field", "map bytes", "second bytes");
    // A package already built (by an earlier request) is sent as it is.
    std::vector<uint8> earlier;
    // The planted package differs from the .map and .ma2 files beside it, so "old" and "s"
    // arriving at the client show that it was sent without being rebuilt.
    ASSERT_TRUE(MapPackage::Build({'o', 'l', 'd'}, {'s'}, earlier));
    WriteWholeFile(g.Host->MapFolder() + "/Field.pck", std::string(earlier.begin(), earlier.end()));
    ASSERT_TRUE(g.Request(0, TransferKind::Map, "Field.map"));
    g.Pump();
    EXPECT_EQ(ReadWholeFile(g.Client().MapFolder() + "/Field.map"), "old");
    EXPECT_EQ(ReadWholeFile(g.Client().MapFolder() + "/Field.ma2"), "s");
    EXPECT_FALSE(fs::exists(g.Host->MapFolder() + "/Field.pck"));
}

// Both requests are made before time moves on, so the two transfers overlap and draw on the same
// Field.pck. The package must stay usable until both clients have their copy, and be gone
// afterwards.
TEST(Transfer, TwoClientsAskingForOneMapAreBothServed)
{
    TransferGame g(2);
    const std::string map = TransferPatternBytes(12000, 'm');
    g.PutHostMap("Field", map, "second");
    ASSERT_TRUE(g.Request(0, TransferKind::Map, "Field.map"));
    ASSERT_TRUE(g.Request(1, TransferKind::Map, "Field.map"));
    g.Pump();
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(g.Client(i).Game.GetTransfers().GetDownloadResult(), GFileTransfer::ResultDone) << i;
        EXPECT_EQ(ReadWholeFile(g.Client(i).MapFolder() + "/Field.map"), map) << i;
    }
    EXPECT_FALSE(fs::exists(g.Host->MapFolder() + "/Field.pck"));
    EXPECT_FALSE(g.Host->Game.IsUploading());
}

TEST(Transfer, CancellingLeavesNoPartialFileAndEndsTheHostsRecord)
{
    TransferGame g;
    // The size is chosen so that 60 ms is enough to start the transfer but not to finish it. The
    // checks on Open and on both progress values confirm that the cancel really lands in the
    // middle.
    g.PutHostMap("Big", TransferPatternBytes(300000, 'b'), "second");
    ASSERT_TRUE(g.Request(0, TransferKind::Map, "Big.map"));
    g.Pump(60);
    TransferMachine& client = g.Client();
    ASSERT_TRUE(client.Game.GetTransfers().GetDownload().Open);
    EXPECT_GT(client.Game.GetTransfers().GetDownload().Progress, 0.0f);
    EXPECT_GT(g.Host->Game.GetUploadProgress(), 0.0f);
    client.Game.CancelFileTransfer(client.Game.GetLocalSlot());
    g.Pump();
    EXPECT_EQ(client.Game.GetTransfers().GetDownloadResult(), GFileTransfer::ResultCancelled);
    EXPECT_TRUE(client.FilesIn(client.MapFolder()).empty());
    EXPECT_FALSE(g.Host->Game.IsUploading());
    EXPECT_FALSE(fs::exists(g.Host->MapFolder() + "/Big.pck"));
    // A cancelled transfer does not count as a finished download, so the form is not notified.
    EXPECT_EQ(client.Form.Downloads, 0);
    // The host's cancel button ends a transfer the same way.
    ASSERT_TRUE(g.Request(0, TransferKind::Map, "Big.map"));
    g.Pump(60);
    // The host names the transfer by the receiving player's slot, the same number the client
    // passed for its own cancel. That this second request starts at all shows that the first
    // cancel left neither side blocked.
    g.Host->Game.CancelFileTransfer(client.Game.GetLocalSlot());
    g.Pump();
    EXPECT_EQ(client.Game.GetTransfers().GetDownloadResult(), GFileTransfer::ResultCancelled);
    EXPECT_TRUE(client.FilesIn(client.MapFolder()).empty());
    EXPECT_FALSE(g.Host->Game.IsUploading());
}

// Each case must end as refused and not merely time out, which shows that the host sent an answer.
// The cases run in one game without a reset, so a refusal must also leave the client free to ask
// again.
TEST(Transfer, RequestsTheHostCannotServeAreAnswered)
{
    TransferGame g(1, true);
    GMultiplayerSettingsBlock block = g.Host->Game.GetSettingsBlock();
    // In a co-op game the host offers the saved game named in its settings and no other.
    // Other.save is therefore refused although the file exists.
    block.SetCoopName("Campaign.save");
    g.Host->Game.SetGameSettings(block);
    g.PutHostMap("NoSecond", "map", "x");
    fs::remove(g.Host->MapFolder() + "/NoSecond.ma2");
    fs::create_directories(g.Host->SaveFolder());
    WriteWholeFile(g.Host->SaveFolder() + "/Other.save", "someone else's");
    struct Case
    {
        int32 Kind;
        const char* Name;
    };
    const Case cases[] = {
        {TransferKind::Map, "Missing.map"},
        {TransferKind::Map, "NoSecond.map"},
        {TransferKind::SavedGame, "Other.save"},    // not this game's saved game
        {TransferKind::SavedGame, "Campaign.save"}, // this game's, but not there
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(g.Request(0, c.Kind, c.Name)) << c.Name;
        g.Pump(200);
        EXPECT_EQ(g.Client().Game.GetTransfers().GetDownloadResult(), GFileTransfer::ResultRefused) << c.Name;
        EXPECT_FALSE(g.Host->Game.IsUploading()) << c.Name;
    }
    EXPECT_TRUE(g.Client().FilesIn(g.Client().SaveFolder()).empty());
    EXPECT_TRUE(g.Client().FilesIn(g.Client().MapFolder()).empty());
    // The map was there but its second file was not, and the failed attempt must not leave a
    // package that a later request would reuse.
    EXPECT_FALSE(fs::exists(g.Host->MapFolder() + "/NoSecond.pck"));
}

// The handler is called directly because a client's own FileRequest turns such names down before
// anything is sent.
TEST(Transfer, TheHostRefusesBadRequestsFromThePeer)
{
    // Requests as a peer may send them, straight to the host's handler.
    TempDir home;
    RecordingTransferSite site;
    site.Host = true;
    GFileTransfer transfer(site, home.Path());
    fs::create_directories(home / "maps/multi");
    // Both files exist, so the refusals below come from the request itself and not from a missing
    // map. The plain request at the end succeeds with these same files.
    WriteWholeFile(home / "maps/multi/Field.map", "m");
    WriteWholeFile(home / "maps/multi/Field.ma2", "s");
    struct Case
    {
        const char* What;
        std::vector<uint8> Message;
    };
    const Case cases[] = {
        {"unknown kind", RawFileRequest(1, 3, "Field.map")},
        {"kind 0", RawFileRequest(1, 0, "Field.map")},
        {"parent folder", RawFileRequest(1, TransferKind::Map, "../Field.map")},
        {"absolute", RawFileRequest(1, TransferKind::Map, "/tmp/Field.map")},
        {"separator", RawFileRequest(1, TransferKind::Map, "multi/Field.map")},
        {"back-slash", RawFileRequest(1, TransferKind::Map, "multi\\Field.map")},
        {"drive", RawFileRequest(1, TransferKind::Map, "C:Field.map")},
        {"other extension", RawFileRequest(1, TransferKind::Map, "Field.ma2")},
        {"map as a saved game", RawFileRequest(1, TransferKind::SavedGame, "Field.map")},
        {"no terminator", RawFileRequest(1, TransferKind::Map, "Field.map", false)},
        {"saved game outside the game", RawFileRequest(1, TransferKind::SavedGame, "Any.save")},
    };
    // Every refusal must send exactly one StopTransfer, carrying the requesting slot in byte 16,
    // and must not start an upload.
    for (const Case& c : cases)
    {
        site.Sent.clear();
        transfer.OnMessage(GameMessage::FileRequest, 1, c.Message.data(), uint32(c.Message.size()));
        ASSERT_EQ(site.Sent.size(), 1u) << c.What;
        EXPECT_EQ(GNetworkPacketHeader::ReadType(site.Sent[0].data()), GameMessage::StopTransfer) << c.What;
        EXPECT_EQ(site.Sent[0][16], 1) << c.What;
        EXPECT_FALSE(transfer.IsUploading()) << c.What;
    }
    EXPECT_EQ(site.Uploads, 0);
    // A request for another player's slot, or of the wrong size, is not even answered.
    site.Sent.clear();
    // The slot field says 0 but the message comes from host 1, whose slot is 1.
    std::vector<uint8> forged = RawFileRequest(0, TransferKind::Map, "Field.map");
    transfer.OnMessage(GameMessage::FileRequest, 1, forged.data(), uint32(forged.size()));
    std::vector<uint8> shortRequest = RawFileRequest(1, TransferKind::Map, "Field.map");
    // Cutting the message to 40 bytes keeps the header, slot and kind, but ends it inside the name
    // field, which runs to byte 83.
    shortRequest.resize(40);
    transfer.OnMessage(GameMessage::FileRequest, 1, shortRequest.data(), uint32(shortRequest.size()));
    EXPECT_TRUE(site.Sent.empty());
    EXPECT_EQ(site.Uploads, 0);
    // The plain request is served.
    std::vector<uint8> good = RawFileRequest(1, TransferKind::Map, "Field.map");
    transfer.OnMessage(GameMessage::FileRequest, 1, good.data(), uint32(good.size()));
    EXPECT_EQ(site.Uploads, 1);
    EXPECT_TRUE(transfer.IsUploading());
    EXPECT_TRUE(fs::exists(home / "maps/multi/Field.pck"));
}

// The site plays the client here, in slot 1. An offered upload is taken only if it comes from the
// host and matches the requested kind and name; otherwise OnDownloadStart returns null and nothing
// is written to disk.
TEST(Transfer, TheClientTakesOnlyTheDownloadItAskedFor)
{
    TempDir home;
    RecordingTransferSite site;
    GFileTransfer transfer(site, home.Path());
    // Nothing asked: nothing taken.
    EXPECT_EQ(transfer.OnDownloadStart(0, "MAP,Field.pck", 13), nullptr);
    struct Case
    {
        const char* Name;
        int32 Host;
    };
    // In turn: another map, another kind, a path, an unknown tag, and the right name from host 3,
    // which has no slot in this game.
    const Case refused[] = {
        {"MAP,Other.pck", 0}, {"SAV,Field.save", 0}, {"MAP,../Field.pck", 0}, {"XYZ,Field.pck", 0}, {"MAP,Field.pck", 3},
    };
    for (const Case& c : refused)
    {
        ASSERT_TRUE(transfer.FileRequest(1, TransferKind::Map, "Field.map")) << c.Name;
        EXPECT_EQ(transfer.OnDownloadStart(c.Host, c.Name, uint32(std::strlen(c.Name))), nullptr) << c.Name;
        // A wrong offer from the host itself ends the request as refused. For the one from host 3
        // the test withdraws the request on its own.
        if (c.Host == 0)
        {
            EXPECT_EQ(transfer.GetDownloadResult(), GFileTransfer::ResultRefused) << c.Name;
            // The host hears of it, so its upload ends too.
            EXPECT_EQ(GNetworkPacketHeader::ReadType(site.Sent.back().data()), GameMessage::StopTransfer) << c.Name;
        }
        else
            transfer.CancelFileTransfer(1);
    }
    EXPECT_FALSE(fs::exists(home / "maps"));
    EXPECT_FALSE(transfer.FileRequest(1, TransferKind::Map, "../Field.map"));
    EXPECT_FALSE(transfer.FileRequest(1, 7, "Field.map"));
}

TEST(Transfer, ARequestTheHostLeavesUnansweredTimesOut)
{
    // What the host did with the request before the clock moved on.
    enum Answer
    {
        Nothing,
        DownloadStarted,
        Refused,
    };
    struct Case
    {
        const char* Name;
        Answer Before;
        uint32 WaitedMs;
        GFileTransfer::Result Expected;
    };
    // Taken from the class, so the cases on either side of the limit stay right if the timeout is
    // changed. The limit itself already counts as timed out.
    const uint32 limit = GFileTransfer::kAnswerTimeoutMs;
    const Case cases[] = {
        {"no answer, just before the limit", Nothing, limit - 1, GFileTransfer::ResultRunning},
        {"no answer, at the limit", Nothing, limit, GFileTransfer::ResultTimedOut},
        {"the download runs", DownloadStarted, 2 * limit, GFileTransfer::ResultRunning},
        {"the host refused", Refused, 2 * limit, GFileTransfer::ResultRefused},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TempDir home;
        RecordingTransferSite site;
        // This is 4096 ms before the 32-bit clock wraps, so the elapsed time has to be an unsigned
        // difference. After 5000 ms the clock would read 904, and 904 - 0xFFFFF000 is again 5000,
        // whereas comparing the two readings directly would go wrong.
        site.NowMs = 0xFFFFF000u; // the clock wraps during the wait
        GFileTransfer transfer(site, home.Path());
        ASSERT_TRUE(transfer.FileRequest(1, TransferKind::Map, "Field.map"));
        if (c.Before == DownloadStarted)
        {
            // The stream is dropped at once and no data follows, so the start alone must be enough
            // to end the wait for an answer.
            ASSERT_NE(transfer.OnDownloadStart(0, "MAP,Field.pck", 13), nullptr);
        }
        if (c.Before == Refused)
        {
            std::vector<uint8> refusal = GSlotNoticeMessage{GameMessage::StopTransfer, 1}.Write();
            transfer.OnMessage(GameMessage::StopTransfer, 0, refusal.data(), uint32(refusal.size()));
        }
        // The count already includes the request, so later checks compare against it instead of
        // zero.
        const size_t sent = site.Sent.size();
        site.NowMs += c.WaitedMs;
        transfer.Refresh();
        EXPECT_EQ(transfer.GetDownloadResult(), c.Expected);
        if (c.Expected != GFileTransfer::ResultTimedOut)
        {
            EXPECT_EQ(site.Finished, 0);
            EXPECT_EQ(site.Sent.size(), sent);
            continue;
        }
        // The player is told, the host is told to stop, and an upload that
        // comes late is not taken.
        EXPECT_EQ(site.Finished, 1);
        ASSERT_EQ(site.Sent.size(), sent + 1);
        EXPECT_EQ(GNetworkPacketHeader::ReadType(site.Sent.back().data()), GameMessage::StopTransfer);
        EXPECT_EQ(transfer.OnDownloadStart(0, "MAP,Field.pck", 13), nullptr);
        EXPECT_FALSE(fs::exists(home / "maps"));
        // Once is enough, and the player may ask again.
        transfer.Refresh();
        EXPECT_EQ(site.Finished, 1);
        EXPECT_TRUE(transfer.FileRequest(1, TransferKind::Map, "Field.map"));
    }
}

// The two kinds treat an existing file differently. A map whose name is taken fails as a whole,
// while a saved game is stored under a free name, here with -2 before the extension.
TEST(Transfer, ADownloadNeverReplacesThePlayersOwnFiles)
{
    TransferGame g(1, true);
    GMultiplayerSettingsBlock block = g.Host->Game.GetSettingsBlock();
    block.SetCoopName("Campaign.save");
    g.Host->Game.SetGameSettings(block);
    g.PutHostMap("Field", "host map", "host second");
    fs::create_directories(g.Host->SaveFolder());
    WriteWholeFile(g.Host->SaveFolder() + "/Campaign.save", "partner's game");
    TransferMachine& client = g.Client();
    fs::create_directories(client.MapFolder());
    WriteWholeFile(client.MapFolder() + "/Field.map", "my map");
    fs::create_directories(client.SaveFolder());
    WriteWholeFile(client.SaveFolder() + "/Campaign.save", "my game");

    ASSERT_TRUE(g.Request(0, TransferKind::Map, "Field.map"));
    g.Pump();
    EXPECT_EQ(client.Game.GetTransfers().GetDownloadResult(), GFileTransfer::ResultFailed);
    EXPECT_EQ(ReadWholeFile(client.MapFolder() + "/Field.map"), "my map");
    // Field.ma2 was not taken on the client, yet it must not appear either: half of the host's map
    // next to the player's own would be a mixed pair.
    EXPECT_EQ(client.FilesIn(client.MapFolder()), std::vector<std::string>{"Field.map"});
    EXPECT_FALSE(g.Host->Game.IsUploading());

    ASSERT_TRUE(g.Request(0, TransferKind::SavedGame, "Campaign.save"));
    g.Pump();
    EXPECT_EQ(client.Game.GetTransfers().GetDownloadResult(), GFileTransfer::ResultDone);
    EXPECT_EQ(ReadWholeFile(client.SaveFolder() + "/Campaign.save"), "my game");
    EXPECT_EQ(ReadWholeFile(client.SaveFolder() + "/Campaign-2.save"), "partner's game");
    // The reported path is that of the file really written, not of the name that was asked for.
    EXPECT_EQ(client.Game.GetTransfers().GetDownload().Path, client.SaveFolder() + "/Campaign-2.save");
    EXPECT_FALSE(g.Host->Game.IsUploading());
}

// A saved game of zero bytes is valid and must arrive as an empty file, although no content is
// ever sent for it. One byte over MapPackage::kMaxBytes is refused, so that limit covers saved
// games as well as packages.
TEST(Transfer, EmptyAndOversizedSavedGamesAreAnswered)
{
    TransferGame g(1, true);
    GMultiplayerSettingsBlock block = g.Host->Game.GetSettingsBlock();
    block.SetCoopName("Campaign.save");
    g.Host->Game.SetGameSettings(block);
    fs::create_directories(g.Host->SaveFolder());
    WriteWholeFile(g.Host->SaveFolder() + "/Campaign.save", "");
    ASSERT_TRUE(g.Request(0, TransferKind::SavedGame, "Campaign.save"));
    g.Pump();
    TransferMachine& client = g.Client();
    EXPECT_EQ(client.Game.GetTransfers().GetDownloadResult(), GFileTransfer::ResultDone);
    EXPECT_TRUE(fs::exists(client.SaveFolder() + "/Campaign.save"));
    EXPECT_EQ(fs::file_size(client.SaveFolder() + "/Campaign.save"), 0u);
    EXPECT_FALSE(g.Host->Game.IsUploading());

    // Past the size limit (a sparse file: nothing is written).
    fs::resize_file(g.Host->SaveFolder() + "/Campaign.save", MapPackage::kMaxBytes + 1);
    fs::remove(client.SaveFolder() + "/Campaign.save");
    ASSERT_TRUE(g.Request(0, TransferKind::SavedGame, "Campaign.save"));
    g.Pump(200);
    EXPECT_EQ(client.Game.GetTransfers().GetDownloadResult(), GFileTransfer::ResultRefused);
    EXPECT_FALSE(g.Host->Game.IsUploading());
}

TEST(Transfer, OldPackagesAreDeletedAndALeavingPlayersTransferEnds)
{
    TransferGame g;
    g.PutHostMap("Big", TransferPatternBytes(300000, 'b'), "second");
    WriteWholeFile(g.Host->MapFolder() + "/Stale.pck", "left by an earlier game");
    // Setting the home folder again, even to the same path, clears the leftover package from the
    // map folder and leaves the map's own two files alone.
    g.Host->Game.SetFileHome(g.Host->Home.Path());
    EXPECT_EQ(g.Host->FilesIn(g.Host->MapFolder()), (std::vector<std::string>{"Big.ma2", "Big.map"}));

    ASSERT_TRUE(g.Request(0, TransferKind::Map, "Big.map"));
    g.Pump(60);
    ASSERT_TRUE(g.Host->Game.IsUploading());
    // The client is kicked while its upload is running. The host must end the record and delete
    // Big.pck by itself, since no cancel is asked for.
    g.Host->Game.KickPlayer(g.Client().Game.GetLocalSlot(), true);
    g.Pump(100);
    EXPECT_FALSE(g.Host->Game.IsUploading());
    EXPECT_FALSE(fs::exists(g.Host->MapFolder() + "/Big.pck"));
}

/*
 * Runs lobby clients against a server process over loopback and checks what they report, list and
 * refuse. Each fixture test starts its own server and can steer it through text commands such as
 * "raw" or "drop". Clients must be pumped to make progress, so tests loop in PumpLobbyUntil until
 * the expected lines turn up in the recording listener. Client time comes from a fake clock that a
 * test moves by hand, which lets time-outs be checked to the millisecond, while the pump loop's
 * own deadline uses real time.
 */
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "LobbyServerProcess.h"
#include "core/base/ByteOrder.h"
#include "core/base/Logger.h"
#include "core/base/MD5.h"
#include "core/startup/CoreProperties.h"
#include "game/network/lobby/LobbyClient.h"

namespace
{
// Time stands still until a test adds to Ms, so a limit can be met exactly and then passed by one
// millisecond, however long the test really takes.
struct FakeLobbyClock : GLobbyClock
{
    uint32 Ms = 1000;
    uint32 NowMs() override { return Ms; }
};

// Every report as one line of text.
struct RecordingLobbyListener : GLobbyListener
{
    std::vector<std::string> Events;
    void OnLobbyError(int32 code) override { Events.push_back("error " + std::to_string(code)); }
    void OnLobbyChat(int32 code, const char* a, const char* b, const char* c) override
    {
        Events.push_back("chat " + std::to_string(code) + " " + a + "|" + b + "|" + c);
    }
    // A missing user becomes an empty name and status 0. The text comes last, so a report with
    // empty text ends in a space, as in "lists 0 ann 0 ", and expected lines must keep that space.
    void OnLobbyLists(int32 code, const GLobbyUser* user, const char* text) override
    {
        Events.push_back("lists " + std::to_string(code) + " " + (user != nullptr ? user->Name : std::string()) + " " +
                         std::to_string(user != nullptr ? user->Status : 0) + " " + text);
    }
    void OnLobbyConnectResult(int32 code, const char*) override { Events.push_back("connect " + std::to_string(code)); }
    void OnLobbyGame(int32 code, const GLobbyGame* game, uint32 handle) override
    {
        std::string line = "game " + std::to_string(code) + " " + std::to_string(handle);
        if (game != nullptr)
            line += " " + game->Name + " " + std::to_string(game->Address) + " " + std::to_string(game->Players);
        Events.push_back(line);
    }
    void OnLobbyAccounts(int32 code, const char* text) override
    {
        Events.push_back("accounts " + std::to_string(code) + " " + text);
    }
    bool Has(const std::string& event) const { return std::find(Events.begin(), Events.end(), event) != Events.end(); }
};

// One player: a client, its clock and what it heard.
struct LobbyPlayer
{
    // Clock and Heard stand before Client because members are built in this order and destroyed in
    // reverse: the client is given both and must not outlive them.
    FakeLobbyClock Clock;
    RecordingLobbyListener Heard;
    GLobbyClient Client{Heard, &Clock};
};

// Pumps the clients until the condition holds; false after 5 s of real
// time (a safety net: the exchanges take milliseconds).
bool PumpLobbyUntil(std::initializer_list<LobbyPlayer*> players, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline)
    {
        // Each listed player is pumped before the condition is looked at. A player left out makes
        // no progress here, which is why waits on an exchange between two players name both.
        for (LobbyPlayer* player : players)
            player->Client.Pump();
        if (done())
            return true;
        std::this_thread::yield();
    }
    return false;
}

// Returns the MD5 of "salt:password" as 32 lower-case hex digits, the form the users file holds.
std::string LobbyDigest(const std::string& salt, const std::string& password)
{
    const std::string text = salt + ":" + password;
    GMD5Context context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const uint8*>(text.data()), int(text.size()));
    uint8 digest[16];
    MD5Final(digest, &context);
    char hex[33];
    // Each call writes two digits and a terminator, which the next call overwrites. The last one
    // starts at index 30 and ends at 32, exactly filling hex[33].
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

// Each line holds name, salt, digest and an optional flag; the digest must be made with the salt
// beside it. The process id keeps test processes running side by side from sharing a file. The
// stream closes on return, so the file is complete before the server gets its path.
std::string WriteLobbyUsersFile()
{
    const std::string path = std::string(TESS_BINARY_DIR) + "/tests/lobby-users-" + std::to_string(getpid()) + ".txt";
    std::ofstream file(path);
    file << "ann s1 " << LobbyDigest("s1", "annpw") << "\n";
    file << "bob s2 " << LobbyDigest("s2", "bobpw") << "\n";
    file << "cat s3 " << LobbyDigest("s3", "catpw") << " banned\n";
    return path;
}

std::string LobbyHex(const gen::Data& message)
{
    gen::Buffer out;
    message.Write(out);
    std::string text;
    char pair[3];
    for (uint32 i = 0; i < out.GetLength(); ++i)
    {
        std::snprintf(pair, sizeof pair, "%02x", out.GetData()[i]);
        text += pair;
    }
    return text;
}

// Gives each test a fresh server process, so a command such as "hang" or "silence" can't carry
// over into the next test. The users file has to be written before the server is started with its
// path.
class LobbyClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UsersPath = WriteLobbyUsersFile();
        Server = std::make_unique<GLobbyServerProcess>(std::vector<std::string>{"--users", UsersPath, "--timeout", "30"});
        ASSERT_TRUE(Server->Running());
    }
    void TearDown() override { std::remove(UsersPath.c_str()); }

    // Pumps until the login is settled either way. True therefore means accepted or refused, and
    // false means that 5 s ran out; tests that need a live connection check IsConnected
    // afterwards.
    bool LogIn(LobbyPlayer& player, const char* name, const char* password)
    {
        player.Client.SetServer("127.0.0.1", Server->HelloPort);
        player.Client.Connect("qzr", name, password);
        return PumpLobbyUntil({&player}, [&] { return player.Client.GetState() == GLobbyClient::Offline || player.Client.IsConnected(); });
    }

    // Asks the server for its count under a message tag. A missing or unreadable reply gives the
    // largest uint32, so it can't pass for a real 0 or 1.
    uint32 Count(const char* tag)
    {
        const std::vector<std::string> lines = Server->Command(std::string("count ") + tag);
        unsigned count = 0;
        if (lines.empty() || std::sscanf(lines[0].c_str(), "count %u", &count) != 1)
            return ~0u;
        return count;
    }

    std::string UsersPath;
    std::unique_ptr<GLobbyServerProcess> Server;
};
} // namespace

TEST_F(LobbyClientTest, LoginListsChatGamesAndLeaving)
{
    LobbyPlayer ann, bob;
    ASSERT_TRUE(LogIn(ann, "ann", "annpw"));
    ASSERT_TRUE(ann.Client.IsConnected());
    EXPECT_EQ(ann.Heard.Events.front(), "connect 0");
    ASSERT_TRUE(PumpLobbyUntil({&ann}, [&] { return ann.Heard.Has("lists 0 ann 0 "); }));
    ASSERT_TRUE(ann.Client.JoinChannel("qzr"));
    ASSERT_TRUE(PumpLobbyUntil({&ann}, [&] { return ann.Heard.Has("chat 2 qzr||"); }));

    ASSERT_TRUE(LogIn(bob, "bob", "bobpw"));
    ASSERT_TRUE(PumpLobbyUntil({&ann, &bob}, [&] { return ann.Heard.Has("lists 0 bob 0 ") && bob.Client.GetUsers().size() == 2; }));
    ASSERT_TRUE(bob.Client.JoinChannel("qzr"));
    // The two sides get different codes: ann, already in the channel, hears 9 for the newcomer,
    // while bob hears 7 for a member who was there before him.
    ASSERT_TRUE(PumpLobbyUntil({&ann, &bob}, [&] { return ann.Heard.Has("chat 9 qzr|bob|") && bob.Heard.Has("chat 7 qzr|ann|"); }));

    ASSERT_TRUE(bob.Client.ChannelMessage("qzr", "hello all"));
    ASSERT_TRUE(bob.Client.PrivateMessage("ann", "psst"));
    EXPECT_FALSE(bob.Client.PrivateMessage("nobody", "lost")) << "an unknown name sends nothing";
    ASSERT_TRUE(bob.Client.SetStatus(GLobbyStatus::Playing));
    ASSERT_TRUE(PumpLobbyUntil({&ann, &bob}, [&] {
        return ann.Heard.Has("chat 6 qzr|bob|hello all") && bob.Heard.Has("chat 6 qzr|bob|hello all") &&
               ann.Heard.Has("chat 17 |bob|psst") && ann.Heard.Has("lists 2 bob 2 ");
    }));
    // The status change, sent after both private messages, has already reached ann, so a message
    // to "nobody" would be in this count if it had left the client.
    EXPECT_EQ(Count("PRVM"), 1u);

    GLobbyGame game;
    game.Name = "Ann's game";
    game.Kind = 'N';
    game.Version = 120;
    game.Places = 8;
    game.Players = 1;
    ASSERT_TRUE(ann.Client.StartGame(game));
    uint32 handle = 0;
    ASSERT_TRUE(PumpLobbyUntil({&ann, &bob}, [&] { return bob.Client.GetGames().size() == 1 && ann.Heard.Events.back().rfind("game", 0) == 0; }));
    // The server's handle arrives in ann's report with code 0. The condition stores it in handle
    // as a side effect and stops at the first match.
    ASSERT_TRUE(PumpLobbyUntil({&ann, &bob}, [&] {
        for (const std::string& event : ann.Heard.Events)
            if (std::sscanf(event.c_str(), "game 0 %u", &handle) == 1)
                return true;
        return false;
    }));
    EXPECT_NE(handle, 0u);
    const GLobbyGame listed = bob.Client.GetGames()[0];
    EXPECT_EQ(listed.Handle, handle);
    EXPECT_EQ(listed.Address, 0x7F000001u) << "the server fills in the host's address";
    EXPECT_EQ(listed.Name, "Ann's game");
    EXPECT_EQ(listed.Version, 120u);
    EXPECT_EQ(listed.HostName, "ann") << "the server names who announced it";

    game.Handle = handle;
    game.Players = 2;
    ASSERT_TRUE(ann.Client.UpdateGame(game));
    ASSERT_TRUE(PumpLobbyUntil({&ann, &bob}, [&] { return bob.Heard.Has("game 1 " + std::to_string(handle) + " Ann's game 2130706433 2"); }));
    ASSERT_TRUE(ann.Client.FinishGame(handle));
    ASSERT_TRUE(PumpLobbyUntil({&ann, &bob}, [&] { return bob.Client.GetGames().empty(); }));
    EXPECT_TRUE(bob.Heard.Has("game 3 " + std::to_string(handle) + " Ann's game 2130706433 2"));

    bob.Client.Disconnect();
    ASSERT_TRUE(PumpLobbyUntil({&ann, &bob}, [&] { return !bob.Client.IsConnected() && ann.Heard.Has("lists 1 bob 2 "); }));
    EXPECT_EQ(bob.Heard.Events.back(), "connect 8");
    EXPECT_EQ(ann.Client.GetUsers().size(), 1u);
}

// The cases share one server, and a control command given for one can still be in force for the
// next, so the "nocommunity" case stands last. A wrong password and an unknown name give the same
// code 1.
TEST_F(LobbyClientTest, LoginRefusalsReportTheirCodes)
{
    struct Case
    {
        const char* Name;
        const char* Password;
        const char* Control;
        const char* Expected;
    };
    const Case cases[] = {
        {"ann", "wrong", nullptr, "connect 1"},
        {"nobody", "pw", nullptr, "connect 1"},
        {"cat", "catpw", nullptr, "connect 4"},
        {"ann", "annpw", "nocommunity", "connect 5"},
    };
    for (const Case& entry : cases)
    {
        if (entry.Control != nullptr)
            Server->Command(entry.Control);
        LobbyPlayer player;
        ASSERT_TRUE(LogIn(player, entry.Name, entry.Password)) << entry.Name;
        EXPECT_EQ(player.Client.GetState(), GLobbyClient::Offline) << entry.Name;
        ASSERT_FALSE(player.Heard.Events.empty()) << entry.Name;
        EXPECT_EQ(player.Heard.Events.back(), entry.Expected) << entry.Name;
    }
}

// The limit counts characters, not bytes: 13 letters and two é pass as 15 characters although they
// take 17 bytes. No Pump is called, so the refusal has to come from within Connect itself.
TEST_F(LobbyClientTest, ALongNameIsRefusedWithoutConnecting)
{
    LobbyPlayer player;
    player.Client.SetServer("127.0.0.1", Server->HelloPort);
    // Sixteen characters, two of them two bytes long.
    player.Client.Connect("qzr", "abcdefghijklmn\xC3\xA9\xC3\xA9", "pw");
    EXPECT_EQ(player.Heard.Events, std::vector<std::string>{"connect 3"});
    EXPECT_EQ(player.Client.GetState(), GLobbyClient::Offline);
    // Fifteen is fine.
    player.Client.Connect("qzr", "abcdefghijklm\xC3\xA9\xC3\xA9", "pw");
    EXPECT_EQ(player.Client.GetState(), GLobbyClient::Hello);
}

TEST_F(LobbyClientTest, EmptyTextsOrNoServerDoNothing)
{
    LobbyPlayer player;
    player.Client.Connect("qzr", "ann", "annpw");
    EXPECT_FALSE(player.Client.IsEnabled());
    EXPECT_EQ(player.Heard.Events, std::vector<std::string>{"connect 8"}) << "the lobby is switched off";
    player.Client.SetServer("127.0.0.1", Server->HelloPort);
    player.Client.Connect("qzr", "", "annpw");
    player.Client.Connect("qzr", "ann", "");
    EXPECT_EQ(player.Client.GetState(), GLobbyClient::Offline);
    EXPECT_FALSE(player.Client.JoinChannel("qzr")) << "a request while offline is refused";
    EXPECT_FALSE(player.Client.SetStatus(GLobbyStatus::Chatting));
    EXPECT_FALSE(player.Client.StartGame(GLobbyGame()));
}

TEST_F(LobbyClientTest, AServerThatNeverAnswersGivesSevenAfterTenSeconds)
{
    Server->Command("hang");
    LobbyPlayer player;
    player.Client.SetServer("127.0.0.1", Server->HelloPort);
    player.Client.Connect("qzr", "ann", "annpw");
    // Twenty pumps with the clock at rest show that the limit depends on clock time and not on the
    // number of pumps.
    for (int i = 0; i < 20; ++i)
        player.Client.Pump();
    // The limit is strict: at 10000 ms the client still waits in Hello, and at 10001 ms it gives
    // up with code 7.
    player.Clock.Ms += 10000;
    player.Client.Pump();
    EXPECT_EQ(player.Client.GetState(), GLobbyClient::Hello);
    player.Clock.Ms += 1;
    player.Client.Pump();
    EXPECT_EQ(player.Client.GetState(), GLobbyClient::Offline);
    EXPECT_EQ(player.Heard.Events, std::vector<std::string>{"connect 7"});
}

TEST_F(LobbyClientTest, KeepAliveEveryTwentyTwoSecondsAndLossAfterThirty)
{
    LobbyPlayer ann;
    ASSERT_TRUE(LogIn(ann, "ann", "annpw"));
    ASSERT_TRUE(ann.Client.IsConnected());
    Server->Command("silence");
    const uint32 start = ann.Clock.Ms;
    ann.Clock.Ms = start + 22000;
    ann.Client.Pump();
    EXPECT_EQ(Count("KAL"), 0u) << "not yet at 22 s";
    // Both limits are strict. At 22000 ms nothing is sent and at 22001 ms one KAL goes out; at
    // 30000 ms the connection still stands and at 30001 ms it is given up.
    ann.Clock.Ms = start + 22001;
    ann.Client.Pump();
    ASSERT_TRUE(PumpLobbyUntil({&ann}, [&] { return Count("KAL") == 1; }));
    ann.Clock.Ms = start + 30000;
    ann.Client.Pump();
    EXPECT_TRUE(ann.Client.IsConnected());
    ann.Clock.Ms = start + 30001;
    ann.Client.Pump();
    EXPECT_FALSE(ann.Client.IsConnected());
    EXPECT_EQ(ann.Heard.Events.back(), "error 1");
    EXPECT_EQ(Count("KAL"), 1u);
}

// Three rounds move the clock by 66003 ms in all. If the server's answers did not restart the 30 s
// limit, the second round, at 44002 ms, would already end the connection.
TEST_F(LobbyClientTest, TheServersKeepAliveKeepsTheConnection)
{
    LobbyPlayer ann;
    ASSERT_TRUE(LogIn(ann, "ann", "annpw"));
    for (int round = 1; round <= 3; ++round)
    {
        ann.Clock.Ms += 22001;
        ASSERT_TRUE(PumpLobbyUntil({&ann}, [&] { return Count("KAL") == uint32(round); }));
        // The answer arrives while the clock stands still.
        const uint32 events = uint32(ann.Heard.Events.size());
        // Takes in the answer before the clock moves again; otherwise the next 22001 ms would add
        // to the time since the previous one.
        for (int i = 0; i < 200 && ann.Client.IsConnected(); ++i)
            ann.Client.Pump();
        ASSERT_TRUE(ann.Client.IsConnected());
        EXPECT_EQ(ann.Heard.Events.size(), events) << "a keep-alive is no event";
    }
}

TEST_F(LobbyClientTest, ALostConnectionIsErrorOne)
{
    LobbyPlayer ann;
    ASSERT_TRUE(LogIn(ann, "ann", "annpw"));
    Server->Command("drop");
    ASSERT_TRUE(PumpLobbyUntil({&ann}, [&] { return !ann.Client.IsConnected(); }));
    EXPECT_EQ(ann.Heard.Events.back(), "error 1");
    EXPECT_TRUE(ann.Client.GetUsers().empty());
}

TEST_F(LobbyClientTest, SplitMessagesStillArriveWhole)
{
    Server->Command("split 3");
    LobbyPlayer ann, bob;
    ASSERT_TRUE(LogIn(ann, "ann", "annpw"));
    ASSERT_TRUE(ann.Client.IsConnected());
    ASSERT_TRUE(LogIn(bob, "bob", "bobpw"));
    ASSERT_TRUE(PumpLobbyUntil({&ann, &bob}, [&] { return ann.Heard.Has("lists 0 bob 0 ") && bob.Client.GetUsers().size() == 2; }));
}

TEST_F(LobbyClientTest, UnknownIdsAndHandlesAreIgnored)
{
    LobbyPlayer ann;
    ASSERT_TRUE(LogIn(ann, "ann", "annpw"));
    ASSERT_TRUE(PumpLobbyUntil({&ann}, [&] { return ann.Client.GetUsers().size() == 1; }));
    const size_t before = ann.Heard.Events.size();
    gen::Data chat, gone, update, news;
    const uint32 stranger = 999, handle = 77;
    chat.AddString("CHNT");
    chat.AddString("qzr");
    chat.AddNumber(stranger);
    chat.AddString("boo");
    gone.Pack("sn", "GF", &handle);
    update.AddString("GU");
    GLobbyGame game;
    game.Handle = handle;
    game.Write(update.AddBlock(LobbyRecord::kGameBytes));
    // The news goes last as a marker: messages are handled in order, so once "chat 20" is heard
    // the three before it have been dealt with and must have left no event.
    news.Pack("sss", "NEWS", "a", "b");
    Server->Command("raw " + LobbyHex(chat) + LobbyHex(gone) + LobbyHex(update) + LobbyHex(news));
    ASSERT_TRUE(PumpLobbyUntil({&ann}, [&] { return ann.Heard.Has("chat 20 a|b|"); }));
    EXPECT_EQ(ann.Heard.Events.size(), before + 1) << "only the news showed";
    EXPECT_TRUE(ann.Client.IsConnected());
}

TEST_F(LobbyClientTest, AGameWhoseHostNameOrAddressCannotBeUsedIsNotListed)
{
    LobbyPlayer ann;
    ASSERT_TRUE(LogIn(ann, "ann", "annpw"));
    ASSERT_TRUE(PumpLobbyUntil({&ann}, [&] { return ann.Client.GetUsers().size() == 1; }));
    // Builds a game record, then lays hostBytes over its host name field. No terminator is added,
    // so a name of kGameHostNameBytes leaves the field unterminated. Longer input would write past
    // the field.
    auto record = [](uint32 handle, const std::string& hostBytes, uint32 address)
    {
        GLobbyGame game;
        game.Handle = handle;
        game.Address = address;
        game.Name = "g" + std::to_string(handle);
        game.Version = 120;
        std::vector<uint8> bytes(LobbyRecord::kGameBytes);
        game.Write(bytes.data());
        std::memcpy(bytes.data() + LobbyRecord::kGameHostNameOffset, hostBytes.data(), hostBytes.size());
        return bytes;
    };
    const std::string fits = "\xc3\xa9mile \xe6\x97\xa5" + std::string(1, '\0');
    const uint32 host = 0x0A000009;
    // Games in one message: an unterminated host name, a good one in
    // 16-bit characters, one name too long, and addresses no join may
    // knock on (this network, a multicast group, reserved, everyone).
    const std::vector<std::vector<uint8>> records = {
        record(5, std::string(LobbyRecord::kGameHostNameBytes, 'x'), host), record(6, fits, host),
        record(7, std::string(16, 'y') + '\0', host),                       record(8, fits, 0),
        record(9, fits, 0xE0000001),                                        record(10, fits, 0xF0000001),
        record(11, fits, 0xFFFFFFFF)};
    gen::Data listed, update, moved, news;
    // All seven rows go into one GC message, as a count and one block with row i at i *
    // kGameBytes, so bad rows stand on both sides of the good one.
    const uint32 count = uint32(records.size());
    listed.Pack("sn", "GC", &count);
    uint8* block = listed.AddBlock(count * LobbyRecord::kGameBytes);
    for (size_t i = 0; i < records.size(); ++i)
        std::memcpy(block + i * LobbyRecord::kGameBytes, records[i].data(), LobbyRecord::kGameBytes);
    // Updates that would bring an unterminated name or everyone's address
    // to the good game.
    update.AddString("GU");
    const std::vector<uint8> badName = record(6, std::string(LobbyRecord::kGameHostNameBytes, 'z'), host);
    std::memcpy(update.AddBlock(LobbyRecord::kGameBytes), badName.data(), LobbyRecord::kGameBytes);
    moved.AddString("GU");
    const std::vector<uint8> badAddress = record(6, fits, 0xFFFFFFFF);
    std::memcpy(moved.AddBlock(LobbyRecord::kGameBytes), badAddress.data(), LobbyRecord::kGameBytes);
    news.Pack("sss", "NEWS", "a", "b");
    Server->Command("raw " + LobbyHex(listed) + LobbyHex(update) + LobbyHex(moved) + LobbyHex(news));
    ASSERT_TRUE(PumpLobbyUntil({&ann}, [&] { return ann.Heard.Has("chat 20 a|b|"); }));
    EXPECT_TRUE(ann.Client.IsConnected()) << "a bad row costs only itself";
    ASSERT_EQ(ann.Client.GetGames().size(), 1u);
    EXPECT_EQ(ann.Client.GetGames()[0].Handle, 6u);
    EXPECT_EQ(ann.Client.GetGames()[0].Address, host);
    EXPECT_EQ(ann.Client.GetGames()[0].HostName, "\xc3\xa9mile \xe6\x97\xa5");
    // rfind with position 0 returns 0 only when the event starts with the text, so this rejects a
    // line beginning "game 1 ", the report of an update.
    for (const std::string& event : ann.Heard.Events)
        EXPECT_NE(event.rfind("game 1 ", 0), 0u) << "no bad update was reported: " << event;
}

TEST_F(LobbyClientTest, DamagedMessagesCloseTheConnection)
{
    struct Case
    {
        const char* Name;
        std::function<std::string()> Bytes;
    };
    // Some cases are no valid message; others are well formed but their count promises more than
    // the block holds. In the last one the little-endian header gives total 20, count 1, type 1
    // and offset 0, and the payload 4b414c4c is "KALL" with no zero after it.
    const Case cases[] = {
        {"nine items", [] { return std::string("4c000000") + "09000000" + std::string(72 * 2 + 8, '0'); }},
        {"user count beyond its block",
         [] {
             gen::Data message;
             const uint32 count = 3;
             message.Pack("sn", "UEC", &count);
             message.AddBlock(LobbyRecord::kUserBytes * 2);
             return LobbyHex(message);
         }},
        {"join list beyond its block",
         [] {
             gen::Data message;
             const uint32 many = 5, none = 0;
             message.Pack("ssn", "JNS", "qzr", &many);
             message.AddBlock(8);
             message.AddNumber(none);
             message.AddBlock(0);
             return LobbyHex(message);
         }},
        {"unterminated string", [] { return std::string("14000000010000000100000000000000") + "4b414c4c"; }},
    };
    for (const Case& entry : cases)
    {
        LobbyPlayer ann;
        ASSERT_TRUE(LogIn(ann, "ann", "annpw")) << entry.Name;
        ASSERT_TRUE(ann.Client.IsConnected()) << entry.Name;
        Server->Command("raw " + entry.Bytes());
        ASSERT_TRUE(PumpLobbyUntil({&ann}, [&] { return !ann.Client.IsConnected(); })) << entry.Name;
        EXPECT_EQ(ann.Heard.Events.back(), "error 1") << entry.Name;
        ann.Client.Disconnect();
    }
}

TEST(LobbyClientSettingsTest, TheServerComesFromTheStartUpSettings)
{
    GCoreProperties& settings = GCoreProperties::Get();
    // The settings are shared by the whole process, so both values are kept and put back at the
    // end. The checks in between use EXPECT, which carries on after a failure; an ASSERT would
    // return and skip the restoring.
    const GBaseString<char> keptServer = settings.LobbyServer;
    const int keptPort = settings.LobbyPort;
    RecordingLobbyListener heard;
    GLobbyClient client(heard);
    settings.LobbyServer = "";
    client.SetServerFromSettings();
    EXPECT_FALSE(client.IsEnabled()) << "an empty server switches the lobby off";
    settings.LobbyServer = "127.0.0.1";
    // 70000 is above 65535, the highest port number, yet the client still counts as enabled.
    settings.LobbyPort = 70000;
    client.SetServerFromSettings();
    EXPECT_TRUE(client.IsEnabled());
    settings.LobbyServer = keptServer;
    settings.LobbyPort = keptPort;
}

TEST_F(LobbyClientTest, ThePasswordIsNeverLogged)
{
    const std::string logPath = std::string(TESS_BINARY_DIR) + "/tests/lobby-log-" + std::to_string(getpid()) + ".log";
    GLogger::OpenLogFile(logPath.c_str(), "Tessarine", 9);
    {
        // The clients live in their own block, so they are destroyed before the log is closed and
        // whatever they log on the way out is searched too.
        LobbyPlayer refused, ann;
        ASSERT_TRUE(LogIn(refused, "ann", "Zebra-Quartz-99"));
        EXPECT_EQ(refused.Heard.Events.back(), "connect 1");
        ASSERT_TRUE(LogIn(ann, "ann", "annpw"));
        ASSERT_TRUE(ann.Client.IsConnected());
        gen::Data unknown;
        unknown.Pack("ss", "WHAT", "is this");
        // The appended header gives a total of 5, less than its own 8 bytes, so it is refused as
        // damaged. The client closes on it, which tells the wait below that WHAT has been handled
        // already.
        Server->Command("raw " + LobbyHex(unknown) + "0500000009000000");
        ASSERT_TRUE(PumpLobbyUntil({&ann}, [&] { return !ann.Client.IsConnected(); }));
    }
    GLogger::CloseLogFile();
    std::ifstream file(logPath);
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(logPath.c_str());
    // The two texts that must be found show that the log was really written; without them the
    // searches for the passwords would also pass on an empty file.
    EXPECT_NE(log.find("-STRING:\t\"WHAT\""), std::string::npos) << "an unhandled message is dumped";
    EXPECT_NE(log.find("Lobby: damaged message refused"), std::string::npos);
    EXPECT_EQ(log.find("Zebra-Quartz-99"), std::string::npos);
    EXPECT_EQ(log.find("annpw"), std::string::npos);
}

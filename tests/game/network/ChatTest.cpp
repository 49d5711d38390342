/*
 * Runs GChat against FakeChatRouter, an in-memory router that answers questions about mode, slots
 * and teams from plain fields and records sends instead of using a network. A test sets the
 * fields, calls SendChat, ReceiveChat or OnLobbyChat, then compares the destinations in Out and
 * the text in the game and lobby lists. Bytes recorded by one router can be handed to another
 * chat's ReceiveChat, which is how two players are joined here. Separate tests pin down the wire
 * form of GChatWire and the messages Decode must refuse.
 */
#include "core/base/ByteOrder.h"
#include "game/network/lobby/Chat.h"

namespace
{
// A multiplayer object as the chat sees it: slots, teams and what was sent.
struct FakeChatRouter : GChatRouter
{
    int32 Mode = 0;
    // Listener also picks the list for a private line that arrives: with no listener it lands in
    // the lobby lines, with one in the game lines.
    bool Online = true, Host = false, Coop = false, Listener = true;
    std::u16string Name = u"ann";
    // Team 0 means no partners, so the default of 1 is what lets team lines leave the machine.
    int32 Team = 1;
    // Each entry is a host id followed by its team, so {3, 2} is host 3 on team 2. The local
    // player is not listed.
    std::vector<GChatPeer> Peers;
    uint16 HostOfGame = 1;
    // Players on the local network by name.
    std::vector<std::u16string> LanPlayers;

    // One recorded send. The encoded bytes are kept whole so a test can decode them or deliver
    // them to another chat.
    struct Sent
    {
        std::string To; // "host N", "broadcast", "player NAME"
        std::vector<uint8> Bytes;
    };
    std::vector<Sent> Out;
    std::vector<GChatLine> GameShown;
    int LobbyChanges = 0;

    int32 GetMode() const override { return Mode; }
    bool IsOnline() const override { return Online; }
    bool IsHost() const override { return Host; }
    bool IsCoop() const override { return Coop; }
    std::u16string GetPlayerName() const override { return Name; }
    int32 GetLocalTeam() const override { return Team; }
    std::vector<GChatPeer> GetHumanPeers() const override { return Peers; }
    // The first peer with this id decides. An id that no peer holds returns false and leaves team
    // untouched.
    bool FindTeamOfHost(uint16 hostId, int32& team) const override
    {
        for (const GChatPeer& peer : Peers)
            if (peer.HostId == hostId)
            {
                team = peer.Team;
                return true;
            }
        return false;
    }
    uint16 GetHostId() const override { return HostOfGame; }
    // There is no lobby client in these tests, so nothing sent by that way could show up in Out.
    GLobbyClient* GetLobby() override { return nullptr; }
    void SendChatTo(uint16 hostId, const std::vector<uint8>& message) override
    {
        Out.push_back({"host " + std::to_string(hostId), message});
    }
    void BroadcastChat(const std::vector<uint8>& message) override { Out.push_back({"broadcast", message}); }
    // Names must match LanPlayers exactly. For an unknown name nothing is recorded and the caller
    // gets false, as with "dan" in the LAN test below.
    bool SendChatToPlayer(const std::u16string& name, const std::vector<uint8>& message) override
    {
        if (std::find(LanPlayers.begin(), LanPlayers.end(), name) == LanPlayers.end())
            return false;
        Out.push_back({"player " + ChatUtf16ToUtf8(name), message});
        return true;
    }
    bool HasChatListener() const override { return Listener; }
    void GameChatChanged(const GChatLine& latest) override { GameShown.push_back(latest); }
    void LobbyChatChanged() override { ++LobbyChanges; }

    // Labels come back in the order of sending, so one comparison checks who was reached, how
    // often and in what order.
    std::vector<std::string> Destinations() const
    {
        std::vector<std::string> out;
        for (const Sent& sent : Out)
            out.push_back(sent.To);
        return out;
    }
};

std::string ChatTestUtf8(const std::u16string& text) { return ChatUtf16ToUtf8(text); }

// Puts the number of the kind before the text, as in "4 <ann> attack". In the expected strings 0
// is an ordinary line, 1 a private one, 3 a notice and 4 a team line.
std::vector<std::string> ChatTestLines(const std::deque<GChatLine>& lines)
{
    std::vector<std::string> out;
    for (const GChatLine& line : lines)
        out.push_back(std::to_string(line.Kind) + " " + ChatTestUtf8(line.Text));
    return out;
}
} // namespace

// The payload is 12 bytes and the packet header adds the other 16. The first word is the size of
// the text with its NUL, (2 + 1) x 2 = 6, low byte first; the kind sits at offset 4 and is 0 here.
TEST(ChatTest, ATwoCharacterLineIsATwentyEightByteDatagram)
{
    GChatWire message;
    message.Line = u"hi";
    const std::vector<uint8> bytes = message.Encode();
    EXPECT_EQ(GChatWire::kPacketHeaderBytes + bytes.size(), 28u);
    const std::vector<uint8> expected = {6, 0, 0, 0, 0, 0, 'h', 0, 'i', 0, 0, 0};
    EXPECT_EQ(bytes, expected);
}

TEST(ChatTest, PrivateLineBytesAndReadBack)
{
    GChatWire message;
    message.Kind = GChatKind::Private;
    message.Recipient = u"bo";
    message.Line = u"*a* x";
    const std::vector<uint8> bytes = message.Encode();
    // For "bo" and "*a* x" this is (2 + 5 + 3) x 2 = 20 bytes. The recipient travels as a field of
    // its own beside the finished line, so a receiver can tell whether the line is meant for it.
    EXPECT_EQ(LoadU16(bytes.data()), (2 + 5 + 3) * 2) << "(name + line + 3) x 2";
    GChatWire back;
    ASSERT_TRUE(GChatWire::Decode(bytes.data(), uint32(bytes.size()), back));
    EXPECT_EQ(back.Kind, GChatKind::Private);
    EXPECT_EQ(back.Recipient, u"bo");
    EXPECT_EQ(back.Line, u"*a* x");
}

// The first three altered copies start from a valid 14-byte message and change a single word, so
// each refusal has one cause.
TEST(ChatTest, DamagedMessagesAreRefused)
{
    GChatWire good;
    good.Line = u"abc";
    const std::vector<uint8> bytes = good.Encode();
    struct Case
    {
        const char* Name;
        std::vector<uint8> Bytes;
    };
    // The true size is (3 + 1) x 2 = 8; 200 claims far more than the bytes that follow.
    std::vector<uint8> longSize = bytes;
    StoreU16(longSize.data(), 200);
    // Overwrites the closing NUL and leaves the size right, so only the missing terminator is
    // wrong.
    std::vector<uint8> noNul = bytes;
    StoreU16(noNul.data() + noNul.size() - 2, 'x');
    std::vector<uint8> badKind = bytes;
    StoreU16(badKind.data() + 4, 2);
    // Six zero bytes stand for the leading fields, which makes the kind 0, a valid one. The size
    // counts 1,001 characters and the NUL, 2,004 bytes, and agrees with what is appended, so only
    // the length of the line is at fault.
    std::vector<uint8> tooLong(6);
    StoreU16(tooLong.data(), uint16(2 * 1002));
    for (int i = 0; i < 1001; ++i)
        tooLong.push_back('a'), tooLong.push_back(0);
    tooLong.push_back(0), tooLong.push_back(0);
    const Case cases[] = {
        {"short of its fields", {6, 0, 0}},
        {"size beyond the message", longSize},
        {"no NUL", noNul},
        {"unknown kind", badKind},
        {"1,001 characters", tooLong},
    };
    for (const Case& entry : cases)
    {
        GChatWire out;
        EXPECT_FALSE(GChatWire::Decode(entry.Bytes.data(), uint32(entry.Bytes.size()), out)) << entry.Name;
    }
}

TEST(ChatTest, LineFormatsOfChatTeamAndPrivate)
{
    FakeChatRouter router;
    router.Peers = {{2, 1}, {3, 2}};
    router.HostOfGame = 2;
    GChat chat(router);
    // The second argument chooses the list for the echo: false is the game's, true the lobby's.
    chat.SendChat(u"hello", false);
    chat.SendChat(u"/team   attack", false);
    // Runs of blanks around the name are skipped, but the blank inside "see you" is part of the
    // text and stays.
    chat.SendChat(u"/msg   bob   see you", false);
    EXPECT_EQ(ChatTestLines(chat.GetGameLines()),
              (std::vector<std::string>{"0 <ann> hello", "4 <ann> attack", "1 -> *bob* see you"}));
    ASSERT_EQ(router.GameShown.size(), 3u);
    // A client writes chat and team lines to the host; the private line
    // goes to its recipient only.
    EXPECT_EQ(router.Destinations(), (std::vector<std::string>{"host 2", "host 2"}));
    // Out[1] is the team line. The command word is gone and the sender's name is already in the
    // text, so receivers show it as it comes.
    GChatWire sent;
    ASSERT_TRUE(GChatWire::Decode(router.Out[1].Bytes.data(), uint32(router.Out[1].Bytes.size()), sent));
    EXPECT_EQ(sent.Kind, GChatKind::Team);
    EXPECT_EQ(sent.Line, u"<ann> attack");
}

TEST(ChatTest, CommandsWithoutTheirPartsDoNothing)
{
    FakeChatRouter router;
    router.Peers = {{2, 1}};
    GChat chat(router);
    // Covers empty text and both commands followed by blanks alone. Not even an echo may appear.
    for (const char16_t* text : {u"", u"/msg ", u"/msg    ", u"/team ", u"/team    "})
        chat.SendChat(text, false);
    EXPECT_TRUE(chat.GetGameLines().empty());
    EXPECT_TRUE(router.Out.empty());
}

TEST(ChatTest, ALanPrivateLineReachesOnlyItsRecipient)
{
    FakeChatRouter ann, bob, cat;
    // Off line, a private line goes out through SendChatToPlayer, which knows only the names in
    // LanPlayers.
    ann.Online = false;
    ann.LanPlayers = {u"bob", u"cat"};
    bob.Name = u"bob";
    cat.Name = u"cat";
    GChat annChat(ann), bobChat(bob), catChat(cat);
    bob.Listener = cat.Listener = false;
    annChat.SendChat(u"/msg bob psst", true);
    ASSERT_EQ(ann.Destinations(), std::vector<std::string>{"player bob"});
    EXPECT_EQ(ChatTestLines(annChat.GetLobbyLines()), std::vector<std::string>{"1 -> *bob* psst"});

    // This refers into ann.Out, so it must not be used after another send is recorded: the vector
    // may move its elements.
    const std::vector<uint8>& bytes = ann.Out[0].Bytes;
    // kBroadcastSender takes the place of a host id. Bob's router has no peers at all, yet the
    // line is accepted.
    bobChat.ReceiveChat(GChat::kBroadcastSender, bytes.data(), uint32(bytes.size()));
    EXPECT_EQ(ChatTestLines(bobChat.GetLobbyLines()), std::vector<std::string>{"1 *ann* psst"});
    // Even were it delivered to another instance, it shows nothing there.
    catChat.ReceiveChat(GChat::kBroadcastSender, bytes.data(), uint32(bytes.size()));
    // The message names bob as recipient and this chat's player is cat, so neither the list nor
    // the change counter moves.
    EXPECT_TRUE(catChat.GetLobbyLines().empty());
    EXPECT_EQ(cat.LobbyChanges, 0);

    // A name nobody on the network has: nothing sent, only the echo.
    annChat.SendChat(u"/msg dan hi", true);
    EXPECT_EQ(ann.Out.size(), 1u);
}

TEST(ChatTest, LanLobbyLinesAreBroadcast)
{
    FakeChatRouter ann, bob;
    bob.Name = u"bob";
    GChat annChat(ann), bobChat(bob);
    annChat.SendChat(u"anyone?", true);
    ASSERT_EQ(ann.Destinations(), std::vector<std::string>{"broadcast"});
    bobChat.ReceiveChat(GChat::kBroadcastSender, ann.Out[0].Bytes.data(), uint32(ann.Out[0].Bytes.size()));
    // Bob's Listener is still true here, yet an ordinary broadcast line goes to the lobby list.
    EXPECT_EQ(ChatTestLines(bobChat.GetLobbyLines()), std::vector<std::string>{"0 <ann> anyone?"});
    EXPECT_EQ(bob.LobbyChanges, 1);
}

TEST(ChatTest, TeamLinesOfTeamZeroStayLocal)
{
    FakeChatRouter client;
    client.Team = 0;
    // The peers carry the same team number 0 as the sender, which must not make them partners. The
    // echo is still shown.
    client.Peers = {{1, 0}, {3, 0}};
    GChat chat(client);
    chat.SendChat(u"/team secret", false);
    EXPECT_TRUE(client.Out.empty());
    EXPECT_EQ(ChatTestLines(chat.GetGameLines()), std::vector<std::string>{"4 <ann> secret"});

    FakeChatRouter host;
    host.Host = true;
    host.Team = 0;
    host.Peers = {{2, 0}, {3, 0}};
    GChat hostChat(host);
    hostChat.SendChat(u"/team secret", false);
    EXPECT_TRUE(host.Out.empty()) << "team 0 has no partners";
}

TEST(ChatTest, TheHostSendsTeamLinesToItsTeamAndPassesLinesOn)
{
    FakeChatRouter host;
    host.Host = true;
    host.Team = 1;
    host.Peers = {{2, 1}, {3, 2}, {4, 1}};
    GChat chat(host);
    chat.SendChat(u"/team go", false);
    EXPECT_EQ(host.Destinations(), (std::vector<std::string>{"host 2", "host 4"}));
    // Cleared between steps so that each check sees only the sends of its own line.
    host.Out.clear();
    chat.SendChat(u"all", false);
    EXPECT_EQ(host.Destinations(), (std::vector<std::string>{"host 2", "host 3", "host 4"}));
    host.Out.clear();

    // A team line from host 3 (team 2): passed to team 2 only (nobody else
    // here), not shown on the host of team 1.
    GChatWire team;
    team.Kind = GChatKind::Team;
    team.Line = u"<cat> flank";
    const std::vector<uint8> bytes = team.Encode();
    chat.ReceiveChat(3, bytes.data(), uint32(bytes.size()));
    // Host 3 is the only member of team 2, so an empty Out also shows that a line is not returned
    // to its sender.
    EXPECT_TRUE(host.Out.empty());
    // Still the host's own two lines, "go" and "all".
    EXPECT_EQ(chat.GetGameLines().size(), 2u);
    // An ordinary line from host 2 goes on to 3 and 4, unchanged, and shows.
    GChatWire line;
    line.Line = u"<bob> hi";
    const std::vector<uint8> lineBytes = line.Encode();
    chat.ReceiveChat(2, lineBytes.data(), uint32(lineBytes.size()));
    EXPECT_EQ(host.Destinations(), (std::vector<std::string>{"host 3", "host 4"}));
    // The host forwards the received bytes as they are; the name in front was written by the
    // sender, not by the host.
    EXPECT_EQ(host.Out[0].Bytes, lineBytes);
    EXPECT_EQ(ChatTestLines(chat.GetGameLines()).back(), "0 <bob> hi");
    // A host id that holds no slot is refused.
    chat.ReceiveChat(9, lineBytes.data(), uint32(lineBytes.size()));
    EXPECT_EQ(chat.GetGameLines().size(), 3u);
}

TEST(ChatTest, ACoopTeamLineIsAnOrdinaryLine)
{
    FakeChatRouter client;
    client.Coop = true;
    client.Peers = {{1, 1}};
    GChat chat(client);
    chat.SendChat(u"/team together", false);
    ASSERT_EQ(client.Out.size(), 1u);
    GChatWire sent;
    ASSERT_TRUE(GChatWire::Decode(client.Out[0].Bytes.data(), uint32(client.Out[0].Bytes.size()), sent));
    // In a coop game /team only strips the command: the line travels as an ordinary one.
    EXPECT_EQ(sent.Kind, GChatKind::Line);
    EXPECT_EQ(sent.Line, u"<ann> together");
}

TEST(ChatTest, LinesAreCutAndListsKeepTheLastTwoHundred)
{
    FakeChatRouter router;
    router.Peers = {{2, 1}};
    GChat chat(router);
    chat.SendChat(std::u16string(1500, u'x'), false);
    ASSERT_EQ(chat.GetGameLines().size(), 1u);
    // The "<ann> " in front counts towards the limit, so fewer than kMaxCharacters of the typed
    // text survive.
    EXPECT_EQ(chat.GetGameLines().back().Text.size(), GChatWire::kMaxCharacters);
    GChatWire sent;
    ASSERT_TRUE(GChatWire::Decode(router.Out[0].Bytes.data(), uint32(router.Out[0].Bytes.size()), sent));
    EXPECT_EQ(sent.Line.size(), GChatWire::kMaxCharacters);
    for (int i = 0; i < 250; ++i)
        chat.SendChat(u"line " + std::u16string(1, char16_t(u'0' + i % 10)), false);
    EXPECT_EQ(chat.GetGameLines().size(), GChat::kMaxLines);
    EXPECT_EQ(ChatTestUtf8(chat.GetGameLines().back().Text), "<ann> line 9");
}

TEST(ChatTest, LobbyEventsBecomeLinesAndNotices)
{
    FakeChatRouter router;
    router.Mode = 2;
    router.Listener = false;
    GChat chat(router);
    chat.OnLobbyChat(2, "qzr", "", "");
    chat.OnLobbyChat(9, "qzr", "bob", "");
    chat.OnLobbyChat(10, "qzr", "bob", "");
    chat.OnLobbyChat(6, "qzr", "bob", "h\xC3\xA9");
    chat.OnLobbyChat(6, "other", "bob", "elsewhere");
    chat.OnLobbyChat(3, "qzr", "", "");
    chat.OnLobbyChat(4, "qzr", "", "");
    chat.OnLobbyChat(5, "qzr", "", "");
    chat.OnLobbyChat(7, "qzr", "bob", "");
    chat.OnLobbyChat(17, "", "bob", "psst");
    // Ten events leave eight lines; the text from channel "other", which was not joined, is among
    // those that leave none. The accented letter arrives as UTF-8, is stored as UTF-16 and must
    // come back as the same two bytes.
    EXPECT_EQ(ChatTestLines(chat.GetLobbyLines()), (std::vector<std::string>{
                                               "3 * Joined channel qzr",
                                               "3 * bob joined the qzr channel",
                                               "3 * bob left the qzr channel",
                                               "0 <bob> h\xC3\xA9",
                                               "3 * Cannot join channel qzr: channel is password protected",
                                               "3 * Cannot join channel qzr: invalid password",
                                               "3 * Left channel qzr",
                                               "1 *bob* psst",
                                           }));
    // The same event 17 now goes to the game list. That list holds nothing else, so none of the
    // earlier notices went there.
    router.Listener = true;
    chat.OnLobbyChat(17, "", "bob", "in game");
    EXPECT_EQ(ChatTestLines(chat.GetGameLines()), std::vector<std::string>{"1 *bob* in game"});
}

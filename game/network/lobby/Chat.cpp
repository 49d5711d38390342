/*
 * Turns what a player types into chat messages, delivers them to the right peers, and files
 * incoming ones in two bounded lists. SendChat picks the route: through the host once a game is
 * online, otherwise over the lobby server in internet mode or as a local broadcast; private lines
 * take a route of their own. GChatWire packs and checks the bytes for everything but the lobby
 * server. In a game a client writes to the host alone, and ReceiveChat on the host forwards the
 * line to the other players but not back to its author, so SendChat must add the author's own
 * copy.
 */
#include "game/network/lobby/Chat.h"

#include "core/base/ByteOrder.h"
#include "core/base/Logger.h"
#include "game/network/lobby/LobbyClient.h"
#include "core/io/NetworkDoor.h"

namespace
{
// The limit counts UTF-16 units, not visible characters: a character stored as a surrogate pair
// uses two of the 1,000.
std::u16string CutChatLine(const std::u16string& text)
{
    return text.size() > GChatWire::kMaxCharacters ? text.substr(0, GChatWire::kMaxCharacters) : text;
}

// Writes each unit low byte first, whatever the machine's own byte order, and ends with a two-byte
// NUL. "Hi" becomes 48 00 69 00 00 00.
void PutChatText(std::vector<uint8>& out, const std::u16string& text)
{
    for (char16_t unit : text)
    {
        out.push_back(uint8(unit));
        out.push_back(uint8(unit >> 8));
    }
    out.push_back(0);
    out.push_back(0);
}

// Reads a NUL-terminated UTF-16 text from data[at, end); false when it has
// no NUL or runs past kMaxCharacters.
bool TakeChatText(const uint8* data, uint32 end, uint32& at, std::u16string& out)
{
    out.clear();
    while (at + 2 <= end)
    {
        // The NUL is tested before the length, so a text of exactly 1,000 units and its NUL
        // passes, while a 1,001st unit is refused. On success the position is just behind the NUL,
        // where Decode goes on to read the next text.
        const char16_t unit = char16_t(LoadU16(data + at));
        at += 2;
        if (unit == 0)
            return true;
        if (out.size() >= GChatWire::kMaxCharacters)
            return false;
        out.push_back(unit);
    }
    return false;
}

bool StartsWithChat(const std::u16string& text, const char16_t* prefix)
{
    // A text shorter than the prefix compares as unequal, so no length check is needed first. The
    // comparison is case-sensitive.
    return text.compare(0, std::char_traits<char16_t>::length(prefix), prefix) == 0;
}

size_t SkipChatSpaces(const std::u16string& text, size_t at)
{
    while (at < text.size() && text[at] == u' ')
        ++at;
    return at;
}
} // namespace

std::string ChatUtf16ToUtf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32 point = text[i];
        // A high surrogate followed by a low one is joined and the index moves past both: D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The test for a following unit comes
        // first, so a high surrogate at the very end takes the replacement branch below.
        if (point >= 0xD800 && point <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            point = 0x10000 + ((point - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (point >= 0xD800 && point <= 0xDFFF)
            point = 0xFFFD;
        if (point < 0x80)
            out += char(point);
        else if (point < 0x800)
        {
            out += char(0xC0 | point >> 6);
            out += char(0x80 | (point & 0x3F));
        }
        else if (point < 0x10000)
        {
            // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
            out += char(0xE0 | point >> 12);
            out += char(0x80 | (point >> 6 & 0x3F));
            out += char(0x80 | (point & 0x3F));
        }
        else
        {
            out += char(0xF0 | point >> 18);
            out += char(0x80 | (point >> 12 & 0x3F));
            out += char(0x80 | (point >> 6 & 0x3F));
            out += char(0x80 | (point & 0x3F));
        }
    }
    return out;
}

// Starts with six zero bytes and fills in the size and kind once the data is complete; bytes 2 and
// 3 stay 0. Texts are cut again here because SendChat puts names in front of a line that may
// already have the full length.
std::vector<uint8> GChatWire::Encode() const
{
    std::vector<uint8> out(kFieldBytes, 0);
    if (Kind == GChatKind::Private)
    {
        out.push_back(0);
        out.push_back(0);
        PutChatText(out, CutChatLine(Recipient));
    }
    PutChatText(out, CutChatLine(Line));
    // The size leaves out the six field bytes: the line "Hi" stores 6 in a message of 12 bytes.
    // Even two texts of full length give 4,006 bytes, which fits 16 bits.
    StoreU16(out.data(), uint16(out.size() - kFieldBytes));
    StoreU16(out.data() + 4, uint16(Kind));
    return out;
}

// The result can be partly filled when this returns false, so callers must not use it then. Bytes
// behind the stated data size are tolerated and ignored.
bool GChatWire::Decode(const uint8* bytes, uint32 size, GChatWire& out)
{
    if (size < kFieldBytes)
        return false;
    const uint32 dataSize = LoadU16(bytes);
    const uint32 kind = LoadU16(bytes + 4);
    // The subtraction cannot wrap, since the size was just checked to be at least kFieldBytes.
    // Further reads are bounded by the stated data size, not by the bytes received.
    if (dataSize > size - kFieldBytes || dataSize > kMaxDataBytes)
        return false;
    if (kind != GChatKind::Line && kind != GChatKind::Private && kind != GChatKind::Notice && kind != GChatKind::Team)
        return false;
    const uint8* data = bytes + kFieldBytes;
    uint32 at = 0;
    out.Kind = int32(kind);
    out.Recipient.clear();
    if (kind == GChatKind::Private)
    {
        // A private message's data opens with a zero word; the recipient's name starts behind it,
        // at offset 2.
        if (dataSize < 2 || LoadU16(data) != 0)
            return false;
        at = 2;
        if (!TakeChatText(data, dataSize, at, out.Recipient))
            return false;
    }
    return TakeChatText(data, dataSize, at, out.Line);
}

void GChat::AddGameLine(const std::u16string& text, int32 kind)
{
    GameLines.push_back({CutChatLine(text), kind});
    // The oldest lines go first, after the new one is in, so the reference handed to the router
    // below is the line just added.
    while (GameLines.size() > kMaxLines)
        GameLines.pop_front();
    Router.GameChatChanged(GameLines.back());
}

void GChat::AddLobbyLine(const std::u16string& text, int32 kind)
{
    LobbyLines.push_back({CutChatLine(text), kind});
    while (LobbyLines.size() > kMaxLines)
        LobbyLines.pop_front();
    Router.LobbyChatChanged();
}

// Handles "/msg name text", then "/team text", then ordinary lines. A private line is finished in
// its own branch and never reaches the team and broadcast code further down.
void GChat::SendChat(const std::u16string& typed, bool fromLobby)
{
    if (typed.empty())
        return;
    const std::u16string text = CutChatLine(typed);
    const std::u16string own = Router.GetPlayerName();
    // Decides which list shows the line and whether it goes to the players of the game. The lobby
    // form's chat stays out of the game even while one is online.
    const bool inGame = !fromLobby && Router.IsOnline();
    GLobbyClient* lobby = Router.GetMode() == 2 ? Router.GetLobby() : nullptr;

    if (StartsWithChat(text, u"/msg "))
    {
        const size_t nameStart = SkipChatSpaces(text, 5);
        // Without a space behind the name the search finds nothing, and the name runs to the end
        // of the text. For "/msg bob hi" the name spans 5 to 8 and the line starts at 9; with only
        // spaces behind "/msg" both ends meet and nothing is sent.
        const size_t nameEnd = std::min(text.find(u' ', nameStart), text.size());
        if (nameEnd == nameStart)
            return;
        const std::u16string name = text.substr(nameStart, nameEnd - nameStart);
        const std::u16string line = text.substr(SkipChatSpaces(text, nameEnd));
        const std::u16string echo = u"-> *" + name + u"* " + line;
        if (inGame)
            AddGameLine(echo, GChatKind::Private);
        else
            AddLobbyLine(echo, GChatKind::Private);
        // In internet mode a private line goes through the lobby server even during a game, as a
        // name and a line without decoration; OnLobbyChat adds the "*name*" on arrival. On the
        // local network the sender's name has to travel inside the line.
        if (Router.GetMode() == 2)
        {
            if (lobby != nullptr && lobby->IsConnected())
                lobby->PrivateMessage(ChatUtf16ToUtf8(name).c_str(), ChatUtf16ToUtf8(line).c_str());
            return;
        }
        GChatWire message;
        message.Kind = GChatKind::Private;
        message.Recipient = name;
        message.Line = u"*" + own + u"* " + line;
        if (!Router.SendChatToPlayer(name, message.Encode()))
            GLogger::Message(1, "Chat: no player named \"%s\" on the local network", ChatUtf16ToUtf8(name).c_str());
        return;
    }

    bool team = false;
    std::u16string line = text;
    if (StartsWithChat(text, u"/team "))
    {
        line = text.substr(SkipChatSpaces(text, 6));
        if (line.empty())
            return;
        // A co-operative game has one team: its team line is an ordinary one.
        team = !Router.IsCoop();
    }
    GChatWire message;
    message.Kind = team ? GChatKind::Team : GChatKind::Line;
    message.Line = u"<" + own + u"> " + line;

    if (inGame)
    {
        const std::vector<uint8> bytes = message.Encode();
        const int32 ownTeam = Router.GetLocalTeam();
        if (Router.IsHost())
        {
            // Team 0 counts as no team, so two players who both have 0 do not hear each other's
            // team lines. A client applies the same rule below by not sending such a line to the
            // host.
            for (const GChatPeer& peer : Router.GetHumanPeers())
                if (!team || (peer.Team != 0 && peer.Team == ownTeam))
                    Router.SendChatTo(peer.HostId, bytes);
        }
        else if (!team || ownTeam != 0)
            Router.SendChatTo(Router.GetHostId(), bytes);
        AddGameLine(message.Line, message.Kind);
        return;
    }
    if (Router.GetMode() == 2)
    {
        // The lobby's channel echoes the line back to every member.
        if (lobby != nullptr && lobby->IsConnected())
            lobby->ChannelMessage(kChannel, ChatUtf16ToUtf8(text).c_str());
        return;
    }
    Router.BroadcastChat(message.Encode());
}

void GChat::ReceiveChat(uint16 senderHostId, const uint8* bytes, uint32 size)
{
    GChatWire message;
    if (!GChatWire::Decode(bytes, size, message))
    {
        GLogger::Message(0, "Chat: a damaged chat message from host %u was refused", unsigned(senderHostId));
        return;
    }
    if (message.Kind == GChatKind::Private)
    {
        // Private lines are filtered by name and leave before the slot check, so they also work
        // between players who share no game.
        if (message.Recipient != Router.GetPlayerName())
            return;
        if (Router.HasChatListener())
            AddGameLine(message.Line, GChatKind::Private);
        else
            AddLobbyLine(message.Line, GChatKind::Private);
        return;
    }
    // The broadcast id belongs to no slot, so this must come before the team lookup, which would
    // refuse it.
    if (senderHostId == kBroadcastSender)
    {
        AddLobbyLine(message.Line, message.Kind);
        return;
    }
    int32 senderTeam = 0;
    if (!Router.FindTeamOfHost(senderHostId, senderTeam))
    {
        GLogger::Message(0, "Chat: a chat message from host %u, which holds no slot, was refused", unsigned(senderHostId));
        return;
    }
    const bool team = message.Kind == GChatKind::Team;
    if (Router.IsHost())
    {
        // The bytes are passed on unchanged. The author is skipped because SendChat already listed
        // the line there.
        const std::vector<uint8> forward(bytes, bytes + size);
        for (const GChatPeer& peer : Router.GetHumanPeers())
            if (peer.HostId != senderHostId && (!team || peer.Team == senderTeam))
                Router.SendChatTo(peer.HostId, forward);
    }
    // The host shows a team line of its own team only; a client hears
    // every line through the host, which sent it team lines of its team only
    // (the sender field then names the host, not the line's author).
    if (team && Router.IsHost() && senderTeam != Router.GetLocalTeam())
        return;
    AddGameLine(message.Line, message.Kind);
}

void GChat::OnLobbyChat(int32 code, const char* channel, const char* user, const char* text)
{
    const std::u16string channelText = NetworkDoor::Utf8ToUtf16(channel != nullptr ? channel : "");
    const std::u16string userText = NetworkDoor::Utf8ToUtf16(user != nullptr ? user : "");
    const std::u16string lineText = NetworkDoor::Utf8ToUtf16(text != nullptr ? text : "");
    // Private lines are taken before the channel check because the lobby client reports them with
    // an empty channel name.
    if (code == GLobbyListener::ChatPrivate)
    {
        const std::u16string line = u"*" + userText + u"* " + lineText;
        if (Router.HasChatListener())
            AddGameLine(line, GChatKind::Private);
        else
            AddLobbyLine(line, GChatKind::Private);
        return;
    }
    if (channel == nullptr || std::string(channel) != kChannel)
        return;
    std::u16string notice;
    switch (code)
    {
    case GLobbyListener::ChatJoined: notice = u"Joined channel " + channelText; break;
    case GLobbyListener::ChatProtected: notice = u"Cannot join channel " + channelText + u": channel is password protected"; break;
    case GLobbyListener::ChatBadPassword: notice = u"Cannot join channel " + channelText + u": invalid password"; break;
    case GLobbyListener::ChatLeft: notice = u"Left channel " + channelText; break;
    case GLobbyListener::ChatUserJoined: notice = userText + u" joined the " + channelText + u" channel"; break;
    case GLobbyListener::ChatUserLeft: notice = userText + u" left the " + channelText + u" channel"; break;
    // A spoken line is added at once and returns; the other handled codes only build a notice,
    // which gets its "* " mark after the switch.
    case GLobbyListener::ChatMessage: AddLobbyLine(u"<" + userText + u"> " + lineText, GChatKind::Line); return;
    default: return;
    }
    AddLobbyLine(u"* " + notice, GChatKind::Notice);
}

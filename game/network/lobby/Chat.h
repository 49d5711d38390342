#pragma once
// Chat in the lobby, in the game-settings forms and in the game: turning a
// typed line into chat messages for the right peers, taking them in, and
// the two chat lists (the lobby's and the game's) the forms show.
//
// The chat message is game message 11. Its bytes after the transport's
// 16-byte packet header (GChatWire) are:
//   u16 size of the data from the kind on, u16 0, u16 kind (0 chat line,
//   1 private line, 3 lobby notice, 4 team line), then the data: the line
//   (UTF-16, NUL-terminated); for a private line u16 0, the recipient's
//   name and the line, each UTF-16 and NUL-terminated.
//
// GChat is independent of the transport: it talks to the multiplayer
// object through GChatRouter, which knows the slots, the teams and the
// sockets, and tells the listeners.
//
// Differences from the obvious port, on purpose:
// - A line is cut to 1,000 characters when sent, and one longer than that
//   is refused when received, like every other damaged message.
// - A private line on the local network goes only to its recipient's
//   address, never to every instance.
// - Each chat list keeps the last 200 lines.
// - A chat message from a host id that holds no slot is refused.

#include <deque>
#include <string>
#include <vector>

#include "platform/Types.h"

class GLobbyClient;

// One line of a chat list.
struct GChatLine
{
    std::u16string Text;
    int32 Kind = 0;
};

namespace GChatKind
{
enum : int32
{
    Line = 0,
    Private = 1,
    Notice = 3,
    Team = 4,
};
}

// A chat message's bytes after the packet header.
struct GChatWire
{
    static constexpr uint32 kPacketHeaderBytes = 16; // the transport's, before these
    static constexpr uint32 kFieldBytes = 6;         // size, 0, kind
    static constexpr uint32 kMaxCharacters = 1000;
    // The data area a message may carry: two texts of the longest line.
    static constexpr uint32 kMaxDataBytes = 2 + 2 * 2 * (kMaxCharacters + 1);

    int32 Kind = 0;
    std::u16string Recipient; // private lines only
    std::u16string Line;

    // The bytes of this message (lines already cut to kMaxCharacters).
    std::vector<uint8> Encode() const;
    // Reads one message; false for bytes that are no chat message.
    static bool Decode(const uint8* bytes, uint32 size, GChatWire& out);
};

// One other human player of the game as the chat needs it.
struct GChatPeer
{
    uint16 HostId = 0;
    int32 Team = 0;
};

// What the chat needs of the multiplayer object; it implements this.
class GChatRouter
{
public:
    virtual ~GChatRouter() = default;
    // 0 local network, 2 internet.
    virtual int32 GetMode() const = 0;
    // The transport is online: a game or its setup.
    virtual bool IsOnline() const = 0;
    virtual bool IsHost() const = 0;
    virtual bool IsCoop() const = 0;
    virtual std::u16string GetPlayerName() const = 0;
    virtual int32 GetLocalTeam() const = 0;
    // The other human slots (the host's and the clients').
    virtual std::vector<GChatPeer> GetHumanPeers() const = 0;
    // The team of the slot a host id holds; false when it holds none.
    virtual bool FindTeamOfHost(uint16 hostId, int32& team) const = 0;
    // The host's id (the one a client writes to).
    virtual uint16 GetHostId() const = 0;
    // The lobby client; null outside internet mode.
    virtual GLobbyClient* GetLobby() = 0;

    // Message 11 with these bytes, guaranteed, to one host.
    virtual void SendChatTo(uint16 hostId, const std::vector<uint8>& message) = 0;
    // Message 11 to every instance on the local network (sender field -1).
    virtual void BroadcastChat(const std::vector<uint8>& message) = 0;
    // Message 11 to the local-network instance whose player has this name
    // only; false (nothing sent) when no such player is known.
    virtual bool SendChatToPlayer(const std::u16string& name, const std::vector<uint8>& message) = 0;

    // A chat listener (a settings form or the game view) is registered.
    virtual bool HasChatListener() const = 0;
    // The game chat list has a new last line: OnChatMessage.
    virtual void GameChatChanged(const GChatLine& latest) = 0;
    // The lobby chat list changed: OnChatChanged.
    virtual void LobbyChatChanged() = 0;
};

class GChat
{
public:
    static constexpr size_t kMaxLines = 200;
    static constexpr uint16 kBroadcastSender = 0xFFFF; // the sender field -1
    static constexpr const char* kChannel = "qzr";

    explicit GChat(GChatRouter& router) : Router(router) {}

    // A typed line; fromLobby for the lobby form's chat.
    void SendChat(const std::u16string& text, bool fromLobby);
    // A message 11 that arrived from senderHostId (kBroadcastSender for a
    // local-network broadcast); the bytes follow the packet header.
    void ReceiveChat(uint16 senderHostId, const uint8* bytes, uint32 size);
    // A chat event of the lobby client (its codes, UTF-8 texts).
    void OnLobbyChat(int32 code, const char* channel, const char* user, const char* text);

    const std::deque<GChatLine>& GetGameLines() const { return GameLines; }
    const std::deque<GChatLine>& GetLobbyLines() const { return LobbyLines; }

private:
    void AddGameLine(const std::u16string& text, int32 kind);
    void AddLobbyLine(const std::u16string& text, int32 kind);

    GChatRouter& Router;
    std::deque<GChatLine> GameLines, LobbyLines;
};

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ChatUtf16ToUtf8(const std::u16string& text);

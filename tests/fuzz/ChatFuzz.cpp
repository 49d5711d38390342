// libFuzzer target: chat messages from other machines and typed lines.
// Input: the sender's host id (2 bytes, 0xFFFF a local-network broadcast),
// one byte of flags (bit 0 host, bit 1 co-operative, bit 2 a chat listener,
// bit 3 internet mode), then the message's bytes after the packet header.
// Whatever they are, the message is refused or shown: never a read outside
// it, a line past 1,000 characters or a list past 200 lines; what the host
// passes on reads back as the same message. The same bytes, taken as a
// typed UTF-16 line, are sent too, and as texts of a lobby chat event.

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "game/network/lobby/Chat.h"

namespace
{
struct FuzzChatRouter : GChatRouter
{
    uint8 Flags = 0;
    std::vector<std::vector<uint8>> Sent;
    int32 GetMode() const override { return Flags & 8 ? 2 : 0; }
    bool IsOnline() const override { return true; }
    bool IsHost() const override { return Flags & 1; }
    bool IsCoop() const override { return Flags & 2; }
    std::u16string GetPlayerName() const override { return u"ann"; }
    int32 GetLocalTeam() const override { return 1; }
    std::vector<GChatPeer> GetHumanPeers() const override { return {{1, 1}, {2, 2}, {3, 0}}; }
    bool FindTeamOfHost(uint16 hostId, int32& team) const override
    {
        if (hostId < 1 || hostId > 3)
            return false;
        team = hostId == 3 ? 0 : hostId;
        return true;
    }
    uint16 GetHostId() const override { return 1; }
    GLobbyClient* GetLobby() override { return nullptr; }
    void SendChatTo(uint16, const std::vector<uint8>& message) override { Sent.push_back(message); }
    void BroadcastChat(const std::vector<uint8>& message) override { Sent.push_back(message); }
    bool SendChatToPlayer(const std::u16string&, const std::vector<uint8>& message) override
    {
        Sent.push_back(message);
        return true;
    }
    bool HasChatListener() const override { return Flags & 4; }
    void GameChatChanged(const GChatLine& latest) override
    {
        FUZZ_CHECK(latest.Text.size() <= GChatWire::kMaxCharacters);
    }
    void LobbyChatChanged() override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 1 << 16)
        return 0;
    FuzzChatRouter router;
    const uint16 sender = uint16(data[0] | data[1] << 8);
    router.Flags = data[2];
    GChat chat(router);
    const uint8_t* message = data + 3;
    const uint32 length = uint32(size - 3);

    GChatWire wire;
    if (GChatWire::Decode(message, length, wire))
    {
        FUZZ_CHECK(wire.Line.size() <= GChatWire::kMaxCharacters);
        FUZZ_CHECK(wire.Recipient.size() <= GChatWire::kMaxCharacters);
        GChatWire again;
        const std::vector<uint8> bytes = wire.Encode();
        FUZZ_CHECK(GChatWire::Decode(bytes.data(), uint32(bytes.size()), again));
        FUZZ_CHECK(again.Kind == wire.Kind && again.Line == wire.Line && again.Recipient == wire.Recipient);
    }
    for (int i = 0; i < 3; ++i)
        chat.ReceiveChat(sender, message, length);
    for (const std::vector<uint8>& forwarded : router.Sent)
    {
        GChatWire passed;
        FUZZ_CHECK(GChatWire::Decode(forwarded.data(), uint32(forwarded.size()), passed));
    }

    std::u16string typed;
    for (uint32 i = 0; i + 1 < length; i += 2)
        typed.push_back(char16_t(message[i] | message[i + 1] << 8));
    chat.SendChat(typed, router.Flags & 16);
    for (const std::vector<uint8>& sent : router.Sent)
    {
        GChatWire out;
        FUZZ_CHECK(GChatWire::Decode(sent.data(), uint32(sent.size()), out));
    }
    const std::string text(reinterpret_cast<const char*>(message), length);
    const std::string channel = router.Flags & 32 ? "qzr" : text.c_str();
    for (int32 code = 0; code <= 21; ++code)
        chat.OnLobbyChat(code, channel.c_str(), text.c_str(), text.c_str());
    FUZZ_CHECK(chat.GetGameLines().size() <= GChat::kMaxLines);
    FUZZ_CHECK(chat.GetLobbyLines().size() <= GChat::kMaxLines);
    for (const GChatLine& line : chat.GetLobbyLines())
        FUZZ_CHECK(line.Text.size() <= GChatWire::kMaxCharacters);
    return 0;
}

// libFuzzer target: the lobby client's reader. The client is brought to the
// state the first byte names (0 hello, 1 login, otherwise in the lobby)
// with well-formed messages, then handed the rest of the input as bytes
// from the server. Whatever they are, the client either handles them or
// refuses a damaged message and closes: never a stop, a read outside a
// message, or a list that passes its bound. The same bytes also go through
// the message reader alone, and every message it accepts writes back to
// exactly the bytes it was read from.

#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "game/network/lobby/LobbyClient.h"

namespace
{
struct QuietLobbyListener : GLobbyListener
{
    void OnLobbyError(int32) override {}
    void OnLobbyChat(int32, const char* a, const char* b, const char* c) override
    {
        FUZZ_CHECK(a != nullptr && b != nullptr && c != nullptr);
    }
    void OnLobbyLists(int32, const GLobbyUser*, const char* text) override { FUZZ_CHECK(text != nullptr); }
    void OnLobbyConnectResult(int32, const char*) override {}
    void OnLobbyGame(int32, const GLobbyGame* game, uint32) override
    {
        // A listed game's host is a lobby user name, never a cut field.
        FUZZ_CHECK(game == nullptr || (game->HostName.size() <= LobbyRecord::kHostNameMaxBytes &&
                                       gen::Utf8Length(game->HostName.c_str()) <= LobbyRecord::kHostNameMaxCharacters));
    }
    void OnLobbyAccounts(int32, const char*) override {}
};

struct StillLobbyClock : GLobbyClock
{
    uint32 NowMs() override { return 1000; }
};

void FeedLobbyMessage(GLobbyClient& client, gen::Data& message)
{
    gen::Buffer bytes;
    message.Write(bytes);
    client.TakeReceived(bytes.GetData(), bytes.GetLength());
    message.Clear();
}

void CheckReaderAlone(const uint8_t* data, size_t size)
{
    gen::Buffer source;
    if (!source.Append(data, uint32(size)))
        return;
    gen::Data message;
    for (;;)
    {
        const uint32 before = source.GetLength();
        std::vector<uint8> front(source.GetData(), source.GetData() + before);
        if (message.Read(source, true) != gen::ReadResult::Message)
            break;
        FUZZ_CHECK(message.GetCount() <= gen::Data::kMaxItems);
        gen::Buffer again;
        FUZZ_CHECK(message.Write(again));
        const uint32 taken = before - source.GetLength();
        FUZZ_CHECK(again.GetLength() == taken);
        FUZZ_CHECK(std::memcmp(again.GetData(), front.data(), taken) == 0);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > gen::Buffer::kLimit)
        return 0;
    CheckReaderAlone(data + 1, size - 1);

    QuietLobbyListener listener;
    StillLobbyClock clock;
    GLobbyClient client(listener, &clock);
    // The loopback discard port: nothing is pumped, so nothing is sent.
    client.SetServer("127.0.0.1", 9);
    client.Connect("qzr", "fuzz", "pw");
    gen::Data message;
    if (data[0] >= 1)
    {
        const uint32 one = 1;
        message.Pack("sns", "COMM", &one, "qzr=9");
        FeedLobbyMessage(client, message);
        message.Pack("s", "CLSD");
        FeedLobbyMessage(client, message);
        FUZZ_CHECK(client.GetState() == GLobbyClient::Login);
    }
    if (data[0] >= 2)
    {
        const uint32 timeout = 30;
        message.Pack("ssn", "LGNS", "welcome", &timeout);
        FeedLobbyMessage(client, message);
        FUZZ_CHECK(client.IsConnected());
    }
    client.TakeReceived(data + 1, uint32(size - 1));
    FUZZ_CHECK(client.GetUsers().size() <= GLobbyClient::kMaxUsers);
    FUZZ_CHECK(client.GetGames().size() <= GLobbyClient::kMaxGames);
    return 0;
}

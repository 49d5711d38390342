// Two machines meet over real UDP sockets: one process hosts a game,
// another joins it by address, both get ready on opposing teams, and the
// host starts the game. Each process prints "game start" when it has seen
// the start and exits 0, or exits 1 after ten seconds without it.
//
//   netgame host PORT
//   netgame client PORT [ADDRESS]        (ADDRESS defaults to 127.0.0.1)
//
// A host given PORT 0 hosts on a port the system finds free and prints
// "hosting on port N" first: checks running beside other programs on one
// machine cannot know a port that nothing else holds.
//
// Both run in the internet mode without a lobby: the host binds its port
// when it starts serving and announces nothing (a LAN host would broadcast
// on every interface), and the client's socket is left to the system's
// choice of port, so both processes run on one machine.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/network/MultiplayerGame.h"
#include "platform/Clock.h"
#include "tools/support/FreePortSocket.h"

namespace
{
constexpr uint32 kNetgameTimeoutMs = 10000;

int Usage()
{
    std::fprintf(stderr, "usage: netgame host PORT (0: a free one) | netgame client PORT [ADDRESS]\n");
    return 2;
}

// Pumps a little longer, so the last guaranteed messages are acknowledged.
void Linger(GMultiplayerGame& game, GNetworkSystem& system)
{
    const uint32 until = system.GetTimeMs() + 500;
    while (int32(until - system.GetTimeMs()) > 0)
    {
        game.Refresh();
        system.SleepMs(5);
    }
}

// The system's sockets and clock, its sockets bound to free ports.
class GFreePortSystem : public GNetworkSystem
{
public:
    std::unique_ptr<Platform::GDatagramSocket> CreateSocket() override { return GFreePortSocket::Create(BoundPort); }
    uint32 GetTimeMs() override { return GetSystemNetwork().GetTimeMs(); }
    void SleepMs(int milliseconds) override { GetSystemNetwork().SleepMs(milliseconds); }

    uint16 BoundPort = 0;
};

int RunHost(uint16 port)
{
    GFreePortSystem freePorts;
    GNetworkSystem& system = port == 0 ? freePorts : GetSystemNetwork();
    GMultiplayerGame game(u"Host", GMultiplayer::ModeInternet, GMultiplayer::kVersion, system,
                          port == 0 ? GNetwork::kDefaultPort : port);
    game.Reset();
    if (!game.CreateServer(u"Loopback", false))
    {
        std::fprintf(stderr, "netgame: could not host on port %d\n", int(port));
        return 1;
    }
    if (port == 0)
    {
        std::printf("hosting on port %d\n", int(freePorts.BoundPort));
        std::fflush(stdout);
    }
    GMultiplayerSettingsBlock settings = game.GetSettingsBlock();
    settings.SetMapName("loopback.map");
    game.SetGameSettings(settings);
    game.SetSlotTeam(0, 1);
    const uint32 start = system.GetTimeMs();
    while (int32(system.GetTimeMs() - start) < int32(kNetgameTimeoutMs))
    {
        game.Refresh();
        const GMultiplayerSlotRecord& joined = game.GetSlots()[1];
        const bool clientReady = (joined.Flags & GMultiplayerSlotRecord::FlagReady) != 0;
        if (clientReady && !game.IsHostReady())
            game.SetReady(true);
        if (game.CanStartGame())
        {
            game.StartGame();
            std::printf("game start\n");
            std::fflush(stdout);
            Linger(game, system);
            return 0;
        }
        system.SleepMs(5);
    }
    std::fprintf(stderr, "netgame: no ready client within %u ms\n", kNetgameTimeoutMs);
    return 1;
}

int RunClient(uint16 port, const char* address)
{
    GNetworkSystem& system = GetSystemNetwork();
    GMultiplayerGame game(u"Client", GMultiplayer::ModeInternet, GMultiplayer::kVersion, system, port);
    game.Reset();
    game.JoinServer(address);
    bool asked = false;
    const uint32 start = system.GetTimeMs();
    while (int32(system.GetTimeMs() - start) < int32(kNetgameTimeoutMs))
    {
        game.Refresh();
        const int32 slot = game.GetLocalSlot();
        if (!asked && slot < 8 && (game.GetLocalSlotFlags() & GMultiplayerSlotRecord::FlagHuman) != 0 &&
            !game.GetSettingsBlock().GetMapName().empty())
        {
            game.SetSlotTeam(slot, 2);
            game.SetReady(true);
            asked = true;
        }
        if (game.IsGameStarted())
        {
            std::printf("game start\n");
            std::fflush(stdout);
            Linger(game, system);
            return 0;
        }
        system.SleepMs(5);
    }
    std::fprintf(stderr, "netgame: no game start within %u ms\n", kNetgameTimeoutMs);
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    char* end = nullptr;
    const long port = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || port < 0 || port > 65535)
        return Usage();
    if (std::strcmp(argv[1], "host") == 0)
        return RunHost(uint16(port));
    if (std::strcmp(argv[1], "client") == 0 && port > 0)
        return RunClient(uint16(port), argc > 3 ? argv[3] : "127.0.0.1");
    return Usage();
}

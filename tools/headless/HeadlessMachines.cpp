#include "tools/headless/HeadlessMachines.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <random>
#include <sstream>

#include "game/network/FrameLink.h"
#include "game/network/MultiplayerGame.h"
#include "game/network/NetworkFrameExchange.h"
#include "platform/Clock.h"
#include "tools/support/FreePortSocket.h"

namespace
{
// One end of a pipe pair to the other process.
class GPipeLink : public GIFrameLink
{
public:
    GPipeLink(int readFd, int writeFd) : ReadFd(readFd), WriteFd(writeFd) {}
    bool Send(const uint8* data, uint32 size) override
    {
        while (size > 0)
        {
            const ssize_t done = write(WriteFd, data, size);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                return false;
            data += done;
            size -= uint32(done);
        }
        return true;
    }
    bool Receive(uint8* data, uint32 size) override
    {
        while (size > 0)
        {
            const ssize_t done = read(ReadFd, data, size);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                return false;
            data += done;
            size -= uint32(done);
        }
        return true;
    }

private:
    int ReadFd;
    int WriteFd;
};

// A UDP socket whose sending side is a poor link: datagrams are lost, held
// back and delayed from a seeded generator, and sent on later from the
// socket's own calls (the transport receives every frame).
class GPoorLinkSocket : public Platform::GDatagramSocket
{
public:
    GPoorLinkSocket(std::unique_ptr<Platform::GDatagramSocket> inner, const GPoorLinkOptions& options, uint64 seed,
                    std::function<uint32()> clock)
        : Inner(std::move(inner)), Options(options), Random(seed), Clock(std::move(clock))
    {
    }
    bool Bind(uint16 port) override { return Inner->Bind(port); }
    int32 SendTo(const Platform::GDatagramAddress& to, const uint8* data, uint32 size) override
    {
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        if (chance(Random) < Options.Loss)
            return int32(size);
        uint32 due = Clock() + Options.DelayMs;
        if (chance(Random) < Options.Reordering)
            due += 1 + uint32(Random() % Options.HoldBackMs);
        Waiting.push_back({due, to, std::vector<uint8>(data, data + size)});
        SendDue();
        return int32(size);
    }
    int32 Receive(uint8* buffer, uint32 capacity, Platform::GDatagramAddress& from) override
    {
        SendDue();
        return Inner->Receive(buffer, capacity, from);
    }
    int LastError() const override { return Inner->LastError(); }
    uint16 GetLocalPort() const override { return Inner->GetLocalPort(); }
    std::vector<Platform::GLocalInterface> GetLocalInterfaces() const override { return Inner->GetLocalInterfaces(); }

private:
    struct GHeldDatagram
    {
        uint32 Due;
        Platform::GDatagramAddress To;
        std::vector<uint8> Bytes;
    };
    void SendDue()
    {
        const uint32 now = Clock();
        for (auto it = Waiting.begin(); it != Waiting.end();)
        {
            if (int32(now - it->Due) < 0)
            {
                ++it;
                continue;
            }
            Inner->SendTo(it->To, it->Bytes.data(), uint32(it->Bytes.size()));
            it = Waiting.erase(it);
        }
    }
    std::unique_ptr<Platform::GDatagramSocket> Inner;
    GPoorLinkOptions Options;
    std::mt19937_64 Random;
    std::function<uint32()> Clock;
    std::deque<GHeldDatagram> Waiting;
};

// --network: the host's socket, bound to its port since the port was
// found free, so that no other process's socket can take the port before
// the host plays on it. The first machine's game takes it as its socket;
// the second machine closes its copy.
std::unique_ptr<Platform::GDatagramSocket> g_HostSocket;

// A socket bound before the game asked: binding the port it holds is done.
class GHeldPortSocket : public GWrappedDatagramSocket
{
public:
    explicit GHeldPortSocket(std::unique_ptr<Platform::GDatagramSocket> inner) : GWrappedDatagramSocket(std::move(inner)) {}
    bool Bind(uint16 port) override { return port == Inner->GetLocalPort() || Inner->Bind(port); }
};

// The second machine of a --peers run: runs in slot 1 and hands its lines
// back through the result pipe. Never returns.
[[noreturn]] void RunSecondMachine(const std::function<int(const Machine&, std::string&)>& run, int fromFirst,
                                   int toFirst, int result, Machine machine)
{
    GPipeLink link(fromFirst, toFirst);
    std::string lines;
    machine.Slot = 1;
    g_HostSocket.reset();
    if (machine.Networked)
    {
        machine.OwnDone = &toFirst;
        machine.PeerDone = fromFirst;
    }
    else
        machine.Link = &link;
    const int code = run(machine, lines);
    if (toFirst >= 0)
        close(toFirst);
    GPipeLink back(-1, result);
    const bool sent = back.Send(reinterpret_cast<const uint8*>(lines.data()), uint32(lines.size()));
    _exit(sent ? code : 1);
}

} // namespace

std::unique_ptr<Platform::GDatagramSocket> GHeadlessNetwork::CreateSocket()
{
    std::unique_ptr<Platform::GDatagramSocket> socket =
        g_HostSocket ? std::make_unique<GHeldPortSocket>(std::move(g_HostSocket)) : Platform::CreateUdpSocket();
    if (!socket || (Options.Loss <= 0 && Options.Reordering <= 0 && Options.DelayMs == 0))
        return socket;
    return std::make_unique<GPoorLinkSocket>(std::move(socket), Options, Seed++, [this] { return GetTimeMs(); });
}

uint32 GHeadlessNetwork::GetTimeMs()
{
    // Never 0: the transport reads 0 as "never".
    const auto elapsed = std::chrono::steady_clock::now() - Start;
    return 1 + uint32(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void GHeadlessNetwork::SleepMs(int milliseconds)
{
    Platform::SleepMs(milliseconds);
}

uint16 HoldHostSocket()
{
    g_HostSocket = Platform::CreateUdpSocket();
    if (!g_HostSocket || !g_HostSocket->Bind(0))
    {
        g_HostSocket.reset();
        return 0;
    }
    return g_HostSocket->GetLocalPort();
}

// Meets the other machine of a --network run: the first hosts the game
// (with the computers of the slot list), the second joins it; both return
// once the game has started on both. False (with a message) after too
// long a wait.
bool MeetOverNetwork(GMultiplayerGame& game, GNetworkSystem& system, const Machine& machine,
                     const std::vector<int32>& computers)
{
    const uint32 start = system.GetTimeMs();
    auto waitedTooLong = [&](const char* what) {
        if (system.GetTimeMs() - start < kHeadlessNetworkPatienceMs)
            return false;
        std::fprintf(stderr, "headless: machine %d: %s\n", int(machine.Slot), what);
        return true;
    };
    if (machine.Slot == 0)
    {
        if (!game.CreateServer(u"headless", false))
        {
            std::fprintf(stderr, "headless: cannot host on port %d\n", int(machine.Port));
            return false;
        }
        for (const int32 slot : computers)
            game.SetSlotType(slot, GMultiplayerGame::SlotComputer);
        while ((game.GetSlots()[1].Flags & GMultiplayerSlotRecord::FlagHuman) == 0)
        {
            if (waitedTooLong("nobody joined"))
                return false;
            game.Refresh();
            system.SleepMs(1);
        }
        game.StartGame();
        // Until the client has the start.
        const uint16 client = game.GetSlotHostId(1);
        while (game.GetTransport()->GetUnacknowledgedCount(client) > 0)
        {
            if (waitedTooLong("the start was not acknowledged"))
                return false;
            game.Refresh();
            system.SleepMs(1);
        }
        return true;
    }
    game.JoinServer("127.0.0.1");
    while (!game.IsGameStarted())
    {
        if (waitedTooLong("no game start"))
            return false;
        game.Refresh();
        system.SleepMs(1);
    }
    return true;
}

// A --network machine that has played its frames serves the other one's
// until that one has played its own.
void ServeUntilPeerDone(GNetworkFrameExchange& exchange, GNetworkSystem& system, const Machine& machine)
{
    if (machine.OwnDone != nullptr && *machine.OwnDone >= 0)
    {
        close(*machine.OwnDone);
        *machine.OwnDone = -1;
    }
    const uint32 start = system.GetTimeMs();
    while (system.GetTimeMs() - start < kHeadlessNetworkPatienceMs)
    {
        pollfd peer = {machine.PeerDone, POLLIN, 0};
        if (machine.PeerDone < 0 || poll(&peer, 1, 0) != 0)
            return;
        exchange.Refresh();
        system.SleepMs(1);
    }
}
// Both machines of a --peers run; this process is slot 0.
int RunTwoMachines(const std::function<int(const Machine&, std::string&)>& run, Machine machine)
{
    int toSecond[2], toFirst[2], result[2];
    if (pipe(toSecond) != 0 || pipe(toFirst) != 0 || pipe(result) != 0)
    {
        std::fprintf(stderr, "headless: cannot make the pipes\n");
        return 1;
    }
    std::fflush(nullptr);
    const pid_t second = fork();
    if (second < 0)
    {
        std::fprintf(stderr, "headless: cannot start the second machine\n");
        return 1;
    }
    if (second == 0)
    {
        close(toSecond[1]);
        close(toFirst[0]);
        close(result[0]);
        RunSecondMachine(run, toSecond[0], toFirst[1], result[1], machine);
    }
    close(toSecond[0]);
    close(toFirst[1]);
    close(result[1]);
    std::string lines;
    int code = 0;
    {
        GPipeLink link(toFirst[0], toSecond[1]);
        machine.Slot = 0;
        if (machine.Networked)
        {
            machine.OwnDone = &toSecond[1];
            machine.PeerDone = toFirst[0];
        }
        else
            machine.Link = &link;
        code = run(machine, lines);
    }
    // The second machine learns the game is over from the closed pipe.
    if (toSecond[1] >= 0)
        close(toSecond[1]);
    std::string theirs;
    char buffer[4096];
    for (ssize_t got; (got = read(result[0], buffer, sizeof(buffer))) != 0;)
    {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        theirs.append(buffer, size_t(got));
    }
    close(result[0]);
    close(toFirst[0]);
    int status = 0;
    while (waitpid(second, &status, 0) < 0 && errno == EINTR)
    {
    }
    std::fputs(lines.c_str(), stdout);
    // A host that left has fewer lines: the second machine's go on.
    if (machine.LeaveAt >= 0)
    {
        std::istringstream rest(theirs);
        std::string line;
        for (size_t n = 0; std::getline(rest, line); ++n)
            if (n >= size_t(std::count(lines.begin(), lines.end(), '\n')))
                std::printf("%s\n", line.c_str());
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        std::fprintf(stderr, "headless: the second machine failed\n");
        return 1;
    }
    // The state hashes must agree; the saved-state digests need not, as a
    // saved game also holds what is this machine's own (its camera).
    std::istringstream mine(lines), other(theirs);
    std::string a, b;
    for (;;)
    {
        const bool moreMine = bool(std::getline(mine, a));
        const bool moreOther = bool(std::getline(other, b));
        if (!moreMine && !moreOther)
            break;
        if (!moreMine && machine.LeaveAt >= 0)
            break;
        if (moreMine != moreOther || a.substr(0, a.find(' ', a.find(' ') + 1)) != b.substr(0, b.find(' ', b.find(' ') + 1)))
        {
            std::fprintf(stderr, "headless: the machines differ from \"%s\"\n", moreOther ? b.c_str() : "the end");
            return 1;
        }
    }
    return code;
}

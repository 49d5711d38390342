#pragma once
// The two machines of a headless --peers run: the second one in a forked
// process, joined to the first by pipes or over the game's own transport
// on 127.0.0.1 (optionally through a poor link), and the check that both
// printed the same state hashes.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/network/Network.h"
#include "platform/Datagram.h"

class GIFrameLink;
class GMultiplayerGame;
class GNetworkFrameExchange;

// A link of --network --loss: what it loses, holds back and delays.
struct GPoorLinkOptions
{
    double Loss = 0;
    double Reordering = 0;
    uint32 DelayMs = 0;
    // The most a datagram held back waits behind later ones.
    uint32 HoldBackMs = 50;
};

// What one machine of the run is: single player, or a slot of a network
// game linked to the other machine by pipes or over the network.
struct Machine
{
    int32 Slot = -1;
    GIFrameLink* Link = nullptr;
    // --network: the host's port on 127.0.0.1, the link's quality, the
    // pipe end this machine closes once it has played its frames and the
    // one that shows the other machine has (it keeps serving frames until
    // then).
    bool Networked = false;
    uint16 Port = 0;
    GPoorLinkOptions Poor;
    int* OwnDone = nullptr;
    int PeerDone = -1;
    // --host-leaves-at: the frame before which the first machine, the host,
    // leaves the game (-1: it stays).
    int32 LeaveAt = -1;
    bool IsPeer() const { return Link != nullptr || Networked; }
};

// The longest a --network machine waits for the other one at any point.
constexpr uint32 kHeadlessNetworkPatienceMs = 60000;

// The machine's sockets and a steady millisecond clock for --network;
// with a poor link every socket is one. The first socket of the host's
// machine is the host's socket (HoldHostSocket).
class GHeadlessNetwork : public GNetworkSystem
{
public:
    GHeadlessNetwork(const GPoorLinkOptions& options, uint64 seed)
        : Options(options), Seed(seed), Start(std::chrono::steady_clock::now())
    {
    }
    std::unique_ptr<Platform::GDatagramSocket> CreateSocket() override;
    uint32 GetTimeMs() override;
    void SleepMs(int milliseconds) override;

private:
    GPoorLinkOptions Options;
    uint64 Seed;
    std::chrono::steady_clock::time_point Start;
};

// --network: finds a free port of 127.0.0.1 for the host and holds it
// until the host's game makes its socket (no other process can take it in
// between); the port, or 0 when none could be had.
uint16 HoldHostSocket();

// Meets the other machine of a --network run: the first hosts the game
// (with the computers of the slot list), the second joins it; both return
// once the game has started on both. False (with a message) after too
// long a wait.
bool MeetOverNetwork(GMultiplayerGame& game, GNetworkSystem& system, const Machine& machine,
                     const std::vector<int32>& computers);

// A --network machine that has played its frames serves the other one's
// until that one has played its own.
void ServeUntilPeerDone(GNetworkFrameExchange& exchange, GNetworkSystem& system, const Machine& machine);

// Both machines of a --peers run; this process is slot 0.
int RunTwoMachines(const std::function<int(const Machine&, std::string&)>& run, Machine machine);

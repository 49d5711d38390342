// A network game as each machine's game view plays it: the multiplayer
// object hosts or joins, the game starts, the view's session sets the
// frame exchange up from the host's slots and settings, the mission loads
// through GViewMission with that exchange, and the logic advances only on
// merged frames. One game logic lives in a process, so the two machines
// are two processes (the test forks) meeting on 127.0.0.1; the internet
// mode keeps the host from announcing itself on the local network. The
// host plays on a port the system finds free and tells the joining process
// which: a port named beforehand can be held by another program or test
// process on the machine, and the game then cannot be hosted.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "../AuthoredMapTestSupport.h"
#include "FrameExchangeTestSupport.h"
#include "game/GameParts.h"
#include "game/network/NetworkGameSession.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/UnitKinds.h"
#include "game/view/mission/ViewMission.h"
#include "game/world/base/GameVariables.h"
#include "platform/Clock.h"
#include "platform/Datagram.h"
#include "tools/mapcontent/MapContent.h"
#include "tools/support/FreePortSocket.h"

namespace
{
constexpr int32 kSessionFrames = 120;
constexpr int32 kSessionOrderAt = 8;
constexpr uint32 kSessionPatienceMs = 30000;

// Real sockets on free ports and a steady clock: the two processes meet
// over loopback.
class GLoopbackSessionSystem : public GNetworkSystem
{
public:
    std::unique_ptr<Platform::GDatagramSocket> CreateSocket() override { return GFreePortSocket::Create(BoundPort); }
    uint32 GetTimeMs() override
    {
        // Never 0: the transport reads 0 as "never".
        const auto elapsed = std::chrono::steady_clock::now() - Start;
        return 1 + uint32(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    }
    void SleepMs(int milliseconds) override { Platform::SleepMs(milliseconds); }

    // The port a socket of this system last bound (0 for none).
    uint16 BoundPort = 0;

private:
    std::chrono::steady_clock::time_point Start = std::chrono::steady_clock::now();
};

// What one machine did: its hash lines, its ordered unit's way, or why it
// stopped.
struct GSessionRun
{
    std::string Lines;
    std::string Failure;
    float Moved = 0.0f;
};

// The first unit of the player that stands on its own: a soldier or a
// vehicle, not a building and not carried.
int32 FirstOwnMovableUnit(GWorld& world, int32 player)
{
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        const GUnit* unit = world.GetUnit(i);
        if (unit != nullptr && unit->Player == player && unit->OwnerUnitIdx == -1 && !unit->Hidden &&
            dynamic_cast<const GBuildingUnit*>(unit) == nullptr && !unit->GetPrototype()->IsCoverpoint())
            return i;
    }
    return -1;
}

// Slot 0 hosts (with computers in slots 2 and 3) and gives hosted the port
// it plays on; slot 1 joins the host's game at hostPort. Both then play as
// the game view does. port: the one each game is set up with.
GSessionRun PlaySessionMachine(int32 slot, uint16 port, uint16 hostPort, const std::function<void(uint16)>& hosted,
                               uint32 rootFrame)
{
    GSessionRun run;
    GLoopbackSessionSystem system;
    GMultiplayerGame game(slot == 0 ? u"Ann" : u"Ben", GMultiplayer::ModeInternet, GMultiplayer::kVersion,
                          system, port);
    game.Reset();
    // The settings form listens until the start, as in the menus.
    GSettingsGUICallback form;
    game.SetSettingsListener(&form);
    const uint32 start = system.GetTimeMs();
    auto pumpUntil = [&](const std::function<bool()>& done)
    {
        while (!done())
        {
            if (system.GetTimeMs() - start > kSessionPatienceMs)
                return false;
            game.Refresh();
            system.SleepMs(1);
        }
        return true;
    };
    if (slot == 0)
    {
        if (!game.CreateServer(u"Session", false))
            return {"", "cannot host"};
        if (system.BoundPort == 0)
            return {"", "hosted on no port"};
        hosted(system.BoundPort);
        game.SetSlotType(2, GMultiplayerGame::SlotComputer);
        game.SetSlotType(3, GMultiplayerGame::SlotComputer);
        if (!pumpUntil([&] { return (game.GetSlots()[1].Flags & GMultiplayerSlotRecord::FlagHuman) != 0; }))
            return {"", "nobody joined"};
        game.StartGame();
        const uint16 client = game.GetSlotHostId(1);
        if (!pumpUntil([&] { return game.GetTransport()->GetUnacknowledgedCount(client) == 0; }))
            return {"", "the start was not acknowledged"};
    }
    else
    {
        game.JoinServer(("127.0.0.1:" + std::to_string(hostPort)).c_str());
        if (!pumpUntil([&] { return game.IsGameStarted(); }))
            return {"", "no game start"};
    }

    // The view's part from here on.
    std::unique_ptr<GNetworkGameSession> session = MakeNetworkGameSession(game);
    if (session == nullptr)
        return {"", "no session for a started network game"};
    GViewMission mission;
    GViewMissionLoad load;
    load.MapPath = MapContent::kSkirmishMap;
    load.ParentFrame = rootFrame;
    load.Exchange = &session->GetExchange();
    std::string error;
    if (!mission.Load(load, error))
        return {"", error};
    session->MapLoaded();
    GGameLogic& logic = *mission.GetLogic();
    GWorld& world = *mission.GetWorld();
    if (!logic.GetSetupRefusal().empty())
        return {"", "settings refused: " + logic.GetSetupRefusal()};
    if (!logic.IsMultiplayer() || world.GetLocalPlayer() != slot)
        return {"", "not a network game for slot " + std::to_string(slot)};

    const int32 own = FirstOwnMovableUnit(world, slot);
    if (own < 0)
        return {"", "no unit of the player"};
    const GVector3 from = world.GetUnit(own)->Pos;
    for (int32 frame = 0; frame < kSessionFrames; ++frame)
    {
        if (frame == kSessionOrderAt)
        {
            // An order of this side: its unit moves 30 m off.
            logic.CmdSelectUnit(own);
            logic.CmdOrderPoint(TARGET_TASK_MOVE, from.x + 30.0f, from.z + 30.0f, false);
        }
        logic.Update(2 * GGameLogic::kStepMicroseconds);
        if (!session->WaitForFrame([&logic] { logic.Update(0); }, kSessionPatienceMs))
        {
            run.Failure = "frame " + std::to_string(frame) + " never came";
            return run;
        }
        char line[48];
        std::snprintf(line, sizeof(line), "%d %016llx\n", int(frame),
                      static_cast<unsigned long long>(logic.HashState()));
        run.Lines += line;
    }
    const GUnit* moved = world.GetUnit(own);
    run.Moved = moved != nullptr ? std::hypot(moved->Pos.x - from.x, moved->Pos.z - from.z) : 0.0f;
    // The other machine may still need this one's frames (the host's merge
    // above all): serve them a while before leaving.
    for (const uint32 since = system.GetTimeMs(); system.GetTimeMs() - since < 1500;)
    {
        session->GetExchange().Refresh();
        system.SleepMs(1);
    }
    return run;
}

std::string ReadSessionPipe(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof(buffer))) > 0;)
        text.append(buffer, size_t(got));
    return text;
}
} // namespace

TEST_F(AuthoredMapTest, TwoMachinesPlayTheNetworkGameInStepAsTheirViewsBuildIt)
{
    const auto units = UseAuthoredUnits();
    InstallGameParts();
    GGameVariables::Load();
    // The port both games are set up with is held by another socket, as any
    // port named beforehand may be on a machine that runs other programs
    // and tests beside this one: the host still plays.
    const std::unique_ptr<Platform::GDatagramSocket> holder = Platform::CreateUdpSocket();
    ASSERT_TRUE(holder != nullptr && holder->Bind(0));
    const uint16 taken = holder->GetLocalPort();
    int toHost[2], toClient[2];
    ASSERT_EQ(pipe(toHost), 0);
    ASSERT_EQ(pipe(toClient), 0);
    std::fflush(nullptr);
    const pid_t client = fork();
    ASSERT_GE(client, 0);
    if (client == 0)
    {
        // The joining machine: the host's port from the host process (none
        // when it could not host), its lines (or its failure) back, and
        // nothing of the test framework's on the way out.
        close(toHost[0]);
        close(toClient[1]);
        const std::string told = ReadSessionPipe(toClient[0]);
        close(toClient[0]);
        const long hostPort = std::strtol(told.c_str(), nullptr, 10);
        const GSessionRun run = hostPort > 0 && hostPort <= 65535
                                    ? PlaySessionMachine(1, taken, uint16(hostPort), {}, RootFrame)
                                    : GSessionRun{"", "the host gave no port", 0.0f};
        const std::string report = run.Failure.empty()
                                       ? "moved " + std::to_string(run.Moved) + "\n" + run.Lines
                                       : "failed " + run.Failure + "\n";
        for (size_t sent = 0; sent < report.size();)
        {
            const ssize_t wrote = write(toHost[1], report.data() + sent, report.size() - sent);
            if (wrote <= 0)
                _exit(3);
            sent += size_t(wrote);
        }
        _exit(run.Failure.empty() ? 0 : 1);
    }
    close(toHost[1]);
    close(toClient[0]);
    int tell = toClient[1];
    const auto hosted = [&tell](uint16 bound)
    {
        const std::string text = std::to_string(bound);
        EXPECT_EQ(write(tell, text.data(), text.size()), ssize_t(text.size()));
        close(tell);
        tell = -1;
    };
    const GSessionRun host = PlaySessionMachine(0, taken, 0, hosted, RootFrame);
    if (tell >= 0)
        close(tell);
    const std::string joined = ReadSessionPipe(toHost[0]);
    close(toHost[0]);
    int status = 0;
    waitpid(client, &status, 0);

    ASSERT_TRUE(host.Failure.empty()) << host.Failure;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << joined;
    const size_t firstLine = joined.find('\n');
    ASSERT_NE(firstLine, std::string::npos);
    const std::string joinedLines = joined.substr(firstLine + 1);
    EXPECT_EQ(std::count(host.Lines.begin(), host.Lines.end(), '\n'), kSessionFrames);
    EXPECT_EQ(host.Lines, joinedLines);
    // Each side's order reached the game on both machines: the units left
    // their places (the hashes above agree on where they went).
    EXPECT_GT(host.Moved, 1.0f);
    EXPECT_GT(std::stof(joined.substr(6, firstLine - 6)), 1.0f) << joined.substr(0, firstLine);
}

// Which multiplayer objects get a session: only a started network game
// that is neither a skirmish nor co-operative.
TEST(NetworkGameSession, OnlyAStartedNetworkGameGetsOne)
{
    FrameExchangeTest::Session lan(2);
    ASSERT_TRUE(lan.Join());
    GMultiplayerGame& host = lan.Machines[0]->Game;
    EXPECT_EQ(MakeNetworkGameSession(host), nullptr) << "not started";
    host.SetSlotType(2, GMultiplayerGame::SlotComputer);
    host.SetSlotSide(0, 1);
    host.StartGame();
    lan.PumpGames(200);
    const struct
    {
        size_t Machine;
        bool Coop;
        bool Made;
    } cases[] = {{0, false, true}, {1, false, true}, {1, true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.Machine << (c.Coop ? " co-operative" : ""));
        GMultiplayerGame& game = lan.Machines[c.Machine]->Game;
        game.SetCoop(c.Coop);
        std::unique_ptr<GNetworkGameSession> session = MakeNetworkGameSession(game);
        ASSERT_EQ(session != nullptr, c.Made);
        game.SetCoop(false);
        if (session == nullptr)
            continue;
        // Every machine sets the game up from the host's slots and block.
        const GMultiplayerSetup* setup = session->GetExchange().GetGameSetup();
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(setup->Skirmish, 0);
        EXPECT_EQ(setup->Seed, host.GetSettingsBlock().GetSeed());
        EXPECT_EQ(setup->Slots[0].Side, 1);
        EXPECT_EQ(GBaseString<char>(setup->Slots[1].Name), GBaseString<char>("Ben"));
        EXPECT_EQ(session->GetExchange().GetLatency(), GNetworkFrameExchange::kDefaultDelay);
        EXPECT_EQ(session->GetExchange().GetSlotFlags(2) & GIFrameExchange::kSlotComputer,
                  GIFrameExchange::kSlotComputer);
        EXPECT_FALSE(session->IsConnectionLost());
    }

    Platform::GVirtualNetwork alone(5);
    NetworkTest::VirtualSystem system(alone, NetworkTest::kServerIp);
    GMultiplayerGame skirmish(u"Ann", GMultiplayer::ModeSkirmish, 120, system, GNetwork::kDefaultPort);
    skirmish.Reset();
    ASSERT_TRUE(skirmish.CreateServer(u"Skirmish", false));
    skirmish.StartGame();
    EXPECT_EQ(MakeNetworkGameSession(skirmish), nullptr) << "a skirmish plays through its own frames";
}

// A machine the host removes has lost its game; the host and the other
// client play on.
TEST(NetworkGameSession, TheGameIsLostToAMachineTheHostRemoves)
{
    FrameExchangeTest::Session lan(3);
    ASSERT_TRUE(lan.Join());
    lan.Machines[0]->Game.StartGame();
    lan.PumpGames(200);
    std::vector<std::unique_ptr<GNetworkGameSession>> sessions;
    for (auto& machine : lan.Machines)
    {
        sessions.push_back(MakeNetworkGameSession(machine->Game));
        ASSERT_NE(sessions.back(), nullptr);
        sessions.back()->MapLoaded();
    }
    lan.Machines[0]->Game.KickPlayer(2, false);
    lan.PumpGames(300);
    EXPECT_FALSE(sessions[0]->IsConnectionLost());
    EXPECT_FALSE(sessions[1]->IsConnectionLost());
    EXPECT_TRUE(sessions[2]->IsConnectionLost());
    // A lost game stops the wait for a frame at once.
    ASSERT_FALSE(sessions[2]->GetExchange().IsFrameComplete(0));
    ASSERT_TRUE(sessions[2]->GetExchange().IsWaitingForFrame());
    int32 pumps = 0;
    EXPECT_FALSE(sessions[2]->WaitForFrame([&pumps] { ++pumps; }, 60000));
    EXPECT_EQ(pumps, 0);
}

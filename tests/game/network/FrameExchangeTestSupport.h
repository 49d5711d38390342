#pragma once
// Several machines of a started network game on the in-memory network,
// each with its frame exchange, and a driver that plays the game logic's
// side: at network frame F it sends the local fragment, then applies every
// frame up to F minus the delay once complete, recording each applied
// slot's bytes in slot order.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NetworkTestSupport.h"
#include "game/network/MultiplayerGame.h"
#include "game/network/NetworkFrameExchange.h"

namespace FrameExchangeTest
{
// Passes every datagram the machine sends through a filter; false drops it.
using DatagramFilter = std::function<bool(const uint8* data, uint32 size)>;

class FilteredSocket : public Platform::GDatagramSocket
{
public:
    FilteredSocket(std::unique_ptr<Platform::GDatagramSocket> inner, const DatagramFilter& filter)
        : Inner(std::move(inner)), Filter(filter)
    {
    }
    bool Bind(uint16 port) override { return Inner->Bind(port); }
    int32 SendTo(const Platform::GDatagramAddress& to, const uint8* data, uint32 size) override
    {
        if (Filter && !Filter(data, size))
            return int32(size);
        return Inner->SendTo(to, data, size);
    }
    int32 Receive(uint8* buffer, uint32 capacity, Platform::GDatagramAddress& from) override
    {
        return Inner->Receive(buffer, capacity, from);
    }
    int LastError() const override { return Inner->LastError(); }
    uint16 GetLocalPort() const override { return Inner->GetLocalPort(); }
    std::vector<Platform::GLocalInterface> GetLocalInterfaces() const override { return Inner->GetLocalInterfaces(); }

private:
    std::unique_ptr<Platform::GDatagramSocket> Inner;
    const DatagramFilter& Filter;
};

class FilteredSystem : public NetworkTest::VirtualSystem
{
public:
    using VirtualSystem::VirtualSystem;
    std::unique_ptr<Platform::GDatagramSocket> CreateSocket() override
    {
        return std::make_unique<FilteredSocket>(VirtualSystem::CreateSocket(), Filter);
    }
    DatagramFilter Filter;
};

struct StartListener : GSettingsGUICallback
{
};

// The bytes a slot sends for frame n: its slot, the frame and a few more.
inline std::vector<uint8> FragmentOf(int32 slot, int32 n)
{
    std::vector<uint8> bytes = {uint8(slot), uint8(n), uint8(n >> 8)};
    for (int32 i = 0; i < (n + slot) % 5; ++i)
        bytes.push_back(uint8(0xA0 + i));
    bytes.push_back(0); // the command stream's end
    return bytes;
}

struct Machine
{
    Machine(Platform::GVirtualNetwork& network, uint32 ip, const char16_t* name, int32 mode = GMultiplayer::ModeLan)
        : System(network, ip), Game(name, mode, 120, System, GNetwork::kDefaultPort)
    {
        Game.Reset();
        Game.SetSettingsListener(&Listener);
    }
    FilteredSystem System;
    GMultiplayerGame Game;
    StartListener Listener;
    std::unique_ptr<GNetworkFrameExchange> Exchange;
    int32 Frame = 0;
    bool FrameSent = false;
    int32 Applied = 0;
    // Per applied frame: "slot:bytes;" for each in-game slot in slot order.
    std::vector<std::string> Log;
    // As the game logic checks before it asks for a frame: the frame before
    // which a connected slot was first seen gone (-1: never).
    int32 SeenGoneBefore[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint8 SeenConnected[8] = {};
};

struct Session
{
    explicit Session(int32 machines, uint64 seed = 11, int32 mode = GMultiplayer::ModeLan) : Network(seed)
    {
        for (int32 i = 0; i < machines; ++i)
        {
            const char16_t* names[] = {u"Ann", u"Ben", u"Cid", u"Dee", u"Eve", u"Fay", u"Gus", u"Hal"};
            Machines.push_back(std::make_unique<Machine>(Network, NetworkTest::kServerIp + uint32(i), names[i], mode));
        }
    }
    // A test's filters capture its own locals, which are gone by the time
    // the machines leave their games and send their last datagrams.
    ~Session()
    {
        for (auto& m : Machines)
            m->System.Filter = nullptr;
    }
    void PumpGames(uint32 milliseconds)
    {
        for (uint32 t = 0; t < milliseconds; t += 10)
        {
            Network.AdvanceMs(10);
            for (auto& m : Machines)
                m->Game.Refresh();
        }
    }
    // Joins every machine to the first one's game, starts it and makes the
    // exchanges; false when a machine did not join.
    bool Start()
    {
        return Join() && StartJoined();
    }
    bool Join()
    {
        if (!Machines[0]->Game.CreateServer(u"Game", false))
            return false;
        for (size_t i = 1; i < Machines.size(); ++i)
        {
            Machines[i]->Game.JoinServer(NetworkTest::kServerText);
            PumpGames(200);
            if (Machines[i]->Game.GetLocalSlot() >= 8)
                return false;
        }
        return true;
    }
    bool StartJoined()
    {
        Machines[0]->Game.StartGame();
        PumpGames(200);
        for (auto& m : Machines)
        {
            if (!m->Game.IsGameStarted())
                return false;
            m->Exchange = std::make_unique<GNetworkFrameExchange>(m->Game, m->System);
            m->Exchange->ResetFrameState();
        }
        return true;
    }
    // One pass of the game logic's network step; true when the machine
    // went on to its next frame.
    bool Step(Machine& m)
    {
        GNetworkFrameExchange& exchange = *m.Exchange;
        exchange.Refresh();
        if (!m.FrameSent)
        {
            GStreamBuffer stream;
            const std::vector<uint8> bytes = FragmentOf(exchange.GetLocalSlot(), m.Frame);
            stream.Write(bytes.data(), uint32(bytes.size()));
            exchange.SendLocalFrame(m.Frame, stream);
            m.FrameSent = true;
        }
        while (m.Applied <= m.Frame - exchange.GetLatency())
        {
            for (int32 slot = 0; slot < 8; ++slot)
            {
                const bool connected = (exchange.GetSlotFlags(slot) & GIFrameExchange::kSlotConnected) != 0;
                if (m.SeenConnected[slot] && !connected && m.SeenGoneBefore[slot] < 0)
                    m.SeenGoneBefore[slot] = m.Applied;
                m.SeenConnected[slot] |= connected ? 1 : 0;
            }
            if (!exchange.IsFrameComplete(m.Applied))
                return false;
            std::string line;
            for (int32 slot = 0; slot < 8; ++slot)
            {
                if ((exchange.GetSlotFlags(slot) & GIFrameExchange::kSlotInGame) == 0)
                    continue;
                GStream& stream = exchange.GetPlayerFrameStream(slot);
                line += std::to_string(slot) + ":";
                for (uint8 byte; stream.GetBytesLeft() > 0;)
                {
                    stream.Read(&byte, 1);
                    line += std::to_string(byte) + ",";
                }
                line += ";";
            }
            m.Log.push_back(line);
            ++m.Applied;
        }
        ++m.Frame;
        m.FrameSent = false;
        return true;
    }
    // Runs every machine until each has applied `frames` frames, or the
    // time runs out; false then.
    bool Play(int32 frames, uint32 limitMs = 120000)
    {
        for (uint32 t = 0; t < limitMs; t += 10)
        {
            bool done = true;
            for (auto& m : Machines)
            {
                if (m->Applied < frames)
                    Step(*m);
                done = done && m->Applied >= frames;
            }
            if (done)
                return true;
            Network.AdvanceMs(10);
        }
        return false;
    }
    // The line a frame should have: every in-game slot's fragment.
    std::string Expected(int32 n) const
    {
        std::string line;
        for (int32 slot = 0; slot < 8; ++slot)
        {
            if ((Machines[0]->Exchange->GetSlotFlags(slot) & GIFrameExchange::kSlotInGame) == 0)
                continue;
            line += std::to_string(slot) + ":";
            for (uint8 byte : FragmentOf(slot, n))
                line += std::to_string(byte) + ",";
            line += ";";
        }
        return line;
    }
    Platform::GVirtualNetwork Network;
    std::vector<std::unique_ptr<Machine>> Machines;
};

// The frame number of a message 13 or 14; -1 for any other datagram.
inline int32 FrameMessageNumber(const uint8* data, uint32 size, int16 type)
{
    if (size < 20 || GNetworkPacketHeader::ReadType(data) != type)
        return -1;
    return int32(LoadU32(data + 16));
}
// Whether a message 14 carries a block for the slot (a merged frame for a
// machine leaves that machine's own slot out).
inline bool MergedFrameHasBlockFor(const uint8* data, uint32 size, int32 slot)
{
    uint32 at = 24;
    for (uint32 b = 0; size >= 24 && b < data[20] && at + 8 <= size; ++b)
    {
        if (data[at + 6] == slot)
            return true;
        at += 8 + uint32(LoadU16(data + at)) + LoadU16(data + at + 2) + LoadU16(data + at + 4);
    }
    return false;
}

// The line of a frame has a fragment of the slot.
inline bool LineHasSlot(const std::string& line, int32 slot)
{
    const std::string mark = std::to_string(slot) + ":";
    return line.compare(0, mark.size(), mark) == 0 || line.find(";" + mark) != std::string::npos;
}
} // namespace FrameExchangeTest

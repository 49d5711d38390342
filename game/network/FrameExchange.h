#pragma once
// The lock-step side of a network game: the eight player slots, the local
// slot, the latency and the exchange of command frames. The game logic
// reaches the network game through this interface only; without one the
// game is single player.

#include "platform/Types.h"

class GStream;
struct GMultiplayerSetup;

class GIFrameExchange
{
public:
    // Slot flags.
    static constexpr uint8 kSlotConnected = 0x01;
    static constexpr uint8 kSlotComputer = 0x08;
    static constexpr uint8 kSlotInGame = 0x10;
    static constexpr int32 kSlotCount = 8;

    virtual ~GIFrameExchange() = default;

    // The local slot's flags; 0 without a local slot.
    virtual uint8 GetLocalSlotFlags() const = 0;
    virtual uint8 GetSlotFlags(int32 slot) const = 0;
    // 255 without a local slot.
    virtual int32 GetLocalSlot() const = 0;
    virtual bool IsHost() const = 0;
    // The slot of the machine that hosts the game.
    virtual int32 GetHostSlot() const = 0;
    virtual bool IsCooperative() const = 0;
    // In network frames of two logic frames.
    virtual int32 GetLatency() const = 0;
    virtual void SetLatency(int32 latency) = 0;
    // Pumps the network once.
    virtual void Refresh() = 0;
    // Keeps the local player's frame n and hands it to the others.
    virtual void SendLocalFrame(int32 n, GStream& frame) = 0;
    // Every in-game slot's frame n is there.
    virtual bool IsFrameComplete(int32 n) = 0;
    // A slot's frame of the last complete frame number; valid after
    // IsFrameComplete answered true.
    virtual GStream& GetPlayerFrameStream(int32 slot) = 0;
    // Host only: removes the slot's player from the game.
    virtual void KickPlayer(int32 slot) = 0;
    virtual void SetLocalMapLoaded() = 0;
    // The host's seed, rules and slots; null when the game has none to
    // set up from (the map's players then stay as the map made them).
    virtual const GMultiplayerSetup* GetGameSetup() const = 0;
};

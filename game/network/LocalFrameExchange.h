#pragma once
// The frame exchange of a game without transport: the local slot plus peer
// slots fed from command streams. A scripted peer plays a machine that is
// in step with this one: its frame n is its commands for n under the
// checksum this machine computed for n. A recorded peer's frames are whole
// frames as another machine sent them, checksum included; a frame not
// given yet keeps the game waiting, as a late peer does. A linked peer is
// a recorded peer whose frames come over a link from another process,
// which gets this machine's frames back the same way.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/io/Stream.h"
#include "game/network/FrameExchange.h"
#include "game/network/GameSetup.h"

class GIFrameLink;

class GLocalFrameExchange : public GIFrameExchange
{
public:
    explicit GLocalFrameExchange(int32 localSlot, bool cooperative = false);

    // A peer slot in the game, fed from commands or from recorded frames.
    void AddScriptedPeer(int32 slot);
    void AddRecordedPeer(int32 slot);
    // The link stays the caller's. A link that fails or carries a frame out
    // of order or too large drops the peer, as a lost connection does.
    void AddLinkedPeer(int32 slot, GIFrameLink& link);
    // The largest frame a link carries.
    static constexpr uint32 kMaxLinkedFrame = 1u << 20;
    // The commands (no checksum, no end byte) of a scripted peer's frame n;
    // a frame without commands is empty.
    void SetPeerCommands(int32 slot, int32 n, std::vector<uint8> commands);
    // A recorded peer's whole frame n.
    void SetPeerFrame(int32 slot, int32 n, std::vector<uint8> frame);
    // The peer's machine drops out: its flags clear.
    void Disconnect(int32 slot) { SlotFlags[slot] = 0; }
    // Every frame the local slot sent, by number.
    const std::map<int32, std::vector<uint8>>& GetSentFrames() const { return Sent; }
    int32 GetKickedSlot() const { return Kicked; }
    // A computer player holds the slot (it sends no frames).
    void AddComputerSlot(int32 slot) { SlotFlags[slot] = kSlotComputer; }
    // The settings the game is set up from, as the host would send them.
    void SetGameSetup(const GMultiplayerSetup& setup)
    {
        Setup = setup;
        HasSetup = true;
    }

    uint8 GetLocalSlotFlags() const override { return SlotFlags[LocalSlot]; }
    uint8 GetSlotFlags(int32 slot) const override { return SlotFlags[slot]; }
    int32 GetLocalSlot() const override { return LocalSlot; }
    bool IsHost() const override { return LocalSlot == 0; }
    int32 GetHostSlot() const override { return 0; }
    bool IsCooperative() const override { return Cooperative; }
    int32 GetLatency() const override { return Latency; }
    void SetLatency(int32 latency) override { Latency = latency; }
    void Refresh() override {}
    void SendLocalFrame(int32 n, GStream& frame) override;
    bool IsFrameComplete(int32 n) override;
    GStream& GetPlayerFrameStream(int32 slot) override { return Frames[slot]; }
    void KickPlayer(int32 slot) override;
    void SetLocalMapLoaded() override {}
    const GMultiplayerSetup* GetGameSetup() const override { return HasSetup ? &Setup : nullptr; }

private:
    // Reads the peer's frames from its link up to frame n; false when the
    // link failed (the peer is dropped).
    bool ReceiveLinked(int32 slot, int32 n);
    void DropLinked(int32 slot, const char* why);

    int32 LocalSlot;
    bool Cooperative;
    int32 Latency = 3;
    int32 Kicked = -1;
    uint8 SlotFlags[kSlotCount] = {};
    bool Recorded[kSlotCount] = {};
    GIFrameLink* Links[kSlotCount] = {};
    // The number of the next frame each link must carry.
    int32 NextLinked[kSlotCount] = {};
    std::map<int32, std::vector<uint8>> Sent;
    std::map<std::pair<int32, int32>, std::vector<uint8>> PeerData;
    GStreamBuffer Frames[kSlotCount];
    GMultiplayerSetup Setup;
    bool HasSetup = false;
};

#pragma once
// The lock-step frame exchange of a network game, through the host in a
// star: every two logic frames each machine sends its command fragment of
// network frame F to the host together with its fragments of F-1 and F-2
// (so a lost datagram is covered by the next two), the host merges the
// fragments of all players in slot order and sends each client the
// fragments of the others, and a machine applies frame F once it holds the
// fragment of every player in the game. Older gaps are asked for again
// (message 18); a player whose frames stop is asked again every 3 s and
// blamed after about 6 s (9 s for the host as a client sees it).
//
// It rides on the multiplayer object: it hears the frame messages through
// the extension seam and passes every other message to the next extension.
//
// What a peer sends is checked before it is stored: a player's frame only
// for the slot of the machine that sent it, the host's merged frames only
// from the host and never for this machine's own slot, frame numbers only
// within the history's reach, sizes against the datagram (the multiplayer
// object checked the layout). A peer that overruns its history is dropped
// with a message to the others instead of stopping the program.
//
// A player who leaves (a client, or the host in a migration) leaves the
// game at one frame on every machine, not when the news reaches each: its
// fragments that reached the merge still count, the host fixes the first
// frame it merges without one, the clients learn that frame from the first
// merged frame that lacks the player's block (asking for older gaps), and
// the game logic sees the player go only once it has applied the frame
// before. So the moment a departure is noticed, which depends on timing,
// never shows in the game.
//
// A host that took over in a migration did not see every frame the host
// before it merged: that host's last frames (or those of a player who left
// under it) may have reached another machine only, which may have applied
// them. So before it fixes the frame a gone player leaves at, the new host
// asks every other machine still in the game for the fragments it holds of
// that player from the frame in question on (message 22), stores what the
// answers bring (message 23, guaranteed like the request), and fixes the
// departure at the first frame nobody holds; the merged frames and the
// resends then carry the gathered fragments to whoever lacks them. Every
// machine has applied at most what somebody holds, so nobody has gone
// past the frame so fixed. A machine that does not come back after the
// migration is not waited for once its slot is closed.

#include <algorithm>
#include <memory>
#include <vector>

#include "core/io/Stream.h"
#include "game/network/FrameExchange.h"
#include "game/network/GameSetup.h"
#include "game/network/MultiplayerGame.h"

class GNetworkFrameExchange final : public GIFrameExchange, public GMultiplayerExtension
{
public:
    static constexpr int32 kHistorySize = 30;
    static constexpr int32 kDefaultDelay = 3;
    static constexpr int32 kMaxDelay = 10;
    static constexpr uint32 kResendIntervalMs = 3000;
    static constexpr uint32 kHostBlameMs = 5000;
    static constexpr uint32 kClientBlameMs = 8000;
    static constexpr uint32 kLoadGraceMs = 20000;
    static constexpr uint32 kSilenceMs = 30000;
    // A frame further ahead of the last one applied than the history can
    // hold comes from a broken peer.
    static constexpr int32 kFrameReach = 2 * kHistorySize;
    // How far past the frame asked for a survivor's answer may reach: a
    // survivor is never more than the delay and the redundancy ahead of
    // the new host.
    static constexpr int32 kDepartedReach = kHistorySize / 2;
    // The first frame of a player who has not left.
    static constexpr int32 kNeverLeft = 0x7FFFFFFF;

    struct GFrameFragment
    {
        int32 Frame = 0;
        uint8 Sent = 0;
        uint8 Consumed = 0;
        std::vector<uint8> Bytes;
    };
    struct GPlayerFrameHistory
    {
        int32 Count = 0;
        int32 SentIndex = -1;
        int32 ConsumedIndex = -1;
        GFrameFragment Entries[kHistorySize];
    };

    // Registers itself as the game's extension; the game and the system
    // outlive it.
    GNetworkFrameExchange(GMultiplayerGame& game, GNetworkSystem& system);
    ~GNetworkFrameExchange() override;
    GNetworkFrameExchange(const GNetworkFrameExchange&) = delete;
    GNetworkFrameExchange& operator=(const GNetworkFrameExchange&) = delete;

    // Messages and transport events this exchange does not take go on to
    // the next extension (the transfers, the chat); null for none.
    void SetNextExtension(GMultiplayerExtension* next) { Next = next; }
    // The settings the game is set up from.
    void SetGameSetup(const GMultiplayerSetup& setup)
    {
        Setup = setup;
        HasSetup = true;
    }

    // --- GIFrameExchange ---
    uint8 GetLocalSlotFlags() const override { return GetSlotFlags(Game.GetLocalSlot()); }
    // A player who leaves stays in the game, for the game logic, up to the
    // frame every machine agrees on (GetFirstFrameWithout), not up to the
    // moment the news reached this machine.
    uint8 GetSlotFlags(int32 slot) const override;
    int32 GetLocalSlot() const override { return Game.GetLocalSlot(); }
    bool IsHost() const override { return Game.IsHost(); }
    int32 GetHostSlot() const override { return Game.GetHostSlot(); }
    bool IsCooperative() const override { return Game.IsCoop(); }
    int32 GetLatency() const override { return Delay; }
    // The delay comes from a lock-step command: kept within 0 to kMaxDelay,
    // so the frames waiting to be applied always fit the history.
    void SetLatency(int32 latency) override;
    void Refresh() override;
    void SendLocalFrame(int32 n, GStream& frame) override;
    bool IsFrameComplete(int32 n) override;
    GStream& GetPlayerFrameStream(int32 slot) override;
    void KickPlayer(int32 slot) override { Game.KickPlayer(slot, false); }
    void SetLocalMapLoaded() override;
    const GMultiplayerSetup* GetGameSetup() const override { return HasSetup ? &Setup : nullptr; }

    // --- Map start ---
    void ResetFrameState();
    void SendLoadProgress(const GLoadProgressRecord& progress, bool loaded);

    // --- Supervision ---
    // The lateness check of one slot at the current time.
    void CheckLateness(int32 slot);
    // state: 0 keep, 1 blame, 2 clear.
    void SetBlame(int32 slot, int32 state);
    bool RequestTimeoutResend(int32 slot);
    bool IsBlamed(int32 slot) const { return slot >= 0 && slot < kSlotCount && Blamed[slot] != 0; }
    bool IsSlotLoaded(int32 slot) const { return slot >= 0 && slot < kSlotCount && Loaded[slot] != 0; }
    uint32 GetLastActivity(int32 slot) const { return LastActivity[slot]; }
    // When the lateness check last asked the slot for its frame (0: never).
    uint32 GetLastTimedRequest(int32 slot) const { return LastRequest[slot]; }

    // --- Inspection ---
    // The first frame in which the slot takes no part (kNeverLeft: none
    // yet). The host fixes it at the first frame it merges without the
    // slot's fragment once the player is gone; a client learns it from the
    // first merged frame that comes without one.
    int32 GetFirstFrameWithout(int32 slot) const { return LeftFrom[std::clamp(slot, 0, kSlotCount - 1)]; }
    const GPlayerFrameHistory& GetHistory(int32 slot) const { return Histories[slot]; }
    int32 GetAssemblingFrame() const { return Assembling; }
    int32 GetLastFrameSent() const { return LastSent; }
    // The game logic's last question for a frame was answered "not yet".
    bool IsWaitingForFrame() const { return Waiting; }
    // Resend requests sent and answered, for tests and the log.
    int32 GetResendRequestsSent() const { return RequestsSent; }
    int32 GetResendsAnswered() const { return ResendsAnswered; }

    // --- GMultiplayerExtension ---
    void OnGameMessage(int16 type, const uint8* datagram, uint32 size) override;
    std::unique_ptr<GStream> OnDownloadStart(int32 host, const char* name, uint32 nameLength) override;
    void OnDownloadProgress(int32 host, uint32 received, uint32 fileSize) override;
    void OnDownloadAborted(int32 host) override;
    void OnDownloadDone(int32 host) override;
    void OnUploadProgress(int32 host, int32 upload, uint32 bytes, uint32 fileSize) override;
    void OnUploadDone(int32 host, int32 upload) override;
    void OnPlayerRemoved(int32 slot) override;
    void OnHostLeft() override;

private:
    // In the game as the slot table has it now (GetSlotFlags: as the frames
    // being applied have it).
    bool InGame(int32 slot) const;
    // The players in the game when it began, fixed once it runs; every
    // machine then applies each frame with the same players.
    void FixMembers();
    // The slot's fragment belongs to that frame on every machine.
    bool TakesPart(int32 slot, int32 frame) const;
    bool HoldsUnappliedFrame(int32 slot, int32 frame) const;
    // A merged frame from the host without a block for these slots.
    void NoteAbsentSlots(int32 frame, const uint8 (&seen)[kSlotCount]);
    int32 SlotOfSender(int16 sender) const;
    int32 FindEntry(int32 slot, int32 frame) const;
    // The oldest frame that still matters for the slot: one past its last
    // applied frame, 0 before any.
    int32 FirstOpenFrame(int32 slot) const;
    // False when the slot's history overran (the peer is then dropped).
    bool SavePlayerFragment(int32 slot, int32 frame, const uint8* bytes, uint32 size, bool own);
    // The frame to ask for again (-1: none), and which of F, F-1, F-2 are
    // there already.
    int32 CheckPlayerHistory(int32 slot, int32 frame, bool (&present)[3]) const;
    void MergeAndBroadcastFrame();
    bool MergeOnce();
    void ResendFrame(int32 frame, int32 requester);
    void HandlePlayerFrame(const uint8* datagram, uint32 size);
    void HandleMergedFrame(const uint8* datagram, uint32 size);
    void HandleResendRequest(const uint8* datagram, uint32 size);
    void HandleBlame(const uint8* datagram, uint32 size);
    void HandleLoadProgress(const uint8* datagram, uint32 size);
    void HandleDepartedFramesRequest(const uint8* datagram, uint32 size);
    void HandleDepartedFrames(const uint8* datagram, uint32 size);
    // A host that took over, about to fix the frame the gone slot leaves
    // at: asks the survivors it has not asked yet; true once all answered.
    bool GatherDepartedFrames(int32 departed, int32 frame);
    // A human slot in the game other than this machine's.
    bool IsSurvivor(int32 slot) const;
    void SendResendRequest(int32 slot, int32 frame);
    void DropPeer(int32 slot, const char* why);
    void ArmGraceIfAllLoaded();
    void NotifyBlame();
    void Supervise();
    // This machine became the host in a migration: it merges from the
    // first frame its own game logic still needs.
    void TakeOverMerging();
    uint32 Now() { return System.GetTimeMs(); }

    GMultiplayerGame& Game;
    GNetworkSystem& System;
    GMultiplayerExtension* Next = nullptr;
    GMultiplayerSetup Setup;
    bool HasSetup = false;
    int32 Delay = kDefaultDelay;
    GPlayerFrameHistory Histories[kSlotCount];
    GStreamBuffer Streams[kSlotCount];
    uint8 HasStream[kSlotCount] = {};
    int32 StreamFrame = -1;
    // The last frame found complete: the one the game logic applies or
    // applied last, whose players GetSlotFlags reports.
    int32 ViewFrame = -1;
    // The frame the game logic waits for; -1 before it asked for one.
    int32 WaitedFrame = -1;
    bool Waiting = false;
    bool WasHost = false;
    int32 LastHostSlot = -1;
    std::vector<uint8> Merged[kSlotCount];
    uint8 HasMerged[kSlotCount] = {};
    int32 Assembling = 0;
    int32 LastSent = -1;
    bool MembersFixed = false;
    uint8 MemberFlags[kSlotCount] = {};
    int32 LeftFrom[kSlotCount] = {kNeverLeft, kNeverLeft, kNeverLeft, kNeverLeft,
                                  kNeverLeft, kNeverLeft, kNeverLeft, kNeverLeft};
    uint8 Blamed[kSlotCount] = {};
    uint8 Loaded[kSlotCount] = {};
    uint32 LastActivity[kSlotCount] = {};
    uint32 LastRequest[kSlotCount] = {};
    int32 RequestsSent = 0;
    int32 ResendsAnswered = 0;
    // Gathering a gone player's frames after taking over as host: per gone
    // slot the frame asked from, and per gone slot and survivor whether it
    // was asked and has answered in full.
    enum : uint8
    {
        kGatherNotAsked = 0,
        kGatherAsked = 1,
        kGatherAnswered = 2,
    };
    bool TookOver = false;
    int32 GatherFrame[kSlotCount] = {};
    uint8 Gather[kSlotCount][kSlotCount] = {};
    // Reused for every outgoing frame message.
    std::vector<uint8> Outgoing;
};

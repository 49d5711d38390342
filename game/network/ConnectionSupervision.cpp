// The multiplayer game's watch over its connections: a knock that is never
// answered, peers that fall silent, and the host migration that lets a
// running game outlive its host.

#include <cstring>

#include "core/base/ByteOrder.h"
#include "core/base/Logger.h"
#include "game/network/HostMigration.h"
#include "game/network/MultiplayerGame.h"

using SupervisedSlot = GMultiplayerSlotRecord;

namespace ConnectionSupervisionDetail
{
// The unsigned difference survives the clock's wrap: since 0xFFFFFFFB and now 5 are 10 ms apart.
// Read as signed, a start that lies in the future gives a negative span and counts as not silent.
// Exactly the limit is not yet too long.
bool SilentFor(uint32 now, uint32 since, uint32 limit)
{
    return int32(now - since) > int32(limit);
}
} // namespace ConnectionSupervisionDetail

// Handles one of four situations per call: a knock under way, a client watching its host, a host
// watching its players, or a running migration. True means that players were removed or that the
// migration moved to another candidate; a migration that completes with everyone back returns
// false.
bool GMultiplayerGame::VerifyConnections()
{
    if (!Transport)
        return false;
    const uint32 now = System.GetTimeMs();
    if (!Migrating)
    {
        // While the knock is unanswered no other check runs.
        if (Transport->IsConnecting())
        {
            if (!ConnectionSupervisionDetail::SilentFor(now, KnockStart, kKnockTimeoutMs))
                return false;
            GLogger::Message(0, "Multiplayer: no answer from the host");
            Transport->CloseConnection(0);
            if (SettingsListener != nullptr)
                SettingsListener->OnConnectionLost(false);
            return false;
        }
        if (!Host)
        {
            // Without valid slots and a connection number for the host there is no receipt time to
            // judge by.
            if (HostSlot >= kSlotCount || LocalSlot >= kSlotCount || Slots[HostSlot].HostId >= GNetwork::kHostCount)
                return false;
            if (!ConnectionSupervisionDetail::SilentFor(now, Transport->GetLastReceiptMs(Slots[HostSlot].HostId), kSilenceTimeoutMs))
                return false;
            if (Coop)
                GLogger::Warning("Client DISCONNECTTIMEOUT");
            RemovePlayer(HostSlot, true);
            MigrateHost();
            return true;
        }
        // The host goes on after a removal, so several silent players can be dropped in one call.
        bool removed = false;
        for (int32 i = 0; i < kSlotCount; ++i)
        {
            const GMultiplayerSlotRecord& slot = Slots[i];
            if (i == LocalSlot || (slot.Flags & SupervisedSlot::FlagHuman) == 0 || slot.HostId >= GNetwork::kHostCount ||
                !ConnectionSupervisionDetail::SilentFor(now, Transport->GetLastReceiptMs(slot.HostId), kSilenceTimeoutMs))
                continue;
            if (Coop)
                GLogger::Warning("Host DISCONNECTTIMEOUT");
            RemovePlayer(i, true);
            removed = true;
        }
        return removed;
    }
    if (!Host)
    {
        // The new host is never heard: the next candidate.
        const uint32 heard = Transport->IsHostActive(0) ? Transport->GetLastReceiptMs(0) : MigrationStart;
        // Silence counts from the later of the last receipt and the migration's start, so an older
        // receipt cannot cut the new host's time short. With a start of 10000 and a receipt at
        // 9000, counting begins at 10000.
        if (!ConnectionSupervisionDetail::SilentFor(now, int32(heard - MigrationStart) > 0 ? heard : MigrationStart, kSilenceTimeoutMs))
            return false;
        MigrateHost();
        return true;
    }
    // One flag tells that some human is still missing, the other that some human is connected
    // again. With no other humans both stay false and the migration completes at the next check
    // within the window.
    bool waiting = false;
    bool restored = false;
    for (int32 i = 0; i < kSlotCount; ++i)
    {
        if (i == LocalSlot || (Slots[i].Flags & SupervisedSlot::FlagHuman) == 0)
            continue;
        ((Slots[i].Flags & SupervisedSlot::FlagAwaitingReconnect) != 0 ? waiting : restored) = true;
    }
    // Within the window the migration ends as soon as nobody is missing; otherwise it keeps
    // waiting.
    if (!ConnectionSupervisionDetail::SilentFor(now, MigrationStart, kMigrationWindowMs))
    {
        if (!waiting)
            EndMigration("Migration completed successfully!");
        return false;
    }
    if (waiting && !restored)
    {
        // Nobody came back to this machine: another one may serve.
        MigrateHost();
        return true;
    }
    // The window is over and the game goes on with those who returned. The slots still waited for
    // are closed.
    for (int32 i = 0; i < kSlotCount; ++i)
        if ((Slots[i].Flags & SupervisedSlot::FlagAwaitingReconnect) != 0)
        {
            Slots[i].Flags = SupervisedSlot::FlagClosed;
            Slots[i].HostId = SupervisedSlot::kNoHost;
            if (Extension != nullptr)
                Extension->OnPlayerRemoved(i);
        }
    // Sent once, after the loop, so the table that goes out already has all the closed slots.
    SendSlots(-1);
    NotifySlots();
    EndMigration("Migration completed with partial success!");
    return true;
}

void GMultiplayerGame::EndMigration(const char* how)
{
    Migrating = false;
    GLogger::Message(0, "%s", how);
}

void GMultiplayerGame::RenewTransport()
{
    if (Transport)
    {
        // The replacement below is constructed before the assignment destroys the old object, so
        // the old one must be shut down explicitly before a second one is made with the same Port.
        Transport->Shutdown();
        // Only the transport whose refresh is running must outlive this
        // call; one made by an earlier step of the same migration may go.
        if (InTransportRefresh && !RetiredTransport)
            RetiredTransport = std::move(Transport);
    }
    Transport = std::make_unique<GNetwork>(Port, *this, Mode, System);
}

// Picks the next host and ends in one of three states: this machine serves, it knocks at another
// player's machine, or the migration has failed. HostSlot is both the last candidate tried and the
// starting point for the next choice.
void GMultiplayerGame::MigrateHost()
{
    // Each call marks one more slot as tried, so this ends within eight.
    int32 candidate = HostMigration::ChooseNextHost(Slots, HostSlot);
    // The flag is set before the attempt, so if creating the server fails too, the nested call
    // cannot come here again and reports failure.
    if (candidate == HostMigration::kNoCandidate && !HostingAloneTried && LocalSlot < kSlotCount)
    {
        // Nobody else can serve: this machine goes on alone, once.
        HostingAloneTried = true;
        for (int32 i = 0; i < kSlotCount; ++i)
        {
            if (i == LocalSlot || (Slots[i].Flags & SupervisedSlot::FlagHuman) == 0)
                continue;
            Slots[i].Flags = SupervisedSlot::FlagClosed;
            Slots[i].HostId = SupervisedSlot::kNoHost;
            if (Extension != nullptr)
                Extension->OnPlayerRemoved(i);
        }
        // From here the lone machine takes the same path as a regularly chosen local candidate.
        candidate = LocalSlot;
    }
    if (candidate == HostMigration::kNoCandidate || LocalSlot >= kSlotCount)
    {
        GLogger::Warning("Host migration failed: no player can serve the game");
        Migrating = false;
        MigrationFailed = true;
        Host = false;
        // Even after failure a new transport replaces the old one, so Transport is not left null.
        RenewTransport();
        if (SettingsListener != nullptr)
            SettingsListener->OnConnectionLost(false);
        return;
    }
    HostSlot = uint8(candidate);
    Migrating = true;
    MigrationStart = System.GetTimeMs();
    // Connection numbers belong to the transport about to be replaced, so none may be carried
    // over.
    for (GMultiplayerSlotRecord& slot : Slots)
        slot.HostId = SupervisedSlot::kNoHost;
    RenewTransport();
    if (candidate == LocalSlot)
    {
        // The other humans keep their slots, marked as awaited; AcceptReconnection clears the mark
        // as they return.
        for (int32 i = 0; i < kSlotCount; ++i)
            if (i != LocalSlot && (Slots[i].Flags & SupervisedSlot::FlagHuman) != 0)
                Slots[i].Flags |= SupervisedSlot::FlagAwaitingReconnect;
        Slots[LocalSlot].Flags &= uint8(~SupervisedSlot::FlagAwaitingReconnect);
        if (Transport->CreateServer() != 0)
        {
            GLogger::Message(0, "Migration to current host failed!");
            // The nested call chooses again from this slot and sets a new MigrationStart. If it
            // turns to another machine, the addition below puts that start in the future, which
            // SilentFor reads as not silent.
            MigrateHost();
            // The others waited for this machine before they turned to the
            // next candidate: it gives that one as long again.
            if (Migrating && !Host)
                MigrationStart += kMigrationWindowMs;
            return;
        }
        GLogger::Message(0, "New host server started!");
        Slots[LocalSlot].HostId = uint16(Transport->GetOwnHostId());
        Host = true;
        return;
    }
    Host = false;
    for (GMultiplayerSlotRecord& slot : Slots)
        slot.Flags &= uint8(~SupervisedSlot::FlagAwaitingReconnect);
    GLogger::Message(0, "Connecting to new host %d", candidate);
    // A client reaches its host as number 0, the same number VerifyConnections asks about during
    // the migration.
    Slots[candidate].HostId = 0;
    std::vector<uint8> request = GameMessage::NewMessage(NetworkMessage::Knock, kReconnectRequestSize);
    // The 1 at offset 16 marks a reconnection and offset 20 carries the sender's slot.
    // AcceptReconnection reads the same offsets, so both sides must change together.
    StoreU32(request.data() + 16, 1);
    StoreU32(request.data() + 20, uint32(LocalSlot));
    KnockStart = MigrationStart;
    // A failed connect is only logged. The migration stays active, and the silence limit in
    // VerifyConnections later moves on to the next candidate.
    if (Transport->Connect(request.data(), kReconnectRequestSize, NetworkDoor::FormatIpv4(Slots[candidate].Ip).c_str()) != 0)
        GLogger::Message(0, "Multiplayer: the new host %d has no address", candidate);
}

void GMultiplayerGame::AcceptReconnection(const uint8* datagram, uint32 size, const NetworkDoor::GDatagramAddress& from)
{
    // Only the reconnection of a player this machine waits for, from the
    // address that player had; anything else waits for the migration's end.
    if (!Host || size != kReconnectRequestSize || LoadU32(datagram + 16) != 1)
        return;
    const uint32 index = LoadU32(datagram + 20);
    const int16 offered = int16(LoadU16(datagram + 6));
    // The offered connection number is read as signed, so values from 0x8000 up turn negative and
    // are refused, as is 0.
    if (index >= uint32(kSlotCount) || offered < 1 || offered >= GNetwork::kHostCount)
        return;
    GMultiplayerSlotRecord& slot = Slots[index];
    if ((slot.Flags & SupervisedSlot::FlagAwaitingReconnect) == 0 || slot.Ip != from.Ip)
        return;
    // Clearing the mark means a repeated request for the same slot is ignored. Once the last mark
    // is gone, VerifyConnections can end the migration.
    slot.Flags &= uint8(~SupervisedSlot::FlagAwaitingReconnect);
    slot.HostId = uint16(offered);
    Transport->AcceptConnection(offered, from);
    GLogger::Message(0, "Host migration: player %d restored!", int(index));
}

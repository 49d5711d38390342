// The network step: closes the command frame, exchanges it, and applies
// every player's frame in slot order once it is due and complete. In a
// network game frames are exchanged every second logic frame and applied a
// latency later; the game waits while a due frame is incomplete.

#include <vector>

#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "game/logic/frame/CommandCodes.h"
#include "game/logic/frame/CommandRecord.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/Mutators.h"
#include "game/network/FrameExchange.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/World.h"

namespace
{
void EndFrame(GStream& stream)
{
    const uint8 end = kCmdEnd;
    stream.Write(&end, 1);
}
} // namespace

namespace
{
GCommandRecorder& Recorder()
{
    static GCommandRecorder recorder;
    return recorder;
}
} // namespace

void SetCommandRecorder(GCommandRecorder recorder) { Recorder() = std::move(recorder); }

void RecordCommandFrame(GStreamBuffer& commands, int32 frame)
{
    // Past the frame's checksum; an empty frame is no line. The stream is
    // paged: the commands are copied out, and writing goes on at its end.
    const uint32 size = commands.GetSize();
    if (!Recorder() || size <= 4)
        return;
    std::vector<uint8> bytes(size - 4);
    commands.Seek(4, 0);
    commands.Read(bytes.data(), uint32(bytes.size()));
    commands.Seek(0, 2);
    Recorder()(frame, bytes.data(), uint32(bytes.size()));
}

bool GGameLogic::RefreshNetwork()
{
    if (!IsMultiplayer())
    {
        RecordCommandFrame(*CommandStream, Frame);
        EndFrame(*CommandStream);
        ProcessPacket(World.GetLocalPlayerField(), *CommandStream);
        BeginCommandFrame();
        ++ProcessedFrames;
        Checksums.RemoveBottom();
        return true;
    }
    Exchange->Refresh();
    bool anyPlaying = false;
    for (int32 p = 0; p < kPlayerCount; ++p)
    {
        const int32 state = World.GetPlayer(p).SlotState;
        anyPlaying = anyPlaying || (Present[p] && state >= 1 && state <= 3);
    }
    if (!anyPlaying || Speed == 0)
        return false;
    if (Frame % 2 == 0 && !FrameSent)
    {
        RecordCommandFrame(*CommandStream, Frame);
        EndFrame(*CommandStream);
        Exchange->SendLocalFrame(Frame / 2, *CommandStream);
        FrameSent = 1;
        BeginCommandFrame();
    }
    if (Frame % 2 != 0)
    {
        FrameSent = 0;
        return true;
    }
    for (;;)
    {
        if (ProcessedFrames > Frame / 2 - Exchange->GetLatency())
        {
            FrameSent = 0;
            return true;
        }
        const bool coop = IsCooperative();
        for (int32 player = 0; player < GIFrameExchange::kSlotCount; ++player)
        {
            if (coop && player != 0 && player != 7)
                continue;
            if (Present[player] && (Exchange->GetSlotFlags(player) & GIFrameExchange::kSlotConnected) == 0)
            {
                // Only a human participant is announced by name.
                const bool participant = World.GetPlayer(player).Participant != 0;
                OnPlayerLeft(player);
                GLogger::Message(1, "Player %d left the game", player);
                if (participant)
                    GetRuleServices().AddRuleMessage(
                        GLocalizer::Fill(GLocalizer::Get().Lookup("KEY_Msg_PlayerLeftTheGame"),
                                         World.GetPlayer(player).Name),
                        0);
            }
        }
        if (!Exchange->IsFrameComplete(ProcessedFrames))
            return false;
        for (int32 slot = 0; slot < GIFrameExchange::kSlotCount; ++slot)
            if (Exchange->GetSlotFlags(slot) & GIFrameExchange::kSlotInGame)
                ProcessPacket(slot, Exchange->GetPlayerFrameStream(slot));
        GLogger::Message(1, "Processed frame %d", ProcessedFrames);
        ++ProcessedFrames;
        Checksums.RemoveBottom();
    }
}

void GGameLogic::OnPlayerLeft(int32 player)
{
    if (player < 0 || player >= kPlayerCount)
        return;
    Present[player] = 0;
    // A unit the player was steering would go on with its last inputs.
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        GUnit* unit = World.GetUnit(i);
        if (unit == nullptr || unit->Dead || unit->DirectController != player)
            continue;
        unit->Direct_Control_Forward = 0.0f;
        unit->Direct_Control_Turn = 0.0f;
        unit->Direct_Control_Strafe = 0.0f;
        break;
    }
    // The record's side (participant flag, shared control, the money left to
    // the mates) is the world's one departure rule.
    World.ApplyPlayerDeparture(player);
}

// The command writers of the view's formation and unit-option buttons and
// keys.

#include "game/logic/CommandCodes.h"
#include "game/logic/GameLogic.h"
#include "game/units/Unit.h"
#include "game/world/Camera.h"
#include "game/world/World.h"

// Writes each selected index as two bytes, low byte first, then 0xFFFF as the end mark: index 300
// (0x012C) becomes 2C 01. No count is written, so the reader depends on the end mark.
void GGameLogic::WriteSelectedUnits()
{
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
        if ((World.UnitHeap[i]->ClientSelection & 1) != 0)
        {
            const uint8 index[2] = {uint8(i), uint8(i >> 8)};
            CommandStream->Write(index, 2);
        }
    const uint8 end[2] = {0xFF, 0xFF};
    CommandStream->Write(end, 2);
}

void GGameLogic::CmdSetFormation(int32 formation)
{
    int32 info[12];
    // This test must come before the first write, or a refused command would leave a partial
    // record in the stream.
    if (World.GetGroupInfo(info) != 10 || info[0] == 0)
        return;
    const uint8 code = kCmdFormation;
    CommandStream->Write(&code, 1);
    CommandStream->WriteU32(uint32(formation));
    CommandStream->WriteFloat(World.GetCameraState().Yaw);
    WriteSelectedUnits();
}

// With nothing selected the command is still written, its unit list holding just the end mark.
void GGameLogic::CmdSetUnitOption(int32 option, bool on)
{
    const uint8 code = kCmdUnitOption;
    CommandStream->Write(&code, 1);
    CommandStream->WriteU32(uint32(option));
    const uint8 flag = on ? 1 : 0;
    CommandStream->Write(&flag, 1);
    WriteSelectedUnits();
}

/*
 * Scans the slot table upward and records its choice in the table itself.
 */
#include "game/network/HostMigration.h"

namespace HostMigration
{
int32 ChooseNextHost(GMultiplayerSlotRecord (&slots)[GameMessage::kSlotCount], int32 hostSlot)
{
    using Slot = GMultiplayerSlotRecord;
    for (int32 i = 0; i < GameMessage::kSlotCount; ++i)
    {
        Slot& slot = slots[i];
        // With human slots 0, 2 and 5 and host 0, successive calls give 2, 5, then kNoCandidate.
        if ((slot.Flags & Slot::FlagHuman) != 0 && i != hostSlot && (slot.Flags & Slot::FlagMigrationChosen) == 0)
        {
            slot.Flags |= Slot::FlagMigrationChosen;
            return i;
        }
    }
    return kNoCandidate;
}
} // namespace HostMigration

/*
 * Owns the current campaign: replacing it deletes the old one, taking it passes ownership on.
 */
#include "game/world/Campaign.h"

namespace
{
GCampaign* Current = nullptr;
}

GCampaign* GetCurrentCampaign() { return Current; }

void ReplaceCurrentCampaign(GCampaign* campaign)
{
    // Otherwise the campaign being kept would be deleted.
    if (campaign == Current)
        return;
    GCampaign* old = Current;
    Current = campaign;
    delete old;
}

GCampaign* TakeCurrentCampaign()
{
    GCampaign* taken = Current;
    Current = nullptr;
    return taken;
}

/*
 * Runs a held arrow on two window timers, one after the other, where an id of -1 means that timer
 * is not running. Timers are ended through Kill, which resets the id even when the owner has no
 * window.
 */
#include "gui/ArrowRepeat.h"

#include "gui/Window.h"

void GArrowRepeat::Kill(GWidget& owner, int32& id)
{
    if (id == -1)
        return;
    if (GWindow* window = owner.GetWindow())
        window->KillTimer(id);
    id = -1;
}

void GArrowRepeat::Start(GWidget& owner)
{
    Kill(owner, DelayTimer);
    if (GWindow* window = owner.GetWindow())
        DelayTimer = window->SetTimer(&owner, DelayMs);
}

bool GArrowRepeat::OnTimer(GWidget& owner, uint32 id, bool held)
{
    if (DelayTimer != -1 && id == uint32(DelayTimer))
    {
        // A repeat still running from an earlier press is kept, so a second one is not started
        // beside it.
        if (held && RepeatTimer == -1)
            if (GWindow* window = owner.GetWindow())
                RepeatTimer = window->SetTimer(&owner, PeriodMs);
        Kill(owner, DelayTimer);
        return false;
    }
    if (RepeatTimer != -1 && id == uint32(RepeatTimer))
    {
        if (held)
            return true;
        Kill(owner, RepeatTimer);
    }
    return false;
}

void GArrowRepeat::StopRepeat(GWidget& owner) { Kill(owner, RepeatTimer); }

void GArrowRepeat::Stop(GWidget& owner)
{
    Kill(owner, DelayTimer);
    Kill(owner, RepeatTimer);
}

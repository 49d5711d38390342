#pragma once
// Small helpers of the unit's order code: the holders' rule for counted
// order fields, the comparison of automatic target scores, and a notice logged once per process that a piece of unit
// behaviour lives in code this build does not have.

#include <cfloat>

#include "core/base/Logger.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"

// Sets a counted field: the new value gains a reference before the old one
// is released, so a value held only by the field survives being set again.
inline void HoldTarget(GTarget*& field, GTarget* value)
{
    if (field == value)
        return;
    if (value != nullptr)
        value->AddRef();
    if (field != nullptr)
        field->Release();
    field = value;
}

// A soldier short of hit points (only infantry is healed).
inline bool IsWoundedUnit(const GUnit& unit)
{
    const auto* soldier = dynamic_cast<const GInfantryUnit*>(&unit);
    return soldier != nullptr && soldier->IsWounded();
}

// The running best of a target search: a candidate is taken when its score
// beats 0.9 of the best, or 0.7 of it while lying nearer; a taken
// candidate becomes the best even when it scores lower.
struct GBestCandidate
{
    float Score = -FLT_MAX;
    float Distance = FLT_MAX;
    bool Any = false;

    bool Offer(float score, float distance)
    {
        if (score > 0.9f * Score || (score > 0.7f * Score && distance < Distance))
        {
            Score = score;
            Distance = distance;
            Any = true;
            return true;
        }
        return false;
    }
};

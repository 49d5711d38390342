#pragma once
// A model's collision hull seen from the world, as the scene's model keeps
// it (GIModel::SetHullReachCopy); apart from the model so that an owner can
// hold a copy without the scene's headers.

#include "core/math/Vector.h"

// The hull's sphere in the world, with slack
// beyond the float error of the hull's own segment test, so that a segment
// this refuses is one HitsSegment refuses too. A negative Reach refuses
// nothing (a hull frame that is not a turn with an even scale, or no model);
// Empty, a model without a hull, refuses every segment.
struct GHullReach
{
    GVector3 Centre = GVector3(0.0f, 0.0f, 0.0f);
    float Reach = -1.0f;
    float Slack = 0.0f;
    bool Empty = false;

    bool RefusesSegment(const GVector3& a, const GVector3& b) const
    {
        if (Empty)
            return true;
        return Reach >= 0.0f && OutsideSphere(a, b);
    }

private:
    // The segment's distance from Centre beyond Reach and every slack.
    bool OutsideSphere(const GVector3& a, const GVector3& b) const;
};

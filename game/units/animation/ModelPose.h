#pragma once
// Making a unit's model poses it once through its animation, but no logic
// frame passes: what the animation steps each frame (a flag's travel, a
// hangar door's opening) must stay where it is, or a game loaded in the
// middle would part from the one never saved by a step. The scope marks
// that pose; the animation's logic steps ask Active().

class GModelPoseScope
{
public:
    GModelPoseScope() { ++Depth; }
    ~GModelPoseScope() { --Depth; }
    GModelPoseScope(const GModelPoseScope&) = delete;
    GModelPoseScope& operator=(const GModelPoseScope&) = delete;
    static bool Active() { return Depth > 0; }

private:
    static inline int Depth = 0;
};

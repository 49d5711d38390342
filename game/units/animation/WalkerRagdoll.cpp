// The walker's ragdoll: a dying soldier's bones handed to the scene's
// physics as capsules and pushed away from the killing blow.

#include <cmath>
#include "core/math/Elementary.h"

#include "engine/scene/Model.h"
#include "game/units/unit/Unit.h"
#include "game/units/animation/WalkerAnimation.h"

namespace
{
using GMath::kPi;
constexpr float kTwist = 0.1745329f; // 10 degrees
constexpr float kBoneMass = 5.0f;
// The blow is taken from two thirds of a unit above the feet.
constexpr float kChestHeight = 2.0f / 3.0f;
constexpr float kHeavyPush = 400.0f;
constexpr float kLightPush = 150.0f;

// The parent is an index into the list that RagdollBones builds, -1 for the bone that hangs on
// nothing. The limits are in radians.
GCharacterBoneDesc Bone(const char* start, const char* end, int32 parent, float swing, float twist, float radius)
{
    GCharacterBoneDesc bone;
    bone.StartNode = start;
    bone.EndNode = end;
    bone.Parent = parent;
    bone.SwingLimit = swing;
    bone.TwistLimit = twist;
    bone.Radius = radius;
    bone.Mass = kBoneMass;
    return bone;
}

GBaseString<char> Sided(const char* name, const char* side)
{
    GBaseString<char> text;
    text.Format("%s%s", name, side);
    return text;
}
} // namespace

// Parents are given as positions in the list, so the order of the Add calls matters: the root must
// stay at 0, and a bone inserted before the limbs shifts them all. With two bones ahead of the
// loop, "l" gets legs 2 and 3 and arms 4 and 5, "r" gets 6 to 9.
GArray<GCharacterBoneDesc> GWalkerAnimation::RagdollBones()
{
    GArray<GCharacterBoneDesc> bones;
    bones.Add(Bone("root", "spin03", -1, 0.0f, 0.0f, 0.19f));
    bones.Add(Bone("head", "scalp", 0, kPi / 4.0f, kTwist, 0.12f));
    for (const char* side : {"l", "r"})
    {
        // Read before the Add, the count is the index the upper leg is about to take; the lower
        // leg names it as its parent.
        const int32 leg = bones.GetCount();
        bones.Add(Bone(Sided("leg01-", side).CStr(), Sided("leg02-", side).CStr(), 0, kPi / 3.0f, kTwist, 0.10f));
        bones.Add(Bone(Sided("leg02-", side).CStr(), Sided("leg03-", side).CStr(), leg, kPi / 3.0f, kTwist, 0.08f));
        const int32 arm = bones.GetCount();
        bones.Add(Bone(Sided("arm01-", side).CStr(), Sided("arm02-", side).CStr(), 0, kPi / 3.0f, kTwist, 0.06f));
        bones.Add(Bone(Sided("arm02-", side).CStr(), Sided("finger01-", side).CStr(), arm, kPi / 3.0f, kTwist, 0.06f));
    }
    return bones;
}

GVector3 GWalkerAnimation::RagdollImpulse(const GVector3& chest, const GVector3& blow, GWeaponType weapon)
{
    if (weapon == WEAPONTYPE_GAS)
        return GVector3(0.0f, 0.0f, 0.0f);
    const GVector3 away(chest.x - blow.x, chest.y - blow.y, chest.z - blow.z);
    const float length = std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z);
    // A blow at the chest point itself has no direction, and the division below would be by zero.
    if (length <= 0.0f)
        return GVector3(0.0f, 0.0f, 0.0f);
    // Dividing by the length here makes the result exactly as long as the chosen push. For an away
    // of (3, 0, 4) and an armour-piercing hit, push is 400 / 5 = 80 and the impulse (240, 0, 320).
    const float push = (weapon == WEAPONTYPE_AP || weapon == WEAPONTYPE_HE ? kHeavyPush : kLightPush) / length;
    return GVector3(away.x * push, away.y * push, away.z * push);
}

void GWalkerAnimation::CreateRagdoll(bool push)
{
    GIModel* model = GetModel();
    // CreateCharacter stands last so that it is not reached for a body that is a ragdoll already
    // or has no model. When it fails, RagdollActive stays false and a later call can try again.
    if (RagdollActive || model == nullptr || !model->CreateCharacter(RagdollBones()))
        return;
    if (push)
    {
        const GVector3 chest(Unit->Pos.x, Unit->Pos.y + kChestHeight, Unit->Pos.z);
        const GVector3 impulse = RagdollImpulse(chest, Unit->KillerInflictorPoint, Unit->KillerWeaponType);
        if (impulse.x != 0.0f || impulse.y != 0.0f || impulse.z != 0.0f)
            model->ApplyImpulse(model->FindNode("root"), impulse);
    }
    RagdollActive = true;
}

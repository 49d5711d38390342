#pragma once
// One bone of a character (a ragdoll of capsules), built by the caller and
// handed to GIModel::CreateCharacter.

#include "core/templates/BaseString.h"
#include "core/templates/Relocatable.h"
#include "platform/Types.h"

struct GCharacterBoneDesc
{
    GBaseString<char> StartNode; // its body is created at this node
    int32 Parent = -1;           // parent record (parents come first), -1 root
    float SwingLimit = 0.0f;     // radians
    float TwistLimit = 0.0f;     // radians; the twist limit is -value..+value
    GBaseString<char> EndNode;   // sets the capsule's length and direction
    float Radius = 0.0f;         // before the engine's world scale
    float Mass = 0.0f;
};
G_RELOCATABLE(GCharacterBoneDesc)

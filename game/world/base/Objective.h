#pragma once
// Mission objectives as the world keeps them: the stored descriptor and the
// run-time object that adds the localised texts.

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "game/world/base/Entity.h"
#include "platform/Types.h"

struct GAObjectiveTarget
{
    int32 Indx = 0;
    uint8 Type = 0;
    bool Visible = false;
};

class GAObjective : public GAEntity
{
public:
    // Localisation keys.
    GBaseString<char> ShortName;
    GBaseString<char> Description;
    int32 Type = 0;
    int32 Status = 0;
    int32 Reward = 0;
    GArray<GAObjectiveTarget> Targets;
};

class GWObjective : public GAObjective
{
public:
    // Looks both keys up (the mission table first, then the common one).
    void Refresh() override;

    GBaseString<char16_t> LocalizedShortName;
    GBaseString<char16_t> LocalizedDescription;
};
G_RELOCATABLE(GWObjective)
G_TYPE_NAME(GWObjective, "class GWObjective")

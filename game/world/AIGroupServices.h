#pragma once
// What the world and its units ask of the AI groups: starting the groups
// once the units exist, and taking a loaded unit back into its group. The
// AI groups implement this interface and install it; until then the
// stand-in logs "AI groups: not available in this build".

#include "platform/Types.h"

class GIAIGroups
{
public:
    virtual ~GIAIGroups() = default;

    // Every group takes its start position and world index from its units.
    virtual void InitializeGroups() = 0;
    // A unit read from a saved game joins the group it belonged to.
    virtual void AddUnitToGroup(int32 group, int32 unitIdx) = 0;
};

// The groups in use: the stand-in until the AI installs its own (tests
// install fakes). The caller keeps ownership.
GIAIGroups& GetAIGroups();
void SetAIGroups(GIAIGroups* groups);

class GAIGroupsStandIn : public GIAIGroups
{
public:
    void InitializeGroups() override;
    void AddUnitToGroup(int32 group, int32 unitIdx) override;
};

#pragma once
// Effect prototypes as the engine keeps them in its table of kind 9.
// Declared here for the engine's table; the prototypes and their reflection
// record are built with the effects.

#include "core/dstruct/BaseObject.h"
#include "core/templates/BaseString.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

class GPEffect : public GBaseObject
{
public:
    GPEffect();
    ~GPEffect() override;

    // Lets every component prototype load / release what it needs.
    void LoadResources();
    void ReleaseResources();

    GBaseString<char> FileName;
    uint64 FileTime = 0;
};
G_TYPE_NAME(GPEffect, "class GPEffect")

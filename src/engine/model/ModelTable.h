#pragma once
// The prototype domain: model and animation prototypes by handle, shared by
// name and kept until a clean-up finds them unreferenced. Owned by the
// engine.

#include "core/dstruct/Handle.h"
#include "core/templates/TypeName.h"

class GPModel;
class GPAnimation;
G_TYPE_NAME(GPModel, "class GPModel")
G_TYPE_NAME(GPAnimation, "class GPAnimation")

struct GModelTable
{
    GHandleHeap<GPModel*, GHandleKind::ModelPrototype> Models;
    GHandleHeap<GPAnimation*, GHandleKind::AnimationPrototype> Animations;
};

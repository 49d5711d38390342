#pragma once
// The kinds of world object an entity archive restores and the restorer
// each kind's owner installs (placed units, doodads, lakes, ...). A kind
// without a restorer (a world whose owners are not part of the program,
// as in the map tools) is skipped with a warning naming it when the
// archive holds any of it, and the world's heap stays empty.

#include "platform/Types.h"

class GAWorld;
class GWorld;

enum class GArchiveKind : int32
{
    AIGroups,
    Decals,
    Units,
    Buildings,
    Ambients,
    Effects,
    Lakes,
    RiverNodes,
    Rivers,
    NavPoints,
    Doodads,
    Count,
};

class GIArchiveKindRestorer
{
public:
    // Rebuilds the world's heap of the kind from the archive (GRestoreHeap)
    // unless the kind keeps a heap an older map section already filled.
    virtual void Restore(const GAWorld& archive, GWorld& world) = 0;

protected:
    ~GIArchiveKindRestorer() = default;
};

// Installs (null: removes) the restorer of a kind.
void SetArchiveKindRestorer(GArchiveKind kind, GIArchiveKindRestorer* restorer);

#pragma once
// What the world's map loader takes and calls besides the map stream: the
// callbacks of the caller, the entity archive it restores at the end of the
// entity section, and the readers of the sections that other parts of the
// game own (wires, roads, doodads and the older entity forms, the camera,
// search graphs, camera curves, old AI groups). A section without an
// installed reader is skipped with a warning that names it, so the map
// still loads.

#include "core/io/Stream.h"
#include "core/templates/BaseString.h"
#include "platform/Types.h"

class GWorld;
class GImage;

// The progress record handed to the progress callback.
struct GLoadProgress
{
    int32 Step = 0;
    int32 Total = 0;
    int32 Counter = 0;
};

using GLoadProgressCallback = void (*)(const GLoadProgress* progress, void* user);
using GLoadTickCallback = void (*)();
// (asset kind, missing name, replacement to fill, the asking reader's flag)
// -> an answer of GMissingAssetAnswer.
using GMissingAssetCallback = int32 (*)(int32 kind, const char* name, GBaseString<char>* replacement, int32 flag);

enum GMissingAssetAnswer : int32
{
    kMissingAssetKeep = 100,
    kMissingAssetDrop = 101,
    kMissingAssetReplace = 102,
    kMissingAssetIgnoreFurther = 103,
    kMissingAssetAbort = 105,
};

enum GMissingAssetKind : int32
{
    kAssetDecal = 1,
    kAssetDoodad = 2,
    kAssetRoad = 3,
    kAssetUnit = 5,
    kAssetBuilding = 6,
};

// The map's entity archive as the loader sees it: restored into the world
// once the map file's entity section has been read.
class GIEntityArchive
{
public:
    virtual void RestoreData() = 0;

protected:
    ~GIEntityArchive() = default;
};

// The reader of one kind of map section, installed by the part of the game
// that owns it. Read takes the open chunk's payload (the whole of it) and
// throws GError on damaged data.
class GIMapSectionReader
{
public:
    virtual void Read(GWorld& world, uint32 tag, GStream& stream) = 0;

protected:
    ~GIMapSectionReader() = default;
};

// Installs (or, with null, removes) the reader of a section tag.
void SetMapSectionReader(uint32 tag, GIMapSectionReader* reader);
// The installed reader, or null.
GIMapSectionReader* GetMapSectionReader(uint32 tag);

// After the ground changed: every doodad's model and every unit that sits
// on the ground (buildings, barriers) placed on it again; the load runs it
// once the ground heights are rebuilt.
void RefreshEntityPositions(GWorld& world);

// Reads only the preview image ("MINI") of a map file into out; false, with
// the warning "Error loading status stream: %s", when the file is damaged.
bool LoadMapPreview(GStream* stream, GImage* out);

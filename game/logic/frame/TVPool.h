#pragma once
// The picture-in-picture TV's queue of clips (movie, camera-curve flight,
// unit shot, pause, close) and its saved form, the payload of the saved
// game's "TVTV" chunk:
//
//     u32 count; per entry: u8 started, u32 kind, u32 playing time,
//     u32 remaining time, i32 curve, i32 curve argument, u32 curve length,
//     i32 unit, i32 target unit, then the video and the sound path (each a
//     u16 length and the bytes).
//
// Saved games come from other players: the reader checks the count against
// the bytes left in the open chunk, each kind (1-5) and the camera curve of a
// curve entry, and throws GError for what it refuses. An entry that had
// started is dropped on reading, so a running clip is not shown again; the
// game logic keeps it aside and puts it back when the saved game also holds
// the clip's timing ("TVHD"), so that a loaded game's queue goes on as the
// game never saved.

#include <functional>

#include "core/io/Stream.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

enum GTVKind : uint32
{
    kTVMovie = 1,
    kTVCameraCurve = 2,
    kTVUnitShot = 3,
    kTVPause = 4,
    kTVClose = 5,
};

struct GTVPool
{
    uint8 Started = 0;
    uint32 Kind = 0;
    GBaseString<char> Video;
    GBaseString<char> Sound;
    // Milliseconds.
    uint32 PlayingTime = 0;
    uint32 RemainingTime = 0;
    int32 Curve = -1;
    int32 CurveArgument = -1;
    uint32 CurveLength = 0;
    int32 Unit = -1;
    int32 TargetUnit = -1;

    bool operator==(const GTVPool& other) const;
};
G_RELOCATABLE(GTVPool)
G_TYPE_NAME(GTVPool, "struct GTVPool")

// An entry the logic frame started, handed to the window with the logic
// frame it started in.
struct GTVCue
{
    GTVPool Entry;
    int32 StartFrame = 0;
};
G_RELOCATABLE(GTVCue)
G_TYPE_NAME(GTVCue, "struct GTVCue")

// The smallest saved entry: the byte, eight words and two empty paths.
constexpr int32 kTVPoolEntryBytes = 1 + 8 * 4 + 2 + 2;

void WriteTVPool(GStream& stream, const GArray<GTVPool>& pool);
// Reads inside the open "TVTV" chunk; curveExists tells whether a camera
// curve index names a curve of the map. Throws GError on damaged data
// (the pool is then empty). A started first entry is left out of the pool;
// when droppedHead is given it receives that entry (and the result says
// whether there was one).
bool ReadTVPool(GStream& stream, GArray<GTVPool>& pool, const std::function<bool(int32)>& curveExists,
                GTVPool* droppedHead = nullptr);

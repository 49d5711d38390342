// The game logic's TV queue: saved, read back checked, hashed.

#include "game/logic/GameLogic.h"
#include "game/world/World.h"

void GGameLogic::SaveTVPool(GStream& stream) const { WriteTVPool(stream, TVPool); }

// The lambda lets ReadTVPool test a curve index against the world's camera curves, so those must
// be in place before the pool is loaded.
void GGameLogic::LoadTVPool(GStream& stream)
{
    ReadTVPool(stream, TVPool, [this](int32 curve) { return World.CameraCurves.IsValidIndex(curve); });
}

uint64 GGameLogic::HashTV(uint64 hash) const
{
    for (const GTVPool& entry : TVPool)
    {
        // Copying the fields into ten uint32 gives 40 bytes without padding, so equal entries hash
        // equally. The video length goes in ahead of the text: video "ab" with sound "c" then
        // differs from "a" with "bc", though the joined characters match.
        const uint32 values[10] = {entry.Started,
                                   entry.Kind,
                                   entry.PlayingTime,
                                   entry.RemainingTime,
                                   uint32(entry.Curve),
                                   uint32(entry.CurveArgument),
                                   entry.CurveLength,
                                   uint32(entry.Unit),
                                   uint32(entry.TargetUnit),
                                   uint32(entry.Video.GetLength())};
        hash = FoldHash(hash, reinterpret_cast<const uint8*>(values), sizeof(values));
        hash = FoldHash(hash, reinterpret_cast<const uint8*>(entry.Video.CStr()), size_t(entry.Video.GetLength()));
        hash = FoldHash(hash, reinterpret_cast<const uint8*>(entry.Sound.CStr()), size_t(entry.Sound.GetLength()));
    }
    return hash;
}

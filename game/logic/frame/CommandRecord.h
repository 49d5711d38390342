#pragma once
// Sees each of the local player's command frames as it closes: the logic
// frame its commands apply before, and the commands without the frame's
// checksum and end mark - a line of the headless runner's commands file.
// A game played through the window, recorded so, replays with no window.
// Only tests set it; while it is empty nothing is copied.

#include <functional>

#include "platform/Types.h"

class GStreamBuffer;

using GCommandRecorder = std::function<void(int32 frame, const uint8* bytes, uint32 size)>;
void SetCommandRecorder(GCommandRecorder recorder);

// The command stream of a frame about to close, past its checksum; the
// stream's position is left at its end.
void RecordCommandFrame(GStreamBuffer& commands, int32 frame);

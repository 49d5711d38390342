#pragma once
// A byte channel to one other machine of the game, in order and without
// loss (a pipe between two local processes, later a connection). Both
// calls block; false means the other machine is gone.

#include "platform/Types.h"

class GIFrameLink
{
public:
    virtual ~GIFrameLink() = default;
    virtual bool Send(const uint8* data, uint32 size) = 0;
    // Exactly size bytes.
    virtual bool Receive(uint8* data, uint32 size) = 0;
};

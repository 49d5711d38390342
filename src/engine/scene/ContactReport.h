#pragma once
// GContactReport: the scene's contact listener. It holds nothing of its
// own: on the start of a touch it marks the model bodies of the two actors
// (the actors' user data), TouchedWorld against an actor of no model,
// TouchedBody between two rigid bodies; a pair with a character bone marks
// nothing. It never clears a flag.

#include "platform/PhysicsScene.h"

class GContactReport final : public Platform::GPhysicsContactReport
{
public:
    void onContactNotify(Platform::GPhysicsContactPair& pair, uint32 events) override;
};

#pragma once
// Pictures of a model instance as the scene draws it, for a person to look
// at (the preview tool) and for the tests that check them: a scene of its
// own lit by a sun, one dynamic instance of the prototype at the origin,
// and a camera from its side (the model's x axis) fitted to its rest
// bounds. Each Draw runs the scene's frame and pass into a device colour
// target of the asked size and reads it back, so animation, skinning and
// the material passes are those of the game.

#include <memory>

#include "platform/Types.h"

class GEngine;
class GImage;
class GModel;
class GScene;
class GViewport;

class GModelFrames
{
public:
    // Nothing is drawn when the prototype handle is not a model (IsValid).
    GModelFrames(GEngine& engine, uint32 prototype, uint32 width, uint32 height);
    ~GModelFrames();
    GModelFrames(const GModelFrames&) = delete;
    GModelFrames& operator=(const GModelFrames&) = delete;

    bool IsValid() const { return Model != nullptr; }
    GModel& GetModel() { return *Model; }
    GViewport& GetView() { return *View; }
    // A new A8R8G8B8 image of the next frame on the background colour; the
    // caller deletes it. Null when invalid.
    GImage* Draw();

    static constexpr uint32 Background = 0xFF304060u;

private:
    GEngine& Engine;
    GScene* Scene = nullptr;
    GModel* Model = nullptr;
    std::unique_ptr<GViewport> View;
    uint32 Width;
    uint32 Height;
};

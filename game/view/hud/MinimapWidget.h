#pragma once
// GMinimap: the HUD's circular minimap, 238 x 238 pixels. It owns the
// layout's minimap frame (the game logic draws the picture, dots and
// markers into it) and its border sheet, turns mouse input inside its
// circle into calls of the game view in minimap fractions (0 to 1), and
// shows a minimap target's label as a tooltip while the pointer is near.

#include <functional>

#include "core/templates/Array.h"
#include "game/logic/frame/MinimapTypes.h"
#include "gui/Widget.h"

// What the minimap asks of the game view, in fractions of its size.
class GIMinimapInput
{
public:
    virtual ~GIMinimapInput() = default;
    // A left press; true when a drag follows (the widget captures).
    virtual bool OnMinimapClick(float x, float y) = 0;
    // The pointer moved with the left button held after a click.
    virtual void MinimapJump(float x, float y) = 0;
    virtual void MinimapHover(float x, float y) = 0;
    // A right press: an order at the point.
    virtual void MinimapOrder(float x, float y) = 0;
};

class GMinimap : public GWidget
{
public:
    static constexpr int32 kSize = 238;
    static constexpr int32 kRadius = 119;
    static constexpr uint32 kPrimaryTooltip = 0xFFFFFF3Fu;
    static constexpr uint32 kSecondaryTooltip = 0xFFCCAA20u;

    // Destroys the minimap frame and releases the sheet.
    ~GMinimap() override;
    // Sizes and creates the widget, its minimap frame inside the parent's
    // frame and its sheets ("menu/panel/minimap.tga", and
    // "menu/panel/minimap_frame.tga" handed to the frame as its border).
    // input: the game view's side (kept, not owned); targets: the game
    // logic's minimap targets, null while there is no game logic.
    using GTargetSource = std::function<const GArray<GMinimapTarget>*()>;
    void Create(GIMinimapInput* input, GTargetSource targets);
    void Show(bool visible) override;
    bool HitTest(int px, int py) override;
    void OnMouseDown(int button, int x, int y) override;
    void OnMouseUp(int button, int x, int y) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseLeave() override;
    void SetPosition(int x, int y) override;
    void Draw() override;

    uint32 GetMinimapFrame() const { return MinimapFrame; }
    bool IsDragging() const { return Dragging != 0; }
    int32 GetMouseX() const { return MouseX; }
    int32 GetMouseY() const { return MouseY; }

private:
    uint32 MinimapFrame = 0;
    uint32 Sheet = 0;
    uint8 Dragging = 0;
    int32 MouseX = 0;
    int32 MouseY = 0;
    GIMinimapInput* Input = nullptr;
    GTargetSource Targets;
};

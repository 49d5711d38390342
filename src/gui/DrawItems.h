#pragma once
// Widgets that draw one line of a list (army, hero and mutator lines) and
// the small widgets inside such a line (skill icons). The window gives a
// mouse event to the deepest widget under the pointer, so these hand press,
// release, move and leave on to their parent with the point moved into the
// parent's space (the wheel goes up the same way through GWidget): a click
// anywhere on a line reaches the list as a click on the bare line, and the
// list's selection, hover and double click work over the whole line.
// What each line shows belongs to its list.

#include "gui/Button.h"

class GListDrawWidget : public GWidget
{
public:
    void OnMouseDown(int button, int x, int y) override;
    void OnMouseUp(int button, int x, int y) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseLeave() override;
};

class GArmyDrawItem : public GListDrawWidget
{
};

class GHeroDrawItem : public GListDrawWidget
{
};

class GMutatorDrawItem : public GListDrawWidget
{
};

class GHeroListSkillIcon : public GListDrawWidget
{
};

class GArmyListSkillIcon : public GListDrawWidget
{
public:
    // Glyph icon + 1 of the sheet, drawn scaled into the widget less a
    // margin of 10 left and right and 3 above and below. The widget must be
    // created; its image frame is made on first use.
    void SetIcon(int32 icon, uint32 sheet);
    uint32 GetIconFrame() const { return IconFrame; }

private:
    uint32 IconFrame = 0;
};

// The button that shows one army's commander picture.
class GArmyButton : public GGenericButton
{
public:
    ~GArmyButton() override = default;

    // Glyph + 1 of the sheet in the picture frame at (14, 3), sized to the
    // button's width - 20 by height - 6. The button must be created; the
    // picture frame is made on first use.
    void SetPicture(int32 glyph, uint32 sheet);
    uint32 GetPictureFrame() const { return PictureFrame; }

private:
    uint32 PictureFrame = 0;
};

#pragma once
// GMenuBackground: the 1024 x 768 area in which the full-screen front-end
// forms lie, centred in the screen area its owner gives it, and the two
// black bordered margin panels (GMenuBackgroundEdge) that fill what the
// screen has beyond it: the first on the left or top, the second on the
// right or bottom. The edges are siblings of the background (children of
// its parent), so they can be brought in front of the game view alongside
// it. Corner panels only, when the screen is larger both ways: the rest of
// such a margin stays uncovered.

#include "gui/Widget.h"

class GMenuBackgroundEdge : public GWidget
{
public:
    static constexpr uint32 kColor = 0xFF000000u;

    // Moves the edge; when it is visible and has a size, builds its panel
    // (a black frame with the skin's bordered panel, brought to the front)
    // as its own frame. The caller destroys the previous frame first.
    void SetRect(int x, int y, int width, int height) override;
    // Destroys the edge's frame, if any.
    void DestroyPanel();

    void SetEdgeFlag(bool flag) { EdgeFlag = flag; }
    bool GetEdgeFlag() const { return EdgeFlag; }
    bool HasPanel() const { return Frame != 0; }
    uint32 GetPanelFrame() const { return Frame; }

private:
    bool EdgeFlag = false;
};

class GMenuBackground : public GWidget
{
public:
    static constexpr int kAreaWidth = 1024;
    static constexpr int kAreaHeight = 768;

    GMenuBackground() = default;
    // Takes the edges out of the parent first.
    ~GMenuBackground() override;

    // Creates the background, then inserts both edges into the
    // background's parent (which must be set) and creates them.
    virtual void CreateEdges();
    // x and y are ignored: width and height are the whole screen area. The
    // background is centred in it; the edges are rebuilt while the
    // background is visible and edges are wanted.
    void SetRect(int x, int y, int width, int height) override;
    // Shows or hides the background and both edges; when visible the edges
    // are rebuilt and, with a front parent, the edges that have a panel and
    // then the background are brought to its front.
    void Activate(bool visible, bool edgeFlag, GWidget* frontParent, bool edgesWanted);

    GMenuBackgroundEdge& GetFirstEdge() { return FirstEdge; }
    GMenuBackgroundEdge& GetSecondEdge() { return SecondEdge; }
    int32 GetScreenWidth() const { return ScreenWidth; }
    int32 GetScreenHeight() const { return ScreenHeight; }
    bool AreEdgesWanted() const { return EdgesWanted; }

private:
    GMenuBackgroundEdge FirstEdge;
    GMenuBackgroundEdge SecondEdge;
    int32 ScreenWidth = 0;
    int32 ScreenHeight = 0;
    bool EdgeFlag = false;
    bool EdgesWanted = true;
};

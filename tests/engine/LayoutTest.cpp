// The 2D layout on the recording back end: the frame tree (alignment on
// resize, bringing to front, handles, refusals), sheet references, and what
// the image, clip, text, scale and clock frames draw; text images of system
// fonts and their filter.

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "StartedEngineSupport.h"
#include "core/imagelib/Image.h"
#include "engine/resources/FontImage.h"
#include "engine/2d/Frames.h"
#include "engine/resources/Texture.h"
#include "engine/resources/Cursor.h"
#include "engine/resources/Font.h"

namespace
{
// One recorded 2D draw: its primitive type and count, its vertices, and the
// stage-0 texture and destination blend in force.
struct Draw
{
    int64 Type = 0;
    int64 Primitives = 0;
    std::vector<GVertex2D> Vertices;
    // Zero stands for no texture. The draws of plain rectangles and clocks are checked against it.
    int64 Texture = 0;
    int64 DestBlend = 0;
};

// Fixture for tests of the frame tree and its drawing. Started makes one 1024 x 768 root, the
// tests hang their frames under it, and the helpers either build input (frames, sheets, fonts) or
// turn the recorded device calls back into draws that can be compared.
class LayoutTest : public StartedEngineTest
{
protected:
    void Started() override
    {
        Layout = Engine->GetLayoutObject();
        Layout->AllocFrame(Root, 1024, 768, GFrame::KindPlain);
    }
    void TearDown() override
    {
        // Layout is still null if Started never ran, and a test may have freed the root itself, so
        // both are checked. The root has to go before the base class takes the engine down,
        // because the layout is reached through the engine.
        if (Layout != nullptr && Layout->GetFrame(Root) != nullptr)
            Layout->FreeFrame(Root);
        StartedEngineTest::TearDown();
    }

    // Creates a frame and checks that the returned handle equals the one written to the first
    // argument. The default alignment 5 is left and top (1 | 4), which keeps a child in place when
    // its parent is resized.
    uint32 Make(int kind, uint32 parent, int x, int y, int width, int height, uint32 align = 5)
    {
        uint32 handle = 0;
        EXPECT_EQ(Layout->CreateFrame(handle, kind, parent, x, y, width, height, align), handle);
        return handle;
    }

    // Walks the sibling chain from the first child until handle 0. The order is also the drawing
    // order, so the last entry is the frame in front.
    std::vector<uint32> Children(uint32 frame) const
    {
        std::vector<uint32> out;
        for (uint32 c = Layout->GetFrame(frame)->FirstChild; c != 0; c = Layout->GetFrame(c)->NextSibling)
            out.push_back(c);
        return out;
    }

    GFrameRect Rect(uint32 frame) { return Layout->GetRect(frame); }

    // Renders the root and returns the 2D draws.
    std::vector<Draw> RenderDraws()
    {
        // Drops the calls of set-up and of earlier renderings, so the result holds this rendering
        // alone.
        Recording->ClearCalls();
        Layout->Render(Root);
        std::vector<Draw> draws;
        // The recording is a flat list of calls, so the state in force at a draw is found by
        // replaying it: these two carry the latest values and are copied into each draw. They
        // start at 0, so a state set before the recording was cleared does not show up here.
        int64 texture = 0;
        int64 destBlend = 0;
        for (const Platform::GDeviceCall& call : Recording->Calls)
        {
            // The first argument is the stage; textures set on other stages are ignored.
            if (call.Name == "SetTexture" && call.Args[0] == 0)
                texture = call.Args[1];
            else if (call.Name == "SetRenderState" && call.Args[0] == D3DRS_DESTBLEND)
                destBlend = call.Args[1];
            else if (call.Name == "DrawPrimitiveUP")
            {
                Draw d;
                d.Type = call.Args[0];
                d.Primitives = call.Args[1];
                // The vertex count below is the data size divided by the size of GVertex2D, which
                // only holds if the draw used that same size as its stride.
                EXPECT_EQ(call.Args[2], int64(sizeof(GVertex2D)));
                d.Vertices.resize(call.Data.size() / sizeof(GVertex2D));
                std::memcpy(d.Vertices.data(), call.Data.data(), d.Vertices.size() * sizeof(GVertex2D));
                d.Texture = texture;
                d.DestBlend = destBlend;
                draws.push_back(d);
            }
        }
        return draws;
    }

    // Writes the record as text into the test's directory, so the engine then loads it by name
    // like any other resource. ASSERT_TRUE leaves this function only: after a failed save the
    // calling test carries on and fails further down.
    template <typename Record> void PutRecord(const std::string& name, const Record& record)
    {
        ASSERT_TRUE(GRTTI::SaveVariablesAsText((Dir / name).c_str(), GRTTIOf<Record>(), &record, nullptr));
    }

    // Builds one sheet entry from a texel rectangle. The adjustment is added to the width to give
    // the pen advance and leaves the drawn quad alone: width 8 with -2 advances 6. The offset
    // moves the glyph down from the top of the line.
    static GGlyphInfo Glyph(int x, int y, int width, int height, int id, int yOffset = 0, int adjust = 0)
    {
        GGlyphInfo g;
        g.WidthAdjust = adjust;
        g.X = x;
        g.Y = y;
        g.Width = width;
        g.Height = height;
        g.ResID = id;
        g.YOffset = yOffset;
        return g;
    }

    // A 64 x 32 sheet: 'A' 7 wide, 'B' 8 wide, '_' 6 wide (all 10 tall, 2
    // below the line top), the space 4 x 12, and image glyph 1 of 16 x 8 at
    // (32, 16); 'D' is 8 wide but advances 6; 'C' is absent.
    uint32 LoadSheet()
    {
        // The power-of-two size makes the texture coordinates exact binary fractions, for example
        // 32 / 64 = 0.5, so the tests can compare floats for equality.
        GImage image;
        image.Create(PF_A8R8G8B8, 64, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const uint32 white = 0xFFFFFFFFu;
                std::memcpy(image.PixelAddress(x, y), &white, 4);
            }
        EXPECT_TRUE(image.SaveTGA((Dir / "sheet.tga").c_str(), "test"));
        GFontInfo info;
        // Differs on purpose from the space's height of 12, so a test can tell which of the two a
        // text frame takes as its height.
        info.LineHeight = 14;
        info.Glyphs.Add(Glyph(0, 0, 7, 10, 'A', 2));
        info.Glyphs.Add(Glyph(8, 0, 8, 10, 'B', 2));
        info.Glyphs.Add(Glyph(16, 0, 6, 10, '_', 2));
        info.Glyphs.Add(Glyph(24, 0, 4, 12, ' '));
        info.Glyphs.Add(Glyph(32, 16, 16, 8, 1));
        info.Glyphs.Add(Glyph(40, 0, 8, 10, 'D', 2, -2));
        PutRecord("sheet.gui", info);
        uint32 sheet = 0;
        // The load gives the caller one reference, which the test hands back with ReleaseFont.
        Engine->LoadFont(sheet, "sheet.gui");
        return sheet;
    }

    // Loads a system font through a record file. The two variants differ only in the shadow flag,
    // so a width or height measured with one also serves for the other. The caller owns one
    // reference.
    uint32 LoadSystemFont(const char* name, bool shadow)
    {
        GTrueTypeFontInfo info;
        info.Name = "DejaVu Sans";
        info.Height = 12;
        info.Shadow = shadow;
        PutRecord(name, info);
        uint32 font = 0;
        Engine->LoadFont(font, name);
        return font;
    }

    // Borrowed from the engine in Started and not freed here.
    GLayout* Layout = nullptr;
    uint32 Root = 0;
};

// The area a triangle fan covers (its triangles do not overlap).
float FanArea(const float* xs, const float* ys, int n)
{
    // Sums half the absolute cross product of each triangle (0, i, i + 1). The absolute value
    // makes the winding irrelevant, and fewer than three points give 0.
    float area = 0.0f;
    for (int i = 1; i + 1 < n; ++i)
        area += std::fabs((xs[i] - xs[0]) * (ys[i + 1] - ys[0]) - (xs[i + 1] - xs[0]) * (ys[i] - ys[0])) / 2.0f;
    return area;
}
} // namespace

TEST_F(LayoutTest, ChildrenFollowTheirAlignmentWhenTheParentIsResized)
{
    // Odd sizes show where the rounding happens. Centring takes 300 / 2 - 201 / 2 = 150 - 100 =
    // 50, whereas halving the difference, 99 / 2, would give 49. Vertically it is 75 - 50 = 25 and
    // not 49 / 2 = 24.
    const uint32 parent = Make(GFrame::KindPlain, Root, 0, 0, 201, 101);
    struct Case
    {
        // Bit set: 1 left, 2 right, 4 top, 8 bottom. Both bits of an axis stretch the child,
        // neither centres it. The width grows by 99 and the height by 49, so a right-aligned child
        // goes from x 10 to 109 and a stretched one from 30 to 129 wide.
        uint32 Align;
        GFrameRect After;
    };
    // From (10, 20) 30 x 40, the parent going from 201 x 101 to 300 x 150.
    const Case cases[] = {
        {0, {60, 45, 30, 40}},    // centred: each half truncated, (150 - 100, 75 - 50)
        {5, {10, 20, 30, 40}},    // left, top
        {6, {109, 20, 30, 40}},   // right, top
        {10, {109, 69, 30, 40}},  // right, bottom
        {15, {10, 20, 129, 89}},  // stretched both ways
        {3 | 8, {10, 69, 129, 40}}, // stretched across, bottom
    };
    std::vector<uint32> children;
    for (const Case& c : cases)
        children.push_back(Make(GFrame::KindPlain, parent, 10, 20, 30, 40, c.Align));
    // A stretched child re-aligns its own children in turn.
    const uint32 grandchild = Make(GFrame::KindPlain, children[4], 5, 5, 10, 10, 10);

    Layout->SetSize(parent, 201, 101); // the same size: nothing moves, nothing stretches
    for (uint32 child : children)
        EXPECT_EQ(Rect(child).X, 10);
    // Index 4 is the case with alignment 15, the one that would show a stretch.
    EXPECT_EQ(Rect(children[4]).Width, 30);

    Layout->SetSize(parent, 300, 150);
    for (size_t i = 0; i < children.size(); ++i)
    {
        const GFrameRect r = Rect(children[i]);
        const GFrameRect& e = cases[i].After;
        EXPECT_EQ((std::vector<int>{r.X, r.Y, r.Width, r.Height}), (std::vector<int>{e.X, e.Y, e.Width, e.Height}))
            << "align " << cases[i].Align;
    }
    // The grandchild is aligned right and bottom in the stretched child, which grew from 30 x 40
    // to 129 x 89, so it moves by the same 99 and 49.
    EXPECT_EQ(Rect(grandchild).X, 5 + 99);
    EXPECT_EQ(Rect(grandchild).Y, 5 + 49);

    // Positions, alignment and creation never re-align.
    Layout->SetAlign(children[0], 10);
    Layout->SetPosition(parent, 7, 7);
    // Still the centred position from the resize. Rectangles are relative to the parent, so moving
    // the parent leaves the child's own numbers alone, and the new alignment waits for the next
    // change of size.
    EXPECT_EQ(Rect(children[0]).X, 60);
    EXPECT_EQ(Layout->GetAlign(children[0]), 10u);
    // Only the height changes, from 150 to 160. The child now follows the right and bottom edges,
    // so its y goes from 45 to 55.
    Layout->SetRect(parent, 1, 2, 300, 160);
    EXPECT_EQ(Rect(parent).X, 1);
    EXPECT_EQ(Rect(children[0]).Y, 45 + 10);
    int w = 0, h = 0;
    Layout->GetSize(parent, w, h);
    // Packs two numbers into one comparison, 300 * 1000 + 160; other tests do the same with width
    // and height.
    EXPECT_EQ(w * 1000 + h, 300160);
    // Takes the children and the grandchild along, so they are not destroyed one by one.
    Layout->DestroyFrame(parent);
}

TEST_F(LayoutTest, BringToFrontMovesAncestorsThatAreNotLast)
{
    const uint32 a = Make(GFrame::KindPlain, Root, 0, 0, 1, 1);
    const uint32 b = Make(GFrame::KindPlain, Root, 0, 0, 1, 1);
    const uint32 c = Make(GFrame::KindPlain, Root, 0, 0, 1, 1);
    const uint32 a1 = Make(GFrame::KindPlain, a, 0, 0, 1, 1);
    const uint32 a2 = Make(GFrame::KindPlain, a, 0, 0, 1, 1);
    EXPECT_EQ(Children(Root), (std::vector<uint32>{a, b, c}));

    // The move climbs the tree: a1 goes to the end of a's list, then a goes to the end of the
    // root's. The climb ends at the first frame that is already last, as the second call for a1
    // shows.
    Layout->BringToFront(a1);
    EXPECT_EQ(Children(a), (std::vector<uint32>{a2, a1}));
    EXPECT_EQ(Children(Root), (std::vector<uint32>{b, c, a}));

    Layout->BringToFront(b);
    EXPECT_EQ(Children(Root), (std::vector<uint32>{c, a, b}));
    // a1 is last already: its parent stays where it is.
    Layout->BringToFront(a1);
    EXPECT_EQ(Children(Root), (std::vector<uint32>{c, a, b}));
    // A middle child leaves the list and goes to its end.
    Layout->BringToFront(a);
    EXPECT_EQ(Children(Root), (std::vector<uint32>{c, b, a}));
    Layout->BringToFront(Root); // a root has no list
    // The order is now c, b, a, so the three removals unlink a middle child, then the first of
    // two, then the only one left. Each has to leave the remaining links whole.
    Layout->DestroyFrame(b);
    EXPECT_EQ(Children(Root), (std::vector<uint32>{c, a}));
    Layout->DestroyFrame(c);
    EXPECT_EQ(Children(Root), (std::vector<uint32>{a}));
    Layout->DestroyFrame(a);
    EXPECT_TRUE(Children(Root).empty());
}

TEST_F(LayoutTest, HandlesAreReusedAndSubtreesDieWithTheirFrame)
{
    // The count already includes the root, so the test compares differences and not absolute
    // numbers.
    const int before = Layout->GetFrameCount();
    const uint32 panel = Make(GFrame::KindPlain, Root, 0, 0, 10, 10);
    const uint32 inner = Make(GFrame::KindImage, panel, 0, 0, 10, 10);
    Make(GFrame::KindText, inner, 0, 0, 10, 10);
    Make(GFrame::KindClock, panel, 0, 0, 10, 10);
    EXPECT_EQ(Layout->GetFrameCount(), before + 4);
    const GFrame* frame = Layout->GetFrame(inner);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Kind, GFrame::KindImage);
    EXPECT_EQ(frame->Parent, panel);
    // The state of a fresh frame: visible, blended normally, and opaque white, which leaves the
    // colours of an image unchanged.
    EXPECT_TRUE(frame->Visible);
    EXPECT_FALSE(frame->Additive);
    EXPECT_EQ(frame->Color, 0xFFFFFFFFu);

    // One call removes four frames: the panel, its image and clock, and the text below the image.
    Layout->DestroyFrame(panel);
    EXPECT_EQ(Layout->GetFrameCount(), before);
    // Handle 0 means no frame and is accepted quietly, unlike a handle whose frame is gone, which
    // ends the program.
    Layout->DestroyFrame(0);
    // Freed slots are handed out again.
    const uint32 again = Make(GFrame::KindScale, Root, 0, 0, 1, 1);
    EXPECT_TRUE(again == panel || again == inner) << again;
    // Asking for the minimap of a frame of another kind gives null, while the clock and video
    // calls stop the program on a wrong kind.
    EXPECT_EQ(Layout->GetMinimap(again), nullptr);
    Layout->DestroyFrame(again);
}

TEST_F(LayoutTest, RefusalsStopWithClearMessages)
{
    const uint32 frame = Make(GFrame::KindPlain, Root, 0, 0, 1, 1);
    uint32 handle = 0;
    // A refusal prints its message and exits with code 1. EXPECT_EXIT runs the statement in a
    // child process and matches the message as a regular expression, hence the escaped parentheses
    // further down. The layout of this process is not touched by it.
    EXPECT_EXIT(Layout->CreateFrame(handle, 8, Root, 0, 0, 1, 1, 0), testing::ExitedWithCode(1),
                "invalid frame kind 8");
    EXPECT_EXIT(Layout->CreateFrame(handle, -1, Root, 0, 0, 1, 1, 0), testing::ExitedWithCode(1),
                "invalid frame kind -1");
    // Kind 0 is valid, so the missing parent is what gets refused here.
    EXPECT_EXIT(Layout->CreateFrame(handle, 0, 0, 0, 0, 1, 1, 0), testing::ExitedWithCode(1),
                "invalid parent frame \\(0\\)");
    EXPECT_EXIT(Layout->SetClockValue(frame, 0.5f), testing::ExitedWithCode(1), "is not a class GClockFrame");
    EXPECT_EXIT(Layout->OpenVideo(frame, "movies/none.bik"), testing::ExitedWithCode(1),
                "is not a class GVideoFrame");
    // Runs in this process, outside a death test, so the handle really is stale when the next
    // check uses it.
    Layout->DestroyFrame(frame);
    EXPECT_EXIT(Layout->DestroyFrame(frame), testing::ExitedWithCode(1),
                "invalid index \\(" + std::to_string(frame) + "\\)");
    // Starts away from 0 so the test can see that a refused video also resets the length.
    float length = 1.0f;
    EXPECT_FALSE(Layout->CanPlayVideo("movies/none.bik", length));
    EXPECT_EQ(length, 0.0f);
}

TEST_F(LayoutTest, ImageFramesHoldOneSheetReference)
{
    const uint32 sheet = LoadSheet();
    GFont* font = Engine->GetFont(sheet);
    ASSERT_NE(font, nullptr);
    const uint32 image = Make(GFrame::KindImage, Root, 10, 10, 50, 50);
    // The sheet now has two references, the test's from loading and the frame's. Setting the same
    // image again must leave the count at 2 and not add another.
    Layout->SetImage(image, sheet, 1);
    EXPECT_EQ(font->GetRefCount(), 2);
    EXPECT_EQ(Rect(image).Width * 1000 + Rect(image).Height, 16008); // the glyph's size
    Layout->SetImage(image, sheet, 1);
    EXPECT_EQ(font->GetRefCount(), 2);
    // The frame holds the last reference: showing the same sheet again must
    // not free it in between.
    Engine->ReleaseFont(sheet);
    Layout->SetImage(image, sheet, 1);
    // The pointer is compared as well as the count: a sheet that was freed and loaded afresh could
    // also show one reference.
    ASSERT_EQ(Engine->GetFont(sheet), font);
    EXPECT_EQ(font->GetRefCount(), 1);

    const uint32 clip = Make(GFrame::KindClip, Root, 0, 0, 1, 1);
    // Cuts the glyph from (4, 2) on; -1 as width and height takes the rest. Of 16 x 8 that leaves
    // 12 x 6, which becomes the frame's size.
    Layout->SetClipImage(clip, sheet, 1, 4, 2, -1, -1);
    EXPECT_EQ(Rect(clip).Width * 1000 + Rect(clip).Height, 12006);
    EXPECT_EQ(font->GetRefCount(), 2);
    Layout->DestroyFrame(clip);
    EXPECT_EQ(font->GetRefCount(), 1);

    // Sheet 0 keeps the size and leaves a plain rectangle; the last
    // reference goes with it.
    Layout->SetImage(image, 0, 0);
    EXPECT_EQ(Rect(image).Width, 16);
    // The lookup by handle tells that the sheet is gone. The font pointer dangles from here on and
    // must not be used again.
    EXPECT_EQ(Engine->GetFont(sheet), nullptr);
    Layout->DestroyFrame(image);
}

TEST_F(LayoutTest, ImageAndClipFramesMapTheirGlyphOntoTheirRectangle)
{
    const uint32 sheet = LoadSheet();
    // Created with no size, since SetImage gives the frame that of the glyph.
    const uint32 image = Make(GFrame::KindImage, Root, 10, 10, 0, 0);
    Layout->SetImage(image, sheet, 1);
    const uint32 clip = Make(GFrame::KindClip, Root, 100, 0, 0, 0);
    Layout->SetClipImage(clip, sheet, 1, 4, 2, -1, -1);
    const uint32 bar = Make(GFrame::KindImage, Root, 0, 700, 300, 20);
    Layout->SetColor(bar, 0xFF000000u);
    const uint32 missing = Make(GFrame::KindImage, Root, 0, 0, 5, 5);
    // Setting the image without taking its size keeps the frame at 5 x 5, so the missing glyph is
    // the reason that nothing is drawn, not an empty rectangle.
    Layout->SetImageKeepSize(missing, sheet, 200); // the sheet has no glyph 200: nothing is drawn

    const std::vector<Draw> draws = RenderDraws();
    // The draws come in the order of creation: image, clip, bar.
    ASSERT_EQ(draws.size(), 3u);
    // Strip order: top left, bottom left, top right, bottom right. Positions are shifted by half a
    // pixel so that texels meet pixel centres: 10 becomes 9.5, and 10 + 16 becomes 25.5. For the
    // glyph at (32, 16), u runs from 32 / 64 to 48 / 64 and v from 16 / 32 to 24 / 32. The clip
    // starts at (32 + 4) / 64 = 0.5625.
    const GVertex2D expected[3][4] = {
        {{9.5f, 9.5f, 0, 1, 0xFFFFFFFFu, 0.5f, 0.5f},
         {9.5f, 17.5f, 0, 1, 0xFFFFFFFFu, 0.5f, 0.75f},
         {25.5f, 9.5f, 0, 1, 0xFFFFFFFFu, 0.75f, 0.5f},
         {25.5f, 17.5f, 0, 1, 0xFFFFFFFFu, 0.75f, 0.75f}},
        // 12 x 6 from (4, 2) of the 16 x 8 glyph.
        {{99.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0.5625f, 0.5625f},
         {99.5f, 5.5f, 0, 1, 0xFFFFFFFFu, 0.5625f, 0.75f},
         {111.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0.75f, 0.5625f},
         {111.5f, 5.5f, 0, 1, 0xFFFFFFFFu, 0.75f, 0.75f}},
        {{-0.5f, 699.5f, 0, 1, 0xFF000000u, 0, 0},
         {-0.5f, 719.5f, 0, 1, 0xFF000000u, 0, 0},
         {299.5f, 699.5f, 0, 1, 0xFF000000u, 0, 0},
         {299.5f, 719.5f, 0, 1, 0xFF000000u, 0, 0}},
    };
    for (int d = 0; d < 3; ++d)
    {
        EXPECT_EQ(draws[d].Type, D3DPT_TRIANGLESTRIP);
        EXPECT_EQ(draws[d].Primitives, 2);
        ASSERT_EQ(draws[d].Vertices.size(), 4u);
        for (int i = 0; i < 4; ++i)
        {
            const GVertex2D& v = draws[d].Vertices[i];
            const GVertex2D& e = expected[d][i];
            EXPECT_EQ((std::vector<float>{v.X, v.Y, v.Z, v.Rhw, v.U, v.V}),
                      (std::vector<float>{e.X, e.Y, e.Z, e.Rhw, e.U, e.V}))
                << "draw " << d << " vertex " << i;
            // Compared apart from the floats, because a float cannot hold each 32-bit colour
            // exactly.
            EXPECT_EQ(v.Color, e.Color);
        }
    }
    EXPECT_NE(draws[0].Texture, 0);
    EXPECT_EQ(draws[2].Texture, 0); // the plain bar is untextured
    Layout->DestroyFrame(image);
    Layout->DestroyFrame(clip);
    Layout->DestroyFrame(bar);
    Layout->DestroyFrame(missing);
    Engine->ReleaseFont(sheet);
}

TEST_F(LayoutTest, SheetTextIsAnchoredByItsAlignment)
{
    const uint32 sheet = LoadSheet();
    const uint32 text = Make(GFrame::KindText, Root, 100, 50, 0, 0);
    struct Case
    {
        int Alignment;
        // Left edge of the first quad, with the half-pixel shift: 100 - 0.5, 100 - 15 - 0.5 and
        // 100 - 7 - 0.5.
        float FirstLeft;
    };
    // "AB" is 7 + 8 = 15 wide: alignment 0 starts at x, 1 ends there, any
    // other value centres on it (15 / 2 = 7).
    for (const Case& c : {Case{0, 99.5f}, Case{1, 84.5f}, Case{2, 92.5f}, Case{-3, 92.5f}})
    {
        Layout->SetTextA(text, sheet, c.Alignment, "AB");
        // The height 12 is that of the space glyph, neither the line height 14 nor the letters'
        // 10.
        EXPECT_EQ(Rect(text).Width * 1000 + Rect(text).Height, 15012); // width, space height
        const std::vector<Draw> draws = RenderDraws();
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(draws[0].Vertices[0].X, c.FirstLeft) << "alignment " << c.Alignment;
        EXPECT_EQ(draws[0].Vertices[0].Y, 51.5f); // line top 49.5, glyph 2 below
        // Vertex 3 is the bottom right corner, so this is the right edge of "A", where "B" has to
        // start.
        EXPECT_EQ(draws[0].Vertices[3].X, c.FirstLeft + 7.0f);
        EXPECT_EQ(draws[1].Vertices[0].X, c.FirstLeft + 7.0f);
        EXPECT_EQ(draws[1].Vertices[3].X, c.FirstLeft + 15.0f);
        EXPECT_EQ(draws[1].Vertices[0].U, 8.0f / 64.0f);
    }

    // Above 255 a character draws as "_" but measures by its low byte
    // ('A'); an absent glyph ('C') leaves no gap.
    const GWChar wide[] = {u'A', GWChar(0x0141), u'C', u'B', 0};
    Layout->SetText(text, sheet, 0, wide);
    // "A" counts 7, the wide character 7 through its low byte 0x41, the absent "C" nothing, and
    // "B" 8.
    EXPECT_EQ(Rect(text).Width, 7 + 7 + 8);
    const std::vector<Draw> draws = RenderDraws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[1].Vertices[0].X, 99.5f + 7.0f);
    EXPECT_EQ(draws[1].Vertices[0].U, 16.0f / 64.0f); // the '_' glyph
    // Drawing advances by the glyph that is drawn: "_" is 6 wide, so "B" starts at 13, while
    // measuring counted 7 for that character. The frame's width is therefore one more than the
    // drawn extent.
    EXPECT_EQ(draws[2].Vertices[0].X, 99.5f + 7.0f + 6.0f);
    EXPECT_EQ(draws[0].Vertices[0].Color, 0xFFFFFFFFu);

    // A narrowed advance moves the pen less; the quad keeps its width.
    Layout->SetTextA(text, sheet, 0, "DA");
    EXPECT_EQ(Rect(text).Width, 6 + 7);
    const std::vector<Draw> narrowed = RenderDraws();
    ASSERT_EQ(narrowed.size(), 2u);
    // "D" covers 8 pixels but moves the pen by 8 - 2 = 6, so it overlaps the following "A" by two.
    EXPECT_EQ(narrowed[0].Vertices[3].X - narrowed[0].Vertices[0].X, 8.0f);
    EXPECT_EQ(narrowed[1].Vertices[0].X, 99.5f + 6.0f);

    Layout->DestroyFrame(text);
    Engine->ReleaseFont(sheet);
}

TEST_F(LayoutTest, ScaleFramesScaleTheirSubtree)
{
    const uint32 scale = Make(GFrame::KindScale, Root, 10, 20, 400, 300);
    const uint32 child = Make(GFrame::KindImage, scale, 100, 100, 200, 50);
    // Until its reference size is set the children are drawn with no size.
    std::vector<Draw> draws = RenderDraws();
    // The child is still drawn, as a quad whose left and right edges coincide.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].Vertices[0].X, draws[0].Vertices[3].X);
    Layout->SetScaleSize(scale, 800, 600);
    draws = RenderDraws();
    ASSERT_EQ(draws.size(), 1u);
    const GVertex2D& tl = draws[0].Vertices[0];
    const GVertex2D& br = draws[0].Vertices[3];
    // The scale is 400 / 800 = 300 / 600 = 0.5. The left edge is 10 + 100 * 0.5 = 60 and the right
    // 10 + 300 * 0.5 = 160; the top is 20 + 50 = 70 and the bottom 20 + 75 = 95. The half pixel
    // comes off after scaling, so it is not halved itself.
    EXPECT_EQ((std::vector<float>{tl.X, tl.Y, br.X, br.Y}), (std::vector<float>{59.5f, 69.5f, 159.5f, 94.5f}));
    Layout->DestroyFrame(scale);
    (void)child;
}

TEST_F(LayoutTest, ClockFanCoversItsShareOfTheRectangle)
{
    // A rectangle twice as wide as high: the sweep follows its edges.
    struct Case
    {
        float Value;
        float Share;
        // The centre, twelve o'clock, each corner passed on the way, and the end point. An end
        // point that falls on a corner is not added twice: 0.875 ends exactly on the top left
        // corner and gives 3. The full sweep passes four corners and returns to the top, giving 7,
        // the size the arrays need.
        int Vertices;
    };
    for (const Case& c : {Case{1.0f, 0.0f, 3}, Case{0.875f, 0.125f, 3}, Case{0.625f, 0.375f, 4},
                          Case{0.375f, 0.625f, 5}, Case{0.125f, 0.875f, 6}, Case{0.0f, 1.0f, 7},
                          Case{0.75f, 0.25f, 4}})
    {
        float xs[7], ys[7];
        const int n = BuildClockFan(0.0f, 0.0f, 40.0f, 20.0f, c.Value, xs, ys);
        EXPECT_EQ(n, c.Vertices) << c.Value;
        // The fan covers 1 - Value of the 40 x 20 rectangle. At 0.75 its two triangles have an
        // area of 100 each, 200 of 800. At 1.0 the end point coincides with the start and the area
        // is 0.
        EXPECT_FLOAT_EQ(FanArea(xs, ys, n), c.Share * 800.0f) << c.Value;
        EXPECT_EQ(xs[0] * 100 + ys[0], 20 * 100 + 10); // the centre first
        EXPECT_EQ(xs[1] * 100 + ys[1], 20 * 100 + 0);  // then twelve o'clock
    }
    // Three quarters left: down the left edge to its middle.
    float xs[7], ys[7];
    BuildClockFan(0.0f, 0.0f, 40.0f, 20.0f, 0.75f, xs, ys);
    EXPECT_EQ((std::vector<float>{xs[2], ys[2], xs[3], ys[3]}), (std::vector<float>{0, 0, 0, 10}));

    const uint32 clock = Make(GFrame::KindClock, Root, 10, 10, 40, 20);
    Layout->SetClockValue(clock, 0.375f);
    Layout->SetColor(clock, 0x80000000u);
    const std::vector<Draw> draws = RenderDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].Type, D3DPT_TRIANGLEFAN);
    // A value of 0.375 gives five vertices, and a fan of n vertices has n - 2 triangles. The sweep
    // ends on the bottom right corner, (50, 30) before the half-pixel shift.
    EXPECT_EQ(draws[0].Primitives, 3);
    ASSERT_EQ(draws[0].Vertices.size(), 5u);
    EXPECT_EQ(draws[0].Vertices[0].X, 29.5f);
    EXPECT_EQ(draws[0].Vertices[4].Y, 29.5f);
    EXPECT_EQ(draws[0].Vertices[4].Color, 0x80000000u);
    EXPECT_EQ(draws[0].Texture, 0);
    Layout->DestroyFrame(clock);
}

TEST_F(LayoutTest, VisibilityHidesSubtreesAndAdditiveCoversTheFrameOnly)
{
    const uint32 parent = Make(GFrame::KindImage, Root, 0, 0, 10, 10);
    const uint32 child = Make(GFrame::KindImage, parent, 1, 1, 5, 5);
    const uint32 later = Make(GFrame::KindImage, Root, 20, 0, 10, 10);
    // Set on the parent alone; the blend factors below show that the child does not inherit it and
    // that normal blending is back for the sibling.
    Layout->SetAdditive(parent, true);
    EXPECT_TRUE(Layout->GetAdditive(parent));
    std::vector<Draw> draws = RenderDraws();
    ASSERT_EQ(draws.size(), 3u);
    // Parents first, then children, then later siblings.
    EXPECT_EQ(draws[1].Vertices[0].X, 0.5f);
    EXPECT_EQ(draws[2].Vertices[0].X, 19.5f);
    EXPECT_EQ(draws[0].DestBlend, D3DBLEND_ONE);
    EXPECT_EQ(draws[1].DestBlend, D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(draws[2].DestBlend, D3DBLEND_INVSRCALPHA);

    Layout->SetVisible(parent, false);
    EXPECT_FALSE(Layout->IsVisible(parent));
    draws = RenderDraws();
    // The child went with its hidden parent although its own flag was not changed; the later
    // sibling remains.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].Vertices[0].X, 19.5f);
    // A tree that shows nothing sends no 2D state at all.
    Layout->SetVisible(later, false);
    EXPECT_TRUE(RenderDraws().empty());
    // RenderDraws cleared the recording first, so this count covers the empty rendering only.
    EXPECT_EQ(Recording->Count("SetFVF"), 0u);
    Layout->DestroyFrame(parent);
    Layout->DestroyFrame(later);
    (void)child;
}

TEST_F(LayoutTest, OpaqueRectsAreTheInnerPixelsOfFramesThatHideWhatIsUnderThem)
{
    // A 64 x 32 sheet: glyph 1 opaque, glyph 2 at half alpha.
    GImage image;
    image.Create(PF_A8R8G8B8, 64, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
        {
            // The first 16 columns have alpha 255 and the rest 128, so glyph 1 lies wholly in the
            // opaque part and glyph 2 wholly outside it.
            const uint32 pixel = x < 16 ? 0xFF204060u : 0x80204060u;
            std::memcpy(image.PixelAddress(x, y), &pixel, 4);
        }
    ASSERT_TRUE(image.SaveTGA((Dir / "plates.tga").c_str(), "test"));
    GFontInfo info;
    info.Glyphs.Add(Glyph(0, 0, 16, 16, 1));
    info.Glyphs.Add(Glyph(16, 0, 16, 16, 2));
    PutRecord("plates.gui", info);
    uint32 sheet = 0;
    Engine->LoadFont(sheet, "plates.gui");
    ASSERT_NE(Engine->GetFont(sheet), nullptr);

    struct Case
    {
        const char* Name;
        int Glyph;      // -1: a plain rectangle
        uint32 Colour;
        int Width, Height;
        bool Additive;
        bool HiddenParent;
        int ScaleWidth; // the scale frame's width (reference 100): 0 none
        // One pixel is left off on each side: 100 x 50 at (10, 20) gives 98 x 48 at (11, 21). A
        // width of 2 leaves nothing.
        std::vector<int> Rect; // x, y, width, height; empty: none
    };
    // The 16-texel glyph still counts when stretched to 48, three times its size, but no longer at
    // 49. Under the half scale the frame becomes 50 x 25 at (5, 10), and its inner part 48 x 23 at
    // (6, 11).
    const Case cases[] = {
        {"plain rectangle", -1, 0xFF000000u, 100, 50, false, false, 0, {11, 21, 98, 48}},
        {"opaque glyph at three texels a pixel", 1, 0xFFFFFFFFu, 48, 48, false, false, 0, {11, 21, 46, 46}},
        {"opaque glyph shrunk", 1, 0xFFFFFFFFu, 8, 4, false, false, 0, {11, 21, 6, 2}},
        {"too small to keep a pixel", -1, 0xFFFFFFFFu, 2, 50, false, false, 0, {}},
        {"opaque glyph stretched further", 1, 0xFFFFFFFFu, 49, 16, false, false, 0, {}},
        {"translucent glyph", 2, 0xFFFFFFFFu, 16, 16, false, false, 0, {}},
        {"glyph the sheet lacks", 7, 0xFFFFFFFFu, 16, 16, false, false, 0, {}},
        {"colour below full alpha", -1, 0xFE000000u, 100, 50, false, false, 0, {}},
        {"additive", -1, 0xFF000000u, 100, 50, true, false, 0, {}},
        {"hidden parent", -1, 0xFF000000u, 100, 50, false, true, 0, {}},
        {"under a scale frame of half", -1, 0xFF000000u, 100, 50, false, false, 50, {6, 11, 48, 23}},
    };
    for (const Case& c : cases)
    {
        // The frame at (10, 20) of its parent, which lies at the origin.
        const uint32 parent = Make(c.ScaleWidth > 0 ? GFrame::KindScale : GFrame::KindPlain, Root, 0, 0,
                                   c.ScaleWidth > 0 ? c.ScaleWidth : 1024, 768);
        if (c.ScaleWidth > 0)
            Layout->SetScaleSize(parent, 100, 768 * 100 / c.ScaleWidth);
        Layout->SetVisible(parent, !c.HiddenParent);
        const uint32 frame = Make(GFrame::KindImage, parent, 10, 20, c.Width, c.Height);
        // The size must stay that of the case; SetImage would replace it with the glyph's 16 x 16.
        if (c.Glyph >= 0)
            Layout->SetImageKeepSize(frame, sheet, c.Glyph);
        Layout->SetColor(frame, c.Colour);
        Layout->SetAdditive(frame, c.Additive);
        std::vector<Platform::GDeviceRect> rects;
        Layout->GetOpaqueRects(Root, rects);
        std::vector<int> got;
        // Flattens edges into x, y, width, height. No rectangle gives an empty list, and a second
        // one would add four more numbers, so one comparison also checks how many came back.
        for (const Platform::GDeviceRect& r : rects)
            got.insert(got.end(), {r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top});
        EXPECT_EQ(got, c.Rect) << c.Name;
        Layout->DestroyFrame(parent);
    }
    Engine->ReleaseFont(sheet);
}

TEST_F(LayoutTest, SystemFontTextsBecomeTextImagesWithMargins)
{
    const uint32 plain = LoadSystemFont("plain.ttfont", false);
    const uint32 shadowed = LoadSystemFont("shadow.ttfont", true);
    const std::u16string word = u"Tessellation";
    // Measured through the engine, so the expected sizes hold whatever the metrics of the
    // installed font are.
    const int width = Engine->GetTextWidth(plain, word.c_str(), int(word.size()));
    const int height = Engine->GetFontHeight(plain);
    ASSERT_GT(width, 0);

    struct Case
    {
        uint32 Font;
        const char16_t* Text;
        int Width;
        int Height;
    };
    const uint32 text = Make(GFrame::KindText, Root, 200, 100, 0, 0);
    // A plain font adds 4 in both directions and a shadowed one 2. An empty text still gets an
    // image, consisting of margins across and the full height.
    for (const Case& c : {Case{plain, word.c_str(), width + 4, height + 4},
                          Case{shadowed, word.c_str(), width + 2, height + 2}, Case{plain, u"", 4, height + 4}})
    {
        Layout->SetText(text, c.Font, 2, c.Text);
        EXPECT_EQ(Rect(text).Width, c.Width);
        EXPECT_EQ(Rect(text).Height, c.Height);
        const auto* frame = dynamic_cast<const GTextFrame*>(Layout->GetFrame(text));
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(frame->TextImage, nullptr);
        // The text image is a font with a single glyph that spans the whole texture.
        EXPECT_EQ(frame->TextImage->Glyphs[0].X1, float(c.Width));
        EXPECT_EQ(frame->TextImage->Glyphs[0].Y1, float(c.Height));
        int tw = 0, th = 0;
        Engine->GetTextureSize(frame->TextImage->Texture, tw, th);
        EXPECT_EQ(tw * 1000 + th, c.Width * 1000 + c.Height);
    }

    // Drawn as one quad, centred by the width before the margins; the
    // colour comes from the frame at drawing time.
    Layout->SetText(text, plain, 2, word.c_str());
    const GFont* image = dynamic_cast<const GTextFrame*>(Layout->GetFrame(text))->TextImage;
    Layout->SetColor(text, 0xFFCCAA20u);
    const std::vector<Draw> draws = RenderDraws();
    // The same pointer as before: neither the new colour nor the drawing rebuilt the image.
    EXPECT_EQ(dynamic_cast<const GTextFrame*>(Layout->GetFrame(text))->TextImage, image);
    ASSERT_EQ(draws.size(), 1u);
    const GVertex2D& tl = draws[0].Vertices[0];
    const GVertex2D& br = draws[0].Vertices[3];
    // Half the width is an integer division of the text's width without margins. A width of 61
    // would give 200 - 30 - 0.5 = 169.5, and the quad would then be 65 wide.
    const float left = 200.0f - float(width / 2) - 0.5f;
    EXPECT_EQ((std::vector<float>{tl.X, tl.Y, br.X, br.Y, br.U, br.V}),
              (std::vector<float>{left, 99.5f, left + float(width + 4), 99.5f + float(height + 4), 1.0f, 1.0f}));
    EXPECT_EQ(tl.Color, 0xFFCCAA20u);
    EXPECT_NE(draws[0].Texture, 0);

    // The text image goes with the frame; the fonts stay the table's.
    const int textures = Engine->GetTextureObject(image->Texture) != nullptr ? 1 : 0;
    EXPECT_EQ(textures, 1);
    // Kept aside because the image is deleted with its frame and cannot be asked afterwards.
    const uint32 imageTexture = image->Texture;
    Layout->DestroyFrame(text);
    EXPECT_EQ(Engine->GetTextureObject(imageTexture), nullptr);
    EXPECT_EQ(Engine->GetFont(plain)->GetRefCount(), 1);
    Engine->ReleaseFont(plain);
    Engine->ReleaseFont(shadowed);
}

TEST_F(LayoutTest, TextImageFilterWorksOnGammaValues)
{
    struct Case
    {
        // Nine coverage values, the 3 x 3 sub-pixels of one output pixel. The first two cases give
        // the same 0x4B = 75 for a corner and for the centre, so the position carries no weight;
        // full and empty blocks stay at 255 and 0.
        std::vector<uint8> Block;
        uint32 Pixel;
    };
    // One fully covered sub-pixel of nine is 75, not 255 / 9 = 28.
    for (const Case& c : {Case{{255, 0, 0, 0, 0, 0, 0, 0, 0}, 0xFF4B4B4Bu},
                          Case{{0, 0, 0, 0, 255, 0, 0, 0, 0}, 0xFF4B4B4Bu},
                          Case{std::vector<uint8>(9, 255), 0xFFFFFFFFu}, Case{std::vector<uint8>(9, 0), 0xFF000000u}})
    {
        GFontImage image(1, 1, PF_A8R8G8B8);
        image.FilterDown(c.Block.data(), 3);
        uint32 pixel = 0;
        std::memcpy(&pixel, image.PixelAddress(0, 0), 4);
        EXPECT_EQ(pixel, c.Pixel);
    }

    // Plain: white, coverage as alpha, nothing in the one-pixel top margin.
    const uint32 plain = LoadSystemFont("plain.ttfont", false);
    const uint32 shadowed = LoadSystemFont("shadow.ttfont", true);
    const std::u16string word = u"TEXT";
    const int width = Engine->GetTextWidth(plain, word.c_str(), int(word.size()));
    const int height = Engine->GetFontHeight(plain);
    // The image is made with the margin of 4 that the layout uses for plain fonts.
    GFontImage text(width + 4, height + 4, PF_A8R8G8B8);
    text.RenderTextPlain(*Engine->GetFont(plain), word.c_str(), int(word.size()));
    int covered = 0;
    for (int y = 0; y < text.Height; ++y)
        for (int x = 0; x < text.Width; ++x)
        {
            uint32 pixel = 0;
            std::memcpy(&pixel, text.PixelAddress(x, y), 4);
            // Holds for uncovered pixels too: only the alpha carries the shape, so blending
            // between neighbouring texels cannot bring in another colour at the edges.
            EXPECT_EQ(pixel & 0xFFFFFFu, 0xFFFFFFu);
            if (y == 0)
            {
                EXPECT_EQ(pixel >> 24, 0u) << x;
            }
            // Counts nearly full pixels against a low bound, which shows that letters were drawn
            // without depending on the exact rasterisation.
            covered += (pixel >> 24) >= 200 ? 1 : 0;
        }
    EXPECT_GT(covered, 10);

    // Shadowed: the text stays white over a dark, partly transparent
    // shadow that reaches past the text to the lower right.
    GFontImage soft(width + 2, height + 2, PF_A8R8G8B8);
    soft.RenderTextShadow(*Engine->GetFont(shadowed), word.c_str(), int(word.size()), 2, 2);
    int white = 0, shade = 0;
    for (int y = 0; y < soft.Height; ++y)
        for (int x = 0; x < soft.Width; ++x)
        {
            uint32 pixel = 0;
            std::memcpy(&pixel, soft.PixelAddress(x, y), 4);
            // The low byte stands for the brightness. Pixels between the two thresholds, such as
            // soft edges, count as neither text nor shadow.
            white += (pixel >> 24) >= 200 && (pixel & 0xFF) >= 200 ? 1 : 0;
            shade += (pixel >> 24) > 0 && (pixel & 0xFF) < 64 ? 1 : 0;
        }
    EXPECT_GT(white, 10);
    EXPECT_GT(shade, 10);
    Engine->ReleaseFont(plain);
    Engine->ReleaseFont(shadowed);
}

TEST_F(LayoutTest, RootFramesHaveTheirSizeAndKindAndGoWithTheirSubtree)
{
    uint32 cursor = 0;
    EXPECT_EQ(Layout->AllocFrame(cursor, 32, 32, GFrame::KindImage), cursor);
    const GFrame* frame = Layout->GetFrame(cursor);
    ASSERT_NE(frame, nullptr);
    // Allocating a root takes a kind as well, and an image root gets its matching class.
    EXPECT_NE(dynamic_cast<const GSimpleFrame*>(frame), nullptr);
    EXPECT_EQ(frame->Parent, 0u);
    EXPECT_EQ(frame->Align, 0u);
    EXPECT_EQ(Rect(cursor).X * 1000 + Rect(cursor).Y, 0);
    EXPECT_EQ(Rect(cursor).Width * 1000 + Rect(cursor).Height, 32032);
    const int before = Layout->GetFrameCount();
    const uint32 child = Make(GFrame::KindText, cursor, 1, 1, 0, 0);
    Make(GFrame::KindPlain, child, 0, 0, 1, 1);
    Layout->FreeFrame(cursor);
    // The count was taken with the cursor frame in place. Two frames were added below it and three
    // went, so it ends one lower.
    EXPECT_EQ(Layout->GetFrameCount(), before - 1);
    EXPECT_EQ(Layout->GetFrame(child), nullptr);
}

TEST_F(LayoutTest, WireframeLeavesTheTwoDimensionalPassSolid)
{
    const uint32 box = Make(GFrame::KindImage, Root, 10, 10, 50, 50);
    Layout->SetColor(box, 0xFF00FF00u);
    // Each fill-mode change of a rendering with the number of draws before
    // it, then the total number of draws.
    auto fillModes = [this]
    {
        Recording->ClearCalls();
        Layout->Render(Root);
        std::vector<std::pair<int64, int>> changes;
        int draws = 0;
        for (const Platform::GDeviceCall& call : Recording->Calls)
            if (call.Name == "SetRenderState" && call.Args[0] == D3DRS_FILLMODE)
                changes.emplace_back(call.Args[1], draws);
            else if (call.Name == "DrawPrimitiveUP")
                ++draws;
        // A closing entry with mode -1 carries the total number of draws, so a rendering without
        // mode changes still yields one entry.
        changes.emplace_back(-1, draws);
        return changes;
    };
    using Changes = std::vector<std::pair<int64, int>>;
    Engine->SetOption(kFillMode, 1);
    // Solid is set before the first draw and wireframe put back after it, so what is rendered next
    // finds the mode the option asks for.
    EXPECT_EQ(fillModes(), (Changes{{D3DFILL_SOLID, 0}, {D3DFILL_WIREFRAME, 1}, {-1, 1}}));
    Engine->SetOption(kFillMode, 0);
    // With the option off, the pass makes no fill-mode call.
    EXPECT_EQ(fillModes(), (Changes{{-1, 1}}));
    Layout->DestroyFrame(box);
}

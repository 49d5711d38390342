#pragma once
// What 2D frames draw with: screen-space vertices already transformed, a
// frame's placement, and the immediate quad and line draws through the
// layout's one render block.
//
// A quad is a triangle strip of its corners in the order (left, top),
// (left, bottom), (right, top), (right, bottom); a line is a line list of
// one line. Before each draw the painter sets the block's texture of stage
// 0 (0 for none) and its pixel shader (the textured or untextured 2D one)
// and applies the block, so only changed device state is sent.

#include "engine/3d/RenderBlock.h"
#include "platform/Types.h"

class GEngine;

// The 28-byte vertex of the 2D layer: x, y, z, rhw, colour 0xAARRGGBB, u, v.
struct G2DVertex
{
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;
    float Rhw = 1.0f;
    uint32 Color = 0xFFFFFFFFu;
    float U = 0.0f;
    float V = 0.0f;
};
static_assert(sizeof(G2DVertex) == 28, "the 2D vertex format is 28 bytes");

// Where a frame lies on the screen: its top-left corner and the scales of
// its units. It covers (X, Y) to (X + width x ScaleX, Y + height x ScaleY).
struct GFramePlacement
{
    float X = 0.0f;
    float ScaleX = 1.0f;
    float Y = 0.0f;
    float ScaleY = 1.0f;
};

class G2DPainter
{
public:
    // Shader handles 0 draw with the device's pass-through programs.
    G2DPainter(GEngine& engine, GRenderBlock& block, uint32 texturedShader = 0, uint32 untexturedShader = 0);

    // Once before a pass: no vertex or index source bound, the 2D vertex
    // format selected.
    void Begin();
    void Quad(const G2DVertex (&corners)[4], uint32 texture);
    void Line(const G2DVertex& from, const G2DVertex& to);

    // The quad of a frame's rectangle: left = X - 0.5, top = Y - 0.5, right
    // = left + width x ScaleX, bottom = top + height x ScaleY, texture
    // coordinates 0..1, the colour on all four corners.
    static void FrameQuad(G2DVertex (&corners)[4], const GFramePlacement& placement, int width, int height,
                          uint32 color);

private:
    void Prepare(uint32 texture);

    GEngine& Engine;
    GRenderBlock& Block;
    uint32 TexturedShader;
    uint32 UntexturedShader;
};

#include "engine/2d/FramePainter.h"

#include "core/base/Logger.h"
#include "engine/3d/Engine.h"

namespace
{
constexpr const char* kSource = "2d/FramePainter";

void Check(Platform::GResult result, int line, const char* function)
{
    if (Platform::Succeeded(result))
        return;
    GLogger::SetLocation(kSource, line, function);
    GLogger::Panic("%s: %s", "DrawPrimitiveUP", Platform::ResultName(result));
}
} // namespace

G2DPainter::G2DPainter(GEngine& engine, GRenderBlock& block, uint32 texturedShader, uint32 untexturedShader)
    : Engine(engine), Block(block), TexturedShader(texturedShader), UntexturedShader(untexturedShader)
{
}

void G2DPainter::Begin()
{
    Engine.UnsetVertexSource();
    Engine.SetIndexSource(0);
    Engine.SetVertexFormat(Engine.FormatScreenDT);
}

void G2DPainter::Prepare(uint32 texture)
{
    Block.SetTexture(0, texture);
    Block.PixelShader = texture != 0 ? TexturedShader : UntexturedShader;
    Block.Apply();
}

void G2DPainter::Quad(const G2DVertex (&corners)[4], uint32 texture)
{
    Prepare(texture);
    Check(Engine.GetDevice()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, corners, sizeof(G2DVertex)), __LINE__,
          "G2DPainter::Quad");
}

void G2DPainter::Line(const G2DVertex& from, const G2DVertex& to)
{
    Prepare(0);
    const G2DVertex ends[2] = {from, to};
    Check(Engine.GetDevice()->DrawPrimitiveUP(D3DPT_LINELIST, 1, ends, sizeof(G2DVertex)), __LINE__,
          "G2DPainter::Line");
}

void G2DPainter::FrameQuad(G2DVertex (&corners)[4], const GFramePlacement& placement, int width, int height,
                           uint32 color)
{
    const float left = placement.X - 0.5f;
    const float top = placement.Y - 0.5f;
    const float right = left + float(width) * placement.ScaleX;
    const float bottom = top + float(height) * placement.ScaleY;
    const float xs[4] = {left, left, right, right};
    const float ys[4] = {top, bottom, top, bottom};
    for (int i = 0; i < 4; ++i)
    {
        corners[i] = G2DVertex();
        corners[i].X = xs[i];
        corners[i].Y = ys[i];
        corners[i].Color = color;
        corners[i].U = i < 2 ? 0.0f : 1.0f;
        corners[i].V = (i & 1) ? 1.0f : 0.0f;
    }
}

// The engine's entry points to the material passes: the detail option picks
// the per-pixel or the low pass.

#include "engine/include/Engine.h"
#include "engine/resources/Material.h"
#include "engine/scene/Scene.h"

namespace
{
// The per-pixel or the low pass of a material in the table, as the detail
// option picks; nothing for a handle not in use.
void PreparePass(GEngine& engine, GRenderBlock& block, uint32 handle, GViewport& viewport, const GScene& scene,
                 const GLightToRender& light, uint8 alphaBlend, uint32 gradientMode, uint8 vertexColour,
                 uint32 matrixCount, const GMatrix3* matrices)
{
    const GMaterial* material = engine.GetMaterial(handle);
    if (material == nullptr)
        return;
    // The option is read at each call, so a change takes effect with the next block prepared; both
    // passes take the same arguments.
    if (engine.GetOption(kPerPixelShading) != 0)
        material->Prepare(block, viewport, scene, light, alphaBlend, gradientMode, vertexColour, matrixCount,
                          matrices);
    else
        material->PrepareLow(block, viewport, scene, light, alphaBlend, gradientMode, vertexColour, matrixCount,
                             matrices);
}
} // namespace

// Passes the vertex colour as 0; the caller supplies the matrices and their count, which must
// agree.
void GEngine::PrepareMaterialEx(GRenderBlock& block, uint32 handle, GViewport& viewport, const GScene& scene,
                                const GLightToRender& light, uint8 alphaBlend, uint32 gradientMode,
                                uint32 matrixCount, const GMatrix3* matrices)
{
    PreparePass(*this, block, handle, viewport, scene, light, alphaBlend, gradientMode, 0, matrixCount, matrices);
}

// The form without matrices: the gradient mode is fixed at 2, and a count of 0 goes with the null
// pointer, so a pass may read matrices only up to the count.
void GEngine::PrepareMaterial(GRenderBlock& block, uint32 handle, GViewport& viewport, const GScene& scene,
                              const GLightToRender& light, uint8 alphaBlend, uint8 vertexColour)
{
    PreparePass(*this, block, handle, viewport, scene, light, alphaBlend, 2, vertexColour, 0, nullptr);
}

// The matrix is taken by value and passed on as an array of one. That copy ends with this call, so
// a pass must not keep the pointer in the block.
void GEngine::PrepareMaterialWithMatrix(GRenderBlock& block, uint32 handle, GViewport& viewport,
                                        const GScene& scene, const GLightToRender& light, uint8 alphaBlend,
                                        uint32 gradientMode, GMatrix3 matrix)
{
    PrepareMaterialEx(block, handle, viewport, scene, light, alphaBlend, gradientMode, 1, &matrix);
}

// Hands its own copy on as an array of one, with the same limit on its lifetime.
void GEngine::PrepareMaterialShadowWithMatrix(GRenderBlock& block, uint32 handle, GViewport& viewport,
                                              const GScene& scene, GMatrix3 matrix)
{
    PrepareMaterialShadowSkinned(block, handle, viewport, scene, 1, &matrix);
}

// Shadows do not look at the detail option: both settings use PrepareShadow. A handle without a
// material leaves the block as it was.
void GEngine::PrepareMaterialShadowSkinned(GRenderBlock& block, uint32 handle, GViewport& viewport,
                                           const GScene& scene, uint32 matrixCount, const GMatrix3* matrices)
{
    if (const GMaterial* material = GetMaterial(handle))
        material->PrepareShadow(block, viewport, scene, matrixCount, matrices);
}

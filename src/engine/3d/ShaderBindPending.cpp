// Shader binding for render blocks until the shader table lands: handle 0
// sets no shader; the table is empty, so any other handle is not in use.
// Replaced by the shader table's versions.

#include "core/base/Logger.h"
#include "engine/3d/Engine.h"

namespace
{
void SetShader(Platform::GDevice& device, uint32 shader, bool vertex)
{
    const char* function = vertex ? "GEngine::SetVertexShader" : "GEngine::SetPixelShader";
    if (shader != 0)
    {
        GLogger::SetLocation("3d/Engine", __LINE__, function);
        GLogger::Panic("invalid index");
    }
    const Platform::GResult result = vertex ? device.SetVertexShader(0) : device.SetPixelShader(0);
    if (Platform::Failed(result))
    {
        GLogger::SetLocation("3d/Engine", __LINE__, function);
        GLogger::Panic("%s: %s", vertex ? "SetVertexShader failed" : "SetPixelShader failed",
                       Platform::ResultName(result));
    }
}
} // namespace

void GEngine::SetVertexShader(uint32 shader)
{
    SetShader(*GetDevice(), shader, true);
}

void GEngine::SetPixelShader(uint32 shader)
{
    SetShader(*GetDevice(), shader, false);
}

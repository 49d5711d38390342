#pragma once
// The shader domain: vertex and pixel shader records by handle, their
// creation and compile statistics, and the table of every record the
// renderers ask for. Owned by the engine.

#include <memory>

#include "core/dstruct/Handle.h"
#include "engine/render/Shader.h"

struct GShaderRecords
{
    struct Stats
    {
        int Count = 0;
        uint64 CreateTime = 0;  // microseconds
        uint64 CompileTime = 0; // microseconds
    };
    Stats VertexShaderStats;
    Stats PixelShaderStats;
    GHandleHeap<GVertexShaderProp, GHandleKind::VertexShader> VertexShaders;
    GHandleHeap<GPixelShaderProp, GHandleKind::PixelShader> PixelShaders;
    std::unique_ptr<GShaderTable> ShaderTable;
};

#pragma once
// The engine's 2D layout for the minimap's sprites; null without an engine.

#include "engine/include/Engine.h"
#include "engine/include/LayoutTypes.h"

inline GILayout* MinimapLayout()
{
    GEngine* engine = GEngine::GetCurrent();
    if (engine == nullptr)
        return nullptr;
    // The engine keeps its own reference for as long as it lives.
    GILayout* layout = engine->GetLayout();
    if (layout != nullptr)
        layout->Release();
    return layout;
}

// Texture binding for render blocks until the texture table lands: the
// table can hold no texture yet, so every handle is invalid, which binds no
// texture and has alpha kind 0. Replaced by the texture table's versions.

#include "engine/3d/Engine.h"

void GEngine::ApplyTexture(uint32 stage, uint32)
{
    GetDevice()->SetTexture(stage, 0);
}

uint32 GEngine::GetTextureAlpha(uint32)
{
    return 0;
}

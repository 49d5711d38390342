#pragma once
// GMaterial: a surface description: the properties of its ".mat" file and up
// to four textures (diffuse, specular, normal, self-illumination) read from
// the packed "material" file. Materials live in the engine's material table
// and are shared by name; the engine deletes one when its count reaches 0.

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "engine/3d/MaterialProperties.h"
#include "engine/cache/Cache.h"
#include "platform/Types.h"

class GEngine;
class GStream;

class GMaterial
{
public:
    explicit GMaterial(GEngine& engine);
    // Logs a material that still has references; releases the textures.
    ~GMaterial();
    GMaterial(const GMaterial&) = delete;
    GMaterial& operator=(const GMaterial&) = delete;

    uint32 AddRef();
    // The count left; the material is not deleted here. Releasing a
    // material without references stops the program.
    uint32 Release();

    // Reads the packed payload from the dependency list on. Errors in the
    // stream (short data, missing marker, bad chunk or texture record) throw
    // GError; the textures read so far stay with the material, which the
    // caller then deletes.
    bool Load(GStream& stream);
    // The material of a bare texture (no reference taken on it).
    bool CreateFromTexture(uint32 texture);

    uint32 GetDiffuseTexture() const { return DiffuseTexture; }
    uint32 GetTextureAlpha() const;
    void GetTextureSize(int& width, int& height) const;

    GMaterialProperties Properties;
    uint32 DiffuseTexture = 0;
    uint32 SpecularTexture = 0;
    uint32 BumpTexture = 0;
    uint32 IllumTexture = 0;
    bool DiffuseHasAlpha = false;
    bool SpecularHasAlpha = false;
    bool OffsetMapping = false;
    float Aspect = 1.0f;
    float InverseAspect = 1.0f;
    uint32 RefCount = 1;
    GBaseString<char> Name;
    uint64 SourceTime = 0;
    GArray<GFileDependency> Dependencies;

private:
    // Reads the presence word of one image and, when present, its texture
    // record into a new texture; 0 when absent.
    uint32 ReadTexture(GStream& stream, bool detailReduction);

    GEngine& Engine;
};

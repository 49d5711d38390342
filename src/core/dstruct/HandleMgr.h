#pragma once
// The registry of handle kinds. Every pool of resources addressed by handles
// (GHandleHeap<T,N>, core/dstruct/Handle.h) belongs to one registered kind;
// creating a pool of an unregistered kind stops the program. The engine's
// start-up registers the 21 kinds below once per process
// (GRegisterHandleKinds); nothing is registered at static initialisation.

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/Relocatable.h"

// The handle kinds. The numbers are part of the pools' identity: never
// renumber them.
namespace GHandleKind
{
constexpr int Texture = 1;
constexpr int Material = 2;
constexpr int ModelPrototype = 3;
constexpr int PixelShader = 4;
constexpr int VertexShader = 5;
constexpr int VertexBuffer = 6;
constexpr int IndexBuffer = 7;
constexpr int VertexFormat = 8;
constexpr int EffectPrototype = 9;
constexpr int Effect = 10;
constexpr int LineGroup = 11;
constexpr int Font = 12;
constexpr int SoundPrototype = 13;
constexpr int Sound = 14;
constexpr int AnimationPrototype = 15;
constexpr int Query = 16;
constexpr int WaterMaterial = 17;
constexpr int TerrainTrack = 18;
constexpr int Frame2D = 19;
constexpr int StreamingSound = 20;
constexpr int DynamicDecal = 21;

constexpr int Count = 21;
} // namespace GHandleKind

struct GHandleKindInfo
{
    int Id;
    const char* Name;
};

// Every kind with its registered name, in id order: GHandleKinds[id - 1].
inline constexpr GHandleKindInfo GHandleKinds[GHandleKind::Count] = {
    {GHandleKind::Texture, "Texture"},
    {GHandleKind::Material, "Material"},
    {GHandleKind::ModelPrototype, "Model Prototype"},
    {GHandleKind::PixelShader, "Pixel Shader"},
    {GHandleKind::VertexShader, "Vertex Shader"},
    {GHandleKind::VertexBuffer, "Vertex Buffer"},
    {GHandleKind::IndexBuffer, "Index Buffer"},
    {GHandleKind::VertexFormat, "Vertex Format"},
    {GHandleKind::EffectPrototype, "Effect Prototype"},
    {GHandleKind::Effect, "Effect"},
    {GHandleKind::LineGroup, "Line Group"},
    {GHandleKind::Font, "Font"},
    {GHandleKind::SoundPrototype, "Sound Prototype"},
    {GHandleKind::Sound, "Sound"},
    {GHandleKind::AnimationPrototype, "Animation Prototype"},
    {GHandleKind::Query, "Query"},
    {GHandleKind::WaterMaterial, "Water Material"},
    {GHandleKind::TerrainTrack, "Terrain track"},
    {GHandleKind::Frame2D, "2D frame"},
    {GHandleKind::StreamingSound, "Streaming Sound"},
    {GHandleKind::DynamicDecal, "Dynamic Decal"},
};

struct GHandleKindEntry
{
    int Id;
    GBaseString<char> Name;
};
// A number and a string (a buffer pointer and a length): safe to move byte
// by byte, and all-zero is an empty entry.
G_RELOCATABLE(GHandleKindEntry)

class GHandleMgr
{
public:
    // The process-wide registry; lives until exit.
    static GHandleMgr& Instance();

    // Adds a kind; a kind registered already stops the program.
    void RegisterHandleID(int id, const char* name);
    bool IsRegistered(int id) const;

    // Registered kinds, in registration order.
    const GArray<GHandleKindEntry>& GetEntries() const { return Entries; }

private:
    GArray<GHandleKindEntry> Entries;
};

// Registers the 21 kinds with the process-wide registry in the order the
// engine has always used (1, 2, 4 to 11, 3, 12 to 21). The first call
// registers; later calls do nothing.
void GRegisterHandleKinds();

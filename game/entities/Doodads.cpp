// Doodads: static models placed on the map that may block movement, give
// infantry cover points, carry power wires, sway or be demolished.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/geometry/Bounds.h"
#include "core/io/FileSystem.h"
#include "core/math/Elementary.h"
#include "core/math/Quaternion.h"
#include "engine/include/Engine.h"
#include "engine/scene/IScene.h"
#include "engine/scene/Model.h"
#include "game/entities/DoodadModelCache.h"
#include "game/entities/MapEntities.h"
#include "game/world/base/PresentationRandom.h"
#include "game/world/base/MapStream.h"
#include "game/world/base/World.h"

G_RTTI_DESCRIBE_ENUM(GDoodadObstacleType)
{
    G_RTTI_VALUE(OBSTACLE_NONE, "none");
    G_RTTI_VALUE(OBSTACLE_LIGHT, "light");
    G_RTTI_VALUE(OBSTACLE_HEAVY, "heavy");
    G_RTTI_VALUE(OBSTACLE_ALL, "all");
}

G_RTTI_DESCRIBE_ENUM(GDoodadDemolishType)
{
    G_RTTI_VALUE(DEMOLISH_DISAPPEAR, "disappear");
    G_RTTI_VALUE(DEMOLISH_POST, "post");
    G_RTTI_VALUE(DEMOLISH_FENCE_1, "fence 1");
    G_RTTI_VALUE(DEMOLISH_FENCE_2, "fence 2");
}

G_RTTI_DESCRIBE_ENUM(GDoodadAnimationType)
{
    G_RTTI_VALUE(ANIMATION_STATIC, "static");
    G_RTTI_VALUE(ANIMATION_BUSH, "bush");
    G_RTTI_VALUE(ANIMATION_TREE, "tree");
}

G_RTTI_DESCRIBE(GDoodadProperties)
{
    G_RTTI_MEMBER(Obstacle);
    G_RTTI_MEMBER(Demolish);
    G_RTTI_MEMBER(DemolishEffect);
    G_RTTI_MEMBER(DemolishEffect2);
    G_RTTI_MEMBER(DemolishEffectShift);
    G_RTTI_MEMBER(Animation);
    G_RTTI_MEMBER(WaterDisplacement);
}

namespace
{
constexpr float kDoodadLoadScale = 0.0066666668f;
constexpr const char* kCoverKneeling = "units/coverpoint kneeling.unit";
constexpr const char* kCoverStanding = "units/coverpoint.unit";

GIEngine* CurrentEngine()
{
    return GEngine::GetCurrent();
}

// The node of the n-th cover point (kneeling first, then standing), or -1
// when the model has neither.
int32 FindCoverNode(GIModel& model, int32 n, bool& kneeling)
{
    // Every doodad of a map asks at least once: the names are put together
    // by hand, a formatted print costs more than the search.
    char number[16];
    // The first character is kept free for a leading zero, which gives at least two digits: 3 is
    // written as "3" behind it and becomes "03", while 12 skips the free place and stays "12".
    const char* digits = number;
    // std::to_chars writes no terminator. The end passed here leaves the last character of the
    // buffer free for the one added next.
    const std::to_chars_result written = std::to_chars(number + 1, number + sizeof number - 1, int(n));
    *written.ptr = 0;
    if (n < 10)
        number[0] = '0';
    else
        ++digits;
    char name[48] = "cover_kneel";
    std::strcat(name, digits);
    int32 node = model.FindNode(name);
    // Which of the two names matched decides the kind of cover. If a model has both for the same
    // number, the kneeling node wins.
    kneeling = node >= 0;
    if (node < 0)
    {
        std::strcpy(name, "cover_normal");
        std::strcat(name, digits);
        node = model.FindNode(name);
    }
    return node;
}

void NodePlacement(GIModel& model, int32 node, GPoint3& position, float& heading)
{
    GVector3 at, axis;
    model.GetNodePositionAndAxis(node, at, axis);
    position = GPoint3(at);
    // The node's axis seen from above gives the heading: an axis along +z is 0 and one along +x is
    // a quarter turn.
    heading = GMath::Atan2(axis.x, axis.z);
}
} // namespace

void GDoodadProperties::Read(GStream& stream)
{
    GRTTI::LoadVariablesFromStream(&stream, *this, GRTTIUnits());
}

void GDoodadProperties::Load(const char* fileName)
{
    GStream* stream = GetFileSystem().OpenRead(fileName, nullptr);
    if (stream == nullptr)
        GLogger::Panic("Unable to load: %s.", fileName);
    // The stream belongs to this method, so both ways out delete it, on failure before the panic.
    try
    {
        Read(*stream);
    }
    catch (const GError&)
    {
        delete stream;
        GLogger::Panic("Unable to load: %s.", fileName);
    }
    delete stream;
}

// --- GWDoodad --------------------------------------------------------------------

namespace
{
// The model's ".ini", else "default.ini" in its folder, else the defaults.
GDoodadProperties ReadDoodadProperties(const GBaseString<char>& model)
{
    GFileSystem& files = GetFileSystem();
    GDoodadProperties properties;
    // For "props/fence/post.mdl" the first try is "props/fence/post.ini" and the second
    // "props/fence/default.ini". Only one of them is read: a model's own file is not completed
    // from the folder's.
    GBaseString<char> ini(model);
    ini.SetExtension("ini");
    if (files.FileExists(ini.CStr()))
    {
        properties.Load(ini.CStr());
        return properties;
    }
    const char* text = model.CStr();
    const char* slash = std::strrchr(text, '/');
    const char* backslash = std::strrchr(text, '\\');
    // Names may mix both separators, so the one further to the right ends the folder.
    if (backslash != nullptr && (slash == nullptr || backslash > slash))
        slash = backslash;
    GBaseString<char> folderDefault;
    if (slash != nullptr)
        folderDefault = GBaseString<char>(text, unsigned(slash - text));
    folderDefault += "/default.ini";
    if (files.FileExists(folderDefault.CStr()))
        properties.Load(folderDefault.CStr());
    return properties;
}
} // namespace

GDoodadModelCache::~GDoodadModelCache()
{
    // Gives back the one reference held for each name. If the engine has already gone, there is
    // nothing to release them to.
    GIEngine* engine = CurrentEngine();
    if (engine != nullptr)
        for (const auto& [name, handle] : Prototypes)
            engine->ReleaseModelPrototype(handle);
}

GIModel* GDoodadModelCache::Create(GIScene& scene, const char* name, float scale)
{
    // The map's transparent comparison lets the name be looked up without building a std::string
    // for each doodad.
    const auto known = Prototypes.find(std::string_view(name));
    if (known != Prototypes.end())
        return scene.CreateModel(known->second, 0);
    // Only the first doodad of a name comes this way. A name that does not load is not remembered,
    // so its next doodad is tried, and warned about, by name again.
    GIModel* model = scene.CreateModelByName(name, scale, 0, 0);
    GIEngine* engine = CurrentEngine();
    uint32 handle = 0;
    // The name loaded: the same call finds its prototype among the loaded.
    if (model != nullptr && engine != nullptr && engine->LoadModelPrototype(handle, name, scale, nullptr, 0, false) != 0)
        Prototypes.emplace(name, handle);
    return model;
}

void GWDoodad::InitializeInternal(int32 slot)
{
    // A doodad made on its own has no restore to share models with, so it goes without the cache.
    InitializeDoodad(*this, slot, nullptr);
}

// Sets up the run-time state of a doodad from its descriptor: properties first, then the effects
// and the model, and last the flags that depend on both. It does not place the model or register
// blocks; that is left to Refresh and AddBlocks.
void InitializeDoodad(GWDoodad& doodad, int32 slot, GDoodadModelCache* models)
{
    // Many doodads share a model: its properties are read once a world.
    if (GWorld* world = GetWorld())
    {
        std::map<std::string, GDoodadProperties>& known = world->GetMapEntities().DoodadProperties;
        // The key's buffer is kept from doodad to doodad: a map restores
        // thousands, and the lookup should not allocate for each.
        static thread_local std::string key;
        key.assign(doodad.Name.CStr());
        auto found = known.find(key);
        if (found == known.end())
            found = known.emplace(key, ReadDoodadProperties(doodad.Name)).first;
        // Taken from the world's table, so a changed property file is not noticed while the name's
        // entry is there.
        doodad.Properties = found->second;
    }
    else
        doodad.Properties = ReadDoodadProperties(doodad.Name);

    // AddBlocks and RemoveBlocks identify the doodad to the world by this slot.
    doodad.HeapIndex = slot;
    doodad.DemolitionIdx = -1;
    doodad.DemolitionIdx2 = -1;
    doodad.DemolitionState = 0.0f;
    doodad.DemolitionParams[0] = 86.0f;
    doodad.DemolitionParams[1] = 8.0f;
    doodad.DemolitionParams[2] = 3.0f;
    doodad.DemolitionParams2[0] = 5.0f;
    doodad.DemolitionParams2[1] = 0.6f;
    // The scaled shift has a member of its own, and the value in Properties stays as read: a 3 in
    // the file becomes 2 here.
    doodad.DemolishEffectShift = doodad.Properties.DemolishEffectShift * 0.6666667f;
    GIEngine* engine = CurrentEngine();
    const GBaseString<char>* effects[2] = {&doodad.Properties.DemolishEffect, &doodad.Properties.DemolishEffect2};
    for (int i = 0; i < 2; ++i)
    {
        // Zero stands for no effect. Destroy relies on it to release only what was loaded.
        doodad.DemolishEffects[i] = 0;
        if (engine != nullptr && !effects[i]->IsEmpty())
            engine->LoadEffectPrototype(doodad.DemolishEffects[i], effects[i]->CStr());
    }

    // Without a scene the model stays null, and the code below and the other methods all allow for
    // that.
    doodad.Model = nullptr;
    if (GIScene* scene = GetWorldScene())
    {
        doodad.Model = models != nullptr ? models->Create(*scene, doodad.Name.CStr(), kDoodadLoadScale)
                                         : scene->CreateModelByName(doodad.Name.CStr(), kDoodadLoadScale, 0, 0);
        if (doodad.Model == nullptr)
        {
            doodad.Model = scene->CreateModelByName(kMissingDoodadModel, kDoodadLoadScale, 1, 0);
            if (doodad.Model == nullptr)
                GLogger::Panic("Couldn't load object: %s", kMissingDoodadModel);
        }
    }
    if (doodad.Model != nullptr)
    {
        if (doodad.Properties.Animation == ANIMATION_TREE)
        {
            doodad.Model->SetFlags(0x40);
            // Presentation only: the process's random numbers.
            doodad.Model->SetSwayPhase(float(PresentationRandom15()) / 32768.0f * 100.0f);
        }
        // Added to the flags already there, so that a tree keeps its 0x40 and ends with 0x440.
        if (doodad.Properties.WaterDisplacement)
            doodad.Model->SetFlags(doodad.Model->GetFlags() | 0x400);
    }
    doodad.HasPlatform = doodad.Model != nullptr && doodad.Model->FindNode("#Platform") >= 0;
    // Reads Model and Properties, so it has to come after both are set.
    doodad.InitBlockFlags();
    doodad.WirePoints.Clear();
    doodad.CoverUnits.Clear();
    // Needs both the "all" obstacle type and a collision node in the model. CreateCoverPoints
    // switches it off again if the doodad turns out to offer cover.
    doodad.Collision = doodad.Properties.Obstacle == OBSTACLE_ALL && doodad.Model != nullptr &&
                       doodad.Model->FindNode("*collision") >= 0;
}

void GWDoodad::InitBlockFlags()
{
    BlockFlags = 0;
    // The model has the last word: without a "#Block" node nothing is blocked, whatever the
    // properties say.
    if (Model == nullptr || Model->FindNode("#Block") < 0)
        return;
    switch (Properties.Obstacle)
    {
    case OBSTACLE_LIGHT:
        BlockFlags = kDoodadBlockLight;
        break;
    case OBSTACLE_HEAVY:
        BlockFlags = kDoodadBlockHeavy;
        break;
    case OBSTACLE_ALL:
        BlockFlags = kDoodadBlockAll;
        break;
    default:
        break;
    }
    // Added on top of the obstacle type, so a bush with no obstacle still has a nonzero flag and
    // is registered by AddBlocks.
    if (Properties.Animation == ANIMATION_BUSH)
        BlockFlags |= kDoodadBlockBush;
}

void GWDoodad::AddBlocks()
{
    GWorld* world = GetWorld();
    if (world == nullptr || Model == nullptr || BlockFlags == 0)
        return;
    const int32 node = Model->FindNode("#Block");
    if (node < 0)
        return;
    GArray<GPoint3> points;
    GArray<uint16> indices;
    // The mesh is fetched in world coordinates, so the model must have been placed before. The
    // indices are fetched only because the call delivers them; the block is made from the points.
    Model->GetNodeMeshWorld(node, points, indices);
    world->AddDoodadBlock(HeapIndex, uint16(BlockFlags & 0xFFFF), points);
}

void GWDoodad::RemoveBlocks()
{
    // Zero flags mean that AddBlocks registered nothing, so the world need not be asked.
    if (BlockFlags == 0)
        return;
    if (GWorld* world = GetWorld())
        world->RemoveDoodadBlocks(HeapIndex);
}

void GWDoodad::Refresh()
{
    if (GetWorld() == nullptr)
        return;
    // Must come first: the wire points and cover points below take their places from the nodes of
    // the placed model.
    PlaceModel();
    // Its wires follow the model's nodes.
    const GArray<int32> points = WirePoints;
    // Runs over a copy, so the loop stays valid if refreshing a point changes WirePoints.
    for (int32 point : points)
        GWireOps::RefreshWirePoint(*GetWorld(), point);
    // Cover units are created at the first refresh that finds cover nodes and only moved
    // afterwards. Without this test each refresh would add another set.
    if (CoverUnits.IsEmpty())
        CreateCoverPoints();
    UpdateCoverPoints();
}

void GWDoodad::PlaceModel()
{
    GWorld* world = GetWorld();
    if (world == nullptr)
        return;
    float height;
    if (HasPlatform)
    {
        // The platform itself must not lift the doodad: the bare terrain.
        world->GroundHeightsDirty = true;
        height = world->GetTerrainHeight(Pos.x, Pos.y);
    }
    else
        height = world->GetGroundHeight(Pos.x, Pos.y);
    if (Model != nullptr)
    {
        GQuaternion rotation;
        rotation.FromEuler(TiltX, Dir, TiltZ);
        // Yrel is added to the ground height found above, so the doodad follows the terrain when
        // it is refreshed after a change. Pos.y is the ground z.
        Model->SetPositionAndRotation(GVector3(Pos.x, height + Yrel, Pos.y), rotation);
    }
}

void GWDoodad::CreateCoverPoints()
{
    GWorld* world = GetWorld();
    if (world == nullptr || Model == nullptr)
        return;
    // Numbering starts at 1 and must have no gaps: a model with nodes 01, 02 and 04 gets two cover
    // points.
    for (int32 n = 1;; ++n)
    {
        bool kneeling = false;
        const int32 node = FindCoverNode(*Model, n, kneeling);
        if (node < 0)
            break;
        GPoint3 position;
        float heading;
        NodePlacement(*Model, node, position, heading);
        const int32 unit =
            world->CreateCoverPointUnit(kneeling ? kCoverKneeling : kCoverStanding, position, heading);
        // Entry n - 1 belongs to node n. UpdateCoverPoints depends on this order.
        CoverUnits.Add(unit);
    }
    // A doodad that offers cover gives up its own collision.
    if (!CoverUnits.IsEmpty())
        Collision = false;
}

void GWDoodad::UpdateCoverPoints()
{
    GWorld* world = GetWorld();
    if (world == nullptr || Model == nullptr)
        return;
    for (int32 n = 1; n <= CoverUnits.GetCount(); ++n)
    {
        bool kneeling = false;
        const int32 node = FindCoverNode(*Model, n, kneeling);
        if (node < 0)
            break;
        // A cover unit may have been removed meanwhile. Its entry is passed over but kept, so the
        // later entries still match their nodes.
        if (world->GetUnit(CoverUnits[n - 1]) == nullptr)
            continue;
        GPoint3 position;
        float heading;
        NodePlacement(*Model, node, position, heading);
        world->MoveCoverPointUnit(CoverUnits[n - 1], position, heading);
    }
}

void GWDoodad::RefreshSelection()
{
    if (Model != nullptr)
        Model->SetHighlight(int32(Flags & FlagSelected));
}

float GWDoodad::GetRayDistance(const GEntityRay& ray, GVector3& point) const
{
    (void)point;
    // With no model to test, the base answer stands, which is the largest float.
    if (Model == nullptr)
        return GEntity::GetRayDistance(ray, point);
    const GRay modelRay(ray.Origin, ray.Direction);
    // A direct hit counts as distance 0, so it comes before anything farther along the ray.
    if (Model->HitsRay(modelRay))
        return 0.0f;
    return Model->RayDistanceSqr(modelRay);
}

bool GWDoodad::HitTest(const GVector4* planes, int32 count) const
{
    // The model's test takes exactly four planes. Fewer are refused and any beyond the fourth are
    // ignored.
    if (Model == nullptr || count < 4)
        return false;
    float values[16];
    for (int i = 0; i < 4; ++i)
    {
        // Each plane fills four consecutive floats in the order x, y, z, w, so plane 2 lands in
        // values 8 to 11.
        values[4 * i] = planes[i].x;
        values[4 * i + 1] = planes[i].y;
        values[4 * i + 2] = planes[i].z;
        values[4 * i + 3] = planes[i].w;
    }
    return Model->IsPositionInPlanes(values);
}

void GWDoodad::Tilt(float amount, const GEntity& reference)
{
    const GADoodad* other = dynamic_cast<const GADoodad*>(&reference);
    // A reference that is not a doodad has no tilt, and the doodad's own is used as the base,
    // unlike Raise, where a missing height counts as 0.
    const float baseX = other != nullptr ? other->TiltX : TiltX;
    const float baseZ = other != nullptr ? other->TiltZ : TiltZ;
    TiltX = baseX + amount;
    TiltZ = baseZ + amount;
    Refresh();
}

void GWDoodad::Destroy()
{
    // Gives back what the doodad holds in the world and the engine. Handles and lists are reset
    // along the way, so a second call finds nothing left to release.
    GWorld* world = GetWorld();
    if (world != nullptr)
        for (int32 unit : CoverUnits)
            if (world->GetUnit(unit) != nullptr)
                world->RemoveUnit(unit);
    CoverUnits.Clear();
    // The list is copied and emptied before the points are removed, so removing a point cannot
    // disturb the loop or find itself still listed here.
    const GArray<int32> points = WirePoints;
    WirePoints.Clear();
    if (world != nullptr)
        for (int32 point : points)
            GWireOps::RemoveWirePoint(*world, point);
    if (GIEngine* engine = CurrentEngine())
        for (uint32& effect : DemolishEffects)
        {
            if (effect != 0)
                engine->ReleaseEffectPrototype(effect);
            effect = 0;
        }
    // The ground heights included this platform, so they have to be worked out again without it.
    if (HasPlatform && world != nullptr)
        world->GroundHeightsDirty = true;
    if (Model != nullptr)
    {
        Model->Release();
        Model = nullptr;
    }
    // Can follow the release of the model because it needs only BlockFlags and HeapIndex.
    RemoveBlocks();
}

// --- The legacy record ---------------------------------------------------------

void ReadLegacyDoodad(GStream& stream, GADoodad& doodad)
{
    using namespace GMapStream;
    // Both the chunk tag and the version must match before any field is read, since the fields
    // carry no names and are recognised by order alone.
    if (stream.BeginReadChunk() != GStream::MakeTag("DOOD"))
        throw GError("Expected doodad chunk");
    if (ReadVersion(stream) != GStream::MakeTag("v100"))
        throw GError("Unsupported doodad version");
    ReadString(stream, doodad.Name);
    // The height stands between the two ground coordinates in the record, and the third float, the
    // world z, goes to Pos.y.
    doodad.Pos.x = stream.ReadFloat();
    doodad.Yrel = stream.ReadFloat();
    doodad.Pos.y = stream.ReadFloat();
    doodad.Dir = stream.ReadFloat();
    doodad.TiltX = stream.ReadFloat();
    doodad.TiltZ = stream.ReadFloat();
    // Later versions of the record may carry more; it is not ours to read.
    stream.SkipChunk();
    stream.EndReadChunk();
}

void WriteLegacyDoodad(GStream& stream, const GADoodad& doodad)
{
    using namespace GMapStream;
    stream.BeginWriteChunk(GStream::MakeTag("DOOD"));
    WriteVersion(stream, "v100");
    WriteString(stream, doodad.Name.CStr());
    // The order must match the reads in ReadLegacyDoodad: x, height, z, heading and the two tilts.
    // Swapping two floats would still load without an error, but wrongly.
    for (float value : {doodad.Pos.x, doodad.Yrel, doodad.Pos.y, doodad.Dir, doodad.TiltX, doodad.TiltZ})
        stream.WriteFloat(value);
    stream.EndWriteChunk();
}

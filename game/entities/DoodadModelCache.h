#pragma once
// The models of the doodads a map restores. Thousands of doodads share a
// few models, and making each by name repeats the scene's name checks and
// its search of the loaded prototypes: the cache makes the first doodad of
// a name by name (with the scene's checks and warnings) and keeps that
// model's prototype until the restore ends, and later doodads of the name
// are made from it. The models are the same as by name.

#include <map>
#include <string>

#include "platform/Types.h"

class GIModel;
class GIScene;
class GWDoodad;

class GDoodadModelCache
{
public:
    GDoodadModelCache() = default;
    ~GDoodadModelCache();
    GDoodadModelCache(const GDoodadModelCache&) = delete;
    GDoodadModelCache& operator=(const GDoodadModelCache&) = delete;

    // A new static model of the named file at the load scale, as
    // GIScene::CreateModelByName makes it; null when it does not load.
    GIModel* Create(GIScene& scene, const char* name, float scale);

private:
    // Prototype handles by file name, each holding one reference.
    std::map<std::string, uint32, std::less<>> Prototypes;
};

// GWDoodad::InitializeInternal, its model made through the cache (null:
// by name).
void InitializeDoodad(GWDoodad& doodad, int32 slot, GDoodadModelCache* models);

#pragma once
// Fakes for tests of live units in a world: prototypes by file name, held
// by the test, and a game logic that only tells the frame and the smoke.
#include <map>
#include <string>

#include "game/units/PUnit.h"
#include "game/units/UnitRegistry.h"
#include "game/world/UnitLogic.h"

namespace
{
// Prototypes by file name, held by the test.
class FakePrototypes : public GIUnitPrototypes
{
public:
    ~FakePrototypes() override
    {
        for (auto& entry : ByName)
            entry.second->Release();
    }
    template <typename T> T& Add(const char* name, float size = 2.0f)
    {
        T* prototype = new T();
        prototype->FileName = name;
        prototype->UnitSize = size;
        prototype->HP = 100.0f;
        ByName[name] = prototype;
        return *prototype;
    }
    GPUnit* FindPrototype(const char* fileName, bool, bool) override
    {
        auto found = ByName.find(fileName);
        return found == ByName.end() ? nullptr : found->second;
    }
    std::map<std::string, GPUnit*> ByName;
};

class FakeLogic : public GIUnitLogic
{
public:
    bool HasGameLogic() override { return true; }
    uint32 GetFrame() override { return Frame; }
    bool IsPointInSmoke(const GVector3& point) override { return point.x >= SmokeFromX; }
    uint32 Frame = 1000;
    float SmokeFromX = 1.0e9f;
};
} // namespace

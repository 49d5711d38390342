#pragma once
// Unit prototypes made in memory, found by file name; each with 100 hit
// points and the size given.

#include <map>
#include <string>

#include "game/units/PUnit.h"
#include "game/units/UnitRegistry.h"

// Prototypes by file name, held by the test.
class FakeUnitPrototypes : public GIUnitPrototypes
{
public:
    ~FakeUnitPrototypes() override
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

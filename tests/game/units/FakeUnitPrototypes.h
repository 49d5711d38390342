#pragma once
// A unit prototype source for world tests: prototypes made in code, held
// by the test, looked up by exact file name.

#include <map>
#include <string>

#include "game/units/unit/PUnit.h"
#include "game/units/unit/UnitRegistry.h"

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
    void UnloadUnused() override { ++Unloads; }
    std::map<std::string, GPUnit*> ByName;
    int Unloads = 0;
};


// The unit registry: scanning, inheritance between ".unit" files, names,
// flag images and look-ups.

#include "game/units/unit/UnitRegistry.h"
#include "game/units/kinds/PlacedUnit.h"

#include <cstdlib>
#include <cstring>

#include "core/base/Logger.h"
#include "core/base/Memory.h"
#include "core/dstruct/Localizer.h"
#include "core/dstruct/RTTI.h"
#include "core/io/FileSystem.h"
#include "engine/include/IEngine.h"
#include "game/world/base/GameVariables.h"
#include "game/units/unit/PUnit.h"
#include "game/units/roster/WorldHeroes.h"

namespace
{
const char* const kUnitRegistrySource = "game/units/roster/UnitRegistry.cpp";

// The files of one inheritance chain being read, child first.
using GInheritanceChain = GArray<GBaseString<char>>;

bool InChain(const GInheritanceChain& chain, const GBaseString<char>& name)
{
    for (const GBaseString<char>& met : chain)
        if (met.Compare(name, true) == 0)
            return true;
    return false;
}

// A file's bytes, read once for both passes over it; empty when the file
// cannot be read, which leaves the container empty and is reported as a
// file that gives no prototype.
struct GUnitText
{
    explicit GUnitText(const char* fileName) : Name(fileName)
    {
        GetFileSystem().LoadFile(fileName, &Data, &Size, nullptr);
    }
    ~GUnitText() { GFree(Data); }
    GUnitText(const GUnitText&) = delete;
    GUnitText& operator=(const GUnitText&) = delete;

    void ReadInto(GPUnitContainer& container) const
    {
        if (Data != nullptr)
            GRTTI::LoadVariablesAsText(Name, Data, uint32(Size), GRTTIOf<GPUnitContainer>(), &container, &WorldUnits);
    }

    const char* Name;
    uint8* Data = nullptr;
    int Size = 0;
};

// A parent the registry has already loaded is copied rather than read
// again with all its ancestors: the copy holds exactly what reading it
// would give, and a long chain then costs one read per file.
bool CopyLoadedParent(const GUnitRegistry* loaded, const GBaseString<char>& parent, GPUnitContainer& container)
{
    const GPUnit* prototype = loaded != nullptr ? loaded->GetPUnit(parent.CStr()) : nullptr;
    if (prototype == nullptr)
        return false;
    container.Empty();
    GPUnitContainer from;
    from.UnitClass = const_cast<GPUnit*>(prototype);
    GRTTI::CopyValue(GRTTIOf<GPUnitContainer>(), &container, &from);
    from.UnitClass = nullptr;
    return true;
}

void LoadChain(const char* fileName, GPUnitContainer& container, GInheritanceChain& chain,
               const GUnitRegistry* loaded)
{
    container.Empty();
    const GUnitText text(fileName);
    text.ReadInto(container);
    if (!container.InheritFrom.IsEmpty())
    {
        const GBaseString<char> parent = container.InheritFrom;
        // A file met twice in one chain (itself or through a longer loop)
        // would be read without end.
        chain.Add(GBaseString<char>(fileName));
        if (InChain(chain, parent))
        {
            G_LOG_LOCATION(kUnitRegistrySource, "GUnitRegistry::LoadUnitFile");
            GLogger::Panic("Recursive inheritance: %s", parent.CStr());
        }
        if (!CopyLoadedParent(loaded, parent, container))
            LoadChain(parent.CStr(), container, chain, loaded);
        chain.Remove(chain.GetCount() - 1);
        container.InheritFrom = parent;
        text.ReadInto(container);
    }
    if (container.UnitClass == nullptr)
    {
        G_LOG_LOCATION(kUnitRegistrySource, "GUnitRegistry::LoadUnitFile");
        GLogger::Panic("Failed to load %s", fileName);
    }
    container.UnitClass->SetDefaultUnitStates();
}

// The file name after the last separator, without its extension.
GBaseString<char> DisplayKey(const GBaseString<char>& fileName)
{
    GBaseString<char> key = fileName.GetFileName();
    const char* text = key.CStr();
    if (const char* dot = std::strrchr(text, '.'))
        key = key.Mid(0, int(dot - text));
    return key;
}

// FNV-1a over the name with ASCII letters folded to lower case, as the
// look-up compares names.
uint32 NameHash(const char* name)
{
    uint32 hash = 2166136261u;
    for (const char* c = name; *c != 0; ++c)
    {
        const uint8 byte = uint8(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
        hash = (hash ^ byte) * 16777619u;
    }
    return hash;
}

bool StartsWithXNoCase(const GBaseString<GWChar>& text)
{
    return text.GetLength() >= 2 && (text[0] == 'X' || text[0] == 'x') && text[1] == '_';
}
} // namespace

const char* const GUnitPrototypeRegistry::CampaignFlagFiles[CampaignFlagCount - 1] = {
    "flags/campaign/iraqi.tga",     "flags/campaign/qzr.tga",       "flags/campaign/bosnian.tga",
    "flags/campaign/somalian.tga",  "flags/campaign/colombian.tga", "flags/campaign/afghan.tga",
    "flags/campaign/neutral.tga",
};
const char* const GUnitPrototypeRegistry::MultiplayerFlagFiles[MultiplayerFlagCount] = {
    "flags/multi/eagle.tga",
    "flags/multi/bear.tga",
    "flags/multi/cobra.tga",
    "flags/multi/wolf.tga",
};

GUnitPrototypeRegistry::GUnitPrototypeRegistry(GIEngine& engine) : Engine(engine)
{
    Scanning = true;
    ScanFolder("units/");
    ScanFolder("buildings/");
    Scanning = false;
    if (GetFileSystem().FileExists("locales/common.loc"))
        GLocalizer::Get().LoadCommon("locales/common.loc");
    GGameVariables::Load();
    NamePrototypes();
    LoadFlags();
}

GUnitPrototypeRegistry::~GUnitPrototypeRegistry()
{
    // Resources first, while every prototype a gunner refers to is alive.
    for (GPUnit* prototype : Prototypes)
        if (prototype->ResourcesLoaded)
            prototype->ReleaseResources();
    for (uint32 handle : CampaignFlags)
        if (handle != 0)
            Engine.ReleaseTexture(handle);
    for (uint32 handle : MultiplayerFlags)
        if (handle != 0)
            Engine.ReleaseTexture(handle);
    for (GPUnit* prototype : Prototypes)
        prototype->Release();
}

void GUnitPrototypeRegistry::LoadUnitFile(const char* fileName, GPUnitContainer& container)
{
    GInheritanceChain chain;
    LoadChain(fileName, container, chain, nullptr);
}

void GUnitPrototypeRegistry::LoadPrototype(const char* fileName)
{
    GPUnitContainer container;
    GInheritanceChain chain;
    // Only while scanning do the listed prototypes hold just what their
    // files say (naming changes their icons afterwards).
    LoadChain(fileName, container, chain, Scanning ? this : nullptr);
    GPUnit* prototype = container.UnitClass;
    container.UnitClass = nullptr;
    prototype->FileName = fileName;
    Prototypes.Add(prototype);
    NameHashes.Add(NameHash(fileName));
}

void GUnitPrototypeRegistry::ScanFolder(const char* folder)
{
    const GBaseString<char> base(folder);
    // One listing serves both passes: the ".unit" files (as "*.unit" would
    // match them, without regard to case) and then the sub-folders. Sorted,
    // so every machine lists the same files first whatever order its file
    // system returns them in.
    GArray<GFoundFile> entries;
    GetFileSystem().FindFiles((base + "*").CStr(), entries);
    if (entries.GetCount() > 1)
        std::qsort(entries.GetData(), size_t(entries.GetCount()), sizeof(GFoundFile), CompareFoundFiles);
    for (const GFoundFile& entry : entries)
        if (!entry.IsDirectory && entry.Name.GetExtension().CompareCStr("unit", true) == 0)
            LoadPrototype((base + entry.Name).CStr());
    for (const GFoundFile& entry : entries)
        if (entry.IsDirectory && !entry.Name.IsEmpty() && entry.Name[0] != '.')
            ScanFolder((base + entry.Name + "/").CStr());
}

void GUnitPrototypeRegistry::NamePrototypes()
{
    GLocalizer& localizer = GLocalizer::Get();
    for (GPUnit* prototype : Prototypes)
    {
        prototype->DisplayName = localizer.Translate(DisplayKey(prototype->FileName).CStr());
        if (prototype->IsBuilding() && (prototype->DisplayName.IsEmpty() || StartsWithXNoCase(prototype->DisplayName)))
            prototype->DisplayName = localizer.Lookup("KEY_Building");
        // Infantry icons follow the vehicles' in the icon sheet.
        if (prototype->IsInfantry())
            prototype->UnitIcon += 20;
    }
}

void GUnitPrototypeRegistry::LoadFlags()
{
    auto load = [this](uint32& handle, const char* fileName) {
        if (Engine.LoadTexture(handle, fileName, false, false) == 0)
        {
            G_LOG_LOCATION(kUnitRegistrySource, "GUnitRegistry::GUnitRegistry");
            GLogger::Panic("Unable to load texture: %s", fileName);
        }
    };
    for (int i = 0; i < CampaignFlagCount - 1; ++i)
        load(CampaignFlags[i], CampaignFlagFiles[i]);
    for (int i = 0; i < MultiplayerFlagCount; ++i)
        load(MultiplayerFlags[i], MultiplayerFlagFiles[i]);
}

uint32 GUnitPrototypeRegistry::GetCampaignFlag(int slot) const
{
    return slot >= 0 && slot < CampaignFlagCount ? CampaignFlags[slot] : 0;
}

uint32 GUnitPrototypeRegistry::GetMultiplayerFlag(int slot) const
{
    return slot >= 0 && slot < MultiplayerFlagCount ? MultiplayerFlags[slot] : 0;
}

GPUnit* GUnitPrototypeRegistry::GetPUnit(const char* fileName, bool loadResources, bool warnIfMissing)
{
    const char* name = fileName != nullptr ? fileName : "";
    const uint32 hash = NameHash(name);
    for (int i = 0; i < Prototypes.GetCount(); ++i)
    {
        GPUnit* prototype = Prototypes[i];
        if (NameHashes[i] != hash || prototype->FileName.CompareCStr(name, true) != 0)
            continue;
        if (loadResources && !prototype->ResourcesLoaded)
            prototype->LoadResources(Engine, *this);
        return prototype;
    }
    if (warnIfMissing)
    {
        G_LOG_LOCATION(kUnitRegistrySource, "GUnitRegistry::GetPUnit");
        GLogger::Warning("No unit prototype found for '%s'", name);
    }
    return nullptr;
}

const GPUnit* GUnitPrototypeRegistry::GetPUnit(const char* fileName) const
{
    return const_cast<GUnitPrototypeRegistry*>(this)->GetPUnit(fileName, false, false);
}

GBaseString<char> GUnitPrototypeRegistry::GetSpeakerNameKey(const char* actor) const
{
    const GPUnit* prototype = GetPUnit(actor);
    if (prototype == nullptr || !prototype->IsInfantry())
        return GBaseString<char>();
    // Keys are ASCII.
    return GBaseString<char>(static_cast<const GPInfantryUnit*>(prototype)->DefaultHeroName);
}

void GUnitPrototypeRegistry::UnloadUnused()
{
    for (GPUnit* prototype : Prototypes)
        if (prototype->GetRefCount() < 2 && prototype->ResourcesLoaded)
            prototype->ReleaseResources();
}

namespace
{
GIUnitPrototypes* CurrentPrototypes = nullptr;
} // namespace

GIUnitPrototypes* GetUnitPrototypes()
{
    return CurrentPrototypes;
}

void SetUnitPrototypes(GIUnitPrototypes* prototypes)
{
    CurrentPrototypes = prototypes;
    InstallPlacedUnitRestorers(prototypes != nullptr);
}

#pragma once
// The unit registry: the one object that knows every unit prototype. Built
// once when the front end starts, it reads every ".unit" file under
// "units/" and "buildings/" with the inheritance between files, names each
// prototype in the player's language and loads the side flag images; then
// it answers look-ups by file name for the rest of the run. A prototype's
// models and effects load on the first look-up that asks for them and are
// given back between missions when no live unit uses it.
//
// GUnitRegistry is what the front end needs of it; GUnitPrototypeRegistry
// is the registry itself.

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "platform/Types.h"

class GIEngine;
class GPUnit;
struct GPUnitContainer;

class GUnitRegistry
{
public:
    virtual ~GUnitRegistry() = default;
    // The prototype of a unit file name, without regard to case; null when
    // there is none.
    virtual const GPUnit* GetPUnit(const char* fileName) const = 0;
    // The localisation key of the name an actor speaks under in a
    // briefing: the DefaultHeroName of an infantry prototype; empty for
    // any other prototype or none.
    virtual GBaseString<char> GetSpeakerNameKey(const char* actor) const = 0;
};

// Where the world finds the prototypes of the units it creates: the
// registry in the game, a small fake in tests.
class GIUnitPrototypes
{
public:
    virtual ~GIUnitPrototypes() = default;
    // As GUnitPrototypeRegistry::GetPUnit with its two flags.
    virtual GPUnit* FindPrototype(const char* fileName, bool loadResources, bool warnIfMissing) = 0;
    // Gives back the resources of prototypes no live unit uses; a source
    // that loads none has nothing to give back.
    virtual void UnloadUnused() {}
    // The side flag textures by slot; 0 where the source has none.
    virtual uint32 GetCampaignFlag(int /*slot*/) const { return 0; }
    virtual uint32 GetMultiplayerFlag(int /*slot*/) const { return 0; }
};

// The source in use (the caller keeps ownership); null until one is set.
// Setting one also installs the placed-unit archive restorers (null
// removes them), since placed units are made from prototypes.
GIUnitPrototypes* GetUnitPrototypes();
void SetUnitPrototypes(GIUnitPrototypes* prototypes);

class GUnitPrototypeRegistry : public GUnitRegistry, public GIUnitPrototypes
{
public:
    static constexpr int CampaignFlagCount = 8;
    static constexpr int MultiplayerFlagCount = 4;
    // The campaign slot of the flag no side owns.
    static constexpr int NeutralFlagSlot = 6;
    // The side flag images by slot; the last campaign slot has no image.
    static const char* const CampaignFlagFiles[CampaignFlagCount - 1];
    static const char* const MultiplayerFlagFiles[MultiplayerFlagCount];

    // Scans "units/" and "buildings/", makes "locales/common.loc" the
    // common table when it exists, names the prototypes and loads the flag
    // images through the engine. Files are local data: a file that gives
    // no prototype, an inheritance loop or a missing flag image stops the
    // program.
    explicit GUnitPrototypeRegistry(GIEngine& engine);
    ~GUnitPrototypeRegistry() override;
    GUnitPrototypeRegistry(const GUnitPrototypeRegistry&) = delete;
    GUnitPrototypeRegistry& operator=(const GUnitPrototypeRegistry&) = delete;

    // GUnitRegistry: look-ups that load nothing and warn of nothing.
    const GPUnit* GetPUnit(const char* fileName) const override;
    GBaseString<char> GetSpeakerNameKey(const char* actor) const override;

    // The first prototype whose FileName equals the name without regard to
    // case. With loadResources its resources are loaded first when they
    // are not; with warnIfMissing a missing name is logged.
    GPUnit* GetPUnit(const char* fileName, bool loadResources, bool warnIfMissing);
    GPUnit* FindPrototype(const char* fileName, bool loadResources, bool warnIfMissing) override
    {
        return GetPUnit(fileName, loadResources, warnIfMissing);
    }
    // Gives back the resources of every prototype only the registry holds.
    void UnloadUnused() override;

    // Reads one ".unit" file with its ancestors into the container: the
    // parent's fully inherited prototype first, then the file over it.
    static void LoadUnitFile(const char* fileName, GPUnitContainer& container);
    // Loads a file and appends its prototype under that name.
    void LoadPrototype(const char* fileName);
    // Every ".unit" file under the folder (ending in "/"): its own files in
    // name order first, then its sub-folders depth first; folders whose
    // names begin with "." are skipped.
    void ScanFolder(const char* folder);

    uint32 GetCampaignFlag(int slot) const override;
    uint32 GetMultiplayerFlag(int slot) const override;

    int GetCount() const { return Prototypes.GetCount(); }
    GPUnit* GetPrototype(int index) const { return Prototypes[index]; }

private:
    void NamePrototypes();
    void LoadFlags();

    GIEngine& Engine;
    GArray<GPUnit*> Prototypes;
    // A hash of each prototype's FileName without regard to case, in list
    // order: a look-up compares whole names only where the hashes agree.
    GArray<uint32> NameHashes;
    bool Scanning = false;
    uint32 CampaignFlags[CampaignFlagCount] = {};
    uint32 MultiplayerFlags[MultiplayerFlagCount] = {};
};

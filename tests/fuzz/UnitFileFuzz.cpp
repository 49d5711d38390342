// Fuzz target: a ".unit" file and the ancestor it may inherit from, read
// the way the unit registry reads them (two files in the scratch folder,
// which comes before the authored data in the search path, the child read
// over its parent's fully inherited prototype), and then met in a game as
// a player's machine meets a unit file: its resources loaded, two of its
// units placed for two hostile players beside an authored rifleman of
// each, and the world run with the game's own steps, so the prototype's
// weapons, drivers and animations act. The input is the child's text, a
// zero byte and the parent's text ("units/parent.unit"; a child may also
// inherit from an authored unit). A damaged file must end in the reader's
// refusal (or the resource loader's, for a model that is not there), never
// in a crash, a read outside a buffer or an endless inheritance; an
// accepted one gives a prototype, and an infantry prototype ends with its
// five walker states.

#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzUnitWorld.h"
#include "engine/terrain/TerrainTypes.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/RunningGame.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/World.h"

namespace
{
constexpr const char* kUnitFileFuzzChild = "units/child.unit";
constexpr int32 kUnitFileFuzzFrames = 24;

void PutUnitFileFuzzFile(const std::string& name, const std::string& bytes)
{
    std::ofstream out(GFuzzEngine::Get().Path(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The world's prototypes: the fuzzed file under its own name, every other
// name from the authored registry.
class GUnitFileFuzzPrototypes : public GIUnitPrototypes
{
public:
    GUnitFileFuzzPrototypes(GUnitPrototypeRegistry& authored, GPUnit& fuzzed) : Authored(authored), Fuzzed(fuzzed) {}

    GPUnit* FindPrototype(const char* fileName, bool loadResources, bool warnIfMissing) override
    {
        if (fileName != nullptr && Fuzzed.FileName.CompareCStr(fileName, true) == 0)
            return &Fuzzed;
        return Authored.FindPrototype(fileName, loadResources, warnIfMissing);
    }
    uint32 GetCampaignFlag(int slot) const override { return Authored.GetCampaignFlag(slot); }
    uint32 GetMultiplayerFlag(int slot) const override { return Authored.GetMultiplayerFlag(slot); }

private:
    GUnitPrototypeRegistry& Authored;
    GPUnit& Fuzzed;
};

// Two hostile human players, each with two units of the fuzzed prototype
// and an authored rifleman, close enough to see and fire at each other.
void PlayUnitFileFuzzWorld()
{
    GWorld world(0u, FuzzRootFrame(), 0u, 0);
    OpenTwoHumanFuzzWorld(world);
    for (int32 player : {0, 1})
    {
        const float x = 20.0f + 16.0f * float(player);
        world.CreateUnitForPlayer(player, kUnitFileFuzzChild, GPoint3(x, 0.0f, 20.0f), 0.0f, 1.0f, -1, "");
        world.CreateUnitForPlayer(player, kUnitFileFuzzChild, GPoint3(x, 0.0f, 28.0f), 0.0f, 0.5f, -1, "");
        world.CreateUnitForPlayer(player, "units/QZR - Infantry/Infantry.unit", GPoint3(x, 0.0f, 36.0f), 0.0f, 1.0f,
                                  -1, "");
    }
    GGameLogicSteps steps(world);
    GGameLogic logic(world, nullptr, &steps, nullptr);
    for (int32 frame = 0; frame < kUnitFileFuzzFrames; ++frame)
        logic.Update(2 * GGameLogic::kStepMicroseconds);
    FUZZ_CHECK(logic.GetFrame() == kUnitFileFuzzFrames);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The authored prototypes first: the registry lists the folders once,
    // before the scratch folder holds a fuzzed file.
    GUnitPrototypeRegistry& authored = FuzzUnitRegistry();
    GFuzzEngine& host = GFuzzEngine::Get();
    std::filesystem::create_directories(host.Path("units"));
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    PutUnitFileFuzzFile(kUnitFileFuzzChild, input.substr(0, split));
    if (split != std::string::npos)
        PutUnitFileFuzzFile("units/parent.unit", input.substr(split + 1));
    else
        std::filesystem::remove(host.Path("units/parent.unit"));

    GPUnitContainer container;
    try
    {
        GUnitPrototypeRegistry::LoadUnitFile(kUnitFileFuzzChild, container);
    }
    catch (const GFuzzPanic&)
    {
        return 0;
    }
    catch (const GError&)
    {
        return 0;
    }
    FUZZ_CHECK(container.UnitClass != nullptr);
    const GPUnit& unit = *container.UnitClass;
    if (unit.IsInfantry())
    {
        FUZZ_CHECK(unit.UnitStateDescriptions.GetCount() == 5);
        FUZZ_CHECK(unit.GetUnitStateText(UNITSTATE_VEHICLE).CompareCStr("vehicle", false) == 0);
    }
    // Every kind answers its questions on whatever the file gave.
    (void)unit.IsStandardUnitKind();
    (void)unit.GetDefaultMovementMask();

    // Met in a game: the registry names a prototype by its file and loads
    // its resources before the world makes a unit of it.
    GPUnit& playable = *container.UnitClass;
    playable.FileName = kUnitFileFuzzChild;
    if (FuzzAccepts([&] { playable.LoadResources(host.Engine(), authored); }))
    {
        GUnitFileFuzzPrototypes prototypes(authored, playable);
        SetUnitPrototypes(&prototypes);
        PlayUnitFileFuzzWorld();
        SetUnitPrototypes(nullptr);
    }
    playable.ReleaseResources();
    return 0;
}

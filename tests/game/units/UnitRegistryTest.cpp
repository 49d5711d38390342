// The unit registry over scratch data folders: scan order, look-ups, names,
// flags, inheritance between files and lazy resources.

#include <string>
#include <vector>

#include "core/dstruct/Localizer.h"
#include "core/io/Stream.h"
#include "engine/include/Engine.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/PDriver.h"
#include "game/GameServices.h"
#include "game/units/UnitTestSupport.h"

namespace
{
// The names come back in registry index order, so a test that compares the whole vector checks the
// scan order and that nothing extra was listed, not just that each file is present.
std::vector<std::string> FileNames(const GUnitPrototypeRegistry& registry)
{
    std::vector<std::string> names;
    for (int i = 0; i < registry.GetCount(); ++i)
        names.push_back(registry.GetPrototype(i)->FileName.CStr());
    return names;
}

// Converts wide text to char so that it can be compared with plain literals. The temporary lives
// until the return expression is finished, so its characters are copied into the std::string
// before the buffer goes.
std::string Narrow(const GBaseString<GWChar>& text)
{
    return GBaseString<char>(text).CStr();
}
} // namespace

using UnitRegistryTest = UnitFilesTest;

TEST_F(UnitRegistryTest, ScansFilesBeforeSubFoldersInNameOrderAndSkipsDotFolders)
{
    // The files are written out of order on purpose: b before A, and zz before sub. The expected
    // list can then only come from the registry's own sorting, not from the order in which the
    // files were made.
    const std::string cover = Unit("GPCoverpointUnit", "");
    Write("units/b.unit", cover);
    Write("units/A.unit", cover);
    Write("units/zz/c.unit", cover);
    Write("units/sub/deeper/e.unit", cover);
    Write("units/sub/d.unit", cover);
    Write("units/.svn/hidden.unit", cover);
    Write("units/notes.txt", "not a unit");
    Write("buildings/house.unit", cover);

    auto registry = Build();
    // Everything under "units" comes before "buildings". Inside a folder the files come first, so
    // sub/d.unit precedes sub/deeper/e.unit, and sub precedes zz by name. The .txt file and the
    // .svn folder leave no entry.
    EXPECT_EQ(FileNames(*registry),
              (std::vector<std::string>{"units/A.unit", "units/b.unit", "units/sub/d.unit", "units/sub/deeper/e.unit",
                                        "units/zz/c.unit", "buildings/house.unit"}));
}

TEST_F(UnitRegistryTest, LooksUpWholeNamesWithoutRegardToCase)
{
    Write("units/QZR - Infantry/Ranger.unit", Unit("GPCoverpointUnit", ""));
    auto registry = Build();
    // Only one unit file was written, so index 0 is the Ranger, and its pointer is what each
    // successful look-up must return.
    const GPUnit* ranger = registry->GetPrototype(0);

    struct Case
    {
        const char* name;
        bool found;
    } cases[] = {
        {"units/QZR - Infantry/Ranger.unit", true},
        {"UNITS/qzr - infantry/RANGER.UNIT", true},
        {"Ranger.unit", false},
        {"QZR - Infantry/Ranger.unit", false},
        {"units/QZR - Infantry/Ranger", false},
        {"", false},
    };
    for (const Case& c : cases)
    {
        // Both look-ups are held to the same answers: the one with the load and warn flags, and
        // the one-argument form reached through the const base class. Only letter case may differ;
        // a name without its folder or its extension finds nothing.
        EXPECT_EQ(registry->GetPUnit(c.name, false, false), c.found ? ranger : nullptr) << c.name;
        EXPECT_EQ(static_cast<const GUnitRegistry&>(*registry).GetPUnit(c.name), c.found ? ranger : nullptr)
            << c.name;
    }
}

TEST_F(UnitRegistryTest, FirstOfEqualNamesWins)
{
    // Two files whose names differ only in case: both are listed, in the
    // same order on every machine, and a look-up finds the first.
    Write("units/twin.unit", Unit("GPCoverpointUnit", "int Price = 2;"));
    // The two prices would tell the files apart. The test needs a file system that distinguishes
    // case, since otherwise both writes go to one file and only one prototype is listed.
    Write("units/Twin.unit", Unit("GPCoverpointUnit", "int Price = 1;"));

    auto registry = Build();
    // The capital T sorts before the small t, so Twin.unit takes index 0 although it was written
    // second. The look-up below, spelled like neither file, has to settle on that entry.
    EXPECT_EQ(FileNames(*registry), (std::vector<std::string>{"units/Twin.unit", "units/twin.unit"}));
    EXPECT_EQ(registry->GetPUnit("units/TWIN.unit", false, false), registry->GetPrototype(0));
}

TEST_F(UnitRegistryTest, MissingNameWarnsOnlyWhenAsked)
{
    auto registry = Build();
    // The second argument asks for resources and the third for a warning. With no units written,
    // both calls return null even though they ask for resources; they differ only in what reaches
    // the log.
    EXPECT_EQ(registry->GetPUnit("units/quiet.unit", true, false), nullptr);
    EXPECT_EQ(registry->GetPUnit("units/loud.unit", true, true), nullptr);
    const std::string log = Log();
    EXPECT_EQ(log.find("units/quiet.unit"), std::string::npos);
    EXPECT_NE(log.find("No unit prototype found for 'units/loud.unit'"), std::string::npos);
}

TEST_F(UnitRegistryTest, NamesPrototypesAndShiftsInfantryIcons)
{
    Write("units/Rifleman.unit", Unit("GPInfantryUnit", "int UnitIcon = 3;"));
    Write("units/Medic.unit", Unit("GPInfantryUnit", ""));
    Write("units/jeep.unit", Unit("GPVehicleUnit", "int UnitIcon = 3;"));
    Write("buildings/house.unit", Unit("GPBuildingUnit", ""));
    Write("buildings/Rifleman.unit", Unit("GPBuildingUnit", ""));
    // The language is chosen before the registry is built, so that the display names checked below
    // are taken from language 0 and not from whatever an earlier test left selected.
    GLocalizer::Get().SetLanguage(0);
    auto registry = Build();

    // Infantry icons move up by 20 and the others stay. Rifleman's 3 becomes 23, and Medic, which
    // names no icon, goes from the default -1 to 19. The jeep keeps its 3, and the buildings keep
    // -1.
    struct Case
    {
        const char* file;
        const char* name;
        int icon;
    } cases[] = {
        {"units/Rifleman.unit", "Rifleman", 23},
        // A missing key reads as itself between "X_" and "_X".
        {"units/Medic.unit", "X_Medic_X", 19},
        {"units/jeep.unit", "X_jeep_X", 3},
        // A building without a name of its own is a building.
        {"buildings/house.unit", "Building", -1},
        {"buildings/Rifleman.unit", "Rifleman", -1},
    };
    for (const Case& c : cases)
    {
        const GPUnit* unit = registry->GetPUnit(c.file, false, false);
        ASSERT_NE(unit, nullptr) << c.file;
        EXPECT_EQ(Narrow(unit->DisplayName), c.name) << c.file;
        EXPECT_EQ(unit->UnitIcon, c.icon) << c.file;
    }
}

TEST_F(UnitRegistryTest, LoadsSideFlagsBySlot)
{
    auto registry = Build();
    // The expected list is built from the registry's own file tables, campaign flags first and
    // multiplayer flags after them, because the comparison covers the order of loading as well as
    // the names.
    std::vector<std::string> expected;
    for (const char* name : GUnitPrototypeRegistry::CampaignFlagFiles)
        expected.push_back(name);
    for (const char* name : GUnitPrototypeRegistry::MultiplayerFlagFiles)
        expected.push_back(name);
    EXPECT_EQ(Engine.LoadedTextureNames, expected);
    // The test engine numbers textures from 1 in loading order, so campaign slots 0 to 6 hold
    // handles 1 to 7. Multiplayer slot 3 is the fourth texture after those seven, hence 11 below.
    // Slot 7 is past the last campaign flag and gives 0.
    for (int slot = 0; slot < 7; ++slot)
        EXPECT_EQ(registry->GetCampaignFlag(slot), uint32(slot + 1));
    EXPECT_EQ(registry->GetCampaignFlag(7), 0u);
    EXPECT_EQ(registry->GetMultiplayerFlag(3), 11u);
    // The registry has to be destroyed before the count is read: it holds the flag textures for
    // its whole life and gives them back at its end.
    registry.reset();
    EXPECT_EQ(Engine.LiveTextures(), 0);
}

TEST_F(UnitRegistryTest, MissingFlagImageStops)
{
    Engine.MissingTexture("flags/multi/cobra.tga");
    // The death test runs Build in a child process, so the stop does not end the test program.
    // Flags are loaded during Build itself, and no unit file is needed to get there.
    EXPECT_DEATH(Build(), "Unable to load texture: flags/multi/cobra.tga");
}

TEST_F(UnitRegistryTest, SpeakerNameKeyIsAnInfantryHeroName)
{
    Write("units/hero.unit", Unit("GPInfantryUnit", "wstring DefaultHeroName = \"KEY_Hero_Sam\";"));
    Write("units/truck.unit", Unit("GPVehicleUnit", ""));
    auto registry = Build();
    // The name is found without regard to case, as in the other look-ups. A unit that is not
    // infantry and a name that is not listed both give an empty string, so a caller need not tell
    // the two apart.
    EXPECT_STREQ(registry->GetSpeakerNameKey("units/HERO.unit").CStr(), "KEY_Hero_Sam");
    EXPECT_STREQ(registry->GetSpeakerNameKey("units/truck.unit").CStr(), "");
    EXPECT_STREQ(registry->GetSpeakerNameKey("units/none.unit").CStr(), "");
}

// --- Inheritance -------------------------------------------------------------

namespace
{
// Shared parent for the inheritance tests. It has values that differ from the infantry defaults, a
// nested list, owned objects and a plain name list, so each kind of member is carried over. The
// two gunners differ in type and ammunition, which shows which of them a child's entry was read
// over.
const char* const kParentMembers = R"(
    int Price = 100;
    float_m Sight = 45;
    enum GArmorType ArmorType = ARMORTYPE_LIGHTARMOURED_VEHICLE;
    struct GUnitStateDescription[] UnitStateDescriptions = 1 { { string Name = "fire"; enum GUnitState State = UNITSTATE_FIREPOSITION; } };
    struct GPGunner*[] Gunners = 2
    {
        { enum GGunnerType GunnerType = GUNNERTYPE_HEAVY_MACHINE_GUN; int Ammo = 50; float_m MaxRange = 30; },
        { enum GGunnerType GunnerType = GUNNERTYPE_MORTAR; int Ammo = 5; }
    };
    struct GPDriver*[] Drivers = 1 { GPTurnInPlaceDriver { float_kmh MaxMoveSpeed = 36; } };
    unitfilename[] DefaultFill = 1 { "units/crew.unit" };
)";
}

TEST_F(UnitRegistryTest, ChildOfTheSameClassKeepsEveryParentKey)
{
    Write("units/parent.unit", Unit("GPVehicleUnit", kParentMembers));
    // The child writes nothing but its price, so every other value checked below must have come
    // through the parent's file.
    Write("units/child.unit", Unit("GPVehicleUnit", "int Price = 250;", "units/parent.unit"));
    auto registry = Build();
    const auto* parent = static_cast<const GPVehicleUnit*>(registry->GetPUnit("units/parent.unit", false, false));
    const auto* child = static_cast<const GPVehicleUnit*>(registry->GetPUnit("units/child.unit", false, false));
    ASSERT_NE(child, nullptr);

    EXPECT_EQ(child->Price, 250);
    EXPECT_FLOAT_EQ(child->Sight, parent->Sight);
    EXPECT_EQ(child->ArmorType, ARMORTYPE_LIGHTARMOURED_VEHICLE);
    ASSERT_EQ(child->UnitStateDescriptions.GetCount(), 1);
    EXPECT_STREQ(child->UnitStateDescriptions[0].Name.CStr(), "fire");
    ASSERT_EQ(child->Gunners.GetCount(), 2);
    EXPECT_EQ(child->Gunners[1]->GunnerType, GUNNERTYPE_MORTAR);
    // The child has its own copy of each gunner, not the parent's object. Were they shared, a
    // child that reads new values over a gunner would change the parent as well.
    EXPECT_NE(child->Gunners[0], parent->Gunners[0]);
    ASSERT_EQ(child->Drivers.GetCount(), 1);
    EXPECT_EQ(child->Drivers[0]->DriverKind, GPDriver::KindTurnInPlace);
    ASSERT_EQ(child->DefaultFill.GetCount(), 1);
    EXPECT_STREQ(child->DefaultFill[0].CStr(), "units/crew.unit");
    // The file name is the one thing that must not be inherited, since look-ups go by it.
    EXPECT_STREQ(child->FileName.CStr(), "units/child.unit");
}

TEST_F(UnitRegistryTest, ChildOfAnotherClassStartsFromThatClassDefaults)
{
    Write("units/parent.unit", Unit("GPVehicleUnit", kParentMembers));
    // The parent is a vehicle and this child is infantry. When the classes differ, none of the
    // parent's values are taken: the sight below is the infantry default of 20, not what the
    // parent's 45 metres read as, and both lists are empty.
    Write("units/other.unit", Unit("GPInfantryUnit", "int Price = 7;", "units/parent.unit"));
    auto registry = Build();
    const GPUnit* other = registry->GetPUnit("units/other.unit", false, false);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->IsInfantry());
    EXPECT_EQ(other->Price, 7);
    EXPECT_FLOAT_EQ(other->Sight, 20.0f);
    EXPECT_EQ(other->ArmorType, ARMORTYPE_MANPOWER);
    EXPECT_EQ(other->Gunners.GetCount(), 0);
    EXPECT_EQ(other->Drivers.GetCount(), 0);
    // Infantry names its own five states whatever the parent said.
    EXPECT_EQ(other->UnitStateDescriptions.GetCount(), 5);
}

TEST_F(UnitRegistryTest, ShorterGunnerListKeepsTheFirstReadOverAndNullDeletes)
{
    Write("units/parent.unit", Unit("GPVehicleUnit", kParentMembers));
    // List entries are matched by position. This list has one entry, so the parent's second gunner
    // is dropped, and the first keeps whatever the entry does not name: its ammunition goes from
    // 50 to 80 and its type stays.
    Write("units/one.unit", Unit("GPVehicleUnit", "struct GPGunner*[] Gunners = 1 { { int Ammo = 80; } };",
                                 "units/parent.unit"));
    Write("units/none.unit",
          Unit("GPVehicleUnit", "struct GPGunner*[] Gunners = 2 { NULL, { int Ammo = 9; } };\n"
                                "struct GPUnitAnimation* Animation = NULL;",
               "units/parent.unit"));
    auto registry = Build();

    const GPUnit* one = registry->GetPUnit("units/one.unit", false, false);
    ASSERT_EQ(one->Gunners.GetCount(), 1);
    EXPECT_EQ(one->Gunners[0]->Ammo, 80);
    // Read over the parent's first gunner: its other keys stay.
    EXPECT_EQ(one->Gunners[0]->GunnerType, GUNNERTYPE_HEAVY_MACHINE_GUN);
    // Lengths marked float_m are converted while reading: the parent's 30 metres are held as 20
    // world units, a factor of two thirds.
    EXPECT_FLOAT_EQ(one->Gunners[0]->MaxRange, 20.0f);

    const GPUnit* none = registry->GetPUnit("units/none.unit", false, false);
    ASSERT_EQ(none->Gunners.GetCount(), 2);
    // NULL removes the inherited gunner but keeps its place, so the count is still 2 and code
    // walking the list meets a null entry. The second entry is still read over the parent's second
    // gunner, the mortar, whose ammunition goes from 5 to 9.
    EXPECT_EQ(none->Gunners[0], nullptr);
    EXPECT_EQ(none->Gunners[1]->Ammo, 9);
    EXPECT_EQ(none->Gunners[1]->GunnerType, GUNNERTYPE_MORTAR);
}

TEST_F(UnitRegistryTest, ChildIsTheSameWhetherItsParentWasListedBeforeIt)
{
    // "0 early" is listed before its parent and reads the parent's file;
    // "z late" comes after it, when the parent is already a prototype.
    const std::string child = "int Price = 3;\nstruct GPGunner*[] Gunners = 1 { { int Ammo = 80; } };\n"
                              "struct GPUnitAnimation* Animation = GPVehicleAnimation { float SpringDecay = 0.5; };";
    Write("units/m parent.unit", Unit("GPVehicleUnit", std::string(kParentMembers) +
                                                          "struct GPUnitAnimation* Animation = GPVehicleAnimation { "
                                                          "struct GPRunningGear* RunningGear = { float_m TrackWidth = 2; }; };"));
    Write("units/0 early.unit", Unit("GPVehicleUnit", child, "units/m parent.unit"));
    // The parent is spelled in another case here, so finding it among the prototypes already
    // listed must ignore case too.
    Write("units/z late.unit", Unit("GPVehicleUnit", child, "units/M PARENT.unit"));
    auto registry = Build();
    // Writes a prototype out as text, so that two of them can be compared in every variable,
    // nested objects included, without listing the members here.
    auto text = [&](const char* name) {
        GPUnitContainer container;
        container.UnitClass = registry->GetPUnit(name, false, false);
        GStreamBuffer stream;
        GRTTI::WriteVariablesAsText(&stream, container, WorldUnits);
        // The prototype belongs to the registry and was only lent to the container, so it is taken
        // out again before the container is destroyed.
        container.UnitClass = nullptr;
        std::string bytes(stream.GetSize(), '\0');
        stream.Rewind();
        stream.Read(bytes.data(), uint32(bytes.size()));
        return bytes;
    };
    const std::string early = text("units/0 early.unit");
    EXPECT_EQ(early, text("units/z late.unit"));
    // Equal texts alone would also pass if both children had lost the same value. The track width
    // stands only in the parent's animation, the spring decay only in the child's, and the gunner
    // type only in the parent's list, so finding all three shows that the files were merged.
    EXPECT_NE(early.find("TrackWidth = 2.0"), std::string::npos);
    EXPECT_NE(early.find("SpringDecay = 0.5"), std::string::npos);
    EXPECT_NE(early.find("GUNNERTYPE_HEAVY_MACHINE_GUN"), std::string::npos);
}

TEST_F(UnitRegistryTest, ThreeLevelChainAppliesEachFileInTurn)
{
    Write("units/a.unit", Unit("GPInfantryUnit", "int Price = 1; int Cargo = 1; int FilledPrice = 1;"));
    Write("units/b.unit", Unit("GPInfantryUnit", "int Price = 2; int Cargo = 2;", "units/a.unit"));
    // Each key takes the value of the nearest file that names it: the price 3 from c itself, the
    // cargo 2 from b, and the filled price 1 from a, two steps up.
    Write("units/c.unit", Unit("GPInfantryUnit", "int Price = 3;", "units/B.UNIT"));
    auto registry = Build();
    const GPUnit* c = registry->GetPUnit("units/c.unit", false, false);
    EXPECT_EQ(c->Price, 3);
    EXPECT_EQ(c->Cargo, 2);
    EXPECT_EQ(c->FilledPrice, 1);
}

TEST_F(UnitRegistryTest, BrokenFilesStopWithTheirName)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        const char* message;
    };
    // The loop message names the first file met twice, spelled as the reference spells it. In the
    // three-file case a leads to b, b to c, and c back to b, so b is reported although the scan
    // began at a. A missing parent is reported by its own name, not the child's.
    const std::vector<Case> cases = {
        {"own parent", {{"units/self.unit", Unit("GPInfantryUnit", "", "units/SELF.unit")}},
         "Recursive inheritance: units/SELF.unit"},
        {"two-file loop",
         {{"units/a.unit", Unit("GPInfantryUnit", "", "units/b.unit")},
          {"units/b.unit", Unit("GPInfantryUnit", "", "units/a.unit")}},
         "Recursive inheritance: units/a.unit"},
        {"three-file loop",
         {{"units/a.unit", Unit("GPInfantryUnit", "", "units/b.unit")},
          {"units/b.unit", Unit("GPInfantryUnit", "", "units/c.unit")},
          {"units/c.unit", Unit("GPInfantryUnit", "", "units/b.unit")}},
         "Recursive inheritance: units/b.unit"},
        {"no class", {{"units/empty.unit", "{ unitfilename InheritFrom = \"\"; }"}}, "Failed to load units/empty.unit"},
        {"class NULL", {{"units/null.unit", "{ struct GPUnit* UnitClass = NULL; }"}}, "Failed to load units/null.unit"},
        {"missing parent",
         {{"units/orphan.unit", Unit("GPInfantryUnit", "", "units/gone.unit")}},
         "Failed to load units/gone.unit"},
        {"old format", {{"units/old.unit", "UnitClass GPInfantryUnit\n"}}, "Failed to load units/old.unit"},
    };
    for (const Case& c : cases)
    {
        // The files of the previous case must go first. They are broken too, and the scan could
        // stop at one of them with the wrong message.
        std::filesystem::remove_all(Dir / "units");
        for (const auto& [name, text] : c.files)
            Write(name, text);
        EXPECT_DEATH(Build(), c.message) << c.what;
    }
}

// --- Resources ---------------------------------------------------------------

TEST_F(UnitRegistryTest, ResourcesLoadOnFirstUseAndUnusedOnesAreGivenBack)
{
    Engine.AddModel("models/tank.4dp", {"gun0h", "gun0v", "gun0m0"});
    Engine.AddModel("models/tank_wreck.4dp");
    Write("units/tank.unit", Unit("GPVehicleUnit", R"(
        modelfilename ModelName = "models/tank.4dp";
        modelfilename WreckModelName = "models/tank_wreck.4dp";
        struct GPUnitEffect[] DieEffects = 1 { { effectfilename EffectName = "effects/boom.eff"; } };
    )"));
    Write("units/cover.unit", Unit("GPCoverpointUnit", ""));
    auto registry = Build();
    // Building the registry reads the unit files but loads no model; that waits for the first
    // look-up that asks for resources.
    EXPECT_EQ(Engine.ModelLoads, 0);

    GPUnit* tank = registry->GetPUnit("units/tank.unit", false, false);
    EXPECT_FALSE(tank->ResourcesLoaded);
    EXPECT_EQ(registry->GetPUnit("units/tank.unit", true, false), tank);
    EXPECT_TRUE(tank->ResourcesLoaded);
    EXPECT_EQ(Engine.LoadedModelNames, (std::vector<std::string>{"models/tank.4dp", "models/tank_wreck.4dp"}));
    EXPECT_FLOAT_EQ(Engine.LoadedModelScales[0], 1.0f / 150.0f);
    EXPECT_EQ(Engine.LiveEffects(), 1);
    EXPECT_NE(tank->DieEffects[0].EffectHandle, 0u);

    // A cover point needs no model.
    EXPECT_TRUE(registry->GetPUnit("units/cover.unit", true, false)->ResourcesLoaded);

    // A live unit holds a reference: its prototype keeps its resources.
    tank->AddRef();
    registry->UnloadUnused();
    EXPECT_TRUE(tank->ResourcesLoaded);
    // The look-up passes false for resources; passing true would load them again and hide whether
    // they had been given back.
    EXPECT_FALSE(registry->GetPUnit("units/cover.unit", false, false)->ResourcesLoaded);

    // Gives back the reference taken above. The prototype itself stays alive in the registry, so
    // the pointer remains good through unloading and loading again.
    tank->Release();
    registry->UnloadUnused();
    EXPECT_FALSE(tank->ResourcesLoaded);
    EXPECT_EQ(Engine.LiveModels(), 0);
    EXPECT_EQ(Engine.LiveEffects(), 0);

    registry->GetPUnit("units/tank.unit", true, false);
    EXPECT_TRUE(tank->ResourcesLoaded);
    EXPECT_EQ(Engine.LiveModels(), 2);
    // The registry is destroyed while the tank's two models are loaded, so it has to release them
    // itself and not rely on an earlier UnloadUnused.
    registry.reset();
    EXPECT_EQ(Engine.LiveModels(), 0);
}

// A projectile's incidence lists load with it and are given back with it,
// also when the registry goes while they are loaded.
TEST_F(UnitRegistryTest, AProjectilesIncidenceEffectsLoadAndGoWithIt)
{
    Engine.AddModel("models/shell.4dp");
    Write("units/shell.unit", Unit("GPProjectileUnit", R"(
        modelfilename ModelName = "models/shell.4dp";
        struct GPUnitEffect[] GroundIncidenceEffects = 1 { { effectfilename EffectName = "effects/boom.eff"; } };
        struct GPUnitEffect[] WaterIncidenceEffects = 1 { { effectfilename EffectName = "effects/splash.eff"; } };
    )"));
    auto registry = Build();
    auto* shell = static_cast<GPProjectileUnit*>(registry->GetPUnit("units/shell.unit", true, false));
    ASSERT_NE(shell, nullptr);
    // One effect comes from the ground list and one from the water list, so a count of 2 shows
    // that both lists were loaded.
    EXPECT_EQ(Engine.LiveEffects(), 2);
    EXPECT_NE(shell->GroundIncidenceEffects[0].EffectHandle, 0u);
    EXPECT_NE(shell->WaterIncidenceEffects[0].EffectHandle, 0u);

    registry->UnloadUnused();
    EXPECT_FALSE(shell->ResourcesLoaded);
    EXPECT_EQ(Engine.LiveEffects(), 0);
    // The handle is cleared along with the release, so nothing can go on using an effect that is
    // no longer live.
    EXPECT_EQ(shell->GroundIncidenceEffects[0].EffectHandle, 0u);

    registry->GetPUnit("units/shell.unit", true, false);
    EXPECT_EQ(Engine.LiveEffects(), 2);
    registry.reset();
    EXPECT_EQ(Engine.LiveEffects(), 0);
}

TEST_F(UnitRegistryTest, UnitWithoutModelStopsUnlessItNeedsNone)
{
    // The tank and the barrier are of the same class and both lack a model, so it is the unit type
    // that decides between them. The base point is excused as well.
    Write("units/tank.unit", Unit("GPVehicleUnit", "enum GUnitType UnitType = UNITTYPE_TANK;"));
    Write("units/barrier.unit", Unit("GPVehicleUnit", "enum GUnitType UnitType = UNITTYPE_BARRIER;"));
    Write("units/base.unit", Unit("GPBasePointUnit", ""));
    // Build succeeds even with the tank lacking its model, because that is checked only when its
    // resources are asked for.
    auto registry = Build();
    EXPECT_TRUE(registry->GetPUnit("units/barrier.unit", true, false)->ResourcesLoaded);
    EXPECT_TRUE(registry->GetPUnit("units/base.unit", true, false)->ResourcesLoaded);
    EXPECT_DEATH(registry->GetPUnit("units/tank.unit", true, false), "PModelIdx not valid , ");
}

// The registry and the skin are made on the running engine: asking for
// them before it runs is the caller's fault and stops the program.
TEST_F(UnitRegistryTest, ServicesWithoutAnEngineStopTheProgram)
{
    // With a current engine the calls below would not stop for the reason under test, so its
    // absence is confirmed first.
    ASSERT_EQ(GEngine::GetCurrent(), nullptr);
    GGameServices services;
    EXPECT_DEATH(services.CreateUnitRegistry(), "Unit registry: no engine running");
    EXPECT_DEATH(services.LoadGameResources(false), "Game skin: no engine running");
}

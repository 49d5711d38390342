// GAWorld::RestoreData: the live world's heaps rebuilt from the archive,
// kind by kind, in a fixed order.
#include "core/base/Logger.h"
#include "game/entities/ArchiveKinds.h"
#include "game/entities/EntityArchive.h"
#include "game/world/base/RaceUnitPreload.h"
#include "game/world/base/World.h"

namespace
{
// Slots are indexed by the kind's enum value and stay null until SetArchiveKindRestorer fills
// them. The table keeps only the pointer, so an installed restorer has to live as long as worlds
// are restored with it.
GIArchiveKindRestorer* g_Restorers[int(GArchiveKind::Count)] = {};

// Restore indexes this table by the same enum value, so the names must stay in the order of
// GArchiveKind. They appear only in its warning.
const char* const kKindNames[int(GArchiveKind::Count)] = {
    "AI groups", "Decals", "Placed units", "Placed buildings", "Ambient sounds", "Effects",
    "Lakes",     "River nodes", "Rivers", "Navigation points", "Doodads",
};

void Restore(GArchiveKind kind, int recordCount, const GAWorld& archive, GWorld& world)
{
    // An installed restorer runs even for zero records. Without one, a kind is passed over, and a
    // warning is logged only when that loses records.
    if (GIArchiveKindRestorer* restorer = g_Restorers[int(kind)])
        restorer->Restore(archive, world);
    else if (recordCount > 0)
        GLogger::Warning("%s: %d archived records skipped, no restorer installed", kKindNames[int(kind)], recordCount);
}
} // namespace

// Replaces whatever was installed for the kind. Null uninstalls it, after which Restore skips the
// kind.
void SetArchiveKindRestorer(GArchiveKind kind, GIArchiveKindRestorer* restorer)
{
    g_Restorers[int(kind)] = restorer;
}

void GAWorld::RestoreData()
{
    // With no live world there is nothing to fill, and the archive is not even validated.
    GWorld* world = GetWorld();
    if (world == nullptr)
        return;
    // Runs before the first restorer, and before the record counts below are read.
    Validate();
    Restore(GArchiveKind::AIGroups, AIGroups.GetCount(), *this, *world);
    world->ResetMissingAssets();
    Restore(GArchiveKind::Decals, Decals.GetCount(), *this, *world);
    // Stage 3 counts the placed units and the race tables' preload.
    const int32 stage3Steps = Units.GetCount() + kRaceUnitPreloadSteps;
    world->ReportLoadProgress(3, stage3Steps, true);
    world->ResetMissingAssets();
    Restore(GArchiveKind::Units, Units.GetCount(), *this, *world);
    // The race preload is optional. It receives the same step total that stage 3 was opened with,
    // so a change to that sum reaches both.
    if (GRaceUnitPreload preload = GetRaceUnitPreload())
        preload(*world, stage3Steps);
    world->ReportLoadProgress(4, Buildings.GetCount() + 54, true);
    world->ResetMissingAssets();
    Restore(GArchiveKind::Buildings, Buildings.GetCount(), *this, *world);
    world->ResetMissingAssets();
    Restore(GArchiveKind::Ambients, Ambients.GetCount(), *this, *world);
    world->ResetMissingAssets();
    Restore(GArchiveKind::Effects, Effects.GetCount(), *this, *world);
    world->ResetMissingAssets();
    Restore(GArchiveKind::Lakes, Lakes.GetCount(), *this, *world);
    Restore(GArchiveKind::RiverNodes, RiverNodes.GetCount(), *this, *world);
    Restore(GArchiveKind::Rivers, Rivers.GetCount(), *this, *world);
    Restore(GArchiveKind::NavPoints, NavPoints.GetCount(), *this, *world);
    world->ReportLoadProgress(5, Doodads.GetCount() + 54, true);
    world->ResetMissingAssets();
    Restore(GArchiveKind::Doodads, Doodads.GetCount(), *this, *world);

    // Objectives already in the world win: the archived ones are restored only into a heap with no
    // used slot.
    if (world->Objectives.GetUsedCount() == 0)
        GRestoreHeap(world->Objectives, ObjectiveHeap, Objectives, false);

    // Weather: the presets of an older map section are kept.
    GHeap<GWWeather>& presets = world->GetWeatherPresets();
    if (presets.GetUsedCount() == 0)
    {
        // The archive's own record is corrected before GRestoreHeap reads it, so a stored
        // DetectionMod of 0 arrives in the world as 100.
        for (int i = 0; i < Weathers.GetCount(); ++i)
            if (Weathers[i].DetectionMod == 0)
            {
                Weathers[i].DetectionMod = 100;
                GLogger::Warning("Weather[%d]: \"%s\": Fixed invalid WeatherMod value.\nPlease resave the map!", i,
                                 Weathers[i].Name.CStr());
            }
        GRestoreHeap(presets, WeatherHeap, Weathers, false);
        world->WeatherBlendFactor = 0.0f;
        world->WeatherBlendTime = 0.0f;
        // An archived index that names no restored preset is ignored, while the environment map,
        // sky box and clouds are still set.
        if (presets.IsValidIndex(WeatherIdx))
            world->SetSkyPreset(WeatherIdx, 0.0f);
        // The environment map follows the sky box.
        world->SetEnvironmentMap(WeatherSkyBox.CStr());
        world->SetSkyBox(WeatherSkyBox.CStr());
        world->SetClouds(WeatherCloud.CStr());
    }
}

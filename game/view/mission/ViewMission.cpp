/*
 * Brings a map up as a running mission and takes it down again. GViewMission::Load creates the
 * services and the world, has LoadMissionWorld read the description and fill the world, then puts
 * the game logic, the optional sound presentation and the mission script on top. Each stage is
 * handed the objects made before it, so the order is fixed, and a failure at either loading step
 * goes through Unload. GViewPresentation passes the logic's time steps and pauses on to the scene,
 * the sounds and the video clock.
 */
#include "game/view/mission/ViewMission.h"

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "core/time/Timer.h"
#include "core/time/VideoTimer.h"
#include "engine/include/Engine.h"
#include "engine/scene/IScene.h"
#include "engine/sound/SoundSys.h"
#include "engine/terrain/Terrain.h"
#include "game/entities/EntityArchive.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionSound.h"
#include "game/units/unit/Unit.h"
#include "game/world/map/MissionVariables.h"
#include "game/world/base/World.h"

void GViewPresentation::StepPhysics(int64 microseconds)
{
    // The scene is asked for at each call and never kept, so a step without a scene does nothing.
    if (GIScene* scene = GetWorldScene())
        scene->StepPhysics(microseconds);
}

void GViewPresentation::AdvanceSceneTime(int64 microseconds)
{
    // The sign is tested before the cast, because -1 as uint64 would be an enormous step forward.
    if (GIScene* scene = GetWorldScene(); scene != nullptr && microseconds > 0)
        scene->AdvanceSceneTime(uint64(microseconds));
}

void GViewPresentation::UpdateCamera()
{
    if (CameraStep != nullptr)
        CameraStep(CameraUser);
}

void GViewPresentation::FollowPause(bool paused)
{
    if (Sound == nullptr)
        return;
    // No pause state is kept here: each call goes straight to the sound system and the clock, even
    // when it repeats the last one.
    if (paused)
    {
        Sound->PauseAllSounds();
        if (GVideoTimerInstance != nullptr)
            GVideoTimerInstance->StopTime();
    }
    else
    {
        Sound->ResumeAllSounds();
        if (GVideoTimerInstance != nullptr)
            GVideoTimerInstance->StartTime();
    }
}

GMissionBriefing GetMissionBriefing()
{
    // These are shared variables, not those of a given GViewMission. During a load they are ready
    // for use from the DescriptionRead call on.
    const GMissionVariables& mission = GetMissionVariables();
    GMissionBriefing briefing;
    briefing.Background = mission.BriefingBackground;
    for (int32 i = 0; i < mission.BriefingKeys.GetCount(); ++i)
        briefing.Lines.emplace_back(mission.BriefingKeys[i].Key, mission.BriefingKeys[i].Actor);
    briefing.MissionNameKey = mission.MissionNameKey;
    briefing.LocationKey = mission.LocationKey;
    briefing.TimeKey = mission.TimeKey;
    briefing.WeatherKey = mission.WeatherKey;
    briefing.Music = mission.BriefingMusic;
    briefing.Speech = mission.BriefingSpeech;
    briefing.Assault = mission.Assault;
    briefing.HeavyAssault = mission.HeavyAssault;
    briefing.Covert = mission.Covert;
    briefing.AirSupport = mission.AirSupport;
    briefing.TechSupport = mission.TechSupport;
    return briefing;
}

int32 GetMissionStartTime() { return GetMissionVariables().StartTime; }

GViewMission::GViewMission() = default;

GViewMission::~GViewMission() { Unload(); }

void GViewMission::Unload()
{
    // Mission was given the world, the logic and Shown; Logic was given the world and Steps; Steps
    // was given the world. Each must go before what it refers to. Resetting an empty pointer does
    // nothing, so this can run after a load that stopped at any stage.
    Mission.reset();
    Shown.reset();
    Logic.reset();
    Steps.reset();
    World.reset();
    Services.reset();
}

bool LoadMissionWorld(GWorld& world, const GViewMissionLoad& load, std::string& error)
{
    const char* path = load.MapPath != nullptr ? load.MapPath : "";
    std::unique_ptr<GStream> map(GetFileSystem().OpenRead(path, nullptr));
    GBaseString<char> archiveName(path);
    archiveName.SetExtension("ma2");
    // The description is opened only once the map is open, so when both are missing the message
    // names the map.
    std::unique_ptr<GStream> text(map != nullptr ? GetFileSystem().OpenRead(archiveName.CStr(), nullptr) : nullptr);
    if (map == nullptr || text == nullptr)
    {
        error = std::string("cannot open ") + (map == nullptr ? path : archiveName.CStr());
        return false;
    }
    world.SetCameraSoundSystem(load.Sound);
    GAWorld archive;
    // Reading and validating report damage by throwing GError, which becomes the message here.
    // Other exception types pass through to the caller.
    try
    {
        archive.LoadFromStream(*text);
        archive.Validate();
    }
    catch (const GError& failure)
    {
        error = std::string(archiveName.CStr()) + ": " + failure.What();
        return false;
    }
    // Called only after Validate has passed, so the callback never runs for a damaged description.
    // The world is still unloaded at this point.
    if (load.DescriptionRead != nullptr)
        load.DescriptionRead(load.User);
    if (!world.Load(map.get(), &archive, true, load.Progress, load.Tick, nullptr, load.User))
    {
        error = std::string(path) + ": the map is damaged";
        return false;
    }
    // Both streams are closed before the world initialises; the archive itself lives until the
    // function returns.
    map.reset();
    text.reset();
    // The map's ground layers go onto the terrain as the world initialises.
    if (GTerrain* terrain = world.GetTerrain())
        terrain->BuildEdgeKinds();
    world.Initialize();
    world.StartAmbientSounds();
    return true;
}

void StartCampaignOnMap(GGameLogic& logic)
{
    logic.ApplyCampaignState();
    logic.SetSpeed(0);
}

void ScheduleFirstIdleRemarks(GWorld& world)
{
    // The search goes on behind the index it is given, so -1 begins at the first slot; a negative
    // result ends the walk.
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        GUnit* unit = world.GetUnit(i);
        if (unit != nullptr && world.IsLocalPlayer(unit->Player))
            unit->ScheduleIdleSpeech();
    }
}

bool GViewMission::Load(const GViewMissionLoad& load, std::string& error)
{
    Unload();
    const char* path = load.MapPath != nullptr ? load.MapPath : "";
    Services = std::make_unique<GRunningGameServices>();
    World = std::make_unique<GWorld>(load.Font, load.ParentFrame, load.LogicFrame, 1);
    World->SetMarkerResources(load.MarkerSheet, 84, 85, 86, 87, 87);
    if (!LoadMissionWorld(*World, load, error))
    {
        Unload();
        return false;
    }

    Steps = std::make_unique<GGameLogicSteps>(*World);
    Logic = std::make_unique<GGameLogic>(*World, load.Exchange, Steps.get(), load.Presentation);
    // Without a presentation or a timer Shown stays null, and the mission is created with that
    // null pointer.
    if (load.Presentation != nullptr && GTimerInstance != nullptr)
    {
        Shown = std::make_unique<GMissionSoundPresentation>(load.Sound, *GTimerInstance);
        Shown->SetTextFonts(GEngine::GetCurrent(), load.TextFont, 0);
    }
    Mission = std::make_unique<GMission>(*World, *Logic, Shown.get());
    Logic->SetCallback(load.Callback);
    ScheduleFirstIdleRemarks(*World);
    // The world reports its stages up to the finishing one; the script and
    // the end of the load are the mission's.
    auto report = [&](int32 stage)
    {
        if (load.Progress == nullptr)
            return;
        // The record lives on the stack for this one call, so the callback must copy what it wants
        // to keep.
        GLoadProgress record;
        record.Step = stage;
        load.Progress(&record, load.User);
    };
    report(8);
    std::string message;
    if (!Mission->LoadScript(message))
    {
        error = std::string(path) + ": " + message;
        Unload();
        return false;
    }
    report(9);
    GLogger::Message(0, "Mission loaded: %s", path);
    return true;
}

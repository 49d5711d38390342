// The game logic object: construction, destruction, the co-operative
// set-up, start and exit points.

#include "game/logic/frame/GameLogic.h"

#include <strings.h>

#include <cstdio>

#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "game/logic/frame/LogicUnits.h"
#include "game/logic/frame/Mutators.h"
#include "game/logic/frame/UnplayedSlots.h"
#include "game/navigation/NavigationRouteServices.h"
#include "game/network/FrameExchange.h"
#include "game/script/ScriptProject.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/AIGroupServices.h"
#include "game/world/base/World.h"

GGameLogic* g_GameLogic = nullptr;

namespace
{
constexpr uint32 kUnitReuseDelay = 100;
constexpr const char* kTargetDecalMaterial = "decals/11 Misc/target.mat";
constexpr const char* kTargetArrowModel = "objects/11 Icons/target decal arrow.4DP";

// The ground decal and the floating arrow of objective targets: drawing
// only, never part of the lock-step state. A missing file leaves its handle
// 0 and the markers go without it (the engine's loaders stop the program on
// a missing file).
void LoadTargetMarkerResources(uint32& material, uint32& arrow)
{
    GEngine* engine = GEngine::GetCurrent();
    if (engine == nullptr)
        return;
    auto present = [](const char* name)
    {
        if (GetFileSystem().FileExists(name))
            return true;
        GLogger::Warning("Target marker resource not found: %s", name);
        return false;
    };
    if (present(kTargetDecalMaterial))
        engine->LoadMaterial(material, kTargetDecalMaterial);
    if (present(kTargetArrowModel))
        engine->LoadModelPrototype(arrow, kTargetArrowModel, 1.0f / 150.0f, nullptr, 0, false);
}

void ReleaseTargetMarkerResources(uint32& material, uint32& arrow)
{
    if (GEngine* engine = GEngine::GetCurrent())
    {
        if (material != 0)
            engine->ReleaseMaterial(material);
        if (arrow != 0)
            engine->ReleaseModelPrototype(arrow);
    }
    material = 0;
    arrow = 0;
}
} // namespace

GGameLogic::GGameLogic(GWorld& world, GIFrameExchange* exchange, GILogicSteps* steps,
                       GILogicPresentation* presentation)
    : World(world), Exchange(exchange), Steps(steps), Presentation(presentation)
{
    if (g_GameLogic != nullptr)
    {
        G_LOG_LOCATION(__FILE__, "GGameLogic::GGameLogic");
        GLogger::Panic("Duplicate GameLogic creation");
    }
    g_GameLogic = this;
    ScriptProject = std::make_unique<Script::cProject>();
    BeginCommandFrame();
    for (int32 p = 0; p < kPlayerCount; ++p)
    {
        World.GetPlayer(p).SlotState = 1;
        World.GetPlayer(p).ResultCode = 0;
        Present[p] = 1;
        // Slot 0, the last smoke on being hit: a unit may throw smoke from the
        // mission's start.
        SupportLastUse[p][0] = -10000;
    }
    HeightTree.Build(World);
    BuildDoodadHashChains();
    StartSightLogic();
    // The drivers' routes over the loaded map's obstacles and graphs.
    StartNavigation(World);
    StartUnitLogic();
    // The map's AI groups take their members, start positions and tasks.
    GetAIGroups().InitializeGroups();
    // A freed world index waits 100 frames before a new unit takes it, so a
    // command or target still naming the old unit never reaches a newcomer.
    World.UnitHeap.SetReuseDelay(kUnitReuseDelay);
    if (!IsMultiplayer())
    {
        WarnReservedPlayerUnits();
        TakeUnplayedHumanSlots(*this, World);
    }
    if (IsMultiplayer())
    {
        if (IsCooperative())
            InitCooperativeMultiplayer();
        else if (Exchange->GetGameSetup() != nullptr)
            InitMultiplayer();
        Exchange->SetLocalMapLoaded();
    }
    InitStartAndExitPoints();
    // The first frame refreshes every tenth unit's sight; until then each
    // side sees what its units see from where the map and the set-up put
    // them.
    RefreshVisibilityAll();
    // Too many active locations refuse the map when its script loads.
    CollectActiveLocations(ActiveLocationsMessage);
    RefreshActiveLocationMasks();
    RefreshUnitTargets();
    AssignLandingZones();
    LoadTargetMarkerResources(TargetDecalMaterial, TargetArrowModel);
}

GGameLogic::~GGameLogic()
{
    DeleteRules();
    StopSightLogic();
    ReleaseMinimap();
    ReleaseTargetMarkerResources(TargetDecalMaterial, TargetArrowModel);
    StopUnitLogic();
    StopNavigation(World);
    g_GameLogic = nullptr;
    delete CommandStream;
    CommandStream = nullptr;
}

void GGameLogic::RefreshUnitTargets()
{
    // The orders the map and its AI groups gave are checked once before the
    // first frame, for the units the frame step refreshes, in index order.
    for (int32 i = 0; i < World.UnitHeap.GetCount(); ++i)
    {
        GUnit* unit = World.GetUnit(i);
        if (unit != nullptr && unit->OwnerUnitIdx == -1 && !unit->Hidden && !unit->GetPrototype()->IsCoverpoint() &&
            !unit->Dying && !unit->Dead && !unit->IsWreck && !unit->NonUsable)
            unit->RefreshTargets();
    }
}

void GGameLogic::WarnReservedPlayerUnits() const
{
    // Player 7 of a map is the second player of a co-operative game; its
    // units stay as they are in single player.
    constexpr int32 kCooperativePlayer = 7;
    for (int i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        const GUnit* unit = World.UnitHeap[i];
        if (unit->Player == kCooperativePlayer)
            GLogger::Warning("Unit %s with player %d [reserved for cooperative game]",
                             unit->GetPrototype()->FileName.CStr(), kCooperativePlayer + 1);
    }
}

bool GGameLogic::IsMultiplayer() const
{
    return Exchange != nullptr && (Exchange->GetLocalSlotFlags() & GIFrameExchange::kSlotInGame) != 0;
}

bool GGameLogic::IsCooperative() const { return IsMultiplayer() && Exchange->IsCooperative(); }

void GGameLogic::InitCooperativeMultiplayer()
{
    // Players 0 and 7 play on one side; the machine of slot 0 plays 0.
    World.SetLocalPlayer(Exchange->GetLocalSlot() > 0 ? 7 : 0);
    for (int32 p = 8; p < kPlayerCount; ++p)
    {
        World.GetPlayer(p).SlotState = 0;
        Present[p] = 0;
    }
    for (int32 p : {0, 7})
    {
        if ((Exchange->GetSlotFlags(p) & GIFrameExchange::kSlotInGame) == 0)
            continue;
        GPlayer& player = World.GetPlayer(p);
        player.ControllerType = CONTROLLER_HUMAN;
        player.Participant = 1;
        player.SharedControl = 1;
        player.Race = 1;
        if (p == 0 && player.Team == 0)
            GLogger::Warning("Players #0 team = 0 in cooperative mode");
        if (p == 7)
            player.Team = World.GetPlayer(0).Team;
    }
}

bool GGameLogic::FindFirstPathPoint(const char* name, GVector2& point) const
{
    // The first path of that name, case ignored; a path without points
    // counts as missing.
    for (int i = World.Paths.FindNextUsed(-1); i >= 0; i = World.Paths.FindNextUsed(i))
    {
        const GWPath& path = World.Paths[i];
        if (strcasecmp(path.Name.CStr(), name) != 0)
            continue;
        if (path.Nodes.GetCount() == 0 || !World.PathNodes.IsValidIndex(path.Nodes[0]))
            return false;
        const GWPathNode& node = World.PathNodes[path.Nodes[0]];
        point = GVector2(node.X, node.Z);
        return true;
    }
    return false;
}

void GGameLogic::InitStartAndExitPoints()
{
    const GVector2 centre(float(World.GetWidth()) * 0.5f, float(World.GetHeight()) * 0.5f);
    for (int32 p = 0; p < kPlayerCount; ++p)
    {
        char name[32];
        const int32 number = World.GetPlayer(p).StartSlot + 1;
        std::snprintf(name, sizeof name, "Start %d", number);
        StartPoints[p] = centre;
        FindFirstPathPoint(name, StartPoints[p]);
        std::snprintf(name, sizeof name, "Exit %d", number);
        ExitPoints[p] = StartPoints[p];
        FindFirstPathPoint(name, ExitPoints[p]);
    }
}

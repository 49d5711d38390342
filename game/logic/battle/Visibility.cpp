// Fog of war: which players see, heard and had on radar each unit, the
// visibility classes that set how far a unit is seen, and a unit's relation
// to a player. Units and players are taken in index order: the marks are
// lock-step state. A pass over many units finds each one's possible
// spotters through a grid of the perceivers instead of the whole heap.

#include <cmath>
#include <vector>

#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
bool IsValidPlayer(int32 player) { return player >= 0 && player < kPlayerCount; }

float GroundDistanceSq(const GPoint3& a, const GPoint3& b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// Abandoned units, units inside containers, tank mines and bombs neither
// spot nor hear.
bool CanPerceive(const GUnit& unit)
{
    return !unit.Abandoned && unit.OwnerUnitIdx < 0 && !unit.GetPrototype()->IsTankMine() &&
           !unit.GetPrototype()->IsBomb();
}
} // namespace

void GGameLogic::RefreshVisibilityPartial()
{
    BeginPerceiverPass();
    for (int32 i = Frame % 10; i < World.UnitHeap.GetCount(); i += 10)
        if (World.UnitHeap.IsValidIndex(i))
        {
            UpdateUnitVisibility(i);
            UpdateUnitHearing(i);
        }
    PerceiverPass = false;
}

void GGameLogic::RefreshVisibilityAll()
{
    BeginPerceiverPass();
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
        UpdateUnitVisibility(i);
    PerceiverPass = false;
}

void GGameLogic::BeginPerceiverPass()
{
    PerceiverPass = true;
    Perceivers.Invalidate();
}

const GPerceiverGrid* GGameLogic::PreparePerceiverGrid()
{
    if (!PerceiverPass)
        return nullptr;
    if (Perceivers.IsBuilt())
        return &Perceivers;
    Perceivers.Begin(World.GetWidth(), World.GetHeight());
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        const GUnit* v = World.GetUnit(i);
        if (v == nullptr || !CanPerceive(*v) || !IsValidPlayer(v->Player))
            continue;
        // The farthest the unit sees a target of any class; a value that is
        // not a number is kept, and the grid offers the unit everywhere.
        GPerceiverGrid::GReach reach;
        float ranges[GPerceiverGrid::kSightClasses];
        for (int32 targetClass = 0; targetClass < GPerceiverGrid::kSightClasses; ++targetClass)
        {
            const float range = v->GetSightRange(targetClass);
            ranges[targetClass] = range;
            if (!(range <= reach.Sight))
                reach.Sight = range;
        }
        if (v->GetPrototype()->IsBuilding() && !v->VisionPoints.IsEmpty() && !(v->MaxVisionPointDistance <= 0.0f))
            reach.Sight += v->MaxVisionPointDistance;
        reach.Hearing = std::fabs(v->GetHearingRange());
        reach.Radar = std::fabs(v->GetRadarRange());
        Perceivers.Add(i, v->Player, v->Pos.x, v->Pos.z, reach, ranges);
    }
    Perceivers.Finish();
    return &Perceivers;
}

void GGameLogic::UpdateUnitVisibility(int32 index)
{
    GUnit* u = World.GetUnit(index);
    if (u == nullptr)
        return;
    bool seen[kPlayerCount] = {};
    const GPUnit* prototype = u->GetPrototype();
    if (u->Hidden || u->IsOutOfBounds())
    {
        for (bool& mark : u->SeenByPlayer)
            mark = false;
        return;
    }
    if ((RevealAll != 0 && !IsPointInSmoke(u->Pos.x, u->Pos.y, u->Pos.z)) ||
        (u->Abandoned && prototype->IsBuilding()))
    {
        for (bool& mark : u->SeenByPlayer)
            mark = true;
        return;
    }
    if (!u->Abandoned)
    {
        if ((!prototype->IsProjectile() || u->GetSightRange(0) != 0.0f) && !prototype->IsWaster())
            for (int32 p = 0; p < kPlayerCount; ++p)
                seen[p] = IsValidPlayer(u->Player) && World.AreAllies(u->Player, p);
    }
    else if ((IsValidPlayer(u->Player) && World.GetPlayer(u->Player).ControllerType == CONTROLLER_CIVILIAN) ||
             prototype->UnitType == UNITTYPE_CIVIL_VEHICLE || u->Player == 11)
    {
        for (bool& mark : seen)
            mark = true;
    }

    const bool mine = prototype->IsTankMine();
    const float detectorRange = GetGameVariables().MinedetectorRange;
    const float detectorRangeSq = detectorRange * detectorRange;
    enum class Visit
    {
        kGoOn,
        kSpottedEvent,
        kTargetGone
    };
    // A building's vision points widen how far it is seen from.
    const float seenFrom = prototype->IsBuilding() && !u->VisionPoints.IsEmpty() && u->MaxVisionPointDistance > 0.0f
                               ? u->MaxVisionPointDistance
                               : 0.0f;
    // The target's visibility class for each side, asked once a pass over
    // the grid: nothing it reads changes before a sighting's script runs,
    // and after one the heap walk asks afresh.
    int8 classFor[kPlayerCount];
    for (int8& targetClass : classFor)
        targetClass = -1;
    // known: the perceiver as the grid holds it (its side, place and sight
    // ranges, as they stand until a sighting's script runs), null when not
    // known.
    auto visit = [&](int32 i, const GPerceiverGrid::GPerceiver* known) {
        if (known != nullptr && i != index)
        {
            // A side that already sees the unit needs no more spotters, and
            // beyond the perceiver's reach the sight test cannot pass (the
            // margin covers the other order its sums are rounded in): both
            // without reading the perceiver's unit.
            if (seen[known->Player])
                return Visit::kGoOn;
            const float limit = (known->SightReach + seenFrom) * 1.001f + 1.0f;
            const float dx = known->X - u->Pos.x;
            const float dz = known->Z - u->Pos.z;
            if (!mine && dx * dx + dz * dz > limit * limit)
                return Visit::kGoOn;
        }
        const GUnit* v = World.GetUnit(i);
        // The cheap tests first: a side that already sees the unit needs
        // no more spotters.
        if (i == index || v == nullptr || !IsValidPlayer(v->Player) || seen[v->Player] || !CanPerceive(*v))
            return Visit::kGoOn;
        bool spots;
        if (mine)
            spots = v->IsMineDetector() && GroundDistanceSq(v->Pos, u->Pos) < detectorRangeSq;
        else if (known != nullptr)
        {
            int8& targetClass = classFor[v->Player];
            if (targetClass < 0)
                targetClass = int8(GetTargetVisibilityClass(v->Player, index));
            const bool inTable = targetClass < GPerceiverGrid::kSightClasses;
            spots = CanUnitSeeUnitWithin(*v, *u, i, index, inTable ? known->SightRanges[targetClass] : 0.0f);
        }
        else
            spots = CanUnitSeeUnit(i, index);
        if (!spots)
            return Visit::kGoOn;
        for (int32 p = 0; p < kPlayerCount; ++p)
            if (World.AreAllies(v->Player, p))
                seen[p] = true;
        // An armed militia man gives himself away.
        if (prototype->UnitType == UNITTYPE_MILITIA && u->MainGunner >= 0)
            u->SeemsToBeCivilByPlayer[v->Player] = false;
        // A sighting no script answers leaves the world as the grid holds
        // it; after an answer, look both up again.
        if (!u->SeenByPlayer[v->Player] && Mission != nullptr && Mission->OnEnemySpotted(index, i))
        {
            u = World.GetUnit(index);
            if (u == nullptr)
                return Visit::kTargetGone;
            return Visit::kSpottedEvent;
        }
        return Visit::kGoOn;
    };

    // The perceivers in reach from the grid, in heap order, as long as no
    // script has answered a sighting; after an answer, the rest of the heap
    // is walked as it now stands.
    int32 walkFrom = -1;
    bool walkHeap = true;
    const GPerceiverGrid* grid = PreparePerceiverGrid();
    if (grid != nullptr && std::isfinite(u->Pos.x) && std::isfinite(u->Pos.z))
    {
        float radius = std::fabs(detectorRange);
        if (!mine)
        {
            radius = grid->GetMaxReach().Sight;
            if (prototype->IsBuilding() && !u->VisionPoints.IsEmpty() && !(u->MaxVisionPointDistance <= 0.0f))
                radius += u->MaxVisionPointDistance;
        }
        walkHeap = false;
        std::vector<int32>& candidates = PerceiverCandidates;
        candidates.clear();
        grid->Collect(u->Pos.x, u->Pos.z, radius, candidates);
        for (size_t c = 0; c < candidates.size(); ++c)
        {
            const int32 i = candidates[c];
            const Visit result = visit(i, grid->Find(i));
            if (result == Visit::kTargetGone)
                return;
            if (result == Visit::kSpottedEvent)
            {
                Perceivers.Invalidate();
                walkHeap = true;
                walkFrom = i;
                break;
            }
        }
    }
    if (walkHeap)
        for (int32 i = World.UnitHeap.FindNextUsed(walkFrom); i >= 0; i = World.UnitHeap.FindNextUsed(i))
            if (visit(i, nullptr) == Visit::kTargetGone)
                return;
    for (int32 p = 0; p < kPlayerCount; ++p)
        u->SeenByPlayer[p] = seen[p];
    u->HasShooted = false;
}

void GGameLogic::UpdateUnitHearing(int32 index)
{
    GUnit* u = World.GetUnit(index);
    if (u == nullptr)
        return;
    const GGameVariables& variables = GetGameVariables();
    const float rain = World.GetEffectiveWeather().Values[GWeatherState::kRain];
    const bool hearing = u->MadeNoise && rain < float(variables.RainHearing);
    const float factor = hearing ? 1.0f - rain / float(variables.RainHearing) : 0.0f;
    const bool radar = u->MadeNoiseForRadars;
    if ((!hearing && !radar) || u->Hidden || u->IsOutOfBounds())
        return;
    bool heard[kPlayerCount] = {};
    bool spotted[kPlayerCount] = {};
    auto visit = [&](int32 i) {
        const GUnit* v = World.GetUnit(i);
        if (i == index || v == nullptr || !CanPerceive(*v) || !IsValidPlayer(v->Player))
            return;
        const float distanceSq = GroundDistanceSq(v->Pos, u->Pos);
        auto mark = [&](bool* marks, float range) {
            if (marks[v->Player] || range == 0.0f || !(distanceSq < range * range))
                return;
            for (int32 p = 0; p < kPlayerCount; ++p)
                if (World.AreAllies(v->Player, p))
                    marks[p] = true;
        };
        if (hearing)
            mark(heard, v->GetHearingRange() * factor);
        if (radar)
            mark(spotted, v->GetRadarRange());
    };
    const GPerceiverGrid* grid = PreparePerceiverGrid();
    if (grid != nullptr && std::isfinite(u->Pos.x) && std::isfinite(u->Pos.z))
    {
        const GPerceiverGrid::GReach& reach = grid->GetMaxReach();
        const float heardFrom = hearing ? reach.Hearing * std::fabs(factor) : 0.0f;
        const float radarFrom = radar ? reach.Radar : 0.0f;
        std::vector<int32>& candidates = PerceiverCandidates;
        candidates.clear();
        grid->Collect(u->Pos.x, u->Pos.z, heardFrom > radarFrom ? heardFrom : radarFrom, candidates);
        for (int32 i : candidates)
            visit(i);
    }
    else
        for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
            visit(i);
    for (int32 p = 0; p < kPlayerCount; ++p)
    {
        if (heard[p])
            u->LastHeardFrame[p] = Frame;
        if (spotted[p])
            u->LastSpottedByRadarFrame[p] = Frame;
    }
    u->MadeNoise = false;
    u->MadeNoiseForRadars = false;
}

int32 GGameLogic::GetTargetVisibilityClass(int32 player, int32 index) const
{
    const GUnit* u = World.GetUnit(index);
    if (u == nullptr)
        return 0;
    const bool spotted = (IsValidPlayer(player) && u->SeenByPlayer[player]) || u->HasShooted;
    if (u->GetPrototype()->IsInfantry())
    {
        if (spotted)
            return 1;
        int32 visibilityClass = 1;
        if (u->UnitStateProperties.ActiveState == UNITSTATE_LAY || u->Skills.GetSkill(SKILL_STEALTH).Available)
            visibilityClass = 2;
        if (World.IsConcealingGroundAt(u->Pos.x, u->Pos.z))
            ++visibilityClass;
        return visibilityClass;
    }
    return !spotted && u->Cloaked ? 4 : 0;
}

int32 GGameLogic::GetUnitRelation(int32 index, int32 player) const
{
    const GUnit* u = World.GetUnit(index);
    if (u == nullptr)
        return 0;
    // No player (an observer) stands to every unit as to a neutral one.
    if (!IsValidPlayer(player))
        return 3;
    const bool own = u->Player == player;
    const bool allied = IsValidPlayer(u->Player) && World.AreAllies(u->Player, player);
    if (!u->GetPrototype()->IsBuilding())
    {
        const int32 controller = IsValidPlayer(u->Player) ? World.GetPlayer(u->Player).ControllerType : -1;
        if (controller == 2 || controller == 3 || u->SeemsToBeCivilByPlayer[player] || u->Abandoned)
            return 3;
        return own ? 1 : (allied ? 0 : -1);
    }
    if (u->Abandoned || !u->SeenByPlayer[player])
        return 3;
    if (own)
        return 1;
    if (!allied)
        return -1;
    // An ally's capture point counts as the player's own.
    const GBuildingType type = static_cast<const GPBuildingUnit*>(u->GetPrototype())->BuildingType;
    return type == BUILDINGTYPE_LANDING || type == BUILDINGTYPE_FLAG || type == BUILDINGTYPE_CAPTUREABLE ? 1 : 0;
}

uint64 GGameLogic::HashSight(uint64 hash) const
{
    auto add = [&hash](const void* value, size_t bytes) {
        hash = FoldHash(hash, static_cast<const uint8*>(value), bytes);
    };
    add(&RevealAll, 1);
    for (int32 p = 0; p < kPlayerCount; ++p)
        add(&World.GetPlayer(p).IncomeFactor, 4);
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        const GUnit* u = World.GetUnit(i);
        if (u == nullptr)
            continue;
        add(&i, 4);
        for (int32 p = 0; p < kPlayerCount; ++p)
        {
            const uint8 marks = uint8(u->SeenByPlayer[p]) | uint8(u->SeemsToBeCivilByPlayer[p]) << 1;
            add(&marks, 1);
            add(&u->LastHeardFrame[p], 4);
            add(&u->LastSpottedByRadarFrame[p], 4);
        }
        // The alarm: who hit the unit last and when (the AI answers fire
        // from it, the overlay shows the bar for a while after a hit).
        const uint8 alarm = uint8(u->IsAttacked) | uint8(u->IsRelaxing) << 1;
        add(&alarm, 1);
        add(&u->LastAttackerUnitIdx, 4);
        add(&u->LastAttackedFrameForAI, 4);
        add(&u->LastAttackedFrame, 4);
    }
    const GHeap<GSmokeCloud>& clouds = Smokes.GetClouds();
    for (int32 i = clouds.FindNextUsed(-1); i >= 0; i = clouds.FindNextUsed(i))
    {
        add(&i, 4);
        add(&clouds[i], sizeof(GSmokeCloud));
    }
    // The fall of each doodad; its direction is only drawn.
    for (int32 i = DoodadAnimations.FindNextUsed(-1); i >= 0; i = DoodadAnimations.FindNextUsed(i))
    {
        const GDDoodad& record = DoodadAnimations[i];
        for (const void* value : {static_cast<const void*>(&i), static_cast<const void*>(&record.Doodad),
                                  static_cast<const void*>(&record.Kind), static_cast<const void*>(&record.Angle),
                                  static_cast<const void*>(&record.Speed)})
            add(value, 4);
    }
    return hash;
}

// Fog of war: which players see, heard and had on radar each unit, the
// visibility classes that set how far a unit is seen, and a unit's relation
// to a player. Units and players are taken in index order: the marks are
// lock-step state.

#include <cmath>

#include "game/logic/GameLogic.h"
#include "game/units/Unit.h"
#include "game/world/GameVariables.h"
#include "game/world/World.h"

namespace
{
bool IsValidPlayer(int32 player) { return player >= 0 && player < kPlayerCount; }

// Height is ignored, and the result stays squared, so callers compare it with a squared range and
// need no root.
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

// Spreads the work over ten frames by taking every tenth slot: frame 23 starts at slot 3 and goes
// on with 13, 23 and so on. Hearing looks the unit up again, because the mission event raised
// during the sight update may have removed it.
void GGameLogic::RefreshVisibilityPartial()
{
    for (int32 i = Frame % 10; i < World.UnitHeap.GetCount(); i += 10)
        if (World.UnitHeap.IsValidIndex(i))
        {
            UpdateUnitVisibility(i);
            UpdateUnitHearing(i);
        }
}

// Refreshes sight for all units at once; the noise flags and the hearing and radar frames are left
// to the partial refresh.
void GGameLogic::RefreshVisibilityAll()
{
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
        UpdateUnitVisibility(i);
}

// Works out anew which players see one unit. The result is gathered in a local array while
// SeenByPlayer keeps the marks of the previous refresh, which is how a fresh sighting is
// recognised; the new marks are stored only at the end.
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
    // With RevealAll on, a unit standing in smoke is not shown outright but goes through the
    // ordinary spotting below. Abandoned buildings are visible to everyone in either case.
    if ((RevealAll != 0 && !IsPointInSmoke(u->Pos.x, u->Pos.y, u->Pos.z)) ||
        (u->Abandoned && prototype->IsBuilding()))
    {
        for (bool& mark : u->SeenByPlayer)
            mark = true;
        return;
    }
    // A unit's own side sees it without a spotter. Wasters, and projectiles with no sight range,
    // get no such start and must be spotted even by their owner's side.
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
    const float detectorRangeSq = GetGameVariables().MinedetectorRange * GetGameVariables().MinedetectorRange;
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        const GUnit* v = World.GetUnit(i);
        // A spotter whose player already sees the unit is skipped. As allies are marked together,
        // this spares the costly sight test once one of them has succeeded.
        if (i == index || v == nullptr || !CanPerceive(*v) || !IsValidPlayer(v->Player) || seen[v->Player])
            continue;
        // Mines ignore ordinary sight: only a mine detector strictly closer than the detector
        // range finds them.
        const bool spots = mine ? v->IsMineDetector() && GroundDistanceSq(v->Pos, u->Pos) < detectorRangeSq
                                : CanUnitSeeUnit(i, index);
        if (!spots)
            continue;
        for (int32 p = 0; p < kPlayerCount; ++p)
            if (World.AreAllies(v->Player, p))
                seen[p] = true;
        // An armed militia man gives himself away.
        if (prototype->UnitType == UNITTYPE_MILITIA && u->MainGunner >= 0)
            u->SeemsToBeCivilByPlayer[v->Player] = false;
        // SeenByPlayer still holds the previous marks here, so the mission hears of a unit only
        // when the spotter's player did not see it at the last refresh, not at each refresh while
        // it stays in view.
        if (!u->SeenByPlayer[v->Player] && Mission != nullptr)
        {
            Mission->OnEnemySpotted(index, i);
            // The event may have changed the world: look both up again.
            u = World.GetUnit(index);
            if (u == nullptr)
                return;
        }
    }
    for (int32 p = 0; p < kPlayerCount; ++p)
        u->SeenByPlayer[p] = seen[p];
    // A shot makes the unit count as spotted in GetTargetVisibilityClass; clearing the flag here
    // ends that, and from then on the new marks decide.
    u->HasShooted = false;
}

// Turns the noise a unit has made into frame stamps for the players whose units heard it or picked
// it up by radar. Rain weakens hearing but not radar.
void GGameLogic::UpdateUnitHearing(int32 index)
{
    GUnit* u = World.GetUnit(index);
    if (u == nullptr)
        return;
    const GGameVariables& variables = GetGameVariables();
    const float rain = World.GetEffectiveWeather().Values[GWeatherState::kRain];
    // Rain at or above RainHearing drowns all noise. Below it the range shrinks in proportion:
    // rain at a quarter of RainHearing gives a factor of 0.75, so a hearing range of 40 counts as
    // 30.
    const bool hearing = u->MadeNoise && rain < float(variables.RainHearing);
    const float factor = hearing ? 1.0f - rain / float(variables.RainHearing) : 0.0f;
    const bool radar = u->MadeNoiseForRadars;
    if ((!hearing && !radar) || u->Hidden || u->IsOutOfBounds())
        return;
    bool heard[kPlayerCount] = {};
    bool spotted[kPlayerCount] = {};
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        const GUnit* v = World.GetUnit(i);
        if (i == index || v == nullptr || !CanPerceive(*v) || !IsValidPlayer(v->Player))
            continue;
        const float distanceSq = GroundDistanceSq(v->Pos, u->Pos);
        // Marks the listener's player and allies when the unit lies strictly within range. A range
        // of 0 means the listener lacks that sense, and a player already marked needs no second
        // listener.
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
    }
    // Only players who noticed the unit now get a new stamp; the others keep the frame of their
    // last contact, so its age can still be told.
    for (int32 p = 0; p < kPlayerCount; ++p)
    {
        if (heard[p])
            u->LastHeardFrame[p] = Frame;
        if (spotted[p])
            u->LastSpottedByRadarFrame[p] = Frame;
    }
    // The noise is used up by this pass; without the reset, one noise would renew the stamps at
    // each later visit.
    u->MadeNoise = false;
    u->MadeNoiseForRadars = false;
}

// Infantry gets class 1 to 3, other units 4 when cloaked and unspotted, otherwise 0. An unspotted
// man standing on open ground is 1, lying down 2, and lying on concealing ground 3. Lying and
// stealth together still raise the class only once. Having just shot cancels all of this.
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
        // The owner's index is checked before the lookup. An owner outside the player range gets
        // controller -1, which matches neither neutral case, so its unit counts as hostile unless
        // it is abandoned or passes for a civilian.
        const int32 controller = IsValidPlayer(u->Player) ? World.GetPlayer(u->Player).ControllerType : -1;
        if (controller == 2 || controller == 3 || u->SeemsToBeCivilByPlayer[player] || u->Abandoned)
            return 3;
        return own ? 1 : (allied ? 0 : -1);
    }
    // A building the player does not see is neutral, whoever owns it. Past this point the
    // prototype is known to be a building, which the cast below relies on.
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

// Folds the sight, alarm, smoke and doodad state into the running hash. The result depends on
// order, so machines being compared must add the same values in the same sequence; the heaps are
// therefore walked by rising index.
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
        // The slot number goes in first, so the same unit state in another slot gives a different
        // hash.
        add(&i, 4);
        for (int32 p = 0; p < kPlayerCount; ++p)
        {
            // Two flags share one byte: seen adds 1 and passing for a civilian adds 2, so both
            // together give 3.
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
        // The cloud is hashed as raw memory, so a field added to GSmokeCloud joins the hash by
        // itself and must hold the same bytes on each machine.
        add(&clouds[i], sizeof(GSmokeCloud));
    }
    // The fall of each doodad; its direction is only drawn.
    for (int32 i = DoodadAnimations.FindNextUsed(-1); i >= 0; i = DoodadAnimations.FindNextUsed(i))
    {
        const GDDoodad& record = DoodadAnimations[i];
        // Each listed value is read as exactly four bytes, so a field of another size cannot
        // simply be added to this list.
        for (const void* value : {static_cast<const void*>(&i), static_cast<const void*>(&record.Doodad),
                                  static_cast<const void*>(&record.Kind), static_cast<const void*>(&record.Angle),
                                  static_cast<const void*>(&record.Speed)})
            add(value, 4);
    }
    return hash;
}
